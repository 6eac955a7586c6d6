// Vision.
#include "core/game.h"

void GAME::VISION() {}
