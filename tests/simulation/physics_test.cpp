// Circle physics: walking, arrival, edges, aliens against walls, the
// mass-shared separation, and the broad-phase step against the plain loops.
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "fixture.h"
#include "simulation/physics_cache.h"
#include "simulation/physics_oracle.h"

namespace {

using sim_scene::Building;
using sim_scene::Unit;

class Physics : public Game_Fixture {
 protected:
  GAME& g = *game;
  void SetUp() override { sim_scene::Square_Map(g, 40); }  // 20 x 20 world units
  static float Len(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }
};

TEST_F(Physics, UnitAtRestStaysAndDirectionWalkerKeepsItsSignedVelocity) {
  Physics_Object* rest = Unit(g, 5, 5, 0.25f, 20, aliens_Team);
  Physics_Object* walker = Unit(g, 10, 10, 0.25f, 20, humans_Team);
  // It walked to a point before; direction input now points down-left.
  walker->vars->move_Point_x = 15;
  walker->vars->move_Point_y = 15;
  walker->vars->moving = true;
  walker->x_velocity = -0.06f;
  walker->y_velocity = -0.08f;
  g.PHYSICS();
  EXPECT_EQ(rest->x, 5.0f);
  EXPECT_EQ(rest->y, 5.0f);
  EXPECT_NEAR(walker->x, 10 - 0.06f * 9 / 8, 1e-5);
  EXPECT_NEAR(walker->y, 10 - 0.08f * 9 / 8, 1e-5);
  EXPECT_EQ(walker->x_velocity, -0.06f);
  EXPECT_EQ(walker->y_velocity, -0.08f);
  EXPECT_TRUE(walker->vars->moving);
}

TEST_F(Physics, WalkerToAPointArrivesWithinATenthAndStops) {
  Physics_Object* b = Unit(g, 5, 5, 0.25f, 100, humans_Team);
  VARS* v = b->vars;
  v->moving = v->moving_to_Point = true;
  v->move_Point_x = 7;
  v->move_Point_y = 6.3f;
  int ticks = 0;
  while (v->moving && ticks < 100) {
    g.PHYSICS();
    ++ticks;
  }
  ASSERT_FALSE(v->moving);
  EXPECT_FALSE(v->moving_to_Point);
  EXPECT_LE(Len(b->x - 7, b->y - 6.3f), 0.1f);
  EXPECT_EQ(b->x_velocity, 0.0f);
  EXPECT_EQ(b->y_velocity, 0.0f);
  // 2.38 units at 0.1125 a tick: about 21 ticks, not much more.
  EXPECT_LE(ticks, 23);
}

TEST_F(Physics, AxisWalksUseFullSpeed) {
  struct Case {
    float px, py;  // the point, from a start at (5, 5)
    float vx, vy;  // velocity after the first pass
  };
  const Case cases[] = {
      {9, 5.05f, 0.1f, 0},  // y within 0.1: along x at full speed
      {5.05f, 9, 0, 0.1f},  // x within 0.1: along y
      {5.05f, 5.2f, 0, 0.1f},
  };
  for (const Case& c : cases) {
    Test_World w;
    sim_scene::Square_Map(*w.game, 40);
    Physics_Object* b = Unit(*w.game, 5, 5, 0.25f, 100, humans_Team);
    b->vars->moving = b->vars->moving_to_Point = true;
    b->vars->move_Point_x = c.px;
    b->vars->move_Point_y = c.py;
    w.game->PHYS_Move();
    EXPECT_EQ(b->x_velocity, c.vx) << c.px << "," << c.py;
    EXPECT_EQ(b->y_velocity, c.vy) << c.px << "," << c.py;
  }
}

TEST_F(Physics, BothAxesWithinATenthStepAlongXUntilArrived) {
  Physics_Object* b = Unit(g, 5, 5, 0.25f, 100, humans_Team);
  VARS* v = b->vars;
  v->moving = v->moving_to_Point = true;
  v->move_Point_x = 5.09f;
  v->move_Point_y = 5.095f;  // squared distance 0.0171: not yet arrived
  g.PHYS_Move();
  EXPECT_EQ(b->x_velocity, 0.1f);
  EXPECT_EQ(b->y_velocity, 0.0f);
  EXPECT_FLOAT_EQ(b->x, 5 + 0.1f / 8);
  EXPECT_EQ(b->y, 5.0f);
}

TEST_F(Physics, RatioTestIsOneSided) {
  Physics_Object* b = Unit(g, 5, 5, 0.25f, 100, humans_Team);
  VARS* v = b->vars;
  v->moving = v->moving_to_Point = true;
  v->move_Point_x = 8;
  v->move_Point_y = 8;  // needs ratio 1
  b->x_velocity = 0.1f;
  b->y_velocity = 0.05f;  // current ratio 2: above the need, so kept
  g.PHYS_Move();
  EXPECT_EQ(b->x_velocity, 0.1f);
  EXPECT_EQ(b->y_velocity, 0.05f);
  EXPECT_FLOAT_EQ(b->x, 5 + 0.1f / 8);
  EXPECT_FLOAT_EQ(b->y, 5 + 0.05f / 8);
  // The other way round (current ratio 0.5 below the needed 1) re-splits.
  b->x_velocity = 0.05f;
  b->y_velocity = 0.1f;
  const float need = (8 - b->x) / (8 - b->y);
  g.PHYS_Move();
  EXPECT_FLOAT_EQ(b->x_velocity / b->y_velocity, need);
  EXPECT_FLOAT_EQ(Len(b->x_velocity, b->y_velocity), v->speed);
}

TEST_F(Physics, EdgesPushBackToTouchFromInside) {
  struct Case {
    float x, y, ex, ey;
  };
  const Case cases[] = {
      {0, 5, 0.25f, 5},      {-3, 5, 0.25f, 5},       {20, 5, 19.75f, 5},
      {5, 19.9f, 5, 19.75f}, {-1, 21, 0.25f, 19.75f},
  };
  for (const Case& c : cases) {
    Physics_Object* b = Unit(g, c.x, c.y, 0.25f, 20, aliens_Team);
    g.PHYS_Edges_Push_Out();
    EXPECT_EQ(b->x, c.ex) << c.x << "," << c.y;
    EXPECT_EQ(b->y, c.ey) << c.x << "," << c.y;
    g.all_ground_Units_DATA.clear();
  }
}

TEST_F(Physics, AlienInsideAWallIsPushedOutOnBothAxes) {
  Physics_Object* wall = Building(g, 20, 20, 0.25f, humans_Team);  // centre (10.25, 10.25)
  Physics_Object* alien = Unit(g, wall->x + 0.05f, wall->y + 0.1f, 0.2f, 10, aliens_Team);
  g.PHYS_Solids_Collisions();
  EXPECT_FLOAT_EQ(alien->x, wall->x + 0.45f);
  EXPECT_FLOAT_EQ(alien->y, wall->y + 0.45f);
}

TEST_F(Physics, AlienInACornerRegionIsPushedAwayFromTheCorner) {
  Physics_Object* wall = Building(g, 20, 20, 0.25f, humans_Team);
  const float cx = wall->x + 0.25f, cy = wall->y - 0.25f;  // lower right corner
  Physics_Object* alien = Unit(g, cx + 0.1f, cy - 0.1f, 0.45f, 10, aliens_Team);
  g.PHYS_Solids_Collisions();
  // Both axis distances are raised to the 0.2 tolerance: depth 0.45 - 0.2*sqrt2
  // along the diagonal.
  const float depth = 0.45f - std::sqrt(0.08f);
  EXPECT_NEAR(alien->x, cx + 0.1f + depth / std::sqrt(2.0f), 1e-6);
  EXPECT_NEAR(alien->y, cy - 0.1f - depth / std::sqrt(2.0f), 1e-6);
}

TEST_F(Physics, HeroWalksThroughWallsAndNoHumanBuildingMeansNoPush) {
  Physics_Object* wall = Building(g, 20, 20, 0.25f, humans_Team);
  Physics_Object* hero = Unit(g, wall->x + 0.1f, wall->y, 0.25f, 100, humans_Team);
  hero->vars->moving = true;
  hero->x_velocity = 0.1f;
  g.PHYSICS();
  EXPECT_NEAR(hero->x, wall->x + 0.1f + 0.1125f, 1e-5);
  EXPECT_EQ(hero->y, wall->y);

  Test_World w;
  sim_scene::Square_Map(*w.game, 40);
  Physics_Object* alien_wall = Building(*w.game, 20, 20, 0.25f, aliens_Team);
  Physics_Object* alien = Unit(*w.game, alien_wall->x, alien_wall->y, 0.2f, 10, aliens_Team);
  w.game->PHYSICS();
  EXPECT_EQ(alien->x, alien_wall->x);
  EXPECT_EQ(alien->y, alien_wall->y);
}

TEST_F(Physics, SeparationSharesTheDepth) {
  struct Case {
    const char* name;
    float mass_a, mass_b;
    float dx, dy;          // B's offset from A; radii 0.25 each
    float move_a, move_b;  // expected displacement lengths
  };
  const float d = 0.4f / std::sqrt(2.0f);  // 0.4 along the diagonal: overlap 0.1
  const Case cases[] = {
      {"equal masses, diagonal", 20, 20, d, d, 0.05f, 0.05f},
      {"hero and alien, diagonal", 100, 5, d, d, 0.1f * 5 / 105, 0.1f * 100 / 105},
      {"hero and alien, aligned on x", 100, 5, 0.4f, 0, 0.1f * 100 / 105, 0.1f * 5 / 105},
      {"hero and alien, aligned on y", 100, 5, 0, -0.4f, 0.1f * 100 / 105, 0.1f * 5 / 105},
  };
  for (const Case& c : cases) {
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 40);
    Physics_Object* a = Unit(gg, 10, 10, 0.25f, c.mass_a, humans_Team);
    Physics_Object* b = Unit(gg, 10 + c.dx, 10 + c.dy, 0.25f, c.mass_b, aliens_Team);
    gg.PHYS_Dynamic_Collisions();
    gg.PHYS_Set_New_Pos();
    EXPECT_NEAR(Len(a->x - 10, a->y - 10), c.move_a, 1e-5) << c.name;
    EXPECT_NEAR(Len(b->x - 10 - c.dx, b->y - 10 - c.dy), c.move_b, 1e-5) << c.name;
    // Apart along the line between them.
    EXPECT_NEAR(Len(b->x - a->x, b->y - a->y), 0.4f + c.move_a + c.move_b, 1e-5) << c.name;
  }
}

