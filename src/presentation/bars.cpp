// Bars and the hero display.
#include "core/game.h"

void GAME::UPDATE_BUILDBARS_GUI() {}
void GAME::UPDATE_HEALTHBARS_GUI() {}
void GAME::UPDATE_CAPACITYBARS_GUI() {}
