// The grid as the world's spatial index: the per-tick unit lists of the
// cells, the radius queries and the fixed neighbourhoods around a cell.
#include <algorithm>

#include "core/game.h"
#include "simulation/grid_sweep.h"

void GAME::Clear_Units_in_Map_cells() {
  // Only the cells written last tick hold units; a full-grid sweep would cost
  // 322,624 cells on the open world.
  for (int i = static_cast<int>(changed_units_cells_x.size()) - 1; i >= 0; --i) {
    int x = changed_units_cells_x[i], y = changed_units_cells_y[i];
    if (In_Map(x, y)) map(x, y).units.clear();
  }
  changed_units_cells_x.clear();
  changed_units_cells_y.clear();
  grid_writes_exact = false;
  grid_units_cleared = true;
  ++grid_other_writes;
}

void GAME::WRITE_UNIT_POS_to_MAP_CELLS() {
  // On a cleared grid every unit lands in every cell of its rectangle, in
  // this order; vision reads that record rather than the scattered cells.
  bool exact = grid_units_cleared;
  grid_units_cleared = false;
  grid_writes.clear();
  // Whatever the steps called from here do to the cells (stopping a miner
  // reaches into other rooms) must not pass for this record.
  const uint64_t other_writes = grid_other_writes;
  const int n = static_cast<int>(all_ground_Units_DATA.size());
  for (int i = n - 1; i >= 0; --i) {
    // The bodies and records are scattered in memory: fetch a few ahead.
    if (i >= 8) __builtin_prefetch(all_ground_Units_DATA[i - 8]);
    if (i >= 4) {
      const Physics_Object* ahead = all_ground_Units_DATA[i - 4];
      if (ahead && ahead->vars) __builtin_prefetch(&ahead->vars->gathering, 1);
    }
    Physics_Object* unit = all_ground_Units_DATA[i];
    Central_Cell_Define(unit);
    if (!unit || !unit->vars) continue;
    const Cell_Rect r =
        Circle_Cell_Rect(unit->x, unit->y, unit->radius, map_cell_size, map_Width, map_Height);
    grid_writes.push_back(Grid_Write{unit->vars, r.left, r.right, r.bottom, r.top});
    const int entered = Enter_Unit_in_Cells(unit, r);
    if (r.right >= r.left &&
        static_cast<int64_t>(r.right - r.left + 1) * (r.top - r.bottom + 1) != entered)
      exact = false;  // already listed somewhere: the record would not match
  }
  grid_writes_exact = exact && other_writes == grid_other_writes;
  grid_writes_cells = changed_units_cells_x.size();
  grid_writes_width = map_Width;
  grid_writes_height = map_Height;
}

bool GAME::Grid_Writes_Current() const {
  return grid_writes_exact && changed_units_cells_x.size() == grid_writes_cells &&
         changed_units_cells_y.size() == grid_writes_cells && grid_writes_width == map_Width &&
         grid_writes_height == map_Height;
}

void GAME::Central_Cell_Define(Physics_Object* unit) {
  if (!unit) return;
  unit->central_cell_X = Cell_of(unit->x, map_cell_size);
  unit->central_cell_Y = Cell_of(unit->y, map_cell_size);
}

void GAME::Write_Units_pos_to_Map_cells(Physics_Object* unit) {
  // A write on its own leaves the cells as no rebuild record describes.
  grid_units_cleared = false;
  grid_writes_exact = false;
  ++grid_other_writes;
  if (!unit || !unit->vars) return;
  Enter_Unit_in_Cells(
      unit, Circle_Cell_Rect(unit->x, unit->y, unit->radius, map_cell_size, map_Width, map_Height));
}

int GAME::Enter_Unit_in_Cells(Physics_Object* unit, const Cell_Rect& r) {
  VARS* v = unit->vars;
  v->gathering_is_avaliable = false;
  int entered = 0;
  for (int cx = r.left; cx <= r.right; ++cx) {
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      MapCell& cell = map(cx, cy);
      // A cell holds few units, so the membership test is a short scan.
      if (std::find(cell.units.begin(), cell.units.end(), v) == cell.units.end()) {
        cell.units.push_back(v);
        changed_units_cells_x.push_back(cx);
        changed_units_cells_y.push_back(cy);
        ++entered;
      }
      if (cell.source && cell.source->resource == iron_R && !cell.building)
        v->gathering_is_avaliable = true;
    }
  }
  if (v->gathering && !v->gathering_is_avaliable) {
    int at = Find_Id(gathering_units_id, v->index);
    if (at >= 0) {
      gathering_units_id.erase(gathering_units_id.begin() + at);
      if (at < static_cast<int>(gathering_units.size()))
        gathering_units.erase(gathering_units.begin() + at);
      v->gathering = false;
      if (i_am_BRUMSERVER) Set_Player_Stop_Gather(v->index);
    }
  }
  return entered;
}

