// The grid as the world's spatial index: the per-tick unit lists of the
// cells, the radius queries and the fixed neighbourhoods around a cell.
//
// The per-tick rebuild mostly finds what it left: a crowd moves a small part
// of a cell per tick, so most units cover the cells they covered, and most
// lists come out as they were. Rebuild_Unit_Grid therefore takes the clear
// and the write as one: it notes what the clear would empty without
// touching a cell, and the write, finding the cells still as its last write
// left them, empties and refills only the lists that a unit came into or
// left (nothing runs in between, so no one else sees the old lists); it does so only
// where the clear is shown to empty every cell holding a unit (a cell left
// off the changed-cells lists keeps its units, and must keep them). Whether
// a unit can mine is answered from the few cells that hold deposits, kept
// from the noted stores of the cells' deposit pointers and looked at once a
// tick, rather than from every cell under every unit.
#include <algorithm>
#include <cstdint>

#include "core/game.h"
#include "simulation/grid_cache.h"
#include "simulation/grid_sweep.h"

namespace {
// On the open world the cells of a tick are scattered over a grid far larger
// than any cache (25.8 MB), and a cell with more than two units keeps them
// in one more scattered heap block: met in write order, nearly every cell
// costs a cache miss. Such a rebuild visits the cells in memory order, a run of 64
// neighbouring cells (about one page) at a time, and within a run in write
// order, which keeps every cell receiving its units in write order. A crowd
// that keeps to a few columns stays in cache and is written as it comes.
constexpr uint32_t run_shift = 6;
constexpr int64_t scattered_bytes = int64_t{8} << 20;

bool Scattered(int64_t left, int64_t right, int height) {
  return left <= right &&
         (right - left + 1) * height * static_cast<int64_t>(sizeof(MapCell)) >= scattered_bytes;
}

// Positions 0 .. n - 1 of `cell`, stably ordered by the run of their cell.
void Order_by_Run(const std::vector<uint32_t>& cell, size_t cells, std::vector<uint32_t>& run_start,
                  std::vector<uint32_t>& order) {
  const size_t n = cell.size();
  const size_t runs = (cells >> run_shift) + 1;
  run_start.assign(runs + 1, 0);
  for (size_t i = 0; i < n; ++i) ++run_start[(cell[i] >> run_shift) + 1];
  for (size_t r = 1; r <= runs; ++r) run_start[r] += run_start[r - 1];
  order.resize(n);
  for (size_t i = 0; i < n; ++i)
    order[run_start[cell[i] >> run_shift]++] = static_cast<uint32_t>(i);
}

// The slot a push_back onto `units` writes and the entries a membership scan
// reads.
inline void Prefetch_List(const Small_Pointer_List<VARS>& units) {
  const VARS* const* data = units.data();
  __builtin_prefetch(data, 1);
  __builtin_prefetch(data + units.size(), 1);
}

// How far ahead of its use a cell, and the list that the cell points to, are
// asked of memory.
constexpr size_t cell_ahead = 16, list_ahead = 6;
// The kept write's pushes do little per cell but wait on it: their cells are
// asked for further ahead.
constexpr size_t push_cell_ahead = 32, push_list_ahead = 12;

// Whether any of bits from .. to (inclusive) is set.
inline bool Any_Bit(const uint64_t* bits, size_t from, size_t to) {
  const size_t first = from >> 6, last = to >> 6;
  const uint64_t low = ~uint64_t{0} << (from & 63), high = ~uint64_t{0} >> (63 - (to & 63));
  if (first == last) return (bits[first] & low & high) != 0;
  if (bits[first] & low) return true;
  for (size_t w = first + 1; w < last; ++w)
    if (bits[w]) return true;
  return (bits[last] & high) != 0;
}
}  // namespace

void GAME::Rebuild_Unit_Grid() {
  Put_Off_Grid_Clear();
  Write_Unit_Grid(true);
}

void GAME::Clear_Units_in_Map_cells() {
  Put_Off_Grid_Clear();
  Settle_Grid_Clear();
}

