// Circle physics.
#include "core/game.h"

void GAME::PHYSICS() {}
