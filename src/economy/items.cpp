// Items, inventory and equipment.
#include "core/game.h"

void GAME::ITEMS_COLLECTING_AND_INTERACTION() {}
Item* GAME::Create_Item(int type, uint32_t id) { Item* i = New_Item(); i->type = type; i->id = id; return i; }
int GAME::Take_Item(Item* it, VARS* u, int, int) { if (!u || !it) return 0; u->inventory.push_back(it); return 1; }
int GAME::Get_Item_Cell_index(VARS*, int, uint32_t) { return -1; }
float GAME::Get_Inventory_Value(VARS*, int) { return -1; }
void GAME::Add_Inventory_Value(VARS*, int, float) {}
void GAME::Update_Items_on_Unit_Visual(VARS*) {}