TEST_F(Physics, BodiesAtOnePointGetBothPushes) {
  Physics_Object* a = Unit(g, 10, 10, 0.25f, 20, aliens_Team);
  Physics_Object* b = Unit(g, 10, 10, 0.25f, 20, aliens_Team);
  g.PHYS_Dynamic_Collisions();
  g.PHYS_Set_New_Pos();
  // The outer loop meets b (last) first as A, then a resets b and, as A,
  // goes +x +y while b goes -x -y; each moves 0.5 * 20/40.
  EXPECT_FLOAT_EQ(a->x, 10.25f);
  EXPECT_FLOAT_EQ(a->y, 10.25f);
  EXPECT_FLOAT_EQ(b->x, 9.75f);
  EXPECT_FLOAT_EQ(b->y, 9.75f);
}

TEST_F(Physics, BodiesSharingAnIdDoNotCollide) {
  Physics_Object* a = Unit(g, 10, 10, 0.25f, 20, aliens_Team);
  Physics_Object* b = Unit(g, 10.2f, 10.1f, 0.25f, 20, aliens_Team);
  b->vars->index = a->vars->index;
  g.PHYSICS();
  EXPECT_EQ(a->x, 10.0f);
  EXPECT_EQ(b->x, 10.2f);
}

// ------------------------------------------------ against the plain loops

