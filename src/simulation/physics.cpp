// Circle physics: walking, the map edges, aliens pushed out of the humans'
// buildings and the mass-shared separation of overlapping units. Candidate
// pairs are gathered through a grid and kept from pass to pass and step to
// step; a body that strays from where its pairs were gathered gathers its
// own again (in a thin crowd the pairs are also kept as one flat list, swept
// once a pass). A pile, which outruns kept lists all the time, finds its
// pairs through a grid made afresh every pass instead. Every body meets its
// pairs in the order of the plain double loop, so the results are bit for
// bit those of that loop.
// The whole step normally runs on packed copies of the bodies, four rows at
// a time (SSE2 where there is, plain four-float lanes elsewhere: the same
// bits), and so do the grid queries, the unit pairs' touch tests and their
// pushes, four pairs at a time; the stage functions below are the same step
// on the bodies themselves, used when the lists are irregular (a body listed
// twice, an alien outside the ground list).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

#include "core/game.h"
#include "core/lanes.h"
#include "simulation/physics_cache.h"
#include "simulation/physics_pair.h"

void GAME::PHYSICS() {
  if (PHYS_Packed_Step()) return;
  for (int pass = 0; pass <= physics_iterations; ++pass) {
    PHYS_Move();
    PHYS_Edges_Push_Out();
    PHYS_Solids_Collisions();
    PHYS_Dynamic_Collisions();
    PHYS_Set_New_Pos();
  }
}

