// Vision: what each unit and finished turret sees this tick, the enemies
// among it, what lies within build-and-repair reach, and the deposits a hero
// sees; the local hero's view also decides what the screen shows.
//
// One picture of the grid serves the whole pass. When the rebuild's record
// still describes the cells, the picture comes from it (no walk over the
// scattered cells) and lays the units out by their lowest-left cell, so an
// observer meets each unit once without any "already listed?" test: one
// with few units around (a hero too, deposits and all) gathers them from
// blocks and sorts them into sweep order; one in a crowd walks runs of
// slots column by column, four at a time (its left column and bottom row,
// where units from outside the rectangle are met, from copies of the cells'
// lists laid out so that each is one run too), and only then are the cells'
// unit lists made (until they are, the first few crowd observers of a pass
// gather from blocks too, so that a lone crowd does not pay for a map's
// lists). Heroes in a crowd, and pictures taken from the cells themselves,
// use the marked sweep.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/game.h"
#include "core/lanes.h"
#include "simulation/grid_cache.h"
#include "simulation/grid_sweep.h"
#include "simulation/vision_cache.h"

namespace {
// Bit count without relying on the POPCNT instruction (the build targets
// the baseline instruction set, where std::popcount is a library call).
inline uint32_t Bits_Set(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

// Bits lo to hi (inclusive) of a word.
inline uint64_t Bit_Range(int lo, int hi) {
  return (~uint64_t{0} << lo) & (~uint64_t{0} >> (63 - hi));
}

// A bitmap of cells, `words` words a column: for each word, the bits set in
// the words before it (the total at the end), so that a set cell's rank
// among all is one count within its own word. Returns the total.
uint32_t Count_Bits_Before(const std::vector<uint64_t>& bits, size_t nw,
                           std::vector<uint32_t>& base) {
  base.resize(nw + 1);
  uint32_t count = 0;
  for (size_t i = 0; i < nw; ++i) {
    base[i] = count;
    count += Bits_Set(bits[i]);
  }
  base[nw] = count;
  return count;
}

// How many set cells come before cell (cx, cy) in sweep order.
inline uint32_t Rank_of_Cell(const std::vector<uint64_t>& bits, const std::vector<uint32_t>& base,
                             size_t words, int cx, int cy) {
  const size_t i = static_cast<size_t>(cx) * words + (static_cast<unsigned>(cy) >> 6);
  return base[i] + Bits_Set(bits[i] & ((uint64_t{1} << (cy & 63)) - 1));
}

void Clear_Slots(GAME& g) {
  g.vision_cache->slot_vars.clear();
  g.vision_cache->slot_x.clear();
  g.vision_cache->slot_y.clear();
  g.vision_cache->slot_r.clear();
  g.vision_cache->slot_form.clear();
  g.vision_cache->slot_team.clear();
  g.vision_cache->slot_basic.clear();
  g.vision_cache->slot_body.clear();
}

void Fill_Slot(GAME& g, size_t s, VARS* t) {
  g.vision_cache->slot_vars[s] = t;
  g.vision_cache->slot_team[s] = t->team;
  g.vision_cache->slot_basic[s] = t->basic_Type;
  const Physics_Object* b = t->physics_Object;
  g.vision_cache->slot_body[s] = b != nullptr;
  g.vision_cache->slot_x[s] = b ? b->x : 0;
  g.vision_cache->slot_y[s] = b ? b->y : 0;
  g.vision_cache->slot_r[s] = b ? b->radius : 0;
  g.vision_cache->slot_form[s] = b ? b->rigid_body_form : 0;
  t->vision_slot_pass = g.vision_cache->pass_stamp;
  t->vision_slot = static_cast<int32_t>(s);
}

void Resize_Slots(GAME& g, size_t n) {
  g.vision_cache->slot_vars.resize(n);
  g.vision_cache->slot_x.resize(n);
  g.vision_cache->slot_y.resize(n);
  g.vision_cache->slot_r.resize(n);
  g.vision_cache->slot_form.resize(n);
  g.vision_cache->slot_team.resize(n);
  g.vision_cache->slot_basic.resize(n);
  g.vision_cache->slot_body.resize(n);
}

int32_t Add_Slot(GAME& g, VARS* t) {
  const size_t s = g.vision_cache->slot_vars.size();
  Resize_Slots(g, s + 1);
  Fill_Slot(g, s, t);
  return static_cast<int32_t>(s);
}

// Both corner tests of a square: any corner of the square of half side r
// centred (dx, dy) away within reach, in the fixed corner order.
inline bool Corner_Within(float dx, float dy, float r, float reach) {
  const float corners[4][2] = {
      {dx - r, dy - r}, {dx + r, dy + r}, {dx - r, dy + r}, {dx + r, dy - r}};
  const float reach_sqr = reach * reach;
  for (const auto& c : corners)
    if (c[0] * c[0] + c[1] * c[1] <= reach_sqr) return true;
  return false;
}

// What the range test makes of a building or floor slot: -1 when it is out
// of sight, else bit 0 for an enemy and bit 1 for within build-and-repair
// reach. A slot without a body is in sight and neither.
inline int Static_Flags(const GAME& g, int32_t s, float x, float y, float v, float br,
                        int32_t team) {
  if (!g.vision_cache->slot_body[s]) return 0;
  const float dx = x - g.vision_cache->slot_x[s], dy = y - g.vision_cache->slot_y[s],
              tr = g.vision_cache->slot_r[s];
  const bool enemy = g.vision_cache->slot_team[s] != team;
  if (g.vision_cache->slot_form[s] == circle) {
    const float d_sqr = dx * dx + dy * dy;
    if (!(d_sqr <= (v + tr) * (v + tr))) return -1;
    return static_cast<int>(enemy) | ((d_sqr <= (br + tr) * (br + tr)) << 1);
  }
  if (g.vision_cache->slot_form[s] == square) {
    if (!Corner_Within(dx, dy, tr, v)) return -1;
    return enemy ? 1 : (Corner_Within(dx, dy, tr, br) ? 2 : 0);
  }
  return 0;
}

// Appends, walking `seen` from its last entry to its first, the entries
// flagged as enemies (bit 0) to one list and those within build-and-repair
// reach (bit 1) to the other. Few entries are flagged in a crowd: the flags
// are read eight at a time and only the set ones are visited.
void Vision_Append_Flagged(VARS_List& enemies, VARS_List& reach, VARS* const* seen,
                           const uint8_t* flag, size_t n) {
  size_t k = n;
  for (; k >= 8; k -= 8) {
    uint64_t word;
    std::memcpy(&word, flag + k - 8, sizeof word);
    if (!(word & 0x0303030303030303ULL)) continue;
    for (int i = 7; i >= 0; --i) {
      const uint8_t f = static_cast<uint8_t>(word >> (8 * i));
      if (f & 1) enemies.push_back(seen[k - 8 + static_cast<size_t>(i)]);
      if (f & 2) reach.push_back(seen[k - 8 + static_cast<size_t>(i)]);
    }
  }
  while (k-- > 0) {
    if (flag[k] & 1) enemies.push_back(seen[k]);
    if (flag[k] & 2) reach.push_back(seen[k]);
  }
}

// One observer's kept records in sweep order, with the places among them
// of those the range test lists again as enemies and of those within
// build-and-repair reach. Every entry is written whether it is kept or not,
// so that no branch hangs on the tests.
struct Vision_Out {
  VARS** seen;
  uint32_t *enemy_at, *reach_at;
  size_t n = 0, n_enemy = 0, n_reach = 0;
  void Put(VARS* t, unsigned keep, unsigned enemy, unsigned near) {
    seen[n] = t;
    enemy_at[n_enemy] = static_cast<uint32_t>(n);
    reach_at[n_reach] = static_cast<uint32_t>(n);
    n_enemy += keep & enemy;
    n_reach += keep & near;
    n += keep;
  }
  // The four records from `from`, kept where `mask` has their bit, none
  // listed again.
  void Put_Kept(VARS* const* from, unsigned mask) {
    if (mask == 0xFu) {
      std::memcpy(seen + n, from, 4 * sizeof(VARS*));
      n += 4;
      return;
    }
    for (unsigned i = 0; i < 4; ++i) {
      seen[n] = from[i];
      n += (mask >> i) & 1u;
    }
  }
};

// The range test of one unit slot.
inline void Vision_Test_Unit(const float* sx, const float* sy, const float* sr,
                             const int32_t* steam, VARS* const* svars, uint32_t s, float x, float y,
                             float v, float br, int32_t team, Vision_Out& w) {
  const float dx = x - sx[s], dy = y - sy[s];
  const float d_sqr = dx * dx + dy * dy;
  const float reach = v + sr[s], work = br + sr[s];
  w.Put(svars[s], d_sqr <= reach * reach, steam[s] != team, d_sqr <= work * work);
}

// The range test's lanes for four units from arrays side by side: each
// one's squared distance from (x, y) and the squared sums of its radius
// with the sight and with the build-and-repair reach, as the single test
// works them out. The differences are taken the other way round (a
// rounded difference changes only its sign, which the square drops): the
// loaded lanes are then overwritten in place, with no copy of x and y to
// make, and no spill of the loads where the look runs short of registers.
template <class F>
struct Range_Lanes {
  F d_sqr, reach_sqr, work_sqr;
};
template <class F>
[[gnu::always_inline]] inline Range_Lanes<F> Range_Lanes_at(const float* sx, const float* sy,
                                                            const float* sr, F x, F y, F v, F br) {
  const F dx = F::Load(sx) - x, dy = F::Load(sy) - y;
  const F r = F::Load(sr);
  const F reach = v + r, work = br + r;
  return {dx * dx + dy * dy, reach * reach, work * work};
}

// The range test over [a, b) four a step (lanes past b read, never kept).
template <class F>
[[gnu::always_inline]] inline void Vision_Test_Lanes(const float* sx, const float* sy,
                                                     const float* sr, const int32_t* steam,
                                                     VARS* const* svars, uint32_t a, uint32_t b,
                                                     float x, float y, float v, float br,
                                                     int32_t team, Vision_Out& w) {
  using I = typename F::I;
  const F vx = F::Set(x), vy = F::Set(y), vv = F::Set(v), vbr = F::Set(br);
  const I vteam = I::Set(team);
  for (; a < b; a += 4) {
    const Range_Lanes<F> t = Range_Lanes_at(sx + a, sy + a, sr + a, vx, vy, vv, vbr);
    const unsigned lanes = b - a >= 4 ? 0xFu : (1u << (b - a)) - 1u;
    const unsigned in = lanes & static_cast<unsigned>(Bits(t.d_sqr <= t.reach_sqr));
    const unsigned near = static_cast<unsigned>(Bits(t.d_sqr <= t.work_sqr));
    const unsigned other = ~static_cast<unsigned>(Bits(I::Load(steam + a) == vteam));
    if (in & (other | near)) {
      for (unsigned i = 0; i < 4; ++i)
        w.Put(svars[a + i], (in >> i) & 1u, (other >> i) & 1u, (near >> i) & 1u);
    } else {
      // None of the four kept is an enemy or within reach (most of a crowd
      // of one team): only the kept records are written.
      w.Put_Kept(svars + a, in);
    }
  }
}

// The range test over a run of units [a, b) of arrays side by side (the
// slots, or a copy of some of them): four a step, SSE2 lanes where there
// are unless `plain` asks for the plain ones, with the same operations per
// lane as the single test. The last step's lanes past b are read, never
// kept: `readable`, the arrays' length, must reach three past b, else the
// run is tested one by one.
// Always inlined: out of line, its one or two calls a column cost a call's
// setup each and sent the look's counters of what it kept through memory.
[[gnu::always_inline]] inline void Vision_Test_Run(const float* sx, const float* sy,
                                                   const float* sr, const int32_t* steam,
                                                   VARS* const* svars, uint32_t a, uint32_t b,
                                                   uint32_t readable, float x, float y, float v,
                                                   float br, int32_t team, bool plain,
                                                   Vision_Out& w) {
  if (b + 3 < readable) {
#ifdef BRUMVALE_SSE2_LANES
    if (!plain)
      return Vision_Test_Lanes<sse2_lanes::F>(sx, sy, sr, steam, svars, a, b, x, y, v, br, team, w);
#endif
    (void)plain;
    return Vision_Test_Lanes<plain_lanes::F>(sx, sy, sr, steam, svars, a, b, x, y, v, br, team, w);
  }
  for (; a < b; ++a) Vision_Test_Unit(sx, sy, sr, steam, svars, a, x, y, v, br, team, w);
}

// A copy of n entries and four of padding that no test keeps.
void Size_Copy(Vision_Run_Copy& c, size_t n) {
  c.x.assign(n + 4, 0);
  c.y.assign(n + 4, 0);
  c.r.assign(n + 4, 0);
  c.team.assign(n + 4, 0);
  c.vars.assign(n + 4, nullptr);
}

inline void Copy_Slot(const GAME& g, uint32_t s, Vision_Run_Copy& c, size_t at) {
  c.x[at] = g.vision_cache->slot_x[s];
  c.y[at] = g.vision_cache->slot_y[s];
  c.r[at] = g.vision_cache->slot_r[s];
  c.team[at] = g.vision_cache->slot_team[s];
  c.vars[at] = g.vision_cache->slot_vars[s];
}

// Copies what the range test reads of each unit in `list` side by side.
void Copy_for_Runs(const GAME& g, const std::vector<uint32_t>& list, Vision_Run_Copy& c) {
  Size_Copy(c, list.size());
  for (size_t k = 0; k < list.size(); ++k) Copy_Slot(g, list[k], c, k);
}

// The range test over entries [a, b) of a copy, as Vision_Test_Run makes
// it, each kept entry set aside with its column and its flags (bit 0 an
// enemy, bit 1 within build-and-repair reach). The copy's padding covers
// the last step; up to three entries past what is kept are written.
template <class F>
size_t Vision_Test_Aside_Lanes(const Vision_Run_Copy& c, const int32_t* col, uint32_t a, uint32_t b,
                               float x, float y, float v, float br, int32_t team, VARS** kept,
                               int32_t* kept_col, uint8_t* kept_flag) {
  using I = typename F::I;
  size_t m = 0;
  const F vx = F::Set(x), vy = F::Set(y), vv = F::Set(v), vbr = F::Set(br);
  const I vteam = I::Set(team);
  for (; a < b; a += 4) {
    const Range_Lanes<F> t =
        Range_Lanes_at(c.x.data() + a, c.y.data() + a, c.r.data() + a, vx, vy, vv, vbr);
    const unsigned lanes = b - a >= 4 ? 0xFu : (1u << (b - a)) - 1u;
    const unsigned in = lanes & static_cast<unsigned>(Bits(t.d_sqr <= t.reach_sqr));
    const unsigned near = static_cast<unsigned>(Bits(t.d_sqr <= t.work_sqr));
    const unsigned other = ~static_cast<unsigned>(Bits(I::Load(c.team.data() + a) == vteam));
    for (unsigned i = 0; i < 4; ++i) {
      kept[m] = c.vars[a + i];
      kept_col[m] = col[a + i];
      kept_flag[m] = static_cast<uint8_t>(((other >> i) & 1u) | (((near >> i) & 1u) << 1));
      m += (in >> i) & 1u;
    }
  }
  return m;
}
// Out of line: once per look, and kept out of the looks' inlining budget.
[[gnu::noinline]] size_t Vision_Test_Aside(const Vision_Run_Copy& c, const int32_t* col, uint32_t a,
                                           uint32_t b, float x, float y, float v, float br,
                                           int32_t team, bool plain, VARS** kept, int32_t* kept_col,
                                           uint8_t* kept_flag) {
#ifdef BRUMVALE_SSE2_LANES
  if (!plain)
    return Vision_Test_Aside_Lanes<sse2_lanes::F>(c, col, a, b, x, y, v, br, team, kept, kept_col,
                                                  kept_flag);
#endif
  (void)plain;
  return Vision_Test_Aside_Lanes<plain_lanes::F>(c, col, a, b, x, y, v, br, team, kept, kept_col,
                                                 kept_flag);
}

// The blocks within two of one holding a building or floor, from the
// blocks' counts.
void Mark_Static_Near(Vision_Cache& vc, int32_t bw, int32_t bh) {
  const size_t blocks = static_cast<size_t>(bw) * static_cast<size_t>(bh);
  vc.static_near.assign(blocks, 0);
  for (size_t b = 0; b < blocks; ++b) {
    if (vc.block_solid_start[b + 1] == vc.block_solid_start[b]) continue;
    const int32_t sx = static_cast<int32_t>(b / static_cast<size_t>(bh));
    const int32_t sy = static_cast<int32_t>(b % static_cast<size_t>(bh));
    for (int32_t bx = std::max(sx - 2, 0); bx <= std::min(sx + 2, bw - 1); ++bx)
      for (int32_t by = std::max(sy - 2, 0); by <= std::min(sy + 2, bh - 1); ++by)
        vc.static_near[static_cast<size_t>(bx) * bh + by] = 1;
  }
}

// A static's cell as one number, in the statics' order (column, then row),
// with the top bit set where it holds a building or floor (cells are far
// fewer than 2^31 columns wide): read in the same order, the same keys mean
// the same cells holding the same kinds.
constexpr uint64_t static_solid_bit = uint64_t{1} << 63;
inline uint64_t Static_Cell_Key(const Vision_Static& st) {
  const uint64_t solid = st.building >= 0 || st.floor >= 0 ? static_solid_bit : 0;
  return solid | uint64_t{static_cast<uint32_t>(st.cx)} << 32 | static_cast<uint32_t>(st.cy);
}

template <class List>
void Give_Back_Room(List& l) {
  if (l.capacity() > 64 && l.capacity() > 4 * l.size()) l.shrink_to_fit();
}

// A list sized to n entries that are all overwritten next. Shrinking only
// moves its end, kept in line: the looks size a list once per observer.
[[gnu::always_inline]] inline void Size_List(VARS_List& l, size_t n) {
  if (n <= l.size())
    l.erase(l.begin() + static_cast<std::ptrdiff_t>(n), l.end());
  else
    l.resize(n);
}

// The observer's lists from what its look kept: objects_in_Vision in sweep
// order, then the range test's enemies and reach entries, from the last
// kept to the first, each list grown once and written through a pointer.
void Vision_Write_Lists(VARS& o, const Vision_Out& w) {
  Size_List(o.objects_in_Vision, w.n);
  VARS** seen = o.objects_in_Vision.data();
  if (w.n) std::memcpy(seen, w.seen, w.n * sizeof(VARS*));
  auto append = [&](VARS_List& list, const uint32_t* at, size_t count) {
    const size_t base = list.size();
    Size_List(list, base + count);
    VARS** to = list.data() + base;
    for (size_t j = 0; j < count; ++j) to[j] = w.seen[at[count - 1 - j]];
  };
  append(o.enemies_in_Vision, w.enemy_at, w.n_enemy);
  append(o.objects_in_Build_Repair_Range, w.reach_at, w.n_reach);
}
}  // namespace

void GAME::Vision_Take_Grid_Picture() {
  Vision_Cache& vc = *vision_cache;
  vc.pass_stamp = Next_Query_Stamp();
  if (!Grid_Writes_Current() || !Vision_Picture_from_Writes()) {
    // A failed attempt has stamped records: start a fresh pass.
    vc.pass_stamp = Next_Query_Stamp();
    Vision_Picture_from_Cells();
  }
  vc.slot_mark.assign(vc.slot_vars.size(), 0);
  vc.observer_stamp = 0;
  vc.few_crowd = 0;
  vc.few_crowd_budget = vc.slot_vars.size() * vc.few_crowd_percent / 100;
  if (vc.listed.size() < vc.slot_vars.size()) vc.listed.resize(vc.slot_vars.size());
  if (vc.out_flag.size() < vc.slot_vars.size()) vc.out_flag.resize(vc.slot_vars.size());
}

bool GAME::Vision_Picture_from_Writes() {
  Grid_Cache& gc = *grid_cache;
  Vision_Cache& vc = *vision_cache;
  const int w = map_Width, h = map_Height;
  if (w <= 0 || h <= 0) return false;
  const size_t words = (static_cast<size_t>(h) + 63) / 64;
  const size_t nw = static_cast<size_t>(w) * words;
  const uint64_t pass = vc.pass_stamp;
  const size_t n = gc.writes.size();
  vc.own_bits.assign(nw, 0);
  // Each unit's lowest-left cell. The cells of the whole rectangles, and
  // the lists of what each holds, wait until a look needs them.
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    vc.own_bits[static_cast<size_t>(gw.left) * words + (static_cast<unsigned>(gw.bottom) >> 6)] |=
        uint64_t{1} << (gw.bottom & 63);
  }
  const uint32_t own_count = Count_Bits_Before(vc.own_bits, nw, vc.own_base);

