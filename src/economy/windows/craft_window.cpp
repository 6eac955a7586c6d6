// The craft window: weapon and armour classes, a grid of items per class,
// the chosen item's name, description and stats, and the confirm button
// that crafts it at the constructor.
#include "economy/windows/windows.h"

namespace {

constexpr float tab_x = -4.78f;
constexpr Color tab_frame_idle{0.1437908f, 0.4673201f, 0.5f, 1};
constexpr Color tab_frame_chosen{1, 0.9921569f, 0.7686275f, 1};
constexpr float tab_icon_idle_alpha = 0.7686275f;

// Differs from Rest_Icon_Scale for body armour alone, 0.75 against 0.65.
float Chosen_Icon_Scale(const std::string& c) {
  if (c == "Weapon_Class") return 0.55f;
  if (c == "Helmet_Class") return 0.45f;
  if (c == "Body_Armor_Class") return 0.75f;
  return 0.65f;
}

float Rest_Icon_Scale(const std::string& c) {
  if (c == "Weapon_Class") return 0.55f;
  if (c == "Helmet_Class") return 0.45f;
  return 0.65f;  // body and legs armour
}

// Relies on the armour kinds lying together in the enum from helmet_BT to boots_BT. A new kind
// inserted between them would count as armour here.
bool Is_Armour(int basic_type) { return basic_type >= helmet_BT && basic_type <= boots_BT; }

}  // namespace

// Null stands for an unknown class name; Choose_Class then keeps the grid it had.
Craft_Class_GUI* Craft_Window::Class_Grid(const std::string& c) {
  if (c == "Weapon_Class") return &weapon_Class_GUI;
  if (c == "Helmet_Class") return &helmet_Class_GUI;
  if (c == "Body_Armor_Class") return &body_Armor_Class_GUI;
  if (c == "Legs_Armor_Class") return &legs_Armor_Class_GUI;
  return nullptr;
}

// Must run before Choose_Class, which needs both the class list and the filled grids. The cells
// hold the pointers returned by Load_Item_Template, and only the first row of each grid is filled.
void Craft_Window::Set_Up() {
  classes_Selection_List = {"Weapon_Class", "Helmet_Class", "Body_Armor_Class", "Legs_Armor_Class"};
  auto item = [&](int type) { return game->Load_Item_Template(type); };
  weapon_Class_GUI = {};
  const int weapons[] = {pistol_I, automatic_pistol_I, shotgun_I, assault_rifle_I};
  // The bound 4 matches the length of the weapons list above and has to change together with it.
  for (int x = 0; x < 4; ++x) weapon_Class_GUI.cell[x][0] = item(weapons[x]);
  // Empties the three armour grids in one go, so rows that the loop does not fill read as empty.
  helmet_Class_GUI = body_Armor_Class_GUI = legs_Armor_Class_GUI = {};
  for (int x = 0; x < window_Columns; ++x) {
    // Armour types are found by counting on from the first of their kind, so column 2 holds
    // helmet_1 + 2. The item numbering must therefore keep window_Columns consecutive types for
    // each of the three kinds.
    helmet_Class_GUI.cell[x][0] = item(helmet_1 + x);
    body_Armor_Class_GUI.cell[x][0] = item(body_armor_1 + x);
    legs_Armor_Class_GUI.cell[x][0] = item(legs_armor_1 + x);
  }
  if (View_Service* v = game->view(); v && craft_button)
    v->Set_Text(craft_button, game->Translate("craft_u"));
}

