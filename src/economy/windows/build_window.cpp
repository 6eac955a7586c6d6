// The build window: five class tabs, a grid of building types per class,
// the chosen building's name, description and coloured properties, and the
// place button that starts the placement gesture with it.
#include "economy/windows/windows.h"

namespace {

// Choose_Class puts the tabs back to this x and also hands it to Show_Chosen_Tab, so idle and
// chosen tabs are placed from the same base.
constexpr float tab_x = -4.78f;
constexpr Color tab_frame_idle{0.1437908f, 0.4673201f, 0.5f, 1};
constexpr Color tab_frame_chosen{0.2862745f, 0.9294118f, 1, 1};
constexpr float tab_icon_idle_alpha = 0.7686275f;

// This is the size an icon rests at. Choose_Class first sets icons to 0.9 and then overwrites that
// with this value, for the chosen tab as well.
float Tab_Icon_Scale(const std::string& c) {
  if (c == "Wall_Class") return 0.55f;
  if (c == "Turret_Class") return 0.45f;
  return 0.65f;  // gather, repair, craft
}

}  // namespace

// Returns a pointer into the window itself, or null for an unknown name. Choose_Class takes null
// to mean that the grid in use stays.
Building_Class_GUI* Build_Window::Class_Grid(const std::string& c) {
  if (c == "Wall_Class") return &wall_building_Class;
  if (c == "Turret_Class") return &turret_building_Class;
  if (c == "Gather_Class") return &gather_building_Class;
  if (c == "Repair_Class") return &repair_building_Class;
  if (c == "Craft_Class") return &craft_building_Class;
  return nullptr;
}

// Has to run before Choose_Class, which loops over the class list and reads the grids filled here.
// The cells hold pointers to the templates' records rather than copies, so Choose_Building shows
// what the template holds at that moment.
void Build_Window::Set_Up() {
  classes_Selection_List = {"Wall_Class", "Turret_Class", "Gather_Class", "Repair_Class",
                            "Craft_Class"};
  // The template is dereferenced at once, so each type named below must have one that loads.
  auto record = [&](int type) { return game->Load_Building_Template(type)->vars; };
  // Resetting the grid first empties its cells, so running Set_Up again leaves no old entries.
  // Cells not filled afterwards count as empty in Choose_Building.
  wall_building_Class = {};
  wall_building_Class.cell[0][0] = record(wall_1);
  wall_building_Class.cell[1][0] = record(wall_2);
  wall_building_Class.cell[2][0] = record(wall_3);
  // The column comes first in cell[x][y], so the floor is in the first column, second row, while
  // the walls run along the first row.
  wall_building_Class.cell[0][1] = record(floor_1);
  turret_building_Class = {};
  turret_building_Class.cell[0][0] = record(turret_1);
  turret_building_Class.cell[1][0] = record(turret_2);
  turret_building_Class.cell[2][0] = record(turret_3);
  gather_building_Class = {};
  gather_building_Class.cell[0][0] = record(shaft);
  repair_building_Class = {};
  repair_building_Class.cell[0][0] = record(repair_Tower);
  craft_building_Class = {};
  craft_building_Class.cell[0][0] = record(food_Synthesizer);
  craft_building_Class.cell[1][0] = record(constructor_1);
}

// Resets the tabs, reads the captions, switches the grid, marks the tab and finally picks a
// building. With an unknown name the tabs still go idle and selected_class still changes, but the
// former grid stays and no tab is marked.
void Build_Window::Choose_Class(const std::string& class_name) {
  selected_class = class_name;
  View_Service* v = game->view();
  if (v && panel) {
    for (const std::string& c : classes_Selection_List) {
      View tab = v->Child(panel, c + "_Tab");
      if (tab) {
        // Just x and depth are reset; y is read back from the tab so that it keeps its place in
        // the column.
        v->Set_Local_Position(tab, tab_x, v->Local_Position(tab).y, 0);
        v->Set_Scale(tab, 0.9f, 0.9f, 0.9f);
      }
      if (View icon = v->Child(tab, "Icon")) {
        v->Set_Scale(icon, 0.9f, 0.9f, 0.9f);
        v->Set_Color(icon, {1, 1, 1, tab_icon_idle_alpha});
      }
      if (View frame = v->Child(tab, "Frame")) v->Set_Color(frame, tab_frame_idle);
      if (View shadow = v->Child(tab, "Shadow")) v->Set_Color(shadow, {1, 1, 1, 0});
      if (View cap = v->Child(panel, c + "_Cap")) v->Set_Active(cap, false);
      if (View class_panel = v->Child(panel, c + "_Panel")) v->Set_Active(class_panel, false);
    }
  }

  // Choose_Building builds its property text from these members, so they must be filled before the
  // call at the end. Moving within a class reuses what the last Choose_Class read.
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

  if (Building_Class_GUI* grid = Class_Grid(class_name)) {
    selected_Building_Class = grid;
    if (v && panel) {
      if (View cap = v->Child(panel, class_name + "_Cap")) v->Set_Active(cap, true);
      if (View class_panel = v->Child(panel, class_name + "_Panel"))
        v->Set_Active(class_panel, true);
    }
  }

  // Second pass over the icons: it replaces the 0.9 from the reset with the class's own size, so
  // the wall icon ends at 0.55.
  if (v && panel) {
    for (const std::string& c : classes_Selection_List) {
      View icon = v->Child(v->Child(panel, c + "_Tab"), "Icon");
      float s = Tab_Icon_Scale(c);
      if (icon) v->Set_Scale(icon, s, s, s);
    }
    // Comes after the resets and icon scales, so that nothing in this method overwrites what it
    // sets on the tab.
    if (View tab = v->Child(panel, class_name + "_Tab"); tab && Class_Grid(class_name)) {
      Show_Chosen_Tab(*v, tab, tab_x, tab_frame_chosen);
    }
  }

  // The cell position carries over from the former class. Going from (2, 0) among the walls to the
  // gather class, which has only (0, 0), finds an empty cell, and Choose_Building falls back to
  // (0, 0).
  Choose_Building(selected_Building_cell_X, selected_Building_cell_Y);
}