struct Body_State {
  uint32_t x, y, vx, vy;
  bool moving, to_point;
  bool operator==(const Body_State&) const = default;
};

std::vector<Body_State> State_of(const GAME& g) {
  std::vector<Body_State> out;
  for (const Physics_Object* b : g.all_ground_Units_DATA)
    out.push_back({std::bit_cast<uint32_t>(b->x), std::bit_cast<uint32_t>(b->y),
                   std::bit_cast<uint32_t>(b->x_velocity), std::bit_cast<uint32_t>(b->y_velocity),
                   b->vars->moving, b->vars->moving_to_Point});
  return out;
}

// The same scene four times: stepped by the production physics on the SSE2
// lanes, on the plain lanes, with the unit pairs always found through a
// fresh grid, and by the literal loops.
struct Lane_Worlds {
  Test_World fast, lanes, grid, plain;
  Lane_Worlds() {
    lanes.game->physics_cache->plain_lanes = true;
    grid.game->physics_cache->pair_finder = Physics_Cache::Pair_Finder::grid;
  }
  std::array<Test_World*, 4> All() { return {&fast, &lanes, &grid, &plain}; }
  // One tick in each world.
  void Step() {
    fast.game->PHYSICS();
    lanes.game->PHYSICS();
    grid.game->PHYSICS();
    physics_oracle::PHYSICS(*plain.game);
  }
};

struct Oracle_Case {
  const char* name;
  int map_cells;
  sim_scene::Random_Options options;
  int ticks;
};

void PrintTo(const Oracle_Case& c, std::ostream* os) { *os << c.name; }

class Physics_Oracle : public ::testing::TestWithParam<Oracle_Case> {};

TEST_P(Physics_Oracle, BroadPhaseMatchesThePlainLoopsBitForBit) {
  const Oracle_Case& c = GetParam();
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) {
    sim_scene::Square_Map(*w->game, c.map_cells);
    sim_scene::Random_Scene(*w->game, c.options);
  }
  ASSERT_EQ(State_of(*fast.game), State_of(*plain.game));
  int moved_ticks = 0;
  for (int t = 0; t < c.ticks; ++t) {
    std::vector<Body_State> before = State_of(*fast.game);
    worlds.Step();
    std::vector<Body_State> a = State_of(*fast.game), b = State_of(*plain.game);
    std::vector<Body_State> l = State_of(*lanes.game), gr = State_of(*grid.game);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(l.size(), b.size());
    ASSERT_EQ(gr.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i], b[i]) << c.name << ": body " << i << " after tick " << t;
      ASSERT_EQ(l[i], b[i]) << c.name << ", plain lanes: body " << i << " after tick " << t;
      ASSERT_EQ(gr[i], b[i]) << c.name << ", fresh grid: body " << i << " after tick " << t;
    }
    moved_ticks += a != before;
  }
  EXPECT_GT(moved_ticks, 0) << "the scene never moved";
  if (c.options.units > 1) {
    EXPECT_GT(grid.game->physics_cache->pass_grid.passes, 0u) << "the fresh grid was never used";
  }
}

sim_scene::Random_Options Opt(int units, float area, int buildings, uint32_t seed,
                              bool points = true, bool directions = true, int ring = 0) {
  sim_scene::Random_Options o;
  o.ring_cells = ring;
  o.converge = ring > 0;
  o.units = units;
  o.area = area;
  o.buildings = buildings;
  o.seed = seed;
  o.to_points = points;
  o.directions = directions;
  return o;
}

sim_scene::Random_Options With_Stragglers(sim_scene::Random_Options o, int stragglers) {
  o.stragglers = stragglers;
  return o;
}

