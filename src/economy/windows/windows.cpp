// The rules shared by the three game windows: creating them at game start,
// opening and closing (at most one open; opening one ends build mode), the
// build-repair button hidden while the build or inventory window is open,
// their on-screen commands and taps, and the number formats of their texts.
#include "economy/windows/windows.h"

#include <cmath>
#include <cstdio>

#include "engine/engine_view.h"

namespace {

constexpr const char* build_window_asset = "GUI/Build_Window";
constexpr const char* craft_window_asset = "GUI/Craft_Window";
constexpr const char* inventory_window_asset = "GUI/Inventory_Window";

bool Alive(const VARS* hero) { return hero && !hero->dead; }

}  // namespace

std::string Window_Number(double value) {
  if (value == 0 || !std::isfinite(value)) return "0";  // also no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", value);
  std::string s = buf;
  // Seven digits suffice for every amount the game shows; an exponent would
  // only appear for sizes no player reaches, so spell those out instead.
  if (s.find('e') != std::string::npos) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
    s = buf;
  }
  return s;
}

std::string Window_Rate(int rate_of_Fire) {
  double r = static_cast<float>(rate_of_Fire) / 10.0f;
  return Window_Number(std::nearbyint(r * 100) / 100);  // the default mode rounds ties to even
}

std::string Window_Text(const GAME& game, const std::string& key) {
  auto it = game.dictionary.find(key);
  return it == game.dictionary.end() ? std::string() : it->second;
}

bool Window_Has_Text(const GAME& game, const std::string& key) {
  return game.dictionary.count(key) > 0;
}

std::vector<std::string> Window_Asset_Paths(const GAME& game) {
  std::vector<std::string> out = {build_window_asset,     craft_window_asset,
                                  inventory_window_asset, "GUI/Inventory_Cell",
                                  "GUI/Inventory_item",   "GUI/Use_Indicator"};
  for (int type = 300; type < catalogue_Size; ++type)
    if (game.object_type[type] == 0 && !game.res_name[type].empty())
      out.push_back("GUI/Items/" + game.res_name[type]);
  return out;
}

int GAME::Collider_IID(View v) {
  if (!v) return 0;
  if (collider_id_of) return collider_id_of(v);
  if (auto* ev = dynamic_cast<engine::Engine_View*>(view())) return ev->Collider_Id(v);
  return 0;
}

// ------------------------------------------------------------- creation

