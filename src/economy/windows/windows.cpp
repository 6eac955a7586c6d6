// The list of game windows and what every window shares: creating them at
// game start, opening and closing (at most one open; opening one ends build
// mode; some hide the build-repair button while open), their commands, keys
// and taps, the grid windows' tabs, cells and pictures, and the number
// formats of their texts.
#include "economy/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Kind = Window_Touch_Target::Kind;

// A null hero counts as not alive, so callers can pass my_VARS without checking it first.
bool Alive(const VARS* hero) { return hero && !hero->dead; }

}  // namespace

std::string Window_Number(double value) {
  // NaN and the infinities also come out as "0", so a bad division never reaches the player as
  // "nan" or "inf".
  if (value == 0 || !std::isfinite(value)) return "0";  // also no "-0"
  char buf[64];
  // %g drops trailing zeros and a bare point: 100.0 gives "100", 1.5 gives "1.5".
  std::snprintf(buf, sizeof buf, "%.7g", value);
  std::string s = buf;
  // Seven digits suffice for every amount the game shows; an exponent would
  // only appear for sizes no player reaches, so spell those out instead.
  if (s.find('e') != std::string::npos) {
    // 12345678 comes out of %.7g as "1.234568e+07" and is written here as "12345678". A tiny value
    // such as 0.00001 also has an exponent and becomes "0".
    std::snprintf(buf, sizeof buf, "%.0f", value);
    s = buf;
  }
  return s;
}

std::string Window_Rate(int rate_of_Fire) {
  // The float division turns 1 into 0.100000001..., which the rounding below brings back: times
  // 100 it rounds to 10, then 0.1. A rate of 15 gives "1.5".
  double r = static_cast<float>(rate_of_Fire) / 10.0f;
  return Window_Number(std::nearbyint(r * 100) / 100);  // the default mode rounds ties to even
}

std::string Window_Text(const GAME& game, const std::string& key) {
  // Looks the key up without inserting it. An empty result may mean a missing key or an empty
  // translation; Window_Has_Text tells the two apart.
  auto it = game.dictionary.find(key);
  return it == game.dictionary.end() ? std::string() : it->second;
}

bool Window_Has_Text(const GAME& game, const std::string& key) {
  return game.dictionary.count(key) > 0;
}

std::vector<std::string> Window_Asset_Paths(const GAME& game) {
  std::vector<std::string> out = {window_assets::build,     window_assets::craft,
                                  window_assets::inventory, "GUI/Inventory_Cell",
                                  "GUI/Inventory_item",     "GUI/Use_Indicator"};
  // A type counts only when its object_type is 0 and it has a res_name, since the name completes
  // the picture's path.
  for (int type = 300; type < catalogue_Size; ++type)
    if (game.object_type[type] == 0 && !game.res_name[type].empty())
      out.push_back("GUI/Items/" + game.res_name[type]);
  return out;
}

// ------------------------------------------------------------- creation

bool Game_Window::Make_Panel(const char* asset, View parent, float x, float y) {
  View_Service* v = game->view();
  // Without a view the handle is 0 as well, so the check below also guards each later use of v.
  panel = v ? v->Create(asset, parent, 0, 0, 0) : 0;
  if (!panel) return false;
  // The windows hang below the top bar at the right. A screen wider than
  // 16:9 has a shorter canvas, where the window at full size would reach
  // over the action button at the lower right: it shrinks about its top
  // right corner until it ends above the button.
  const float full = 80, half_w = window_width / 2, half_h = window_height / 2;
  // (x, y) is the centre of the full-size window, with y negative downwards. With y = -400 the top
  // edge is 400 - 3.9 * 80 = 88 units below the screen's top.
  const float top = -y - half_h * full;  // canvas units below the top edge
  const float right = x + half_w * full;
  // With top = 88, a canvas 1080 high leaves 672 units; 672 / 7.8 is about 86, cut to the full 80.
  // A canvas 900 high leaves 492 and a scale of about 63. The scale stops at 40 however little
  // room there is.
  float room = game->screen_Height - action_button_clearance - top;
  float s = std::clamp(room / window_height, full / 2, full);
  // The centre is worked out again from the fixed top and right edges, so only the left and bottom
  // edges move in. At full scale this gives back exactly (x, y).
  v->Set_Local_Position(panel, right - half_w * s, -(top + half_h * s), 0);
  v->Set_Scale(panel, s, s, s);
  panel_iid = game->Collider_IID(panel);
  return true;
}