  // The unit slots: sorted on the lowest-left cell, and within one cell the
  // last written first, as the cell lists them from its last entry.
  vc.own_start.assign(static_cast<size_t>(own_count) + 1, 0);
  vc.write_rank.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) {
      vc.write_rank[k] = UINT32_MAX;
      continue;
    }
    const uint32_t rank = Rank_of_Cell(vc.own_bits, vc.own_base, words, gw.left, gw.bottom);
    vc.write_rank[k] = rank;
    ++vc.own_start[rank + 1];
  }
  for (uint32_t i = 1; i <= own_count; ++i) vc.own_start[i] += vc.own_start[i - 1];
  const uint32_t units = vc.own_start[own_count];
  vc.cursor.assign(vc.own_start.begin(), vc.own_start.end());
  Clear_Slots(*this);
  Resize_Slots(*this, units);
  vc.write_slot.resize(n);
  bool packed = true;
  for (size_t k = n; k-- > 0;) {
    // The bodies and records are scattered: fetch them a little ahead.
    if (k >= 8) __builtin_prefetch(&gc.writes[k - 8].vars->vision_slot_pass, 1);
    if (k >= 4 && gc.writes[k - 4].vars->physics_Object)
      __builtin_prefetch(gc.writes[k - 4].vars->physics_Object);
    const uint32_t rank = vc.write_rank[k];
    if (rank == UINT32_MAX) continue;
    const Grid_Write& gw = gc.writes[k];
    VARS* t = gw.vars;
    // One record under two bodies: its cells are not one rectangle.
    if (t->vision_slot_pass == pass) return false;
    const uint32_t s = vc.cursor[rank]++;
    vc.write_slot[k] = s;
    Fill_Slot(*this, s, t);
    // The packed look tests every unit as a circle.
    if (vc.slot_form[s] != circle) packed = false;
  }

  // Buildings, floors and deposits, read from their cells.
  vc.statics.clear();
  auto static_slot = [&](VARS* t) -> int32_t {
    if (!t) return -1;
    if (t->vision_slot_pass == pass) {
      packed = false;  // met twice, or also a unit: only the marks sort that out
      return t->vision_slot;
    }
    return Add_Slot(*this, t);
  };
  vc.static_read.assign(nw, 0);  // cells read already
  auto read_cell = [&](int cx, int cy) {
    if (!In_Map(cx, cy)) return;
    uint64_t& word =
        vc.static_read[static_cast<size_t>(cx) * words + (static_cast<unsigned>(cy) >> 6)];
    const uint64_t bit = uint64_t{1} << (cy & 63);
    if (word & bit) return;
    word |= bit;
    const MapCell& cell = map(cx, cy);
    const int32_t b = static_slot(cell.building), f = static_slot(cell.floor);
    if (b >= 0 || f >= 0 || cell.source) vc.statics.push_back({cx, cy, b, f, cell.source});
  };
  for (const VARS* b : buildings_DATA) {
    if (!b) continue;
    const size_t m = std::min(b->object_on_Map_X.size(), b->object_on_Map_Y.size());
    for (size_t k = 0; k < m; ++k) read_cell(b->object_on_Map_X[k], b->object_on_Map_Y[k]);
  }
  for (const Source* s : sources_DATA)
    if (s) read_cell(s->mapX, s->mapY);
  // Column by column, and up each column: each cell is listed once, so
  // the order is that of the cells, the same whenever the same cells are
  // read in the same order.
  const size_t ns = vc.statics.size();
  bool same_cells = vc.statics_order_kept && vc.statics_order_width == w &&
                    vc.statics_order_height == h && vc.statics_read_at.size() == ns;
  for (size_t i = 0; same_cells && i < ns; ++i)
    same_cells = vc.statics_read_at[i] == Static_Cell_Key(vc.statics[i]);
  if (!same_cells) {
    vc.statics_read_at.resize(ns);
    for (size_t i = 0; i < ns; ++i) vc.statics_read_at[i] = Static_Cell_Key(vc.statics[i]);
    vc.statics_order.resize(ns);
    for (size_t i = 0; i < ns; ++i) vc.statics_order[i] = static_cast<uint32_t>(i);
    std::sort(vc.statics_order.begin(), vc.statics_order.end(), [&](uint32_t a, uint32_t b) {
      return (vc.statics_read_at[a] & ~static_solid_bit) <
             (vc.statics_read_at[b] & ~static_solid_bit);
    });
    Vision_Index_Statics();
  }
  vc.statics_sorted.resize(ns);
  for (size_t i = 0; i < ns; ++i) vc.statics_sorted[i] = vc.statics[vc.statics_order[i]];
  vc.statics.swap(vc.statics_sorted);

  // The units and statics by blocks, for the observers with few around.
  const int32_t bw = (w + 7) / 8, bh = (h + 7) / 8;
  const size_t blocks = static_cast<size_t>(bw) * static_cast<size_t>(bh);
  vc.blocks_high = bh;
  vc.near_ok = w < (1 << 20) && h < (1 << 20) && n < (size_t{1} << 23);
  vc.near_start.assign(blocks + 1, 0);
  int32_t extent = 0;
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    ++vc.near_start[static_cast<size_t>(gw.left / 8) * bh + gw.bottom / 8 + 1];
    extent = std::max({extent, gw.right - gw.left, gw.top - gw.bottom});
  }
  vc.unit_extent = extent;
  for (size_t b = 1; b <= blocks; ++b) vc.near_start[b] += vc.near_start[b - 1];
  vc.cursor.assign(vc.near_start.begin(), vc.near_start.end() - 1);
  Vision_Near& near = vc.near;
  for (auto* field : {&near.left, &near.bottom, &near.right, &near.top, &near.team, &near.order})
    field->resize(units + 4);
  near.x.resize(units + 4);
  near.y.resize(units + 4);
  near.radius.resize(units + 4);
  near.slot.resize(units + 4);
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    const uint32_t s = vc.write_slot[k];
    const uint32_t i = vc.cursor[static_cast<size_t>(gw.left / 8) * bh + gw.bottom / 8]++;
    near.x[i] = vc.slot_x[s];
    near.y[i] = vc.slot_y[s];
    near.radius[i] = vc.slot_r[s];
    near.team[i] = vc.slot_team[s];
    near.slot[i] = s;
    near.order[i] = static_cast<int32_t>(0x7FFFFFu - k);
    near.left[i] = gw.left;
    near.bottom[i] = gw.bottom;
    near.right[i] = gw.right;
    near.top[i] = gw.top;
  }
  if (!same_cells) {
    vc.block_static_start.assign(blocks + 1, 0);
    for (const Vision_Static& st : vc.statics)
      ++vc.block_static_start[static_cast<size_t>(st.cx / 8) * bh + st.cy / 8 + 1];
    for (size_t b = 1; b <= blocks; ++b) vc.block_static_start[b] += vc.block_static_start[b - 1];
    vc.cursor.assign(vc.block_static_start.begin(), vc.block_static_start.end() - 1);
    vc.block_statics.resize(vc.statics.size());
    for (size_t i = 0; i < vc.statics.size(); ++i) {
      const Vision_Static& st = vc.statics[i];
      vc.block_statics[vc.cursor[static_cast<size_t>(st.cx / 8) * bh + st.cy / 8]++] =
          static_cast<uint32_t>(i);
    }
    vc.statics_order_width = w;
    vc.statics_order_height = h;
    vc.statics_order_kept = true;
  }
  if (!same_cells) {
    // The buildings and floors by blocks, in the blocks' order of statics.
    vc.block_solid_start.resize(blocks + 1);
    vc.block_solid.clear();
    const uint32_t* start = vc.block_static_start.data();
    for (size_t b = 0; b < blocks; ++b) {
      vc.block_solid_start[b] = static_cast<uint32_t>(vc.block_solid.size());
      for (uint32_t i = start[b]; i < start[b + 1]; ++i) {
        const Vision_Static& st = vc.statics[vc.block_statics[i]];
        if (st.building >= 0 || st.floor >= 0) vc.block_solid.push_back(vc.block_statics[i]);
      }
    }
    vc.block_solid_start[blocks] = static_cast<uint32_t>(vc.block_solid.size());
    // The blocks within two of one with a building or floor: where an
    // observer will likely read its weapon (only a guess for fetching).
    // Marked once per block that holds any (a base's floor puts dozens of
    // them in one block), and kept while the blocks' counts stay as they
    // were (buildings seldom come or go).
    if (vc.static_near.size() != blocks || vc.static_near_high != bh ||
        vc.static_near_counts != vc.block_solid_start) {
      vc.static_near_counts = vc.block_solid_start;
      vc.static_near_high = bh;
      Mark_Static_Near(vc, bw, bh);
    }
  }

  vc.own_lists = true;
  vc.cell_own_built = false;
  vc.from_writes = packed;
  vc.cell_lists_due = true;
  return true;
}

