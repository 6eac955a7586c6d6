// Gathering from deposits.
#include "core/game.h"

void GAME::Substract_Recource_from_Source(VARS*, VARS*, Source*, float) {}