void Game_Window::Add_Target(View part, Window_Touch_Target::Kind kind, std::string name, int x,
                             int y) {
  // A part whose collider id is 0 gets no target, so 0 is never a key in the map. A second target
  // on the same collider replaces the first.
  if (int iid = game->Collider_IID(part)) targets[iid] = {kind, std::move(name), x, y};
}

void Game_Window::Caption(View button, const char* key) {
  View_Service* v = game->view();
  if (View c = v ? v->Child(button, "Caption") : 0) v->Set_Text(c, game->Translate(key));
}

// Needs a panel already made by Make_Panel and grids already filled by Fill_Grids: the view and
// each class's grid are used here without a null check.
template <class Window, class Record>
void Grid_Window<Window, Record>::Bind(Window_Touch_Target::Kind tab_kind,
                                       Window_Touch_Target::Kind cell_kind, const char* name,
                                       const char* description, const char* properties) {
  View_Service* v = game->view();
  View p = panel;
  building_Name = v->Child(p, name);
  building_Description = v->Child(p, description);
  building_Properties = v->Child(p, properties);
  selection_frame_transf = v->Child(p, "Selection_Frame");
  corner_Top_Left = v->Child(p, "Corner_Top_Left");
  corner_Top_Right = v->Child(p, "Corner_Top_Right");
  corner_Bottom_Right = v->Child(p, "Corner_Bottom_Right");
  for (const std::string& c : classes_Selection_List) {
    Add_Target(v->Child(p, c + "_Tab"), tab_kind, c);
    // Never null after Fill_Grids, which adds each class to the list and to the map together.
    Grid* grid = Class_Grid(c);
    View class_panel = v->Child(p, c + "_Panel");
    for (int x = 0; x < window_Columns; ++x)
      for (int y = 0; y < window_Rows; ++y)
        if (Record* record = grid->cell[x][y]) {
          if (class_panel) {
            View cell =
                v->Child(class_panel, "Cell_" + std::to_string(x) + "_" + std::to_string(y));
            // The target keeps the class and the grid position, not the record; Touch looks the
            // record up again when the tap comes.
            Add_Target(cell, cell_kind, c, x, y);
          }
          if (View picture = v->Child(p, "Picture_" + std::to_string(Grid_Type(*record)))) {
            // The two vectors run in step: images_Names[i] is the type shown by images[i], and
            // Show_Picture relies on that. Only handles other than 0 are stored.
            images.push_back(picture);
            images_Names.push_back(Grid_Type(*record));
          }
        }
  }
}

void GAME::Create_Game_Windows() {
  game_windows = std::make_shared<Game_Windows>();
  Game_Windows& w = *game_windows;
  build_Window_opened = craft_Window_opened = inventory_Window_opened = false;
  for (Game_Window* window : w.list) {
    // Must be set before Create, because the helpers for making panels and targets reach the view
    // through it.
    window->game = this;
    window->Create(top_Right_Block_GUI);
  }
  // Copied only after the loop above, since the panels do not exist before Create.
  build_Window = w.build.panel;
  craft_Window = w.craft.panel;
  inventory_Window = w.inventory.panel;
  for (Game_Window* window : w.list) window->Captions();
  // Closing every window, though none was opened, hides the new panels and brings all the flags
  // and the build-repair button to their resting state.
  for (Game_Window* window : w.list) w.Close(*window);
}

// ------------------------------------------------------ opening, closing

bool GAME::Game_Windows::Any_Open() const {
  return std::any_of(list.begin(), list.end(), [](const Game_Window* w) { return w->Is_Open(); });
}