void GAME::WRITE_UNIT_POS_to_MAP_CELLS() { Write_Unit_Grid(false); }

void GAME::Put_Off_Grid_Clear() {
  Grid_Cache& gc = *grid_cache;
  Grid_Rebuild_Scratch& s = gc.scratch;
  // Whether this clear empties every cell that holds a unit: the last write
  // was shown to have listed each entry it made, on a grid that held nothing
  // else, and neither a list nor the changed-cells lists changed since. A
  // cell left off those lists (by hand) keeps its units through the clear,
  // and a write over the last one must not empty it.
  const uint64_t changes = Small_Pointer_List<VARS>::Changes();
  s.clear_complete = s.listed_exactly && s.basis_changes == changes &&
                     s.basis_cells == map_cells.data() && s.basis_count == map_cells.size() &&
                     changed_units_cells_x == s.basis_x && changed_units_cells_y == s.basis_y;
  s.clear_changes = changes;
  // What the clear has to empty and where the grid lay: Settle_Grid_Clear
  // empties it, or the write that follows takes it over.
  s.cleared_x.swap(changed_units_cells_x);
  s.cleared_y.swap(changed_units_cells_y);
  changed_units_cells_x.clear();
  changed_units_cells_y.clear();
  s.cleared_cells = map_cells.data();
  s.cleared_count = map_cells.size();
  s.cleared_width = map_Width;
  s.cleared_height = map_Height;
  gc.writes_exact = false;
  gc.units_cleared = true;
  ++gc.other_writes;
}

void GAME::Settle_Grid_Clear() {
  Grid_Cache& gc = *grid_cache;
  Grid_Rebuild_Scratch& s = gc.scratch;
  if (s.cleared_x.empty()) return;  // nothing put off: the cells are as they were
  s.basis_exact = false;
  if (s.cleared_cells)
    Clear_Listed_Cells(s.cleared_cells, s.cleared_count, s.cleared_width, s.cleared_height,
                       s.cleared_x, s.cleared_y);
  s.cleared_x.clear();
  s.cleared_y.clear();
}

void GAME::Clear_Listed_Cells(MapCell* cells, size_t count, int width, int height,
                              const std::vector<int>& list_x, const std::vector<int>& list_y) {
  Grid_Cache& gc = *grid_cache;
  // Only the cells written last tick hold units; a full-grid sweep would cost
  // 322,624 cells on the open world. Emptying is the same in any order.
  const size_t n = std::min(list_x.size(), list_y.size());
  const int* xs = list_x.data();
  const int* ys = list_y.data();
  auto index_of = [&](size_t i, size_t& at) {
    if (xs[i] < 0 || xs[i] >= width || ys[i] < 0 || ys[i] >= height) return false;
    at = static_cast<size_t>(xs[i]) * height + static_cast<size_t>(ys[i]);
    return at < count;
  };
  int64_t left = INT64_MAX, right = INT64_MIN;
  for (size_t i = 0; i < n; ++i) {
    left = std::min<int64_t>(left, xs[i]);
    right = std::max<int64_t>(right, xs[i]);
  }
  Grid_Rebuild_Scratch& s = gc.scratch;
  const bool this_grid = cells == map_cells.data() && count == map_cells.size() &&
                         width == map_Width && height == map_Height &&
                         count == static_cast<size_t>(width) * height;
  if (!this_grid ||
      !Scattered(std::max<int64_t>(left, 0), std::min<int64_t>(right, width - 1), height)) {
    size_t at = 0;
    for (size_t i = n; i-- > 0;)
      if (index_of(i, at)) cells[at].units.Own_Clear();
  } else {
    // Unless the lists still name the cells of the last write, one by one,
    // they are sorted afresh.
    bool ordered = s.lists_ordered && s.cell.size() == n && s.order.size() == n;
    size_t at = 0;
    for (size_t i = 0; ordered && i < n; ++i) ordered = index_of(i, at) && s.cell[i] == at;
    if (!ordered) {
      s.cell.clear();
      for (size_t i = 0; i < n; ++i)
        if (index_of(i, at)) s.cell.push_back(static_cast<uint32_t>(at));
      Order_by_Run(s.cell, count, s.run_start, s.order);
    }
    const size_t m = s.order.size();
    for (size_t t = 0; t < m; ++t) {
      if (t + cell_ahead < m) __builtin_prefetch(&cells[s.cell[s.order[t + cell_ahead]]].units, 1);
      cells[s.cell[s.order[t]]].units.Own_Clear();
    }
  }
  s.lists_ordered = false;
}

