// The three game windows: the build window (what can be placed), the craft
// window (what the constructor makes) and the inventory window (what the
// hero carries and wears), each a Game_Window in one list. They are
// presentation over catalogue records and the hero's possessions: they
// decide nothing about the world, they only call placement, crafting and
// equipment with the player's choice.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/game.h"
#include "economy/windows/window_grids.h"

inline constexpr int window_Columns = 5, window_Rows = 8;

namespace window_assets {
inline constexpr const char* build = "GUI/Build_Window";
inline constexpr const char* craft = "GUI/Craft_Window";
inline constexpr const char* inventory = "GUI/Inventory_Window";
}  // namespace window_assets

// One class of the build window (catalogue building records) or of the
// craft window (catalogue items): 5 columns x 8 rows.
template <class Record>
struct Class_Grid_GUI {
  std::array<std::array<Record*, window_Rows>, window_Columns> cell{};
};
using Building_Class_GUI = Class_Grid_GUI<VARS>;
using Craft_Class_GUI = Class_Grid_GUI<Item>;

// The type a grid cell stands for.
inline int Grid_Type(const VARS& building) { return building.unit_Type; }
inline int Grid_Type(const Item& item) { return item.type; }

// The selection rules the build and craft windows share. Moving by (x, y)
// chooses the cell there when it holds something; past the top or bottom
// row (or onto an empty cell when moving up or down) the selection goes on
// to the previous or next class; sideways it stops at the edge.
template <class Grid, class Choose, class Move_Class>
void Move_Grid_Selection(const Grid* grid, int from_x, int from_y, int x, int y, Choose choose,
                         Move_Class move_class) {
  int nx = from_x + x, ny = from_y + y;
  if (nx >= window_Columns) return;
  bool holds = grid && nx >= 0 && ny >= 0 && ny < window_Rows && grid->cell[nx][ny];
  if (holds) choose(nx, ny);
  if (ny < 0) {
    move_class(-1);
    return;
  }
  if (nx < 0 || holds) return;
  if (y < 0) move_class(-1);
  if (y > 0 || ny > window_Rows - 1) move_class(1);
}

// The class `move` steps away from `current` in the ring of classes (a class
// not in the ring counts as before the first); empty for an empty ring.
std::string Class_In_Ring(const std::vector<std::string>& classes, const std::string& current,
                          int move);

// What the build and craft windows share on screen: the selection frame
// laid over a cell between the grid's corner markers, the chosen class tab
// drawn forward, and the description panel emptied before a new choice.
void Place_Selection_Frame(View_Service& v, View frame, View top_left, View top_right,
                           View bottom_right, int x, int y);
void Show_Chosen_Tab(View_Service& v, View tab, float tab_x, Color frame_colour);
void Clear_Description(View_Service& v, const std::vector<View>& images, View name,
                       View description, View properties);

// Chooses the first cell, column by column, whose content `matches`.
template <class Grid, class Matches, class Choose>
void Choose_Grid_Cell_Where(const Grid* grid, Matches matches, Choose choose) {
  if (!grid) return;
  for (int x = 0; x < window_Columns; ++x)
    for (int y = 0; y < window_Rows; ++y)
      if (grid->cell[x][y] && matches(*grid->cell[x][y])) {
        choose(x, y);
        return;
      }
}

// Where a tap on a window lands.
struct Window_Touch_Target {
  enum class Kind {
    panel,
    build_tab,
    build_cell,
    place_button,
    craft_tab,
    craft_cell,
    craft_button,
    inventory_item,
    inventory_cell,
    use_indicator,
    take_off_button,
    recycle_button
  };
  Kind kind = Kind::panel;
  std::string name;  // tabs: the class
  int x = 0, y = 0;  // cells: the grid position; indicators: their index
};

// A game window. The list of windows (GAME::Game_Windows::list) makes
// each, opens one at a time (opening one closes the others and ends build
// mode), closes them, and hands the open ones the selection moves of the
// arrow keys and the right stick and the taps on their parts. A new window
// is one file that fills one of these in, and its line in that list
// (economy/windows/windows.cpp).
class Game_Window {
 public:
  Game_Window() = default;
  Game_Window(const Game_Window&) = delete;
  Game_Window& operator=(const Game_Window&) = delete;
  virtual ~Game_Window() = default;

