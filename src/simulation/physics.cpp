// Circle physics: walking, the map edges, aliens pushed out of the humans'
// buildings and the mass-shared separation of overlapping units. Pairs are
// found through a uniform grid, but every body meets its pairs in the order
// of the plain double loop, so the results are bit for bit those of that loop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/game.h"
#include "simulation/physics_pair.h"

void GAME::PHYSICS() {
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
void Solid_Push(Physics_Object& u, const Physics_Object& s, float tolerance) {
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

Grid_Shape Make_Grid(float min_x, float min_y, float max_x, float max_y, float size, double max_cells) {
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
void Bucket(const std::vector<int>& item_cell, int cells, std::vector<int>& start, std::vector<int>& items) {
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

}  // namespace

void GAME::PHYS_Solids_Collisions() {
  if (solids_DATA_1.empty()) return;
  const int n_solids = static_cast<int>(solids_DATA_1.size());
  // Buildings do not move during the step: bucket them on a coarse grid.
  // Non-finite buildings can never push anyone, so they stay out.
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x, max_r = 0;
  bool any = false;
  for (Physics_Object* s : solids_DATA_1) {
    if (!Finite(s->x) || !Finite(s->y) || !Finite(s->radius)) continue;
    any = true;
    min_x = std::min(min_x, s->x);
    min_y = std::min(min_y, s->y);
    max_x = std::max(max_x, s->x);
    max_y = std::max(max_y, s->y);
    max_r = std::max(max_r, std::fabs(s->radius));
  }
  if (!any) return;
  const Grid_Shape grid = Make_Grid(min_x, min_y, max_x, max_y, 1.0f, 4.0 * n_solids + 1024);
  std::vector<int>& solid_cell = phys_body_cell;  // free until the unit stage
  solid_cell.assign(static_cast<size_t>(n_solids), -1);
  for (int i = 0; i < n_solids; ++i) {
    const Physics_Object* s = solids_DATA_1[i];
    if (!Finite(s->x) || !Finite(s->y) || !Finite(s->radius)) continue;
    solid_cell[i] = grid.Cell_X(s->x) * grid.h + grid.Cell_Y(s->y);
  }
  Bucket(solid_cell, grid.w * grid.h, solid_cell_start, solid_cell_items);

  // How far an alien may drift from where its candidates were gathered
  // before they are gathered again.
  const float margin = 1.0f;
  std::vector<int>& near = solid_near;
  for (int i = static_cast<int>(ground_Units_DATA_2.size()) - 1; i >= 0; --i) {
    Physics_Object& u = *ground_Units_DATA_2[i];
    if (!Finite(u.x) || !Finite(u.y)) continue;  // no test can pass for it
    if (!Finite(u.radius)) {
      for (int j = n_solids - 1; j >= 0; --j) Solid_Push(u, *solids_DATA_1[j], push_out_tolerance);
      continue;
    }
    int limit = n_solids;  // only buildings before this position are left
    while (limit > 0) {
      const float qx = u.x, qy = u.y;
      const float reach = (std::fabs(u.radius) + max_r + margin) * 1.001f + 0.001f;
      const int x0 = grid.Cell_X(qx - reach), x1 = grid.Cell_X(qx + reach);
      const int y0 = grid.Cell_Y(qy - reach), y1 = grid.Cell_Y(qy + reach);
      near.clear();
      for (int cx = x0; cx <= x1; ++cx)
        for (int cy = y0; cy <= y1; ++cy) {
          const int c = cx * grid.h + cy;
          for (int k = solid_cell_start[c]; k < solid_cell_start[c + 1]; ++k)
            if (solid_cell_items[k] < limit) near.push_back(solid_cell_items[k]);
        }
      std::sort(near.begin(), near.end(), std::greater<int>());
      bool regather = false;
      for (int j : near) {
        Solid_Push(u, *solids_DATA_1[j], push_out_tolerance);
        limit = j;
        if (!Finite(u.x) || !Finite(u.y)) {
          limit = 0;
          break;
        }
        if (std::fabs(u.x - qx) > margin || std::fabs(u.y - qy) > margin) {
          regather = true;
          break;
        }
      }
      if (!regather) break;
    }
  }
}

void GAME::PHYS_Dynamic_Collisions() {
  Body_List& list = all_ground_Units_DATA;
  const int n = static_cast<int>(list.size());
  if (n == 0) return;

  // The broad phase assumes each position holds its own body with its own
  // finite radius; anything else takes the plain double loop.
  bool plain = false;
  const uint64_t stamp = Next_Query_Stamp();
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x, max_r = 0;
  bool any = false;
  for (Physics_Object* b : list) {
    if (!b->vars || b->vars->query_mark == stamp || !Finite(b->radius)) {
      plain = true;
      break;
    }
    b->vars->query_mark = stamp;
    if (!Finite(b->x) || !Finite(b->y)) continue;  // touches nothing
    any = true;
    min_x = std::min(min_x, b->x);
    min_y = std::min(min_y, b->y);
    max_x = std::max(max_x, b->x);
    max_y = std::max(max_y, b->y);
    max_r = std::max(max_r, b->radius);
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

  for (Physics_Object* b : list) {
    b->x_after_col = b->x;
    b->y_after_col = b->y;
  }
  if (!any) return;

  // Cells at least as wide as the largest touch distance, so every touching
  // pair lies in neighbouring cells.
  const float size = max_r > 0 ? max_r * 2 * 1.01f + 1e-4f : 1.0f;
  const Grid_Shape grid = Make_Grid(min_x, min_y, max_x, max_y, size, 4.0 * n + 1024);
  phys_body_cell.assign(static_cast<size_t>(n), -1);
  for (int k = 0; k < n; ++k) {
    const Physics_Object* b = list[k];
    if (Finite(b->x) && Finite(b->y)) phys_body_cell[k] = grid.Cell_X(b->x) * grid.h + grid.Cell_Y(b->y);
  }
  Bucket(phys_body_cell, grid.w * grid.h, phys_cell_start, phys_cell_items);

  // The double loop walks A and B from the last position to the first, and
  // meeting a pair as B resets B's pending position. So a body's pending
  // position ends as: its share from its lowest-placed touching neighbour
  // below it, if there is one (that neighbour's pass comes last); otherwise
  // its own sum over all its neighbours, highest position first.
  for (int k = 0; k < n; ++k) {
    const int cell = phys_body_cell[k];
    if (cell < 0) continue;
    Physics_Object& me = *list[k];
    const uint32_t my_index = Body_Index(&me);
    const int cx = cell / grid.h, cy = cell % grid.h;
    std::vector<int>& near = phys_near;
    near.clear();
    int lowest = n;
    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 1, grid.w - 1); ++x)
      for (int y = std::max(cy - 1, 0); y <= std::min(cy + 1, grid.h - 1); ++y) {
        const int c = x * grid.h + y;
        for (int q = phys_cell_start[c]; q < phys_cell_start[c + 1]; ++q) {
          const int j = phys_cell_items[q];
          if (j == k) continue;
          const Physics_Object& other = *list[j];
          if (Body_Index(&other) == my_index || !Bodies_Touch(me, other)) continue;
          near.push_back(j);
          lowest = std::min(lowest, j);
        }
      }
    if (near.empty()) continue;
    Pair_Push p;
    if (lowest < k) {
      Dynamic_Pair(*list[lowest], me, p);
      if (p.has_x) me.x_after_col += p.b_dx;
      if (p.has_y) me.y_after_col += p.b_dy;
      continue;
    }
    std::sort(near.begin(), near.end(), std::greater<int>());
    for (int j : near) {
      Dynamic_Pair(me, *list[j], p);
      if (p.has_x) me.x_after_col += p.a_dx;
      if (p.has_y) me.y_after_col += p.a_dy;
    }
  }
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
