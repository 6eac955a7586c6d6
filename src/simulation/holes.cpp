// Holes and night attacks.
#include "core/game.h"

void GAME::Timer_2s() {}
void GAME::Timer_3s() {}
void GAME::Timer_5s() {}
void GAME::Spawn_MOB(int, uint32_t, float, float, bool) {}
void GAME::Remove_Hole(int) {}
