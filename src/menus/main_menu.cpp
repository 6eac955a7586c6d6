// The main menu.
#include "core/game.h"

void GAME::Set_Up_GUI() {}
void GAME::News_Marker_Check() {}