void GAME::Write_Unit_Grid(bool clear_put_off) {
  Grid_Cache& gc = *grid_cache;
  Grid_Rebuild_Scratch& s = gc.scratch;
  // On a cleared grid every unit lands in every cell of its rectangle, in
  // this order; vision reads that record rather than the scattered cells.
  bool exact = gc.units_cleared;
  gc.units_cleared = false;
  // The clear put off is taken over here, on the grid it was put off on with
  // nothing listed since; otherwise it is done for real first.
  const uint64_t changes_at_start = Small_Pointer_List<VARS>::Changes();
  const bool lists_empty = changed_units_cells_x.empty() && changed_units_cells_y.empty();
  // The clear emptied, or has still to empty, every cell holding a unit,
  // and nothing was listed since.
  bool from_empty = exact && s.clear_complete && s.clear_changes == changes_at_start &&
                    lists_empty && s.cleared_cells == map_cells.data() &&
                    s.cleared_count == map_cells.size() && s.cleared_width == map_Width &&
                    s.cleared_height == map_Height;
  // A clear with nothing to empty (or on no grid) is done already.
  const bool put_off = clear_put_off && !s.cleared_x.empty() && !map_cells.empty();
  // The cells still hold the last write: the clear is taken over.
  bool over_last =
      put_off && from_empty && s.cleared_count == static_cast<size_t>(map_Width) * map_Height;
  if (!over_last && put_off) Settle_Grid_Clear();
  // Unproven (the first write on a grid, or after lists were changed by
  // hand): the cells are counted, once, after the clear.
  if (!from_empty && exact && lists_empty) {
    size_t listed = 0;
    for (const MapCell& cell : map_cells) listed += cell.units.size();
    from_empty = listed == 0;
  }
  s.last_writes.swap(gc.writes);
  gc.writes.clear();
  bool kept_lists = false;
  // Read every tick, so that the noted stores never run past it.
  Keep_Deposit_Cells();
  // Whatever the steps called from here do to the cells (stopping a miner
  // reaches into other rooms) must not pass for this record.
  const uint64_t other_writes = gc.other_writes;

  // In write order: each unit's centre cell and rectangle.
  int64_t left = INT64_MAX, right = INT64_MIN;
  const int n = static_cast<int>(all_ground_Units_DATA.size());
  for (int i = n - 1; i >= 0; --i) {
    if (i >= 8) __builtin_prefetch(all_ground_Units_DATA[i - 8]);
    Physics_Object* unit = all_ground_Units_DATA[i];
    Central_Cell_Define(unit);
    if (!unit || !unit->vars) continue;
    const Cell_Rect r =
        Circle_Cell_Rect(unit->x, unit->y, unit->radius, map_cell_size, map_Width, map_Height);
    gc.writes.push_back(Grid_Write{unit->vars, r.left, r.right, r.bottom, r.top});
    if (r.right < r.left) continue;
    left = std::min<int64_t>(left, r.left);
    right = std::max<int64_t>(right, r.right);
  }

  if (over_last && Write_Over_Last_Units()) {
    s.lists_ordered = false;
    kept_lists = true;
  } else if (!Scattered(left, right, map_Height)) {
    if (over_last) Settle_Grid_Clear();
    s.lists_ordered = false;
    const size_t units = gc.writes.size();
    for (size_t k = 0; k < units; ++k) {
      if (k + 4 < units) __builtin_prefetch(&gc.writes[k + 4].vars->gathering, 1);
      const Grid_Write& gw = gc.writes[k];
      Cell_Rect r;
      r.left = gw.left;
      r.right = gw.right;
      r.bottom = gw.bottom;
      r.top = gw.top;
      const int entered = Enter_Unit_in_Cells(gw.vars, r);
      if (r.right >= r.left &&
          static_cast<int64_t>(r.right - r.left + 1) * (r.top - r.bottom + 1) != entered)
        exact = false;  // already listed somewhere: the record would not match
    }
  } else {
    if (over_last) Settle_Grid_Clear();
    s.lists_ordered = false;
    Write_Scattered_Units(exact);
  }
  gc.write_kept_lists = kept_lists;
  gc.writes_exact = exact && other_writes == gc.other_writes;
  // What the next write may start from instead of an emptied grid. Begun
  // on an empty grid with nothing listed, and with no list changed but by
  // its own entries, every unit in the cells is an entry on the lists.
  s.basis_exact = gc.writes_exact;
  s.basis_changes = Small_Pointer_List<VARS>::Changes();
  s.listed_exactly =
      from_empty && s.basis_changes == changes_at_start && other_writes == gc.other_writes;
  s.basis_cells = map_cells.data();
  s.basis_count = map_cells.size();
  if (s.listed_exactly) {
    s.basis_x = changed_units_cells_x;
    s.basis_y = changed_units_cells_y;
  }
  gc.writes_cells = changed_units_cells_x.size();
  gc.writes_width = map_Width;
  gc.writes_height = map_Height;
}

