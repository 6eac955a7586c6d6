// The game clock, day and night.
#include "core/game.h"

void GAME::TIME() {}
void GAME::DayLight() {}
