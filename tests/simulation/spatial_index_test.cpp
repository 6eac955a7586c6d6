// The grid as spatial index: per-tick unit lists, gathering availability,
// radius queries and the fixed neighbourhoods.
#include <algorithm>

#include "fixture.h"
#include "simulation/physics_oracle.h"

namespace {

using sim_scene::Building;
using sim_scene::Floor;
using sim_scene::Unit;

class Spatial_Index : public Game_Fixture {
 protected:
  GAME& g = *game;
  void SetUp() override { sim_scene::Square_Map(g, 20); }  // 10 x 10 world units
  void Rebuild() {
    g.Clear_Units_in_Map_cells();
    g.WRITE_UNIT_POS_to_MAP_CELLS();
  }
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
  g.Clear_Units_in_Map_cells();
  g.WRITE_UNIT_POS_to_MAP_CELLS();
  EXPECT_TRUE(g.changed_units_cells_x.empty());
  EXPECT_TRUE(g.Get_Objects_in_Radius(1, 1, 5, true, true).empty());
  EXPECT_EQ(u->central_cell_X, 2);
}

}  // namespace
