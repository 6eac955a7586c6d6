// The grid as spatial index: per-tick unit lists, gathering availability,
// radius queries and the fixed neighbourhoods.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include "fixture.h"
#include "simulation/grid_cache.h"
#include "simulation/grid_sweep.h"
#include "simulation/physics_oracle.h"

namespace {

using sim_scene::Building;
using sim_scene::Floor;
using sim_scene::Unit;

class Spatial_Index : public Game_Fixture {
 protected:
  GAME& g = *game;
  void SetUp() override { sim_scene::Square_Map(g, 20); }  // 10 x 10 world units
  void Rebuild() { g.Rebuild_Unit_Grid(); }
  std::vector<std::pair<int, int>> Cells_Holding(VARS* v) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < g.map_Width; ++x)
      for (int y = 0; y < g.map_Height; ++y)
        for (VARS* u : g.map(x, y).units)
          if (u == v) out.emplace_back(x, y);
    return out;
  }
  size_t Listed_Units() {
    size_t n = 0;
    for (const MapCell& c : g.map_cells) n += c.units.size();
    return n;
  }
};

using Cells = std::vector<std::pair<int, int>>;

TEST_F(Spatial_Index, UnitOverFourCellsIsListedInAllFourAndClearedNextTick) {
  Physics_Object* u = Unit(g, 1.0f, 1.0f, 0.2f, 10, aliens_Team);
  Rebuild();
  EXPECT_EQ(Cells_Holding(u->vars), (Cells{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  EXPECT_EQ(g.changed_units_cells_x, (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(g.changed_units_cells_y, (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(u->central_cell_X, 2);
  EXPECT_EQ(u->central_cell_Y, 2);

  u->x = 6.25f;
  u->y = 6.25f;
  Rebuild();
  EXPECT_EQ(Cells_Holding(u->vars), (Cells{{12, 12}}));
  EXPECT_EQ(Listed_Units(), 1u);
  EXPECT_EQ(g.changed_units_cells_x.size(), 1u);
}

TEST_F(Spatial_Index, RectanglesAreClampedIntoTheGrid) {
  struct Case {
    float x, y, r;
    Cells cells;
    int central_x, central_y;
  };
  const Case cases[] = {
      {0.1f, 0.1f, 0.45f, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 0, 0},
      {-0.2f, 0.2f, 0.1f, {{0, 0}}, 0, 0},  // just below 0 truncates to 0
      {9.9f, 9.95f, 0.3f, {{19, 19}}, 19, 19},
      {9.8f, 0.3f, 0.3f, {{19, 0}, {19, 1}}, 19, 0},
  };
  for (const Case& c : cases) {
    Physics_Object* u = Unit(g, c.x, c.y, c.r, 10, aliens_Team);
    Rebuild();
    EXPECT_EQ(Cells_Holding(u->vars), c.cells) << c.x << "," << c.y;
    EXPECT_EQ(u->central_cell_X, c.central_x);
    EXPECT_EQ(u->central_cell_Y, c.central_y);
    g.all_ground_Units_DATA.clear();
  }
}

// The rectangle's four edges are worked out side by side; each must be the
// clamped cell of its own coordinate, far off the map and on NaN too.
TEST(Spatial_Index_Rectangles, EachEdgeIsTheClampedCellOfItsCoordinate) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    float x, y, r, cell_size;
    int width, height;
  };
  std::vector<Case> cases = {
      {5, 5, 1, 0.5f, 20, 20},
      {0.5f, 0.5f, 0.5f, 0.5f, 20, 20},  // edges on cell lines
      {-0.2f, 9.99f, 0.1f, 0.5f, 20, 20},
      {3, 4, 0.25f, 0.3f, 7, 13},  // a cell size with no exact inverse
      {nan, 2, 1, 0.5f, 20, 20},
      {2, nan, 1, 0.5f, 20, 20},
      {2, 2, nan, 0.5f, 20, 20},
      {inf, -inf, 1, 0.5f, 20, 20},
      {3e9f, -3e9f, 1, 1, 20, 20},
      {1e9f, 1, 1e9f, 0.5f, 20, 20},
      {-1e9f, 1, 0.5f, 1e-3f, 20, 20},
      {5, 5, 100, 0.5f, 1, 3},
      {5, 5, -3, 0.5f, 20, 20},
      {5, 5, 1, 0, 20, 20},  // no cell size at all
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> at(-30, 60), radius(0, 8), size(0.05f, 3);
  for (int i = 0; i < 500; ++i)
    cases.push_back({at(rng), at(rng), radius(rng), size(rng), 1 + i % 40, 1 + (i * 7) % 50});
  // The game's choice, and each lane set on its own.
  using Rect_Fn = Cell_Rect (*)(float, float, float, float, int, int);
  const std::pair<const char*, Rect_Fn> ways[] = {
      {"game", [](float x, float y, float r, float s, int w,
                  int h) { return Circle_Cell_Rect(x, y, r, s, w, h); }},
      {"plain lanes",
       [](float x, float y, float r, float s, int w, int h) {
         return Circle_Cell_Rect_Lanes<plain_lanes::F>(x, y, r, s, w, h);
       }},
#ifdef BRUMVALE_SSE2_LANES
      {"SSE2 lanes", [](float x, float y, float r, float s, int w,
                        int h) { return Circle_Cell_Rect_Lanes<sse2_lanes::F>(x, y, r, s, w, h); }},
#endif
  };
  for (const auto& [way, rect_of] : ways)
    for (const Case& c : cases) {
      const Cell_Rect r = rect_of(c.x, c.y, c.r, c.cell_size, c.width, c.height);
      const int want[4] = {Clamp_Cell(Cell_of(c.x - c.r, c.cell_size), c.width),
                           Clamp_Cell(Cell_of(c.x + c.r, c.cell_size), c.width),
                           Clamp_Cell(Cell_of(c.y - c.r, c.cell_size), c.height),
                           Clamp_Cell(Cell_of(c.y + c.r, c.cell_size), c.height)};
      EXPECT_EQ((std::array<int, 4>{r.left, r.right, r.bottom, r.top}),
                (std::array<int, 4>{want[0], want[1], want[2], want[3]}))
          << way << ": " << c.x << ", " << c.y << " r " << c.r << " cell " << c.cell_size
          << " grid " << c.width << " x " << c.height;
    }
  EXPECT_GT(Circle_Cell_Rect(1, 1, 1, 0.5f, 0, 5).left, Circle_Cell_Rect(1, 1, 1, 0.5f, 0, 5).right)
      << "a grid with no columns has no rectangle";
}

TEST_F(Spatial_Index, NeverListedTwiceInACell) {
  Physics_Object* u = Unit(g, 3.0f, 3.0f, 0.3f, 10, aliens_Team);
  Rebuild();
  const size_t recorded = g.changed_units_cells_x.size();
  g.WRITE_UNIT_POS_to_MAP_CELLS();  // again, without a clear
  g.Write_Units_pos_to_Map_cells(u);
  EXPECT_EQ(g.changed_units_cells_x.size(), recorded);
  for (const MapCell& c : g.map_cells)
    EXPECT_LE(std::count(c.units.begin(), c.units.end(), u->vars), 1);
}

class Gathering : public Spatial_Index {
 protected:
  Physics_Object* miner = nullptr;
  Source* deposit = nullptr;
  void SetUp() override {
    Spatial_Index::SetUp();
    deposit = g.New_Source();
    deposit->mapX = 4;
    deposit->mapY = 4;
    g.map(4, 4).source = deposit;
    miner = Unit(g, 2.25f, 2.25f, 0.2f, 100, humans_Team);  // only over cell (4, 4)
    miner->vars->gathering = true;
    g.gathering_units.push_back(miner->vars);
    g.gathering_units_id.push_back(miner->vars->index);
  }
};

TEST_F(Gathering, IronCellKeepsItGoing) {
  Rebuild();
  EXPECT_TRUE(miner->vars->gathering_is_avaliable);
  EXPECT_TRUE(miner->vars->gathering);
  EXPECT_EQ(g.gathering_units_id.size(), 1u);
}

TEST_F(Gathering, StoppedWhenTheDepositIsBuiltOver) {
  Building(g, 4, 4, 0.25f, humans_Team, gathering_BT);
  miner->vars->view_Object = view.Create("Units/Human/Hero", 0, 0, 0);
  const std::string idle = "Play_All " + std::to_string(miner->vars->view_Object) + " Idle";
  Rebuild();
  EXPECT_FALSE(miner->vars->gathering_is_avaliable);
  EXPECT_FALSE(miner->vars->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
  EXPECT_TRUE(g.gathering_units_id.empty());
  // The authoritative side told the gathering room once.
  EXPECT_EQ(view.Count_Calls(idle), 1u);
  Rebuild();
  EXPECT_EQ(view.Count_Calls(idle), 1u);
}

TEST_F(Gathering, ClientStopsWithoutTheAuthoritativeCall) {
  g.i_am_BRUMSERVER = false;
  Building(g, 4, 4, 0.25f, humans_Team, gathering_BT);
  miner->vars->view_Object = view.Create("Units/Human/Hero", 0, 0, 0);
  Rebuild();
  EXPECT_FALSE(miner->vars->gathering);
  EXPECT_TRUE(g.gathering_units_id.empty());
  EXPECT_EQ(view.Count_Calls("Play_All " + std::to_string(miner->vars->view_Object) + " Idle"), 0u);
}

TEST_F(Gathering, ANeighbouringFreeDepositStillCounts) {
  Building(g, 4, 4, 0.25f, humans_Team, gathering_BT);
  Source* other = g.New_Source();
  other->mapX = 5;
  other->mapY = 4;
  g.map(5, 4).source = other;
  miner->x = 2.5f;  // now over cells 4 and 5 in x
  Rebuild();
  EXPECT_TRUE(miner->vars->gathering_is_avaliable);
  EXPECT_TRUE(miner->vars->gathering);
}

TEST_F(Gathering, NotInTheListMeansNothingChanges) {
  g.gathering_units.clear();
  g.gathering_units_id.clear();
  miner->x = 8;
  Rebuild();
  EXPECT_FALSE(miner->vars->gathering_is_avaliable);
  EXPECT_TRUE(miner->vars->gathering);
}

// The rebuild written the plain way, from an empty grid, without touching
// the game: each body from the last to the first, its cells column by
// column, bottom to top.
struct Plain_Grid {
  std::map<size_t, VARS_List> cells;  // by x * height + y
  std::vector<int> changed_x, changed_y;
  std::vector<Grid_Write> writes;
  std::map<VARS*, bool> available;  // as the last write of each record left it
  Id_List gathering_ids;            // after the stops
  bool every_cell_entered = true;
};

Plain_Grid Plain_Rebuild(GAME& g) {
  Plain_Grid p;
  p.gathering_ids = g.gathering_units_id;
  std::map<VARS*, bool> gathering;
  auto cell_of = [&](float v, int size) {
    int c = static_cast<int>(std::trunc(v / g.map_cell_size));
    return std::clamp(c, 0, size - 1);
  };
  for (int i = static_cast<int>(g.all_ground_Units_DATA.size()) - 1; i >= 0; --i) {
    Physics_Object* b = g.all_ground_Units_DATA[i];
    VARS* v = b->vars;
    Grid_Write w{v, cell_of(b->x - b->radius, g.map_Width), cell_of(b->x + b->radius, g.map_Width),
                 cell_of(b->y - b->radius, g.map_Height), cell_of(b->y + b->radius, g.map_Height)};
    p.writes.push_back(w);
    bool available = false;
    for (int cx = w.left; cx <= w.right; ++cx)
      for (int cy = w.bottom; cy <= w.top; ++cy) {
        VARS_List& list = p.cells[static_cast<size_t>(cx) * g.map_Height + cy];
        if (std::find(list.begin(), list.end(), v) == list.end()) {
          list.push_back(v);
          p.changed_x.push_back(cx);
          p.changed_y.push_back(cy);
        } else {
          p.every_cell_entered = false;
        }
        const MapCell& cell = g.map(cx, cy);
        if (cell.source && cell.source->resource == iron_R && !cell.building) available = true;
      }
    p.available[v] = available;
    bool& on = gathering.try_emplace(v, v->gathering).first->second;
    auto at = std::find(p.gathering_ids.begin(), p.gathering_ids.end(), v->index);
    if (on && !available && at != p.gathering_ids.end()) {
      p.gathering_ids.erase(at);
      on = false;
    }
  }
  return p;
}

void Expect_Grid_Is(GAME& g, const Plain_Grid& p, int tick) {
  size_t wrong_cells = 0;
  auto expected = p.cells.begin();
  for (size_t i = 0; i < g.map_cells.size(); ++i) {
    const auto& units = g.map_cells[i].units;
    if (expected != p.cells.end() && expected->first == i) {
      const VARS_List& want = (expected++)->second;
      wrong_cells += !std::equal(units.begin(), units.end(), want.begin(), want.end());
    } else
      wrong_cells += !units.empty();
  }
  EXPECT_EQ(wrong_cells, 0u) << "tick " << tick;
  EXPECT_EQ(g.changed_units_cells_x, p.changed_x) << "tick " << tick;
  EXPECT_EQ(g.changed_units_cells_y, p.changed_y) << "tick " << tick;
  ASSERT_EQ(g.grid_cache->writes.size(), p.writes.size());
  for (size_t k = 0; k < p.writes.size(); ++k) {
    const Grid_Write &a = g.grid_cache->writes[k], &b = p.writes[k];
    EXPECT_TRUE(a.vars == b.vars && a.left == b.left && a.right == b.right &&
                a.bottom == b.bottom && a.top == b.top)
        << "tick " << tick << " write " << k;
  }
  for (const auto& [v, available] : p.available)
    EXPECT_EQ(v->gathering_is_avaliable, available) << "tick " << tick << " unit " << v->index;
  EXPECT_EQ(g.gathering_units_id, p.gathering_ids) << "tick " << tick;
  EXPECT_EQ(g.gathering_units.size(), g.gathering_units_id.size());
}

// A crowd over a 400 x 400 grid, standing, creeping, walking and jumping,
// dying and spawning, with miners on deposits that get built over; now and
// then a body listed twice, or a second write without a clear. Some ticks
// the clear and the write run apart, with the deaths, spawns, jumps and
// buildings or a read of the cells in between; some ticks a list is changed
// by hand after. Under aliens that stand still all along, some of them mining, the
// cells' fields are written by hand every tick: a deposit put down or taken
// away, a building put on one or taken off, a deposit turned to another
// resource and back. Spread over the whole grid or packed into a few
// columns, every tick must give what the plain rebuild gives, and the write
// must leave the unchanged lists alone whenever nothing ruled that out.
TEST_F(Spatial_Index, RebuildMatchesThePlainRewriteOverManyTicks) {
  struct Case {
    const char* name;
    float left, width;  // where the crowd walks, world units along x
    bool fetch_once;    // the write fetches each changed cell once
  };
  const Case cases[] = {
      {"spread", 0, 200, false}, {"packed", 50, 8, false}, {"spread, fetched once", 0, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 400);
    gg.grid_cache->fetch_once_cells = c.fetch_once ? 0 : SIZE_MAX;
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const float radii[] = {0.15f, 0.2f, 0.3f, 0.45f, 0.7f};
    auto spawn = [&] {
      // Some land past the edges of the grid.
      float x = c.left + uni(-0.4f, c.width + 0.4f), y = uni(-0.4f, 200.4f);
      return Unit(gg, x, y, radii[pick(5)], 10, aliens_Team);
    };
    for (int i = 0; i < 300; ++i) spawn();
    // Deposits in the crowd's columns (every fourth one not iron), a miner on
    // each iron one.
    std::vector<std::pair<int, int>> deposits;
    for (int i = 0; i < 40; ++i) {
      const int cx = static_cast<int>((c.left + uni(0, c.width)) / gg.map_cell_size);
      const int cy = static_cast<int>(uni(0, 199) / gg.map_cell_size);
      if (gg.map(cx, cy).source) continue;
      Source* s = gg.New_Source();
      s->mapX = cx;
      s->mapY = cy;
      s->resource = i % 4 == 3 ? 300 : iron_R;
      gg.map(cx, cy).source = s;
      deposits.emplace_back(cx, cy);
      if (s->resource != iron_R) continue;
      Physics_Object* miner = Unit(gg, (cx + 0.5f) * gg.map_cell_size,
                                   (cy + 0.5f) * gg.map_cell_size, 0.2f, 100, humans_Team);
      miner->vars->gathering = true;
      gg.gathering_units.push_back(miner->vars);
      gg.gathering_units_id.push_back(miner->vars->index);
    }
    const size_t miners_at_start = gg.gathering_units_id.size();
    const std::vector<uint32_t> first_miners = gg.gathering_units_id;
    Body_List& bodies = gg.all_ground_Units_DATA;
    // Two jumps; every third tick none die or spawn, the others three of
    // each; now and then two units trade places, or a building goes up on a
    // deposit.
    auto comings_and_goings = [&](int tick) {
      for (int k = 0; k < 2; ++k) {
        Physics_Object* b = bodies[pick(bodies.size())];
        b->x = c.left + uni(0, c.width);
        b->y = uni(0, 200);
      }
      for (int k = 0; k < 3 && tick % 3 != 2; ++k)
        bodies.erase(bodies.begin() + static_cast<long>(pick(bodies.size())));
      for (int k = 0; k < 3 && tick % 3 != 2; ++k) spawn();
      if (tick % 11 == 8) {
        // Two units on one spot trade places in the list: their cells list
        // them the other way round.
        const size_t i = pick(bodies.size()), j = pick(bodies.size());
        bodies[j]->x = bodies[i]->x;
        bodies[j]->y = bodies[i]->y;
        std::swap(bodies[i], bodies[j]);
      }
      if (tick % 5 == 2) {
        const auto [cx, cy] = deposits[pick(deposits.size())];
        if (!gg.map(cx, cy).building) Building(gg, cx, cy, 0.25f, humans_Team, gathering_BT);
      }
    };
    auto listed_units = [&] {
      size_t listed = 0;
      for (const MapCell& cell : gg.map_cells) listed += cell.units.size();
      return listed;
    };

    gg.Rebuild_Unit_Grid();
    bool last_write_current = gg.Grid_Writes_Current();
    // A dozen of the aliens that never move, each mining a deposit under it.
    std::vector<Physics_Object*> standing;
    for (Physics_Object* b : bodies)
      if (standing.size() < 12 && b->vars->team == aliens_Team && b->vars->index % 4 == 0 &&
          b->x > 1 && b->y > 1 && b->y < 199)
        standing.push_back(b);
    ASSERT_EQ(standing.size(), 12u);
    VARS* hand_built = gg.New_VARS();
    auto start_mining = [&](Physics_Object* b) {
      if (b->vars->gathering) return;
      b->vars->gathering = true;
      gg.gathering_units.push_back(b->vars);
      gg.gathering_units_id.push_back(b->vars->index);
    };
    auto put_deposit = [&](MapCell& cell) {
      Source* s = gg.New_Source();
      s->resource = iron_R;
      cell.source = s;
    };
    for (Physics_Object* b : standing) {
      put_deposit(gg.map(b->central_cell_X, b->central_cell_Y));
      start_mining(b);
    }
    auto mining_changes = [&] {
      for (int k = 0; k < 2; ++k) {
        Physics_Object* b = standing[pick(standing.size())];
        MapCell& cell = gg.map(b->central_cell_X, b->central_cell_Y);
        switch (pick(5)) {
          case 0:
            if (!cell.source) put_deposit(cell);
            start_mining(b);
            break;
          case 1:
            cell.source = nullptr;
            break;
          case 2:
            cell.building = hand_built;
            break;
          case 3:
            cell.building = nullptr;
            start_mining(b);
            break;
          default:
            if (cell.source) cell.source->resource = cell.source->resource == iron_R ? 300 : iron_R;
        }
      }
    };
    // On the ticks the write kept the lists: miners it stopped, and standing
    // units it found able to mine.
    size_t kept_stops = 0, kept_available = 0;
    bool changed_by_hand = false;
    size_t kept_ticks = 0;
    for (int tick = 0; tick < 60; ++tick) {
      // A quarter of the aliens stand, a quarter creep, the rest walk.
      for (Physics_Object* b : bodies) {
        if (b->vars->team != aliens_Team) continue;
        const float step = b->vars->index % 4 == 0 ? 0 : b->vars->index % 4 == 1 ? 0.04f : 0.3f;
        b->x += uni(-step, step);
        b->y += uni(-step, step);
      }
      const bool between = tick % 3 == 1;
      if (!between) comings_and_goings(tick);
      if (tick % 2 == 0) mining_changes();

      // Now and then the clear and the write run apart, with the cells read
      // in between: the clear has emptied them, whether every list is
      // counted or a query asks; otherwise the tick's one rebuild.
      const bool apart = tick % 4 == 0 || tick % 8 == 6;
      if (apart) {
        gg.Clear_Units_in_Map_cells();
        EXPECT_TRUE(gg.changed_units_cells_x.empty() && gg.changed_units_cells_y.empty());
      }
      if (between) comings_and_goings(tick);
      if (tick % 2 == 1) mining_changes();
      std::vector<bool> mining_before;
      for (Physics_Object* b : standing) mining_before.push_back(b->vars->gathering);
      if (tick % 4 == 0) {
        EXPECT_EQ(listed_units(), 0u) << "tick " << tick;
      }
      if (tick % 8 == 6) {
        const Physics_Object* b = bodies[pick(bodies.size())];
        EXPECT_TRUE(gg.Get_Objects_in_Radius(b->x, b->y, 2, false, true).empty())
            << "tick " << tick;
      }
      const bool twice = tick % 7 == 3;
      if (twice) bodies.push_back(bodies[pick(bodies.size())]);
      const Plain_Grid p = Plain_Rebuild(gg);
      if (apart)
        gg.WRITE_UNIT_POS_to_MAP_CELLS();
      else
        gg.Rebuild_Unit_Grid();
      Expect_Grid_Is(gg, p, tick);
      EXPECT_EQ(gg.Grid_Writes_Current(), p.every_cell_entered) << "tick " << tick;
      const bool reordered = tick % 11 == 8;
      const bool may_keep =
          last_write_current && !changed_by_hand && !apart && !twice && !reordered;
      EXPECT_EQ(gg.grid_cache->write_kept_lists, may_keep) << "tick " << tick;
      kept_ticks += gg.grid_cache->write_kept_lists;
      if (gg.grid_cache->write_kept_lists)
        for (size_t i = 0; i < standing.size(); ++i) {
          kept_stops += mining_before[i] && !standing[i]->vars->gathering;
          kept_available += standing[i]->vars->gathering_is_avaliable;
        }
      last_write_current = gg.Grid_Writes_Current();
      changed_by_hand = false;

      if (tick % 9 == 4) {
        // Everyone is listed already: nothing is entered twice.
        gg.WRITE_UNIT_POS_to_MAP_CELLS();
        Expect_Grid_Is(gg, p, tick);
        EXPECT_FALSE(gg.Grid_Writes_Current());
        last_write_current = false;
      }
      if (twice) bodies.pop_back();
      if (tick % 6 == 5) {
        // The list under a standing alien emptied by hand, unrecorded.
        for (Physics_Object* b : bodies)
          if (b->vars->team == aliens_Team && b->vars->index % 4 == 0 && b->x > 0 && b->y > 0) {
            gg.map(b->central_cell_X, b->central_cell_Y).units.clear();
            break;
          }
        changed_by_hand = true;
      }
      if (tick % 10 == 7) {
        // One unit more in a list, recorded.
        const size_t last = gg.changed_units_cells_x.size() - 1;
        const int sx = gg.changed_units_cells_x[last], sy = gg.changed_units_cells_y[last];
        gg.map(sx, sy).units.push_back(bodies[pick(bodies.size())]->vars);
        gg.changed_units_cells_x.push_back(sx);
        gg.changed_units_cells_y.push_back(sy);
        changed_by_hand = true;
      }
    }
    // Some miners had their deposit built over.
    size_t first_miners_left = 0;
    for (uint32_t id : first_miners)
      first_miners_left +=
          std::count(gg.gathering_units_id.begin(), gg.gathering_units_id.end(), id);
    EXPECT_LT(first_miners_left, miners_at_start);
    EXPECT_GT(kept_ticks, 0u);
    EXPECT_GT(kept_stops, 0u);
    EXPECT_GT(kept_available, 0u);
  }
}

// One rebuild of a game's grid, as a tick runs it.
void Rebuild_Grid(GAME& g) { g.Rebuild_Unit_Grid(); }

// A miner standing alone on one cell, its write kept tick after tick; the
// deposits change in ways that pass no single cell store the grid sees at
// once: more stores than it keeps track of, stores into another game's grid
// rebuilt in between, the game carried over to another thread, the cells
// moved to other memory or made again where they were. Its next writes must
// still say what the cells under it say.
TEST(Spatial_Index_Deposits, EveryWayADepositComesOrGoesReachesTheWrite) {
  struct Case {
    const char* name;
    std::function<void(GAME& g, GAME& other, int cx, int cy)> change;
    bool available;  // after the change
  };
  auto iron = [](GAME& g) {
    Source* s = g.New_Source();
    s->resource = iron_R;
    return s;
  };
  const Case cases[] = {
      {"stores past what the grid keeps track of, then the deposit taken",
       [](GAME& g, GAME&, int cx, int cy) {
         Source stone;
         stone.resource = 300;
         for (MapCell& c : g.map_cells) c.source = &stone;
         for (MapCell& c : g.map_cells) c.source = nullptr;
         (void)cx, (void)cy;
       },
       false},
      {"a deposit put down, then more stores elsewhere than the grid keeps track of",
       [iron](GAME& g, GAME&, int cx, int cy) {
         g.map(cx, cy).source = nullptr;
         Rebuild_Grid(g);
         g.map(cx, cy).source = iron(g);
         Source* stone = g.New_Source();
         stone->resource = 300;
         for (MapCell& c : g.map_cells)
           if (!c.source) c.source = stone;
       },
       true},
      {"another game's grid written and rebuilt between",
       [iron](GAME& g, GAME& other, int cx, int cy) {
         g.map(cx, cy).source = nullptr;
         g.map(cx + 1, cy).source = iron(g);  // not under the miner
         other.map(cx, cy).source = iron(other);
         Rebuild_Grid(other);
       },
       false},
      {"a deposit stored while another game's grid is rebuilt",
       [iron](GAME& g, GAME& other, int cx, int cy) {
         g.map(cx, cy).source = nullptr;
         Rebuild_Grid(g);
         g.map(cx, cy).source = iron(g);
         Rebuild_Grid(other);
       },
       true},
      {"the cells moved into memory given a deposit a tick before",
       [iron](GAME& g, GAME&, int cx, int cy) {
         g.map(cx, cy).source = nullptr;
         Rebuild_Grid(g);
         auto moved = g.map_cells;
         moved[static_cast<size_t>(cx) * g.map_Height + cy].source = iron(g);
         Rebuild_Grid(g);
         g.map_cells = std::move(moved);
       },
       true},
      {"the game carried over to another thread, whose stores run past this one's",
       [iron](GAME& g, GAME&, int cx, int cy) {
         g.map(cx, cy).source = nullptr;
         Rebuild_Grid(g);
         const uint64_t read_up_to = Noted_Stores::Count();
         Source* deposit = iron(g);
         std::thread([&] {
           g.map(cx, cy).source = deposit;
           Source stone;
           Noted_Pointer<Source> elsewhere;
           while (Noted_Stores::Count() < read_up_to + 8) elsewhere = &stone;
           // The first write there may rewrite every list; the next keeps
           // them and asks only what it knows of the deposits.
           for (int tick = 0; tick < 2; ++tick) {
             Rebuild_Grid(g);
           }
           EXPECT_TRUE(g.grid_cache->write_kept_lists);
           ASSERT_EQ(g.map(cx, cy).units.size(), 1u);
           EXPECT_TRUE(g.map(cx, cy).units[0]->gathering_is_avaliable) << "on the other thread";
         }).join();
       },
       true},
      {"the cells made again where they were",
       [](GAME& g, GAME&, int, int) {
         const size_t n = g.map_cells.size();
         g.map_cells.clear();
         g.map_cells.resize(n);
       },
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Test_World w, o;
    GAME &g = *w.game, &other = *o.game;
    sim_scene::Square_Map(g, 100);  // more cells than the noted stores kept
    sim_scene::Square_Map(other, 100);
    const int cx = 40, cy = 40;
    Physics_Object* miner = Unit(g, (cx + 0.5f) * g.map_cell_size, (cy + 0.5f) * g.map_cell_size,
                                 0.1f, 10, humans_Team);
    Unit(other, (cx + 0.5f) * g.map_cell_size, (cy + 0.5f) * g.map_cell_size, 0.1f, 10,
         humans_Team);
    g.map(cx, cy).source = iron(g);
    miner->vars->gathering = true;
    g.gathering_units.push_back(miner->vars);
    g.gathering_units_id.push_back(miner->vars->index);
    for (int tick = 0; tick < 3; ++tick) {
      Rebuild_Grid(g);
    }
    ASSERT_TRUE(g.grid_cache->write_kept_lists);
    ASSERT_TRUE(miner->vars->gathering_is_avaliable);

    k.change(g, other, cx, cy);
    // Some changes have a write of their own on a cell with no deposit.
    const bool mining = miner->vars->gathering;
    // The write after the change, and the ones after that, which keep the
    // lists again.
    for (int tick = 0; tick < 3; ++tick) {
      Rebuild_Grid(g);
      EXPECT_EQ(miner->vars->gathering_is_avaliable, k.available) << "tick " << tick;
      EXPECT_EQ(miner->vars->gathering, mining && k.available) << "tick " << tick;
      EXPECT_EQ(g.gathering_units_id.size(), mining && k.available ? 1u : 0u);
      EXPECT_EQ(g.map(cx, cy).units.size(), 1u);
    }
    EXPECT_TRUE(g.grid_cache->write_kept_lists);
  }
}

// A clear on its own empties the cells at once: whatever touches a cell
// before the write finds every cell empty, and the write that follows gives
// the plain result without keeping a list. The rebuild of a second game
// that nothing touched keeps its unchanged lists.
TEST(Spatial_Index_Clear, EveryTouchBetweenClearAndWriteSeesEmptyCells) {
  struct Case {
    const char* name;
    std::function<void(GAME&)> touch;
  };
  const Case cases[] = {
      {"read one list", [](GAME& g) { EXPECT_TRUE(g.map(100, 100).units.empty()); }},
      {"walk every list",
       [](GAME& g) {
         for (const MapCell& cell : g.map_cells) EXPECT_EQ(cell.units.begin(), cell.units.end());
       }},
      {"copy a list",
       [](GAME& g) { EXPECT_EQ(Small_Pointer_List<VARS>(g.map(100, 100).units).size(), 0u); }},
      {"query",
       [](GAME& g) { EXPECT_TRUE(g.Get_Objects_in_Radius(50, 50, 40, true, true).empty()); }},
      {"clear again", [](GAME& g) { g.Clear_Units_in_Map_cells(); }},
      {"single write", [](GAME& g) { g.Write_Units_pos_to_Map_cells(g.all_ground_Units_DATA[0]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Test_World a, b;
    for (Test_World* w : {&a, &b}) {
      GAME& g = *w->game;
      sim_scene::Square_Map(g, 400);
      std::mt19937 rng(5);
      for (int i = 0; i < 400; ++i)
        Unit(g, std::uniform_real_distribution<float>(0, 200)(rng),
             std::uniform_real_distribution<float>(0, 200)(rng), 0.3f, 10, aliens_Team);
      g.Rebuild_Unit_Grid();
    }
    GAME& g = *a.game;
    g.Clear_Units_in_Map_cells();
    Physics_Object* first = g.all_ground_Units_DATA[0];
    first->x += 40;  // so that its old cells are not its new ones
    c.touch(g);
    // Only the single write lists anything, and only in its unit's cells.
    size_t listed = 0, listed_first = 0;
    for (const MapCell& cell : g.map_cells) {
      listed += cell.units.size();
      listed_first += std::count(cell.units.begin(), cell.units.end(), first->vars);
    }
    EXPECT_EQ(listed, listed_first);
    EXPECT_EQ(listed, g.changed_units_cells_x.size());
    if (listed == 0) {
      const Plain_Grid p = Plain_Rebuild(g);
      g.WRITE_UNIT_POS_to_MAP_CELLS();
      Expect_Grid_Is(g, p, 0);
      EXPECT_FALSE(g.grid_cache->write_kept_lists);
    }
    // The other game's rebuild finds its cells as its last write left them.
    const Plain_Grid p = Plain_Rebuild(*b.game);
    b.game->Rebuild_Unit_Grid();
    Expect_Grid_Is(*b.game, p, 0);
    EXPECT_TRUE(b.game->grid_cache->write_kept_lists);
  }
}

// The changed-cells lists edited by hand after a write, no cell touched: the
// next rebuild empties the cells those lists name, nothing else, and must
// give just what a clear and a write apart give (a cell left off keeps its
// units, and the write then does not list it again). An edit that puts the
// lists back as they were still lets the rebuild leave the unchanged lists
// alone.
TEST(Spatial_Index_Clear, ChangedCellsListsEditedByHandAreWhatTheClearEmpties) {
  struct Case {
    const char* name;
    std::function<void(GAME& g, std::vector<int>& xs, std::vector<int>& ys)> edit;
    bool lists_as_they_were;
  };
  // Two ticks after the edit a unit that stands is brought to the far corner
  // of the grid, where no unit goes otherwise.
  const Case cases[] = {
      {"last entry dropped",
       [](GAME&, std::vector<int>& xs, std::vector<int>& ys) {
         xs.pop_back();
         ys.pop_back();
       },
       false},
      {"an entry moved to another column",
       [](GAME&, std::vector<int>& xs, std::vector<int>&) { xs[xs.size() / 2] += 3; }, false},
      {"an entry moved within its column",
       [](GAME&, std::vector<int>&, std::vector<int>& ys) { ys[ys.size() / 3] += 1; }, false},
      {"two entries swapped",
       [](GAME&, std::vector<int>& xs, std::vector<int>& ys) {
         std::swap(xs[1], xs[xs.size() - 2]);
         std::swap(ys[1], ys[ys.size() - 2]);
       },
       false},
      {"a cell listed once more",
       [](GAME&, std::vector<int>& xs, std::vector<int>& ys) {
         xs.push_back(xs[0]);
         ys.push_back(ys[0]);
       },
       false},
      {"both lists emptied",
       [](GAME&, std::vector<int>& xs, std::vector<int>& ys) {
         xs.clear();
         ys.clear();
       },
       false},
      {"an entry changed and put back",
       [](GAME&, std::vector<int>& xs, std::vector<int>&) {
         const int was = xs[7];
         xs[7] = was + 5;
         xs[7] = was;
       },
       true},
      {"a unit put in an empty cell's list by hand, unlisted",
       [](GAME& g, std::vector<int>&, std::vector<int>&) {
         MapCell& corner = g.map(g.map_Width - 1, g.map_Height - 1);
         EXPECT_TRUE(corner.units.empty());
         corner.units.push_back(g.all_ground_Units_DATA[0]->vars);
       },
       false},
  };
  // The grid's units, cell by cell, and the changed-cells lists.
  auto picture = [](GAME& g) {
    std::vector<std::vector<uint32_t>> cells(g.map_cells.size());
    for (size_t i = 0; i < g.map_cells.size(); ++i)
      for (VARS* v : g.map_cells[i].units) cells[i].push_back(v->index);
    return std::make_tuple(cells, g.changed_units_cells_x, g.changed_units_cells_y);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The game under test, and one whose clears and writes run apart.
    Test_World a, b;
    std::mt19937 rng_a(21), rng_b(21);
    for (auto [w, rng] : {std::pair{&a, &rng_a}, std::pair{&b, &rng_b}}) {
      GAME& g = *w->game;
      sim_scene::Square_Map(g, 200);
      auto uni = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(*rng);
      };
      for (int i = 0; i < 300; ++i) Unit(g, uni(0, 90), uni(0, 90), 0.3f, 10, aliens_Team);
    }
    for (int tick = 0; tick < 8; ++tick) {
      SCOPED_TRACE(tick);
      for (auto [w, rng] : {std::pair{&a, &rng_a}, std::pair{&b, &rng_b}}) {
        GAME& g = *w->game;
        // A few units walk; the rest stand.
        for (size_t i = 0; i < g.all_ground_Units_DATA.size(); i += 10) {
          g.all_ground_Units_DATA[i]->x += std::uniform_real_distribution<float>(-0.4f, 0.4f)(*rng);
          g.all_ground_Units_DATA[i]->y += std::uniform_real_distribution<float>(-0.4f, 0.4f)(*rng);
        }
        if (tick == 3) c.edit(g, g.changed_units_cells_x, g.changed_units_cells_y);
        if (tick == 5) {
          g.all_ground_Units_DATA[1]->x =
              (static_cast<float>(g.map_Width) - 0.5f) * g.map_cell_size;
          g.all_ground_Units_DATA[1]->y =
              (static_cast<float>(g.map_Height) - 0.5f) * g.map_cell_size;
        }
        if (w == &b) {
          g.Clear_Units_in_Map_cells();
          g.WRITE_UNIT_POS_to_MAP_CELLS();
        } else {
          g.Rebuild_Unit_Grid();
        }
      }
      EXPECT_TRUE(picture(*a.game) == picture(*b.game));
      EXPECT_EQ(a.game->Grid_Writes_Current(), b.game->Grid_Writes_Current());
      EXPECT_FALSE(b.game->grid_cache->write_kept_lists);
      // The write that follows the edit keeps the lists only when they say
      // what the last write left; once the grid is plain again, it keeps them
      // as ever.
      if (tick == 3) {
        EXPECT_EQ(a.game->grid_cache->write_kept_lists, c.lists_as_they_were);
      } else if (tick == 1 || tick == 2) {
        EXPECT_TRUE(a.game->grid_cache->write_kept_lists);
      }
    }
  }
}

TEST_F(Spatial_Index, RadiusQueryOrderAndFlags) {
  Physics_Object* wall = Building(g, 6, 6, 0.25f, humans_Team);  // centre (3.25, 3.25)
  Physics_Object* floor = Floor(g, 6, 6, humans_Team);
  Physics_Object* a = Unit(g, 3.0f, 3.5f, 0.2f, 10, aliens_Team);
  Physics_Object* b = Unit(g, 3.1f, 3.6f, 0.2f, 10, aliens_Team);
  Rebuild();
  EXPECT_TRUE(g.Get_Objects_in_Radius(3.25f, 3.25f, 1.0f, false, false).empty());
  // Column 5 comes first; within a cell the later-listed unit first; each
  // body once though it overlaps several cells.
  std::vector<Physics_Object*> all = g.Get_Objects_in_Radius(3.25f, 3.25f, 1.0f, true, true);
  EXPECT_EQ(all, (std::vector<Physics_Object*>{a, b, wall, floor}));
  EXPECT_EQ(g.Get_Objects_in_Radius(3.25f, 3.25f, 1.0f, true, false),
            (std::vector<Physics_Object*>{wall, floor}));
  EXPECT_EQ(g.Get_Objects_in_Radius(3.25f, 3.25f, 1.0f, false, true),
            (std::vector<Physics_Object*>{a, b}));
}

TEST_F(Spatial_Index, SquareIsReachedByACornerNotByAnEdge) {
  Physics_Object* wall = Building(g, 6, 6, 0.25f, humans_Team);  // corners at 3.0 and 3.5
  struct Case {
    float x, y, r;
    bool reached;
  };
  const Case cases[] = {
      {3.25f, 3.9f, 0.45f, false},  // crosses the top edge between the corners
      {3.25f, 3.25f, 0.1f, false},  // wholly inside
      {3.75f, 3.75f, 0.4f, true},
      {2.9f, 2.9f, 0.15f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.Radius_Reach_Object(c.x, c.y, c.r, wall), c.reached) << c.x << "," << c.y;
    std::vector<Physics_Object*> found = g.Get_Objects_in_Radius(c.x, c.y, c.r, true, false);
    EXPECT_EQ(std::count(found.begin(), found.end(), wall), c.reached ? 1 : 0);
  }
  EXPECT_TRUE(g.Radius_Reach_Object(3.5f, 4.0f, 0.5f, wall));  // a corner exactly on the circle
  Physics_Object* unit = Unit(g, 5, 5, 0.5f, 10, aliens_Team);
  EXPECT_TRUE(g.Radius_Reach_Object(5, 6.5f, 1.0f, unit));  // touching counts
  EXPECT_FALSE(g.Radius_Reach_Object(5, 6.51f, 1.0f, unit));
  unit->rigid_body_form = 0;
  EXPECT_FALSE(g.Radius_Reach_Object(5, 5, 1.0f, unit));
}

TEST_F(Spatial_Index, FixedNeighbourhoodsAtTheGridCorner) {
  VARS_List walls;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      walls.push_back(Building(g, x, y, 0.25f, x == 1 ? aliens_Team : humans_Team)->vars);
  VARS_List floor = {Floor(g, 0, 0, humans_Team)->vars};
  Unit(g, 0.3f, 0.3f, 0.2f, 10, humans_Team);
  Rebuild();
  auto wall_at = [&](int x, int y) { return g.map(x, y).building; };

  // Row by row, dy ascending, dx ascending; nothing left or below the grid.
  VARS_List expected;
  for (int dy = 0; dy <= 3; ++dy)
    for (int dx = 0; dx <= 3; ++dx) {
      if (dx == 3 && dy == 3) continue;  // the 7 x 7 block has no corners
      expected.push_back(wall_at(dx, dy));
      if (dx == 0 && dy == 0) expected.push_back(floor[0]);
    }
  EXPECT_EQ(g.Get_Objects_in_Fixed_Radius_3half(0, 0, true, true, false, 0), expected);

  VARS_List near = {wall_at(0, 0), floor[0], wall_at(1, 0), wall_at(0, 1), wall_at(1, 1)};
  EXPECT_EQ(g.Get_Objects_in_Fixed_Radius_1half(0, 0, true, true, false, 0), near);
  VARS_List aliens_only = {wall_at(1, 0), wall_at(1, 1)};
  EXPECT_EQ(g.Get_Objects_in_Fixed_Radius_1half(0, 0, true, true, true, aliens_Team), aliens_only);
  EXPECT_TRUE(g.Get_Objects_in_Fixed_Radius_3half(0, 0, false, true, false, 0).empty());
  EXPECT_TRUE(g.Get_Objects_in_Fixed_Radius_1half(-5, -5, true, true, false, 0).empty());
}

TEST_F(Spatial_Index, CheckMapCellTakesOnlyFreeCellsInsideTheGrid) {
  Building(g, 1, 1, 0.25f, humans_Team);
  Floor(g, 2, 2, humans_Team);
  g.map(3, 3).source = g.New_Source();
  const int probes[][2] = {{-1, 0}, {0, -1}, {20, 5}, {5, 20}, {1, 1},
                           {2, 2},  {3, 3},  {4, 4},  {19, 19}};
  for (const auto& p : probes) g.Check_Map_Cell(p[0], p[1]);
  EXPECT_EQ(g.analyze_free_cells_x, (std::vector<int>{4, 19}));
  EXPECT_EQ(g.analyze_free_cells_y, (std::vector<int>{4, 19}));
}

TEST(Spatial_Index_Sizes, QueriesOnAGridlessGameFindNothing) {
  Test_World w;
  GAME& g = *w.game;
  Physics_Object* u = Unit(g, 1, 1, 0.2f, 10, aliens_Team);
  g.Rebuild_Unit_Grid();
  EXPECT_TRUE(g.changed_units_cells_x.empty());
  EXPECT_TRUE(g.Get_Objects_in_Radius(1, 1, 5, true, true).empty());
  EXPECT_EQ(u->central_cell_X, 2);
}

}  // namespace
