// The physics step's speed-up state: the buildings near each cell, the
// bodies packed into columns, and the unit pairs worth testing, each kept
// between ticks so that a step allocates nothing once grown. GAME holds
// one; physics.cpp uses it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/lanes.h"
#include "core/records.h"

// Broad-phase scratch, kept between ticks so that a step allocates nothing
// once the lists have grown: the buildings near each cell, by position in
// solids_DATA_1, each with a copy of its square so the push-out reads
// the cell's entries alone.
struct Phys_Solid_Entry {
  float x, y, radius;
  int position;
};

// The whole step can run on packed copies of the bodies, one column per
// field so that the walking runs four rows at a time, written back at the
// end; it does whenever every body is listed once and no building is also
// a ground unit. Rows at rest pad the columns to a multiple of four.
struct Phys_Columns {
  int n = 0, padded = 0;
  std::vector<float> x, y, x_velocity, y_velocity, radius, mass, move_Point_x, move_Point_y, speed,
      x_after_col, y_after_col;
  std::vector<uint32_t> index;
  // Flags as lane masks (all bits set or clear).
  std::vector<int32_t> dynamic_body, moving, moving_to_Point;
  std::vector<int32_t> flags_in;  // the unit's walking flags as loaded (bit 0 moving, 1 to point)
  std::vector<int32_t> alien_count;  // how often each row is listed as an alien
  std::vector<float> xyr;            // x, y, radius, 0 of each row, for the pair tests
  // A pass's touching pairs, in the order their pushes add up: the row
  // pushed, its neighbour, and whether the row is the pair's first body.
  std::vector<int32_t> push_row, push_other, push_row_first;
  // The lists (and units) the last step found regular; while they stay
  // the same, so do the rows of the aliens.
  bool checked = false;
  std::vector<Physics_Object*> ground, aliens, solids;
  std::vector<VARS*> units;
};

// The unit pairs worth testing: for every row, the rows whose places
// (ref_x, ref_y: where each row was last placed) lie within touch distance
// plus both half skins on both axes, lowest position first, bodies sharing
// an id left out. A row that strays half its skin from its place is placed
// again and gathers its own pairs; the lists are kept from step to step
// while the rows hold the same bodies.
struct Phys_Place {
  float x, y, radius, half_skin;
  uint32_t index;
  int row;
};

struct Phys_Pair_Lists {
  std::vector<const Physics_Object*> body;
  std::vector<uint32_t> index;
  std::vector<float> radius, ref_x, ref_y, half_skin;
  // Where each row stood when last placed, and how far it had gone since
  // the place before (its place may lie ahead of where it stood).
  std::vector<float> stood_x, stood_y, went_x, went_y;
  std::vector<int> cand, count;  // row k's candidates: cand[k * cap ..][0 .. count[k])
  int cap = 0;
  float skin = 0, max_r = 0, max_h = 0, max_abs = 0;
  bool valid = false;
  bool loose = false;      // a skin twice as wide, for a thin crowd
  uint64_t builds = 0;     // how often every list was gathered (for tests)
  uint64_t refreshes = 0;  // rows placed again on their own
  uint64_t leads = 0;      // of them, placed ahead of where they stood
  // The places on a grid (cells column by column), sorted by cell.
  float grid_x = 0, grid_y = 0, grid_size = 1;
  int grid_w = 1, grid_h = 1;
  std::vector<int> cell_of, cell_start, cell_items;
  std::vector<Phys_Place> places;
  std::vector<int> escaped, mark, fresh, old, build_start, build_items;
  std::vector<uint64_t> gather_bits;  // one bit per row, to sort what a query finds
  // Rows placed again since the places were sorted: their old entries are
  // blanked and queries test them one by one, until there are enough of
  // them to be worth sorting again.
  std::vector<Phys_Place> stale;
  std::vector<int> stale_slot;  // row's entry in stale, plus one (0: none)
  // While the lists are loose (a thin crowd): every candidate pair once,
  // lower row first, ordered by the lower row then the higher, kept with
  // the lists so that a pass tests each pair once in one flat sweep.
  // `touching` holds those found touching in the pass.
  struct Row_Pair {
    int low, high;
    bool operator<(const Row_Pair& o) const { return low != o.low ? low < o.low : high < o.high; }
  };
  std::vector<Row_Pair> pairs, pairs_new, pairs_merged, touching;
  bool pairs_valid = false;
  std::vector<int> lowest_below;  // per row: its lowest touching row below it, or -1
};

// A grid made afresh on every pass for the unit pairs of a pile, where
// bodies are pushed about so much that kept lists are gathered again nearly
// every step, and are long: cells as wide as the largest touch distance (a little
// more, for rounding), column by column, each cell's rows in ascending
// order with a copy of what the touch test reads.
struct Phys_Pass_Grid {
  std::vector<int> cell_of, start, items;  // per row; per cell; rows by cell
  std::vector<float> x, y, r;              // per item, as items
  std::vector<uint32_t> index;             // the rows' ids, as items
  std::vector<int> above;                  // one row's touching rows above it
  // The cells the crowd is judged on (see Pairs_by_Grid), where they are
  // not the pass's own: per row; where each cell's rows would start.
  std::vector<int> judged_cell, judged_start;
  uint64_t passes = 0;  // passes it served (for tests)
  // In the last pass: the rows touching a row below them, the rows a cell
  // that holds any, and the rows times the most in any neighbourhood.
  size_t below = 0;
  float density = 0;
  bool always = false;  // asked for every pass
  bool on = false;      // serving the passes while the crowd is a pile
  // Asked before the lists are gathered, and found no pile: the lists are
  // gathered next pass.
  bool declined = false;
  // A pile's cells hold about 15 rows, a siege at the walls about 8 (whose
  // lists keep well), a thin crowd 1 or 2. A crowd is also a pile where kept
  // lists would need room for more than `pile_list_room` entries (every
  // row's list has room for the longest: a pile around a large body makes
  // them all long); it stops being one below a quarter of that.
  float pile_density = 12, leave_density = 10;
  double list_room = 0, pile_list_room = 4e6;
};

struct Physics_Cache {
  // The buildings near each cell: cell c's are items[start[c] .. start[c + 1]).
  std::vector<int> solid_cell_start;
  std::vector<Phys_Solid_Entry> solid_cell_items;
  Phys_Columns cols;
  // Walk the rows with the plain four-float lanes even where SSE2 is there
  // (the same bits either way; tests run both).
  bool plain_lanes = Plain_Lanes_Asked();
  Phys_Pair_Lists pairs;
  Phys_Pass_Grid pass_grid;
  // How the unit pairs are found: kept lists, a fresh grid every pass, or
  // (automatic) the grid while the crowd is dense.
  enum class Pair_Finder { automatic, lists, grid };
  Pair_Finder pair_finder = Pair_Finder::automatic;
  // Twice how far a body may stray before it gathers its pairs again: wider
  // means longer lists, narrower more gathering (0.8 suits a dense pile,
  // whose bodies are pushed about every pass).
  float pair_skin = 0.8f;
};