void Build_Window::Set_Selection_Pos(int x, int y) {
  View_Service* v = game->view();
  if (!v || !selection_frame_transf) return;
  Place_Selection_Frame(*v, selection_frame_transf, corner_Top_Left, corner_Top_Right,
                        corner_Bottom_Right, x, y);
}

// Stores the position, moves the frame and clears the old texts before looking at the cell. An
// empty cell leads to one further call with (0, 0), and if that is empty too the method ends with
// the former selected_Building still set.
void Build_Window::Choose_Building(int x, int y) {
  selected_Building_cell_X = x;
  selected_Building_cell_Y = y;
  Set_Selection_Pos(x, y);
  View_Service* v = game->view();
  if (v) Clear_Description(*v, images, building_Name, building_Description, building_Properties);

  // A cell outside the grid counts as empty.
  bool inside = x >= 0 && y >= 0 && x < window_Columns && y < window_Rows;
  VARS* b = inside && selected_Building_Class ? selected_Building_Class->cell[x][y] : nullptr;
  if (!b) {
    if (x != 0 || y != 0) Choose_Building(0, 0);  // (0, 0) itself empty: nothing to fall to
    return;
  }

  const int type = b->unit_Type;
  // The type number is the text key: type 12 would give "_12" for the name, "_12_d" for the
  // description and "_12_a" for the coloured addition. The last two are optional and are tested
  // before use.
  const std::string key = "_" + std::to_string(type);
  std::string name = Window_Text(*game, key);
  std::string description;
  if (Window_Has_Text(*game, key + "_d")) description = Window_Text(*game, key + "_d") + " ";
  if (Window_Has_Text(*game, key + "_a"))
    description += "<color=#FF70FF>" + Window_Text(*game, key + "_a") + "</color>";

  // Reached only with a real building, so an empty cell never puts a wrong type behind the place
  // button.
  place_Building_Button_code = type;
  selected_Building = type;

  std::string p = "<color=#70FF70>" + (b->object_Type == unit_OT ? health_txt : durability_txt) +
                  ": <b>" + Window_Number(b->health_MAX) + "</b></color>";
  // The weapon figures come from the first attack item alone. If it is absent the three lines are
  // left out and the rest of the text is still built.
  if (b->basic_Type == turret_BT && !b->attack_items.empty() && b->attack_items[0] &&
      b->attack_items[0]->item) {
    const Item* w = b->attack_items[0]->item;
    p += "\n<color=#FF8556>" + damage_txt + ": <b>" + Window_Number(w->damage) +
         "</b></color>\n<color=#F5FF70>" + rate_of_fire_txt + ": <b>" +
         Window_Number(w->rate_of_Fire) + "</b></color>\n<color=#FF709E>" + attack_radius_txt +
         ": <b>" + Window_Number(w->attack_Range) + "</b></color>";
  }
  // The mining figure is one game-wide setting, not a value of this building's record.
  if (b->basic_Type == gathering_BT)
    p += "\n<color=#FF70FF>" + mining_txt + ": <b>" + Window_Number(game->iron_gathering_default) +
         "</b> " + of_metal_txt + " " + every_1_sec + "</color>";
  // Build time is kept in tenths of a second, so 50 is shown as 5.
  p += "\n<color=#70FFE5>" + cost_txt + ": <b>" + Window_Number(b->iron_Cost) +
       "</b></color>\n<color=#E3E3E3>" + build_time_txt + ": <b>" +
       std::to_string(b->build_Time / 10) + " " + seconds_txt + "</b></color>";
  // The catalogue test must come first because the type is used as an array index. A limit of 0
  // adds no line.
  if (In_Catalogue(type) && game->takes_Up_Limit_default[type] > 0)
    p += "\n<color=#D1FF70>" + limit_taking_up_txt + ": <b>" +
         Window_Number(game->takes_Up_Limit_default[type]) + "</b></color>";

  if (v) {
    // images and images_Names are parallel lists, so the loop stops at the shorter. It only
    // switches pictures on, and more than one may match.
    for (size_t i = 0; i < images.size() && i < images_Names.size(); ++i)
      if (images_Names[i] == type) v->Set_Active(images[i], true);
    if (building_Name) v->Set_Text(building_Name, name);
    if (building_Description) v->Set_Text(building_Description, description);
    if (building_Properties) v->Set_Text(building_Properties, p);
  }
}

// Searches the current class alone; for a type of another class, call Choose_Class first.
void Build_Window::Choose_Building_by_Type(int unit_Type) {
  Choose_Grid_Cell_Where(
      selected_Building_Class, [&](const VARS& b) { return b.unit_Type == unit_Type; },
      [&](int x, int y) { Choose_Building(x, y); });
}

// The helper gets the current cell and two callbacks, so a move inside the grid still goes through
// Choose_Building and a change of class through Move_Class.
void Build_Window::Move_Selection(int x, int y) {
  Move_Grid_Selection(
      selected_Building_Class, selected_Building_cell_X, selected_Building_cell_Y, x, y,
      [&](int cx, int cy) { Choose_Building(cx, cy); }, [&](int move) { Move_Class(move); });
}

// An empty name from the ring means there is nothing to move to, and the current class stays.
void Build_Window::Move_Class(int move) {
  std::string next = Class_In_Ring(classes_Selection_List, selected_class, move);
  if (!next.empty()) Choose_Class(next);
}