sim_scene::Random_Options Snapped(sim_scene::Random_Options o, int in_ten) {
  o.snapped_in_ten = in_ten;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Physics_Oracle,
    ::testing::Values(
        Oracle_Case{"one unit", 40, Opt(1, 0, 0, 1), 20},
        Oracle_Case{"pair in a tiny box", 40, Opt(2, 0.6f, 0, 2), 20},
        // Counts that leave a part-filled group of four.
        Oracle_Case{"three in a tiny box", 40, Opt(3, 0.8f, 1, 15), 20},
        Oracle_Case{"seven in a small box", 40, Opt(7, 1.5f, 2, 16), 20},
        Oracle_Case{"crowd, no buildings", 80, Opt(300, 6, 0, 3), 12},
        Oracle_Case{"crowd among walls", 80, Opt(300, 8, 60, 4), 12},
        Oracle_Case{"crowd only to points", 80, Opt(400, 10, 40, 5, true, false), 8},
        Oracle_Case{"crowd only in directions", 80, Opt(400, 10, 0, 6, false, true), 8},
        Oracle_Case{"sparse over a big map", 400, Opt(800, 0, 200, 7), 6},
        Oracle_Case{"dense pile at the edge", 60, Opt(500, 30, 30, 8), 6},
        Oracle_Case{"siege of a walled base", 60, Opt(600, 16, 0, 12, true, false, 8), 40},
        // The pile keeps squeezing for many steps: bodies stray from their
        // pairs every pass and the kept lists change all the time.
        Oracle_Case{"pile squeezed for many steps", 50, Opt(700, 10, 0, 14, true, false, 5), 90},
        // Most bodies share an axis with a neighbour: aligned and diagonal
        // pushes side by side in one pile.
        Oracle_Case{"pile on a quarter lattice", 40, Snapped(Opt(600, 9, 0, 17, true, false), 7),
                    30},
        // A pile and a few bodies across a wide map: the grid's cells are
        // sized for the pile, not for the map's whole extent.
        Oracle_Case{"pile with stragglers across the map", 200,
                    With_Stragglers(Opt(900, 8, 0, 21, true, false, 4), 30), 30},
        Oracle_Case{"three thousand, crowded", 300, Opt(3000, 60, 150, 9), 2},
        Oracle_Case{"three thousand, sparse", 568, Opt(3000, 0, 100, 10), 2}),
    [](const ::testing::TestParamInfo<Oracle_Case>& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(Physics_Oracle_Odd, BodyListedTwiceStillMatches) {
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) {
    GAME& gg = *w->game;
    sim_scene::Square_Map(gg, 40);
    sim_scene::Random_Scene(gg, Opt(30, 3, 5, 11));
    gg.all_ground_Units_DATA.push_back(gg.all_ground_Units_DATA[3]);
  }
  for (int t = 0; t < 5; ++t) {
    worlds.Step();
    ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << "tick " << t;
    ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game)) << "plain lanes, tick " << t;
    ASSERT_EQ(State_of(*grid.game), State_of(*plain.game)) << "fresh grid, tick " << t;
  }
}

// Scenes built in steps or changed between steps, each run in both worlds
// alike and compared after every step.
struct Odd_Case {
  const char* name;
  void (*build)(GAME&);
  void (*between)(GAME&, int tick);  // may be null
  int ticks;
};

void PrintTo(const Odd_Case& c, std::ostream* os) { *os << c.name; }

class Physics_Oracle_Changes : public ::testing::TestWithParam<Odd_Case> {};

TEST_P(Physics_Oracle_Changes, MatchThePlainLoops) {
  const Odd_Case& c = GetParam();
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) c.build(*w->game);
  for (int t = 0; t < c.ticks; ++t) {
    if (c.between)
      for (Test_World* w : worlds.All()) c.between(*w->game, t);
    worlds.Step();
    ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << c.name << ", tick " << t;
    ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game))
        << "plain lanes, " << c.name << ", tick " << t;
    ASSERT_EQ(State_of(*grid.game), State_of(*plain.game))
        << "fresh grid, " << c.name << ", tick " << t;
  }
}

