// Building placement: the two-press gesture with its ghost and timeout, the
// authoritative placement with the building limit and the cell rules, the
// spawning of buildings and floors on a cell, and the limit display.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/game.h"
#include "economy/base_building.h"

using namespace base_building;

namespace {

constexpr Color ghost_color{0, 1, 0, 0.4f};

// The shortest text that reads back as the same float, as the default
// number format writes it ("28", "0.25").
std::string Shortest(float value) {
  // Raises the precision until the text reads back as the same float; nine digits are enough for
  // any finite one. For 20 the first try is "2e+01", which is refused, and the second gives "20".
  // If every try has an exponent, the nine-digit form stays.
  char buf[32];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
    // "2e+01" reads back as 20 but is no way to show a limit of 20.
    bool exponent = std::strchr(buf, 'e') != nullptr;
    if (std::strtof(buf, nullptr) == value && !exponent) break;
  }
  return buf;
}

// Rounded to two decimals, ties to even, written without trailing zeros.
std::string Two_Decimals(float value) {
  // 0.125 becomes 12.5, the tie goes to the even 12, and the result is "0.12".
  double rounded = std::nearbyint(static_cast<double>(value) * 100.0) / 100.0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", rounded);
  std::string s = buf;
  // Stripping zeros stops at the point, so "100.00" becomes "100." and then "100", while "12.50"
  // becomes "12.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -0.001 prints as "-0.00" and would otherwise end up as "-0".
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

VARS* GAME::Find_Player_by_Userid(const std::string& userid) {
  // The two lists are parallel, one index per player; the loop stays within the shorter of them.
  for (size_t i = 0; i < players_userid_DATA.size() && i < players_DATA.size(); ++i)
    if (players_userid_DATA[i] == userid) return players_DATA[i];
  return nullptr;
}

// ----- the gesture and the ghost -----

void GAME::pre_Try_to_Place_Building(int building) {
  // The first press shows the ghost, a second press of the same type places the building where the
  // hero stands now, and a press of another type swaps the ghost.
  if (!build_Mode) {
    Load_Build_Ghost(building);
    build_Mode = true;
    hooks->Build_Window_Close();
  } else if (build_Ghost && build_Ghost->vars->unit_Type == building) {
    // The server places directly, while a client only sends the request. Build mode ends either
    // way, even if the placement is refused.
    if (my_VARS && my_VARS->physics_Object) {
      float x = my_VARS->physics_Object->x, y = my_VARS->physics_Object->y;
      if (i_am_BRUMSERVER)
        Try_to_place_Building(my_userid, x, y, building, my_VARS->team);
      else
        Send_Try_to_place_Building(my_userid, x, y, my_VARS->race, building, my_VARS->team);
    }
    Build_Mode_Off();
  } else {
    Load_Build_Ghost(building);
  }
  // Every press restarts the timeout.
  build_ghost_timer = static_cast<float>(build_ghost_timer_default);
}

void GAME::Load_Build_Ghost(int building) {
  View_Service* v = view();
  // The old view must go before its handle is cleared, or nothing would be left to destroy it by.
  if (v && build_Ghost_transf) v->Destroy(build_Ghost_transf);
  build_Ghost_transf = 0;
  if (!In_Catalogue(building)) {
    build_Ghost = nullptr;
    return;
  }
  // The ghost is a catalogue record of its own; the hand-over of real
  // creations is left as it was.
  Physics_Object* handed_over = created_object;
  Load_Building_Template(building);
  Physics_Object* ghost = created_object;
  created_object = handed_over;
  // Without a template a blank record stands in. It still needs unit_Type, which
  // pre_Try_to_Place_Building compares on the second press.
  if (!ghost) {
    ghost = New_Physics_Object();
    ghost->vars->unit_Type = building;
  }
  if (v) {
    int race = my_VARS ? my_VARS->race : 0;
    View g = v->Create("Building/" + Race_in_Res(race) + "/" + res_name[building], 0, 0, 0);
    if (g) {
      if (View anim = v->Child(g, "build_Animator")) v->Play(anim, "Build", 1);
      if (View shadow = v->Child(g, "shadow")) v->Set_Sprite_Enabled(shadow, false);
      v->Set_Sprite_Enabled(g, true);
      // Above everything on the map, its cells overlay and the hero included.
      v->Set_Sorting_Layer(g, "GUI", 2000);
    }
    build_Ghost_transf = g;
    ghost->vars->view_Object = g;
  }
  build_Ghost = ghost;
  // Besides tinting the view this also moves the ghost to the hero's cell, so it has to follow the
  // assignment of build_Ghost_transf.
  Set_Build_Ghost_Color(ghost->vars);
  if (v && build_Ghost_transf)
    if (View cells = v->Child(build_Ghost_transf, "cells")) v->Set_Active(cells, true);
}

void GAME::Set_Build_Ghost_Color(VARS* build_ghost) {
  if (!build_ghost) return;
  View_Service* v = view();
  if (v && build_Ghost_transf) v->Set_Color_All(build_Ghost_transf, ghost_color);
  if (!my_VARS || !my_VARS->physics_Object || !build_ghost->physics_Object) return;
  // Snaps to the corner of the hero's cell by dropping the fraction: with a cell size of 2, x =
  // 5.3 gives 2.65, then 2, then 4.
  float x = std::trunc(my_VARS->physics_Object->x / map_cell_size) * map_cell_size;
  float y = std::trunc(my_VARS->physics_Object->y / map_cell_size) * map_cell_size;
  build_ghost->physics_Object->x = x;
  build_ghost->physics_Object->y = y;
  if (v && build_Ghost_transf) v->Set_Position(build_Ghost_transf, x, y, 0);
}

// Shares build_Ghost and its view with the building ghost, so it replaces whichever was shown. It
// leaves build_Mode alone, and without a hero body the ghost stands at 0, 0.
void GAME::Load_Tool_Ghost(int tool_type, std::string_view asset) {
  View_Service* v = view();
  if (v && build_Ghost_transf) v->Destroy(build_Ghost_transf);
  build_Ghost_transf = 0;
  Physics_Object* ghost = New_Physics_Object();
  ghost->vars->unit_Type = tool_type;
  float x = 0, y = 0;
  if (my_VARS && my_VARS->physics_Object) {
    x = std::trunc(my_VARS->physics_Object->x / map_cell_size) * map_cell_size;
    y = std::trunc(my_VARS->physics_Object->y / map_cell_size) * map_cell_size;
  }
  ghost->x = x;
  ghost->y = y;
  if (v) {
    View g = v->Create(asset, 0, x, y, 0);
    if (g) {
      v->Set_Sprite_Enabled(g, true);
      v->Set_Sorting_Layer(g, "GUI", 2000);
    }
    build_Ghost_transf = g;
    ghost->vars->view_Object = g;
  }
  build_Ghost = ghost;
}

// Ends the gesture from any state: view, record, timer and mode all return to their starting
// values, so calling it twice does no harm.
void GAME::Build_Mode_Off() {
  if (View_Service* v = view(); v && build_Ghost_transf) v->Destroy(build_Ghost_transf);
  build_Ghost_transf = 0;
  build_Ghost = nullptr;
  build_ghost_timer = static_cast<float>(build_ghost_timer_default);
  build_Mode = false;
}

void GAME::Repeat_Building_press() {
  hooks->Build_Window_Close();
  hooks->Craft_Window_Close();
  hooks->Inventory_Window_Close();
  // 0 means no building is selected. Otherwise this counts as a press of the same gesture, so the
  // first call shows the ghost and the next one places.
  int selected = hooks->Build_Window_Selected_Building();
  if (selected != 0) pre_Try_to_Place_Building(selected);
}

// ----- placing -----

void GAME::Send_Try_to_place_Building(const std::string& userid, float x, float y, int race,
                                      int type, int team) {
  Send_to_Server(Message("b", userid, x, y, static_cast<int32_t>(race), static_cast<int32_t>(type),
                         static_cast<int32_t>(team)));
}

// Makes every check before anything is created, so a refused request leaves the map and the
// player's buildings unchanged.
void GAME::Try_to_place_Building(const std::string& userid, float x, float y, int unit_type,
                                 int team) {
  if (!In_Catalogue(unit_type)) return;
  int cx = Cell_of(x, map_cell_size), cy = Cell_of(y, map_cell_size);
  if (!In_Map(cx, cy)) return;
  float need = takes_Up_Limit_default[unit_type];
  VARS* player = Find_Player_by_Userid(userid);
  if (!player) return;
  // The sum is taken afresh from the player's buildings, so the test does not depend on an old
  // takes_up_Limit.
  Calculate_Takes_Up_Building_Limit(player);
  // Reaching the limit exactly is allowed: with 18 of 20 used, a need of 2 passes and 3 is
  // refused.
  if (need + player->takes_up_Limit > player->building_Limit) {
    if (player == my_VARS) Limit_Exceeded();
    return;
  }

  MapCell& cell = map(cx, cy);
  if (cell.building) return;
  // A shaft needs an iron source and no floor, floor_1 needs a cell without a floor, and
  // everything else needs a finished floor.
  if (unit_type == shaft) {
    if (!cell.source || cell.source->resource != iron_R || cell.floor) return;
  } else if (unit_type == floor_1) {
    if (cell.floor) return;
  } else if (!cell.floor || !cell.floor->finished) {
    return;
  }

  if (player->dead) return;
  // Only asks that the player holds some metal; nothing is subtracted here.
  int metal_cell = Get_Item_Cell_index(player, iron_R, 0);
  if (metal_cell < 0 || metal_cell >= static_cast<int>(player->inventory.size()) ||
      !player->inventory[metal_cell] || !(player->inventory[metal_cell]->amount > 0))
    return;

  float px = cx * map_cell_size, py = cy * map_cell_size;
  VARS* placed = nullptr;
  // The object type picks the spawner. A type that is neither building nor floor leaves placed
  // null and ends the attempt.
  if (object_type[unit_type] == building_OT)
    placed = Spawn_Building(0, px, py, unit_type, team, 1, player->index, player, 0, 0);
  else if (basic_type_default[unit_type] == floor_BT)
    placed = Spawn_Floor(0, px, py, unit_type, team, 1, player->index, player, 0, 0);
  if (!placed) return;

  // A placed building starts as an empty frame that its placer builds up.
  placed->health = 0;
  placed->build_Progress = 0;
  placed->finished = false;
  Call_Repair_Towers(placed, 1);
  Start_Build_Repair(player, placed);
  // Counts again now that the new building is in my_buildings, so that the display shows the use
  // including it.
  Calculate_Takes_Up_Building_Limit(player);
  Update_Limit_Values_GUI();
}

// ----- spawning -----

namespace {

// What Spawn_Building and Spawn_Floor share once the record exists: owner,
// team, position and limit use.
void Set_Up_Spawned(GAME& g, VARS* b, float x, float y, int team, uint32_t owner_id,
                    VARS* owner_vars) {
  // The link to the owner is made only if the id is known among all units; a record passed in is
  // preferred to a lookup among the players. Add_Once matters because a building listed twice
  // would count twice against the limit.
  if (owner_id != 0 && GAME::Find_Id(g.all_Units_id_DATA, owner_id) >= 0) {
    b->owner_id = owner_id;
    VARS* owner =
        owner_vars ? owner_vars : GAME::Find_By_Id(g.players_DATA, g.players_id_DATA, owner_id);
    if (owner) {
      b->owner = owner;
      Add_Once(owner->my_buildings, b);
    }
  }
  // A team of 0 means none was given and keeps the one set at creation.
  if (team != 0) b->team = team;
  if (b->physics_Object) {
    b->physics_Object->x = x;
    b->physics_Object->y = y;
  }
  g.Status_Align_Pos_to_Unit(b);
  if (View_Service* v = g.view(); v && b->view_Object) v->Set_Position(b->view_Object, x, y, 0);
  b->takes_up_Limit = In_Catalogue(b->unit_Type) ? g.takes_Up_Limit_default[b->unit_Type] : 0;
  // The id is stored even when no owner was found above.
  b->owner_id = owner_id;
}

// A building or floor laid on a hole closes it.
void End_Hole(GAME& g, int cx, int cy) {
  // The hole is reported while the cell still holds it, and only then cleared.
  Hole* hole = g.Hole_At(cx, cy);
  if (!hole) return;
  g.Report_Hole_Close(hole);
  g.Set_Hole_At(cx, cy, nullptr);
}

}  // namespace

VARS* GAME::Spawn_Building(uint32_t id, float x, float y, int unit_type, int team, float health,
                           uint32_t owner_id, VARS* owner_vars, int, int force_use_index) {
  int cx = Cell_of(x, map_cell_size), cy = Cell_of(y, map_cell_size);
  // Every building stands on one cell of the grid; one outside it could
  // never be cleared from it again.
  if (!In_Map(cx, cy) || !In_Catalogue(unit_type)) return nullptr;
  Create_Building(unit_type, id, force_use_index != 0);
  // Creation hands its result over through created_object. It is kept in a local at once and
  // written back at the end, so the caller finds this building there whatever the steps between
  // do.
  Physics_Object* body = created_object;
  if (!body) return nullptr;
  VARS* b = body->vars;
  Set_Up_Spawned(*this, b, x, y, team, owner_id, owner_vars);
  MapCell& cell = map(cx, cy);
  // The cell is taken over without a look at what stands on it; Try_to_place_Building checks that
  // it is free before calling.
  cell.building = b;
  End_Hole(*this, cx, cy);
  b->object_on_Map_X.push_back(cx);
  b->object_on_Map_Y.push_back(cy);
  b->health = health;
  // A gathering building on a cell without a source is shown as depleted from the start.
  if (b->basic_Type == gathering_BT && !cell.source) Depleted_Animation(b);
  if (!i_am_BRUMSERVER && my_VARS && b->owner == my_VARS) Color_My_Animation(b);
  created_object = body;
  return b;
}

VARS* GAME::Spawn_Floor(uint32_t id, float x, float y, int unit_type, int team, float health,
                        uint32_t owner_id, VARS* owner_vars, int, int force_use_index) {
  int cx = Cell_of(x, map_cell_size), cy = Cell_of(y, map_cell_size);
  // A cell keeps the floor it has. The check comes before creation so that
  // no floor is made that stands nowhere yet counts against its owner.
  if (!In_Map(cx, cy) || !In_Catalogue(unit_type) || map(cx, cy).floor) return nullptr;
  Create_Floor(unit_type, id, force_use_index != 0);
  Physics_Object* body = created_object;
  if (!body) return nullptr;
  VARS* f = body->vars;
  Set_Up_Spawned(*this, f, x, y, team, owner_id, owner_vars);
  MapCell& cell = map(cx, cy);
  // Floor and building are separate fields of the cell, which lets a building stand on a floor.
  cell.floor = f;
  End_Hole(*this, cx, cy);
  f->object_on_Map_X.push_back(cx);
  f->object_on_Map_Y.push_back(cy);
  f->health = health;
  if (!i_am_BRUMSERVER && my_VARS && f->owner == my_VARS) Color_My_Animation(f);
  created_object = body;
  return f;
}

// ----- the limit -----

float GAME::Calculate_Takes_Up_Building_Limit(VARS* unit) {
  if (!unit) return 0;
  float sum = 0;
  // Stores the total on the unit as well as returning it: buildings using 2 and 0.25 give 2.25.
  // Entries of my_buildings must not be null.
  for (VARS* b : unit->my_buildings) sum += b->takes_up_Limit;
  unit->takes_up_Limit = sum;
  return sum;
}

void GAME::Update_Limit_Values_GUI() {
  View_Service* v = view();
  if (!v || !limit_GUI || !my_VARS) return;
  // Reads like "12.5 / 28": the use is rounded to two decimals, the limit is written exactly.
  v->Set_Text(limit_GUI,
              Two_Decimals(my_VARS->takes_up_Limit) + " / " + Shortest(my_VARS->building_Limit));
}

// Both values are stored even when there is no view. The text field is looked up on first need and
// remembered in limit_GUI.
void GAME::Set_New_Limit_Values(float new_limit_taking_up_value, float new_limit_value) {
  if (!my_VARS) return;
  my_VARS->takes_up_Limit = new_limit_taking_up_value;
  my_VARS->building_Limit = new_limit_value;
  if (!limit_GUI && view()) limit_GUI = view()->Find("Limit_amount");
  if (limit_GUI) Update_Limit_Values_GUI();
}

void GAME::Limit_Exceeded() { hooks->Show_Notice("limit_reached"); }
