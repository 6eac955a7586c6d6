// The sound queue.
#include "core/game.h"

void GAME::SOUND() {}
