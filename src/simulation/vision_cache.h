// Vision's speed-up state: the compact picture of the grid taken once per
// pass and shared by all observers, the slots packed field by field, the
// runs the range test reads four at a time, and each observer's scratch.
// GAME holds one; vision.cpp uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/lanes.h"
#include "core/records.h"
#include "simulation/grid_cache.h"

// The cells listing a slot, and its rank in the last of them.
struct Vision_Box {
  int32_t left, bottom, right, top, cells, last_rank;
};

// What the range test reads of a run of entries, field by field and padded
// by four, so that a run is tested four at a time.
struct Vision_Run_Copy {
  std::vector<float> x, y, r;
  std::vector<int32_t> team;
  std::vector<VARS*> vars;
};

// A marked cell's building, floor and deposit.
struct Vision_Static {
  int32_t cx, cy, building, floor;  // slots, -1 = none
  Source* source;
};

// For observers with few units around: the units by blocks of 8 x 8
// cells (blocks column by column), each with what the look reads, field
// by field with four entries of padding, so that any run of them is read
// four at a time; and the statics by the same blocks. Such an observer
// gathers what it sees from a few runs and puts it in sweep order by
// where each is met.
struct Vision_Near {
  std::vector<float> x, y, radius;
  std::vector<int32_t> team, left, bottom, right, top;
  std::vector<uint32_t> slot;
  std::vector<int32_t> order;  // within a cell: the later written lower
};

// What one such look met, in the order met, with four entries of padding:
// where (the column and row within the sight rectangle, 15 bits each, in
// `cell`; the order within the cell in `order`), the slot (while the runs
// are read, the unit's entry in them, flags and all), and the flags.
struct Vision_Met {
  std::vector<int32_t> cell, order;
  std::vector<uint32_t> slot;
  std::vector<uint8_t> flag;
  std::vector<uint32_t> place;                         // in sweep order
  std::vector<std::pair<uint64_t, uint32_t>> sorting;  // (where, entry), for many
};

// Whether an observer's whole sight is read: a hero's (his screen, his
// building and repairing) and any builder's reach. Every other observer
// (aliens, turrets) is read for its enemies alone: in a crowd it looks at a
// picture of the other teams' units only, and keeps only its enemies.
inline bool Vision_Keeps_Whole_Sight(const VARS& o, const VARS* local_hero) {
  return o.player_Control || o.build_repair || (local_hero && o.index == local_hero->index);
}