void GAME::Game_Windows::Open(Game_Window& w) {
  GAME& g = *w.game;
  // Leaves everything as it was, including a window that is already open.
  if (!Alive(g.my_VARS)) return;
  // The captions follow the language, which can change while the game runs.
  for (Game_Window* window : list) window->Captions();
  View_Service* v = g.view();
  if (v && w.panel) v->Set_Active(w.panel, true);
  *w.opened = true;
  // Close runs on the others whether they are open or not, and it shows the build-repair button
  // again for a window that hides it. The button must therefore be hidden after this loop, or
  // closing another window would bring it back.
  for (Game_Window* other : list)
    if (other != &w) Close(*other);
  g.Build_Mode_Off();
  // Comes after the flag is set and the others are closed, so the layout is done for the one
  // window left open. For the grid windows this chooses the last class again.
  w.Show();
  if (v && w.hides_build_repair && g.build_Repair_Button)
    v->Set_Active(g.build_Repair_Button, false);
}

// Does not ask whether the hero lives, so a window can still be shut after death. It also runs on
// windows that are already shut, so each Hide must bear being called again.
void GAME::Game_Windows::Close(Game_Window& w) {
  GAME& g = *w.game;
  // Runs while the flag still says open and the panel is still shown.
  w.Hide();
  View_Service* v = g.view();
  if (v && w.panel) v->Set_Active(w.panel, false);
  *w.opened = false;
  if (v && w.hides_build_repair && g.build_Repair_Button)
    v->Set_Active(g.build_Repair_Button, true);
}

void GAME::Game_Windows::Press(Game_Window& w) {
  // Closing needs no permission. May_Open_On_Press is asked only on this path; a direct call to
  // Open skips it. A dead hero gets neither the window nor the notice.
  if (w.Is_Open())
    Close(w);
  else if (Alive(w.game->my_VARS) && w.May_Open_On_Press())
    Open(w);
  else if (Alive(w.game->my_VARS) && !w.refused_notice.empty())
    w.game->Show_Notice(w.refused_notice);  // say why it stays shut
}

Game_Window* GAME::Game_Windows::By_Command(std::string_view command) const {
  for (Game_Window* w : list)
    if (w->command == command) return w;
  return nullptr;
}

Game_Window* GAME::Game_Windows::By_Key(std::string_view key) const {
  // Windows without a key are passed over, so an empty key finds nothing. If two windows share a
  // key, the first in the list wins.
  for (Game_Window* w : list)
    if (!w->key.empty() && w->key == key) return w;
  return nullptr;
}

Game_Window* GAME::Game_Windows::By_Pad_Button(std::string_view button) const {
  for (Game_Window* w : list)
    if (!w->pad_button.empty() && w->pad_button == button) return w;
  return nullptr;
}

void GAME::Game_Windows::Move_Selection(int x, int y) {
  for (Game_Window* w : list)
    if (w->Is_Open()) w->Move_Selection(x, y);
}

// This and the eight wrappers after it do nothing until Create_Game_Windows has run. The press
// forms toggle through Press and its checks; the Open forms need only a living hero.
void GAME::Build_Window_press() {
  if (game_windows) game_windows->Press(game_windows->build);
}
void GAME::Build_Window_Open() {
  if (game_windows) game_windows->Open(game_windows->build);
}
void GAME::Build_Window_Close() {
  if (game_windows) game_windows->Close(game_windows->build);
}
void GAME::Craft_Window_press() {
  if (game_windows) game_windows->Press(game_windows->craft);
}
void GAME::Craft_Window_Open() {
  if (game_windows) game_windows->Open(game_windows->craft);
}
void GAME::Craft_Window_Close() {
  if (game_windows) game_windows->Close(game_windows->craft);
}
void GAME::Inventory_Window_press() {
  if (game_windows) game_windows->Press(game_windows->inventory);
}
void GAME::Inventory_Window_Open() {
  if (game_windows) game_windows->Open(game_windows->inventory);
}
void GAME::Inventory_Window_Close() {
  if (game_windows) game_windows->Close(game_windows->inventory);
}

// ------------------------------------------------ selection and confirm

void GAME::Build_Window_Move_Selection(int x, int y) {
  // x and y are steps from the current cell, not a cell position.
  if (build_Window_opened && game_windows) game_windows->build.Move_Selection(x, y);
}

void GAME::Craft_Window_Move_Selection(int x, int y) {
  if (craft_Window_opened && game_windows) game_windows->craft.Move_Selection(x, y);
}