float Len(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

void Pile_and_Scattered(GAME& g) {
  sim_scene::Square_Map(g, 240);
  // A pile at the centre, and walkers over the whole map around it.
  sim_scene::Random_Scene(g, Opt(500, 8, 0, 41, true, false, 6));
  sim_scene::Random_Scene(g, Opt(600, 0, 40, 42));
}

void Crowd(GAME& g) {
  sim_scene::Square_Map(g, 80);
  sim_scene::Random_Scene(g, Opt(300, 8, 40, 43));
}

// A thin crowd (short pair lists) with overlapping couples racing through
// it side by side: both of a couple stray from their pairs in the same pass
// while they touch, and some couples cross walls.
void Couples_in_a_Thin_Crowd(GAME& g) {
  sim_scene::Square_Map(g, 120);  // 60 x 60 world units
  sim_scene::Random_Scene(g, Opt(300, 0, 40, 51));
  for (int i = 0; i < 12; ++i) {
    const float x = 4.0f + 4.0f * static_cast<float>(i), y = 5.0f + 3.5f * static_cast<float>(i);
    const float dx = 0.3f + 0.01f * static_cast<float>(i), dy = 0.05f * static_cast<float>(i % 4);
    for (int side = 0; side < 2; ++side) {
      Physics_Object* b =
          Unit(g, x + dx * static_cast<float>(side), y + dy * static_cast<float>(side), 0.25f,
               side ? 20.0f : 50.0f, aliens_Team);
      VARS* v = b->vars;
      v->moving = true;
      v->speed = 1.2f;
      if (i % 3 == 0) {  // walking in a direction
        b->x_velocity = 1.1f;
        b->y_velocity = i % 2 ? 0.4f : -0.4f;
      } else {  // to one point, just past the map's middle
        v->moving_to_Point = true;
        v->move_Point_x = 31.0f + static_cast<float>(i);
        v->move_Point_y = 29.0f;
      }
    }
  }
}

// Walkers on every turn of the walking arithmetic, side by side so that rows
// taking different turns share the same group of four: points on an axis or
// at the snap distance, points reached at once, the ratio test either side
// of and exactly on its threshold, bodies over the map edges, a body that is
// not dynamic, and values that are not finite.
void Walking_Turns(GAME& g) {
  sim_scene::Square_Map(g, 40);  // 20 x 20 world units
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Walker {
    float x, y, px, py, vx, vy, speed;
    bool to_point, moving;
  };
  const Walker walkers[] = {
      {5, 5, 9, 5, 0, 0, 0.1f, true, true},                  // along x
      {5, 6, 5, 9, 0, 0, 0.1f, true, true},                  // along y
      {5, 7, 5.1f, 9, 0, 0, 0.1f, true, true},               // x at the snap distance
      {6, 6, 6.05f, 6.08f, 0, 0, 0.1f, true, true},          // both axes within a tenth
      {7, 7, 7, 7, 0.1f, 0.1f, 0.1f, true, true},            // at its point already
      {8, 8, 9, 9.5f, 0.1f, 0.05f, 0.1f, true, true},        // ratio above the need: kept
      {8, 9, 9, 9.5f, 0.05f, 0.1f, 0.1f, true, true},        // below: split again
      {9, 9, 12, 11, 0.07f, 0, 0.1f, true, true},            // no y speed yet
      {9.9f, 9.6f, 10.25f, 10.25f, 0, 0, 0.2f, true, true},  // into the wall
      {0.1f, 10, -3, 10, 0, 0, 0.1f, true, true},            // out over the left edge
      {19.9f, 19.95f, 25, 25, 0, 0, 0.3f, true, true},       // out over the far corner
      {10, 0, 0, 0, 0.03f, -0.2f, 0.1f, false, true},        // out over the bottom
      {13, 13, 15, 15, 0, 0, 0.1f, true, false},             // a point, not walking
      {nan, 4, 6, 6, 0, 0, 0.1f, true, true},
      {4, inf, 6, 6, 0, 0, 0.1f, true, true},
      {3, 3, nan, 6, 0, 0, 0.1f, true, true},
      {3, 4, 6, inf, 0, 0, 0.1f, true, true},
      {12, 3, 0, 0, nan, 0.1f, 0.1f, false, true},
      {12, 4, 0, 0, inf, -inf, 0.1f, false, true},
      {14, 5, 17, 8, 0, 0, inf, true, true},
      {14, 6, 17, 8, 0, 0, nan, true, true},
  };
  Building(g, 20, 20, 0.25f, humans_Team);  // centre (10.25, 10.25)
  auto add = [&](const Walker& w) {
    Physics_Object* b = Unit(g, w.x, w.y, 0.25f, 20, aliens_Team);
    b->vars->move_Point_x = w.px;
    b->vars->move_Point_y = w.py;
    b->x_velocity = w.vx;
    b->y_velocity = w.vy;
    b->vars->speed = w.speed;
    b->vars->moving = w.moving;
    b->vars->moving_to_Point = w.to_point;
    return b;
  };
  for (const Walker& w : walkers) add(w);
  // Velocities whose ratio puts the needed one exactly on the 0.02 threshold
  // in the first pass, and one step either side of it (a needed ratio near
  // 0.03, where the difference can land on 0.02 exactly).
  Walker on{11, 5, 11.15f, 10, 0, 1, 0.1f, true, true};
  const float coef = std::fabs(on.x - on.px) / std::fabs(on.y - on.py);
  on.vx = (coef - 0.02f) * on.vy;
  for (int i = 0; i < 200 && coef - on.vx / on.vy != 0.02f; ++i)
    on.vx = std::nextafter(on.vx, coef - on.vx / on.vy < 0.02f ? 0.0f : 1.0f);
  ASSERT_EQ(coef - on.vx / on.vy, 0.02f) << "no velocity on the threshold";
  for (float vx : {std::nextafter(on.vx, 0.0f), on.vx, std::nextafter(on.vx, 1.0f)}) {
    on.vx = vx;
    add(on);
    on.y += 1;
    on.py += 1;
  }
  // Not dynamic: it neither walks nor keeps clear of the edges' walking.
  Physics_Object* still = add({15, 15, 0, 0, 0.1f, 0.1f, 0.1f, false, true});
  still->rigid_body_type = solid;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Physics_Oracle_Changes,
    ::testing::Values(Odd_Case{"dense pile among scattered walkers", Pile_and_Scattered, nullptr,
                               30},
                      // Deaths and births between steps: the rows shift under the lists.
                      Odd_Case{"bodies leave and join", Crowd,
                               [](GAME& g, int t) {
                                 Body_List& l = g.all_ground_Units_DATA;
                                 if (t % 3 == 1)
                                   l.erase(l.begin() + static_cast<ptrdiff_t>(t * 17 % l.size()));
                                 if (t % 3 == 2) {
                                   Physics_Object* b =
                                       Unit(g, l[5]->x + 0.1f, l[5]->y, 0.3f, 20, aliens_Team);
                                   b->vars->moving = true;
                                   b->x_velocity = 0.05f;
                                 }
                               },
                               9},
                      // A body takes the id of the body nearest to it (so the two must stop
                      // colliding), then a fresh one (so they must collide again); another
                      // grows.
                      Odd_Case{"a body grows or changes its id", Crowd,
                               [](GAME& g, int t) {
                                 Body_List& l = g.all_ground_Units_DATA;
                                 Physics_Object* a = l[static_cast<size_t>(t / 4 * 7) % l.size()];
                                 if (t % 4 == 0) {
                                   Physics_Object* nearest = nullptr;
                                   float best = 1e9f;
                                   for (Physics_Object* b : l) {
                                     const float d = Len(b->x - a->x, b->y - a->y);
                                     if (b != a && d < best) best = d, nearest = b;
                                   }
                                   a->vars->index = nearest->vars->index;
                                 } else if (t % 4 == 2) {
                                   a->vars->index = 100000 + static_cast<uint32_t>(t);
                                 } else {
                                   l[static_cast<size_t>(t * 5 + 3) % l.size()]->radius = 0.65f;
                                 }
                               },
                               16},
                      // Stage 1 divides by the pass count; not a power of two here.
                      Odd_Case{"six passes a step",
                               [](GAME& g) {
                                 Crowd(g);
                                 g.physics_iterations = 5;
                               },
                               nullptr, 10},
                      // An alien listed twice is pushed out of the buildings twice.
                      Odd_Case{"an alien listed twice",
                               [](GAME& g) {
                                 Crowd(g);
                                 // Deep in a wall's corner region, where a second push still
                                 // moves it (the tolerance raised its axis distances).
                                 const Physics_Object* wall = g.solids_DATA_1[0];
                                 Physics_Object* twice =
                                     Unit(g, wall->x + wall->radius + 0.1f,
                                          wall->y - wall->radius - 0.1f, 0.45f, 50, aliens_Team);
                                 g.ground_Units_DATA_2.push_back(twice);
                               },
                               nullptr, 10},
                      // Aliens that are buildings too: they move during the buildings'
                      // stage, under the other aliens and under themselves.
                      Odd_Case{"aliens that are buildings too",
                               [](GAME& g) {
                                 Crowd(g);
                                 for (int i = 0; i < 3; ++i)
                                   g.solids_DATA_1.push_back(g.ground_Units_DATA_2[i * 40]);
                               },
                               nullptr, 8},
                      // A building that is not finite does not fail its tests, so it may
                      // move any alien.
                      Odd_Case{"a building at no finite place",
                               [](GAME& g) {
                                 Crowd(g);
                                 g.solids_DATA_1[3]->x = std::numeric_limits<float>::quiet_NaN();
                               },
                               nullptr, 6},
                      Odd_Case{"walkers on every turn of the walking", Walking_Turns, nullptr, 40},
                      Odd_Case{"touching couples racing through a thin crowd",
                               Couples_in_a_Thin_Crowd, nullptr, 40},
                      // The lists change in ways that keep their lengths: an alien
                      // turns human, two units swap places in the list, a wall falls.
                      Odd_Case{"lists change but keep their lengths", Crowd,
                               [](GAME& g, int t) {
                                 Body_List& l = g.all_ground_Units_DATA;
                                 if (t % 3 == 1) {
                                   g.ground_Units_DATA_1.push_back(g.ground_Units_DATA_2.back());
                                   g.ground_Units_DATA_2.pop_back();
                                 } else if (t % 3 == 2) {
                                   std::swap(l[3], l[l.size() - 2]);
                                   g.solids_DATA_1.erase(g.solids_DATA_1.begin() + t % 7);
                                 }
                               },
                               12},
                      // The unit stage run on its own between steps uses the step's
                      // columns.
                      Odd_Case{"unit stage run on its own between steps", Crowd,
                               [](GAME& g, int) { g.PHYS_Dynamic_Collisions(); }, 6},
                      // The same walkers among a crowd, with six passes a step.
                      Odd_Case{"walking turns in a crowd, six passes",
                               [](GAME& g) {
                                 Walking_Turns(g);
                                 sim_scene::Random_Scene(g, Opt(150, 6, 0, 44));
                                 g.physics_iterations = 5;
                               },
                               nullptr, 20},
                      // Bodies of no size, and of a negative one, some right on another
                      // body: a touch distance that is not positive touches nothing,
                      // however near the two.
                      Odd_Case{"bodies of no size or less in a pile",
                               [](GAME& g) {
                                 Pile_and_Scattered(g);
                                 Body_List& l = g.all_ground_Units_DATA;
                                 for (size_t i = 0; i < 500; i += 9) {
                                   Physics_Object* b = l[i];
                                   b->radius = i % 2 ? 0.0f : -0.45f;
                                   const Physics_Object* on = l[i + 1];
                                   b->x = on->x + 0.01f * static_cast<float>(i % 3);
                                   b->y = on->y;
                                 }
                               },
                               nullptr, 10},
                      // A radius that is not finite sends the step to the plain loops;
                      // the walkers must come out the same.
                      Odd_Case{"walking turns with a body of no finite size",
                               [](GAME& g) {
                                 Walking_Turns(g);
                                 g.all_ground_Units_DATA[2]->radius =
                                     std::numeric_limits<float>::infinity();
                               },
                               nullptr, 10}),
    [](const ::testing::TestParamInfo<Odd_Case>& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(Physics_Oracle_Odd, StagesRunOneByOneMatch) {
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) {
    sim_scene::Square_Map(*w->game, 60);
    sim_scene::Random_Scene(*w->game, Opt(400, 16, 0, 13, true, true, 8));
  }
  for (int t = 0; t < 60; ++t) {
    for (Test_World* w : {&fast, &lanes, &grid}) {
      GAME& g = *w->game;
      g.PHYS_Move();
      g.PHYS_Edges_Push_Out();
      g.PHYS_Solids_Collisions();
      g.PHYS_Dynamic_Collisions();
      g.PHYS_Set_New_Pos();
    }
    physics_oracle::PHYS_Move(*plain.game);
    physics_oracle::PHYS_Edges_Push_Out(*plain.game);
    physics_oracle::PHYS_Solids_Collisions(*plain.game);
    physics_oracle::PHYS_Dynamic_Collisions(*plain.game);
    physics_oracle::PHYS_Set_New_Pos(*plain.game);
    ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << "pass " << t;
    ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game)) << "plain lanes, pass " << t;
    ASSERT_EQ(State_of(*grid.game), State_of(*plain.game)) << "fresh grid, pass " << t;
  }
}

}  // namespace