// The rest of the picture taken from the rebuild's record, for the looks
// that walk cells: every cell of every unit's rectangle and every cell with
// a building, floor or deposit marked, and the cells' unit lists.
void GAME::Vision_Picture_Cell_Lists() {
  Grid_Cache& gc = *grid_cache;
  Vision_Cache& vc = *vision_cache;
  vc.cell_lists_due = false;
  const int h = map_Height;
  const size_t words = (static_cast<size_t>(h) + 63) / 64;
  const size_t nw = static_cast<size_t>(map_Width) * words;
  const size_t n = gc.writes.size();
  vc.bits.assign(nw, 0);
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    const int w0 = gw.bottom >> 6, w1 = gw.top >> 6;
    for (int cx = gw.left; cx <= gw.right; ++cx) {
      uint64_t* column = vc.bits.data() + static_cast<size_t>(cx) * words;
      for (int wi = w0; wi <= w1; ++wi)
        column[wi] |= Bit_Range(wi == w0 ? gw.bottom & 63 : 0, wi == w1 ? gw.top & 63 : 63);
    }
  }
  for (const Vision_Static& st : vc.statics)
    vc.bits[static_cast<size_t>(st.cx) * words + (static_cast<unsigned>(st.cy) >> 6)] |=
        uint64_t{1} << (st.cy & 63);
  const uint32_t count = Count_Bits_Before(vc.bits, nw, vc.word_base);

  // The cells' unit lists, each from its last written unit to its first.
  // With each cell's whole list, the part of it first met there by a sweep
  // whose left column or bottom row the cell lies on: the units whose own
  // row, or own column, it is (in the same order).
  vc.cell_start.assign(static_cast<size_t>(count) + 1, 0);
  vc.row_first_start.assign(static_cast<size_t>(count) + 1, 0);
  vc.col_first_start.assign(static_cast<size_t>(count) + 1, 0);
  uint32_t* start = vc.cell_start.data();
  uint32_t* row_start = vc.row_first_start.data();
  uint32_t* col_start = vc.col_first_start.data();
  for (size_t k = 0; k < n; ++k) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    const int rows = gw.top - gw.bottom + 1;
    for (int cx = gw.left; cx <= gw.right; ++cx) {
      // A rectangle's cells in one column are consecutive among the marked.
      const uint32_t r0 = Rank_of_Cell(vc.bits, vc.word_base, words, cx, gw.bottom);
      for (int j = 0; j < rows; ++j) ++start[r0 + j + 1];
      ++row_start[r0 + 1];
      if (cx == gw.left)
        for (int j = 0; j < rows; ++j) ++col_start[r0 + j + 1];
    }
  }
  for (uint32_t i = 1; i <= count; ++i) {
    start[i] += start[i - 1];
    row_start[i] += row_start[i - 1];
    col_start[i] += col_start[i - 1];
  }
  vc.cell_units.resize(start[count]);
  vc.row_first.resize(row_start[count]);
  vc.col_first.resize(col_start[count]);
  vc.cursor.assign(vc.cell_start.begin(), vc.cell_start.end() - 1);
  vc.row_cursor.assign(vc.row_first_start.begin(), vc.row_first_start.end() - 1);
  vc.col_cursor.assign(vc.col_first_start.begin(), vc.col_first_start.end() - 1);
  for (size_t k = n; k-- > 0;) {
    const Grid_Write& gw = gc.writes[k];
    if (gw.right < gw.left) continue;
    const uint32_t s = vc.write_slot[k];
    const int rows = gw.top - gw.bottom + 1;
    for (int cx = gw.left; cx <= gw.right; ++cx) {
      const uint32_t r0 = Rank_of_Cell(vc.bits, vc.word_base, words, cx, gw.bottom);
      for (int j = 0; j < rows; ++j) vc.cell_units[vc.cursor[r0 + j]++] = s;
      vc.row_first[vc.row_cursor[r0]++] = s;
      if (cx == gw.left)
        for (int j = 0; j < rows; ++j) vc.col_first[vc.col_cursor[r0 + j]++] = s;
    }
  }
  Copy_for_Runs(*this, vc.row_first, vc.row_copy);

  // The own-column lists row by row, each row's cells left to right.
  auto each_marked = [&](auto&& f) {
    uint32_t rank = 0;
    for (size_t i = 0; i < nw; ++i) {
      const int cx = static_cast<int>(i / words), y0 = static_cast<int>(i % words) * 64;
      for (uint64_t bits = vc.bits[i]; bits; bits &= bits - 1, ++rank)
        f(cx, y0 + std::countr_zero(bits), rank);
    }
  };
  vc.bottom_start.assign(static_cast<size_t>(h) + 1, 0);
  each_marked([&](int, int cy, uint32_t rank) {
    vc.bottom_start[static_cast<size_t>(cy) + 1] += col_start[rank + 1] - col_start[rank];
  });
  for (int cy = 0; cy < h; ++cy) vc.bottom_start[cy + 1] += vc.bottom_start[cy];
  const size_t entries = vc.bottom_start[static_cast<size_t>(h)];
  Size_Copy(vc.bottom_copy, entries);
  vc.bottom_col.assign(entries + 4, 0);
  vc.bottom_kept.assign(entries + 4, nullptr);
  vc.bottom_kept_col.assign(entries + 4, 0);
  vc.bottom_kept_flag.assign(entries + 4, 0);
  vc.cursor.assign(vc.bottom_start.begin(), vc.bottom_start.end() - 1);
  each_marked([&](int cx, int cy, uint32_t rank) {
    for (uint32_t k = col_start[rank]; k < col_start[rank + 1]; ++k) {
      const uint32_t at = vc.cursor[static_cast<size_t>(cy)]++;
      Copy_Slot(*this, vc.col_first[k], vc.bottom_copy, at);
      vc.bottom_col[at] = cx;
    }
  });
}