struct Vision_Cache {
  // A compact picture of the grid, taken once per VISION pass and shared by
  // all observers (the cells do not change while vision runs): one bit per
  // cell that holds anything (column-major, 64 cells a word), for those
  // cells their units (and, in statics, their buildings, floors and
  // deposits), and every object met packed into a slot with what the range
  // test reads.
  std::vector<uint64_t> bits;
  std::vector<uint32_t> word_base;  // cells with a bit in the words before
  std::vector<size_t> cell_index;   // each marked cell's place in map_cells
  // Marked cell k's units (slots, in the cell's list from last to first) are
  // cell_units[start[k] .. start[k + 1]); the own lists hold only the
  // units whose lowest-left cell it is.
  std::vector<uint32_t> cell_start, cell_units;
  std::vector<uint32_t> cell_own_start, cell_own;
  std::vector<Vision_Box> boxes;  // per slot: the cells listing it
  bool own_lists = false;         // every unit is listed on a full rectangle
  bool cell_own_built = false;    // cell_own and its starts are filled
  // The slots, one array per field: the range test walks them in runs.
  std::vector<VARS*> slot_vars;
  std::vector<float> slot_x, slot_y, slot_r;
  std::vector<int32_t> slot_form, slot_team, slot_basic;
  std::vector<uint8_t> slot_body;
  // When the picture is taken from the rebuild's record, the units come
  // first among the slots, ordered by their lowest-left cell (columns, then
  // rows) and within it as that cell lists them; so the units first met in
  // any run of cells of one column are one run of slots.
  bool from_writes = false;         // slots laid out as above, no object twice
  std::vector<uint64_t> own_bits;   // the lowest-left cells, as bits
  std::vector<uint32_t> own_base;   // own cells in the words before
  std::vector<uint32_t> own_start;  // first unit slot of each own cell
  // Per marked cell, the units whose own row (or own column) it is.
  std::vector<uint32_t> row_first_start, row_first, row_cursor;
  std::vector<uint32_t> col_first_start, col_first, col_cursor;
  // The own-row lists again with what the range test reads of each entry,
  // side by side and padded by four: a column's cells follow one another
  // there, so a sight rectangle's left column above its corner is one run,
  // tested four at a time as the slots' runs are.
  Vision_Run_Copy row_copy;
  // The own-column lists once more, row by row (a row's cells left to
  // right, each entry with its column): a sight rectangle's bottom row right
  // of its corner is one run of them, tested before the columns are walked;
  // what it keeps waits there, with its flags, for its column.
  Vision_Run_Copy bottom_copy;
  std::vector<int32_t> bottom_col;
  std::vector<uint32_t> bottom_start;  // row y's run: [start[y], start[y + 1])
  std::vector<VARS*> bottom_kept;
  std::vector<int32_t> bottom_kept_col;
  std::vector<uint8_t> bottom_kept_flag;
  // The marked cells with a building, floor or deposit, column by column.
  std::vector<Vision_Static> statics, statics_sorted;  // the second: room for sorting
  std::vector<uint32_t> static_col;                    // column x's run: [col[x], col[x + 1])
  // The cells of the statics as they were read (column << 32 | row, the
  // top bit set for a building or floor there) when the order above and
  // the statics' blocks were last worked out, and that
  // order (for each place, the static read so many-th): while the statics
  // are read from the same cells in the same order (buildings seldom come
  // or go), both hold, and only the statics' slots are taken again.
  std::vector<uint64_t> statics_read_at;
  std::vector<uint32_t> statics_order;
  int32_t statics_order_width = -1, statics_order_height = -1;
  bool statics_order_kept = false;  // false: the above no longer describe the vectors
  std::vector<uint32_t> write_rank, write_slot, cursor;
  std::vector<uint8_t> out_flag;
  std::vector<uint32_t> enemy_at, reach_at;  // places among the kept slots
  std::vector<VARS*> seen;                   // the kept records
  Vision_Near near;
  std::vector<uint32_t> near_start, block_static_start, block_statics;
  // The statics with a building or floor, by the same blocks (places in
  // statics): the only ones an observer that sees no deposits reads (most
  // statics of the open world are bare deposits). Worked out with the
  // blocks, when the statics' cells, or which of them hold a building or
  // floor, change.
  std::vector<uint32_t> block_solid_start, block_solid;
  // The block_solid_start and blocks_high static_near was made from.
  std::vector<uint32_t> static_near_counts;
  int32_t static_near_high = 0;
  int32_t blocks_high = 0, unit_extent = 0;
  std::vector<uint8_t> static_near;  // per block: a building or floor within two blocks
  bool near_ok = false;
  Vision_Met met;
  // What the crowd observers gathered from blocks in this pass, before the
  // cells' unit lists were made, may add up to: a share of the picture's
  // slots, in percent (0: every crowd walks cells). Making the lists costs
  // about what gathering twice the map's units does.
  size_t few_crowd = 0, few_crowd_budget = 0, few_crowd_percent = 200;
  std::vector<std::pair<uint64_t, Source*>> met_sources;  // a hero's, by where met
  // The cells and their unit lists, made from the record only once a look
  // walks cells (most observers in a thin crowd never do).
  bool cell_lists_due = false;
  std::vector<uint64_t> static_read;  // cells read for statics, as bits
  std::vector<uint32_t> slot_mark;    // "already listed" per observer
  uint32_t observer_stamp = 0;
  std::vector<uint32_t> listed, gone;  // one observer's scratch
  // The observers in the order they are looked at: by strips of columns and
  // up each strip, so neighbours in the order read the same cells.
  std::vector<uint32_t> order, order_tmp, order_row, order_strip;
  std::vector<uint8_t> order_near;  // per observer: a static within two blocks
  uint64_t pass_stamp = 0;
  bool pass_open = false;
  // Test four at a time with the plain lanes even where SSE2 is there (the
  // same bits either way; tests run both).
  bool plain_lanes = Plain_Lanes_Asked();
  // A crowded pass looks at one picture per observing team, of the other
  // teams' units only, for the observers that keep only their enemies
  // (and one whole picture for the rest): an alien in a pile then tests
  // the few humans rather than the whole pile. Past `team_split_entries`
  // entries a look (what the last pass kept, on average), a pass splits;
  // 0 always, SIZE_MAX never.
  size_t team_split_entries = 32;
  size_t kept_last_pass = 0, looks_last_pass = 0;
  // A thin crowd splits too when what its observers read for their enemies
  // alone kept besides their enemies in the last whole pass (themselves
  // among it) outweighs what the split's pictures take: one per observing
  // team of the other teams' units, the statics and the map's blocks. A
  // world of aliens spread wide then looks at its few humans, while a
  // mission's handful of turrets and aliens looks at one picture.
  size_t unkept_last_pass = 0, split_cost_last_pass = 0;
  bool counting_unkept = false;         // a whole pass's looks are counted for the above
  uint64_t observing_teams = 0;         // bit team % 64 per team read for its enemies alone
  bool split_last_pass = false;         // the last pass looked by teams (for tests)
  bool enemies_only_last_pass = false;  // and its observers read for their enemies kept those alone
  bool enemies_only = false;            // the observers looking now keep their enemies alone
  uint32_t split_passes = 0;            // crowded passes in a row, split by teams
  std::vector<Grid_Write> all_writes;
  std::vector<Physics_Object*> whole_observers, team_observers;
  std::vector<int32_t> observer_teams;   // of team_observers, as they were listed
  std::vector<uint32_t> observer_order;  // room for sorting them by team
  // Where the looks of an observer that keeps only its enemies write the
  // rest (room shared by all of them, not kept).
  VARS_List unkept_objects, unkept_reach;
};