void GAME::Write_Scattered_Units(bool& exact) {
  Grid_Cache& gc = *grid_cache;
  Grid_Rebuild_Scratch& s = gc.scratch;
  // In write order: the (cell, unit) pairs, put on the changed-cells lists
  // for now.
  size_t pairs = 0;
  for (const Grid_Write& gw : gc.writes)
    if (gw.right >= gw.left)
      pairs +=
          static_cast<size_t>(gw.right - gw.left + 1) * static_cast<size_t>(gw.top - gw.bottom + 1);
  const size_t units = gc.writes.size();
  const size_t listed_x = changed_units_cells_x.size(), listed_y = changed_units_cells_y.size();
  s.cell.resize(pairs);
  s.unit.resize(pairs);
  s.first.resize(units + 1);
  s.vars.resize(units);
  changed_units_cells_x.resize(listed_x + pairs);
  changed_units_cells_y.resize(listed_y + pairs);
  uint32_t* cell_of_pair = s.cell.data();
  uint32_t* unit_of_pair = s.unit.data();
  int* xs = changed_units_cells_x.data() + listed_x;
  int* ys = changed_units_cells_y.data() + listed_y;
  size_t q = 0;
  for (size_t k = 0; k < units; ++k) {
    const Grid_Write& gw = gc.writes[k];
    s.vars[k] = gw.vars;
    s.first[k] = static_cast<uint32_t>(q);
    for (int cx = gw.left; cx <= gw.right; ++cx) {
      const uint32_t column = static_cast<uint32_t>(static_cast<size_t>(cx) * map_Height);
      for (int cy = gw.bottom; cy <= gw.top; ++cy, ++q) {
        cell_of_pair[q] = column + static_cast<uint32_t>(cy);
        unit_of_pair[q] = static_cast<uint32_t>(k);
        xs[q] = cx;
        ys[q] = cy;
      }
    }
  }
  s.first[units] = static_cast<uint32_t>(pairs);

  // In memory order: enter each unit in its cells, note the gatherable ones.
  Order_by_Run(s.cell, map_cells.size(), s.run_start, s.order);
  s.entered.assign(pairs, 0);
  s.gatherable.assign(units, 0);
  MapCell* cells = map_cells.data();
  size_t entered_pairs = 0;
  for (size_t t = 0; t < pairs; ++t) {
    if (t + cell_ahead < pairs) __builtin_prefetch(&cells[s.cell[s.order[t + cell_ahead]]], 1);
    if (t + list_ahead < pairs) Prefetch_List(cells[s.cell[s.order[t + list_ahead]]].units);
    const uint32_t q = s.order[t];
    MapCell& cell = cells[s.cell[q]];
    VARS* v = s.vars[s.unit[q]];
    // A cell holds few units, so the membership test is a short scan.
    VARS* const* listed = cell.units.data();
    if (std::find(listed, listed + cell.units.size(), v) == listed + cell.units.size()) {
      cell.units.Own_Push(v);
      s.entered[q] = 1;
      ++entered_pairs;
    }
    if (cell.source && cell.source->resource == iron_R && !cell.building)
      s.gatherable[s.unit[q]] = 1;
  }

  // Cells where a unit was listed already drop off the changed-cells lists.
  if (entered_pairs != pairs) {
    size_t kept = 0;
    for (size_t q = 0; q < pairs; ++q) {
      if (!s.entered[q]) continue;
      changed_units_cells_x[listed_x + kept] = changed_units_cells_x[listed_x + q];
      changed_units_cells_y[listed_y + kept] = changed_units_cells_y[listed_y + q];
      ++kept;
    }
    changed_units_cells_x.resize(listed_x + kept);
    changed_units_cells_y.resize(listed_y + kept);
  }

  s.lists_ordered = listed_x == 0 && listed_y == 0 && entered_pairs == pairs;

  // In write order again: availability and the gathering stops (which touch
  // only the gathering lists and the unit's look, never a cell).
  for (size_t k = 0; k < units; ++k) {
    if (k + 8 < units) __builtin_prefetch(&s.vars[k + 8]->gathering, 1);
    VARS* v = s.vars[k];
    if (entered_pairs != pairs)
      for (uint32_t q = s.first[k]; q < s.first[k + 1]; ++q)
        if (!s.entered[q]) exact = false;  // already listed: the record would not match
    v->gathering_is_avaliable = s.gatherable[k] != 0;
    Stop_Gathering_Off_Deposit(v);
  }
}

