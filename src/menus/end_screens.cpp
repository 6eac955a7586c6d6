// Victory and defeat screens.
#include "core/game.h"

void GAME::Visctory_Screen_Create() {}
void GAME::Defeat_Window_Close() {}
