// The grid of the chosen map: its size, centre and world size per map code,
// and the map picture behind everything.
#include "core/game.h"

namespace {

struct Map_Row {
  int code;
  const char* asset;
  float draw_at;
  int cells;
  float fill;
};

// Map codes 0 and 1 are the same open world.
constexpr Map_Row map_rows[] = {
    {0, "Maps/Map_Open_World", 142, 568, 0.5f},     {1, "Maps/Map_Open_World", 142, 568, 0.5f},
    {2, "Maps/Map_Confrontation_1", 17, 70, 3},     {3, "Maps/Map_Confrontation_2", 25, 100, 1},
    {4, "Maps/Map_Confrontation_3", 35, 141, 0.3f}, {5, "Maps/Map_Crimson_Land", 17, 70, 0},
};

}  // namespace

void GAME::Build_Map_Grid() {
  const Map_Row* row = nullptr;
  for (const Map_Row& r : map_rows)
    if (r.code == map_Code) row = &r;

  int n = 0;
  if (row) {
    n = row->cells;
    metal_mine_map_fill_percentage = row->fill;
    if (view()) {
      map_view = view()->Create(row->asset, 0, row->draw_at, row->draw_at, -500);
    }
  }
  map_cells.assign(static_cast<size_t>(n) * n, MapCell{});
  map_Width = map_Height = n;
  map_center_X = map_center_Y = map_cell_size * static_cast<float>(n / 2);
  map_Width_world = map_Height_world = static_cast<float>(n) * map_cell_size;
}

float GAME::Dist_From_Map_Center(VARS* unit) {
  if (!unit || !unit->physics_Object) return 0;
  float dx = unit->physics_Object->x - map_center_X, dy = unit->physics_Object->y - map_center_Y;
  return dx * dx + dy * dy;
}