// A cell's list is its units in write order. It stays the same from one
// write to the next unless a unit came into the cell or left it, or a unit
// over it came or went, as long as the units both writes saw keep their
// order: only those cells are emptied and written, everything else is left.
bool GAME::Write_Over_Last_Units() {
  Grid_Cache& gc = *grid_cache;
  Grid_Rebuild_Scratch& s = gc.scratch;
  const std::vector<Grid_Write>& was = s.last_writes;
  const std::vector<Grid_Write>& now = gc.writes;
  const size_t h = static_cast<size_t>(map_Height);
  // The cells must hold just what the last write left: it wrote every unit
  // into every cell of its rectangle on an emptied grid, no list has changed
  // since, and the clear has the very cells that write listed.
  // (The clear that the caller found complete checked the rest: the lists
  // it took are the ones that write left, and no list changed since.)
  if (!s.basis_exact) return false;

  // The cells whose lists change, listed and as one bit per cell.
  const size_t words = (map_cells.size() + 63) / 64;
  if (s.dirty_bits.size() != words) s.dirty_bits.assign(words, 0);
  s.dirty.clear();
  auto in = [](const Grid_Write& r, int cx, int cy) {
    return cx >= r.left && cx <= r.right && cy >= r.bottom && cy <= r.top;
  };
  // The cells of r that are not in `other` (all of them when other is null).
  auto mark = [&](const Grid_Write& r, const Grid_Write* other) {
    for (int cx = r.left; cx <= r.right; ++cx)
      for (int cy = r.bottom; cy <= r.top; ++cy) {
        if (other && in(*other, cx, cy)) continue;
        const size_t at = static_cast<size_t>(cx) * h + static_cast<size_t>(cy);
        uint64_t& word = s.dirty_bits[at >> 6];
        const uint64_t bit = uint64_t{1} << (at & 63);
        if (word & bit) continue;
        word |= bit;
        s.dirty.push_back(static_cast<uint32_t>(at));
      }
  };
  auto unmark = [&] {
    for (uint32_t at : s.dirty) s.dirty_bits[at >> 6] = 0;
    s.dirty.clear();
  };
  bool same_units = was.size() == now.size();
  for (size_t k = 0; same_units && k < now.size(); ++k) same_units = was[k].vars == now[k].vars;
  if (same_units) {
    for (size_t k = 0; k < now.size(); ++k) {
      const Grid_Write &a = was[k], &b = now[k];
      if (a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top)
        continue;
      mark(a, &b);
      mark(b, &a);
    }
  } else {
    // Units gone and units come: stamped, so that each write tells which of
    // its units the other has.
    const uint64_t in_last = Next_Query_Stamp();
    for (const Grid_Write& gw : was) gw.vars->query_mark = in_last;
    const uint64_t in_both = Next_Query_Stamp(), in_new = Next_Query_Stamp();
    for (const Grid_Write& gw : now) {
      uint64_t& m = gw.vars->query_mark;
      if (m == in_both || m == in_new) return unmark(), false;  // listed twice
      m = m == in_last ? in_both : in_new;
    }
    size_t i = 0, j = 0;
    while (i < was.size() || j < now.size()) {
      if (i < was.size() && was[i].vars->query_mark != in_both) {
        mark(was[i++], nullptr);  // gone
      } else if (j < now.size() && now[j].vars->query_mark == in_new) {
        mark(now[j++], nullptr);  // come
      } else if (i < was.size() && j < now.size() && was[i].vars == now[j].vars) {
        const Grid_Write &a = was[i++], &b = now[j++];
        if (a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top)
          continue;
        mark(a, &b);
        mark(b, &a);
      } else {
        return unmark(), false;  // the order changed
      }
    }
  }

  MapCell* cells = map_cells.data();
  // Changed cells that fit in cache are emptied first and written as the
  // units come; more than that, and each is emptied at its first entry, its
  // entries gathered first, so that it is fetched from memory once.
  const size_t dirty = s.dirty.size();
  const bool fetch_once = dirty >= gc.fetch_once_cells;
  if (!fetch_once)
    for (size_t i = 0; i < dirty; ++i) {
      if (i + cell_ahead < dirty) __builtin_prefetch(&cells[s.dirty[i + cell_ahead]].units, 1);
      Small_Pointer_List<VARS>& units = cells[s.dirty[i]].units;
      units.Own_Clear();
      __builtin_prefetch(units.data(), 1);  // where its first entries go
    }
  Mark_Minable_Cells();
  const Deposit_Cells& d = gc.deposits;
  const bool any_minable = !d.minable.empty();
  const uint64_t* minable_bits = d.minable_bits.data();

  // In write order: every cell of every rectangle goes on the changed-cells
  // lists, the changed cells are noted for their units, and each unit learns
  // from the minable cells' bits whether it can mine; no cell is read.
  size_t pairs = 0;
  for (const Grid_Write& gw : now)
    if (gw.right >= gw.left)
      pairs +=
          static_cast<size_t>(gw.right - gw.left + 1) * static_cast<size_t>(gw.top - gw.bottom + 1);
  // The lists the clear took over say nearly what these will: taken as they
  // stand, they are resized by the difference and written over, rather than
  // filled with zeros first.
  changed_units_cells_x.swap(s.cleared_x);
  changed_units_cells_y.swap(s.cleared_y);
  changed_units_cells_x.resize(pairs);
  changed_units_cells_y.resize(pairs);
  int* xs = changed_units_cells_x.data();
  int* ys = changed_units_cells_y.data();
  const uint64_t* dirty_bits = s.dirty_bits.data();
  const size_t units = now.size();
  s.gatherable.resize(units);
  s.push_cell.clear();
  s.push_unit.clear();
  size_t q = 0;
  for (size_t k = 0; k < units; ++k) {
    const Grid_Write& gw = now[k];
    bool available = false;
    for (int cx = gw.left; cx <= gw.right; ++cx) {
      const size_t column = static_cast<size_t>(cx) * h;
      for (int cy = gw.bottom; cy <= gw.top; ++cy, ++q) {
        const size_t at = column + static_cast<size_t>(cy);
        xs[q] = cx;
        ys[q] = cy;
        if (!((dirty_bits[at >> 6] >> (at & 63)) & 1)) continue;
        if (fetch_once) {
          s.push_cell.push_back(static_cast<uint32_t>(at));
          s.push_unit.push_back(static_cast<uint32_t>(k));
        } else {
          cells[at].units.Own_Push(gw.vars);
        }
      }
      if (any_minable && !available && gw.top >= gw.bottom)
        available = Any_Bit(minable_bits, column + static_cast<size_t>(gw.bottom),
                            column + static_cast<size_t>(gw.top));
    }
    s.gatherable[k] = available;
  }
  // Each changed cell is emptied at its first entry and gets its units in
  // write order; those left with no unit are emptied after.
  const size_t pushes = s.push_cell.size();
  uint64_t* to_empty = s.dirty_bits.data();
  for (size_t i = 0; i < pushes; ++i) {
    if (i + push_cell_ahead < pushes) {
      // A cell's list may straddle two cache lines: both are asked for.
      const char* list =
          reinterpret_cast<const char*>(&cells[s.push_cell[i + push_cell_ahead]].units);
      __builtin_prefetch(list, 1);
      __builtin_prefetch(list + sizeof(Small_Pointer_List<VARS>) - 1, 1);
    }
    if (i + push_list_ahead < pushes) Prefetch_List(cells[s.push_cell[i + push_list_ahead]].units);
    const uint32_t at = s.push_cell[i];
    Small_Pointer_List<VARS>& units = cells[at].units;
    const uint64_t bit = uint64_t{1} << (at & 63);
    if (to_empty[at >> 6] & bit) {
      to_empty[at >> 6] &= ~bit;
      units.Own_Clear();
    }
    units.Own_Push(now[s.push_unit[i]].vars);
  }
  auto left_empty = [&](uint32_t at) { return (to_empty[at >> 6] >> (at & 63)) & 1; };
  for (size_t i = 0; fetch_once && i < dirty; ++i) {
    if (i + cell_ahead < dirty && left_empty(s.dirty[i + cell_ahead]))
      __builtin_prefetch(&cells[s.dirty[i + cell_ahead]].units, 1);
    if (left_empty(s.dirty[i])) cells[s.dirty[i]].units.Own_Clear();
  }
  unmark();
  // Then availability and the gathering stops (which touch only the
  // gathering lists and the unit's look, never a cell), unit by unit.
  for (size_t k = 0; k < units; ++k) {
    if (k + 8 < units) __builtin_prefetch(&now[k + 8].vars->gathering, 1);
    VARS* v = now[k].vars;
    v->gathering_is_avaliable = s.gatherable[k] != 0;
    Stop_Gathering_Off_Deposit(v);
  }
  return true;
}

