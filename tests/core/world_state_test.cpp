// World state: neighbourhood tables, the id counters, paired lookups and the
// reset of a previous game.
#include "fixture.h"

// Checks the state that the rest of the game relies on outside the tick: the baked neighbour
// offsets, the id counters, the lookups through paired lists, fresh records, the reset and the map
// geometry. Records and their ids sit in separate lists joined by position, so both lists of a
// pair have to be filled and cleared together. Each test makes its own Test_World because counters
// and registries keep their values between calls.
TEST(Neighbourhood_Tables, RowsAscendInDyThenDxAndTheLargestDropsItsCorners) {
  Test_World w;
  GAME& g = *w.game;
  // Entry i of the x and y tables together is one offset, with dx changing fastest: entry 0 is
  // (-1, -1), entry 1 is (0, -1) and entry 4 is the cell itself.
  EXPECT_EQ((std::array<int, 9>{-1, 0, 1, -1, 0, 1, -1, 0, 1}), g.baked_1half_x);
  EXPECT_EQ((std::array<int, 9>{-1, -1, -1, 0, 0, 0, 1, 1, 1}), g.baked_1half_y);
  EXPECT_EQ(g.baked_2half_x[0], -2);
  EXPECT_EQ(g.baked_2half_y[24], 2);
  // 7 by 7 cells without the 4 corners give 45. The rows at dy = -3 and 3 have 5 cells and the
  // five rows between them 7, and i runs on through all three loops.
  std::array<int, 45> x{}, y{};
  size_t i = 0;
  for (int dx = -2; dx <= 2; ++dx, ++i) x[i] = dx, y[i] = -3;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -3; dx <= 3; ++dx, ++i) x[i] = dx, y[i] = dy;
  for (int dx = -2; dx <= 2; ++dx, ++i) x[i] = dx, y[i] = 3;
  EXPECT_EQ(x, g.baked_3half_x);
  EXPECT_EQ(y, g.baked_3half_y);
}

TEST(Ids, GiveReturnsTheCounterThenAdvancesIt) {
  Test_World w;
  EXPECT_EQ(w.game->Give_Index(), 1u);
  EXPECT_EQ(w.game->Give_Index(), 2u);
  // Units, items and sources count separately, so the two unit ids taken above do not move this
  // one.
  EXPECT_EQ(w.game->Give_item_Index(), 1u);
  EXPECT_EQ(w.game->Give_Source_Index(), 1u);
  // The counter holds the next free id, not the last one given.
  EXPECT_EQ(w.game->unit_Index_Global, 3u);
}

TEST(Ids, LookupOfAnAbsentIdFindsNothing) {
  Test_World w;
  VARS* a = w.game->New_VARS();
  w.game->mobs_DATA = {a};
  // The record's own index is not set to 7; the lookup finds 7 at position 0 of the id list and
  // returns the record at that position.
  w.game->mobs_id_DATA = {7};
  EXPECT_EQ(GAME::Find_By_Id(w.game->mobs_DATA, w.game->mobs_id_DATA, 7), a);
  EXPECT_EQ(GAME::Find_By_Id(w.game->mobs_DATA, w.game->mobs_id_DATA, 8), nullptr);
  // Find_Id returns a position, and 0 is a valid one, so absence has to be -1.
  EXPECT_EQ(GAME::Find_Id(w.game->mobs_id_DATA, 0), -1);
}

TEST(Records, ANewBodyAlwaysCarriesItsOwnRecord) {
  Test_World w;
  Physics_Object* a = w.game->New_Physics_Object();
  Physics_Object* b = w.game->New_Physics_Object();
  ASSERT_NE(a->vars, nullptr);
  EXPECT_NE(a->vars, b->vars);
  // Body and record point at each other, so code that holds either one can reach the other.
  EXPECT_EQ(a->vars->physics_Object, a);
  EXPECT_EQ(a->radius, 1);
  EXPECT_EQ(a->mass, 1);
  EXPECT_EQ(a->vars->health_MAX, 100);
  EXPECT_EQ(a->vars->next_Level_Exp, 50);
  EXPECT_FLOAT_EQ(a->vars->speed, 0.1f);
}