  GAME* game = nullptr;
  View panel = 0;
  int panel_iid = 0;  // the panel's collider
  // Collider instance id -> what a tap there does.
  std::map<int, Window_Touch_Target> targets;
  // The on-screen command that opens or closes it, and its key and pad button.
  std::string_view command, key, pad_button;
  // Its open flag: its own, or a GAME field where other rooms read it.
  bool open = false;
  bool* opened = &open;
  bool Is_Open() const { return opened && *opened; }
  // While it is open the build-repair button is hidden.
  bool hides_build_repair = false;

  // Makes the panel under `parent` and finds its parts.
  virtual void Create(View parent) = 0;
  // Writes its button captions in the language of the moment.
  virtual void Captions() {}
  // Whether its key, button or command may open it now (the hero being
  // alive is asked of every window).
  virtual bool May_Open_On_Press() const { return true; }
  // The notice shown when a press may not open it (empty: none).
  std::string refused_notice;
  // Lays it out as it opens: the list has shown the panel, closed the others
  // and ended build mode.
  virtual void Show() {}
  // What it tidies away as it closes, before the panel hides.
  virtual void Hide() {}
  virtual void Move_Selection(int x, int y) = 0;
  // A tap on one of its targets (`iid` the collider tapped).
  virtual void Touch(const Window_Touch_Target& target, int iid) = 0;
  // Whether a tap on this collider lands on the window itself.
  virtual bool Panel_Hit(int iid) const { return iid != 0 && iid == panel_iid; }
  // Every window's panel, in its own units (the game scales it by 80).
  static constexpr float window_width = 11, window_height = 7.8f;
  // How far up from the screen's bottom the action button reaches, with a
  // margin (canvas units).
  static constexpr float action_button_clearance = 320;

 protected:
  // Instantiates `asset` under `parent` at (x, y), scaled as the HUD wants,
  // and takes its collider; false without a view or the asset.
  bool Make_Panel(const char* asset, View parent, float x, float y);
  // Registers a part's collider as a touch target.
  void Add_Target(View part, Window_Touch_Target::Kind kind, std::string name = {}, int x = 0,
                  int y = 0);
  // Sets the text of the "Caption" under `button` to a translation.
  void Caption(View button, const char* key);
};

// What the build and craft windows share: the class tabs and grids of
// window_grids.h, the chosen class and cell with its selection frame, the
// pictures and the three description texts. `Window` names its own
// Choose_Class and Choose_Cell (the texts it writes for a choice).
template <class Window, class Record>
struct Grid_Window : Game_Window {
  using Grid = Class_Grid_GUI<Record>;
  std::vector<std::string> classes_Selection_List;
  std::map<std::string, Grid> class_grids;
  std::string selected_class;
  Grid* selected_grid = nullptr;
  int selected_Building_cell_X = 0, selected_Building_cell_Y = 0;
  View building_Name = 0, building_Description = 0, building_Properties = 0;
  std::vector<View> images;
  std::vector<int> images_Names;
  View selection_frame_transf = 0, corner_Top_Left = 0, corner_Top_Right = 0,
       corner_Bottom_Right = 0;