namespace {

// The candidate pairs are kept from pass to pass while bodies stay near
// where their pairs were gathered. These scenes push each way of keeping
// them (lists kept, a few strays gathering their own pairs, every list
// gathered again) and must still match the plain loops bit for bit.
struct Broad_Phase_Case {
  const char* name;
  int fast;  // walkers given this much speed per tick
  float fast_speed;
  int units;
  float area;
  int ticks;
  bool expect_refresh;  // some bodies gather their own pairs again
  // How often every list is gathered: any number of times, more than once,
  // once more only to loosen the skin of a thin crowd, or loosened for a
  // thin crowd and tightened again when it has gathered.
  enum Builds { any_builds, rebuilt, loosened_once, loosened_and_tightened } builds;
  // Some walkers are placed ahead of where they stand.
  bool expect_leads = false;
};

void PrintTo(const Broad_Phase_Case& c, std::ostream* os) { *os << c.name; }

class Physics_Broad_Phase : public ::testing::TestWithParam<Broad_Phase_Case> {};

TEST_P(Physics_Broad_Phase, KeptPairsMatchThePlainLoops) {
  const Broad_Phase_Case& c = GetParam();
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) {
    sim_scene::Square_Map(*w->game, 120);
    sim_scene::Random_Scene(*w->game, Opt(c.units, c.area, 20, 21));
    GAME& gg = *w->game;
    // The same bodies in both worlds become fast walkers to a point.
    for (int i = 0; i < c.fast && i < static_cast<int>(gg.all_ground_Units_DATA.size()); ++i) {
      VARS* v =
          gg.all_ground_Units_DATA[static_cast<size_t>(i) * 7 % gg.all_ground_Units_DATA.size()]
              ->vars;
      v->moving = v->moving_to_Point = true;
      v->speed = c.fast_speed;
      v->move_Point_x = gg.map_center_X + static_cast<float>(i % 5) - 2;
      v->move_Point_y = gg.map_center_Y + static_cast<float>(i % 3) - 1;
    }
  }
  const Phys_Pair_Lists& pl = fast.game->physics_cache->pairs;
  bool was_loose = false;
  for (int t = 0; t < c.ticks; ++t) {
    worlds.Step();
    ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << c.name << ", tick " << t;
    ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game))
        << "plain lanes, " << c.name << ", tick " << t;
    ASSERT_EQ(State_of(*grid.game), State_of(*plain.game))
        << "fresh grid, " << c.name << ", tick " << t;
    was_loose = was_loose || pl.loose;
  }
  EXPECT_GE(pl.builds, 1u) << "the kept lists were never used";
  if (c.builds == Broad_Phase_Case::loosened_and_tightened) {
    EXPECT_TRUE(was_loose) << c.name;
    EXPECT_FALSE(pl.loose) << c.name;
  }
  EXPECT_EQ(pl.refreshes > 0, c.expect_refresh)
      << c.name << ": " << pl.builds << " builds, " << pl.refreshes << " refreshes";
  if (c.expect_leads) {
    EXPECT_GT(pl.leads, 0u) << c.name << ": " << pl.refreshes << " refreshes";
  }
  if (c.builds == Broad_Phase_Case::loosened_once) {
    EXPECT_TRUE(pl.loose) << c.name;
    EXPECT_EQ(pl.builds, 2u) << c.name << ": " << pl.refreshes << " refreshes";
  }
  if (c.builds == Broad_Phase_Case::rebuilt) {
    EXPECT_GT(pl.builds, 1u) << c.name << ": " << pl.refreshes << " refreshes";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Physics_Broad_Phase,
                         ::testing::Values(
                             // A few bodies outrun their pairs every pass and gather their own.
                             Broad_Phase_Case{"few fast walkers in a calm crowd", 6, 2.5f, 400, 20,
                                              10, true, Broad_Phase_Case::any_builds},
                             // Too many stray at once: every list is gathered again.
                             Broad_Phase_Case{"many fast walkers", 120, 4.0f, 400, 20, 8, true,
                                              Broad_Phase_Case::rebuilt},
                             // Everyone rushes into one pile.
                             Broad_Phase_Case{"stampede into a pile", 400, 1.5f, 400, 30, 24, true,
                                              Broad_Phase_Case::rebuilt},
                             // A thin crowd over the whole map rushes into one pile.
                             Broad_Phase_Case{"thin crowd rushing together", 300, 1.2f, 300, 0, 30,
                                              true, Broad_Phase_Case::loosened_and_tightened},
                             // Slow and sparse: the lists loosen once, then serve every step.
                             Broad_Phase_Case{"slow sparse walkers", 0, 0, 300, 0, 10, true,
                                              Broad_Phase_Case::loosened_once},
                             // Walkers crossing a thin crowd straight on, placed ahead as they
                             // go, meet the bodies standing in their way.
                             Broad_Phase_Case{"walkers crossing a thin crowd", 60, 0.3f, 300, 0, 40,
                                              true, Broad_Phase_Case::any_builds, true}),
                         [](const ::testing::TestParamInfo<Broad_Phase_Case>& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

// Left to choose, the step finds a pile's pairs through the fresh grid
// (asked whenever the lists are to be gathered), and hands back to the
// lists when the crowd is scattered again; a thin crowd keeps to its lists.
// Each world still matches the plain loops throughout.
TEST(Physics_Broad_Phase_Odd, PileTakesTheGridAndScatteredCrowdGivesItBack) {
  struct Case {
    const char* name;
    sim_scene::Random_Options options;
    bool grid_expected;
  };
  for (const Case& c : {Case{"pile", Opt(700, 5, 0, 14, true, false, 5), true},
                        Case{"thin crowd", Opt(400, 0, 20, 7), false}}) {
    Lane_Worlds worlds;
    auto& [fast, lanes, grid, plain] = worlds;
    for (Test_World* w : worlds.All()) {
      sim_scene::Square_Map(*w->game, 120);
      sim_scene::Random_Scene(*w->game, c.options);
    }
    Phys_Pass_Grid& pg = fast.game->physics_cache->pass_grid;
    // This small pile's cells hold about 9 rows, the benchmark's about 15.
    pg.pile_density = 6;
    pg.leave_density = 4;
    const Phys_Pair_Lists& pl = fast.game->physics_cache->pairs;
    for (int t = 0; t < 60; ++t) {
      worlds.Step();
      ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << c.name << ", tick " << t;
      ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game)) << c.name << ", tick " << t;
    }
    EXPECT_EQ(pg.on, c.grid_expected) << c.name << ", cells hold " << pg.density;
    EXPECT_EQ(pl.builds > 0, !c.grid_expected) << c.name;
    if (!c.grid_expected) continue;
    // Scattered over the map, standing still, the largest bodies 1.4 wide
    // put 1.5 apart: no row touches another.
    for (Test_World* w : worlds.All()) {
      const float step = w->game->map_Width_world / 28;  // 700 on 28 x 25
      ASSERT_GT(step, 1.5f);
      int i = 0;
      for (Physics_Object* b : w->game->all_ground_Units_DATA) {
        b->x = step * (0.5f + static_cast<float>(i % 28));
        b->y = step * (0.5f + static_cast<float>(i / 28 % 28));
        b->vars->moving = b->vars->moving_to_Point = false;
        ++i;
      }
    }
    for (int t = 0; t < 3; ++t) {
      worlds.Step();
      ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << c.name << ", scattered " << t;
    }
    EXPECT_FALSE(pg.on) << "the grid kept a scattered crowd";
    EXPECT_GT(pl.builds, 0u) << "the lists did not take the scattered crowd back";
  }
}

