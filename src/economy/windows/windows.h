// The three game windows: the build window (what can be placed), the craft
// window (what the constructor makes) and the inventory window (what the
// hero carries and wears). They are presentation over catalogue records and
// the hero's possessions: they decide nothing about the world, they only
// call placement, crafting and equipment with the player's choice.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"

// One class of the build window: 5 columns x 8 rows of catalogue records.
struct Building_Class_GUI {
  std::array<std::array<VARS*, 8>, 5> cell{};
};

// One class of the craft window: 5 columns x 8 rows of catalogue items.
struct Craft_Class_GUI {
  std::array<std::array<Item*, 8>, 5> cell{};
};

inline constexpr int window_Columns = 5, window_Rows = 8;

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

struct Build_Window {
  GAME* game = nullptr;
  View panel = 0;
  std::vector<std::string> classes_Selection_List;
  Building_Class_GUI wall_building_Class, turret_building_Class, gather_building_Class,
      repair_building_Class, craft_building_Class;
  std::string selected_class;
  Building_Class_GUI* selected_Building_Class = nullptr;
  int selected_Building_cell_X = 0, selected_Building_cell_Y = 0;
  int selected_Building = 0;
  View place_Building_Button = 0;
  int place_Building_Button_code = 0;  // the "Build" command's code
  View building_Name = 0, building_Description = 0, building_Properties = 0;
  std::string health_txt, durability_txt, damage_txt, rate_of_fire_txt, attack_radius_txt,
      every_1_sec, of_metal_txt, cost_txt, build_time_txt, seconds_txt, mining_txt,
      limit_taking_up_txt;
  std::vector<View> images;
  std::vector<int> images_Names;
  View selection_frame_transf = 0, corner_Top_Left = 0, corner_Top_Right = 0,
       corner_Bottom_Right = 0;

  void Set_Up();
  void Choose_Class(const std::string& class_name);
  void Choose_Building(int x, int y);
  void Choose_Building_by_Type(int unit_Type);
  void Move_Selection(int x, int y);
  void Move_Class(int move);
  void Set_Selection_Pos(int x, int y);
  Building_Class_GUI* Class_Grid(const std::string& class_name);
};

struct Craft_Window {
  GAME* game = nullptr;
  View panel = 0;
  std::vector<std::string> classes_Selection_List;
  Craft_Class_GUI weapon_Class_GUI, helmet_Class_GUI, body_Armor_Class_GUI, legs_Armor_Class_GUI;
  std::string selected_class;
  Craft_Class_GUI* selected_Item_Class = nullptr;
  int selected_Building_cell_X = 0, selected_Building_cell_Y = 0;
  int selected_Item = 0;
  View craft_Item_Button = 0;
  int craft_Item_Button_code = 0;  // the "Craft" command's code
  View craft_button = 0;           // the confirm button's caption
  View building_Name = 0, building_Description = 0, building_Properties = 0;
  std::vector<View> images;
  std::vector<int> images_Names;
  View selection_frame_transf = 0, corner_Top_Left = 0, corner_Top_Right = 0,
       corner_Bottom_Right = 0;

  void Set_Up();
  void Choose_Class(const std::string& class_name);
  void Choose_Item(int x, int y);
  void Choose_Item_by_Type(int item_Type);
  void Move_Selection(int x, int y);
  void Move_Class(int move);
  void Set_Selection_Pos(int x, int y);
  Craft_Class_GUI* Class_Grid(const std::string& class_name);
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

struct Inventory_Window {
  GAME* game = nullptr;
  View panel = 0;
  View grid = 0;  // parent of the grid cells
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

  void Set_Up_Cells();
  void Set_Up_Items();
  void Choose_Item(int x, int y);
  void Choose_Item_in_Slot(int destination_slot);
  void Choose_Item(uint32_t id);
  void Move_Selection(int x, int y);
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
  // Collider instance id -> what a tap there does.
  std::map<int, Window_Touch_Target> build_targets, craft_targets, inventory_targets;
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