void GAME::Vision_Index_Statics() {
  Vision_Cache& vc = *vision_cache;
  const int w = std::max(map_Width, 0);
  vc.static_col.assign(static_cast<size_t>(w) + 1, 0);
  for (const Vision_Static& st : vc.statics) ++vc.static_col[static_cast<size_t>(st.cx) + 1];
  for (int cx = 0; cx < w; ++cx) vc.static_col[cx + 1] += vc.static_col[cx];
}

void GAME::Vision_Picture_from_Cells() {
  Vision_Cache& vc = *vision_cache;
  vc.statics_order_kept = false;  // its statics and their blocks are laid out anew
  vc.from_writes = false;
  vc.cell_lists_due = false;
  vc.static_near.clear();
  vc.cell_own_built = false;
  vc.cell_units.clear();
  vc.cell_own.clear();
  vc.statics.clear();
  vc.cell_start.assign(1, 0);
  vc.cell_own_start.assign(1, 0);
  Clear_Slots(*this);
  const int w = std::max(map_Width, 0), h = std::max(map_Height, 0);
  const size_t words = (static_cast<size_t>(h) + 63) / 64;
  const size_t nw = static_cast<size_t>(w) * words;
  vc.bits.assign(nw, 0);
  vc.word_base.assign(nw + 1, 0);
  Vision_Index_Statics();
  if (w == 0 || h == 0) {
    vc.own_lists = false;
    return;
  }
  const uint64_t pass = vc.pass_stamp;
  auto slot_of = [&](VARS* t) -> int32_t {
    if (!t) return -1;
    if (t->vision_slot_pass == pass) return t->vision_slot;
    return Add_Slot(*this, t);
  };
  // The cells worth reading: those given units by this tick's rebuild, those
  // the buildings and floors stand on, and the deposits' cells. Each is read
  // whole, so what it holds is exactly what the grid holds.
  auto take = [&](int cx, int cy) {
    if (!In_Map(cx, cy)) return;
    vc.bits[static_cast<size_t>(cx) * words + (static_cast<unsigned>(cy) >> 6)] |= uint64_t{1}
                                                                                   << (cy & 63);
  };
  const size_t changed = std::min(changed_units_cells_x.size(), changed_units_cells_y.size());
  for (size_t i = 0; i < changed; ++i) take(changed_units_cells_x[i], changed_units_cells_y[i]);
  for (const VARS* b : buildings_DATA) {
    if (!b) continue;
    const size_t n = std::min(b->object_on_Map_X.size(), b->object_on_Map_Y.size());
    for (size_t k = 0; k < n; ++k) take(b->object_on_Map_X[k], b->object_on_Map_Y[k]);
  }
  for (const Source* s : sources_DATA)
    if (s) take(s->mapX, s->mapY);
  // The units' slots first, from the ground list, fetching records a few
  // bodies ahead: the cells then find their units' slots in cache.
  const size_t ground = all_ground_Units_DATA.size();
  for (size_t i = 0; i < ground; ++i) {
    if (i + 8 < ground) {
      const Physics_Object* ahead = all_ground_Units_DATA[i + 8];
      __builtin_prefetch(ahead);
      if (i + 16 < ground) __builtin_prefetch(all_ground_Units_DATA[i + 16]);
      if (ahead && ahead->vars) {
        __builtin_prefetch(&ahead->vars->vision_slot_pass, 1);
        __builtin_prefetch(&ahead->vars->team);
      }
    }
    if (const Physics_Object* b = all_ground_Units_DATA[i])
      if (b->vars) slot_of(b->vars);
  }
  // The cells' records in sweep order (column by column, bottom to top), so
  // a cell's record is found by counting the bits before it, and observers
  // read the records in the order they lie.
  const uint32_t count = Count_Bits_Before(vc.bits, nw, vc.word_base);
  vc.cell_index.resize(count);
  uint32_t rank = 0;
  for (size_t i = 0; i < nw; ++i) {
    uint64_t bits = vc.bits[i];
    const size_t cx = i / words, y0 = (i % words) * 64;
    for (; bits; bits &= bits - 1) vc.cell_index[rank++] = cx * h + y0 + std::countr_zero(bits);
  }
  vc.cell_start.resize(static_cast<size_t>(count) + 1);
  const size_t hh = static_cast<size_t>(h);
  for (rank = 0; rank < count; ++rank) {
    // The grid's cells are large and scattered: ask for them a little ahead.
    if (rank + 8 < count) __builtin_prefetch(&map_cells[vc.cell_index[rank + 8]]);
    if (rank + 4 < count) {
      const MapCell& ahead = map_cells[vc.cell_index[rank + 4]];
      if (!ahead.units.empty()) __builtin_prefetch(ahead.units.data());
    }
    const MapCell& cell = map_cells[vc.cell_index[rank]];
    for (int k = static_cast<int>(cell.units.size()) - 1; k >= 0; --k)
      if (cell.units[k]) vc.cell_units.push_back(static_cast<uint32_t>(slot_of(cell.units[k])));
    vc.cell_start[rank + 1] = static_cast<uint32_t>(vc.cell_units.size());
    const int32_t b = slot_of(cell.building), f = slot_of(cell.floor);
    if (b >= 0 || f >= 0 || cell.source)
      vc.statics.push_back({static_cast<int32_t>(vc.cell_index[rank] / hh),
                            static_cast<int32_t>(vc.cell_index[rank] % hh), b, f, cell.source});
  }
  Vision_Index_Statics();
  // A unit's first meeting in an observer's sweep is the lowest-left cell of
  // where its cells and the sight rectangle overlap. When every unit is
  // listed on a full rectangle of cells, that is its own lowest-left cell
  // unless this lies left of or below the sight rectangle, which only the
  // rectangle's left column and bottom row can show. Inner cells then need
  // only the units they hold first, and no "already listed?" test.
  vc.boxes.assign(vc.slot_vars.size(),
                  Vision_Box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, 0, -1});
  vc.own_lists = true;
  for (rank = 0; rank < count && vc.own_lists; ++rank) {
    const int32_t cx = static_cast<int32_t>(vc.cell_index[rank] / hh);
    const int32_t cy = static_cast<int32_t>(vc.cell_index[rank] % hh);
    for (uint32_t k = vc.cell_start[rank]; k < vc.cell_start[rank + 1]; ++k) {
      Vision_Box& b = vc.boxes[vc.cell_units[k]];
      if (b.last_rank == static_cast<int32_t>(rank)) {
        vc.own_lists = false;  // listed twice in one cell
        break;
      }
      b.last_rank = static_cast<int32_t>(rank);
      b.left = std::min(b.left, cx);
      b.right = std::max(b.right, cx);
      b.bottom = std::min(b.bottom, cy);
      b.top = std::max(b.top, cy);
      ++b.cells;
    }
  }
  for (const Vision_Box& b : vc.boxes) {
    if (!vc.own_lists) break;
    if (b.cells && static_cast<int64_t>(b.right - b.left + 1) * (b.top - b.bottom + 1) != b.cells)
      vc.own_lists = false;
  }
  if (vc.own_lists) {
    vc.cell_own_start.resize(static_cast<size_t>(count) + 1);
    for (rank = 0; rank < count; ++rank) {
      const int32_t cx = static_cast<int32_t>(vc.cell_index[rank] / hh);
      const int32_t cy = static_cast<int32_t>(vc.cell_index[rank] % hh);
      for (uint32_t k = vc.cell_start[rank]; k < vc.cell_start[rank + 1]; ++k) {
        const uint32_t s = vc.cell_units[k];
        if (vc.boxes[s].left == cx && vc.boxes[s].bottom == cy) vc.cell_own.push_back(s);
      }
      vc.cell_own_start[rank + 1] = static_cast<uint32_t>(vc.cell_own.size());
    }
  }
  vc.cell_own_built = vc.own_lists;
}

// An exploding alien carries the self-destruct weapon first.
bool GAME::Vision_Exploding::operator()() {
  if (known < 0) {
    const Attack_Item* slot = o->attack_items.empty() ? nullptr : o->attack_items[0];
    known = slot && slot->item && slot->item->type == kamikaze_I;
  }
  return known == 1;
}