std::vector<Physics_Object*> GAME::Get_Objects_in_Radius(float x, float y, float radius,
                                                         bool buildings, bool units) {
  std::vector<Physics_Object*> result;
  if (!buildings && !units) return result;
  const uint64_t stamp = Next_Query_Stamp();
  auto add = [&](VARS* v) {
    if (!v || !v->physics_Object || v->query_mark == stamp) return;
    v->query_mark = stamp;
    result.push_back(v->physics_Object);
  };
  Cell_Rect r = Circle_Cell_Rect(x, y, radius, map_cell_size, map_Width, map_Height);
  for (int cx = r.left; cx <= r.right; ++cx) {
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      MapCell& cell = map(cx, cy);
      if (buildings) {
        add(cell.building);
        add(cell.floor);
      }
      if (units)
        for (int i = static_cast<int>(cell.units.size()) - 1; i >= 0; --i) add(cell.units[i]);
    }
  }
  // Removing from the back keeps the survivors in insertion order; one
  // compaction pass gives the same list without the quadratic erase.
  size_t kept = 0;
  for (size_t i = 0; i < result.size(); ++i)
    if (Radius_Reach_Object(x, y, radius, result[i])) result[kept++] = result[i];
  result.resize(kept);
  return result;
}

bool GAME::Radius_Reach_Object(float x, float y, float radius, Physics_Object* object) {
  if (!object) return false;
  const float bx = object->x, by = object->y, R = object->radius;
  if (object->rigid_body_form == circle) {
    float dx = x - bx, dy = y - by;
    return dx * dx + dy * dy <= (R + radius) * (R + radius);
  }
  if (object->rigid_body_form == square) {
    // Only the corners count: a circle that crosses an edge between two
    // corners, or lies inside the square, does not reach it.
    const float corners[4][2] = {
        {bx + R, by + R}, {bx - R, by + R}, {bx - R, by - R}, {bx + R, by - R}};
    const float r2 = radius * radius;
    for (const auto& c : corners) {
      float dx = x - c[0], dy = y - c[1];
      if (dx * dx + dy * dy <= r2) return true;
    }
    return false;
  }
  return false;
}

namespace {
template <size_t N>
VARS_List Fixed_Neighbourhood(GAME& g, const std::array<int, N>& ox, const std::array<int, N>& oy,
                              int x, int y, bool buildings, bool compare_team, int team) {
  VARS_List result;
  if (!buildings) return result;
  const uint64_t stamp = g.Next_Query_Stamp();
  auto add = [&](VARS* v) {
    if (!v || v->query_mark == stamp) return;
    if (compare_team && v->team != team) return;
    v->query_mark = stamp;
    result.push_back(v);
  };
  for (size_t i = 0; i < N; ++i) {
    int cx = x + ox[i], cy = y + oy[i];
    if (!g.In_Map(cx, cy)) continue;
    MapCell& cell = g.map(cx, cy);
    add(cell.building);
    add(cell.floor);
  }
  return result;
}
}  // namespace

VARS_List GAME::Get_Objects_in_Fixed_Radius_3half(int x, int y, bool buildings, bool /*units*/,
                                                  bool compare_team, int team) {
  return Fixed_Neighbourhood(*this, baked_3half_x, baked_3half_y, x, y, buildings, compare_team,
                             team);
}

VARS_List GAME::Get_Objects_in_Fixed_Radius_1half(int x, int y, bool buildings, bool /*units*/,
                                                  bool compare_team, int team) {
  return Fixed_Neighbourhood(*this, baked_1half_x, baked_1half_y, x, y, buildings, compare_team,
                             team);
}

void GAME::Check_Map_Cell(int analyze_cell_X, int analyze_cell_Y) {
  if (!In_Map(analyze_cell_X, analyze_cell_Y)) return;
  const MapCell& cell = map(analyze_cell_X, analyze_cell_Y);
  if (cell.building || cell.floor || cell.source) return;
  analyze_free_cells_x.push_back(analyze_cell_X);
  analyze_free_cells_y.push_back(analyze_cell_Y);
}