void GAME::Keep_Deposit_Cells() {
  Grid_Cache& gc = *grid_cache;
  Deposit_Cells& d = gc.deposits;
  const size_t count = map_cells.size();
  const uint64_t noted = Noted_Stores::Count();
  const bool same_grid = d.known && d.cells == map_cells.data() && d.count == count &&
                         d.width == map_Width && d.height == map_Height;
  if (!same_grid || d.ring != Noted_Stores::Ring() || noted - d.noted > Noted_Stores::ring_size) {
    // A new grid, another thread, or more stores than the ring keeps: the
    // grid looked over.
    d.ring = Noted_Stores::Ring();
    d.cells = map_cells.data();
    d.count = count;
    d.width = map_Width;
    d.height = map_Height;
    d.known = true;
    const size_t words = (count + 63) / 64;
    d.listed.clear();
    d.listed_bits.assign(words, 0);
    d.minable.clear();
    d.minable_bits.assign(words, 0);
    for (size_t i = 0; i < count; ++i)
      if (map_cells[i].source) {
        d.listed.push_back(static_cast<uint32_t>(i));
        d.listed_bits[i >> 6] |= uint64_t{1} << (i & 63);
      }
  } else {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(map_cells.data());
    const uintptr_t end = begin + count * sizeof(MapCell);
    for (uint64_t i = d.noted; i < noted; ++i) {
      const uintptr_t at = reinterpret_cast<uintptr_t>(Noted_Stores::At(i));
      if (at < begin || at >= end) continue;  // some other grid's, or no cell's
      const size_t c = (at - begin) / sizeof(MapCell);
      uint64_t& word = d.listed_bits[c >> 6];
      const uint64_t bit = uint64_t{1} << (c & 63);
      if (word & bit) continue;
      word |= bit;
      d.listed.push_back(static_cast<uint32_t>(c));
    }
  }
  d.noted = noted;
}