void GAME::VISION() {
  Vision_Cache& vc = *vision_cache;
  Grid_Cache& gc = *grid_cache;
  // Crowded, as the last whole pass found: split by teams, with a whole
  // pass now and then to see whether the crowd still is.
  const size_t bar = vc.team_split_entries;
  const size_t kept = vc.kept_last_pass, looks = vc.looks_last_pass;
  const size_t unkept = vc.unkept_last_pass, split_cost = vc.split_cost_last_pass;
  bool split = bar != SIZE_MAX && Grid_Writes_Current() &&
               (bar == 0 || kept > bar * std::max<size_t>(looks, 1) || unkept > split_cost);
  // Now and then a crowd split by teams is looked at whole to see whether
  // it still is one; those that keep their enemies alone still do.
  // So is a pass that knows nothing of the crowd yet (the first).
  bool recount = looks == 0 && bar != SIZE_MAX;
  if (split && bar != 0 && ++vc.split_passes % 64 == 0) split = false, recount = true;
  if (!split && !recount) vc.split_passes = 0;
  vc.split_last_pass = split;
  vc.enemies_only_last_pass = split || recount;
  vc.kept_last_pass = vc.looks_last_pass = 0;
  vc.unkept_last_pass = 0;
  vc.observing_teams = 0;
  if (!split) {
    Vision_Take_Grid_Picture();
    vc.enemies_only = recount;
    vc.counting_unkept = true;
    Vision_Look_at(vision_able_objects.data(), vision_able_objects.size());
    vc.counting_unkept = false;
    vc.enemies_only = false;
    const size_t blocks = vc.near_start.empty() ? 0 : vc.near_start.size() - 1;
    vc.split_cost_last_pass = static_cast<size_t>(Bits_Set(vc.observing_teams)) *
                              (grid_cache->writes.size() + vc.statics.size() + blocks / 4);
    return;
  }
  // Each observer's enemies depend on the grid's units of other teams and
  // on them alone (the units met keep their order among themselves when
  // the rest are left out), so each team looks at a picture of those.
  vc.whole_observers.clear();
  vc.team_observers.clear();
  vc.observer_teams.clear();
  bool one_team = true;
  for (Physics_Object* b : vision_able_objects) {
    if (b && b->vars && !Vision_Keeps_Whole_Sight(*b->vars, my_VARS)) {
      const int32_t team = b->vars->team;
      one_team = one_team && (vc.observer_teams.empty() || team == vc.observer_teams.back());
      vc.team_observers.push_back(b);
      vc.observer_teams.push_back(team);
    } else {
      vc.whole_observers.push_back(b);
    }
  }
  if (!vc.whole_observers.empty()) {
    Vision_Take_Grid_Picture();
    Vision_Look_at(vc.whole_observers.data(), vc.whole_observers.size());
  }
  if (!one_team) {
    // By team, each team's observers in their order (most often all are
    // aliens, and nothing moves).
    const size_t n = vc.team_observers.size();
    std::vector<uint32_t>& by_team = vc.observer_order;
    by_team.resize(n);
    for (size_t i = 0; i < n; ++i) by_team[i] = static_cast<uint32_t>(i);
    std::stable_sort(by_team.begin(), by_team.end(), [&](uint32_t a, uint32_t b) {
      return vc.observer_teams[a] < vc.observer_teams[b];
    });
    vc.whole_observers.resize(n);  // room for the sorted list
    for (size_t i = 0; i < n; ++i) vc.whole_observers[i] = vc.team_observers[by_team[i]];
    vc.team_observers.swap(vc.whole_observers);
  }
  vc.all_writes.swap(gc.writes);
  // The team of the k-th observer as now ordered, from the teams listed.
  auto team_at = [&](size_t k) { return vc.observer_teams[one_team ? k : vc.observer_order[k]]; };
  for (size_t i = 0; i < vc.team_observers.size();) {
    const int32_t team = team_at(i);
    size_t end = i + 1;
    while (end < vc.team_observers.size() && team_at(end) == team) ++end;
    gc.writes.clear();
    for (const Grid_Write& w : vc.all_writes)
      if (w.vars->team != team) gc.writes.push_back(w);
    Vision_Take_Grid_Picture();
    vc.enemies_only = true;
    Vision_Look_at(vc.team_observers.data() + i, end - i);
    vc.enemies_only = false;
    i = end;
  }
  gc.writes.swap(vc.all_writes);
  // What the split looks kept says nothing of the crowd: the whole pass's
  // measure stands.
  vc.kept_last_pass = kept;
  vc.looks_last_pass = looks;
  vc.unkept_last_pass = unkept;
  vc.split_cost_last_pass = split_cost;
}

void GAME::Vision_Look_at(Physics_Object* const* list, size_t m) {
  Vision_Cache& vc = *vision_cache;
  vc.pass_open = true;
  // Each observer's lists depend on the grid and on it alone, so the order
  // they are worked out in changes nothing; neighbours taken together find
  // the cells they share still in cache.
  const int strips = std::max(map_Width, 1) / 8 + 1, rows = std::max(map_Height, 1);
  vc.order_row.resize(m);
  vc.order_strip.resize(m);
  vc.order.resize(m);
  vc.order_tmp.resize(m);
  vc.order_near.resize(m);
  // Whether an observer stands within two blocks of a building, floor or
  // deposit: only those are likely to read their weapon (for walls and
  // floors), so only theirs is fetched ahead.
  const int32_t bh = vc.blocks_high;
  const bool all_near = vc.static_near.empty();
  for (size_t i = 0; i < m; ++i) {
    if (i + 8 < m) __builtin_prefetch(list[i + 8]);
    const Physics_Object* b = list[i];
    int cx = 0, cy = 0;
    if (b) {
      cx = Clamp_Cell(Cell_of(b->x, map_cell_size), strips * 8);
      cy = Clamp_Cell(Cell_of(b->y, map_cell_size), rows);
    }
    vc.order_strip[i] = static_cast<uint32_t>(cx / 8);
    vc.order_row[i] = static_cast<uint32_t>(cy);
    uint8_t near = 1;
    if (!all_near) {
      const size_t block = static_cast<size_t>(std::min(cx, map_Width - 1) / 8) * bh + cy / 8;
      near = block < vc.static_near.size() && vc.static_near[block];
    }
    vc.order_near[i] = near;
  }
  // Two counting passes: by row, then (keeping that order) by strip.
  auto by = [&](const std::vector<uint32_t>& key, size_t buckets, const uint32_t* from,
                uint32_t* to) {
    vc.cursor.assign(buckets + 1, 0);
    for (size_t i = 0; i < m; ++i) ++vc.cursor[key[from ? from[i] : i] + 1];
    for (size_t b = 1; b <= buckets; ++b) vc.cursor[b] += vc.cursor[b - 1];
    for (size_t i = 0; i < m; ++i) {
      const uint32_t at = from ? from[i] : static_cast<uint32_t>(i);
      to[vc.cursor[key[at]]++] = at;
    }
  };
  by(vc.order_row, static_cast<size_t>(rows), nullptr, vc.order_tmp.data());
  by(vc.order_strip, static_cast<size_t>(strips), vc.order_tmp.data(), vc.order.data());

  // Each observer's body, record and lists lie apart in memory: ask for
  // them a few observers ahead, one link of the chain per step, each step
  // reading only what the step before asked for.
  const uint32_t* order = vc.order.data();
  auto record_at = [&](size_t j) -> const VARS* {
    if (j >= m) return nullptr;
    const Physics_Object* b = list[order[j]];
    return b ? b->vars : nullptr;
  };
  // The lists are overwritten whole: ask for as much of each as it held
  // last tick, to be written.
  auto ask_list = [](const VARS_List& l) {
    const char* p = reinterpret_cast<const char*>(l.data());
    const size_t bytes = std::min<size_t>(l.size() * sizeof(VARS*), 4096);
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at, 1);
  };
  // The weapon only for an observer likely to have walls or floors in view
  // (the only ones that read it).
  const uint8_t* order_near = vc.order_near.data();
  auto weapon_of = [&](size_t j) -> const std::vector<Attack_Item*>* {
    if (j >= m || !order_near[order[j]]) return nullptr;
    const VARS* v = record_at(j);
    return v ? &v->attack_items : nullptr;
  };
  for (size_t j = 0; j < m; ++j) {
    if (j + 8 < m) __builtin_prefetch(list[order[j + 8]]);
    if (const VARS* v = record_at(j + 6)) {
      // Every field the look reads, each on whichever line the record's
      // place puts it.
      __builtin_prefetch(&v->team);
      __builtin_prefetch(&v->player_Control);
      __builtin_prefetch(&v->vision);
      __builtin_prefetch(&v->objects_in_Vision);
      __builtin_prefetch(&v->enemies_in_Vision);
      __builtin_prefetch(&v->sources_in_Vision);
      __builtin_prefetch(&v->build_repair_Radius);
      __builtin_prefetch(&v->objects_in_Build_Repair_Range);
      if (weapon_of(j + 6)) __builtin_prefetch(&v->attack_items);
    }
    if (const auto* weapons = weapon_of(j + 4))
      if (!weapons->empty()) __builtin_prefetch(weapons->data());
    if (const VARS* v = record_at(j + 2)) {
      ask_list(v->objects_in_Vision);
      ask_list(v->enemies_in_Vision);
      ask_list(v->objects_in_Build_Repair_Range);
      if (const auto* weapons = weapon_of(j + 2))
        if (!weapons->empty() && (*weapons)[0]) __builtin_prefetch((*weapons)[0]);
    }
    if (const auto* weapons = weapon_of(j + 1))
      if (!weapons->empty() && (*weapons)[0] && (*weapons)[0]->item)
        __builtin_prefetch(&(*weapons)[0]->item->type);
    Write_Objects_in_Vision(list[order[j]]);
  }
  vc.pass_open = false;
}

namespace {

// Whether a look at the blocks would meet nothing at all: no unit of the
// picture in the blocks under the sight rectangle (and far enough left and
// below to reach into it), and no building or floor in the blocks under
// it. Only for an observer that sees no deposits.
bool Vision_Sees_Nothing(const GAME& g, const Physics_Object& unit, const VARS& o) {
  const Vision_Cache& vc = *g.vision_cache;
  if (!vc.from_writes || !vc.near_ok || o.player_Control) return false;
  const Cell_Rect r =
      Circle_Cell_Rect(unit.x, unit.y, o.vision, g.map_cell_size, g.map_Width, g.map_Height);
  const int32_t bh = vc.blocks_high, e = vc.unit_extent;
  const int bx0 = std::max(r.left - e, 0) / 8, bx1 = r.right / 8;
  const int by0 = std::max(r.bottom - e, 0) / 8, by1 = r.top / 8;
  const uint32_t* near_start = vc.near_start.data();
  const uint32_t* solid_start = vc.block_solid_start.data();
  for (int bx = bx0; bx <= bx1; ++bx) {
    const size_t column = static_cast<size_t>(bx) * bh;
    if (near_start[column + by1 + 1] != near_start[column + by0]) return false;
    if (bx >= r.left / 8 && solid_start[column + by1 + 1] != solid_start[column + r.bottom / 8])
      return false;
  }
  return true;
}

}  // namespace

