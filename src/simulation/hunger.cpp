// Hunger and regeneration.
#include "core/game.h"

void GAME::Timer_500ms() {}