// Returns the tabs to idle, switches the grid, marks the chosen tab and then picks an item. An
// unknown name is still stored in selected_class, but the former grid stays in use and no tab is
// marked.
void Craft_Window::Choose_Class(const std::string& class_name) {
  selected_class = class_name;
  View_Service* v = game->view();
  if (v && panel) {
    for (const std::string& c : classes_Selection_List) {
      View tab = v->Child(panel, c + "_Tab");
      if (tab) {
        // The tab's own y is read back, so only its sideways shift and depth are undone.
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

  // Kept in a local because the lookup serves twice: to switch the grid here, and to decide below
  // whether the tab may be marked as chosen.
  Craft_Class_GUI* grid = Class_Grid(class_name);
  if (grid) {
    selected_Item_Class = grid;
    if (v && panel) {
      if (View cap = v->Child(panel, class_name + "_Cap")) v->Set_Active(cap, true);
      if (View class_panel = v->Child(panel, class_name + "_Panel"))
        v->Set_Active(class_panel, true);
    }
  }

  if (v && panel) {
    // The chosen tab's icon gets its class scale, then every icon is set to
    // its resting scale, so the body-armour icon ends at 0.65 as the others
    // end at theirs.
    View chosen = v->Child(panel, class_name + "_Tab");
    if (View icon = v->Child(chosen, "Icon"); icon && grid) {
      float s = Chosen_Icon_Scale(class_name);
      v->Set_Scale(icon, s, s, s);
    }
    for (const std::string& c : classes_Selection_List)
      if (View icon = v->Child(v->Child(panel, c + "_Tab"), "Icon")) {
        float s = Rest_Icon_Scale(c);
        v->Set_Scale(icon, s, s, s);
      }
    if (chosen && grid) {
      Show_Chosen_Tab(*v, chosen, tab_x, tab_frame_chosen);
    }
  }

  // The position carries over between classes. A cell such as (0, 1) is empty in each of these
  // grids, so arriving there shows blank texts instead of jumping to (0, 0).
  Choose_Item(selected_Building_cell_X, selected_Building_cell_Y);
}

void Craft_Window::Set_Selection_Pos(int x, int y) {
  View_Service* v = game->view();
  if (!v || !selection_frame_transf) return;
  Place_Selection_Frame(*v, selection_frame_transf, corner_Top_Left, corner_Top_Right,
                        corner_Bottom_Right, x, y);
}

// The position and frame change first, then the old texts are cleared, and only then is the cell
// read. So the frame can stand on an empty cell while craft_Item_Button_code and selected_Item
// still name the item chosen before.
void Craft_Window::Choose_Item(int x, int y) {
  selected_Building_cell_X = x;
  selected_Building_cell_Y = y;
  Set_Selection_Pos(x, y);
  View_Service* v = game->view();
  if (v) Clear_Description(*v, images, building_Name, building_Description, building_Properties);
  bool inside = x >= 0 && y >= 0 && x < window_Columns && y < window_Rows;
  // The bounds test is evaluated before the array access, so a position outside the grid gives
  // null and ends like an empty cell.
  Item* item = inside && selected_Item_Class ? selected_Item_Class->cell[x][y] : nullptr;
  if (!item) return;  // the texts stay empty and the last choice stays selected

  const int type = item->type;
  const std::string key = "_" + std::to_string(type);
  craft_Item_Button_code = type;
  selected_Item = type;

  // Both tables are indexed by type, so a type outside the catalogue gets 0 instead of a read past
  // their ends.
  const int basic = In_Catalogue(type) ? game->basic_type_default[type] : 0;
  const float cost = In_Catalogue(type) ? game->cost_iron_default[type] : 0;
  std::string p;
  if (basic == weapon_BT) {
    // The rate is the time between shots in tenths of a second, so damage 20 at rate 5 gives 20 *
    // 10 / 5 = 40 per second. A rate of 0 gives 0 and avoids dividing by zero.
    float total = item->rate_of_Fire == 0 ? 0 : item->damage * 10 / item->rate_of_Fire;
    p = "<color=#FF8556>" + game->Translate("damage") + ": <b>" + Window_Number(item->damage) +
        "</b></color>\n<color=#F5FF70>" + game->Translate("rate_of_fire") + ": <b>" +
        Window_Rate(item->rate_of_Fire) + " </b> " + game->Translate("per_second") +
        "</color>\n<color=#FF8556>" + game->Translate("total_damage") + ": <b>" +
        Window_Number(total) + "</b> " + game->Translate("per_second") +
        "</color>\n<color=#FF709E>" + game->Translate("firing_range") + ": <b>" +
        Window_Number(item->attack_Range) + "</b></color>\n<color=#70FFE5>" +
        game->Translate("cost") + ": <b>" + Window_Number(cost) + "</b></color>";
  } else if (Is_Armour(basic)) {
    // Protection is read from the item, the cost from the game's table. Items that are neither
    // weapon nor armour keep an empty property text.
    p = "\n<color=#ACADFF>" + game->Translate("protection") + ": <b>" + Window_Number(item->armor) +
        "</b></color>\n<color=#70FFE5>" + game->Translate("cost") + ": <b>" + Window_Number(cost) +
        "</b></color>";
  }

  if (v) {
    // The two lists run in parallel, so the shorter one sets the bound. Pictures are only switched
    // on here.
    for (size_t i = 0; i < images.size() && i < images_Names.size(); ++i)
      if (images_Names[i] == type) v->Set_Active(images[i], true);
    if (building_Name) v->Set_Text(building_Name, game->Translate(key));
    if (building_Description) v->Set_Text(building_Description, game->Translate(key + "_d"));
    if (building_Properties) v->Set_Text(building_Properties, p);
  }
}

// Only the selected class is searched, so an item of another class needs Choose_Class before this
// call.
void Craft_Window::Choose_Item_by_Type(int item_Type) {
  Choose_Grid_Cell_Where(
      selected_Item_Class, [&](const Item& item) { return item.type == item_Type; },
      [&](int x, int y) { Choose_Item(x, y); });
}

// Both outcomes come back through callbacks: a new cell goes to Choose_Item, which refreshes the
// texts, and a change of class goes to Move_Class.
void Craft_Window::Move_Selection(int x, int y) {
  Move_Grid_Selection(
      selected_Item_Class, selected_Building_cell_X, selected_Building_cell_Y, x, y,
      [&](int cx, int cy) { Choose_Item(cx, cy); }, [&](int move) { Move_Class(move); });
}

// Keeps the current class when the ring gives back an empty name.
void Craft_Window::Move_Class(int move) {
  std::string next = Class_In_Ring(classes_Selection_List, selected_class, move);
  if (!next.empty()) Choose_Class(next);
}