void GAME::Write_Objects_in_Vision(Physics_Object* unit) {
  Vision_Cache& vc = *vision_cache;
  if (!unit || !unit->vars) return;
  // Called on its own, the observer needs a picture of the grid as it is.
  if (!vc.pass_open) Vision_Take_Grid_Picture();
  VARS& o = *unit->vars;
  // In a pass split by teams, an observer read for its enemies alone sees
  // only the other teams' units: the rest of what it sees is written to
  // shared room, and it keeps none of it.
  const bool whole = !(vc.pass_open && vc.enemies_only) || Vision_Keeps_Whole_Sight(o, my_VARS);
  if (!whole && o.enemies_in_Vision.empty() && Vision_Sees_Nothing(*this, *unit, o)) {
    // Most of a crowd spread wide, looking at the other teams alone: all
    // its lists are empty, with nothing to look at (and it is not the
    // local hero, whose sight is always whole).
    o.objects_in_Vision.clear();
    o.enemies_in_Vision.clear();
    o.objects_in_Build_Repair_Range.clear();
    o.sources_in_Vision.clear();
    ++vc.looks_last_pass;
    Give_Back_Room(o.objects_in_Vision);
    Give_Back_Room(o.enemies_in_Vision);
    Give_Back_Room(o.objects_in_Build_Repair_Range);
    Give_Back_Room(o.sources_in_Vision);
    return;
  }
  if (!whole) {
    o.objects_in_Vision.swap(vc.unkept_objects);
    o.objects_in_Build_Repair_Range.swap(vc.unkept_reach);
  }
  // objects_in_Vision is sized and overwritten whole by the unmarked looks
  // (what it held last tick is only room); the marked look empties it.
  o.enemies_in_Vision.clear();
  o.objects_in_Build_Repair_Range.clear();
  o.sources_in_Vision.clear();

  Vision_Exploding exploding{&o};
  if (!vc.from_writes || !Vision_Look_Few(unit, o, exploding)) {
    if (vc.from_writes && !o.player_Control)
      Vision_Look_Packed(unit, o, exploding);
    else
      Vision_Look_Marked(unit, o, exploding);
  }

  vc.kept_last_pass += o.objects_in_Vision.size();
  ++vc.looks_last_pass;
  if (vc.counting_unkept && !Vision_Keeps_Whole_Sight(o, my_VARS)) {
    vc.unkept_last_pass += o.objects_in_Vision.size() -
                           std::min(o.objects_in_Vision.size(), o.enemies_in_Vision.size());
    vc.observing_teams |= uint64_t{1} << (static_cast<uint32_t>(o.team) & 63);
  }
  if (!whole) {
    o.objects_in_Vision.swap(vc.unkept_objects);
    o.objects_in_Build_Repair_Range.swap(vc.unkept_reach);
    o.objects_in_Vision.clear();
    o.objects_in_Build_Repair_Range.clear();
  }

  // A crowd that has thinned out gives back what its lists no longer need
  // (room for four times what they hold is kept, so a list that breathes
  // does not reallocate every tick).
  Give_Back_Room(o.objects_in_Vision);
  Give_Back_Room(o.enemies_in_Vision);
  Give_Back_Room(o.objects_in_Build_Repair_Range);
  Give_Back_Room(o.sources_in_Vision);

  if (!my_VARS || o.index != my_VARS->index) return;
  const uint64_t before_stamp = Next_Query_Stamp();
  for (VARS* t : o.objects_in_Vision_temp)
    if (t) t->vision_seen_mark = before_stamp;
  for (VARS* t : o.objects_in_Vision)
    if (t->vision_seen_mark != before_stamp) hooks->Enable_Animator_n_Sprite(t);
  std::vector<Source*> before(o.sources_in_Vision_temp);
  std::sort(before.begin(), before.end());
  for (Source* s : o.sources_in_Vision)
    if (!std::binary_search(before.begin(), before.end(), s)) hooks->Enable_Animator_n_Sprite(s);
}

// The packed look: every unit is met once, in the first cell of the sight
// rectangle that lists it (its own lowest-left cell, or where the left
// column or bottom row cuts it), so no "already listed?" test is needed,
// and the range test runs as the slots are met, over runs of slots.
void GAME::Vision_Look_Packed(Physics_Object* unit, VARS& o, Vision_Exploding& exploding) {
  Vision_Cache& vc = *vision_cache;
  const bool plain = vc.plain_lanes;
  const float x = unit->x, y = unit->y, v = o.vision, br = o.build_repair_Radius;
  const int32_t team = o.team;
  const int h = map_Height;
  const size_t words = (static_cast<size_t>(std::max(h, 0)) + 63) / 64;
  const Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  VARS* const* svars = vc.slot_vars.data();
  const float *sx = vc.slot_x.data(), *sy = vc.slot_y.data(), *sr = vc.slot_r.data();
  const int32_t *steam = vc.slot_team.data(), *sbasic = vc.slot_basic.data();
  const uint32_t readable = static_cast<uint32_t>(vc.slot_x.size());
  // Each slot is kept at most once; a run's last step writes up to three
  // entries past what it keeps.
  if (vc.enemy_at.size() < vc.listed.size() + 4) {
    vc.enemy_at.resize(vc.listed.size() + 4);
    vc.reach_at.resize(vc.listed.size() + 4);
    vc.seen.resize(vc.listed.size() + 4);
  }
  Vision_Out w{vc.seen.data(), vc.enemy_at.data(), vc.reach_at.data()};
  VARS_List& enemies = o.enemies_in_Vision;

  // A unit is kept when first met here and in sight.
  auto unit_at = [&](uint32_t s) {
    Vision_Test_Unit(sx, sy, sr, steam, svars, s, x, y, v, br, team, w);
  };
  auto static_at = [&](int32_t s) {
    if (s < 0) return;
    const int sight = Static_Flags(*this, s, x, y, v, br, team);
    if (sight < 0) return;
    w.Put(svars[s], 1, sight & 1, (sight >> 1) & 1);
    // Listed by the sweep itself; the range test lists it again.
    if (steam[s] != team) enemies.push_back(svars[s]);
  };
  // An exploding alien ignores walls and floors: it runs at what it can
  // blow up.
  auto statics_at = [&](int32_t building, int32_t floor) {
    if (building >= 0 && !(sbasic[building] == wall_BT && exploding())) static_at(building);
    if (floor >= 0 && !exploding()) static_at(floor);
  };

  if (vc.cell_lists_due) Vision_Picture_Cell_Lists();
  const uint32_t* cu = vc.cell_units.data();
  const uint32_t* start = vc.cell_start.data();
  const uint32_t* row_start = vc.row_first_start.data();
  const Vision_Run_Copy& row_copy = vc.row_copy;
  const uint32_t row_readable = static_cast<uint32_t>(row_copy.x.size());
  // The marked cells before row cy of column cx (cy up to the map's height).
  auto rank_at = [&](int cx, int cy) -> uint32_t {
    if (cy >= h) return vc.word_base[static_cast<size_t>(cx + 1) * words];
    return Rank_of_Cell(vc.bits, vc.word_base, words, cx, cy);
  };
  // Whether a column holds anything for this observer (its bottom cell is
  // marked, or a unit owns a cell above it) is a test of two words with
  // masks shared by all columns, when the rows span at most two words.
  const int lo = r.bottom + 1, hi = r.top;
  const bool quick = hi - lo < 64;
  const size_t bw = static_cast<unsigned>(r.bottom) >> 6;
  const uint64_t bbit = uint64_t{1} << (r.bottom & 63);
  size_t o0 = 0, o1 = 0;
  uint64_t om0 = 0, om1 = 0;
  if (quick && lo <= hi) {
    o0 = static_cast<unsigned>(lo) >> 6;
    o1 = static_cast<unsigned>(hi) >> 6;
    om0 = Bit_Range(lo & 63, o0 == o1 ? hi & 63 : 63);
    om1 = o0 == o1 ? 0 : Bit_Range(0, hi & 63);
  }
  const uint64_t* own_bits = vc.own_bits.data();
  const uint64_t* all_bits = vc.bits.data();
  const uint32_t* static_col = vc.static_col.data();
  // The bottom row right of the corner: each cell's units whose own column
  // it is, tested at once; what is kept waits for its column.
  VARS* const* bottom_kept = vc.bottom_kept.data();
  const int32_t* bottom_kept_col = vc.bottom_kept_col.data();
  const uint8_t* bottom_kept_flag = vc.bottom_kept_flag.data();
  size_t bottom_n = 0, bottom_at = 0;
  if (r.right > r.left) {
    const int32_t* bcol = vc.bottom_col.data();
    const int32_t* row_begin = bcol + vc.bottom_start[static_cast<size_t>(r.bottom)];
    const int32_t* row_end = bcol + vc.bottom_start[static_cast<size_t>(r.bottom) + 1];
    const int32_t* from = std::lower_bound(row_begin, row_end, r.left + 1);
    const int32_t* to = std::lower_bound(from, row_end, r.right + 1);
    bottom_n = Vision_Test_Aside(vc.bottom_copy, bcol, static_cast<uint32_t>(from - bcol),
                                 static_cast<uint32_t>(to - bcol), x, y, v, br, team,
                                 vc.plain_lanes, vc.bottom_kept.data(), vc.bottom_kept_col.data(),
                                 vc.bottom_kept_flag.data());
  }
  for (int cx = r.left; cx <= r.right; ++cx) {
    const bool left_column = cx == r.left;
    if (quick && !left_column) {
      const size_t col = static_cast<size_t>(cx) * words;
      const uint64_t hit =
          (all_bits[col + bw] & bbit) | (own_bits[col + o0] & om0) | (own_bits[col + o1] & om1);
      if (!hit && static_col[cx] == static_col[cx + 1]) continue;
    }
    const Vision_Static* st = vc.statics.data() + vc.static_col[cx];
    const Vision_Static* st_end = vc.statics.data() + vc.static_col[cx + 1];
    while (st != st_end && st->cy < r.bottom) ++st;
    if (left_column) {
      // The corner cell: every unit it lists is met here.
      const uint32_t rank = rank_at(cx, r.bottom);
      if (rank_at(cx, r.bottom + 1) != rank) {
        for (uint32_t k = start[rank]; k < start[rank + 1]; ++k) unit_at(cu[k]);
      }
    } else {
      // The bottom cell: its share of the bottom row.
      for (; bottom_at < bottom_n && bottom_kept_col[bottom_at] == cx; ++bottom_at) {
        const uint8_t f = bottom_kept_flag[bottom_at];
        w.Put(bottom_kept[bottom_at], 1, f & 1u, (f >> 1) & 1u);
      }
    }
    // Then what stands in it.
    if (st != st_end && st->cy == r.bottom) {
      statics_at(st->building, st->floor);
      ++st;
    }
    if (r.top == r.bottom) continue;
    if (left_column) {
      // Up the left column, each cell's units whose own row it is: the
      // cells' lists follow one another, one run broken only where a
      // building or floor stands.
      auto test_rows = [&](uint32_t k0, uint32_t k1) {
        Vision_Test_Run(row_copy.x.data(), row_copy.y.data(), row_copy.r.data(),
                        row_copy.team.data(), row_copy.vars.data(), k0, k1, row_readable, x, y, v,
                        br, team, plain, w);
      };
      uint32_t k = row_start[rank_at(cx, r.bottom + 1)];
      for (; st != st_end && st->cy <= r.top; ++st) {
        const uint32_t k1 = row_start[rank_at(cx, st->cy + 1)];
        test_rows(k, k1);
        k = k1;
        statics_at(st->building, st->floor);
      }
      test_rows(k, row_start[rank_at(cx, r.top + 1)]);
      continue;
    }
    // The rest of the column: the units whose own cell lies in it, one run
    // of slots broken only where a building or floor stands.
    while (st != st_end && st->cy < lo) ++st;
    if (st == st_end || st->cy > hi) {
      // Most columns of a sparse crowd own no unit here: one look says so.
      const uint64_t* own = vc.own_bits.data() + static_cast<size_t>(cx) * words;
      const int o0 = lo >> 6, o1 = hi >> 6;
      uint64_t any = 0;
      for (int wi = o0; wi <= o1; ++wi)
        any |= own[wi] & Bit_Range(wi == o0 ? lo & 63 : 0, wi == o1 ? hi & 63 : 63);
      if (!any) continue;
    }
    // The column's units are in row order; the first at row lo or above
    // comes after the units of the own cells below it.
    const size_t col = static_cast<size_t>(cx) * words;
    const size_t lw = col + (static_cast<unsigned>(lo) >> 6);
    uint32_t a =
        vc.own_start[vc.own_base[lw] + Bits_Set(own_bits[lw] & ((uint64_t{1} << (lo & 63)) - 1))];
    // Where the units owning cells up to a row end: a run of known length.
    auto slots_to = [&](int row) {
      const size_t rw = col + (static_cast<unsigned>(row) >> 6);
      return vc.own_start[vc.own_base[rw] + Bits_Set(own_bits[rw] & Bit_Range(0, row & 63))];
    };
    for (; st != st_end && st->cy <= hi; ++st) {
      const uint32_t b = slots_to(st->cy);
      Vision_Test_Run(sx, sy, sr, steam, svars, a, b, readable, x, y, v, br, team, plain, w);
      a = b;
      statics_at(st->building, st->floor);
    }
    Vision_Test_Run(sx, sy, sr, steam, svars, a, slots_to(hi), readable, x, y, v, br, team, plain,
                    w);
  }

  // The range test walks the list from its last entry: what it adds to the
  // enemies and to the reach list comes in that order.
  Vision_Write_Lists(o, w);
}

