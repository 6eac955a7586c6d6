// The maps' geometry and deposit goals, scattering deposits over a new map,
// creating one on a cell, and the 10 s refill.
#include <set>
#include <utility>

#include "fixture.h"

namespace {

// A map's grid with its deposits, as the authoritative game set-up makes it.
class Deposits : public Game_Fixture {
 protected:
  // The three steps build on each other: the code picks the size and the goal, the grid makes the
  // cells, and only then can deposits be placed in them.
  void Scatter(int map_code) {
    game->map_Code = map_code;
    game->Build_Map_Grid();
    game->Create_Map_Sources();
  }
  // Mines a deposit out: gone from its cell and from the list.
  void Use_Up(size_t i) {
    // A deposit is known both to its cell and to the list, so both must drop it. The pointer is
    // taken first, because the erase shifts later entries down and index i then means another
    // deposit.
    Source* s = game->sources_DATA[i];
    game->map(s->mapX, s->mapY).source = nullptr;
    game->sources_DATA.erase(game->sources_DATA.begin() + static_cast<long>(i));
  }
};

}  // namespace

TEST_F(Deposits, EachMapHasItsSizeCentreWorldSizeAndDepositGoal) {
  struct Case {
    int map_code;
    int cells;
    float centre, world;
    int goal;
  };
  // World size is half the cell count, as cells are 0.5 wide, and the centre is half of that: 568,
  // 284, 142. Map 4 is the odd one: 141 cells span 70.5, but its centre is 35, not 35.25. Code 9
  // is no known map and gives an empty grid with no goal.
  const Case cases[] = {
      {0, 568, 142, 284, 1613}, {1, 568, 142, 284, 1613}, {2, 70, 17.5f, 35, 147},
      {3, 100, 25, 50, 100},    {4, 141, 35, 70.5f, 59},  {5, 70, 17.5f, 35, 0},
      {9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map_code);
    // Each case gets a world of its own, so no deposits, ids or grid carry over from the map
    // before.
    Test_World w;
    GAME& g = *w.game;
    g.map_Code = c.map_code;
    g.Build_Map_Grid();
    g.Create_Map_Sources();
    EXPECT_EQ(g.map_Width, c.cells);
    EXPECT_EQ(g.map_Height, c.cells);
    EXPECT_FLOAT_EQ(g.map_center_X, c.centre);
    EXPECT_FLOAT_EQ(g.map_center_Y, c.centre);
    EXPECT_FLOAT_EQ(g.map_Width_world, c.world);
    EXPECT_FLOAT_EQ(g.map_Height_world, c.world);
    EXPECT_EQ(g.goal_amount, c.goal);
    ASSERT_EQ(static_cast<int>(g.sources_DATA.size()), c.goal);

    // One deposit per cell, each the record its cell holds, each full.
    std::set<std::pair<int, int>> cells;
    for (Source* s : g.sources_DATA) {
      cells.insert({s->mapX, s->mapY});
      EXPECT_EQ(g.map(s->mapX, s->mapY).source, s);
      EXPECT_EQ(s->capacity, 2000);
      EXPECT_EQ(s->resource, iron_R);
    }
    // The set drops repeated cells, so its size equals the goal only if no two deposits share a
    // cell.
    EXPECT_EQ(static_cast<int>(cells.size()), c.goal);
  }
}

TEST_F(Deposits, TheCrimsonLandHasNoDepositsAndNoRefill) {
  Scatter(5);
  EXPECT_TRUE(game->sources_DATA.empty());
  // The goal of this map is 0, so the refill finds nothing missing, however often it runs.
  game->Timer_10s();
  game->Timer_10s();
  EXPECT_TRUE(game->sources_DATA.empty());
  EXPECT_TRUE(view.Made_From("Mine").empty());
}

