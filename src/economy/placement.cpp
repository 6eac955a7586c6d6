// Building placement.
#include "core/game.h"

void GAME::Build_Mode_Off() {}
