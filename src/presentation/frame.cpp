// The per-frame step.
#include "core/game.h"

void GAME::Frame_Update(float) {}