void GAME::Mark_Minable_Cells() {
  Grid_Cache& gc = *grid_cache;
  Deposit_Cells& d = gc.deposits;
  for (uint32_t c : d.minable) d.minable_bits[c >> 6] = 0;
  d.minable.clear();
  // Whatever may have changed since (a deposit taken, its resource, a
  // building put up or taken down) is read again, cell by cell.
  const MapCell* cells = map_cells.data();
  const size_t n = d.listed.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + cell_ahead < n) __builtin_prefetch(&cells[d.listed[i + cell_ahead]]);
    if (i + list_ahead < n)
      if (const Source* ahead = cells[d.listed[i + list_ahead]].source) __builtin_prefetch(ahead);
    const uint32_t c = d.listed[i];
    const MapCell& cell = cells[c];
    const Source* source = cell.source;
    if (!source) {
      d.listed_bits[c >> 6] &= ~(uint64_t{1} << (c & 63));  // taken: noted again if put back
      continue;
    }
    d.listed[kept++] = c;
    if (source->resource == iron_R && !cell.building) {
      d.minable.push_back(c);
      d.minable_bits[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
  d.listed.resize(kept);
}

bool GAME::Grid_Writes_Current() const {
  Grid_Cache& gc = *grid_cache;
  return gc.writes_exact && changed_units_cells_x.size() == gc.writes_cells &&
         changed_units_cells_y.size() == gc.writes_cells && gc.writes_width == map_Width &&
         gc.writes_height == map_Height;
}

void GAME::Central_Cell_Define(Physics_Object* unit) {
  if (!unit) return;
  unit->central_cell_X = Cell_of(unit->x, map_cell_size);
  unit->central_cell_Y = Cell_of(unit->y, map_cell_size);
}

void GAME::Write_Units_pos_to_Map_cells(Physics_Object* unit) {
  Grid_Cache& gc = *grid_cache;
  // A write on its own leaves the cells as no rebuild record describes.
  gc.scratch.basis_exact = false;
  gc.scratch.listed_exactly = false;
  gc.units_cleared = false;
  gc.writes_exact = false;
  ++gc.other_writes;
  if (!unit || !unit->vars) return;
  Enter_Unit_in_Cells(unit->vars, Circle_Cell_Rect(unit->x, unit->y, unit->radius, map_cell_size,
                                                   map_Width, map_Height));
}

int GAME::Enter_Unit_in_Cells(VARS* v, const Cell_Rect& r) {
  v->gathering_is_avaliable = false;
  int entered = 0;
  for (int cx = r.left; cx <= r.right; ++cx) {
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      MapCell& cell = map(cx, cy);
      // A cell holds few units, so the membership test is a short scan.
      VARS* const* listed = cell.units.data();
      if (std::find(listed, listed + cell.units.size(), v) == listed + cell.units.size()) {
        cell.units.Own_Push(v);
        changed_units_cells_x.push_back(cx);
        changed_units_cells_y.push_back(cy);
        ++entered;
      }
      if (cell.source && cell.source->resource == iron_R && !cell.building)
        v->gathering_is_avaliable = true;
    }
  }
  Stop_Gathering_Off_Deposit(v);
  return entered;
}

void GAME::Stop_Gathering_Off_Deposit(VARS* v) {
  if (!v->gathering || v->gathering_is_avaliable) return;
  int at = Find_Id(gathering_units_id, v->index);
  if (at < 0) return;
  gathering_units_id.erase(gathering_units_id.begin() + at);
  if (at < static_cast<int>(gathering_units.size()))
    gathering_units.erase(gathering_units.begin() + at);
  v->gathering = false;
  if (i_am_BRUMSERVER) Set_Player_Stop_Gather(v->index);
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