void GAME::Inventory_Window_Move_Selection(int x, int y) {
  if (inventory_Window_opened && game_windows) game_windows->inventory.Move_Selection(x, y);
}

int GAME::Build_Window_Selected_Building() const {
  // 0 stands for no building, both before the windows exist and before a first choice.
  return game_windows ? game_windows->build.selected_Building : 0;
}

int GAME::Craft_Window_Selected_Item() const {
  return game_windows ? game_windows->craft.selected_Item : 0;
}

// Returns true when the command belongs to the windows, whether or not it changed anything. `code`
// is the type to choose and matters only for the two "Choose_" commands.
bool GAME::Window_Button_Pressed(const std::string& d, int code) {
  if (game_windows)
    if (Game_Window* w = game_windows->By_Command(d)) {
      game_windows->Press(*w);
      return true;
    }
  bool build_command = d == "Choose_Building";
  bool craft_command = d == "Choose_Item_to_Craft";
  // Class names are commands too: "Helmet_Class" stands in the table under craft, so it sets
  // craft_command and ends in the craft window's Choose_Class.
  for (const Window_Class& c : window_classes)
    if (d == c.name) (c.window == Grid_Window_Kind::build ? build_command : craft_command) = true;
  if (!build_command && !craft_command) return false;
  // The command is known but there is no window to act on it, so it still counts as handled.
  if (!game_windows) return true;
  // The two "Choose_" commands are tested first because they also set the flags used below for
  // class names. Choosing by type searches only the selected class: a shotgun_I asked for while
  // Helmet_Class is selected changes nothing.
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
  auto find = [&](int iid, Game_Window*& owner) -> const Window_Touch_Target* {
    // Closed windows are skipped, so their targets can stay registered while they are hidden.
    for (Game_Window* window : w.list)
      if (window->Is_Open())
        if (auto it = window->targets.find(iid); it != window->targets.end()) {
          owner = window;
          return &it->second;
        }
    return nullptr;
  };
  // A cell lies under the item in it: the item, indicator or button wins.
  const Window_Touch_Target* t = nullptr;
  Game_Window* owner = nullptr;
  int iid = 0;
  for (int hit : hits) {
    Game_Window* found_owner = nullptr;
    const Window_Touch_Target* found = find(hit, found_owner);
    if (!found) continue;
    // The first target found is kept, unless it is an inventory cell and a later hit is something
    // else. Hits of cell then item give the item; of two cells the first stays.
    if (!t || (t->kind == Kind::inventory_cell && found->kind != Kind::inventory_cell)) {
      t = found;
      owner = found_owner;
      iid = hit;
    }
    // Nothing can replace a target that is not a cell, so the search ends here.
    if (t->kind != Kind::inventory_cell) break;
  }
  if (t) {
    Window_Touch_Target target = *t;  // a press may rebuild the maps
    owner->Touch(target, iid);
    return true;
  }
  // The panels themselves take the tap so that it reaches nothing behind.
  for (int hit : hits)
    for (Game_Window* window : w.list)
      if (window->Is_Open() && window->Panel_Hit(hit)) return true;
  return false;
}

// ------------------------------------------- what the items rules ask for

void GAME::Inventory_Window_Rebuild(bool with_buttons) {
  if (!inventory_Window_opened || !game_windows) return;
  Inventory_Window& w = game_windows->inventory;
  // The rebuild makes new item views; the player's choice is carried over
  // to the same item, or, when it is gone, its controls go with it.
  Item* chosen = w.chosen_item ? w.chosen_item->item : nullptr;
  // The catalogue of views is remade here, which is why the Item pointer was taken above and not
  // the Inventory_item that showed it.
  w.Set_Up_Items();
  for (auto& shown : w.items) {
    if (!chosen || shown->item != chosen) continue;
    // Slot 0 means the item lies in the grid and is chosen by its position; any other number is a
    // worn or held item, chosen by its slot.
    int slot = shown->cell ? shown->cell->destination_slot : 0;
    if (slot != 0)
      w.Choose_Item_in_Slot(slot);
    else
      w.Choose_Item(shown->x, shown->y);
    break;
  }
  // Asks chosen_item and not the loop, so a choice that did not take effect clears the description
  // as well.
  if (!w.chosen_item) {
    w.Show_Description(false);
    w.Set_Item_Description(nullptr);
  }
  (void)with_buttons;  // the buttons always follow the choice now
  // Both buttons are updated last, when the choice is final.
  w.Update_Recycle_Button();
  w.Update_Take_off_Button();
}