namespace {

using Kind = Window_Touch_Target::Kind;

View Make_Window(GAME& g, const char* asset, View parent, float x, float y) {
  View_Service* v = g.view();
  if (!v) return 0;
  View w = v->Create(asset, parent, 0, 0, 0);
  if (!w) return 0;
  v->Set_Local_Position(w, x, y, 0);
  v->Set_Scale(w, 80, 80, 80);
  return w;
}

void Add_Target(GAME& g, std::map<int, Window_Touch_Target>& targets, View part, Kind kind,
                std::string name = {}, int x = 0, int y = 0) {
  if (int iid = g.Collider_IID(part)) targets[iid] = {kind, std::move(name), x, y};
}

void Bind_Build_Window(GAME& g, Build_Window& w, std::map<int, Window_Touch_Target>& targets) {
  View_Service* v = g.view();
  if (!v || !w.panel) return;
  View p = w.panel;
  w.place_Building_Button = v->Child(p, "Place_Building_Button");
  w.building_Name = v->Child(p, "Building_Name");
  w.building_Description = v->Child(p, "Building_Description");
  w.building_Properties = v->Child(p, "Building_Properties");
  w.selection_frame_transf = v->Child(p, "Selection_Frame");
  w.corner_Top_Left = v->Child(p, "Corner_Top_Left");
  w.corner_Top_Right = v->Child(p, "Corner_Top_Right");
  w.corner_Bottom_Right = v->Child(p, "Corner_Bottom_Right");
  Add_Target(g, targets, w.place_Building_Button, Kind::place_button);
  for (const std::string& c : w.classes_Selection_List) {
    Add_Target(g, targets, v->Child(p, c + "_Tab"), Kind::build_tab, c);
    Building_Class_GUI* grid = w.Class_Grid(c);
    View class_panel = v->Child(p, c + "_Panel");
    for (int x = 0; x < window_Columns; ++x)
      for (int y = 0; y < window_Rows; ++y)
        if (grid->cell[x][y] && class_panel) {
          View cell = v->Child(class_panel, "Cell_" + std::to_string(x) + "_" + std::to_string(y));
          Add_Target(g, targets, cell, Kind::build_cell, c, x, y);
        }
  }
  for (const std::string& c : w.classes_Selection_List) {
    Building_Class_GUI* grid = w.Class_Grid(c);
    for (int x = 0; x < window_Columns; ++x)
      for (int y = 0; y < window_Rows; ++y)
        if (VARS* b = grid->cell[x][y]) {
          View picture = v->Child(p, "Picture_" + std::to_string(b->unit_Type));
          if (!picture) continue;
          w.images.push_back(picture);
          w.images_Names.push_back(b->unit_Type);
        }
  }
}

void Bind_Craft_Window(GAME& g, Craft_Window& w, std::map<int, Window_Touch_Target>& targets) {
  View_Service* v = g.view();
  if (!v || !w.panel) return;
  View p = w.panel;
  w.craft_Item_Button = v->Child(p, "Craft_Item_Button");
  w.craft_button = v->Child(w.craft_Item_Button, "Caption");
  w.building_Name = v->Child(p, "Item_Name");
  w.building_Description = v->Child(p, "Item_Description");
  w.building_Properties = v->Child(p, "Item_Properties");
  w.selection_frame_transf = v->Child(p, "Selection_Frame");
  w.corner_Top_Left = v->Child(p, "Corner_Top_Left");
  w.corner_Top_Right = v->Child(p, "Corner_Top_Right");
  w.corner_Bottom_Right = v->Child(p, "Corner_Bottom_Right");
  Add_Target(g, targets, w.craft_Item_Button, Kind::craft_button);
  for (const std::string& c : w.classes_Selection_List) {
    Add_Target(g, targets, v->Child(p, c + "_Tab"), Kind::craft_tab, c);
    Craft_Class_GUI* grid = w.Class_Grid(c);
    View class_panel = v->Child(p, c + "_Panel");
    for (int x = 0; x < window_Columns; ++x)
      for (int y = 0; y < window_Rows; ++y)
        if (Item* item = grid->cell[x][y]) {
          if (class_panel) {
            View cell =
                v->Child(class_panel, "Cell_" + std::to_string(x) + "_" + std::to_string(y));
            Add_Target(g, targets, cell, Kind::craft_cell, c, x, y);
          }
          if (View picture = v->Child(p, "Picture_" + std::to_string(item->type))) {
            w.images.push_back(picture);
            w.images_Names.push_back(item->type);
          }
        }
  }
}

void Bind_Inventory_Window(GAME& g, Inventory_Window& w,
                           std::map<int, Window_Touch_Target>& targets) {
  View_Service* v = g.view();
  if (!v || !w.panel) return;
  View p = w.panel;
  w.grid = v->Child(p, "Grid");
  w.grid_Top_Left = v->Child(p, "Grid_Top_Left");
  w.grid_Top_Right = v->Child(p, "Grid_Top_Right");
  w.item_Description_Window = v->Child(p, "Item_Description_Window");
  w.item_Name_txt = v->Child(p, "Item_Name");
  w.item_Description_txt = v->Child(p, "Item_Description");
  w.item_Properties_txt = v->Child(p, "Item_Properties");
  w.image_pos = v->Child(p, "Image_Pos");
  w.selection_frame = v->Child(p, "Selection_Frame");
  w.recycle_Button_visual = v->Child(p, "Recycle_Button");
  w.take_off_Button_visual = v->Child(p, "Take_off_Button");
  Add_Target(g, targets, w.recycle_Button_visual, Kind::recycle_button);
  Add_Target(g, targets, w.take_off_Button_visual, Kind::take_off_button);
  struct Slot {
    Inventory_Cell* cell;
    const char* name;
    int number;
  };
  const Slot slots[] = {{&w.weapon_Slot_Left_cell, "Weapon_Slot_Left", weapon_slot_Left},
                        {&w.weapon_Slot_Right_cell, "Weapon_Slot_Right", weapon_slot_Right},
                        {&w.helmet_Slot_cell, "Helmet_Slot", helmet_slot},
                        {&w.body_Armor_Slot_cell, "Body_Armor_Slot", body_Armor_slot},
                        {&w.legs_Armor_Slot_cell, "Legs_Armor_Slot", legs_Armor_slot},
                        {&w.gloves_Slot_cell, "Gloves_Slot", gloves_slot},
                        {&w.boots_Slot_cell, "Boots_Slot", boots_slot}};
  for (const Slot& s : slots) {
    s.cell->view = v->Child(p, s.name);
    s.cell->destination_slot = s.number;
    s.cell->iid = g.Collider_IID(s.cell->view);
    if (s.cell->iid) targets[s.cell->iid] = {Kind::inventory_cell, s.name, s.number, 0};
  }
}

// The button captions, in the language of the moment (it can change while
// the game runs).
void Set_Captions(GAME& g) {
  View_Service* v = g.view();
  if (!v || !g.game_windows) return;
  GAME::Game_Windows& w = *g.game_windows;
  auto caption = [&](View button, const char* key) {
    if (View c = v->Child(button, "Caption")) v->Set_Text(c, g.Translate(key));
  };
  caption(w.build.place_Building_Button, "build_u");
  caption(w.craft.craft_Item_Button, "craft_u");
  caption(w.inventory.recycle_Button_visual, "recycle_item");
  caption(w.inventory.take_off_Button_visual, "take_off");
}

}  // namespace