void GAME::PHYS_Move() {
  // A divisor below 1 would throw the walkers to infinity.
  const float iterations = static_cast<float>(std::max(physics_iterations, 1));
  for (int i = static_cast<int>(all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = all_ground_Units_DATA[i];
    VARS* v = b->vars;
    if (b->rigid_body_type != dynamic || !v || !v->moving) continue;
    if (!v->moving_to_Point) {
      b->x += b->x_velocity / iterations;
      b->y += b->y_velocity / iterations;
      continue;
    }
    float dist_x = std::fabs(b->x - v->move_Point_x);
    if (dist_x <= 0.1f) dist_x = 0;
    float dist_y = std::fabs(b->y - v->move_Point_y);
    if (dist_y <= 0.1f) dist_y = 0;
    if (dist_x == 0) {
      b->x_velocity = 0;
      b->y_velocity = v->speed;
      if (dist_y == 0) {
        b->y_velocity = 0;
        b->x_velocity = v->speed;
      }
    } else if (dist_y == 0) {
      b->y_velocity = 0;
      b->x_velocity = v->speed;
    } else {
      const float coef = dist_x / dist_y;
      // One-sided on purpose: a needed ratio below the current one keeps
      // the velocity.
      if (b->y_velocity == 0 || coef - b->x_velocity / b->y_velocity >= 0.02f) {
        b->x_velocity = v->speed / std::sqrt(1.0f / (coef * coef) + 1.0f);
        b->y_velocity = b->x_velocity / coef;
      }
    }
    if (v->move_Point_x > b->x)
      b->x += b->x_velocity / iterations;
    else
      b->x -= b->x_velocity / iterations;
    if (v->move_Point_y > b->y)
      b->y += b->y_velocity / iterations;
    else
      b->y -= b->y_velocity / iterations;
  }
}

void GAME::PHYS_Edges_Push_Out() {
  for (int i = static_cast<int>(all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = all_ground_Units_DATA[i];
    const float r = b->radius;
    if (b->x - r < 0) b->x = r;
    if (b->x + r > map_Width_world) b->x = map_Width_world - r;
    if (b->y - r < 0) b->y = r;
    if (b->y + r > map_Height_world) b->y = map_Height_world - r;
  }
}

namespace {

// One alien against one building square; moves the alien at once. S is a
// building body or a cell's copy of its square.
template <class U, class S>
void Solid_Push(U& u, const S& s, float tolerance) {
  const float R = s.radius;
  const float touch = u.radius + R;
  if (std::fabs(u.x - s.x) >= touch || std::fabs(u.y - s.y) >= touch) return;
  float px = u.x, py = u.y;
  bool x_band = false, y_band = false;
  if (u.y >= s.y - R && u.y <= s.y + R) {
    y_band = true;
    if (u.x < s.x)
      px = u.x - (touch - std::fabs(u.x - s.x));
    else
      px = u.x + (touch - std::fabs(u.x - s.x));
  }
  if (u.x >= s.x - R && u.x <= s.x + R) {
    x_band = true;
    if (u.y < s.y)
      py = u.y - (touch - std::fabs(u.y - s.y));
    else
      py = u.y + (touch - std::fabs(u.y - s.y));
  }
  if (!x_band && !y_band) {
    auto corner = [&](float cx, float cy) {
      const float dx = std::max(std::fabs(u.x - cx), tolerance);
      const float dy = std::max(std::fabs(u.y - cy), tolerance);
      const float d_sqr = dx * dx + dy * dy;
      if (d_sqr < u.radius * u.radius) {
        const float depth = u.radius - std::sqrt(d_sqr);
        const float coef = dx / dy;
        const float push_x = std::sqrt(depth * depth / (1.0f / (coef * coef) + 1.0f));
        const float push_y = push_x / coef;
        if (u.x < s.x)
          px -= push_x;
        else
          px += push_x;
        if (u.y < s.y)
          py -= push_y;
        else
          py += push_y;
      }
    };
    if (u.x < s.x && u.y < s.y) corner(s.x - R, s.y - R);
    if (u.x < s.x && u.y > s.y) corner(s.x - R, s.y + R);
    if (u.x > s.x && u.y < s.y) corner(s.x + R, s.y - R);
    if (u.x > s.x && u.y > s.y) corner(s.x + R, s.y + R);
  }
  u.x = px;
  u.y = py;
}

bool Finite(float v) { return std::isfinite(v); }

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Cell extent of a uniform grid over [lo, hi] with cells of `size`, grown
// until the grid has no more than `max_cells` cells.
struct Grid_Shape {
  float min_x = 0, min_y = 0, size = 1, inverse = 1;
  int w = 1, h = 1;
  int doublings = 0;  // of the size asked for
  // Any rising function of the coordinate finds the same cells as long as
  // filling and looking up share it; a product is cheaper than a quotient.
  int Cell_X(float x) const { return Clamped((x - min_x) * inverse, w); }
  int Cell_Y(float y) const { return Clamped((y - min_y) * inverse, h); }
  static int Clamped(float q, int n) {
    if (!(q >= 0)) return 0;
    if (q >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(q);
  }
};

Grid_Shape Make_Grid(float min_x, float min_y, float max_x, float max_y, float size,
                     double max_cells, double max_side = std::numeric_limits<double>::infinity()) {
  Grid_Shape g;
  g.min_x = min_x;
  g.min_y = min_y;
  g.size = size;
  for (;;) {
    double w = std::floor((static_cast<double>(max_x) - min_x) / g.size) + 1;
    double h = std::floor((static_cast<double>(max_y) - min_y) / g.size) + 1;
    if (w * h <= max_cells && w <= max_side && h <= max_side) {
      g.w = static_cast<int>(w);
      g.h = static_cast<int>(h);
      g.inverse = 1.0f / g.size;
      return g;
    }
    g.size *= 2;
    ++g.doublings;
  }
}

// Where each cell's items would start after a counting sort (Bucket):
// start[c] .. start[c + 1] is cell c.
void Count_Cells(const std::vector<int>& item_cell, int cells, std::vector<int>& start) {
  start.assign(static_cast<size_t>(cells) + 1, 0);
  for (int c : item_cell)
    if (c >= 0) ++start[c + 1];
  for (int c = 0; c < cells; ++c) start[c + 1] += start[c];
}

// How many of a grid's cells hold a row, and the most rows any row's
// neighbourhood holds (about the longest list kept lists would have).
void Crowd_Figures(const std::vector<int>& start, const Grid_Shape& g, int& occupied, int& most) {
  occupied = 0;
  most = 0;
  for (int cx = 0; cx < g.w; ++cx) {
    for (int cy = 0; cy < g.h; ++cy) {
      const int cell = cx * g.h + cy;
      if (start[cell + 1] == start[cell]) continue;
      ++occupied;
      int near = 0;
      for (int ax = std::max(cx - 1, 0); ax <= std::min(cx + 1, g.w - 1); ++ax)
        near +=
            start[ax * g.h + std::min(cy + 1, g.h - 1) + 1] - start[ax * g.h + std::max(cy - 1, 0)];
      most = std::max(most, near);
    }
  }
}

// Counting sort of items into cells; within a cell, items stay in ascending
// order of their position in the list. start[c] .. start[c + 1] is cell c.
void Bucket(const std::vector<int>& item_cell, int cells, std::vector<int>& start,
            std::vector<int>& items) {
  // Counted one place further on than Count_Cells does, the sums leave
  // start[c + 1] where cell c begins; as cell c's write cursor it ends
  // where cell c + 1 begins, so nothing need be shifted back (a pile's
  // grid has tens of thousands of cells).
  const size_t cells_z = static_cast<size_t>(cells);
  start.assign(cells_z + 2, 0);
  for (int c : item_cell)
    if (c >= 0) ++start[static_cast<size_t>(c) + 2];
  for (size_t c = 0; c < cells_z; ++c) start[c + 2] += start[c + 1];
  items.resize(static_cast<size_t>(start[cells_z + 1]));
  for (size_t i = 0; i < item_cell.size(); ++i)
    if (item_cell[i] >= 0)
      items[start[static_cast<size_t>(item_cell[i]) + 1]++] = static_cast<int>(i);
  start.pop_back();
}

// The humans' buildings for the alien stage. They do not move during the
// step, so each cell of a fine grid lists, highest position first, every
// building whose touch box (its half side plus the largest alien radius)
// reaches into the cell, with a copy of its square: only those can push an
// alien whose centre lies in the cell. A building that is not finite might
// push anyone (its tests do not fail), so then every alien meets every
// building as in the double loop.
struct Solid_Cells {
  bool any = false;      // some building to test
  bool literal = false;  // test every building
  Grid_Shape grid;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // of the touch boxes
  const std::vector<int>* start = nullptr;           // cell c: items[start[c] .. start[c + 1])
  const std::vector<Phys_Solid_Entry>* items = nullptr;
};

Solid_Cells Build_Solid_Cells(const Body_List& solids, float max_alien_r, std::vector<int>& start,
                              std::vector<Phys_Solid_Entry>& items) {
  Solid_Cells sc;
  sc.start = &start;
  sc.items = &items;
  if (solids.empty()) return sc;
  sc.any = true;
  if (!Finite(max_alien_r)) {
    sc.literal = true;
    return sc;
  }
  float max_half = 0;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  for (const Physics_Object* s : solids) {
    if (!Finite(s->x) || !Finite(s->y) || !Finite(s->radius)) {
      sc.literal = true;
      return sc;
    }
    max_half = std::max(max_half, std::fabs(s->radius));
    min_x = std::min(min_x, s->x);
    min_y = std::min(min_y, s->y);
    max_x = std::max(max_x, s->x);
    max_y = std::max(max_y, s->y);
  }
  // A margin over every touch distance covers the rounding of the box edges
  // (relative to the largest coordinate).
  const float slack = 1e-4f + 1e-5f * (1.0f + std::max({std::fabs(min_x), std::fabs(min_y),
                                                        std::fabs(max_x), std::fabs(max_y)}));
  auto reach = [&](const Physics_Object* s) {
    return (std::fabs(s->radius) + max_alien_r) * 1.001f + slack;
  };
  const float widest = (max_half + max_alien_r) * 1.001f + slack;
  sc.min_x = min_x - widest;
  sc.min_y = min_y - widest;
  sc.max_x = max_x + widest;
  sc.max_y = max_y + widest;
  const int n = static_cast<int>(solids.size());
  sc.grid = Make_Grid(sc.min_x, sc.min_y, sc.max_x, sc.max_y, 0.5f, 64.0 * n + 4096);
  const Grid_Shape& g = sc.grid;
  start.assign(static_cast<size_t>(g.w) * g.h + 1, 0);
  auto each_cell = [&](const Physics_Object* s, auto&& f) {
    const float r = reach(s);
    const int x0 = g.Cell_X(s->x - r), x1 = g.Cell_X(s->x + r);
    const int y0 = g.Cell_Y(s->y - r), y1 = g.Cell_Y(s->y + r);
    for (int cx = x0; cx <= x1; ++cx)
      for (int cy = y0; cy <= y1; ++cy) f(cx * g.h + cy);
  };
  for (const Physics_Object* s : solids) each_cell(s, [&](int c) { ++start[c + 1]; });
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  items.resize(static_cast<size_t>(start.back()));
  // Filled from the last building to the first, each cell's cursor in
  // start[c] (shifted back afterwards).
  for (int j = n - 1; j >= 0; --j) {
    const Physics_Object* s = solids[j];
    each_cell(s, [&](int c) { items[start[c]++] = {s->x, s->y, s->radius, j}; });
  }
  for (size_t c = start.size() - 1; c > 0; --c) start[c] = start[c - 1];
  start[0] = 0;
  return sc;
}

// One alien against every building, last to first, as the double loop
// does; only the buildings listed in the alien's cell are visited, and a
// push into another cell carries on in that cell's list. U has x, y and
// radius, the radius no larger than the one the cells were built for.
template <class U>
void Push_Out_of_Solids(U& u, const Body_List& solids, const Solid_Cells& sc, float tolerance) {
  if (!sc.any) return;
  const int n_solids = static_cast<int>(solids.size());
  if (sc.literal) {
    for (int j = n_solids - 1; j >= 0; --j) Solid_Push(u, *solids[j], tolerance);
    return;
  }
  const Grid_Shape& g = sc.grid;
  const int* start = sc.start->data();
  const Phys_Solid_Entry* items = sc.items->data();
  int limit = n_solids;  // only buildings before this position are left
  for (;;) {
    // Outside every touch box (or not finite: no test can pass for it, and
    // a failed test changes nothing).
    if (!(u.x > sc.min_x && u.x < sc.max_x && u.y > sc.min_y && u.y < sc.max_y)) return;
    const int cell = g.Cell_X(u.x) * g.h + g.Cell_Y(u.y);
    int q = start[cell];
    const int end = start[cell + 1];
    while (q < end && items[q].position >= limit) ++q;
    bool moved_cell = false;
    for (; q < end; ++q) {
      const float ox = u.x, oy = u.y;
      Solid_Push(u, items[q], tolerance);
      limit = items[q].position;
      if ((u.x != ox || u.y != oy) &&
          !(u.x > sc.min_x && u.x < sc.max_x && u.y > sc.min_y && u.y < sc.max_y &&
            g.Cell_X(u.x) * g.h + g.Cell_Y(u.y) == cell)) {
        moved_cell = true;
        break;
      }
    }
    if (!moved_cell) return;
  }
}

float Largest_Radius(const Body_List& bodies) {
  float r = 0;
  for (const Physics_Object* b : bodies) {
    if (!Finite(b->radius)) return b->radius;
    r = std::max(r, std::fabs(b->radius));
  }
  return r;
}

}  // namespace

void GAME::PHYS_Solids_Collisions() {
  Physics_Cache& pc = *physics_cache;
  // The cells hold copies of the buildings' squares: a building that is
  // also an alien would move under them, so then every alien meets every
  // building as in the double loop.
  bool moving_solid = false;
  const uint64_t stamp = Next_Query_Stamp();
  for (Physics_Object* a : ground_Units_DATA_2) {
    if (!a->vars) {
      moving_solid = true;
      break;
    }
    a->vars->query_mark = stamp;
  }
  for (Physics_Object* s : solids_DATA_1)
    if (moving_solid || !s->vars || s->vars->query_mark == stamp) {
      moving_solid = true;
      break;
    }
  if (moving_solid) {
    for (int i = static_cast<int>(ground_Units_DATA_2.size()) - 1; i >= 0; --i)
      for (int j = static_cast<int>(solids_DATA_1.size()) - 1; j >= 0; --j)
        Solid_Push(*ground_Units_DATA_2[i], *solids_DATA_1[j], push_out_tolerance);
    return;
  }
  const Solid_Cells sc = Build_Solid_Cells(solids_DATA_1, Largest_Radius(ground_Units_DATA_2),
                                           pc.solid_cell_start, pc.solid_cell_items);
  for (int i = static_cast<int>(ground_Units_DATA_2.size()) - 1; i >= 0; --i)
    Push_Out_of_Solids(*ground_Units_DATA_2[i], solids_DATA_1, sc, push_out_tolerance);
}

namespace {

// Kept candidate lists for the unit-against-unit stage (see Phys_Pair_Lists).
// Two rows are candidates when their places (where each was last placed)
// lie within touch distance plus both half skins on both axes. The relation
// depends on the places alone, so placing one row again only changes the
// pairs it is in. While each row stays less than its half skin (less a
// rounding allowance) from its place, a pair that is not a candidate is
// more than its touch distance apart on some axis and cannot touch.
using Lists = Phys_Pair_Lists;
using Cols = Phys_Columns;

inline int Grid_Cell_X(const Lists& pl, float x) {
  return Grid_Shape::Clamped((x - pl.grid_x) / pl.grid_size, pl.grid_w);
}
inline int Grid_Cell_Y(const Lists& pl, float y) {
  return Grid_Shape::Clamped((y - pl.grid_y) / pl.grid_size, pl.grid_h);
}

// A place off the grid's cells is clamped into the edge cells, and so is
// every query window, so nothing is missed; a place that is not finite is
// a candidate of nobody and stays off the grid.
void Place_on_Grid(Lists& pl, int k) {
  pl.cell_of[k] = -1;
  if (!Finite(pl.ref_x[k]) || !Finite(pl.ref_y[k])) return;
  pl.cell_of[k] = Grid_Cell_X(pl, pl.ref_x[k]) * pl.grid_h + Grid_Cell_Y(pl, pl.ref_y[k]);
}

// The places sorted by cell into one packed array, so that a query reads
// each column of its window from contiguous memory.
void Sort_Places(Lists& pl) {
  pl.stale_slot.assign(pl.cell_of.size(), 0);
  pl.stale.clear();
  Bucket(pl.cell_of, pl.grid_w * pl.grid_h, pl.cell_start, pl.cell_items);
  // Three blank entries past the last, so that four can be read from any
  // (a position that is not a number fails every test).
  constexpr float blank = std::numeric_limits<float>::quiet_NaN();
  const size_t n = pl.cell_items.size();
  pl.places.resize(n + 3);
  for (size_t q = 0; q < n; ++q) {
    const int k = pl.cell_items[q];
    pl.places[q] = {pl.ref_x[k], pl.ref_y[k], pl.radius[k], pl.half_skin[k], pl.index[k], k};
  }
  for (size_t q = n; q < n + 3; ++q) pl.places[q] = {blank, blank, 0, 0, 0, -1};
}

// Row e's candidates, lowest position first, into `out`. The places are
// tested four at a time with the lane set F (Load_Places reads four).
template <class F>
void Gather(Lists& pl, int e, std::vector<int>& out) {
  out.clear();
  if (pl.cell_of[e] < 0) return;
  const float bx = pl.ref_x[e], by = pl.ref_y[e], r = pl.radius[e], h = pl.half_skin[e];
  // A margin over the widest limit covers the rounding of the window's edges
  // (relative to the largest coordinate).
  const float window =
      (std::fabs(r) + h + pl.max_r + pl.max_h) * 1.001f + 1e-4f + 1e-5f * (1.0f + pl.max_abs);
  const int x0 = Grid_Cell_X(pl, bx - window), x1 = Grid_Cell_X(pl, bx + window);
  const int y0 = Grid_Cell_Y(pl, by - window), y1 = Grid_Cell_Y(pl, by + window);
  const uint32_t id = pl.index[e];
  // Found rows set their bits; reading the words back gives them in order.
  uint64_t* bits = pl.gather_bits.data();
  int lowest = std::numeric_limits<int>::max(), highest = -1;
  const F vx = F::Set(bx), vy = F::Set(by), vr = F::Set(r), vh = F::Set(h);
  // The places[lo .. hi) that pass, four at a time, then one by one.
  // With `padded`, run[hi .. hi + 3) can be read, and the last four lanes
  // end the scan.
  auto scan = [&](const Phys_Place* run, int lo, int hi, bool padded) {
    int q = lo;
    for (; padded ? q < hi : q + 4 <= hi; q += 4) {
      F ox, oy, o_r, o_h;
      Load_Places(run + q, ox, oy, o_r, o_h);
      const F limit = (vr + o_r) + (vh + o_h);
      int near = Bits((Abs(vx - ox) < limit) & (Abs(vy - oy) < limit));
      if (hi - q < 4) near &= (1 << (hi - q)) - 1;
      while (near) {
        const Phys_Place& o = run[q + std::countr_zero(static_cast<unsigned>(near))];
        near &= near - 1;
        if (o.row != e && o.index != id) {
          bits[o.row >> 6] |= uint64_t{1} << (o.row & 63);
          lowest = std::min(lowest, o.row);
          highest = std::max(highest, o.row);
        }
      }
    }
    for (; q < hi; ++q) {
      const Phys_Place& o = run[q];
      // The same sums in the same order from either side.
      const float limit = (r + o.radius) + (h + o.half_skin);
      if (std::fabs(bx - o.x) < limit && std::fabs(by - o.y) < limit && o.row != e &&
          o.index != id) {
        bits[o.row >> 6] |= uint64_t{1} << (o.row & 63);
        lowest = std::min(lowest, o.row);
        highest = std::max(highest, o.row);
      }
    }
  };
  const Phys_Place* places = pl.places.data();
  for (int cx = x0; cx <= x1; ++cx)
    scan(places, pl.cell_start[cx * pl.grid_h + y0], pl.cell_start[cx * pl.grid_h + y1 + 1], true);
  // The rows placed again since the sort, where they are now (the same test
  // with the same sums).
  scan(pl.stale.data(), 0, static_cast<int>(pl.stale.size()), false);
  if (highest < 0) return;
  for (int w = lowest >> 6; w <= highest >> 6; ++w) {
    uint64_t word = bits[w];
    if (!word) continue;
    bits[w] = 0;
    while (word) {
      out.push_back(w * 64 + std::countr_zero(word));
      word &= word - 1;
    }
  }
}

// Every row placed where it stands and every list gathered.
template <class F>
void Build_Pair_Lists(const Cols& rows, const Body_List& bodies, Lists& pl, float skin) {
  const int n = rows.n;
  ++pl.builds;
  pl.valid = true;
  pl.pairs_valid = false;
  pl.skin = skin;
  const float h = std::max(skin * (pl.loose ? 1.0f : 0.5f), 0.0f);
  pl.body.assign(bodies.begin(), bodies.end());
  pl.index.resize(static_cast<size_t>(n));
  pl.radius.resize(static_cast<size_t>(n));
  pl.ref_x.resize(static_cast<size_t>(n));
  pl.ref_y.resize(static_cast<size_t>(n));
  pl.stood_x.resize(static_cast<size_t>(n));
  pl.stood_y.resize(static_cast<size_t>(n));
  pl.went_x.assign(static_cast<size_t>(n), 0);
  pl.went_y.assign(static_cast<size_t>(n), 0);
  pl.half_skin.assign(static_cast<size_t>(n), h);
  pl.count.assign(static_cast<size_t>(n), 0);
  pl.max_r = 0;
  pl.max_h = h;
  pl.max_abs = 0;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    const float x = rows.x[k], y = rows.y[k], radius = rows.radius[k];
    pl.index[k] = rows.index[k];
    pl.radius[k] = radius;
    pl.ref_x[k] = x;
    pl.ref_y[k] = y;
    pl.stood_x[k] = x;
    pl.stood_y[k] = y;
    pl.max_r = std::max(pl.max_r, std::fabs(radius));
    if (!Finite(x) || !Finite(y)) continue;
    any = true;
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
    pl.max_abs = std::max({pl.max_abs, std::fabs(x), std::fabs(y)});
  }
  // The grid reaches some way past the bodies, so that those walking out of
  // the crowd are not off it at once (a place off it gathers everything
  // afresh).
  Grid_Shape grid;
  if (any) {
    const float pad_x = std::min(4.0f + 0.25f * (max_x - min_x), 1e6f);
    const float pad_y = std::min(4.0f + 0.25f * (max_y - min_y), 1e6f);
    grid = Make_Grid(min_x - pad_x, min_y - pad_y, max_x + pad_x, max_y + pad_y,
                     std::max((pl.max_r + pl.max_h) * 0.5f, 0.05f), 4.0 * n + 1024);
  }
  pl.grid_x = grid.min_x;
  pl.grid_y = grid.min_y;
  pl.grid_size = grid.size;
  pl.grid_w = grid.w;
  pl.grid_h = grid.h;
  pl.gather_bits.assign(static_cast<size_t>(n) / 64 + 1, 0);
  pl.cell_of.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) Place_on_Grid(pl, k);
  Sort_Places(pl);

  pl.build_start.assign(1, 0);
  pl.build_items.clear();
  int most = 0;
  for (int k = 0; k < n; ++k) {
    Gather<F>(pl, k, pl.fresh);
    pl.build_items.insert(pl.build_items.end(), pl.fresh.begin(), pl.fresh.end());
    pl.build_start.push_back(static_cast<int>(pl.build_items.size()));
    most = std::max(most, static_cast<int>(pl.fresh.size()));
  }
  // Room for the lists to grow as rows are placed again.
  pl.cap = std::max(pl.cap, most + most / 2 + 8);
  pl.cand.resize(static_cast<size_t>(n) * pl.cap);
  for (int k = 0; k < n; ++k) {
    const int lo = pl.build_start[k], hi = pl.build_start[k + 1];
    std::copy(pl.build_items.begin() + lo, pl.build_items.begin() + hi,
              pl.cand.begin() + static_cast<ptrdiff_t>(k) * pl.cap);
    pl.count[k] = hi - lo;
  }
}

// Row j's list gains or loses row e; false when it has no room left.
// Every list moved to a larger room (the lists themselves stay as they are).
void Grow_Lists(Lists& pl, int cap) {
  const size_t n = pl.count.size();
  pl.build_items.resize(n * static_cast<size_t>(cap));
  for (size_t k = 0; k < n; ++k)
    std::copy_n(pl.cand.begin() + static_cast<ptrdiff_t>(k * pl.cap), pl.count[k],
                pl.build_items.begin() + static_cast<ptrdiff_t>(k * cap));
  pl.cand.swap(pl.build_items);
  pl.cap = cap;
}

// Where e belongs in an ascending list: a count with no branch to guess
// (the lists are short, and the count runs on vector lanes).
inline int Rank(const int* list, int count, int e) {
  int rank = 0;
  for (int q = 0; q < count; ++q) rank += list[q] < e;
  return rank;
}

void List_Insert(Lists& pl, int j, int e) {
  if (pl.count[j] >= pl.cap) Grow_Lists(pl, pl.cap * 2);
  int* list = pl.cand.data() + static_cast<ptrdiff_t>(j) * pl.cap;
  int& count = pl.count[j];
  int* at = list + Rank(list, count, e);
  std::memmove(at + 1, at, static_cast<size_t>(list + count - at) * sizeof(int));
  *at = e;
  ++count;
}

void List_Remove(Lists& pl, int j, int e) {
  int* list = pl.cand.data() + static_cast<ptrdiff_t>(j) * pl.cap;
  int& count = pl.count[j];
  int* at = list + Rank(list, count, e);
  if (at == list + count || *at != e) return;
  std::memmove(at, at + 1, static_cast<size_t>(list + count - at - 1) * sizeof(int));
  --count;
}

// The escaped rows placed again and their pairs gathered again; false when
// a row fell off the grid (then every list is gathered afresh). In a thin
// crowd, a row that went about the same way twice running is placed ahead
// of where it stands, by what it went (at most three quarters of its half
// skin on each axis): a walker then crosses nearly its whole skin before it
// strays again, not half of it, while a body jostled about stays placed
// where it stands. (In a pile the places ahead crowd the lists: there every
// row is placed where it stands.) Where a row is placed only decides which
// pairs are kept; any place within the half skin less the allowance keeps
// every pair that can touch.
template <class F>
bool Refresh_Pair_Lists(const Cols& rows, Lists& pl, float allowance) {
  const float far_x0 = pl.grid_x, far_y0 = pl.grid_y;
  const float far_x1 = pl.grid_x + pl.grid_size * static_cast<float>(pl.grid_w);
  const float far_y1 = pl.grid_y + pl.grid_size * static_cast<float>(pl.grid_h);
  for (int e : pl.escaped) {
    const float x = rows.x[e], y = rows.y[e];
    if (Finite(x) && Finite(y) && (x < far_x0 || x > far_x1 || y < far_y0 || y > far_y1))
      return false;
  }
  for (int e : pl.escaped) {
    // Blank the sorted entry of a row placed for the first time since the
    // sort (a position that is not a number fails every test).
    constexpr float blank = std::numeric_limits<float>::quiet_NaN();
    if (!pl.stale_slot[e]) {
      pl.stale.push_back({blank, blank, pl.radius[e], pl.half_skin[e], pl.index[e], e});
      pl.stale_slot[e] = static_cast<int>(pl.stale.size());
      if (const int old_cell = pl.cell_of[e]; old_cell >= 0)
        for (int q = pl.cell_start[old_cell]; q < pl.cell_start[old_cell + 1]; ++q)
          if (pl.places[q].row == e) pl.places[q].x = blank;
    }
    float x = rows.x[e], y = rows.y[e];
    const float h = pl.half_skin[e];
    const float went_x = x - pl.stood_x[e], went_y = y - pl.stood_y[e];
    const float dot = went_x * pl.went_x[e] + went_y * pl.went_y[e];
    const float before = pl.went_x[e] * pl.went_x[e] + pl.went_y[e] * pl.went_y[e];
    const float now = went_x * went_x + went_y * went_y;
    pl.stood_x[e] = x;
    pl.stood_y[e] = y;
    pl.went_x[e] = went_x;
    pl.went_y[e] = went_y;
    // Within about 35 degrees of the way it went before, and only while the
    // allowance leaves room for the lead (a test that is not a number leads
    // nowhere).
    if (pl.loose && dot > 0 && dot * dot > 0.67f * before * now && allowance < 0.125f * h) {
      const float most = 0.75f * h;
      x += std::clamp(went_x, -most, most);
      y += std::clamp(went_y, -most, most);
      ++pl.leads;
    }
    pl.ref_x[e] = x;
    pl.ref_y[e] = y;
    if (Finite(x) && Finite(y)) pl.max_abs = std::max({pl.max_abs, std::fabs(x), std::fabs(y)});
    Place_on_Grid(pl, e);
    // A place that is not finite is nobody's candidate: left blank.
    Phys_Place& entry = pl.stale[static_cast<size_t>(pl.stale_slot[e] - 1)];
    entry.x = pl.cell_of[e] >= 0 ? x : blank;
    entry.y = y;
    pl.mark[e] = 1;
  }
  // Each query tests every stale row; past a point a new sort is cheaper.
  const size_t cells = static_cast<size_t>(pl.grid_w) * static_cast<size_t>(pl.grid_h);
  if (pl.stale.size() > 48 + (cells + pl.cell_of.size()) / 256) Sort_Places(pl);
  pl.refreshes += pl.escaped.size();
  std::vector<int>& old = pl.old;
  for (int e : pl.escaped) {
    Gather<F>(pl, e, pl.fresh);
    // A copy: the lists may move to a larger room on the way.
    const int old_count = pl.count[e];
    old.assign(pl.cand.begin() + static_cast<ptrdiff_t>(e) * pl.cap,
               pl.cand.begin() + static_cast<ptrdiff_t>(e) * pl.cap + old_count);
    // Both lists are in ascending order: walk them side by side. An escaped
    // neighbour gathers its own list, so only the others are updated.
    int a = 0, b = 0;
    const int fresh_count = static_cast<int>(pl.fresh.size());
    while (a < old_count || b < fresh_count) {
      if (b == fresh_count || (a < old_count && old[a] < pl.fresh[b])) {
        if (!pl.mark[old[a]]) List_Remove(pl, old[a], e);
        ++a;
      } else if (a == old_count || pl.fresh[b] < old[a]) {
        if (!pl.mark[pl.fresh[b]]) List_Insert(pl, pl.fresh[b], e);
        ++b;
      } else {
        ++a;
        ++b;
      }
    }
    if (fresh_count > pl.cap) Grow_Lists(pl, std::max(pl.cap * 2, fresh_count));
    std::copy(pl.fresh.begin(), pl.fresh.end(),
              pl.cand.begin() + static_cast<ptrdiff_t>(e) * pl.cap);
    pl.count[e] = fresh_count;
  }
  for (int e : pl.escaped) pl.mark[e] = 0;
  return true;
}

// The touch test of Bodies_Touch on the packed x, y, radius of each row (one
// cache line per candidate), with every part evaluated, for scanning
// without a branch to guess per candidate.
inline bool Touch_Flat(const float* xyr, int a, int b) {
  const float* p = xyr + 4 * static_cast<ptrdiff_t>(a);
  const float* o = xyr + 4 * static_cast<ptrdiff_t>(b);
  const float touch = p[2] + o[2];
  const float dx = p[0] - o[0], dy = p[1] - o[1];
  return (std::fabs(dx) < touch) & (std::fabs(dy) < touch) & (dx * dx + dy * dy < touch * touch);
}

// Every candidate pair from the lists, in pair order (the lists are in
// ascending order and name each other).
void All_Pairs(Lists& pl) {
  const int n = static_cast<int>(pl.count.size());
  pl.pairs.clear();
  for (int k = 0; k < n; ++k) {
    const int* list = pl.cand.data() + static_cast<ptrdiff_t>(k) * pl.cap;
    const int count = pl.count[k];
    for (int q = Rank(list, count, k); q < count; ++q) pl.pairs.push_back({k, list[q]});
  }
  pl.lowest_below.assign(static_cast<size_t>(n), -1);
  pl.pairs_valid = true;
}

// After the escaped rows gathered their lists again: their old pairs out,
// their new ones merged in (the other rows' pairs among themselves stay).
void Update_Pairs(Lists& pl) {
  if (!pl.pairs_valid) return All_Pairs(pl);
  for (int e : pl.escaped) pl.mark[e] = 1;
  const int* mark = pl.mark.data();
  pl.pairs_new.clear();
  for (int e : pl.escaped) {
    const int* list = pl.cand.data() + static_cast<ptrdiff_t>(e) * pl.cap;
    for (int q = 0, count = pl.count[e]; q < count; ++q) {
      const int j = list[q];
      // A pair of two escaped rows is taken from the lower one's list.
      if (j > e)
        pl.pairs_new.push_back({e, j});
      else if (!mark[j])
        pl.pairs_new.push_back({j, e});
    }
  }
  std::sort(pl.pairs_new.begin(), pl.pairs_new.end());
  // One sweep: the old pairs of the escaped rows left out, the new ones
  // merged in.
  const Lists::Row_Pair* old = pl.pairs.data();
  const Lists::Row_Pair* fresh = pl.pairs_new.data();
  const size_t n_old = pl.pairs.size(), n_fresh = pl.pairs_new.size();
  pl.pairs_merged.resize(n_old + n_fresh);
  Lists::Row_Pair* out = pl.pairs_merged.data();
  size_t f = 0, w = 0;
  for (size_t i = 0; i < n_old; ++i) {
    const Lists::Row_Pair p = old[i];
    if (mark[p.low] | mark[p.high]) continue;
    while (f < n_fresh && fresh[f] < p) out[w++] = fresh[f++];
    out[w++] = p;
  }
  while (f < n_fresh) out[w++] = fresh[f++];
  pl.pairs_merged.resize(w);
  pl.pairs.swap(pl.pairs_merged);
  for (int e : pl.escaped) pl.mark[e] = 0;
}

// The lists hold for this step only while every row holds the body, id and
// radius they were gathered for.
void Check_Pair_Lists(const Cols& rows, const Body_List& bodies, Lists& pl, float skin) {
  const size_t n = static_cast<size_t>(rows.n);
  if (!pl.valid || pl.body.size() != n || pl.skin != skin) {
    pl.valid = false;
    return;
  }
  size_t listed = 0;
  for (size_t k = 0; k < n; ++k) {
    if (pl.body[k] != bodies[k] || pl.index[k] != rows.index[k] || pl.radius[k] != rows.radius[k]) {
      pl.valid = false;
      return;
    }
    listed += static_cast<size_t>(pl.count[k]);
  }
  // Where the bodies hardly meet, a looser skin makes them stray from
  // their pairs less often for few more candidates; in a crowd it would
  // fill the lists. A change of skin gathers every list again.
  if (!pl.loose && 2 * listed < 3 * n) {
    pl.loose = true;
    pl.valid = false;
  } else if (pl.loose && listed > 6 * n) {
    pl.loose = false;
    pl.valid = false;
  }
}

// ---- four rows at a time
//
// Each lane does exactly the float operations of the one-row code, in the
// same order; where the rows take different branches, both sides are worked
// out and the lane's own is picked with a mask. The lanes are core/lanes.h's
// (Physics_Cache::plain_lanes asks for the plain ones); here are what the
// step adds to them: Largest_Lane, Store_Rows and Load_Rows (four rows of
// x, y, radius, 0) and Load_Places (four places).

}  // namespace

// The step's own lane helpers live with the lanes, where the lane templates find them.
namespace plain_lanes {
// Both forms index their lanes alike.
LANE_INLINE float Largest_Lane(F a) {
  const float lo = a.v[2] > a.v[0] ? a.v[2] : a.v[0], hi = a.v[3] > a.v[1] ? a.v[3] : a.v[1];
  return hi > lo ? hi : lo;
}

// The x, y, radius and half skin of four consecutive places.
LANE_INLINE void Load_Places(const Phys_Place* p, F& x, F& y, F& r, F& h) {
  for (int i = 0; i < 4; ++i) {
    x.v[i] = p[i].x;
    y.v[i] = p[i].y;
    r.v[i] = p[i].radius;
    h.v[i] = p[i].half_skin;
  }
}

// The x, y and radius of four packed rows (x, y, radius, 0 each), by row.
LANE_INLINE void Load_Rows(const float* xyr, const int* rows, F& x, F& y, F& r) {
  for (int i = 0; i < 4; ++i) {
    const float* o = xyr + 4 * static_cast<ptrdiff_t>(rows[i]);
    x.v[i] = o[0];
    y.v[i] = o[1];
    r.v[i] = o[2];
  }
}

LANE_INLINE void Store_Rows(float* out, F x, F y, F r) {
  for (int i = 0; i < 4; ++i) {
    out[4 * i] = x.v[i];
    out[4 * i + 1] = y.v[i];
    out[4 * i + 2] = r.v[i];
    out[4 * i + 3] = 0;
  }
}

}  // namespace plain_lanes

#ifdef BRUMVALE_SSE2_LANES

namespace sse2_lanes {

inline float Largest_Lane(F a) {
  __m128 v = _mm_max_ps(a.v, _mm_movehl_ps(a.v, a.v));
  v = _mm_max_ps(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

inline void Load_Places(const Phys_Place* p, F& x, F& y, F& r, F& h) {
  static_assert(offsetof(Phys_Place, half_skin) == 3 * sizeof(float));
  __m128 t0 = _mm_loadu_ps(&p[0].x), t1 = _mm_loadu_ps(&p[1].x);
  __m128 t2 = _mm_loadu_ps(&p[2].x), t3 = _mm_loadu_ps(&p[3].x);
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  x.v = t0;
  y.v = t1;
  r.v = t2;
  h.v = t3;
}

inline void Load_Rows(const float* xyr, const int* rows, F& x, F& y, F& r) {
  __m128 t0 = _mm_loadu_ps(xyr + 4 * static_cast<ptrdiff_t>(rows[0]));
  __m128 t1 = _mm_loadu_ps(xyr + 4 * static_cast<ptrdiff_t>(rows[1]));
  __m128 t2 = _mm_loadu_ps(xyr + 4 * static_cast<ptrdiff_t>(rows[2]));
  __m128 t3 = _mm_loadu_ps(xyr + 4 * static_cast<ptrdiff_t>(rows[3]));
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  x.v = t0;
  y.v = t1;
  r.v = t2;
}

inline void Store_Rows(float* out, F x, F y, F r) {
  __m128 t0 = x.v, t1 = y.v, t2 = r.v, t3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  _mm_storeu_ps(out, t0);
  _mm_storeu_ps(out + 4, t1);
  _mm_storeu_ps(out + 8, t2);
  _mm_storeu_ps(out + 12, t3);
}

}  // namespace sse2_lanes

#endif

namespace {

// Four rows' pending positions set to their positions and the pair tests'
// copy made; `largest` grows to the largest magnitude of a finite position.
template <class F>
inline void Pending_Group(Cols& c, int k, F x, F y, F& largest) {
  const F inf = F::Set(std::numeric_limits<float>::infinity());
  Store(c.x_after_col.data() + k, x);
  Store(c.y_after_col.data() + k, y);
  Store_Rows(c.xyr.data() + 4 * static_cast<ptrdiff_t>(k), x, y, F::Load(c.radius.data() + k));
  const F ax = Abs(x), ay = Abs(y);
  const typename F::Mask finite = (ax < inf) & (ay < inf);
  largest = Max(largest, Keep(finite, Max(ax, ay)));
}

// Every row's pending position and pair copy; returns the largest magnitude
// of a finite position.
template <class F>
float Start_Pending(Cols& c) {
  F largest = F::Zero();
  c.xyr.resize(4 * static_cast<size_t>(c.padded));
  for (int k = 0; k < c.padded; k += 4)
    Pending_Group(c, k, F::Load(c.x.data() + k), F::Load(c.y.data() + k), largest);
  return Largest_Lane(largest);
}

// The rows that strayed at least their half skin less the allowance from
// their places (or are not finite), in ascending order.
template <class F>
void Find_Escaped(const Cols& c, Lists& pl, float allowance) {
  pl.escaped.clear();
  const int n = c.n;
  const F allow = F::Set(allowance);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const F a = Abs(F::Load(c.x.data() + k) - F::Load(pl.ref_x.data() + k));
    const F b = Abs(F::Load(c.y.data() + k) - F::Load(pl.ref_y.data() + k));
    const F d = Select(a < b, b, a);  // std::max(a, b)
    int strays = ~Bits(d < F::Load(pl.half_skin.data() + k) - allow) & 0xf;
    while (strays) {
      pl.escaped.push_back(k + std::countr_zero(static_cast<unsigned>(strays)));
      strays &= strays - 1;
    }
  }
  for (; k < n; ++k) {
    const float d = std::max(std::fabs(c.x[k] - pl.ref_x[k]), std::fabs(c.y[k] - pl.ref_y[k]));
    if (!(d < pl.half_skin[k] - allowance)) pl.escaped.push_back(k);  // NaN too
  }
}

struct Row_Body {
  float x, y, radius, mass;
};
inline Row_Body Body_At(const Cols& c, int k) { return {c.x[k], c.y[k], c.radius[k], c.mass[k]}; }

// Which of the four candidates list[g ..] (those before `count`) touch the
// row at sx, sy with radius sr: Touch_Flat's operations lane by lane, one
// bit per candidate.
template <class F>
inline int Touching_Group(const float* xyr, F sx, F sy, F sr, const int* list, int g, int count) {
  const int* rows = list + g;
  int padded[4];
  int valid = 0xf;
  if (g + 4 > count) {
    // The lanes past the list test its first candidate again, and are
    // masked off.
    for (int i = 0; i < 4; ++i) padded[i] = g + i < count ? list[g + i] : list[g];
    rows = padded;
    valid = (1 << (count - g)) - 1;
  }
  F ox, oy, o_r;
  Load_Rows(xyr, rows, ox, oy, o_r);
  const F touch = sr + o_r;
  const F dx = sx - ox, dy = sy - oy;
  return Bits((Abs(dx) < touch) & (Abs(dy) < touch) & (dx * dx + dy * dy < touch * touch)) & valid;
}

// The pushes of four touching pairs (rows[i], others[i]) on their rows,
// lanes at or past `valid` left out: Dynamic_Pair's operations lane by lane
// for pairs off both axes, Dynamic_Pair itself for the rest. A row's share
// is the same whichever body comes first in the pair (the sums and products
// commute, and its sign only depends on which way the two lie, as they
// differ on both axes), except in the aligned case, which knows the order.
template <class F>
inline void Push_Group(Cols& c, const int* rows, const int* others, const int* row_first,
                       int valid) {
  F sx, sy, sr, ox, oy, o_r;
  Load_Rows(c.xyr.data(), rows, sx, sy, sr);
  Load_Rows(c.xyr.data(), others, ox, oy, o_r);
  float mass_self[4], mass_other[4];
  for (int i = 0; i < 4; ++i) {
    mass_self[i] = c.mass[rows[i]];
    mass_other[i] = c.mass[others[i]];
  }
  const F sm = F::Load(mass_self), om = F::Load(mass_other);
  const F hundredth = F::Set(0.01f), one = F::Set(1.0f), two = F::Set(2.0f);
  const F touch = sr + o_r;
  const F dx = sx - ox, dy = sy - oy;
  const int off_axes = Bits((Abs(dx) > hundredth) & (Abs(dy) > hundredth));
  const F mass_sum = sm + om;
  const F dist = Sqrt(dx * dx + dy * dy);
  const F depth = Abs(touch - dist);
  const F coef = Abs(dx / dy);
  const F share = Select(sm == om, depth / two, depth * om / mass_sum);
  const F split = one / (coef * coef) + one;
  const F lx = Sqrt(share * share / split);
  const F ly = lx / coef;
  float push_x[4], push_y[4];
  Store(push_x, Select(sx < ox, Negate(lx), lx));
  Store(push_y, Select(sy < oy, Negate(ly), ly));
  for (int i = 0; i < valid; ++i) {
    const int k = rows[i];
    if (off_axes >> i & 1) {
      c.x_after_col[k] += push_x[i];
      c.y_after_col[k] += push_y[i];
      continue;
    }
    Pair_Push push;
    if (row_first[i]) {
      Dynamic_Pair<true, false>(Body_At(c, k), Body_At(c, others[i]), push);
      if (push.has_x) c.x_after_col[k] += push.a_dx;
      if (push.has_y) c.y_after_col[k] += push.a_dy;
    } else {
      Dynamic_Pair<false, true>(Body_At(c, others[i]), Body_At(c, k), push);
      if (push.has_x) c.x_after_col[k] += push.b_dx;
      if (push.has_y) c.y_after_col[k] += push.b_dy;
    }
  }
}

// The pushes gathered in the columns' push lists (row, other, whether the
// row is the pair's first body), four pairs at a time, each row's in the
// order they add up.
template <class F>
void Push_Listed(Cols& c) {
  std::vector<int32_t>& rows = c.push_row;
  std::vector<int32_t>& others = c.push_other;
  std::vector<int32_t>& row_first = c.push_row_first;
  const int pushes = static_cast<int>(rows.size());
  if (pushes == 0) return;
  // The last group's spare lanes repeat its last pair, left out.
  for (int i = 0; i < 3; ++i) {
    rows.push_back(rows[pushes - 1]);
    others.push_back(others[pushes - 1]);
    row_first.push_back(row_first[pushes - 1]);
  }
  for (int i = 0; i < pushes; i += 4)
    Push_Group<F>(c, rows.data() + i, others.data() + i, row_first.data() + i,
                  std::min(4, pushes - i));
}

// Stage 4's pushes over the kept pair lists, row by row (see Rows_Dynamic).
// The touch tests run four candidates at a time, and the first touching
// one ends the scan when it lies below the row; the touching pairs found
// are then pushed four at a time, each row's in the order they add up.
template <class F>
void Pairs_by_Rows(Cols& c, const Lists& pl) {
  const float* xyr = c.xyr.data();
  std::vector<int32_t>& rows = c.push_row;
  std::vector<int32_t>& others = c.push_other;
  std::vector<int32_t>& row_first = c.push_row_first;
  rows.clear();
  others.clear();
  row_first.clear();
  const int* cand = pl.cand.data();
  const ptrdiff_t cap = pl.cap;
  for (int k = 0; k < c.n; ++k) {
    // The lists lie a room apart, too far for the processor to guess the
    // next one: fetched a few rows ahead.
    if (k + 4 < c.n) {
      const int* ahead = cand + (k + 4) * cap;
      Prefetch(ahead);
      if (pl.count[k + 4] > 16) Prefetch(ahead + 16);
    }
    const int count = pl.count[k];
    if (count == 0) continue;
    const int* list = cand + k * cap;
    const float* p = xyr + 4 * static_cast<ptrdiff_t>(k);
    const F sx = F::Set(p[0]), sy = F::Set(p[1]), sr = F::Set(p[2]);
    int g = 0, bits = 0;
    for (; g < count; g += 4)
      if ((bits = Touching_Group(xyr, sx, sy, sr, list, g, count)) != 0) break;
    if (g >= count) continue;
    const int q = g + std::countr_zero(static_cast<unsigned>(bits));
    if (list[q] < k) {
      rows.push_back(k);
      others.push_back(list[q]);
      row_first.push_back(0);
      continue;
    }
    // No touching neighbour below it: its own sum, highest position first.
    for (int h = (count - 1) & ~3; h >= g; h -= 4) {
      int m = h == g ? bits : Touching_Group(xyr, sx, sy, sr, list, h, count);
      while (m) {
        const int b = 31 - std::countl_zero(static_cast<unsigned>(m));
        m &= ~(1 << b);
        rows.push_back(k);
        others.push_back(list[h + b]);
        row_first.push_back(1);
      }
    }
  }
  Push_Listed<F>(c);
}

// A pile's pairs through a grid made for this pass (Phys_Pass_Grid): the
// same pushes, each row's in the same order, as the kept lists give. A
// row's first touching row below it is the lowest of each neighbouring
// cell's first (each cell lists its rows in ascending order), in a pile
// mostly among the neighbourhood's lowest few, tried first; without one,
// its touching rows above are gathered and pushed highest first. False
// when the rows are too many or too spread for the grid's cells to be
// trusted.
struct Cell_Step {
  int dx, dy;
};
constexpr Cell_Step kNeighbour_Order[9] = {{0, 0},   {0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                           {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// Touch_Flat's answers for one row against four, one bit each. Its box
// test adds nothing where the touch distance is positive: a side at least
// that long squares, rounded, to at least the distance's square, and
// adding the other square's rounding cannot make it smaller (nor can
// infinities or an overflowing square); where it is not positive, the box
// test alone fails, as this one does.
template <class F>
inline int Touch_Bits(F vx, F vy, F vr, F ox, F oy, F o_r) {
  const F touch = vr + o_r;
  const F dx = vx - ox, dy = vy - oy;
  return Bits((dx * dx + dy * dy < touch * touch) & (touch > F::Zero()));
}

// The touching lanes of a group of rows in ascending order, and their ids:
// true at the first that is not below `lowest` (nothing lower touches among
// the rest), or the first of another id below it, which becomes `lowest`.
inline bool First_Touch_Below(int hit, const int* rows, const uint32_t* ids, uint32_t id,
                              int& lowest) {
  for (; hit; hit &= hit - 1) {
    const int b = std::countr_zero(static_cast<unsigned>(hit));
    if (rows[b] >= lowest) return true;
    if (ids[b] != id) {
      lowest = rows[b];
      return true;
    }
  }
  return false;
}

template <class F>
bool Pairs_by_Grid(Cols& c, Phys_Pass_Grid& pg) {
  const int n = c.n;
  if (n > 100000) return false;
  const float* xyr = c.xyr.data();
  constexpr float inf = std::numeric_limits<float>::infinity();
  float min_x = inf, min_y = inf, max_x = -inf, max_y = -inf, max_r = -inf;
  for (int k = 0; k < n; ++k) {
    const float* p = xyr + 4 * static_cast<ptrdiff_t>(k);
    max_r = std::max(max_r, p[2]);
    if (!Finite(p[0]) || !Finite(p[1])) continue;
    min_x = std::min(min_x, p[0]);
    max_x = std::max(max_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_y = std::max(max_y, p[1]);
  }
  c.push_row.clear();
  c.push_other.clear();
  c.push_row_first.clear();
  ++pg.passes;
  pg.below = 0;
  pg.density = 0;
  pg.list_room = 0;
  // Radii of at most 0 touch nothing, and neither does a position that is
  // not finite.
  if (!(max_r > 0) || !(min_x <= max_x)) return true;
  // Two rows that touch lie less than the largest touch distance apart on
  // each axis: with cells a sixteenth wider, their cells differ by at most
  // one on each axis, rounding and all (with at most 65,536 cells a side,
  // the rounding of a cell's place stays well under a sixteenth).
  // The cells are that small wherever a grid of 16 cells a row allows: a
  // pile with a few stragglers across the map would otherwise have its
  // cells doubled and doubled until the map fits in a grid sized for the
  // rows, and its core would crowd into a handful of cells.
  const float touch_size = (max_r + max_r) * 1.0625f;
  const Grid_Shape g = Make_Grid(min_x, min_y, max_x, max_y, touch_size, 16.0 * n + 64, 65536);
  // Whether the crowd is a pile is judged on cells of at most 2n + 64 to
  // the grid, whatever the pass's own cells: the thresholds were set on
  // those. Where they are the pass's cells doubled d times, a row's is its
  // cell's place shifted by d: both sizes are powers of two times the same
  // one, so the products that place a row differ by that power exactly, as
  // do the grids' extents.
  const Grid_Shape judged = Make_Grid(min_x, min_y, max_x, max_y, touch_size, 2.0 * n + 64);
  const int shift = judged.doublings - g.doublings;
  pg.cell_of.resize(static_cast<size_t>(n));
  if (shift > 0) pg.judged_cell.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const float* p = xyr + 4 * static_cast<ptrdiff_t>(k);
    if (!Finite(p[0]) || !Finite(p[1])) {
      pg.cell_of[k] = -1;
      if (shift > 0) pg.judged_cell[k] = -1;
      continue;
    }
    const int cx = g.Cell_X(p[0]), cy = g.Cell_Y(p[1]);
    pg.cell_of[k] = cx * g.h + cy;
    if (shift > 0) pg.judged_cell[k] = (cx >> shift) * judged.h + (cy >> shift);
  }
  Bucket(pg.cell_of, g.w * g.h, pg.start, pg.items);
  const size_t m = pg.items.size();
  const std::vector<int>* judged_start = &pg.start;
  if (shift != 0) {
    if (shift < 0) {
      // The pass's cells grown past the judged ones (a long thin crowd
      // whose grid would be too many cells to a side).
      pg.judged_cell.resize(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        const float* p = xyr + 4 * static_cast<ptrdiff_t>(k);
        pg.judged_cell[k] = Finite(p[0]) && Finite(p[1])
                                ? judged.Cell_X(p[0]) * judged.h + judged.Cell_Y(p[1])
                                : -1;
      }
    }
    Count_Cells(pg.judged_cell, judged.w * judged.h, pg.judged_start);
    judged_start = &pg.judged_start;
  }
  int occupied = 0, most = 0;
  Crowd_Figures(*judged_start, judged, occupied, most);
  pg.density = static_cast<float>(m) / static_cast<float>(std::max(occupied, 1));
  pg.list_room = static_cast<double>(n) * most;
  // Three blank entries past the last, so that four can be read from any
  // (a position that is not a number touches nothing).
  constexpr float blank = std::numeric_limits<float>::quiet_NaN();
  pg.x.assign(m + 3, blank);
  pg.y.assign(m + 3, blank);
  pg.r.assign(m + 3, 0);
  pg.index.resize(m);
  for (size_t q = 0; q < m; ++q) {
    const int k = pg.items[q];
    const float* p = xyr + 4 * static_cast<ptrdiff_t>(k);
    pg.x[q] = p[0];
    pg.y[q] = p[1];
    pg.r[q] = p[2];
    pg.index[q] = c.index[k];
  }
  const int* start = pg.start.data();
  const int* items = pg.items.data();
  const float *gx = pg.x.data(), *gy = pg.y.data(), *gr = pg.r.data();
  const uint32_t* gid = pg.index.data();
  constexpr int none = std::numeric_limits<int>::max();
  // Cell by cell: the rows of a cell share their neighbourhood, which in a
  // pile's core holds thousands. A row's pushes only move the row itself,
  // so the rows may be taken in any order as long as each row's own pushes
  // keep theirs.
  for (size_t q0 = 0; q0 < m;) {
    const int cell = pg.cell_of[items[q0]];
    const size_t q1 = static_cast<size_t>(start[cell + 1]);
    const int cx = cell / g.h, cy = cell % g.h;
    const int x0 = std::max(cx - 1, 0), x1 = std::min(cx + 1, g.w - 1);
    const int y0 = std::max(cy - 1, 0), y1 = std::min(cy + 1, g.h - 1);
    // The neighbouring cells that hold rows: the own cell first, then the
    // sides, then the corners (the nearer the cell, the likelier an early
    // touch, and the lower the bound that ends the other cells' scans).
    int lo[9], hi[9], ranges = 0;
    for (const Cell_Step& d : kNeighbour_Order) {
      const int ax = cx + d.dx, ay = cy + d.dy;
      if (ax < x0 || ax > x1 || ay < y0 || ay > y1) continue;
      const int cn = ax * g.h + ay;
      if (start[cn] == start[cn + 1]) continue;
      lo[ranges] = start[cn];
      hi[ranges++] = start[cn + 1];
    }
    // The neighbourhood's lowest rows, in ascending order, four at a time
    // (spare lanes touch nothing): the first of them a row touches, if
    // below it, is its lowest touching row below. A few are enough for a
    // cell of some rows; a pile's core cells hold hundreds, whose lowest
    // touching row below mostly lies among the neighbourhood's lowest 64
    // (tried in one run, not nine cells' scans each ending on a guess). A
    // cell of a handful, at a pile's edge, costs more to merge than its
    // rows' scans do.
    const size_t rows_here = q1 - q0;
    const int wanted = rows_here >= 64 ? 64 : rows_here >= 16 ? 16 : rows_here >= 8 ? 4 : 0;
    alignas(16) float hx[64], hy[64], hr[64];
    int head_row[64];
    uint32_t head_id[64];
    // Where each cell's rows after the heads begin.
    int after[9];
    std::copy(lo, lo + ranges, after);
    // The row each cell offers next, `none` past its last (and for the
    // places no cell fills): the lowest is taken, without a branch per cell.
    int offered[9];
    for (int i = 0; i < 9; ++i) offered[i] = i < ranges ? items[lo[i]] : none;
    int heads = 0;
    for (; heads < wanted; ++heads) {
      int best = 0;
      for (int i = 1; i < 9; ++i) best = offered[i] < offered[best] ? i : best;
      if (offered[best] == none) break;
      const int e = after[best]++;
      offered[best] = after[best] < hi[best] ? items[after[best]] : none;
      hx[heads] = gx[e];
      hy[heads] = gy[e];
      hr[heads] = gr[e];
      head_row[heads] = items[e];
      head_id[heads] = gid[e];
    }
    for (int h = heads; h < ((heads + 3) & ~3); ++h) {
      hx[h] = hy[h] = std::numeric_limits<float>::quiet_NaN();
      hr[h] = 0;
      head_row[h] = none;
      head_id[h] = 0;
    }
    // Whether rows of the neighbourhood are left after the heads.
    bool more = false;
    for (int i = 0; i < ranges; ++i) more |= after[i] < hi[i];
    for (size_t q = q0; q < q1; ++q) {
      const int k = items[q];
      // Touch_Flat's test, lane by lane, on the grid's copy.
      const F vx = F::Set(gx[q]), vy = F::Set(gy[q]), vr = F::Set(gr[q]);
      const uint32_t id = gid[q];
      int lowest = k;
      // Known once a row at or above it touches, a lower one of another id
      // does, or the heads hold every row of the neighbourhood below it.
      bool known = !more;
      for (int h = 0; h < heads; h += 4) {
        const int hit = Touch_Bits(vx, vy, vr, F::Load(hx + h), F::Load(hy + h), F::Load(hr + h));
        if (First_Touch_Below(hit, head_row + h, head_id + h, id, lowest) || head_row[h + 3] >= k) {
          known = true;
          break;
        }
      }
      for (int i = 0; i < ranges && !known; ++i) {
        // Four at a time: the first touching entry ends the cell (its rows
        // rise), unless it shares the row's id.
        for (int e = after[i], end = hi[i]; e < end && items[e] < lowest; e += 4) {
          int hit = Touch_Bits(vx, vy, vr, F::Load(gx + e), F::Load(gy + e), F::Load(gr + e));
          if (end - e < 4) hit &= (1 << (end - e)) - 1;
          if (First_Touch_Below(hit, items + e, gid + e, id, lowest)) break;
        }
      }
      if (lowest < k) {
        ++pg.below;
        c.push_row.push_back(k);
        c.push_other.push_back(lowest);
        c.push_row_first.push_back(0);
        continue;
      }
      // No touching row below it: its own sum, highest row first. A
      // column's neighbouring cells follow one another among the items.
      pg.above.clear();
      for (int ax = x0; ax <= x1; ++ax) {
        const int end = start[ax * g.h + y1 + 1];
        for (int e = start[ax * g.h + y0]; e < end; e += 4) {
          int hit = Touch_Bits(vx, vy, vr, F::Load(gx + e), F::Load(gy + e), F::Load(gr + e));
          if (end - e < 4) hit &= (1 << (end - e)) - 1;
          for (; hit; hit &= hit - 1) {
            const int at = e + std::countr_zero(static_cast<unsigned>(hit));
            if (items[at] > k && gid[at] != id) pg.above.push_back(items[at]);
          }
        }
      }
      std::sort(pg.above.begin(), pg.above.end(), std::greater<int>());
      for (int j : pg.above) {
        c.push_row.push_back(k);
        c.push_other.push_back(j);
        c.push_row_first.push_back(1);
      }
    }
    q0 = q1;
  }
  Push_Listed<F>(c);
  return true;
}

// The same over the flat list of pairs.
template <class F>
void Pairs_Flat(Cols& c, Lists& pl) {
  const float* xyr = c.xyr.data();
  // Every pair tested once, four at a time (Touch_Flat's operations lane by
  // lane); in a thin crowd few touch, so a group rarely has one to keep.
  const size_t n_pairs = pl.pairs.size();
  pl.touching.resize(n_pairs);
  const Lists::Row_Pair* pairs = pl.pairs.data();
  Lists::Row_Pair* touching = pl.touching.data();
  size_t hits = 0;
  size_t i = 0;
  for (; i + 4 <= n_pairs; i += 4) {
    const int low[4] = {pairs[i].low, pairs[i + 1].low, pairs[i + 2].low, pairs[i + 3].low};
    const int high[4] = {pairs[i].high, pairs[i + 1].high, pairs[i + 2].high, pairs[i + 3].high};
    F ax, ay, ar, bx, by, br;
    Load_Rows(xyr, low, ax, ay, ar);
    Load_Rows(xyr, high, bx, by, br);
    const F touch = ar + br;
    const F dx = ax - bx, dy = ay - by;
    int m = Bits((Abs(dx) < touch) & (Abs(dy) < touch) & (dx * dx + dy * dy < touch * touch));
    while (m) {
      touching[hits++] = pairs[i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m)))];
      m &= m - 1;
    }
  }
  for (; i < n_pairs; ++i) {
    touching[hits] = pairs[i];
    hits += Touch_Flat(xyr, pairs[i].low, pairs[i].high);
  }
  if (hits == 0) return;
  // In pair order, the first touching pair in which a row is the higher one
  // holds its lowest touching row below it.
  int* lowest = pl.lowest_below.data();
  for (size_t i = 0; i < hits; ++i)
    if (lowest[touching[i].high] < 0) lowest[touching[i].high] = touching[i].low;
  Pair_Push push;
  for (size_t i = 0; i < hits;) {
    const int k = touching[i].low;
    size_t end = i + 1;
    while (end < hits && touching[end].low == k) ++end;
    if (lowest[k] < 0) {
      // No touching row below it: its own sum, highest row first.
      const Row_Body self = Body_At(c, k);
      for (size_t h = end; h-- > i;) {
        Dynamic_Pair<true, false>(self, Body_At(c, touching[h].high), push);
        if (push.has_x) c.x_after_col[k] += push.a_dx;
        if (push.has_y) c.y_after_col[k] += push.a_dy;
      }
    }
    i = end;
  }
  // Its share from its lowest touching row below it.
  for (size_t i = 0; i < hits; ++i) {
    const int k = touching[i].high;
    if (lowest[k] != touching[i].low) continue;
    Dynamic_Pair<false, true>(Body_At(c, touching[i].low), Body_At(c, k), push);
    if (push.has_x) c.x_after_col[k] += push.b_dx;
    if (push.has_y) c.y_after_col[k] += push.b_dy;
  }
  for (size_t i = 0; i < hits; ++i) lowest[touching[i].high] = -1;
}

// The unit-against-unit stage on packed rows: adds the pushes to the
// pending positions (x_after_col, y_after_col), which start at the rows'
// positions (Start_Pending or the pass's sweep, whose largest magnitude of a
// finite position comes in max_abs). Rows must be distinct bodies with
// finite radii, and the lists checked against them (Check_Pair_Lists).
//
// The double loop walks A and B from the last position to the first, and
// meeting a pair as B resets B's pending position. So a body's pending
// position ends as: its share from its lowest-placed touching neighbour
// below it, if there is one (that neighbour's pass comes last); otherwise
// its own sum over all its neighbours, highest position first.
template <class F>
void Rows_Dynamic(Cols& c, const Body_List& bodies, Lists& pl, float skin, float max_abs,
                  Phys_Pass_Grid* grid) {
  const int n = c.n;
  if (n == 0) return;
  // A fresh grid, while the crowd is a pile (Phys_Pass_Grid): the kept
  // lists are not followed, and are gathered afresh when next used. The
  // lists are gathered only where the grid finds no pile; once its cells
  // hold fewer than the pile's bodies, the lists take over again.
  auto by_grid = [&] {
    if (!Pairs_by_Grid<F>(c, *grid)) return false;
    pl.valid = false;
    pl.pairs_valid = false;
    if (!grid->always && grid->on && grid->density < grid->leave_density &&
        4 * grid->list_room < grid->pile_list_room)
      grid->on = false;
    return true;
  };
  auto take_over = [&] {
    grid->on = true;
    // A pile's lists are long: their room goes back while the grid serves.
    std::vector<int>().swap(pl.cand);
    std::vector<int>().swap(pl.build_items);
    pl.cap = 0;
  };
  if (grid && (grid->always || grid->on) && by_grid()) return;
  // Lists to gather in a tight crowd: this pass's grid says first whether
  // it is a pile (and serves the pass either way). A thin crowd's lists are
  // gathered as they are (a grid over its whole spread costs more than they
  // do); one filling up turns tight first.
  auto grid_first = [&] {
    if (!grid || pl.loose || grid->declined) return false;
    if (!Pairs_by_Grid<F>(c, *grid)) return false;
    pl.valid = false;
    pl.pairs_valid = false;
    if (grid->density >= grid->pile_density || grid->list_room >= grid->pile_list_room)
      take_over();
    else
      grid->declined = true;
    return true;
  };

  bool build = !pl.valid;
  if (build && grid_first()) return;
  if (!build) {
    // A few units in the last place of the largest value cover every
    // rounding in the tests.
    const float allowance = 1e-5f * (1.0f + std::max(max_abs, pl.max_abs) + pl.max_r + pl.max_h);
    Find_Escaped<F>(c, pl, allowance);
    // Past a quarter of the rows, gathering everything is cheaper; so it is
    // in a pile, where each escaped row's neighbours each have a long list
    // to be put in or taken out of: refreshing costs about the escaped
    // rows' list lengths times a list's length, gathering about the rows
    // times a list's length. (16 lists' worth a row: the pile's best in the
    // benchmark, and a siege at the walls never reaches it.)
    size_t escaped_lists = 0;
    for (int e : pl.escaped) escaped_lists += static_cast<size_t>(pl.count[e]);
    if (4 * pl.escaped.size() > static_cast<size_t>(n) ||
        escaped_lists > 16 * static_cast<size_t>(n)) {
      build = true;
      if (grid_first()) return;
    } else if (!pl.escaped.empty()) {
      pl.mark.resize(static_cast<size_t>(n), 0);
      build = !Refresh_Pair_Lists<F>(c, pl, allowance);
    }
  }
  if (build) {
    Build_Pair_Lists<F>(c, bodies, pl, skin);
    if (grid) grid->declined = false;
  }
  // Short lists (a thin crowd) are swept as one flat list of pairs; long
  // ones row by row, where the first touching row below ends a row's scan.
  if (pl.loose) {
    if (build || !pl.pairs_valid)
      All_Pairs(pl);
    else if (!pl.escaped.empty())
      Update_Pairs(pl);
    Pairs_Flat<F>(c, pl);
  } else {
    pl.pairs_valid = false;
    Pairs_by_Rows<F>(c, pl);
  }
}

inline int32_t Lane_Flag(bool b) { return b ? -1 : 0; }

// Room for n rows and the rows at rest that round them up to a multiple of
// four. Load_Row fills every field of the real rows.
void Size_Columns(Cols& c, int n, bool keep_aliens = false) {
  c.n = n;
  c.padded = (n + 3) & ~3;
  const size_t real = static_cast<size_t>(n), p = static_cast<size_t>(c.padded);
  auto rest = [&](auto& v) {
    v.resize(p);
    std::fill(v.begin() + static_cast<ptrdiff_t>(real), v.end(), 0);
  };
  for (std::vector<float>* v :
       {&c.x, &c.y, &c.x_velocity, &c.y_velocity, &c.radius, &c.mass, &c.move_Point_x,
        &c.move_Point_y, &c.speed, &c.x_after_col, &c.y_after_col})
    rest(*v);
  rest(c.index);
  for (std::vector<int32_t>* v : {&c.dynamic_body, &c.moving, &c.moving_to_Point, &c.flags_in})
    rest(*v);
  if (!keep_aliens) c.alien_count.assign(p, 0);
}

// The lines of a body and of its unit that the step reads.
inline void Prefetch_Body(const Physics_Object* b) {
  Prefetch(&b->x);
  Prefetch(&b->rigid_body_type);
}
inline void Prefetch_Unit(const VARS* v) {
  Prefetch(&v->index);
  Prefetch(&v->speed);
  Prefetch(&v->move_Point_y);
}

inline int32_t Walk_Flags(bool moving, bool to_point) {
  return (moving ? 1 : 0) | (to_point ? 2 : 0);
}

void Load_Row(Cols& c, int k, const Physics_Object& b) {
  c.x[k] = b.x;
  c.y[k] = b.y;
  c.x_velocity[k] = b.x_velocity;
  c.y_velocity[k] = b.y_velocity;
  c.radius[k] = b.radius;
  c.mass[k] = b.mass;
  c.x_after_col[k] = b.x_after_col;
  c.y_after_col[k] = b.y_after_col;
  c.dynamic_body[k] = Lane_Flag(b.rigid_body_type == dynamic);
  if (const VARS* v = b.vars) {
    c.index[k] = v->index;
    c.move_Point_x[k] = v->move_Point_x;
    c.move_Point_y[k] = v->move_Point_y;
    c.speed[k] = v->speed;
    c.moving[k] = Lane_Flag(v->moving);
    c.moving_to_Point[k] = Lane_Flag(v->moving_to_Point);
    c.flags_in[k] = Walk_Flags(v->moving, v->moving_to_Point);
  } else {
    c.index[k] = 0;
    c.move_Point_x[k] = c.move_Point_y[k] = c.speed[k] = 0;
    c.moving[k] = c.moving_to_Point[k] = 0;
    c.flags_in[k] = 0;
  }
}

struct Walk_Settings {
  bool exact_inverse = true;  // divide by the pass count as a multiply
  float inverse = 0, iterations = 1, width = 0, height = 0;
};

// What a pass does after walking: stage 3 and the start of stage 4.
struct Pass_Stages {
  const Body_List* solids;
  const Solid_Cells* sc;
  float tolerance;
};

template <class F>
bool Rows_Solids_Group(Cols& c, int k, F x, F y, const Pass_Stages& p);

// One pass's work on every row but the unit pairs: with `commit`, stage 5
// of the last pass (pending position, arrival); with `walk`, stages 1 and 2
// (walking, the map edges); with `pass`, each group of rows then goes on
// through the buildings (the rows listed as aliens) and gets its pending
// positions, and the largest magnitude of a finite position is returned.
// Every one of these reads and writes the row's own lanes alone, so they
// run group by group.
template <class F, bool commit, bool walk, bool pass = false>
float Rows_Own_Stages(Cols& c, const Walk_Settings& w, const Pass_Stages* stages = nullptr) {
  using Mask = typename F::Mask;
  F largest = F::Zero();
  if constexpr (pass) c.xyr.resize(4 * static_cast<size_t>(c.padded));
  const F zero = F::Zero(), one = F::Set(1.0f);
  const F tenth = F::Set(0.1f), ratio_step = F::Set(0.02f);
  const F arrived_sqr = F::Set(0.01f);
  const F inverse = F::Set(w.inverse), iterations = F::Set(w.iterations);
  const F width = F::Set(w.width), height = F::Set(w.height);
  auto per_pass = [&](F v) { return w.exact_inverse ? v * inverse : v / iterations; };
  for (int k = 0; k < c.padded; k += 4) {
    F x = F::Load(c.x.data() + k), y = F::Load(c.y.data() + k);
    F vx = F::Load(c.x_velocity.data() + k), vy = F::Load(c.y_velocity.data() + k);
    Mask moving = Mask::Load(c.moving.data() + k);
    Mask to_point = Mask::Load(c.moving_to_Point.data() + k);
    const F mpx = F::Load(c.move_Point_x.data() + k), mpy = F::Load(c.move_Point_y.data() + k);
    if constexpr (commit) {
      x = F::Load(c.x_after_col.data() + k);
      y = F::Load(c.y_after_col.data() + k);
      const F dx = x - mpx, dy = y - mpy;
      const Mask arrived = to_point & (dx * dx + dy * dy <= arrived_sqr);
      to_point = And_Not(arrived, to_point);
      moving = And_Not(arrived, moving);
      vx = Keep(moving, vx);
      vy = Keep(moving, vy);
    }
    if constexpr (walk) {
      const Mask active = Mask::Load(c.dynamic_body.data() + k) & moving;
      if (Bits(active)) {
        const Mask to_pt = active & to_point;
        const Mask in_dir = And_Not(to_point, active);
        // Walking in a direction: the signed velocity.
        const F dir_x = x + per_pass(vx), dir_y = y + per_pass(vy);
        F px = x, py = y, pvx = vx, pvy = vy;
        if (Bits(to_pt)) {
          // Walking to a point: two non-negative speeds, then toward it.
          F dist_x = Abs(x - mpx);
          dist_x = Clear(dist_x <= tenth, dist_x);
          F dist_y = Abs(y - mpy);
          dist_y = Clear(dist_y <= tenth, dist_y);
          const Mask zero_x = dist_x == zero, zero_y = dist_y == zero;
          const F speed = F::Load(c.speed.data() + k);
          // On an axis (or at the point): full speed along y when only x is
          // done, else along x.
          const Mask axis = zero_x | zero_y;
          const F axis_vx = Keep(zero_y, speed), axis_vy = Clear(zero_y, speed);
          const F coef = dist_x / dist_y;
          const Mask resplit = (vy == zero) | (coef - vx / vy >= ratio_step);
          pvx = Select(axis, axis_vx, vx);
          pvy = Select(axis, axis_vy, vy);
          const Mask split = And_Not(axis, to_pt & resplit);
          if (Bits(split)) {
            const F split_vx = speed / Sqrt(one / (coef * coef) + one);
            const F split_vy = split_vx / coef;
            pvx = Select(split, split_vx, pvx);
            pvy = Select(split, split_vy, pvy);
          }
          const F step_x = per_pass(pvx), step_y = per_pass(pvy);
          // Subtracted, not added negated: the two differ in the sign of a
          // step that is not a number.
          px = Select(mpx > x, x + step_x, x - step_x);
          py = Select(mpy > y, y + step_y, y - step_y);
        }
        x = Select(to_pt, px, Select(in_dir, dir_x, x));
        y = Select(to_pt, py, Select(in_dir, dir_y, y));
        vx = Select(to_pt, pvx, vx);
        vy = Select(to_pt, pvy, vy);
      }
      // The map edges, x first, each side in turn.
      const F r = F::Load(c.radius.data() + k);
      x = Select(x - r < zero, r, x);
      x = Select(x + r > width, width - r, x);
      y = Select(y - r < zero, r, y);
      y = Select(y + r > height, height - r, y);
    }
    Store(c.x.data() + k, x);
    Store(c.y.data() + k, y);
    Store(c.x_velocity.data() + k, vx);
    Store(c.y_velocity.data() + k, vy);
    Store(c.moving.data() + k, moving);
    Store(c.moving_to_Point.data() + k, to_point);
    if constexpr (pass) {
      if (stages->sc->any && Rows_Solids_Group(c, k, x, y, *stages)) {
        x = F::Load(c.x.data() + k);
        y = F::Load(c.y.data() + k);
      }
      Pending_Group(c, k, x, y, largest);
    }
  }
  return Largest_Lane(largest);
}

// Stage 3 on the rows of one group listed as aliens (once per listing), at
// x, y; true when some row met the buildings (its columns hold where it
// ended).
template <class F>
bool Rows_Solids_Group(Cols& c, int k, F x, F y, const Pass_Stages& p) {
  const Solid_Cells& sc = *p.sc;
  int aliens = Bits(F::Mask::Positive(c.alien_count.data() + k));
  if (!aliens) return false;
  if (!sc.literal) {
    // Outside every touch box (or not finite) no building can move it.
    aliens &= Bits((x > F::Set(sc.min_x)) & (x < F::Set(sc.max_x)) & (y > F::Set(sc.min_y)) &
                   (y < F::Set(sc.max_y)));
  }
  const bool any = aliens != 0;
  while (aliens) {
    const int i = k + std::countr_zero(static_cast<unsigned>(aliens));
    aliens &= aliens - 1;
    Row_Body u = Body_At(c, i);
    for (int n = c.alien_count[i]; n > 0; --n) Push_Out_of_Solids(u, *p.solids, sc, p.tolerance);
    c.x[i] = u.x;
    c.y[i] = u.y;
  }
  return any;
}

// The passes of the step on the packed rows, with one set of lanes.
template <class F>
void Packed_Passes(Cols& c, const Body_List& list, const Body_List& solids, const Solid_Cells& sc,
                   float tolerance, Lists& pl, float skin, const Walk_Settings& w,
                   int physics_iterations, Phys_Pass_Grid* grid) {
  const Pass_Stages stages{&solids, &sc, tolerance};
  for (int pass = 0; pass <= physics_iterations; ++pass) {
    // Every stage but the unit pairs reads and writes the body's own row
    // alone (the buildings stay put), so the commit of the last pass and the
    // walking, edges and buildings of this one run row by row.
    const float max_abs = pass > 0 ? Rows_Own_Stages<F, true, true, true>(c, w, &stages)
                                   : Rows_Own_Stages<F, false, true, true>(c, w, &stages);
    Rows_Dynamic<F>(c, list, pl, skin, max_abs, grid);
  }
  if (physics_iterations >= 0) Rows_Own_Stages<F, true, false>(c, w);
}

// The grid for this step's passes (which Rows_Dynamic uses while the crowd
// is dense, or always when asked), or null for the kept lists alone.
Phys_Pass_Grid* Pass_Grid_of(Physics_Cache& pc) {
  using Finder = Physics_Cache::Pair_Finder;
  if (pc.pair_finder == Finder::lists) return nullptr;
  pc.pass_grid.always = pc.pair_finder == Finder::grid;
  return &pc.pass_grid;
}

}  // namespace

void GAME::PHYS_Dynamic_Collisions() {
  Physics_Cache& pc = *physics_cache;
  Body_List& list = all_ground_Units_DATA;
  const int n = static_cast<int>(list.size());
  if (n == 0) return;

  // The broad phase assumes each position holds its own body with its own
  // finite radius; anything else takes the plain double loop.
  bool plain = false;
  const uint64_t stamp = Next_Query_Stamp();
  for (Physics_Object* b : list) {
    if (!b->vars || b->vars->query_mark == stamp || !Finite(b->radius)) {
      plain = true;
      break;
    }
    b->vars->query_mark = stamp;
  }

  if (plain) {
    for (int i = n - 1; i >= 0; --i) {
      Physics_Object& a = *list[i];
      a.x_after_col = a.x;
      a.y_after_col = a.y;
      for (int j = n - 1; j >= 0; --j) {
        Physics_Object& b = *list[j];
        if (Body_Index(&b) == Body_Index(&a)) continue;
        Pair_Push p;
        if (!Dynamic_Pair(a, b, p)) continue;
        b.x_after_col = b.x;
        b.y_after_col = b.y;
        if (p.has_x) {
          a.x_after_col += p.a_dx;
          b.x_after_col += p.b_dx;
        }
        if (p.has_y) {
          a.y_after_col += p.a_dy;
          b.y_after_col += p.b_dy;
        }
      }
    }
    return;
  }

  // The columns are the step's: it checks its lists afresh next time.
  pc.cols.checked = false;
  Size_Columns(pc.cols, n);
  for (int k = 0; k < n; ++k) Load_Row(pc.cols, k, *list[k]);
  // Run on its own, the stage still keeps its lists: every row is checked
  // against where its pairs were gathered.
  Check_Pair_Lists(pc.cols, list, pc.pairs, pc.pair_skin);
#ifdef BRUMVALE_SSE2_LANES
  if (!pc.plain_lanes)
    Rows_Dynamic<sse2_lanes::F>(pc.cols, list, pc.pairs, pc.pair_skin,
                                Start_Pending<sse2_lanes::F>(pc.cols), Pass_Grid_of(pc));
  else
#endif
    Rows_Dynamic<plain_lanes::F>(pc.cols, list, pc.pairs, pc.pair_skin,
                                 Start_Pending<plain_lanes::F>(pc.cols), Pass_Grid_of(pc));
  for (int k = 0; k < n; ++k) {
    list[k]->x_after_col = pc.cols.x_after_col[k];
    list[k]->y_after_col = pc.cols.y_after_col[k];
  }
}

bool GAME::PHYS_Packed_Step() {
  Physics_Cache& pc = *physics_cache;
  Body_List& list = all_ground_Units_DATA;
  const int n = static_cast<int>(list.size());
  Cols& c = pc.cols;
  // The same lists of the same units as last time were found regular then
  // and give the same alien rows.
  const bool same =
      c.checked && list == c.ground && ground_Units_DATA_2 == c.aliens && solids_DATA_1 == c.solids;
  Size_Columns(c, n, same);
  if (same) {
    for (int k = 0; k < n; ++k) {
      if (k + 8 < n) {
        Prefetch_Body(list[k + 8]);
        Prefetch_Unit(c.units[k + 8]);
      }
      Physics_Object* b = list[k];
      if (b->vars != c.units[k] || !Finite(b->radius)) {
        c.checked = false;
        return false;
      }
      Load_Row(c, k, *b);
    }
  } else {
    c.checked = false;
    const uint64_t stamp = Next_Query_Stamp();
    for (int k = 0; k < n; ++k) {
      Physics_Object* b = list[k];
      if (!b->vars || b->vars->query_mark == stamp || !Finite(b->radius)) return false;
      b->vars->query_mark = stamp;
      b->vars->phys_slot = k;
      Load_Row(c, k, *b);
    }
    auto slot_of = [&](Physics_Object* b) {
      if (!b->vars || b->vars->query_mark != stamp) return -1;
      int k = b->vars->phys_slot;
      return list[k] == b ? k : -1;
    };
    // An alien outside the ground list, or a building that is also a ground
    // unit, would make the rows and the bodies part ways. An alien listed
    // twice is pushed out twice.
    for (Physics_Object* a : ground_Units_DATA_2) {
      int k = slot_of(a);
      if (k < 0) return false;
      ++c.alien_count[k];
    }
    for (Physics_Object* s : solids_DATA_1)
      if (slot_of(s) >= 0) return false;
    c.checked = true;
    c.ground = list;
    c.aliens = ground_Units_DATA_2;
    c.solids = solids_DATA_1;
    c.units.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) c.units[k] = list[k]->vars;
  }

  // Bodies moved between steps are caught by the check on every pass.
  Check_Pair_Lists(c, list, pc.pairs, pc.pair_skin);
  const Solid_Cells sc = Build_Solid_Cells(solids_DATA_1, Largest_Radius(ground_Units_DATA_2),
                                           pc.solid_cell_start, pc.solid_cell_items);
  Walk_Settings w;
  const int whole_iterations = std::max(physics_iterations, 1);
  w.iterations = static_cast<float>(whole_iterations);
  // Dividing by a power of two and multiplying by its inverse round the
  // same exact value, so they give the same float.
  w.exact_inverse = (whole_iterations & (whole_iterations - 1)) == 0;
  w.inverse = 1.0f / w.iterations;
  w.width = map_Width_world;
  w.height = map_Height_world;

#ifdef BRUMVALE_SSE2_LANES
  if (!pc.plain_lanes)
    Packed_Passes<sse2_lanes::F>(c, list, solids_DATA_1, sc, push_out_tolerance, pc.pairs,
                                 pc.pair_skin, w, physics_iterations, Pass_Grid_of(pc));
  else
#endif
    Packed_Passes<plain_lanes::F>(c, list, solids_DATA_1, sc, push_out_tolerance, pc.pairs,
                                  pc.pair_skin, w, physics_iterations, Pass_Grid_of(pc));

  for (int k = 0; k < n; ++k) {
    if (k + 8 < n) Prefetch_Body(list[k + 8]);
    Physics_Object& b = *list[k];
    b.x = c.x[k];
    b.y = c.y[k];
    b.x_velocity = c.x_velocity[k];
    b.y_velocity = c.y_velocity[k];
    b.x_after_col = c.x_after_col[k];
    b.y_after_col = c.y_after_col[k];
    // The unit record only when a flag changed (arrival): it is a cache
    // line of its own.
    const int32_t flags = Walk_Flags(c.moving[k] != 0, c.moving_to_Point[k] != 0);
    if (flags != c.flags_in[k]) {
      b.vars->moving = c.moving[k] != 0;
      b.vars->moving_to_Point = c.moving_to_Point[k] != 0;
    }
  }
  return true;
}

void GAME::PHYS_Set_New_Pos() {
  for (int i = static_cast<int>(all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = all_ground_Units_DATA[i];
    b->x = b->x_after_col;
    b->y = b->y_after_col;
    VARS* v = b->vars;
    if (!v) continue;
    if (v->moving_to_Point) {
      const float dx = b->x - v->move_Point_x, dy = b->y - v->move_Point_y;
      if (dx * dx + dy * dy <= 0.01f) {
        v->moving_to_Point = false;
        v->moving = false;
      }
    }
    if (!v->moving) {
      b->x_velocity = 0;
      b->y_velocity = 0;
    }
  }
}
