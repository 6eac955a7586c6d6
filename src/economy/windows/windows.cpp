// The build, craft and inventory windows.
#include "core/game.h"

void GAME::Create_Game_Windows() {}