void GAME::Create_Game_Windows() {
  game_windows = std::make_shared<Game_Windows>();
  Game_Windows& w = *game_windows;
  build_Window_opened = craft_Window_opened = inventory_Window_opened = false;
  build_Window_IID = craft_Window_IID = inventory_Window_IID = item_description_IID = 0;

  build_Window = Make_Window(*this, build_window_asset, top_Right_Block_GUI, -480, -456);
  craft_Window = Make_Window(*this, craft_window_asset, top_Right_Block_GUI, -480, -456);
  inventory_Window = Make_Window(*this, inventory_window_asset, top_Right_Block_GUI, -480, -490);
  build_Window_IID = Collider_IID(build_Window);
  craft_Window_IID = Collider_IID(craft_Window);
  inventory_Window_IID = Collider_IID(inventory_Window);

  // The catalogue records of the grids must not disturb the hand-over of
  // whatever was created last.
  Physics_Object* keep_created = created_object;
  w.build.game = this;
  w.build.panel = build_Window;
  w.build.Set_Up();
  w.craft.game = this;
  w.craft.panel = craft_Window;
  w.craft.Set_Up();
  created_object = keep_created;

  w.inventory.game = this;
  w.inventory.panel = inventory_Window;
  Bind_Build_Window(*this, w.build, w.build_targets);
  Bind_Craft_Window(*this, w.craft, w.craft_targets);
  Bind_Inventory_Window(*this, w.inventory, w.inventory_targets);
  if (View_Service* v = view(); v && inventory_Window)
    item_description_IID = Collider_IID(v->Child(inventory_Window, "Item_Description_Window"));

  Set_Captions(*this);

  Build_Window_Close();
  Craft_Window_Close();
  Inventory_Window_Close();
}

// ------------------------------------------------------ opening, closing

void GAME::Build_Window_press() {
  if (build_Window_opened)
    Build_Window_Close();
  else
    Build_Window_Open();
}

void GAME::Build_Window_Open() {
  if (!Alive(my_VARS) || !game_windows) return;
  Build_Window& w = game_windows->build;
  Set_Captions(*this);
  if (View_Service* v = view(); v && build_Window) v->Set_Active(build_Window, true);
  if (w.selected_class.empty()) w.selected_class = "Wall_Class";
  w.Choose_Class(w.selected_class);
  build_Window_opened = true;
  Inventory_Window_Close();
  Craft_Window_Close();
  Build_Mode_Off();
  if (View_Service* v = view(); v && build_Repair_Button) v->Set_Active(build_Repair_Button, false);
}

