// Death, experience and respawn.
#include "core/game.h"

void GAME::DEATH() {}
