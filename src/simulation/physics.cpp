// Circle physics: walking, the map edges, aliens pushed out of the humans'
// buildings and the mass-shared separation of overlapping units. Candidate
// pairs are gathered through a uniform grid and kept over the passes of a
// step while the bodies stay close to where they were gathered (a crowd that
// shifts too much gets a fresh grid every pass instead), but every body meets
// its pairs in the order of the plain double loop, so the results are bit for
// bit those of that loop.
// The whole step normally runs on packed copies of the bodies; the stage
// functions below are the same step on the bodies themselves, used when the
// lists are irregular (a body listed twice, an alien outside the ground list).
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/game.h"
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

// One alien against one building square; moves the alien at once.
template <class U>
void Solid_Push(U& u, const Physics_Object& s, float tolerance) {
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

// Cell extent of a uniform grid over [lo, hi] with cells of `size`, grown
// until the grid has no more than `max_cells` cells.
struct Grid_Shape {
  float min_x = 0, min_y = 0, size = 1;
  int w = 1, h = 1;
  int Cell_X(float x) const { return Clamped((x - min_x) / size, w); }
  int Cell_Y(float y) const { return Clamped((y - min_y) / size, h); }
  static int Clamped(float q, int n) {
    if (!(q >= 0)) return 0;
    if (q >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(q);
  }
};

Grid_Shape Make_Grid(float min_x, float min_y, float max_x, float max_y, float size,
                     double max_cells) {
  Grid_Shape g;
  g.min_x = min_x;
  g.min_y = min_y;
  g.size = size;
  for (;;) {
    double w = std::floor((static_cast<double>(max_x) - min_x) / g.size) + 1;
    double h = std::floor((static_cast<double>(max_y) - min_y) / g.size) + 1;
    if (w * h <= max_cells) {
      g.w = static_cast<int>(w);
      g.h = static_cast<int>(h);
      return g;
    }
    g.size *= 2;
  }
}

// Counting sort of items into cells; within a cell, items stay in ascending
// order of their position in the list. start[c] .. start[c + 1] is cell c.
void Bucket(const std::vector<int>& item_cell, int cells, std::vector<int>& start,
            std::vector<int>& items) {
  start.assign(static_cast<size_t>(cells) + 1, 0);
  for (int c : item_cell)
    if (c >= 0) ++start[c + 1];
  for (int c = 0; c < cells; ++c) start[c + 1] += start[c];
  items.resize(static_cast<size_t>(start[cells]));
  // Use start[c] as the cell's write cursor, then shift the array back.
  for (size_t i = 0; i < item_cell.size(); ++i)
    if (item_cell[i] >= 0) items[start[item_cell[i]]++] = static_cast<int>(i);
  for (int c = cells; c > 0; --c) start[c] = start[c - 1];
  start[0] = 0;
}

// The humans' buildings on a coarse grid. They do not move during the step;
// non-finite ones can never push anyone, so they stay out.
struct Solid_Grid {
  Grid_Shape grid;
  float max_r = 0;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // of the building centres
  bool any = false;
};

Solid_Grid Build_Solid_Grid(const Body_List& solids, std::vector<int>& cell_of,
                            std::vector<int>& start, std::vector<int>& items) {
  Solid_Grid sg;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  for (Physics_Object* s : solids) {
    if (!Finite(s->x) || !Finite(s->y) || !Finite(s->radius)) continue;
    sg.any = true;
    min_x = std::min(min_x, s->x);
    min_y = std::min(min_y, s->y);
    max_x = std::max(max_x, s->x);
    max_y = std::max(max_y, s->y);
    sg.max_r = std::max(sg.max_r, std::fabs(s->radius));
  }
  if (!sg.any) return sg;
  sg.min_x = min_x;
  sg.min_y = min_y;
  sg.max_x = max_x;
  sg.max_y = max_y;
  const int n = static_cast<int>(solids.size());
  sg.grid = Make_Grid(min_x, min_y, max_x, max_y, 1.0f, 4.0 * n + 1024);
  cell_of.assign(static_cast<size_t>(n), -1);
  for (int i = 0; i < n; ++i) {
    const Physics_Object* s = solids[i];
    if (!Finite(s->x) || !Finite(s->y) || !Finite(s->radius)) continue;
    cell_of[i] = sg.grid.Cell_X(s->x) * sg.grid.h + sg.grid.Cell_Y(s->y);
  }
  Bucket(cell_of, sg.grid.w * sg.grid.h, start, items);
  return sg;
}

// One alien against every building, last to first, as the double loop
// does; only the buildings near it are visited. U has x, y and radius.
template <class U>
void Push_Out_of_Solids(U& u, const Body_List& solids, const Solid_Grid& sg,
                        const std::vector<int>& start, const std::vector<int>& items,
                        std::vector<int>& near, float tolerance) {
  const int n_solids = static_cast<int>(solids.size());
  if (!Finite(u.x) || !Finite(u.y)) return;  // no test can pass for it
  if (!Finite(u.radius)) {
    for (int j = n_solids - 1; j >= 0; --j) Solid_Push(u, *solids[j], tolerance);
    return;
  }
  // Far from every building (by more than any touch distance) no test can
  // pass, and a failed test changes nothing.
  const float clear = (std::fabs(u.radius) + sg.max_r) * 1.001f + 0.001f;
  if (u.x <= sg.min_x - clear || u.x >= sg.max_x + clear || u.y <= sg.min_y - clear ||
      u.y >= sg.max_y + clear)
    return;
  // How far the alien may drift from where its candidates were gathered
  // before they are gathered again.
  const float margin = 1.0f;
  const Grid_Shape& grid = sg.grid;
  int limit = n_solids;  // only buildings before this position are left
  while (limit > 0) {
    const float qx = u.x, qy = u.y;
    const float reach = (std::fabs(u.radius) + sg.max_r + margin) * 1.001f + 0.001f;
    const int x0 = grid.Cell_X(qx - reach), x1 = grid.Cell_X(qx + reach);
    const int y0 = grid.Cell_Y(qy - reach), y1 = grid.Cell_Y(qy + reach);
    near.clear();
    for (int cx = x0; cx <= x1; ++cx)
      for (int cy = y0; cy <= y1; ++cy) {
        const int c = cx * grid.h + cy;
        for (int k = start[c]; k < start[c + 1]; ++k)
          if (items[k] < limit) near.push_back(items[k]);
      }
    if (near.empty()) return;
    std::sort(near.begin(), near.end(), std::greater<int>());
    bool regather = false;
    for (int j : near) {
      Solid_Push(u, *solids[j], tolerance);
      limit = j;
      if (!Finite(u.x) || !Finite(u.y)) return;
      if (std::fabs(u.x - qx) > margin || std::fabs(u.y - qy) > margin) {
        regather = true;
        break;
      }
    }
    if (!regather) return;
  }
}

}  // namespace

void GAME::PHYS_Solids_Collisions() {
  if (solids_DATA_1.empty()) return;
  Solid_Grid sg =
      Build_Solid_Grid(solids_DATA_1, phys_body_cell, solid_cell_start, solid_cell_items);
  if (!sg.any) return;
  for (int i = static_cast<int>(ground_Units_DATA_2.size()) - 1; i >= 0; --i)
    Push_Out_of_Solids(*ground_Units_DATA_2[i], solids_DATA_1, sg, solid_cell_start,
                       solid_cell_items, solid_near, push_out_tolerance);
}

namespace {

// Candidate lists for the unit-against-unit stage: for every row, the rows
// that were within touch distance plus `skin` on both axes when the lists
// were built, highest position first, bodies sharing an id left out. While
// no body has moved skin / 2 (less a rounding allowance) from where it stood
// then, no pair outside the lists can touch, so the lists serve several
// passes; a larger move builds them again.
void Build_Pair_Lists(std::vector<GAME::Phys_Row>& rows, GAME::Phys_Pair_Lists& pl, float skin) {
  const int n = static_cast<int>(rows.size());
  pl.built_x.resize(static_cast<size_t>(n));
  pl.built_y.resize(static_cast<size_t>(n));
  pl.start.assign(static_cast<size_t>(n) + 1, 0);
  pl.items.clear();
  pl.pair_a.clear();
  pl.pair_b.clear();
  pl.skin = skin;
  pl.valid = true;
  ++pl.builds;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x, max_r = 0, max_abs = 0;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    const GAME::Phys_Row& r = rows[k];
    pl.built_x[k] = r.x;
    pl.built_y[k] = r.y;
    if (!Finite(r.x) || !Finite(r.y)) continue;  // touches nothing
    any = true;
    min_x = std::min(min_x, r.x);
    min_y = std::min(min_y, r.y);
    max_x = std::max(max_x, r.x);
    max_y = std::max(max_y, r.y);
    max_r = std::max(max_r, r.radius);
    max_abs = std::max({max_abs, std::fabs(r.x), std::fabs(r.y), std::fabs(r.radius)});
  }
  // A few units in the last place of the largest value cover every rounding
  // in the tests; a body may move less than this before the lists expire.
  const float allowance = 1e-5f * (1.0f + max_abs + skin);
  pl.move_limit = skin * 0.5f - allowance;
  if (!any) return;
  // Fine cells, and for each body a window as wide as its own widest
  // candidate distance (a margin over it covers the rounding of the edges):
  // in a crowd that is far fewer candidates than a window of the widest
  // distance of all.
  const float cell_size = std::max(max_r * 0.5f, 0.05f) + skin * 0.25f;
  const Grid_Shape grid = Make_Grid(min_x, min_y, max_x, max_y, cell_size, 16.0 * n + 4096);
  pl.body_cell.assign(static_cast<size_t>(n), -1);
  for (int k = 0; k < n; ++k) {
    const GAME::Phys_Row& r = rows[k];
    if (Finite(r.x) && Finite(r.y)) pl.body_cell[k] = grid.Cell_X(r.x) * grid.h + grid.Cell_Y(r.y);
  }
  Bucket(pl.body_cell, grid.w * grid.h, pl.cell_start, pl.cell_items);
  // Pairs met with the second row from the last to the first, then sorted
  // stably by the first: each list comes out highest position first.
  for (int j = n - 1; j >= 0; --j) {
    if (pl.body_cell[j] < 0) continue;
    const GAME::Phys_Row& me = rows[j];
    const float window = (std::fabs(me.radius) + max_r + skin) * 1.01f + allowance + 1e-4f;
    const int x0 = grid.Cell_X(me.x - window), x1 = grid.Cell_X(me.x + window);
    const int y0 = grid.Cell_Y(me.y - window), y1 = grid.Cell_Y(me.y + window);
    for (int x = x0; x <= x1; ++x) {
      // Cells of one column are adjacent in the bucket order.
      const int c0 = x * grid.h + y0, c1 = x * grid.h + y1;
      for (int p = pl.cell_start[c0]; p < pl.cell_start[c1 + 1]; ++p) {
        const int k = pl.cell_items[p];
        const GAME::Phys_Row& other = rows[k];
        if (k == j || other.index == me.index) continue;
        const float limit = me.radius + other.radius + skin;
        if (std::fabs(me.x - other.x) < limit && std::fabs(me.y - other.y) < limit) {
          pl.pair_a.push_back(k);
          pl.pair_b.push_back(j);
          ++pl.start[k + 1];
        }
      }
    }
  }
  for (int k = 0; k < n; ++k) pl.start[k + 1] += pl.start[k];
  pl.items.resize(pl.pair_a.size());
  pl.cursor.assign(pl.start.begin(), pl.start.end() - 1);
  for (size_t q = 0; q < pl.pair_a.size(); ++q) pl.items[pl.cursor[pl.pair_a[q]]++] = pl.pair_b[q];
}

// The touch test of Bodies_Touch, on the packed columns.
inline bool Touch_At(const float* px, const float* py, const float* pr, int a, int b) {
  const float touch = pr[a] + pr[b];
  const float dx = px[a] - px[b], dy = py[a] - py[b];
  return std::fabs(dx) < touch && std::fabs(dy) < touch && dx * dx + dy * dy < touch * touch;
}

// The unit-against-unit stage on packed rows: fills every row's pending
// position (x_after_col, y_after_col). Rows must be distinct bodies with
// finite radii.
//
// The double loop walks A and B from the last position to the first, and
// meeting a pair as B resets B's pending position. So a body's pending
// position ends as: its share from its lowest-placed touching neighbour
// below it, if there is one (that neighbour's pass comes last); otherwise
// its own sum over all its neighbours, highest position first.
//
// The candidate lists serve the bodies that stayed within the move limit;
// the few that went further ("escaped") are tested against every body,
// and many escaped bodies gather the lists again.
void Rows_Dynamic(std::vector<GAME::Phys_Row>& rows, GAME::Phys_Pair_Lists& pl, float skin) {
  const int n = static_cast<int>(rows.size());
  for (GAME::Phys_Row& r : rows) {
    r.x_after_col = r.x;
    r.y_after_col = r.y;
  }
  constexpr size_t max_escaped = 48;
  pl.escaped.clear();
  if (pl.valid && pl.built_x.size() == rows.size()) {
    const float limit = pl.move_limit;
    for (int k = 0; k < n; ++k) {
      const float d =
          std::max(std::fabs(rows[k].x - pl.built_x[k]), std::fabs(rows[k].y - pl.built_y[k]));
      if (!(d < limit)) {  // NaN too
        pl.escaped.push_back(k);
        if (pl.escaped.size() > max_escaped) break;
      }
    }
  }
  if (!pl.valid || pl.built_x.size() != rows.size() || pl.escaped.size() > max_escaped) {
    Build_Pair_Lists(rows, pl, skin);
    pl.escaped.clear();
  }
  pl.px.resize(static_cast<size_t>(n));
  pl.py.resize(static_cast<size_t>(n));
  pl.pr.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    pl.px[k] = rows[k].x;
    pl.py[k] = rows[k].y;
    pl.pr[k] = rows[k].radius;
  }
  const float* px = pl.px.data();
  const float* py = pl.py.data();
  const float* pr = pl.pr.data();

  // Every touching pair with an escaped body, from a test against all rows:
  // the escaped body's own neighbours (highest position first) and, for
  // each other body, the escaped ones it touches.
  pl.escaped_mark.assign(static_cast<size_t>(n), 0);
  pl.escaped_near_start.assign(1, 0);
  pl.escaped_near.clear();
  pl.extra.clear();
  for (size_t f = 0; f < pl.escaped.size(); ++f) {
    const int e = pl.escaped[f];
    pl.escaped_mark[e] = static_cast<int>(f) + 1;
    for (int j = n - 1; j >= 0; --j) {
      if (j == e || rows[j].index == rows[e].index || !Touch_At(px, py, pr, e, j)) continue;
      pl.escaped_near.push_back(j);
    }
    pl.escaped_near_start.push_back(static_cast<int>(pl.escaped_near.size()));
  }
  for (size_t f = 0; f < pl.escaped.size(); ++f)
    for (int q = pl.escaped_near_start[f]; q < pl.escaped_near_start[f + 1]; ++q)
      if (!pl.escaped_mark[pl.escaped_near[q]])
        pl.extra.push_back({pl.escaped_near[q], pl.escaped[f]});
  // By body, each body's escaped neighbours highest first.
  std::sort(pl.extra.begin(), pl.extra.end(),
            [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
              return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
  size_t next_extra = 0;

  std::vector<int>& near = pl.near;
  std::vector<int>& merged = pl.merged;
  for (int k = 0; k < n; ++k) {
    const int* touching;
    size_t count;
    if (pl.escaped_mark[k]) {
      const int f = pl.escaped_mark[k] - 1;
      touching = pl.escaped_near.data() + pl.escaped_near_start[f];
      count = static_cast<size_t>(pl.escaped_near_start[f + 1] - pl.escaped_near_start[f]);
    } else {
      const int lo = pl.start[k], hi = pl.start[k + 1];
      near.clear();
      for (int q = lo; q < hi; ++q) {
        const int j = pl.items[q];
        // An escaped neighbour is taken from its own test below.
        if (!pl.escaped_mark[j] && Touch_At(px, py, pr, k, j)) near.push_back(j);
      }
      while (next_extra < pl.extra.size() && pl.extra[next_extra].first < k) ++next_extra;
      if (next_extra < pl.extra.size() && pl.extra[next_extra].first == k) {
        merged.clear();
        size_t a = 0;
        for (; next_extra < pl.extra.size() && pl.extra[next_extra].first == k; ++next_extra) {
          const int e = pl.extra[next_extra].second;
          while (a < near.size() && near[a] > e) merged.push_back(near[a++]);
          merged.push_back(e);
        }
        while (a < near.size()) merged.push_back(near[a++]);
        near.swap(merged);
      }
      touching = near.data();
      count = near.size();
    }
    if (count == 0) continue;
    GAME::Phys_Row& out = rows[k];
    Pair_Push push;
    const int lowest = touching[count - 1];
    if (lowest < k) {
      Dynamic_Pair<false, true>(rows[lowest], out, push);
      if (push.has_x) out.x_after_col += push.b_dx;
      if (push.has_y) out.y_after_col += push.b_dy;
      continue;
    }
    for (size_t q = 0; q < count; ++q) {
      Dynamic_Pair<true, false>(out, rows[touching[q]], push);
      if (push.has_x) out.x_after_col += push.a_dx;
      if (push.has_y) out.y_after_col += push.a_dy;
    }
  }
}

// The same stage for crowds that shift too much between passes for the
// candidate lists to last: the pairs are found afresh in a grid every pass.
void Rows_Dynamic_Per_Pass(std::vector<GAME::Phys_Row>& rows, GAME::Phys_Pair_Lists& pl) {
  std::vector<GAME::Phys_Row>& sorted = pl.sorted;
  std::vector<int>& sorted_slot = pl.sorted_slot;
  std::vector<int>& body_cell = pl.grid_body_cell;
  std::vector<int>& cell_start = pl.grid_cell_start;
  std::vector<int>& cell_items = pl.grid_cell_items;
  std::vector<int>& near = pl.near;
  const int n = static_cast<int>(rows.size());
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x, max_r = 0;
  bool any = false;
  for (GAME::Phys_Row& r : rows) {
    r.x_after_col = r.x;
    r.y_after_col = r.y;
    if (!Finite(r.x) || !Finite(r.y)) continue;  // touches nothing
    any = true;
    min_x = std::min(min_x, r.x);
    min_y = std::min(min_y, r.y);
    max_x = std::max(max_x, r.x);
    max_y = std::max(max_y, r.y);
    max_r = std::max(max_r, r.radius);
  }
  if (!any) return;

  // Cells at least half as wide as the largest touch distance, so every
  // touching pair lies within two cells of each other (finer cells than the
  // touch distance mean fewer candidates in a crowd).
  const float size = max_r > 0 ? max_r * 1.01f + 1e-4f : 1.0f;
  const Grid_Shape grid = Make_Grid(min_x, min_y, max_x, max_y, size, 4.0 * n + 1024);
  // A sparse scene over a big map gets coarser cells (the grid is capped);
  // once a cell spans the touch distance, the next cell is enough.
  const int span = grid.size >= (max_r * 2 * 1.01f + 1e-4f) ? 1 : 2;
  body_cell.assign(static_cast<size_t>(n), -1);
  for (int k = 0; k < n; ++k) {
    const GAME::Phys_Row& r = rows[k];
    if (Finite(r.x) && Finite(r.y)) body_cell[k] = grid.Cell_X(r.x) * grid.h + grid.Cell_Y(r.y);
  }
  Bucket(body_cell, grid.w * grid.h, cell_start, cell_items);
  // Rows in cell order, so a neighbourhood is read from contiguous memory.
  const int m = static_cast<int>(cell_items.size());
  sorted.resize(static_cast<size_t>(m));
  sorted_slot.resize(static_cast<size_t>(m));
  for (int q = 0; q < m; ++q) {
    sorted[q] = rows[cell_items[q]];
    sorted_slot[q] = cell_items[q];
  }

  for (int cx = 0; cx < grid.w; ++cx) {
    for (int cy = 0; cy < grid.h; ++cy) {
      const int cell = cx * grid.h + cy;
      for (int q = cell_start[cell]; q < cell_start[cell + 1]; ++q) {
        const int k = sorted_slot[q];
        const GAME::Phys_Row& me = sorted[q];
        near.clear();
        int lowest = n;
        for (int x = std::max(cx - span, 0); x <= std::min(cx + span, grid.w - 1); ++x) {
          // Cells of one column are adjacent in the sorted rows.
          const int c0 = x * grid.h + std::max(cy - span, 0),
                    c1 = x * grid.h + std::min(cy + span, grid.h - 1);
          for (int p = cell_start[c0]; p < cell_start[c1 + 1]; ++p) {
            const GAME::Phys_Row& other = sorted[p];
            if (p == q || other.index == me.index || !Bodies_Touch(me, other)) continue;
            const int j = sorted_slot[p];
            near.push_back(j);
            lowest = std::min(lowest, j);
          }
        }
        if (near.empty()) continue;
        GAME::Phys_Row& out = rows[k];
        Pair_Push push;
        if (lowest < k) {
          Dynamic_Pair<false, true>(rows[lowest], out, push);
          if (push.has_x) out.x_after_col += push.b_dx;
          if (push.has_y) out.y_after_col += push.b_dy;
          continue;
        }
        if (near.size() > 1) std::sort(near.begin(), near.end(), std::greater<int>());
        for (int j : near) {
          Dynamic_Pair<true, false>(out, rows[j], push);
          if (push.has_x) out.x_after_col += push.a_dx;
          if (push.has_y) out.y_after_col += push.a_dy;
        }
      }
    }
  }
}

GAME::Phys_Row Row_of(const Physics_Object& b) {
  GAME::Phys_Row r{};
  r.x = b.x;
  r.y = b.y;
  r.x_velocity = b.x_velocity;
  r.y_velocity = b.y_velocity;
  r.radius = b.radius;
  r.mass = b.mass;
  r.x_after_col = b.x_after_col;
  r.y_after_col = b.y_after_col;
  r.rigid_body_type = b.rigid_body_type;
  if (const VARS* v = b.vars) {
    r.index = v->index;
    r.move_Point_x = v->move_Point_x;
    r.move_Point_y = v->move_Point_y;
    r.speed = v->speed;
    r.moving = v->moving;
    r.moving_to_Point = v->moving_to_Point;
  }
  return r;
}

}  // namespace

void GAME::PHYS_Dynamic_Collisions() {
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

  phys_rows.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) phys_rows[k] = Row_of(*list[k]);
  // Run on its own, the stage cannot know where the bodies were last pass.
  phys_pairs.valid = false;
  Rows_Dynamic(phys_rows, phys_pairs, 0.0f);
  for (int k = 0; k < n; ++k) {
    list[k]->x_after_col = phys_rows[k].x_after_col;
    list[k]->y_after_col = phys_rows[k].y_after_col;
  }
}