void GAME::Build_Window_Close() {
  View_Service* v = view();
  if (v && build_Window) v->Set_Active(build_Window, false);
  build_Window_opened = false;
  if (v && build_Repair_Button) v->Set_Active(build_Repair_Button, true);
}

void GAME::Craft_Window_press() {
  if (craft_Window_opened)
    Craft_Window_Close();
  else if (Alive(my_VARS) && my_VARS->near_constructor_1)
    Craft_Window_Open();
  else if (Alive(my_VARS))
    Show_Notice("no_constructor_near");
}

void GAME::Craft_Window_Open() {
  if (!Alive(my_VARS) || !game_windows) return;
  Craft_Window& w = game_windows->craft;
  Set_Captions(*this);
  if (View_Service* v = view(); v && craft_Window) v->Set_Active(craft_Window, true);
  if (w.selected_class.empty()) w.selected_class = "Weapon_Class";
  w.Choose_Class(w.selected_class);
  craft_Window_opened = true;
  Inventory_Window_Close();
  Build_Window_Close();
  Build_Mode_Off();
}

void GAME::Craft_Window_Close() {
  if (View_Service* v = view(); v && craft_Window) v->Set_Active(craft_Window, false);
  craft_Window_opened = false;
}

void GAME::Inventory_Window_press() {
  if (inventory_Window_opened)
    Inventory_Window_Close();
  else
    Inventory_Window_Open();
}

void GAME::Inventory_Window_Open() {
  if (!Alive(my_VARS) || !game_windows) return;
  Inventory_Window& w = game_windows->inventory;
  Set_Captions(*this);
  if (View_Service* v = view(); v && inventory_Window) v->Set_Active(inventory_Window, true);
  inventory_Window_opened = true;
  Build_Window_Close();
  Craft_Window_Close();
  Build_Mode_Off();
  w.Set_Up_Cells();
  w.Set_Up_Items();
  // Nothing is chosen after a fresh layout, so neither button applies.
  w.Update_Recycle_Button();
  w.Update_Take_off_Button();
  if (View_Service* v = view(); v && build_Repair_Button) v->Set_Active(build_Repair_Button, false);
}

void GAME::Inventory_Window_Close() {
  View_Service* v = view();
  if (game_windows) {
    Inventory_Window& w = game_windows->inventory;
    w.Show_Description(false);
    if (v && w.selection_frame) v->Set_Active(w.selection_frame, false);
    w.Remove_All_Use_Indicators();
  }
  if (v && inventory_Window) v->Set_Active(inventory_Window, false);
  inventory_Window_opened = false;
  if (v && build_Repair_Button) v->Set_Active(build_Repair_Button, true);
}

// ------------------------------------------------ selection and confirm

void GAME::Build_Window_Move_Selection(int x, int y) {
  if (build_Window_opened && game_windows) game_windows->build.Move_Selection(x, y);
}

void GAME::Craft_Window_Move_Selection(int x, int y) {
  if (craft_Window_opened && game_windows) game_windows->craft.Move_Selection(x, y);
}

void GAME::Inventory_Window_Move_Selection(int x, int y) {
  if (inventory_Window_opened && game_windows) game_windows->inventory.Move_Selection(x, y);
}

int GAME::Build_Window_Selected_Building() const {
  return game_windows ? game_windows->build.selected_Building : 0;
}

int GAME::Craft_Window_Selected_Item() const {
  return game_windows ? game_windows->craft.selected_Item : 0;
}

