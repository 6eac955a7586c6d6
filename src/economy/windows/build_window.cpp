// The build window: five class tabs, a grid of building types per class,
// the chosen building's name, description and coloured properties, and the
// place button that starts the placement gesture with it.
#include "economy/windows/windows.h"

namespace {

constexpr float tab_x = -4.78f;
constexpr Color tab_frame_idle{0.1437908f, 0.4673201f, 0.5f, 1};
constexpr Color tab_frame_chosen{0.2862745f, 0.9294118f, 1, 1};
constexpr float tab_icon_idle_alpha = 0.7686275f;

// Takes the class name without the "_Tab" suffix that Choose_Class adds to find the view. A class
// not named here gets 0.65, so a new one needs a line only if its icon wants another size.
float Tab_Icon_Scale(const std::string& c) {
  if (c == "Wall_Class") return 0.55f;
  if (c == "Turret_Class") return 0.45f;
  return 0.65f;  // gather, repair, craft
}

}  // namespace

Build_Window::Build_Window() {
  command = "Build_Window";
  key = "B";
  pad_button = "RS_R1";
  choose_command = "Choose_Building";
  confirm_command = "Build";
  hides_build_repair = true;
}

// Set_Up runs even when Make_Panel returns false. What follows the early return uses game->view()
// unchecked, so it must stay behind that return.
void Build_Window::Create(View parent) {
  opened = &game->build_Window_opened;
  bool made = Make_Panel(window_assets::build, parent, -480, -456);
  Set_Up();
  if (!made) return;
  place_Building_Button = game->view()->Child(panel, "Place_Building_Button");
  Add_Target(place_Building_Button, Window_Touch_Target::Kind::place_button);
  Bind(Window_Touch_Target::Kind::build_tab, Window_Touch_Target::Kind::build_cell, "Building_Name",
       "Building_Description", "Building_Properties");
}

void Build_Window::Captions() { Caption(place_Building_Button, "build_u"); }

void Build_Window::Set_Up() {
  Fill_Grids(Grid_Window_Kind::build,
             [&](int type) { return game->Load_Building_Template(type)->vars; });
}

void Build_Window::Choose_Class(const std::string& class_name) {
  selected_class = class_name;
  View_Service* v = game->view();
  Reset_Tabs(tab_x, tab_icon_idle_alpha, tab_frame_idle);

  // The labels are fetched again at each class choice and kept in members, because Choose_Building
  // only joins them with numbers. They must be set before the call at the end of this method.
  health_txt = Window_Text(*game, "health");
  damage_txt = Window_Text(*game, "damage");
  build_time_txt = Window_Text(*game, "build_time");
  seconds_txt = Window_Text(*game, "seconds_short");
  rate_of_fire_txt = Window_Text(*game, "rate_of_fire");
  attack_radius_txt = Window_Text(*game, "attack_radius");
  every_1_sec = Window_Text(*game, "every_1_sec");
  of_metal_txt = Window_Text(*game, "of_metal");
  cost_txt = Window_Text(*game, "cost");
  durability_txt = Window_Text(*game, "durability");
  mining_txt = Window_Text(*game, "mining");
  limit_taking_up_txt = Window_Text(*game, "limit_taking_up");

  Show_Class(class_name);

  if (v && panel) {
    for (const std::string& c : classes_Selection_List) {
      View icon = v->Child(v->Child(panel, c + "_Tab"), "Icon");
      float s = Tab_Icon_Scale(c);
      if (icon) v->Set_Scale(icon, s, s, s);
    }
    if (View tab = v->Child(panel, class_name + "_Tab"); tab && Class_Grid(class_name)) {
      Show_Chosen_Tab(*v, tab, tab_x, tab_frame_chosen);
    }
  }

  // The cell coordinates carry over from the class shown before. If the new class has nothing at
  // that cell, Choose_Building falls back to (0, 0).
  Choose_Building(selected_Building_cell_X, selected_Building_cell_Y);
}

// With nothing at (3, 2) the method calls itself once with (0, 0); if that is empty too it
// returns, so the recursion is at most one level deep.
void Build_Window::Choose_Building(int x, int y) {
  // A cell outside the grid counts as empty.
  VARS* b = Begin_Choice(x, y);
  View_Service* v = game->view();
  if (!b) {
    if (x != 0 || y != 0) Choose_Building(0, 0);  // (0, 0) itself empty: nothing to fall to
    return;
  }

  const int type = b->unit_Type;
  const std::string key = "_" + std::to_string(type);
  std::string name = Window_Text(*game, key);
  std::string description;
  // Type 12 gives the keys "_12" for the name, "_12_d" for the description and "_12_a" for an
  // addition in its own colour. The last two are tested first, so a type may lack either.
  if (Window_Has_Text(*game, key + "_d")) description = Window_Text(*game, key + "_d") + " ";
  if (Window_Has_Text(*game, key + "_a"))
    description += "<color=#FF70FF>" + Window_Text(*game, key + "_a") + "</color>";

  // The choice is recorded outside the view check below, so it holds even when there is no
  // View_Service.
  place_Building_Button_code = type;
  selected_Building = type;

  std::string p = "<color=#70FF70>" + (b->object_Type == unit_OT ? health_txt : durability_txt) +
                  ": <b>" + Window_Number(b->health_MAX) + "</b></color>";
  // Only the first attack item is described. The checks go from the list to its entry to the item,
  // so a turret without a weapon gets no weapon lines rather than a null read.
  if (b->basic_Type == turret_BT && !b->attack_items.empty() && b->attack_items[0] &&
      b->attack_items[0]->item) {
    const Item* w = b->attack_items[0]->item;
    p += "\n<color=#FF8556>" + damage_txt + ": <b>" + Window_Number(w->damage) +
         "</b></color>\n<color=#F5FF70>" + rate_of_fire_txt + ": <b>" +
         Window_Number(w->rate_of_Fire) + "</b></color>\n<color=#FF709E>" + attack_radius_txt +
         ": <b>" + Window_Number(w->attack_Range) + "</b></color>";
  }
  if (b->basic_Type == gathering_BT)
    p += "\n<color=#FF70FF>" + mining_txt + ": <b>" + Window_Number(game->iron_gathering_default) +
         "</b> " + of_metal_txt + " " + every_1_sec + "</color>";
  // build_Time is in tenths of a second: 50 stands for 5 seconds.
  p += "\n<color=#70FFE5>" + cost_txt + ": <b>" + Window_Number(b->iron_Cost) +
       "</b></color>\n<color=#E3E3E3>" + build_time_txt + ": <b>" +
       std::to_string(b->build_Time / 10) + " " + seconds_txt + "</b></color>";
  // In_Catalogue guards the array index, and a limit of 0 adds no line.
  if (In_Catalogue(type) && game->takes_Up_Limit_default[type] > 0)
    p += "\n<color=#D1FF70>" + limit_taking_up_txt + ": <b>" +
         Window_Number(game->takes_Up_Limit_default[type]) + "</b></color>";

  if (v) {
    Show_Picture(type);
    if (building_Name) v->Set_Text(building_Name, name);
    if (building_Description) v->Set_Text(building_Description, description);
    if (building_Properties) v->Set_Text(building_Properties, p);
  }
}