bool GAME::PHYS_Packed_Step() {
  Body_List& list = all_ground_Units_DATA;
  const int n = static_cast<int>(list.size());
  const uint64_t stamp = Next_Query_Stamp();
  phys_rows.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    Physics_Object* b = list[k];
    if (!b->vars || b->vars->query_mark == stamp || !Finite(b->radius)) return false;
    b->vars->query_mark = stamp;
    b->vars->phys_slot = k;
    phys_rows[k] = Row_of(*b);
  }
  auto slot_of = [&](Physics_Object* b) {
    if (!b->vars || b->vars->query_mark != stamp) return -1;
    int k = b->vars->phys_slot;
    return list[k] == b ? k : -1;
  };
  // An alien outside the ground list, or a building that is also a ground
  // unit, would make the rows and the bodies part ways.
  phys_alien_slots.clear();
  for (Physics_Object* a : ground_Units_DATA_2) {
    int k = slot_of(a);
    if (k < 0) return false;
    phys_alien_slots.push_back(k);
  }
  for (Physics_Object* s : solids_DATA_1)
    if (slot_of(s) >= 0) return false;

  // The bodies may have been moved since the last step.
  phys_pairs.valid = false;
  const uint64_t builds_before = phys_pairs.builds;
  Solid_Grid sg;
  if (!solids_DATA_1.empty())
    sg = Build_Solid_Grid(solids_DATA_1, phys_body_cell, solid_cell_start, solid_cell_items);
  const float iterations = static_cast<float>(std::max(physics_iterations, 1));

  for (int pass = 0; pass <= physics_iterations; ++pass) {
    // Stage 1: walking.
    for (int i = n - 1; i >= 0; --i) {
      Phys_Row& b = phys_rows[i];
      if (b.rigid_body_type != dynamic || !b.moving) continue;
      if (!b.moving_to_Point) {
        b.x += b.x_velocity / iterations;
        b.y += b.y_velocity / iterations;
        continue;
      }
      float dist_x = std::fabs(b.x - b.move_Point_x);
      if (dist_x <= 0.1f) dist_x = 0;
      float dist_y = std::fabs(b.y - b.move_Point_y);
      if (dist_y <= 0.1f) dist_y = 0;
      if (dist_x == 0) {
        b.x_velocity = 0;
        b.y_velocity = b.speed;
        if (dist_y == 0) {
          b.y_velocity = 0;
          b.x_velocity = b.speed;
        }
      } else if (dist_y == 0) {
        b.y_velocity = 0;
        b.x_velocity = b.speed;
      } else {
        const float coef = dist_x / dist_y;
        if (b.y_velocity == 0 || coef - b.x_velocity / b.y_velocity >= 0.02f) {
          b.x_velocity = b.speed / std::sqrt(1.0f / (coef * coef) + 1.0f);
          b.y_velocity = b.x_velocity / coef;
        }
      }
      if (b.move_Point_x > b.x)
        b.x += b.x_velocity / iterations;
      else
        b.x -= b.x_velocity / iterations;
      if (b.move_Point_y > b.y)
        b.y += b.y_velocity / iterations;
      else
        b.y -= b.y_velocity / iterations;
    }
    // Stage 2: the map edges.
    for (int i = n - 1; i >= 0; --i) {
      Phys_Row& b = phys_rows[i];
      const float r = b.radius;
      if (b.x - r < 0) b.x = r;
      if (b.x + r > map_Width_world) b.x = map_Width_world - r;
      if (b.y - r < 0) b.y = r;
      if (b.y + r > map_Height_world) b.y = map_Height_world - r;
    }
    // Stage 3: aliens out of the humans' buildings.
    if (sg.any)
      for (int i = static_cast<int>(phys_alien_slots.size()) - 1; i >= 0; --i)
        Push_Out_of_Solids(phys_rows[phys_alien_slots[i]], solids_DATA_1, sg, solid_cell_start,
                           solid_cell_items, solid_near, push_out_tolerance);
    // Stage 4: units apart.
    if (n > 0) {
      if (phys_pairs.per_pass)
        Rows_Dynamic_Per_Pass(phys_rows, phys_pairs);
      else
        Rows_Dynamic(phys_rows, phys_pairs, phys_pair_skin);
    }
    // Stage 5: commit and arrival.
    for (int i = n - 1; i >= 0; --i) {
      Phys_Row& b = phys_rows[i];
      b.x = b.x_after_col;
      b.y = b.y_after_col;
      if (b.moving_to_Point) {
        const float dx = b.x - b.move_Point_x, dy = b.y - b.move_Point_y;
        if (dx * dx + dy * dy <= 0.01f) {
          b.moving_to_Point = false;
          b.moving = false;
        }
      }
      if (!b.moving) {
        b.x_velocity = 0;
        b.y_velocity = 0;
      }
    }
  }

  // Both ways give the same positions; only their cost differs. Lists that
  // had to be gathered on more than a third of the passes cost more than a
  // fresh grid each pass; after a few steps of that, the lists are tried again.
  Phys_Pair_Lists& pl = phys_pairs;
  if (pl.per_pass) {
    if (++pl.steps_per_pass >= 8) pl.per_pass = false;
  } else if (3 * (pl.builds - builds_before) > static_cast<uint64_t>(physics_iterations + 1)) {
    pl.per_pass = true;
    pl.steps_per_pass = 0;
  }
  for (int k = 0; k < n; ++k) {
    Physics_Object& b = *list[k];
    const Phys_Row& r = phys_rows[k];
    b.x = r.x;
    b.y = r.y;
    b.x_velocity = r.x_velocity;
    b.y_velocity = r.y_velocity;
    b.x_after_col = r.x_after_col;
    b.y_after_col = r.y_after_col;
    b.vars->moving = r.moving;
    b.vars->moving_to_Point = r.moving_to_Point;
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