bool GAME::Window_Button_Pressed(const std::string& d, int code) {
  if (d == "Build_Window") {
    Build_Window_press();
    return true;
  }
  if (d == "Craft_Window") {
    Craft_Window_press();
    return true;
  }
  if (d == "Inventory_Window") {
    Inventory_Window_press();
    return true;
  }
  static const std::array<const char*, 5> build_classes = {
      "Wall_Class", "Turret_Class", "Gather_Class", "Repair_Class", "Craft_Class"};
  static const std::array<const char*, 4> craft_classes = {"Weapon_Class", "Helmet_Class",
                                                           "Body_Armor_Class", "Legs_Armor_Class"};
  bool build_command = d == "Choose_Building";
  for (const char* c : build_classes) build_command |= d == c;
  bool craft_command = d == "Choose_Item_to_Craft";
  for (const char* c : craft_classes) craft_command |= d == c;
  if (!build_command && !craft_command) return false;
  if (!game_windows) return true;
  if (d == "Choose_Building")
    game_windows->build.Choose_Building_by_Type(code);
  else if (d == "Choose_Item_to_Craft")
    game_windows->craft.Choose_Item_by_Type(code);
  else if (build_command)
    game_windows->build.Choose_Class(d);
  else
    game_windows->craft.Choose_Class(d);
  return true;
}

bool GAME::Windows_Touch(const std::vector<int>& hits) {
  if (!game_windows || hits.empty()) return false;
  Game_Windows& w = *game_windows;
  // The parts of the open windows; a part wins over the panel behind it.
  auto find = [&](int iid, const Window_Touch_Target*& target) {
    if (build_Window_opened)
      if (auto it = w.build_targets.find(iid); it != w.build_targets.end()) target = &it->second;
    if (!target && craft_Window_opened)
      if (auto it = w.craft_targets.find(iid); it != w.craft_targets.end()) target = &it->second;
    if (!target && inventory_Window_opened)
      if (auto it = w.inventory_targets.find(iid); it != w.inventory_targets.end())
        target = &it->second;
    return target != nullptr;
  };
  // A cell lies under the item in it: the item, indicator or button wins.
  const Window_Touch_Target* t = nullptr;
  int iid = 0;
  for (int hit : hits) {
    const Window_Touch_Target* found = nullptr;
    if (!find(hit, found)) continue;
    if (!t || (t->kind == Kind::inventory_cell && found->kind != Kind::inventory_cell)) {
      t = found;
      iid = hit;
    }
    if (t->kind != Kind::inventory_cell) break;
  }
  if (t) {
    Window_Touch_Target target = *t;  // a press may rebuild the maps
    switch (target.kind) {
      case Kind::build_tab:
      case Kind::craft_tab:
        Window_Button_Pressed(target.name, 0);
        break;
      case Kind::build_cell: {
        Building_Class_GUI* grid = w.build.Class_Grid(target.name);
        if (VARS* b = grid ? grid->cell[target.x][target.y] : nullptr)
          Window_Button_Pressed("Choose_Building", b->unit_Type);
        break;
      }
      case Kind::craft_cell: {
        Craft_Class_GUI* grid = w.craft.Class_Grid(target.name);
        if (Item* item = grid ? grid->cell[target.x][target.y] : nullptr)
          Window_Button_Pressed("Choose_Item_to_Craft", item->type);
        break;
      }
      case Kind::place_button:
        if (w.build.place_Building_Button_code)
          BUTTON_PRESSED("Build", w.build.place_Building_Button_code);
        break;
      case Kind::craft_button:
        if (w.craft.craft_Item_Button_code) BUTTON_PRESSED("Craft", w.craft.craft_Item_Button_code);
        break;
      case Kind::inventory_item:
        for (auto& item : w.inventory.items)
          if (item->iid == iid) {
            w.inventory.Item_Pressed(item.get());
            break;
          }
        break;
      case Kind::use_indicator:
        for (const Use_Indicator& ind : w.inventory.use_indicators)
          if (ind.iid == iid) {
            Use_Indicator pressed = ind;
            w.inventory.Use_Indicator_Pressed(pressed);
            break;
          }
        break;
      case Kind::take_off_button:
        BUTTON_PRESSED("Take_off_Item", 0);
        break;
      case Kind::recycle_button:
        BUTTON_PRESSED("Recycle_Item", 0);
        break;
      case Kind::inventory_cell:  // an empty cell: nothing to choose
      case Kind::panel:
        break;
    }
    return true;
  }
  // The panels themselves take the tap so that it reaches nothing behind.
  for (int iid : hits) {
    if (build_Window_opened && iid == build_Window_IID) return true;
    if (craft_Window_opened && iid == craft_Window_IID) return true;
    if (inventory_Window_opened && (iid == inventory_Window_IID || iid == item_description_IID))
      return true;
  }
  return false;
}

