// The craft window: weapon and armour classes, a grid of items per class,
// the chosen item's name, description and stats, and the confirm button
// that crafts it at the constructor.
#include "economy/windows/windows.h"

namespace {

constexpr float tab_x = -4.78f;
constexpr Color tab_frame_idle{0.1437908f, 0.4673201f, 0.5f, 1};
constexpr Color tab_frame_chosen{1, 0.9921569f, 0.7686275f, 1};
constexpr float tab_icon_idle_alpha = 0.7686275f;

// Differs from Rest_Icon_Scale only for "Body_Armor_Class", 0.75 against 0.65. Both take the class
// name without the "_Tab" suffix.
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

// Relies on the armour basic types lying together from helmet_BT to boots_BT; a type numbered
// between them is treated as armour too.
bool Is_Armour(int basic_type) { return basic_type >= helmet_BT && basic_type <= boots_BT; }

}  // namespace

Craft_Window::Craft_Window() {
  command = "Craft_Window";
  refused_notice = "no_constructor_near";
  key = "C";
  pad_button = "RT_R2";
  choose_command = "Choose_Item_to_Craft";
  confirm_command = "Craft";
}

// Set_Up runs whether or not a panel was made, but the lookups after the early return use
// game->view() unchecked. The caption view is a child of the button, so the button has to be found
// first.
void Craft_Window::Create(View parent) {
  opened = &game->craft_Window_opened;
  bool made = Make_Panel(window_assets::craft, parent, -480, -456);
  Set_Up();
  if (!made) return;
  craft_Item_Button = game->view()->Child(panel, "Craft_Item_Button");
  craft_button = game->view()->Child(craft_Item_Button, "Caption");
  Add_Target(craft_Item_Button, Window_Touch_Target::Kind::craft_button);
  Bind(Window_Touch_Target::Kind::craft_tab, Window_Touch_Target::Kind::craft_cell, "Item_Name",
       "Item_Description", "Item_Properties");
}

void Craft_Window::Captions() { Caption(craft_Item_Button, "craft_u"); }

// The craft window opens only next to a finished constructor.
bool Craft_Window::May_Open_On_Press() const { return game->my_VARS->near_constructor_1; }

// Create calls this even without a panel, so both the service and the caption view are checked
// before the text is written.
void Craft_Window::Set_Up() {
  Fill_Grids(Grid_Window_Kind::craft, [&](int type) { return game->Load_Item_Template(type); });
  if (View_Service* v = game->view(); v && craft_button)
    v->Set_Text(craft_button, game->Translate("craft_u"));
}

void Craft_Window::Choose_Class(const std::string& class_name) {
  selected_class = class_name;
  View_Service* v = game->view();
  Reset_Tabs(tab_x, tab_icon_idle_alpha, tab_frame_idle);
  // The result is kept because the chosen tab is marked further down only when Show_Class reports
  // success.
  bool grid = Show_Class(class_name);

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

  // The cell coordinates carry over from the class shown before. Unlike the build window, this one
  // does not fall back to (0, 0) when the new class has nothing there.
  Choose_Item(selected_Building_cell_X, selected_Building_cell_Y);
}

void Craft_Window::Choose_Item(int x, int y) {
  Item* item = Begin_Choice(x, y);
  View_Service* v = game->view();
  if (!item) return;  // the texts stay empty and the last choice stays selected

  // Type 7 gives the keys "_7" for the name and "_7_d" for the description. The choice is recorded
  // before the view check, so it holds without a View_Service.
  const int type = item->type;
  const std::string key = "_" + std::to_string(type);
  craft_Item_Button_code = type;
  selected_Item = type;

  // A type outside the catalogue gets 0 for both values instead of an out-of-range read.
  const int basic = In_Catalogue(type) ? game->basic_type_default[type] : 0;
  const float cost = In_Catalogue(type) ? game->cost_iron_default[type] : 0;
  std::string p;
  if (basic == weapon_BT) {
    // rate_of_Fire is the time between shots in tenths of a second, so damage 20 at rate 5 gives
    // 20 * 10 / 5 = 40 per second. A rate of 0 would divide by zero and is shown as 0 damage.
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
    // A type that is neither weapon nor armour skips both branches and leaves p empty, which
    // clears the properties text below.
    p = "\n<color=#ACADFF>" + game->Translate("protection") + ": <b>" + Window_Number(item->armor) +
        "</b></color>\n<color=#70FFE5>" + game->Translate("cost") + ": <b>" + Window_Number(cost) +
        "</b></color>";
  }

  if (v) {
    Show_Picture(type);
    if (building_Name) v->Set_Text(building_Name, game->Translate(key));
    if (building_Description) v->Set_Text(building_Description, game->Translate(key + "_d"));
    if (building_Properties) v->Set_Text(building_Properties, p);
  }
}
