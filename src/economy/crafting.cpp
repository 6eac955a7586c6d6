// Crafting and cooking: the cook and craft buttons that appear next to a
// finished food synthesizer or constructor, eating meat, and making items
// for metal.
#include <algorithm>

#include "core/game.h"

void GAME::Show_Cook_Button() {
  if (!cook_Button_shows && view() && cook_button) view()->Set_Active(cook_button, true);
}

void GAME::Hide_Cook_Button() {
  if (view() && cook_button) view()->Set_Active(cook_button, false);
}

void GAME::Show_Craft_Button() {
  if (!craft_Button_shows && view() && craft_button) view()->Set_Active(craft_button, true);
}

void GAME::Hide_Craft_Button() {
  if (view() && craft_button) view()->Set_Active(craft_button, false);
}

void GAME::Machines_Proximity(VARS* player) {
  if (!player || !player->physics_Object) return;
  int cx = static_cast<int>(player->physics_Object->x / map_cell_size);
  int cy = static_cast<int>(player->physics_Object->y / map_cell_size);
  bool near_synth = false, near_constructor = false;
  // The machines of his team on the 3 x 3 cells around him (floors never
  // match either type, so only the buildings are looked at).
  for (size_t i = 0; i < baked_1half_x.size(); ++i) {
    int x = cx + baked_1half_x[i], y = cy + baked_1half_y[i];
    if (!In_Map(x, y)) continue;
    VARS* b = map(x, y).building;
    if (!b || b->team != player->team || !b->finished) continue;  // a frame cannot cook or craft
    near_synth |= b->unit_Type == food_Synthesizer;
    near_constructor |= b->unit_Type == constructor_1;
  }
  if (player != my_VARS) return;

  player->near_food_synthesizer = near_synth;
  if (near_synth)
    Show_Cook_Button();
  else
    Hide_Cook_Button();

  player->near_constructor_1 = near_constructor;
  if (near_constructor) {
    Show_Craft_Button();
  } else {
    Hide_Craft_Button();
  }
  hooks->Inventory_Window_Recycle_Button_Refresh();
  if (!near_constructor) hooks->Craft_Window_Close_When_Open();
}

void GAME::Cook_Button_Press() {
  VARS* hero = my_VARS;
  if (!hero) return;
  float meat = Get_Inventory_Value(hero, meat_R);
  if (meat >= 10) {
    Add_Inventory_Value(hero, meat_R, -10);
    hero->food += 10;
  } else if (meat > 0) {
    Set_Inventory_Value(hero, meat_R, 0);
    hero->food += meat;
  }
  hero->food = std::min(hero->food, hero->food_MAX);
  hooks->Set_Food_GUI(hero);
  Update_Meat_Amount_GUI();
}

void GAME::Craft_Item(int item, VARS* unit) {
  if (!unit || !In_Catalogue(item)) return;
  float metal = Get_Inventory_Value(unit, iron_R);
  float price = cost_iron_default[item];
  if (metal < price) {
    if (unit == my_VARS) hooks->Show_Notice("not_enough_metal");
    return;
  }
  Add_Inventory_Value(unit, iron_R, -price);
  Take_Item(Create_Item(item, 0), unit, 0, 0);
}

void GAME::Craft_Request(int item_type) {
  if (i_am_BRUMSERVER)
    Craft_Item(item_type, my_VARS);
  else
    Send_Craft(item_type);
}