// ------------------------------------------- what the items rules ask for

void GAME::Inventory_Window_Rebuild(bool with_buttons) {
  if (!inventory_Window_opened || !game_windows) return;
  Inventory_Window& w = game_windows->inventory;
  // The rebuild makes new item views; the player's choice is carried over
  // to the same item, or, when it is gone, its controls go with it.
  Item* chosen = w.chosen_item ? w.chosen_item->item : nullptr;
  w.Set_Up_Items();
  for (auto& shown : w.items) {
    if (!chosen || shown->item != chosen) continue;
    int slot = shown->cell ? shown->cell->destination_slot : 0;
    if (slot != 0)
      w.Choose_Item_in_Slot(slot);
    else
      w.Choose_Item(shown->x, shown->y);
    break;
  }
  if (!w.chosen_item) {
    w.Show_Description(false);
    w.Set_Item_Description(nullptr);
  }
  (void)with_buttons;  // the buttons always follow the choice now
  w.Update_Recycle_Button();
  w.Update_Take_off_Button();
}

void GAME::Inventory_Window_Select_Item(uint32_t item_id) {
  if (!inventory_Window_opened || !game_windows) return;
  game_windows->inventory.Set_Up_Items();
  game_windows->inventory.Choose_Item(item_id);
}

void GAME::Inventory_Window_Recycled() {
  if (!inventory_Window_opened || !game_windows) return;
  Inventory_Window& w = game_windows->inventory;
  w.chosen_item = nullptr;
  w.Update_Recycle_Button();
  w.Update_Take_off_Button();
  w.Set_Up_Items();
}

bool GAME::Inventory_Window_Chosen_Item(Item*& item, int& slot) {
  if (!game_windows) return false;
  Inventory_item* chosen = game_windows->inventory.chosen_item;
  if (!chosen || !chosen->item) return false;
  item = chosen->item;
  slot = chosen->cell ? chosen->cell->destination_slot : 0;
  return true;
}

void GAME::Inventory_Window_Recycle_Button_Refresh() {
  if (inventory_Window_opened && game_windows) game_windows->inventory.Update_Recycle_Button();
}

void GAME::Craft_Window_Close_When_Open() {
  if (craft_Window_opened) Craft_Window_Close();
}

std::string Class_In_Ring(const std::vector<std::string>& classes, const std::string& current,
                          int move) {
  if (classes.empty()) return {};
  int count = static_cast<int>(classes.size());
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i)
    if (classes[i] == current) index = i;
  index += move;
  if (index >= count) index = 0;
  if (index < 0) index = count - 1;
  return classes[index];
}

void Place_Selection_Frame(View_Service& v, View frame, View top_left, View top_right,
                           View bottom_right, int x, int y) {
  View_Position tl = v.Local_Position(top_left);
  View_Position tr = v.Local_Position(top_right);
  View_Position br = v.Local_Position(bottom_right);
  v.Set_Local_Position(frame, tl.x + (tr.x - tl.x) * 0.25f * x, tl.y + (tr.y - br.y) / -7.0f * y,
                       0);
}

void Show_Chosen_Tab(View_Service& v, View tab, float tab_x, Color frame_colour) {
  v.Set_Local_Position(tab, tab_x, v.Local_Position(tab).y, 0);
  v.Set_Scale(tab, 1, 1, 1);
  if (View icon = v.Child(tab, "Icon")) v.Set_Color(icon, {1, 1, 1, 1});
  if (View frame = v.Child(tab, "Frame")) v.Set_Color(frame, frame_colour);
  if (View shadow = v.Child(tab, "Shadow")) v.Set_Color(shadow, {1, 1, 1, 1});
}

void Clear_Description(View_Service& v, const std::vector<View>& images, View name,
                       View description, View properties) {
  for (View picture : images) v.Set_Active(picture, false);
  for (View text : {name, description, properties})
    if (text) v.Set_Text(text, "");
}