void GAME::Inventory_Window_Select_Item(uint32_t item_id) {
  if (!inventory_Window_opened || !game_windows) return;
  // Rebuilding comes first, so the choice falls on the new item views and not on ones about to be
  // replaced.
  game_windows->inventory.Set_Up_Items();
  game_windows->inventory.Choose_Item(item_id);
}

void GAME::Inventory_Window_Recycled() {
  if (!inventory_Window_opened || !game_windows) return;
  Inventory_Window& w = game_windows->inventory;
  // Dropped before the rebuild, so the buttons are updated for no choice. Unlike
  // Inventory_Window_Rebuild, nothing is carried over.
  w.chosen_item = nullptr;
  w.Update_Recycle_Button();
  w.Update_Take_off_Button();
  w.Set_Up_Items();
}

// Writes `item` and `slot` only when it returns true; slot 0 means the item is in the grid. It
// does not ask whether the window is open.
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

template <class Window, class Record>
void Grid_Window<Window, Record>::Set_Selection_Pos(int x, int y) {
  View_Service* v = game->view();
  if (!v || !selection_frame_transf) return;
  Place_Selection_Frame(*v, selection_frame_transf, corner_Top_Left, corner_Top_Right,
                        corner_Bottom_Right, x, y);
}

template <class Window, class Record>
void Grid_Window<Window, Record>::Reset_Tabs(float tab_x, float icon_alpha, Color frame_idle) {
  View_Service* v = game->view();
  if (!v || !panel) return;
  // Undoes, for every class, what Show_Chosen_Tab and Show_Class do for one. It has to run before
  // them, or it would hide the new choice again.
  for (const std::string& c : classes_Selection_List) {
    View tab = v->Child(panel, c + "_Tab");
    if (tab) {
      // Only x changes; each tab keeps its own height in the column.
      v->Set_Local_Position(tab, tab_x, v->Local_Position(tab).y, 0);
      v->Set_Scale(tab, 0.9f, 0.9f, 0.9f);
    }
    if (View icon = v->Child(tab, "Icon")) {
      v->Set_Scale(icon, 0.9f, 0.9f, 0.9f);
      v->Set_Color(icon, {1, 1, 1, icon_alpha});
    }
    if (View frame = v->Child(tab, "Frame")) v->Set_Color(frame, frame_idle);
    if (View shadow = v->Child(tab, "Shadow")) v->Set_Color(shadow, {1, 1, 1, 0});
    if (View cap = v->Child(panel, c + "_Cap")) v->Set_Active(cap, false);
    if (View class_panel = v->Child(panel, c + "_Panel")) v->Set_Active(class_panel, false);
  }
}

template <class Window, class Record>
bool Grid_Window<Window, Record>::Show_Class(const std::string& class_name) {
  Grid* grid = Class_Grid(class_name);
  // An unknown name leaves the earlier selected_grid in place.
  if (!grid) return false;
  // Set even without a view, so Cell and the selection moves work with nothing on screen.
  selected_grid = grid;
  View_Service* v = game->view();
  if (v && panel) {
    if (View cap = v->Child(panel, class_name + "_Cap")) v->Set_Active(cap, true);
    if (View class_panel = v->Child(panel, class_name + "_Panel")) v->Set_Active(class_panel, true);
  }
  return true;
}