  Grid* Class_Grid(const std::string& class_name) {
    auto it = class_grids.find(class_name);
    return it == class_grids.end() ? nullptr : &it->second;
  }
  // The classes and their cells from the tables, each record made by `load`.
  // The catalogue records must not disturb the hand-over of whatever was
  // created last.
  template <class Load>
  void Fill_Grids(Grid_Window_Kind kind, Load load) {
    Physics_Object* keep_created = game->created_object;
    classes_Selection_List.clear();
    class_grids.clear();
    for (const Window_Class& c : window_classes)
      if (c.window == kind) {
        classes_Selection_List.emplace_back(c.name);
        class_grids[std::string(c.name)] = {};
      }
    for (const Window_Grid_Cell& c : window_grid_cells)
      if (Grid* grid = Class_Grid(std::string(c.class_name))) grid->cell[c.x][c.y] = load(c.type);
    game->created_object = keep_created;
  }
  // Opens on the class chosen last, the first one the first time.
  void Show() override {
    if (selected_class.empty() && !classes_Selection_List.empty())
      selected_class = classes_Selection_List.front();
    self().Choose_Class(selected_class);
  }
  void Set_Selection_Pos(int x, int y);
  // Every tab drawn back at rest and every class cap and panel hidden.
  void Reset_Tabs(float tab_x, float icon_alpha, Color frame_idle);
  // The chosen class's cap and panel shown; false for a name with no grid.
  bool Show_Class(const std::string& class_name);
  // The record in the chosen class's cell (x, y); null outside the grid.
  Record* Cell(int x, int y) const {
    bool inside = x >= 0 && y >= 0 && x < window_Columns && y < window_Rows;
    return inside && selected_grid ? selected_grid->cell[x][y] : nullptr;
  }
  // Chooses the cell, empties the texts and hides the pictures before the
  // window writes the new choice; the chosen record or null.
  Record* Begin_Choice(int x, int y);
  void Show_Picture(int type);
  void Choose_by_Type(int type) {
    Choose_Grid_Cell_Where(
        selected_grid, [&](const Record& r) { return Grid_Type(r) == type; },
        [&](int x, int y) { self().Choose_Cell(x, y); });
  }
  void Move_Selection(int x, int y) override {
    Move_Grid_Selection(
        selected_grid, selected_Building_cell_X, selected_Building_cell_Y, x, y,
        [&](int cx, int cy) { self().Choose_Cell(cx, cy); }, [&](int move) { Move_Class(move); });
  }
  void Move_Class(int move) {
    std::string next = Class_In_Ring(classes_Selection_List, selected_class, move);
    if (!next.empty()) self().Choose_Class(next);
  }
  // A tab chooses its class, a cell its type ("choose" command), the
  // confirm button sends the "confirm" command with the chosen type.
  void Touch(const Window_Touch_Target& target, int iid) override;

 protected:
  std::string choose_command, confirm_command;
  // Finds the texts, frame, corners, tabs, cells and pictures of the panel.
  void Bind(Window_Touch_Target::Kind tab_kind, Window_Touch_Target::Kind cell_kind,
            const char* name, const char* description, const char* properties);

 private:
  Window& self() { return static_cast<Window&>(*this); }
};

struct Build_Window : Grid_Window<Build_Window, VARS> {
  Build_Window();
  int selected_Building = 0;
  View place_Building_Button = 0;
  int place_Building_Button_code = 0;  // the "Build" command's code
  std::string health_txt, durability_txt, damage_txt, rate_of_fire_txt, attack_radius_txt,
      every_1_sec, of_metal_txt, cost_txt, build_time_txt, seconds_txt, mining_txt,
      limit_taking_up_txt;

  void Create(View parent) override;
  void Captions() override;
  void Set_Up();
  void Choose_Class(const std::string& class_name);
  void Choose_Cell(int x, int y) { Choose_Building(x, y); }
  int Confirm_Code() const { return place_Building_Button_code; }
  void Choose_Building(int x, int y);
  void Choose_Building_by_Type(int unit_Type) { Choose_by_Type(unit_Type); }
};

struct Craft_Window : Grid_Window<Craft_Window, Item> {
  Craft_Window();
  int selected_Item = 0;
  View craft_Item_Button = 0;
  int craft_Item_Button_code = 0;  // the "Craft" command's code
  View craft_button = 0;           // the confirm button's caption

  void Create(View parent) override;
  void Captions() override;
  bool May_Open_On_Press() const override;
  void Set_Up();
  void Choose_Class(const std::string& class_name);
  void Choose_Cell(int x, int y) { Choose_Item(x, y); }
  int Confirm_Code() const { return craft_Item_Button_code; }
  void Choose_Item(int x, int y);
  void Choose_Item_by_Type(int item_Type) { Choose_by_Type(item_Type); }
};

struct Inventory_item;

struct Inventory_Cell {
  View view = 0;
  Inventory_item* item = nullptr;
  int x = 0, y = 0;
  int destination_slot = 0;  // 0 for grid cells, else the slot number
  int iid = 0;
};

struct Inventory_item {
  View view = 0;
  int x = 0, y = 0;
  Inventory_Cell* cell = nullptr;
  Item* item = nullptr;
  View sprite = 0;  // its icon
  View amount = 0;  // its amount text
  int iid = 0;
};

