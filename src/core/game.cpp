// Construction of the controller, the record pools, the id counters, the
// paired-registry lookups and the reset of a previous game's world.
#include "core/game.h"

#include <algorithm>

#include "simulation/grid_cache.h"
#include "simulation/physics_cache.h"
#include "simulation/vision_cache.h"

namespace {

// Fills a square neighbourhood table row by row (dy ascending, then dx),
// leaving out the cells for which `skip` is true.
template <size_t N, class Skip>
void Bake(std::array<int, N>& xs, std::array<int, N>& ys, int half, Skip skip) {
  // The kept cells must number exactly N, since i runs on with each one kept: half 1 gives 3 x 3 =
  // 9, half 2 gives 5 x 5 = 25, and half 3 without its corners 49 - 4 = 45.
  size_t i = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx) {
      if (skip(dx, dy)) continue;
      xs[i] = dx;
      ys[i] = dy;
      ++i;
    }
}

}  // namespace

GAME::GAME(Game_Services s)
    : services(s),
      grid_cache(std::make_unique<Grid_Cache>()),
      physics_cache(std::make_unique<Physics_Cache>()),
      vision_cache(std::make_unique<Vision_Cache>()) {
  // The centre cell is kept and falls in the middle of the table: the nine entries run (-1, -1),
  // (0, -1), (1, -1), (-1, 0) and so on, with (0, 0) at index 4.
  Bake(baked_1half_x, baked_1half_y, 1, [](int, int) { return false; });
  Bake(baked_2half_x, baked_2half_y, 2, [](int, int) { return false; });
  // The 7 x 7 block without its four corners.
  Bake(baked_3half_x, baked_3half_y, 3,
       [](int dx, int dy) { return (dx == -3 || dx == 3) && (dy == -3 || dy == 3); });
}

// Defined here, where the three cache headers are included: game.h only declares those types, and
// a unique_ptr needs the full type to delete it.
GAME::~GAME() = default;

VARS* GAME::New_VARS() { return vars_pool.New(); }

Physics_Object* GAME::New_Physics_Object() {
  Physics_Object* body = body_pool.New();
  body->vars = vars_pool.New();
  body->vars->physics_Object = body;
  return body;
}

Item* GAME::New_Item() { return item_pool.New(); }
Attack_Item* GAME::New_Attack_Item() { return attack_item_pool.New(); }
Source* GAME::New_Source() { return source_pool.New(); }
Hole* GAME::New_Hole() { return hole_pool.New(); }

uint32_t GAME::Give_Index() { return unit_Index_Global++; }
uint32_t GAME::Give_item_Index() { return item_Index_Global++; }
// Hands out the value before the step. The counter starts at 1, which leaves 0 free for
// Create_Source to read as "draw a new id".
uint32_t GAME::Give_Source_Index() { return source_Index_Global++; }

// A linear scan in which the first match wins: in the list 7, 9, 12 the id 9 gives 1.
int GAME::Find_Id(const Id_List& ids, uint32_t id) {
  auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// The place found in ids is used as the index into list, so the two must be added to and erased
// from at the same positions. A place past the end of list gives null.
VARS* GAME::Find_By_Id(const VARS_List& list, const Id_List& ids, uint32_t id) {
  int i = Find_Id(ids, id);
  return i < 0 || i >= static_cast<int>(list.size()) ? nullptr : list[i];
}

// The registries drop only their pointers: the pools are not touched here, and the id counters run
// on.
void GAME::Clear_GAME_DATA() {
  start_data_1.reset();
  start_data_2.reset();
  start_data_3.reset();
  my_VARS = nullptr;
  map_cells.clear();
  cell_holes.clear();
  cell_items.clear();
  // With both sizes 0, In_Map refuses every cell, so code that asks it first never indexes the
  // emptied map_cells.
  map_Width = map_Height = 0;
  changed_units_cells_x = {};
  changed_units_cells_y = {};
  build_Mode = false;

  players_DATA.clear();
  players_userid_DATA.clear();
  players_id_DATA.clear();
  deactivated_Players_DATA.clear();
  mobs_DATA.clear();
  mobs_id_DATA.clear();
  all_Units_DATA.clear();
  all_Units_id_DATA.clear();
  buildings_DATA.clear();
  buildings_id_DATA.clear();
  all_ground_Units_DATA.clear();
  ground_Units_DATA_1.clear();
  ground_Units_DATA_2.clear();
  vision_able_objects.clear();
  vision_able_objects_id.clear();
  attack_able_objects.clear();
  attack_able_objects_id.clear();
  repair_towers.clear();
  repair_towers_id.clear();
  hp_changed_objects.clear();
  sources_with_Changed_Capacity.clear();
  buildings_for_repair.clear();
  gathering_units.clear();
  gathering_units_id.clear();
  build_repair_authors.clear();
  build_Progress_Changed_Units.clear();
  repair_Towers_in_Process.clear();
  delete_repair_towers_from_retracting.clear();
  melee_AI.clear();
  melee_AI_id.clear();
  range_AI.clear();
  range_AI_id.clear();
  items_DATA.clear();
  items_Type_DATA.clear();
  items_id_DATA.clear();
  turret_Towers_DATA.clear();
  repair_towers_visual_activity.clear();
  repair_towers_retracting_cords.clear();
  destroying_items_visual.clear();
  shafts_DATA.clear();
  sources_DATA.clear();
  holes_DATA.clear();
}

int GAME::Collider_IID(View v) {
  if (!v) return 0;
  if (collider_id_of) return collider_id_of(v);
  return view() ? view()->Collider_Id(v) : 0;
}

void GAME::Log(std::string_view line) const {
  if (services.console) services.console->Log(line);
}

// The unit must not be null, but its body may be: x and y then keep the values a new event starts
// with.
Game_Event GAME::Event_About(Game_Event_Kind kind, VARS* unit) {
  Game_Event e{kind};
  e.id = unit->index;
  e.type = unit->unit_Type;
  if (const Physics_Object* b = unit->physics_Object) {
    e.x = b->x;
    e.y = b->y;
  }
  e.unit = unit;
  return e;
}

// With the rules, not the menus: the link's status lines are worded by it
// too, and the server links the rules alone.
std::string GAME::Translate(const std::string& key) const {
  // Looked up with find because [] would insert an empty text for an unknown key, and does not
  // compile on a const map.
  auto it = dictionary.find(key);
  return it == dictionary.end() ? key : it->second;
}
