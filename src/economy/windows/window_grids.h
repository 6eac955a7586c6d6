// The classes of the build and craft windows and what stands in each cell
// of their grids. The C++ windows and the prefab generator
// (assets/prefabs/GUI/make_windows.py) both read these two tables, so a new
// class or a new building in the build window is one line here; keep each
// entry on one line in this form, which the generator parses.
#pragma once

#include <string_view>

#include "core/constants.h"

enum class Grid_Window_Kind { build, craft };

// The class tabs of each window, top to bottom.
struct Window_Class {
  Grid_Window_Kind window;
  std::string_view name;
};

inline constexpr Window_Class window_classes[] = {
    {Grid_Window_Kind::build, "Wall_Class"},       {Grid_Window_Kind::build, "Turret_Class"},
    {Grid_Window_Kind::build, "Gather_Class"},     {Grid_Window_Kind::build, "Repair_Class"},
    {Grid_Window_Kind::build, "Craft_Class"},      {Grid_Window_Kind::craft, "Weapon_Class"},
    {Grid_Window_Kind::craft, "Helmet_Class"},     {Grid_Window_Kind::craft, "Body_Armor_Class"},
    {Grid_Window_Kind::craft, "Legs_Armor_Class"},
};

// One grid cell: a building type (build window) or an item type (craft
// window) at column x, row y of its class.
struct Window_Grid_Cell {
  std::string_view class_name;
  int x, y;
  int type;
};

inline constexpr Window_Grid_Cell window_grid_cells[] = {
    {"Wall_Class", 0, 0, wall_1},
    {"Wall_Class", 1, 0, wall_2},
    {"Wall_Class", 2, 0, wall_3},
    {"Wall_Class", 0, 1, floor_1},
    {"Turret_Class", 0, 0, turret_1},
    {"Turret_Class", 1, 0, turret_2},
    {"Turret_Class", 2, 0, turret_3},
    {"Gather_Class", 0, 0, shaft},
    {"Repair_Class", 0, 0, repair_Tower},
    {"Craft_Class", 0, 0, food_Synthesizer},
    {"Craft_Class", 1, 0, constructor_1},
    {"Weapon_Class", 0, 0, pistol_I},
    {"Weapon_Class", 1, 0, automatic_pistol_I},
    {"Weapon_Class", 2, 0, shotgun_I},
    {"Weapon_Class", 3, 0, assault_rifle_I},
    {"Helmet_Class", 0, 0, helmet_1},
    {"Helmet_Class", 1, 0, helmet_1 + 1},
    {"Helmet_Class", 2, 0, helmet_1 + 2},
    {"Helmet_Class", 3, 0, helmet_1 + 3},
    {"Helmet_Class", 4, 0, helmet_1 + 4},
    {"Body_Armor_Class", 0, 0, body_armor_1},
    {"Body_Armor_Class", 1, 0, body_armor_1 + 1},
    {"Body_Armor_Class", 2, 0, body_armor_1 + 2},
    {"Body_Armor_Class", 3, 0, body_armor_1 + 3},
    {"Body_Armor_Class", 4, 0, body_armor_1 + 4},
    {"Legs_Armor_Class", 0, 0, legs_armor_1},
    {"Legs_Armor_Class", 1, 0, legs_armor_1 + 1},
    {"Legs_Armor_Class", 2, 0, legs_armor_1 + 2},
    {"Legs_Armor_Class", 3, 0, legs_armor_1 + 3},
    {"Legs_Armor_Class", 4, 0, legs_armor_1 + 4},
};