// The marked look, for heroes (deposits too) and for pictures whose cells
// list a unit off its rectangle or an object twice: marks make "already
// listed?" one compare, and the range test runs over the listed slots.
void GAME::Vision_Look_Marked(Physics_Object* unit, VARS& o, Vision_Exploding& exploding) {
  Vision_Cache& vc = *vision_cache;
  if (vc.cell_lists_due) Vision_Picture_Cell_Lists();
  o.objects_in_Vision.clear();
  const float x = unit->x, y = unit->y, v = o.vision;
  // A slot marked `listed` is in objects_in_Vision; `gone` left sight in the
  // range test.
  vc.observer_stamp += 2;
  const uint32_t listed = vc.observer_stamp, gone = listed + 1;
  uint32_t* mark = vc.slot_mark.data();
  VARS* const* svars = vc.slot_vars.data();
  const int32_t *steam = vc.slot_team.data(), *sbasic = vc.slot_basic.data();
  std::vector<uint32_t>& seen = vc.listed;         // objects_in_Vision, as slots
  std::vector<uint32_t>& sweep_enemies = vc.gone;  // the sweep's enemies, as slots
  size_t n_seen = 0;
  // Room for `extra` more entries; the list is written through raw indices
  // so the "already listed?" test needs no branch.
  auto room = [&](size_t extra) {
    if (seen.size() < n_seen + extra) seen.resize((n_seen + extra) * 2 + 64);
  };
  sweep_enemies.clear();
  auto list_static = [&](int32_t s) {
    if (mark[s] == listed) return;
    mark[s] = listed;
    room(1);
    seen[n_seen++] = static_cast<uint32_t>(s);
    if (steam[s] != o.team) sweep_enemies.push_back(static_cast<uint32_t>(s));
  };
  const Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  const size_t words = (static_cast<size_t>(std::max(map_Height, 0)) + 63) / 64;
  const uint32_t* start = vc.cell_start.data();
  const uint32_t* own_start = vc.cell_own_start.data();
  for (int cx = r.left; cx <= r.right; ++cx) {
    const Vision_Static* st = vc.statics.data() + vc.static_col[cx];
    const Vision_Static* st_end = vc.statics.data() + vc.static_col[cx + 1];
    const uint64_t* column = vc.bits.data() + static_cast<size_t>(cx) * words;
    const int w0 = r.bottom >> 6, w1 = r.top >> 6;
    const uint32_t* column_base = vc.word_base.data() + static_cast<size_t>(cx) * words;
    for (int wi = w0; wi <= w1; ++wi) {
      const uint64_t all = column[wi];
      uint64_t bits = all;
      if (wi == w0) bits &= ~uint64_t{0} << (r.bottom & 63);
      if (wi == w1) bits &= ~uint64_t{0} >> (63 - (r.top & 63));
      if (!bits) continue;
      // The cells kept are consecutive among the word's cells.
      uint32_t rank = column_base[wi] + Bits_Set(all & (bits ^ (bits - 1)) >> 1);
      for (; bits; bits &= bits - 1, ++rank) {
        const int cy = wi * 64 + std::countr_zero(bits);
        if (vc.cell_own_built && cx != r.left && cy != r.bottom) {
          room(own_start[rank + 1] - own_start[rank]);
          uint32_t* out = seen.data();
          for (uint32_t k = own_start[rank]; k < own_start[rank + 1]; ++k) {
            const uint32_t s = vc.cell_own[k];
            out[n_seen++] = s;
            mark[s] = listed;
          }
        } else {
          room(start[rank + 1] - start[rank]);
          uint32_t* out = seen.data();
          for (uint32_t k = start[rank]; k < start[rank + 1]; ++k) {
            const uint32_t s = vc.cell_units[k];
            out[n_seen] = s;
            n_seen += mark[s] != listed;
            mark[s] = listed;
          }
        }
        while (st != st_end && st->cy < cy) ++st;
        if (st == st_end || st->cy != cy) continue;
        // An exploding alien ignores walls and floors: it runs at what it
        // can blow up.
        if (st->building >= 0 && !(sbasic[st->building] == wall_BT && exploding()))
          list_static(st->building);
        if (st->floor >= 0 && !exploding()) list_static(st->floor);
        if (o.player_Control && st->source) {
          // A deposit filed under more cells than its own is listed once.
          Source* s = st->source;
          if (std::find(o.sources_in_Vision.begin(), o.sources_in_Vision.end(), s) ==
              o.sources_in_Vision.end())
            o.sources_in_Vision.push_back(s);
        }
      }
    }
  }
  for (uint32_t s : sweep_enemies) o.enemies_in_Vision.push_back(svars[s]);

  // Range test, from the last listed to the first. What leaves sight goes
  // from objects_in_Vision and its one entry from the sweep out of
  // enemies_in_Vision; both are compacted afterwards, which keeps the
  // survivors in the order the removals would leave.
  const float br = o.build_repair_Radius;
  bool any_out = false;
  for (int i = static_cast<int>(n_seen) - 1; i >= 0; --i) {
    const uint32_t s = seen[i];
    if (!vc.slot_body[s]) continue;
    const float tx = vc.slot_x[s], ty = vc.slot_y[s], tr = vc.slot_r[s];
    const int32_t form = vc.slot_form[s];
    if (form == circle) {
      const float dx = x - tx, dy = y - ty;
      const float d_sqr = dx * dx + dy * dy;
      if (d_sqr <= (v + tr) * (v + tr)) {
        if (steam[s] != o.team) o.enemies_in_Vision.push_back(svars[s]);
        if (d_sqr <= (br + tr) * (br + tr)) o.objects_in_Build_Repair_Range.push_back(svars[s]);
      } else {
        mark[s] = gone;
        any_out = true;
      }
    } else if (form == square) {
      const float dx = x - tx, dy = y - ty;
      if (Corner_Within(dx, dy, tr, v)) {
        if (steam[s] == o.team) {
          if (Corner_Within(dx, dy, tr, br)) o.objects_in_Build_Repair_Range.push_back(svars[s]);
        } else {
          o.enemies_in_Vision.push_back(svars[s]);
        }
      } else {
        mark[s] = gone;
        any_out = true;
      }
    }
  }
  o.objects_in_Vision.reserve(n_seen);
  if (any_out) {
    for (size_t k = 0; k < n_seen; ++k)
      if (mark[seen[k]] != gone) o.objects_in_Vision.push_back(svars[seen[k]]);
  } else {
    for (size_t k = 0; k < n_seen; ++k) o.objects_in_Vision.push_back(svars[seen[k]]);
  }
  if (any_out) {
    // Entries added during the range test are all in sight, so only the
    // sweep's entries can go.
    size_t kept = 0;
    for (size_t k = 0; k < sweep_enemies.size(); ++k)
      if (mark[sweep_enemies[k]] != gone) o.enemies_in_Vision[kept++] = o.enemies_in_Vision[k];
    o.enemies_in_Vision.erase(
        o.enemies_in_Vision.begin() + static_cast<std::ptrdiff_t>(kept),
        o.enemies_in_Vision.begin() + static_cast<std::ptrdiff_t>(sweep_enemies.size()));
  }
}