TEST(Physics_Broad_Phase_Odd, BodiesMovedBetweenStepsAreNotMissed) {
  // The lists of one step must not be trusted in the next: a body put next
  // to another between steps still collides.
  Lane_Worlds worlds;
  auto& [fast, lanes, grid, plain] = worlds;
  for (Test_World* w : worlds.All()) {
    sim_scene::Square_Map(*w->game, 60);
    sim_scene::Random_Scene(*w->game, Opt(200, 0, 0, 31, false, false));
  }
  for (int t = 0; t < 6; ++t) {
    for (Test_World* w : worlds.All()) {
      Body_List& l = w->game->all_ground_Units_DATA;
      Physics_Object* a = l[static_cast<size_t>(t * 13) % l.size()];
      Physics_Object* b = l[static_cast<size_t>(t * 29 + 5) % l.size()];
      a->x = b->x + 0.05f;
      a->y = b->y - 0.07f;
    }
    worlds.Step();
    ASSERT_EQ(State_of(*fast.game), State_of(*plain.game)) << "tick " << t;
    ASSERT_EQ(State_of(*lanes.game), State_of(*plain.game)) << "plain lanes, tick " << t;
    ASSERT_EQ(State_of(*grid.game), State_of(*plain.game)) << "fresh grid, tick " << t;
  }
}

}  // namespace