struct Use_Indicator {
  View sprite = 0;
  Inventory_Cell* cell = nullptr;
  View txt = 0;
  int iid = 0;
};

struct Inventory_Window : Game_Window {
  Inventory_Window();
  int description_iid = 0;  // the description panel's collider, part of the window
  View grid = 0;            // parent of the grid cells
  View grid_Top_Left = 0, grid_Top_Right = 0;
  std::vector<std::unique_ptr<Inventory_Cell>> cells;
  std::vector<std::unique_ptr<Inventory_item>> items;
  std::array<std::array<Inventory_item*, 3>, 7> items_grid{};
  Inventory_Cell weapon_Slot_Left_cell, weapon_Slot_Right_cell, helmet_Slot_cell,
      body_Armor_Slot_cell, legs_Armor_Slot_cell, gloves_Slot_cell, boots_Slot_cell;
  std::vector<Use_Indicator> use_indicators;
  Inventory_item* chosen_item = nullptr;
  int selected_Item_cell_X = 0, selected_Item_cell_Y = 0;
  View item_Name_txt = 0, item_Description_txt = 0, item_Properties_txt = 0;
  View item_Description_Window = 0, image = 0, image_pos = 0;
  View selection_frame = 0;
  View recycle_Button_visual = 0, take_off_Button_visual = 0;

  void Create(View parent) override;
  void Captions() override;
  void Show() override;
  void Hide() override;
  void Move_Selection(int x, int y) override;
  void Touch(const Window_Touch_Target& target, int iid) override;
  bool Panel_Hit(int iid) const override {
    return Game_Window::Panel_Hit(iid) || (iid != 0 && iid == description_iid);
  }
  void Set_Up_Cells();
  void Set_Up_Items();
  void Choose_Item(int x, int y);
  void Choose_Item_in_Slot(int destination_slot);
  void Choose_Item(uint32_t id);
  void Set_Item_Description(Inventory_item* item);
  void Use_Indicator_Pressed(const Use_Indicator& indicator);
  void Remove_All_Use_Indicators();
  void Update_Recycle_Button();
  void Update_Take_off_Button();
  void Item_Pressed(Inventory_item* item);
  // The slot cell of a slot number (1..7), or null.
  Inventory_Cell* Slot_Cell(int destination_slot);
  void Destroy_Item_Views();
  void Add_Use_Indicator(Inventory_Cell* cell, const std::string& caption_key, float caption_scale,
                         float scale);
  void Put_Selection_Frame(View on);
  void Show_Description(bool show);
};

struct GAME::Game_Windows {
  Build_Window build;
  Craft_Window craft;
  Inventory_Window inventory;
  // Every window, in the order taps look for their targets.
  std::vector<Game_Window*> list;
  Game_Windows() : list{&build, &craft, &inventory} {}
  Game_Windows(const Game_Windows&) = delete;
  Game_Windows& operator=(const Game_Windows&) = delete;
  bool Any_Open() const;
  // Opens `w` and closes the others (nothing for a dead or missing hero),
  // closes it, or opens or closes it by its key, button or command.
  void Open(Game_Window& w);
  void Close(Game_Window& w);
  void Press(Game_Window& w);
  // The window opened and closed by this command, key or pad button, or null.
  Game_Window* By_Command(std::string_view command) const;
  Game_Window* By_Key(std::string_view key) const;
  Game_Window* By_Pad_Button(std::string_view button) const;
  void Move_Selection(int x, int y);
};

// Numbers as the windows write them: the shortest form of up to seven
// significant digits ("100", "1.5", "33.33333"), no exponent for the game's
// sizes.
std::string Window_Number(double value);
// A rate of fire in ticks as shots-per-second text: value / 10 rounded to two
// decimals, ties to even ("1.5", "0.1").
std::string Window_Rate(int rate_of_Fire);
// The translation of `key`, or "" when the loaded language lacks it.
std::string Window_Text(const GAME& game, const std::string& key);
bool Window_Has_Text(const GAME& game, const std::string& key);
// Every asset path the windows can create (prefabs and item pictures).
std::vector<std::string> Window_Asset_Paths(const GAME& game);