template <class Window, class Record>
void Grid_Window<Window, Record>::Touch(const Window_Touch_Target& target, int) {
  switch (target.kind) {
    case Kind::build_tab:
    case Kind::craft_tab:
      // Taps take the same route as commands, so a tapped tab and a command with the class's name
      // act alike.
      game->Window_Button_Pressed(target.name, 0);
      break;
    case Kind::build_cell:
    case Kind::craft_cell:
      // A tap on an empty cell does nothing. For a filled one the type is sent on, and
      // Choose_by_Type finds the cell again in the selected grid.
      if (Grid* grid = Class_Grid(target.name))
        if (Record* record = grid->cell[target.x][target.y])
          game->Window_Button_Pressed(choose_command, Grid_Type(*record));
      break;
    case Kind::place_button:
    case Kind::craft_button:
      // A code of 0 sends nothing.
      if (int code = self().Confirm_Code()) game->BUTTON_PRESSED(confirm_command, code);
      break;
    default:
      break;
  }
}

template <class Window, class Record>
Record* Grid_Window<Window, Record>::Begin_Choice(int x, int y) {
  // The position is stored even when the cell is empty or outside the grid; the caller then gets
  // null, with the frame moved and the texts already cleared.
  selected_Building_cell_X = x;
  selected_Building_cell_Y = y;
  Set_Selection_Pos(x, y);
  if (View_Service* v = game->view())
    Clear_Description(*v, images, building_Name, building_Description, building_Properties);
  return Cell(x, y);
}

template <class Window, class Record>
void Grid_Window<Window, Record>::Show_Picture(int type) {
  View_Service* v = game->view();
  if (!v) return;
  // Only switches pictures on. The earlier one was hidden by Clear_Description in Begin_Choice, so
  // that must come first.
  for (size_t i = 0; i < images.size() && i < images_Names.size(); ++i)
    if (images_Names[i] == type) v->Set_Active(images[i], true);
}

// The member templates above are defined in this .cpp, so other files can link to them only
// through these two instantiations. Another grid window needs its own line here.
template struct Grid_Window<Build_Window, VARS>;
template struct Grid_Window<Craft_Window, Item>;

std::string Class_In_Ring(const std::vector<std::string>& classes, const std::string& current,
                          int move) {
  if (classes.empty()) return {};
  int count = static_cast<int>(classes.size());
  // A class not in the list stays at -1: a move of 1 then gives the first class, and a move of -1
  // gives -2, which wraps to the last.
  int index = -1;
  for (int i = 0; i < count && index < 0; ++i)
    if (classes[i] == current) index = i;
  index += move;
  // Passing an end lands on the opposite end, however long the step: with five classes, index 4
  // plus 2 gives 0, not 1.
  if (index >= count) index = 0;
  if (index < 0) index = count - 1;
  return classes[index];
}

void Place_Selection_Frame(View_Service& v, View frame, View top_left, View top_right,
                           View bottom_right, int x, int y) {
  View_Position tl = v.Local_Position(top_left);
  View_Position tr = v.Local_Position(top_right);
  View_Position br = v.Local_Position(bottom_right);
  // Five columns have four gaps between the corner markers, hence 0.25, and eight rows have seven,
  // with y falling downwards. With tr.y = 7 and br.y = 0, row 2 lies 2 units below the top left
  // marker. These factors must change together with window_Columns and window_Rows.
  v.Set_Local_Position(frame, tl.x + (tr.x - tl.x) * 0.25f * x, tl.y + (tr.y - br.y) / -7.0f * y,
                       0);
}

void Show_Chosen_Tab(View_Service& v, View tab, float tab_x, Color frame_colour) {
  // Moves the tab sideways only and brings it to full size, against the 0.9 that Reset_Tabs gives
  // the others.
  v.Set_Local_Position(tab, tab_x, v.Local_Position(tab).y, 0);
  v.Set_Scale(tab, 1, 1, 1);
  if (View icon = v.Child(tab, "Icon")) v.Set_Color(icon, {1, 1, 1, 1});
  if (View frame = v.Child(tab, "Frame")) v.Set_Color(frame, frame_colour);
  if (View shadow = v.Child(tab, "Shadow")) v.Set_Color(shadow, {1, 1, 1, 1});
}

void Clear_Description(View_Service& v, const std::vector<View>& images, View name,
                       View description, View properties) {
  for (View picture : images) v.Set_Active(picture, false);
  // A text the panel lacks has handle 0 and is skipped. The pictures need no such check, since
  // Bind stores only those it found.
  for (View text : {name, description, properties})
    if (text) v.Set_Text(text, "");
}