TEST(Clear_GAME_DATA, EmptiesExactlyItsRegistriesAndLeavesTheRest) {
  Test_World w;
  GAME& g = *w.game;
  g.map_Code = 2;
  g.Build_Map_Grid();
  Physics_Object* body = g.New_Physics_Object();
  VARS* v = body->vars;
  g.my_VARS = v;
  g.players_DATA = {v};
  g.players_id_DATA = {1};
  g.players_userid_DATA = {"me"};
  g.all_Units_DATA = {v};
  g.mobs_DATA = {v};
  g.buildings_DATA = {v};
  g.all_ground_Units_DATA = {body};
  g.melee_AI = {body};
  g.shafts_DATA = {v};
  g.sources_DATA = {g.New_Source()};
  g.holes_DATA = {g.New_Hole()};
  g.changed_units_cells_x = {1};
  g.build_Mode = true;
  // Left alone:
  g.solids_DATA_1 = {body};
  g.burning_Units = {v};
  g.attacking_Units = {body};
  g.msgList = {Message("x")};
  // The counter survives the clearing, so the restart of ids after a reconnect is a separate step
  // of the entry.
  g.unit_Index_Global = 42;
  g.days = 3;

  g.Clear_GAME_DATA();

  EXPECT_EQ(g.my_VARS, nullptr);
  EXPECT_EQ(g.map_Width, 0);
  EXPECT_TRUE(g.map_cells.empty());
  EXPECT_FALSE(g.build_Mode);
  EXPECT_TRUE(g.players_DATA.empty() && g.players_id_DATA.empty() && g.players_userid_DATA.empty());
  EXPECT_TRUE(g.all_Units_DATA.empty() && g.mobs_DATA.empty() && g.buildings_DATA.empty());
  EXPECT_TRUE(g.all_ground_Units_DATA.empty() && g.melee_AI.empty() && g.shafts_DATA.empty());
  EXPECT_TRUE(g.sources_DATA.empty() && g.holes_DATA.empty() && g.changed_units_cells_x.empty());

  EXPECT_EQ(g.solids_DATA_1.size(), 1u);
  EXPECT_EQ(g.burning_Units.size(), 1u);
  EXPECT_EQ(g.attacking_Units.size(), 1u);
  EXPECT_EQ(g.msgList.size(), 1u);
  EXPECT_EQ(g.unit_Index_Global, 42u);
  EXPECT_EQ(g.days, 3u);
}

TEST(Map_Grid, EveryMapCodeGivesItsGeometry) {
  struct Case {
    int code, cells;
    float centre, world;
  };
  // A cell is 0.5 wide, so 568 cells span 284 and the centre is at 142. With 141 cells the span is
  // 70.5 but the centre is 35, not 35.25. The unknown codes 9 and -1 give an empty map.
  const Case cases[] = {{0, 568, 142, 284}, {1, 568, 142, 284},  {2, 70, 17.5f, 35},
                        {3, 100, 25, 50},   {4, 141, 35, 70.5f}, {5, 70, 17.5f, 35},
                        {9, 0, 0, 0},       {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    Test_World w;
    w.game->map_Code = c.code;
    w.game->Build_Map_Grid();
    EXPECT_EQ(w.game->map_Width, c.cells) << c.code;
    EXPECT_EQ(w.game->map_Height, c.cells) << c.code;
    EXPECT_FLOAT_EQ(w.game->map_center_X, c.centre) << c.code;
    EXPECT_FLOAT_EQ(w.game->map_center_Y, c.centre) << c.code;
    EXPECT_FLOAT_EQ(w.game->map_Width_world, c.world) << c.code;
    // The cast comes before the multiplication, so the product is worked out in size_t.
    EXPECT_EQ(w.game->map_cells.size(), static_cast<size_t>(c.cells) * c.cells) << c.code;
  }
}
