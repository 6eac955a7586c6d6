// Creating units, buildings and floors with their views.
#include "core/game.h"

void GAME::Create_Unit(int, uint32_t, bool) { created_object = nullptr; }
void GAME::Create_Unit_View(Physics_Object*) {}
void GAME::Create_Building(int, uint32_t, bool) { created_object = nullptr; }
void GAME::Create_Floor(int, uint32_t, bool) { created_object = nullptr; }
void GAME::Create_Building_View(Physics_Object*) {}