namespace {

// Where a few-look entry is met: its column and row within the sight
// rectangle.
inline int32_t Few_Cell(int32_t column, int32_t row) { return (column << 15) | row; }

void Size_Met(Vision_Met& met, size_t n) {
  met.cell.resize(n);
  met.order.resize(n);
  met.slot.resize(n);
  met.flag.resize(n);
  met.place.resize(n);
}

// What a few-look tests each unit against.
struct Few_Sight {
  float x, y, v, br;
  int32_t team;
  Cell_Rect r;
};

// A unit entry met: its place in the runs, with the enemy and reach flags
// above it (the runs hold fewer than 2^23 units).
constexpr int few_flag_shift = 24;
constexpr uint32_t few_index_mask = (1u << few_flag_shift) - 1;

template <class F>
[[gnu::always_inline]] inline size_t Few_Gather_Lanes(const Vision_Near& near, uint32_t a,
                                                      uint32_t b, const Few_Sight& s,
                                                      Vision_Met& met, size_t n) {
  using I = typename F::I;
  // Locals all, so that nothing goes through memory every step.
  uint32_t* const at = met.slot.data();
  const float *const nx = near.x.data(), *const ny = near.y.data(), *const nr = near.radius.data();
  const int32_t *const nteam = near.team.data(), *const nleft = near.left.data(),
                       *const nbottom = near.bottom.data(), *const nright = near.right.data(),
                       *const ntop = near.top.data();
  const I left = I::Set(s.r.left), right = I::Set(s.r.right), bottom = I::Set(s.r.bottom),
          top = I::Set(s.r.top), team = I::Set(s.team), lane_of = I::Lanes(),
          enemy = I::Set(1 << few_flag_shift), reach_flag = I::Set(2 << few_flag_shift),
          last = I::Set(static_cast<int32_t>(b) - 1);  // lanes past it are not kept
  const F vx = F::Set(s.x), vy = F::Set(s.y), vv = F::Set(s.v), vbr = F::Set(s.br);
  for (uint32_t i = a; i < b; i += 4) {
    const auto apart = ((I::Load(nleft + i) > right) | (I::Load(nbottom + i) > top)) |
                       ((left > I::Load(nright + i)) | (bottom > I::Load(ntop + i)));
    const Range_Lanes<F> t = Range_Lanes_at(nx + i, ny + i, nr + i, vx, vy, vv, vbr);
    const I index = I::Set(static_cast<int32_t>(i)) + lane_of;
    const auto out = apart | (index > last);
    const unsigned keep = static_cast<unsigned>(Bits(And_Not(out, t.d_sqr <= t.reach_sqr)));
    const I flags =
        Clear(I::Load(nteam + i) == team, enemy) | Keep(t.d_sqr <= t.work_sqr, reach_flag);
    alignas(16) int32_t entry[4];
    Store(entry, index | flags);
    for (unsigned l = 0; l < 4; ++l) {
      at[n] = static_cast<uint32_t>(entry[l]);
      n += (keep >> l) & 1u;
    }
  }
  return n;
}

// The units of run [a, b) that cross the sight rectangle and pass the range
// test, appended to the n entries of met.slot as their place in `near`,
// with bit 0 of the flags for an enemy and bit 1 for within
// build-and-repair reach; returns the new count. Four a step (SSE2 lanes
// unless `plain`), with the same operations per lane as one by one; a
// step's lanes past b are read from the next run or the padding, never
// kept. Every lane is written whether kept or not: no branch to miss.
[[gnu::always_inline]] inline size_t Few_Gather(const Vision_Near& near, uint32_t a, uint32_t b,
                                                const Few_Sight& s, bool plain, Vision_Met& met,
                                                size_t n) {
#ifdef BRUMVALE_SSE2_LANES
  if (!plain) return Few_Gather_Lanes<sse2_lanes::F>(near, a, b, s, met, n);
#endif
  (void)plain;
  return Few_Gather_Lanes<plain_lanes::F>(near, a, b, s, met, n);
}

// Each of the n entries' place in sweep order, into met.place: the number
// of entries met earlier in the sweep (no two are met at the same place).
// Few entries: counted four at a time, without a branch to miss.
template <class F>
void Few_Places_Lanes(const int32_t* cell, const int32_t* order, uint32_t* place, size_t n) {
  using I = typename F::I;
  for (size_t k = 0; k < n; ++k) {
    const I c = I::Set(cell[k]), w = I::Set(order[k]);
    I before = I::Set(0);
    for (size_t j = 0; j < n; j += 4) {
      const I cj = I::Load(cell + j);
      before = before - As_Ints((cj < c) | ((cj == c) & (I::Load(order + j) < w)));
    }
    place[k] = static_cast<uint32_t>(Sum_Lanes(before));
  }
}

void Few_Places(Vision_Met& met, size_t n, bool plain) {
  uint32_t* place = met.place.data();
  const int32_t *cell = met.cell.data(), *order = met.order.data();
  if (n <= 64) {
    // Padding that no entry comes after.
    for (size_t k = n; k < (n + 3) / 4 * 4; ++k) {
      met.cell[k] = INT32_MAX;
      met.order[k] = INT32_MAX;
    }
#ifdef BRUMVALE_SSE2_LANES
    if (!plain) return Few_Places_Lanes<sse2_lanes::F>(cell, order, place, n);
#endif
    (void)plain;
    return Few_Places_Lanes<plain_lanes::F>(cell, order, place, n);
  }
  auto& sorting = met.sorting;
  sorting.resize(n);
  for (size_t k = 0; k < n; ++k)
    sorting[k] = {(static_cast<uint64_t>(static_cast<uint32_t>(cell[k])) << 32) |
                      static_cast<uint32_t>(order[k]),
                  static_cast<uint32_t>(k)};
  std::sort(sorting.begin(), sorting.end());
  for (size_t k = 0; k < n; ++k) place[sorting[k].second] = static_cast<uint32_t>(k);
}

}  // namespace

// The look of an observer with few units around: what it sees is gathered
// from the blocks under its sight rectangle (and far enough left and below
// to take in units reaching into it), then put in sweep order. A unit is met
// first at the lowest-left cell its rectangle shares with the sight
// rectangle, after the units written later that the cell also lists; a
// building or floor in its own cell, after the units; a hero's deposits in
// the order of their cells. Returns false, having done nothing, when too
// many units are around for that to pay (see the crowd share below).
bool GAME::Vision_Look_Few(Physics_Object* unit, VARS& o, Vision_Exploding& exploding) {
  Vision_Cache& vc = *vision_cache;
  const bool plain = vc.plain_lanes;
  if (!vc.near_ok) return false;
  const float x = unit->x, y = unit->y, v = o.vision, br = o.build_repair_Radius;
  const int32_t team = o.team;
  const Cell_Rect r = Circle_Cell_Rect(x, y, v, map_cell_size, map_Width, map_Height);
  // Where an entry is met is kept as its column and row within the sight
  // rectangle, 15 bits each.
  if (r.right - r.left >= (1 << 15) || r.top - r.bottom >= (1 << 15)) return false;
  const int32_t bh = vc.blocks_high, e = vc.unit_extent;
  const int bx0 = std::max(r.left - e, 0) / 8, bx1 = r.right / 8;
  const int by0 = std::max(r.bottom - e, 0) / 8, by1 = r.top / 8;
  const uint32_t* near_start = vc.near_start.data();
  size_t around = 0;
  for (int bx = bx0; bx <= bx1; ++bx)
    around += near_start[static_cast<size_t>(bx) * bh + by1 + 1] -
              near_start[static_cast<size_t>(bx) * bh + by0];
  if (around > 48) {
    // A crowd: the looks that walk cells pay once the cells' unit lists are
    // made, at a cost that grows with every unit on the map. Until they are,
    // a few crowd observers (a hero meeting a wave, turrets at a gate) gather
    // here as well and sort more, as long as all they gather stays within a
    // share of the map's units.
    if (!vc.cell_lists_due || around > 1024 || vc.few_crowd + around > vc.few_crowd_budget)
      return false;
    vc.few_crowd += around;
  }

  Vision_Met& met = vc.met;
  if (met.cell.size() < around + 8) Size_Met(met, around + 8);
  size_t n = 0;
  const Vision_Near& near = vc.near;
  const Few_Sight sight{x, y, v, br, team, r};
  for (int bx = bx0; bx <= bx1; ++bx)
    n = Few_Gather(near, near_start[static_cast<size_t>(bx) * bh + by0],
                   near_start[static_cast<size_t>(bx) * bh + by1 + 1], sight, plain, met, n);
  // Where the kept units are met: the lowest-left cell their rectangle
  // shares with the sight rectangle.
  {
    int32_t *cell = met.cell.data(), *order = met.order.data();
    uint32_t* slot = met.slot.data();
    uint8_t* flag = met.flag.data();
    const int32_t *left = near.left.data(), *bottom = near.bottom.data(),
                  *near_order = near.order.data();
    const uint32_t* near_slot = near.slot.data();
    for (size_t k = 0; k < n; ++k) {
      const uint32_t i = slot[k] & few_index_mask;
      flag[k] = static_cast<uint8_t>(slot[k] >> few_flag_shift);
      cell[k] =
          Few_Cell(std::max(left[i], r.left) - r.left, std::max(bottom[i], r.bottom) - r.bottom);
      order[k] = near_order[i];
      slot[k] = near_slot[i];
    }
  }
  // Buildings and floors stand in one cell each: those inside the sight
  // rectangle, with what the range test makes of them, after the units
  // there. Bit 2 marks the ones the sweep itself lists among the enemies.
  const int32_t *steam = vc.slot_team.data(), *sbasic = vc.slot_basic.data();
  size_t static_enemies = 0;
  auto static_at = [&](int32_t s, int32_t cell, int32_t order) {
    if (s < 0) return;
    const int flags = Static_Flags(*this, s, x, y, v, br, team);
    if (flags < 0) return;
    uint8_t f = static_cast<uint8_t>(flags);
    if (steam[s] != team) {
      f |= 4;
      ++static_enemies;
    }
    if (met.cell.size() < n + 8) Size_Met(met, n + 64);
    met.cell[n] = cell;
    met.order[n] = order;
    met.slot[n] = static_cast<uint32_t>(s);
    met.flag[n] = f;
    ++n;
  };
  auto key_of = [](int cx, int cy) {
    return (static_cast<uint64_t>(cx) << 32) | static_cast<uint64_t>(cy);
  };
  auto read_static = [&](const Vision_Static& st) {
    if (st.cx < r.left || st.cx > r.right || st.cy < r.bottom || st.cy > r.top) return;
    const int32_t cell = Few_Cell(st.cx - r.left, st.cy - r.bottom);
    // An exploding alien ignores walls and floors.
    if (st.building >= 0 && !(sbasic[st.building] == wall_BT && exploding()))
      static_at(st.building, cell, 0x800000);
    if (st.floor >= 0 && !exploding()) static_at(st.floor, cell, 0x800001);
    if (o.player_Control && st.source) vc.met_sources.push_back({key_of(st.cx, st.cy), st.source});
  };
  // Only a hero reads the bare deposits.
  const uint32_t* static_start =
      o.player_Control ? vc.block_static_start.data() : vc.block_solid_start.data();
  for (int bx = r.left / 8; bx <= bx1; ++bx) {
    const uint32_t a = static_start[static_cast<size_t>(bx) * bh + r.bottom / 8];
    const uint32_t b = static_start[static_cast<size_t>(bx) * bh + by1 + 1];
    const uint32_t* listed = o.player_Control ? vc.block_statics.data() : vc.block_solid.data();
    for (uint32_t i = a; i < b; ++i) read_static(vc.statics[listed[i]]);
  }
  if (o.player_Control && !vc.met_sources.empty()) {
    // The deposits in sweep order, each once (one may be filed under more
    // cells than its own).
    std::sort(vc.met_sources.begin(), vc.met_sources.end(),
              [](const auto& p, const auto& q) { return p.first < q.first; });
    for (const auto& met_source : vc.met_sources) {
      Source* src = met_source.second;
      if (std::find(o.sources_in_Vision.begin(), o.sources_in_Vision.end(), src) ==
          o.sources_in_Vision.end())
        o.sources_in_Vision.push_back(src);
    }
    vc.met_sources.clear();
  }

  Few_Places(met, n, plain);
  VARS* const* svars = vc.slot_vars.data();
  Size_List(o.objects_in_Vision, n);
  VARS** seen = o.objects_in_Vision.data();
  uint8_t* flag = vc.out_flag.data();
  const uint32_t *place = met.place.data(), *slot = met.slot.data();
  const uint8_t* met_flag = met.flag.data();
  for (size_t k = 0; k < n; ++k) {
    seen[place[k]] = svars[slot[k]];
    flag[place[k]] = met_flag[k];
  }
  VARS_List& enemies = o.enemies_in_Vision;
  for (size_t k = 0; static_enemies && k < n; ++k)
    if (flag[k] & 4) enemies.push_back(seen[k]);
  Vision_Append_Flagged(enemies, o.objects_in_Build_Repair_Range, seen, flag, n);
  return true;
}
