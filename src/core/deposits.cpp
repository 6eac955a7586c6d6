// Metal deposits: scattering, creation and the 10 s refill.
#include "core/game.h"

void GAME::Create_Map_Sources() {}
void GAME::Timer_10s() {}