TEST_F(Deposits, ADepositTakesTheDefaultCapacityAndDrawsAnIdOnlyWhenNoneIsGiven) {
  game->map_Code = 2;
  game->Build_Map_Grid();
  // Starting at 7 makes the draws easy to follow: the first three cases take 7, 8 and 9, the one
  // with its own id 500 takes none, and the last takes 10, which leaves the counter at 11.
  game->source_Index_Global = 7;
  struct Case {
    int x, y;
    float capacity;
    uint32_t id;
    float want_capacity;
    uint32_t want_id;
  };
  // A capacity of zero or less means the default of 2000, while any positive one is kept, even
  // 0.5.
  const Case cases[] = {
      {1, 2, 0, 0, 2000, 7},        {3, 4, -5, 0, 2000, 8},    {5, 6, 120, 0, 120, 9},
      {7, 8, 2000, 500, 2000, 500}, {9, 9, 0.5f, 0, 0.5f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Source* s = game->Create_Source(c.x, c.y, meat_R, c.capacity, c.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(game->map(c.x, c.y).source, s);
    EXPECT_EQ(s->resource, iron_R) << "whatever is asked for, deposits are iron";
    EXPECT_FLOAT_EQ(s->capacity, c.want_capacity);
    EXPECT_EQ(s->id, c.want_id);
    EXPECT_EQ(s->mapX, c.x);
    EXPECT_EQ(s->mapY, c.y);
  }
  EXPECT_EQ(game->source_Index_Global, 11u);
  EXPECT_EQ(game->sources_DATA.size(), 5u);
}

TEST_F(Deposits, ADepositsViewSitsOnItsCellsLowerLeftCornerHiddenUnderTheGroup) {
  View group = view.Create_Empty("SOURCES", 0);
  View static_canvas = view.Create_Empty("World_Canvas_Static", 0);
  game->sources_group = group;
  game->world_Canvas_Static = static_canvas;
  game->map_Code = 3;
  game->Build_Map_Grid();
  Source* s = game->Create_Source(13, 40, iron_R, 0, 0);
  ASSERT_NE(s->view_Object, 0u);
  EXPECT_EQ(view.Get(s->view_Object)->asset, "Mine");
  // Cell 13 times 0.5 is 6.5 and cell 40 gives 20, with no half cell added, so the view sits on
  // the corner and not in the middle.
  EXPECT_FLOAT_EQ(view.Position(s->view_Object).x, 6.5f);
  EXPECT_FLOAT_EQ(view.Position(s->view_Object).y, 20);
  EXPECT_EQ(view.Get(s->view_Object)->parent, group);
  EXPECT_FALSE(view.Active(s->view_Object));
  // The capacity widget is made when the deposit is first shown.
  EXPECT_EQ(s->status, 0u);
  game->Enable_Animator_n_Sprite(s);
  EXPECT_TRUE(view.Active(s->view_Object));
  ASSERT_NE(s->status, 0u);
  EXPECT_EQ(view.Get(s->status)->asset, "Unit_Status");
  EXPECT_FLOAT_EQ(view.Position(s->status).x, 6.5f);
  EXPECT_FLOAT_EQ(view.Position(s->status).y, 20);
  EXPECT_EQ(view.Get(s->status)->parent, s->view_Object) << "hidden and shown with its view";
  // The label is looked up by name in the whole scene, because it has been moved out of the widget
  // to the static canvas.
  View nick = view.Find("nick_obj");
  ASSERT_NE(nick, 0u);
  EXPECT_EQ(view.Get(nick)->parent, static_canvas);
}

// A widget made on first sight draws the capacity of the last bar update,
// not what the deposit holds since: as one made at creation would show.
TEST_F(Deposits, AWidgetMadeOnFirstSightShowsTheLastCapacityDrawn) {
  game->map_Code = 2;
  game->Build_Map_Grid();
  Source* s = game->Create_Source(4, 4, iron_R, 2000, 0);
  // Reads s->status at each call, not when the lambda is made, since the widget does not exist yet
  // at this point.
  auto fill = [&] { return view.Get(view.Child(s->status, "healthbar_fill"))->w; };
  const float bar_Width = game->map_cell_size * 0.5f;
  s->capacity = 500;
  game->Capacitybar_Update(s);
  s->capacity = 100;  // not yet drawn
  game->Enable_Animator_n_Sprite(s);
  ASSERT_NE(s->status, 0u);
  // The bar is 0.25 wide at full capacity, so 500 of 2000 gives 0.0625. Reading the current 100
  // instead would give 0.0125, the value expected after the next update.
  EXPECT_FLOAT_EQ(fill(), 500 * bar_Width / 2000);
  game->Capacitybar_Update(s);
  EXPECT_FLOAT_EQ(fill(), 100 * bar_Width / 2000);
}

TEST_F(Deposits, ACellThatHasADepositReusesItsRecordAndAnOffGridCellGetsNone) {
  game->map_Code = 2;
  game->Build_Map_Grid();
  Source* first = game->Create_Source(4, 4, iron_R, 100, 3);
  View old_view = first->view_Object;
  // The second call overwrites the capacity of the record already there, but still adds it to the
  // list, which then holds the same pointer twice.
  Source* again = game->Create_Source(4, 4, iron_R, 900, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->capacity, 900);
  EXPECT_EQ(game->sources_DATA.size(), 2u) << "callers test the cell first";
  EXPECT_EQ(again->view_Object, old_view) << "no second mine on the same cell";
  EXPECT_EQ(view.Made_From("Mine").size(), 1u);
  // Showing the deposit twice must not make a second widget.
  for (int shown = 0; shown < 2; ++shown) game->Enable_Animator_n_Sprite(again);
  EXPECT_EQ(view.Made_From("Unit_Status").size(), 1u);

  // Valid cells run from 0 to 69, so -1 and 70 are the nearest misses on either side. Both calls
  // return null and leave the list alone.
  EXPECT_EQ(game->Create_Source(-1, 3, iron_R, 0, 0), nullptr);
  EXPECT_EQ(game->Create_Source(70, 0, iron_R, 0, 0), nullptr);
  EXPECT_EQ(game->sources_DATA.size(), 2u);
}

TEST_F(Deposits, TheRefillReplacesUsedUpDepositsUpToTheGoal) {
  Scatter(0);
  ASSERT_EQ(game->sources_DATA.size(), 1613u);
  // The list shrinks with each removal, but the highest index used is 900, well inside the 1603
  // entries that remain at the end.
  for (int i = 0; i < 10; ++i) Use_Up(static_cast<size_t>(i) * 100);
  ASSERT_EQ(game->sources_DATA.size(), 1603u);
  uint32_t next_id = game->source_Index_Global;
  game->Timer_10s();
  EXPECT_EQ(game->sources_DATA.size(), 1613u);
  EXPECT_EQ(game->source_Index_Global, next_id + 10) << "ten new deposits with new ids";
  // New deposits are added at the end of the list, so the ten from the refill are at 1603 to 1612.
  for (size_t i = 1603; i < 1613; ++i) {
    Source* s = game->sources_DATA[i];
    EXPECT_EQ(game->map(s->mapX, s->mapY).source, s);
    EXPECT_EQ(s->capacity, 2000);
  }
  game->Timer_10s();
  EXPECT_EQ(game->sources_DATA.size(), 1613u) << "a full map gets nothing more";
}

TEST_F(Deposits, ARefillMakesAtMost100DrawsAndOnlyWhereWeAreAuthoritative) {
  Scatter(2);
  while (game->sources_DATA.size() > 7) Use_Up(0);

  game->i_am_BRUMSERVER = false;
  game->Timer_10s();
  EXPECT_EQ(game->sources_DATA.size(), 7u) << "a client gets its deposits from the server";

  game->i_am_BRUMSERVER = true;
  // Authority alone is not enough: the refill also waits until loading is over.
  game->game_is_loading = true;
  game->Timer_10s();
  EXPECT_EQ(game->sources_DATA.size(), 7u);

  game->game_is_loading = false;
  game->Timer_10s();
  // 140 missing, 100 draws on a map where few cells are taken.
  EXPECT_GT(game->sources_DATA.size(), 7u + 90u);
  // The goal of 147 leaves 140 missing, but one refill draws only 100 times, so 107 is the most it
  // can reach. The lower bound allows for up to nine draws lost to cells already taken.
  EXPECT_LE(game->sources_DATA.size(), 7u + 100u);
}

TEST(Deposit_Layout, AGivenSeedGivesTheSameLayoutAndAnotherSeedADifferentOne) {
  // The generator is declared before the game that holds a pointer to it, so it is destroyed after
  // the game. Cells come back in creation order, so two layouts are equal only if the order
  // matches too.
  auto Layout = [](uint64_t seed) {
    Seeded_Random random(seed);
    Game_Services s;
    s.random = &random;
    GAME g(s);
    g.map_Code = 4;
    g.Build_Map_Grid();
    g.Create_Map_Sources();
    std::vector<std::pair<int, int>> cells;
    for (Source* src : g.sources_DATA) cells.emplace_back(src->mapX, src->mapY);
    return cells;
  };
  EXPECT_EQ(Layout(5), Layout(5));
  EXPECT_NE(Layout(5), Layout(6));

  // Without a generator the game still scatters its full goal.
  GAME bare(Game_Services{});
  // Map 4 again, whose goal is 59, this time with no random service set.
  bare.map_Code = 4;
  bare.Build_Map_Grid();
  bare.Create_Map_Sources();
  EXPECT_EQ(bare.sources_DATA.size(), 59u);
}
