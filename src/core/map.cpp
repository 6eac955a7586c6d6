// The grid of the chosen map: its size, centre and world size per map code,
// the map picture behind everything, and the holes and items kept beside
// the grid's cells.
#include "core/game.h"

namespace {

// In each row draw_at is a quarter of cells, rounded down (70 gives 17), so the two change
// together.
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

// An unknown map code leaves an empty grid of size 0 and the fill percentage as it was.
void GAME::Build_Map_Grid() {
  const Map_Row* row = nullptr;
  for (const Map_Row& r : map_rows)
    if (r.code == map_Code) row = &r;

  int n = 0;
  if (row) {
    n = row->cells;
    metal_mine_map_fill_percentage = row->fill;
    // Without a view the grid is still built, just with no picture.
    if (view()) {
      map_view = view()->Create(row->asset, 0, row->draw_at, row->draw_at, -500);
    }
  }
  map_cells.assign(static_cast<size_t>(n) * n, MapCell{});
  // Holes and items are keyed by cell index, so entries from the previous grid would land on wrong
  // cells.
  cell_holes.clear();
  cell_items.clear();
  map_Width = map_Height = n;
  // Integer division: 141 cells put the centre at 70 cell sizes.
  map_center_X = map_center_Y = map_cell_size * static_cast<float>(n / 2);
  map_Width_world = map_Height_world = static_cast<float>(n) * map_cell_size;
}

Hole* GAME::Hole_At(int x, int y) const {
  auto found = cell_holes.find(Cell_Index(x, y));
  return found == cell_holes.end() ? nullptr : found->second;
}

// Null erases the entry, so the map stores no null holes.
void GAME::Set_Hole_At(int x, int y, Hole* hole) {
  if (hole)
    cell_holes[Cell_Index(x, y)] = hole;
  else
    cell_holes.erase(Cell_Index(x, y));
}

// Empty cells share one static list. A reference to a stored list dies when Remove_Item_At takes
// the cell's last item.
const Item_List& GAME::Items_At(int x, int y) const {
  static const Item_List none;
  auto found = cell_items.find(Cell_Index(x, y));
  return found == cell_items.end() ? none : found->second;
}

void GAME::Add_Item_At(int x, int y, Item* item) { cell_items[Cell_Index(x, y)].push_back(item); }

void GAME::Remove_Item_At(int x, int y, Item* item) {
  auto found = cell_items.find(Cell_Index(x, y));
  if (found == cell_items.end()) return;
  std::erase(found->second, item);
  if (found->second.empty()) cell_items.erase(found);
}

// Returns the squared distance: offsets 3 and 4 give 25, so compare it with squared limits. A unit
// without a body gives 0, the same as one at the centre.
float GAME::Dist_From_Map_Center(VARS* unit) {
  if (!unit || !unit->physics_Object) return 0;
  float dx = unit->physics_Object->x - map_center_X, dy = unit->physics_Object->y - map_center_Y;
  return dx * dx + dy * dy;
}
