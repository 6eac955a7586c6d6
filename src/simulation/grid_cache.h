// The grid rebuild's speed-up state: the record of the last write (which
// vision reads instead of the scattered cells), the scratch that lets a
// rebuild allocate nothing once grown, the put-off clear and the cells that
// hold deposits. GAME holds one; spatial_index.cpp and vision.cpp use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"

// What the last rebuild wrote, unit by unit in the order it wrote them:
// the record entered and the clamped rectangle of cells it was entered in
// (right < left when none). Exact when the rebuild started on a cleared
// grid and entered every unit in every cell of its rectangle; vision then
// reads this instead of walking the grid, as long as no other write came
// after.
struct Grid_Write {
  VARS* vars;
  int32_t left, right, bottom, top;
};

// Scratch of the rebuild, kept between ticks so that a rebuild allocates
// nothing once grown: the (cell, unit) pairs of one write in write order,
// the units, and the pairs ordered by where their cells lie in memory.
struct Grid_Rebuild_Scratch {
  std::vector<uint32_t> cell;   // cell index (x * map_Height + y) per pair
  std::vector<uint32_t> unit;   // the pair's unit, by write position
  std::vector<uint32_t> first;  // each unit's first pair, and the end
  std::vector<VARS*> vars;      // the units' records, in write order
  std::vector<uint8_t> entered, gatherable;
  std::vector<uint32_t> order, run_start;
  // The changed-cells lists are `cell` as `order` sorts it: the clear may
  // take that order once it has checked the lists still say the same.
  bool lists_ordered = false;
  // The put-off clear: the cells it has still to empty and where the grid
  // lay when it was put off.
  std::vector<int> cleared_x, cleared_y;
  MapCell* cleared_cells = nullptr;
  size_t cleared_count = 0;
  int cleared_width = 0, cleared_height = 0;
  // The last write's record, whether it wrote every unit into every cell
  // of its rectangle on an emptied grid, and the count of list changes
  // after it (any change since rules it out as a start).
  std::vector<Grid_Write> last_writes;
  std::vector<int> basis_x, basis_y;  // the changed-cells lists it left
  // Whether every unit in the cells is one of its entries, shown when it
  // began on an empty grid (and then the grid it wrote).
  bool listed_exactly = false;
  const MapCell* basis_cells = nullptr;
  size_t basis_count = 0;
  // Whether the last clear empties every cell that holds a unit, and the
  // count of list changes when it was made.
  bool clear_complete = false;
  uint64_t clear_changes = 0;
  bool basis_exact = false;
  uint64_t basis_changes = 0;
  // The cells whose lists change, listed and as one bit per cell.
  std::vector<uint32_t> dirty;
  std::vector<uint64_t> dirty_bits;
  // The entries the write makes into those cells, in write order.
  std::vector<uint32_t> push_cell, push_unit;
};

// The cells that may hold a deposit: every cell a deposit was stored in
// (cell stores are noted, see Noted_Pointer) since the grid was last
// looked over whole. From them the write knows which cells can be mined
// without reading the cells under every unit.
struct Deposit_Cells {
  const MapCell* cells = nullptr;  // the grid they were kept for
  size_t count = 0;
  int width = 0, height = 0;
  bool known = false;
  uint64_t noted = 0;            // the cell stores read up to
  const void* ring = nullptr;    // in the ring of this thread
  std::vector<uint32_t> listed;  // cell indices (x * map_Height + y)
  std::vector<uint64_t> listed_bits;
  std::vector<uint32_t> minable;  // of those, the ones a unit can mine now
  std::vector<uint64_t> minable_bits;
};

struct Grid_Cache {
  // The last rebuild's write, and what it was written over.
  std::vector<Grid_Write> writes;
  size_t writes_cells = 0;  // the changed-cells lists' length after it
  int32_t writes_width = 0, writes_height = 0;
  bool writes_exact = false;
  bool units_cleared = false;  // no unit listed since the last clear
  uint64_t other_writes = 0;   // clears and single writes, counted
  Grid_Rebuild_Scratch scratch;
  // The last write took over the put-off clear and left alone every list
  // that came out the same.
  bool write_kept_lists = false;
  // Changed cells beyond what stays in cache between emptying a cell and
  // writing it: from so many on, that write fetches each changed cell once.
  size_t fetch_once_cells = (size_t{256} << 10) / sizeof(MapCell);
  Deposit_Cells deposits;
};
