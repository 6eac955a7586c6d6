// The reference physics step: every stage is the straightforward loop over
// the game's lists, last entry to first, with its own arithmetic written out
// in full. It shares no code with the game's step, so a broad-phase fault
// cannot hide in a shared helper.
#include "simulation/physics_oracle.h"

#include <algorithm>
#include <cmath>

namespace physics_oracle {

// Moves bodies, clamps them to the map, pushes them out of solids and then out of each other, and
// repeats that whole sequence several times per step. The first three stages change x and y in
// place; the unit collisions write to x_after_col and y_after_col, which the last stage copies
// back, so those two must stay together and in this order. The loop bound is inclusive:
// physics_iterations of 4 gives five passes. The sim_scene functions further down build the input,
// entering units and buildings in the same game lists that these stages walk.
void PHYSICS(GAME& g) {
  for (int pass = 0; pass <= g.physics_iterations; ++pass) {
    PHYS_Move(g);
    PHYS_Edges_Push_Out(g);
    PHYS_Solids_Collisions(g);
    PHYS_Dynamic_Collisions(g);
    PHYS_Set_New_Pos(g);
  }
}

// Velocity has two meanings here. For a unit heading to a point it is a size per axis, and the
// sign comes from the side the point lies on; for one walking in a direction it is already signed
// and simply added.
void PHYS_Move(GAME& g) {
  for (int i = static_cast<int>(g.all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = g.all_ground_Units_DATA[i];
    VARS* v = b->vars;
    if (b->rigid_body_type != dynamic || !v->moving) continue;
    const float iters = static_cast<float>(g.physics_iterations);
    if (v->moving_to_Point) {
      float dist_x = std::fabs(b->x - v->move_Point_x);
      // An axis within 0.1 of the target counts as reached, which sends the full speed along the
      // other axis and keeps tiny distances out of the ratio below.
      if (dist_x <= 0.1f) dist_x = 0;
      float dist_y = std::fabs(b->y - v->move_Point_y);
      if (dist_y <= 0.1f) dist_y = 0;
      if (dist_x == 0) {
        b->x_velocity = 0;
        b->y_velocity = v->speed;
        // Both axes can be within 0.1 while the unit is still up to about 0.14 away diagonally,
        // outside the arrival radius, so it keeps a velocity, all of it along x.
        if (dist_y == 0) {
          b->y_velocity = 0;
          b->x_velocity = v->speed;
        }
      } else if (dist_y == 0) {
        b->y_velocity = 0;
        b->x_velocity = v->speed;
      } else {
        float coord_diff_coef = dist_x / dist_y;
        // The zero test comes first because it guards the division. Otherwise the velocities are
        // kept until the wanted ratio exceeds the current one by at least 0.02.
        if (b->y_velocity == 0 || coord_diff_coef - b->x_velocity / b->y_velocity >= 0.02f) {
          // Splits speed in the ratio of the distances. For 3 across and 4 up the ratio is 0.75
          // and the root is 1.667, giving 0.6 of the speed on x and 0.8 on y.
          b->x_velocity = v->speed / std::sqrt(1.0f / (coord_diff_coef * coord_diff_coef) + 1.0f);
          b->y_velocity = b->x_velocity / coord_diff_coef;
        }
      }
      if (v->move_Point_x > b->x)
        b->x += b->x_velocity / iters;
      else
        b->x -= b->x_velocity / iters;
      if (v->move_Point_y > b->y)
        b->y += b->y_velocity / iters;
      else
        b->y -= b->y_velocity / iters;
    } else {
      b->x += b->x_velocity / iters;
      b->y += b->y_velocity / iters;
    }
  }
}

// Clamps the whole circle, not just its centre: with radius 0.3, an x of 0.1 becomes 0.3. Velocity
// is untouched, so a unit can go on pressing against the edge.
void PHYS_Edges_Push_Out(GAME& g) {
  for (int i = static_cast<int>(g.all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = g.all_ground_Units_DATA[i];
    if (b->x - b->radius < 0) b->x = b->radius;
    if (b->x + b->radius > g.map_Width_world) b->x = g.map_Width_world - b->radius;
    if (b->y - b->radius < 0) b->y = b->radius;
    if (b->y + b->radius > g.map_Height_world) b->y = g.map_Height_world - b->radius;
  }
}

// Only ground_Units_DATA_2 is tested against solids_DATA_1; in the scenes below that means aliens
// against human buildings. Each solid is treated as a square of half-side R, whatever its
// rigid_body_form.
void PHYS_Solids_Collisions(GAME& g) {
  if (g.solids_DATA_1.empty()) return;
  for (int i = static_cast<int>(g.ground_Units_DATA_2.size()) - 1; i >= 0; --i) {
    Physics_Object* u = g.ground_Units_DATA_2[i];
    for (int j = static_cast<int>(g.solids_DATA_1.size()) - 1; j >= 0; --j) {
      Physics_Object* s = g.solids_DATA_1[j];
      float R = s->radius;
      float touch_dist = u->radius + R;
      if (std::fabs(u->x - s->x) >= touch_dist || std::fabs(u->y - s->y) >= touch_dist) continue;
      float point_x = u->x, point_y = u->y;
      bool calc_completed = false;
      // The centre is level with the square, so a side face pushes along x until the gap equals
      // touch_dist. With touch_dist 0.55, a unit 0.5 to the right moves out by 0.05.
      if (u->y >= s->y - R && u->y <= s->y + R) {
        if (u->x < s->x)
          point_x = u->x - (touch_dist - std::fabs(u->x - s->x));
        else
          point_x = u->x + (touch_dist - std::fabs(u->x - s->x));
        calc_completed = true;
      }
      // Not an else: a centre inside the square satisfies both tests and is pushed out along both
      // axes.
      if (u->x >= s->x - R && u->x <= s->x + R) {
        if (u->y < s->y)
          point_y = u->y - (touch_dist - std::fabs(u->y - s->y));
        else
          point_y = u->y + (touch_dist - std::fabs(u->y - s->y));
        calc_completed = true;
      }
      // The centre is beyond both faces, so only a corner can touch it, and exactly one of the
      // four quadrant flags holds.
      if (!calc_completed) {
        float cxs[4] = {s->x - R, s->x - R, s->x + R, s->x + R};
        float cys[4] = {s->y - R, s->y + R, s->y - R, s->y + R};
        bool sides[4] = {u->x < s->x && u->y<s->y, u->x<s->x && u->y> s->y, u->x> s->x &&
                         u->y<s->y, u->x> s->x && u->y > s->y};
        for (int c = 0; c < 4; ++c) {
          if (!sides[c]) continue;
          float dist_x = std::fabs(u->x - cxs[c]);
          if (dist_x < g.push_out_tolerance) dist_x = g.push_out_tolerance;
          float dist_y = std::fabs(u->y - cys[c]);
          // A positive tolerance keeps dist_y, the divisor of the ratio below, away from zero.
          if (dist_y < g.push_out_tolerance) dist_y = g.push_out_tolerance;
          float dist_sqr = dist_x * dist_x + dist_y * dist_y;
          // The box test above also lets through circles that pass the corner without touching it;
          // they stay where they are.
          if (dist_sqr < u->radius * u->radius) {
            float intersect_dist = u->radius - std::sqrt(dist_sqr);
            float coef = dist_x / dist_y;
            // Splits the overlap along the line from the corner. Offsets of 0.12 and 0.16 with
            // radius 0.25 overlap by 0.05, which becomes 0.03 on x and 0.04 on y.
            float push_out_dist_1_x =
                std::sqrt(intersect_dist * intersect_dist / (1.0f / (coef * coef) + 1.0f));
            float push_out_dist_1_y = push_out_dist_1_x / coef;
            if (u->x < s->x)
              point_x -= push_out_dist_1_x;
            else
              point_x += push_out_dist_1_x;
            if (u->y < s->y)
              point_y -= push_out_dist_1_y;
            else
              point_y += push_out_dist_1_y;
          }
        }
      }
      // Written back before the next solid is tested, so that one sees the pushed position. The
      // result therefore depends on the order of the list.
      u->x = point_x;
      u->y = point_y;
    }
  }
}

// Overlaps are measured from x and y, which stay fixed during the whole stage, while the pushes
// gather in the after_col fields.
void PHYS_Dynamic_Collisions(GAME& g) {
  Body_List& list = g.all_ground_Units_DATA;
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    Physics_Object* a = list[i];
    a->x_after_col = a->x;
    a->y_after_col = a->y;
    for (int j = static_cast<int>(list.size()) - 1; j >= 0; --j) {
      Physics_Object* b = list[j];
      if (b->vars->index == a->vars->index) continue;
      float touch_dist = a->radius + b->radius;
      float dist_x = a->x - b->x;
      float dist_y = a->y - b->y;
      if (std::fabs(dist_x) >= touch_dist || std::fabs(dist_y) >= touch_dist) continue;
      float dist_sqr = dist_x * dist_x + dist_y * dist_y;
      // Written as a negated less-than, so a NaN distance, which slips past the box test, is
      // skipped here.
      if (!(dist_sqr < touch_dist * touch_dist)) continue;
      // Restarts b from its unpushed position for this pair, dropping what earlier pairs gave it,
      // while a keeps adding up over the inner loop. A body's final value thus comes from the last
      // turn that wrote to it, so the list order must match the game's.
      b->x_after_col = b->x;
      b->y_after_col = b->y;
      float mass_sum = a->mass + b->mass;
      // Both offsets must exceed 0.01, since their ratio is used as a divisor and would be extreme
      // for nearly aligned bodies.
      if (std::fabs(dist_x) > 0.01f && std::fabs(dist_y) > 0.01f) {
        float dist = std::sqrt(dist_sqr);
        float intersect_dist = std::fabs(touch_dist - dist);
        float coef = std::fabs(dist_x / dist_y);
        float push_out_dist_1, push_out_dist_2;
        if (a->mass == b->mass) {
          push_out_dist_1 = intersect_dist / 2;
          push_out_dist_2 = intersect_dist / 2;
        } else {
          // Each body moves by the other's share of the mass. With masses 5 and 20 and an overlap
          // of 0.1, the light one moves 0.08 and the heavy one 0.02.
          push_out_dist_1 = intersect_dist * b->mass / mass_sum;
          push_out_dist_2 = intersect_dist * a->mass / mass_sum;
        }
        float push_out_dist_1_x =
            std::sqrt(push_out_dist_1 * push_out_dist_1 / (1.0f / (coef * coef) + 1.0f));
        float push_out_dist_1_y = push_out_dist_1_x / coef;
        float push_out_dist_2_x =
            std::sqrt(push_out_dist_2 * push_out_dist_2 / (1.0f / (coef * coef) + 1.0f));
        float push_out_dist_2_y = push_out_dist_2_x / coef;
        if (a->x < b->x) {
          a->x_after_col -= push_out_dist_1_x;
          b->x_after_col += push_out_dist_2_x;
        } else {
          a->x_after_col += push_out_dist_1_x;
          b->x_after_col -= push_out_dist_2_x;
        }
        if (a->y < b->y) {
          a->y_after_col -= push_out_dist_1_y;
          b->y_after_col += push_out_dist_2_y;
        } else {
          a->y_after_col += push_out_dist_1_y;
          b->y_after_col -= push_out_dist_2_y;
        }
      } else {
        if (std::fabs(dist_x) <= 0.01f) {
          float intersect_dist = std::fabs(touch_dist - std::fabs(dist_y));
          float push_out_dist_1 = intersect_dist * a->mass / mass_sum;
          float push_out_dist_2 = intersect_dist * b->mass / mass_sum;
          if (a->y < b->y) {
            a->y_after_col -= push_out_dist_1;
            b->y_after_col += push_out_dist_2;
          } else {
            a->y_after_col += push_out_dist_1;
            b->y_after_col -= push_out_dist_2;
          }
        }
        if (std::fabs(dist_y) <= 0.01f) {
          float intersect_dist = std::fabs(touch_dist - std::fabs(dist_x));
          float push_out_dist_1 = intersect_dist * a->mass / mass_sum;
          float push_out_dist_2 = intersect_dist * b->mass / mass_sum;
          if (a->x < b->x) {
            a->x_after_col -= push_out_dist_1;
            b->x_after_col += push_out_dist_2;
          } else {
            a->x_after_col += push_out_dist_1;
            b->x_after_col -= push_out_dist_2;
          }
        }
      }
    }
  }
}

// Relies on PHYS_Dynamic_Collisions having filled the after_col fields in the same pass; it does
// so for every body in the list, touched or not.
void PHYS_Set_New_Pos(GAME& g) {
  for (int i = static_cast<int>(g.all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = g.all_ground_Units_DATA[i];
    b->x = b->x_after_col;
    b->y = b->y_after_col;
    VARS* v = b->vars;
    if (v->moving_to_Point) {
      float dx = b->x - v->move_Point_x, dy = b->y - v->move_Point_y;
      // Compares squares: 0.01 is an arrival radius of 0.1. Clearing moving makes PHYS_Move skip
      // the unit in the passes that remain.
      if (dx * dx + dy * dy <= 0.01f) {
        v->moving_to_Point = false;
        v->moving = false;
      }
    }
    if (!v->moving) {
      // A zero y_velocity also forces PHYS_Move to work out fresh velocities when the unit is next
      // sent to a point.
      b->x_velocity = 0;
      b->y_velocity = 0;
    }
  }
}

}  // namespace physics_oracle

#include <random>

namespace sim_scene {

void Square_Map(GAME& g, int cells) {
  // Replaces every cell, so buildings and floors set earlier are forgotten by the map; call this
  // before placing anything. The cast comes before the multiplication so that the product is not
  // computed in int.
  g.map_cells.assign(static_cast<size_t>(cells) * cells, MapCell{});
  g.map_Width = g.map_Height = cells;
  g.map_Width_world = g.map_Height_world = static_cast<float>(cells) * g.map_cell_size;
  // Integer halving puts the centre on a cell corner: 5 cells of size 0.5 give 2 * 0.5 = 1.0, not
  // 1.25.
  g.map_center_X = g.map_center_Y = g.map_cell_size * static_cast<float>(cells / 2);
}

// Enters the unit in the lists for movement, vision and attack. Objects and ids are pushed in
// pairs, so that equal positions in parallel lists mean the same unit.
Physics_Object* Unit(GAME& g, float x, float y, float radius, float mass, int team) {
  Physics_Object* b = g.New_Physics_Object();
  VARS* v = b->vars;
  v->index = g.Give_Index();
  v->object_Type = unit_OT;
  v->team = team;
  v->health = 100;
  v->finished = true;
  b->x = x;
  b->y = y;
  b->radius = radius;
  b->mass = mass;
  b->rigid_body_type = dynamic;
  b->rigid_body_form = circle;
  g.all_Units_DATA.push_back(v);
  g.all_Units_id_DATA.push_back(v->index);
  g.all_ground_Units_DATA.push_back(b);
  (team == aliens_Team ? g.ground_Units_DATA_2 : g.ground_Units_DATA_1).push_back(b);
  g.vision_able_objects.push_back(b);
  g.vision_able_objects_id.push_back(v->index);
  g.attack_able_objects.push_back(b);
  g.attack_able_objects_id.push_back(v->index);
  return b;
}

// Cell indices become a position at the cell's middle: cell 40 of size 0.5 gives 20.25. Outside
// the map no cell is marked, but the body still joins the solids. Only human buildings enter the
// list that PHYS_Solids_Collisions reads.
Physics_Object* Building(GAME& g, int cx, int cy, float half_side, int team, int basic_type,
                         int form) {
  Physics_Object* b = g.New_Physics_Object();
  VARS* v = b->vars;
  v->index = g.Give_Index();
  v->object_Type = building_OT;
  v->basic_Type = basic_type;
  v->team = team;
  v->health = 100;
  v->finished = true;
  v->object_on_Map_X.push_back(cx);
  v->object_on_Map_Y.push_back(cy);
  b->x = (static_cast<float>(cx) + 0.5f) * g.map_cell_size;
  b->y = (static_cast<float>(cy) + 0.5f) * g.map_cell_size;
  b->radius = half_side;
  b->rigid_body_type = solid;
  b->rigid_body_form = form;
  if (g.In_Map(cx, cy)) g.map(cx, cy).building = v;
  g.buildings_DATA.push_back(v);
  g.buildings_id_DATA.push_back(v->index);
  (team == humans_Team ? g.solids_DATA_1 : g.solids_DATA_2).push_back(b);
  return b;
}

// Fills the cell's floor slot instead of its building slot and joins neither solids list, so the
// physics stages let units walk over it.
Physics_Object* Floor(GAME& g, int cx, int cy, int team) {
  Physics_Object* b = g.New_Physics_Object();
  VARS* v = b->vars;
  v->index = g.Give_Index();
  v->object_Type = surface_OT;
  v->team = team;
  v->health = 100;
  v->finished = true;
  v->object_on_Map_X.push_back(cx);
  v->object_on_Map_Y.push_back(cy);
  b->x = (static_cast<float>(cx) + 0.5f) * g.map_cell_size;
  b->y = (static_cast<float>(cy) + 0.5f) * g.map_cell_size;
  b->radius = 0.25f;
  b->rigid_body_type = solid;
  b->rigid_body_form = square;
  if (g.In_Map(cx, cy)) g.map(cx, cy).floor = v;
  g.buildings_DATA.push_back(v);
  g.buildings_id_DATA.push_back(v->index);
  return b;
}

void Random_Scene(GAME& g, const Random_Options& o) {
  // All draws come from this one generator, so adding, removing or reordering a draw changes
  // everything after it for every seed.
  std::mt19937 rng(o.seed);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  const float world = g.map_Width_world;
  // A positive area gives a centred square no larger than the world: area 20 in a world of 100
  // spans 40 to 60. Otherwise the whole map is used.
  const float side = o.area > 0 ? std::min(o.area, world) : world;
  const float lo = (world - side) / 2, hi = lo + side;
  const float radii[] = {0.15f, 0.2f, 0.25f, 0.3f, 0.45f, 0.7f};
  const float masses[] = {5, 10, 20, 20, 50, 100};
  if (o.ring_cells > 0) {
    const int c = g.map_Width / 2, k = o.ring_cells;
    for (int dx = -k; dx <= k; ++dx)
      for (int dy = -k; dy <= k; ++dy) {
        // Keeps only the outline of the square, where the larger offset equals k; k = 2 gives 16
        // cells if all lie on the map.
        if (std::max(std::abs(dx), std::abs(dy)) != k || !g.In_Map(c + dx, c + dy)) continue;
        Building(g, c + dx, c + dy, 0.25f, humans_Team);
      }
  }
  for (int i = 0; i < o.buildings; ++i) {
    int cx = static_cast<int>(uniform(lo, hi) / g.map_cell_size);
    int cy = static_cast<int>(uniform(lo, hi) / g.map_cell_size);
    // An occupied or outside cell is skipped without a new draw, so fewer buildings than requested
    // may appear.
    if (!g.In_Map(cx, cy) || g.map(cx, cy).building) continue;
    Building(g, cx, cy, 0.25f, humans_Team);
  }
  for (int i = 0; i < o.units; ++i) {
    // One index picks both radius and mass, so they stay matched. Kinds 2 and 3 share mass 20 with
    // different radii, and the last kind alone is human.
    int kind = std::uniform_int_distribution<int>(0, 5)(rng);
    int team = kind == 5 ? humans_Team : aliens_Team;
    // Some equal masses, some quantised positions, so the equal-mass and
    // aligned branches are met too.
    const bool straggler = i >= o.units - o.stragglers;
    // The last o.stragglers units are drawn from the whole world, even when the others are
    // confined to the inner square.
    float x = uniform(straggler ? 0 : lo, straggler ? world : hi);
    float y = uniform(straggler ? 0 : lo, straggler ? world : hi);
    // Rounds to quarters in about snapped_in_ten cases of ten, so 3.37 becomes 3.25. The chance is
    // drawn even at 0, so this setting does not shift later draws.
    if (std::uniform_int_distribution<int>(0, 9)(rng) < o.snapped_in_ten) x = std::round(x * 4) / 4;
    if (std::uniform_int_distribution<int>(0, 9)(rng) < o.snapped_in_ten) y = std::round(y * 4) / 4;
    Physics_Object* b = Unit(g, x, y, radii[kind], masses[kind], team);
    VARS* v = b->vars;
    v->speed = uniform(0.05f, 0.2f);
    // 0 stands still, 1 heads for a point and 2 walks in a direction; if the matching option is
    // off, the unit stands still too.
    int walk = std::uniform_int_distribution<int>(0, 2)(rng);
    if (walk == 1 && o.to_points) {
      v->moving = v->moving_to_Point = true;
      if (o.converge) {
        v->move_Point_x = g.map_center_X + uniform(-1, 1);
        v->move_Point_y = g.map_center_Y + uniform(-1, 1);
      } else {
        v->move_Point_x = uniform(lo, hi);
        v->move_Point_y = uniform(lo, hi);
      }
    } else if (walk == 2 && o.directions) {
      v->moving = true;
      v->moving_Angle = uniform(-180, 180);
      // Degrees become radians, and the components keep their signs, as the direction branch of
      // PHYS_Move expects.
      b->x_velocity = v->speed * std::cos(v->moving_Angle * 0.017453292f);
      b->y_velocity = v->speed * std::sin(v->moving_Angle * 0.017453292f);
    }
  }
}

}  // namespace sim_scene
