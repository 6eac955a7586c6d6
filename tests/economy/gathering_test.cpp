// Gathering: the hand-gathering request and its lists, the availability
// test on free deposit cells, shaft income and deposit depletion, the
// looks, and the online requests and server messages.
#include <cmath>

#include "fixture.h"

namespace {

// Gives gathering tests a hero on an empty patch of the grid, plus helpers that place deposits and
// buildings by hand. Both must be entered in the grid, because that is where gathering looks for
// them.
class Gathering_Test : public Game_Fixture {
 protected:
  GAME& g = *game;
  VARS* hero = nullptr;
  int cx = 0, cy = 0;  // the hero's cell

  void SetUp() override {
    Enter_Offline_Game(2);
    hero = g.my_VARS;
    ASSERT_NE(hero, nullptr);
    // Taken from the map centre rather than from the hero, who is moved into this cell at the end
    // of the setup.
    cx = static_cast<int>(g.map_center_X / g.map_cell_size);
    cy = static_cast<int>(g.map_center_Y / g.map_cell_size);
    // A clean patch around the hero: no deposits of the random layout.
    for (int x = cx - 6; x <= cx + 6; ++x)
      for (int y = cy - 6; y <= cy + 6; ++y) g.Destroy_Source(x, y);
    // Offset 0.25 is the middle of a 0.5 cell, and radius 0.15 spans 0.10 to 0.40, so the hero
    // touches this one cell and no neighbour.
    Stand_At(cx, cy, 0.25f, 0.25f, 0.15f);
  }

  // Puts the hero at (offset_x, offset_y) inside cell (x, y).
  void Stand_At(int x, int y, float offset_x, float offset_y, float radius) {
    Physics_Object* b = hero->physics_Object;
    b->x = x * g.map_cell_size + offset_x;
    b->y = y * g.map_cell_size + offset_y;
    b->radius = radius;
  }
  // Registers the deposit both in its grid cell and in sources_DATA. Depletion has to undo both,
  // and the tests check each of them.
  Source* Deposit(int x, int y, float capacity) {
    Source* s = g.New_Source();
    s->id = g.Give_Source_Index();
    s->mapX = x;
    s->mapY = y;
    s->capacity = capacity;
    s->view_Object = view.Create("Mine", 0, x * 0.5f, y * 0.5f);
    g.map(x, y).source = s;
    g.sources_DATA.push_back(s);
    return s;
  }
  VARS* Building(int type, int x, int y, VARS* owner) {
    g.Create_Building(type, 0, false);
    VARS* b = g.created_object->vars;
    b->object_on_Map_X = {x};
    b->object_on_Map_Y = {y};
    // The owner is the unit a shaft pays, so it matters here as much as the cell does.
    b->owner = owner;
    b->team = humans_Team;
    g.map(x, y).building = b;
    // Guarantees a view, since the shaft tests read its animation state, speed and colour.
    if (!b->view_Object) b->view_Object = view.Create("Building/Human/Shaft", 0, 0, 0);
    return b;
  }
  // One 100 ms tick, so the grid's availability test runs.
  void Tick() { Run_Ticks(1); }
  float Metal() { return g.Get_Inventory_Value(hero, iron_R); }
  // Sets the availability flag by hand so that no deposit is needed. A tick works the flag out
  // again from the cells under the hero, so the request must follow directly.
  void Gather_Now() {
    hero->gathering_is_avaliable = true;
    g.Set_Player_Gather(hero->userid);
  }
  void Go_Online() {
    g.play_offline = false;
    g.i_am_BRUMSERVER = false;
    g.room_connection = &multiplayer.connection;
  }
};

}  // namespace

TEST_F(Gathering_Test, OneFreeDepositCellIsEnoughToGather) {
  // Radius 0.3 around a point at the corner of four cells touches all four.
  Stand_At(cx, cy, 0.5f, 0.5f, 0.3f);
  // The two deposits lie in diagonally opposite cells of the four, and the wall then covers one of
  // them. The other is still free, so gathering stays possible.
  Deposit(cx, cy, 2000);
  Deposit(cx + 1, cy + 1, 2000);
  Building(wall_1, cx, cy, hero);
  Tick();
  EXPECT_TRUE(hero->gathering_is_avaliable);

  // Pointing the second cell at the same wall is enough to block it, because the availability test
  // goes by the cell's building entry.
  g.map(cx + 1, cy + 1).building = g.map(cx, cy).building;
  Tick();
  EXPECT_FALSE(hero->gathering_is_avaliable) << "both deposit cells are built over";
}

TEST_F(Gathering_Test, ADepositUnderAShaftCannotBeHandGatheredEvenByItsOwner) {
  Deposit(cx, cy, 2000);
  Building(shaft, cx, cy, hero);
  Tick();
  EXPECT_FALSE(hero->gathering_is_avaliable);
  // The request is refused because the tick left the availability flag false. Owning the shaft
  // gives the hero no exception.
  g.pre_Gather();
  EXPECT_FALSE(hero->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
}

TEST_F(Gathering_Test, AGrantedRequestListsTheHeroOnceStopsHimAndEarnsEverySecond) {
  Deposit(cx, cy, 2000);
  Tick();
  ASSERT_TRUE(hero->gathering_is_avaliable);
  // Movement is switched on first so that the checks below can show the grant stopping him.
  hero->moving = true;
  hero->moving_to_Point = true;
  hero->physics_Object->x_velocity = 0.1f;

  g.pre_Gather();
  g.pre_Gather();  // asking twice changes nothing more
  EXPECT_TRUE(hero->gathering);
  // The unit list and the id list run in parallel and must hold the hero once. A second entry
  // would pay him twice, 6 instead of 3 metal per second.
  EXPECT_EQ(g.gathering_units, VARS_List{hero});
  EXPECT_EQ(g.gathering_units_id, Id_List{hero->index});
  EXPECT_FALSE(hero->moving);
  EXPECT_FALSE(hero->moving_to_Point);
  EXPECT_FLOAT_EQ(hero->physics_Object->x_velocity, 0);
  EXPECT_EQ(view.Current_State(hero->view_Object), "Gather");

  float before = Metal();
  // Calling the one-second timer directly triggers a single payment without simulating any
  // movement.
  g.Timer_1s();
  EXPECT_FLOAT_EQ(Metal(), before + 3) << "listed once, paid once";
  EXPECT_FLOAT_EQ(g.map(cx, cy).source->capacity, 2000) << "hands never drain a deposit";

  // Walking off every free cell ends it.
  Stand_At(cx + 4, cy, 0.25f, 0.25f, 0.15f);
  // The hero now stands four cells away on cleared ground, so the tick finds no deposit under him,
  // ends the gathering and restores the idle look.
  Tick();
  EXPECT_FALSE(hero->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
  EXPECT_EQ(view.Current_State(hero->view_Object), "Idle");
}

TEST_F(Gathering_Test, RequestsThatCannotBeGrantedAreIgnored) {
  g.Set_Player_Gather(hero->userid);  // no deposit under him
  EXPECT_FALSE(hero->gathering);
  // An unknown user id must be ignored without touching the lists; the empty list at the end of
  // the test covers this call too.
  g.Set_Player_Gather("nobody");
  // Availability is forced on so that being dead is the one reason left to refuse.
  hero->gathering_is_avaliable = true;
  hero->dead = true;
  g.Set_Player_Gather(hero->userid);
  EXPECT_FALSE(hero->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
}

TEST_F(Gathering_Test, AnyStopTakesTheUnitOffTheListsAtOnce) {
  // Starting to build.
  Gather_Now();
  ASSERT_EQ(g.gathering_units.size(), 1u);
  // Both lists must be empty as soon as the call returns, with no tick in between. Otherwise the
  // unit could still be paid for work it has left.
  g.Stop_Gather(hero);
  EXPECT_FALSE(hero->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
  EXPECT_TRUE(g.gathering_units_id.empty());

  // Dying: off the lists before the next second pays out.
  Gather_Now();
  // Death is set directly on the record, so the steps that follow have to notice it and take him
  // off the lists themselves.
  hero->dead = true;
  float before = Metal();
  Run_Steps(50);
  EXPECT_TRUE(g.gathering_units.empty());
  EXPECT_FALSE(hero->gathering);
  EXPECT_FLOAT_EQ(Metal(), before);
  EXPECT_NE(view.Current_State(hero->view_Object), "Idle") << "the death look stays";
}

TEST_F(Gathering_Test, ShaftsPayTheirOwnerAndDrainTheDepositUntilItIsGone) {
  // With 3 taken per second, 7.5 goes to 4.5, 1.5 and then -1.5, so the last payment is larger
  // than what the deposit still holds.
  Source* s = Deposit(cx + 3, cy, 7.5f);
  VARS* sh = Building(shaft, cx + 3, cy, hero);
  // Finishing the shaft is what lists it in shafts_DATA and starts the drill; placing the building
  // does neither.
  g.Shaft_Finished(sh);
  ASSERT_EQ(g.shafts_DATA, VARS_List{sh});
  EXPECT_EQ(view.Current_State(sh->view_Object), "Drill");

  float before = Metal();
  g.Timer_1s();
  EXPECT_FLOAT_EQ(Metal(), before + 3);
  EXPECT_FLOAT_EQ(s->capacity, 4.5f);
  // A changed capacity also puts the deposit on this list, once.
  EXPECT_EQ(g.sources_with_Changed_Capacity, std::vector<Source*>{s});

  g.Timer_1s();
  g.Timer_1s();  // 1.5 left: the full 3 is still paid and the deposit goes
  EXPECT_FLOAT_EQ(Metal(), before + 9);
  EXPECT_FLOAT_EQ(s->capacity, -1.5f);
  // Going empty clears the grid cell, the entry in sources_DATA and the view together. The shaft
  // stays but is frozen and tinted.
  EXPECT_EQ(g.map(cx + 3, cy).source, nullptr);
  EXPECT_EQ(std::count(g.sources_DATA.begin(), g.sources_DATA.end(), s), 0);
  EXPECT_FALSE(view.Exists(s->view_Object));
  EXPECT_FLOAT_EQ(view.Get(sh->view_Object)->animator_speed, 0);
  EXPECT_EQ(view.Get_Color(sh->view_Object), (Color{1, 0.7f, 0.5f, 1}));

  g.Timer_1s();
  EXPECT_FLOAT_EQ(Metal(), before + 9) << "a shaft without a deposit earns nothing";
  // A shaft that runs dry remains listed and simply finds no deposit to draw on. One finished
  // without a live deposit is never listed at all.
  EXPECT_EQ(g.shafts_DATA, VARS_List{sh});
}

TEST_F(Gathering_Test, AShaftWithADeadOwnerNeitherEarnsNorDrainsUntilHeLivesAgain) {
  Source* s = Deposit(cx + 3, cy, 2000);
  VARS* sh = Building(shaft, cx + 3, cy, hero);
  g.Shaft_Finished(sh);
  float before = Metal();
  // Income and drain must stop together: while the owner is dead nothing is paid, so nothing may
  // be lost from the deposit either.
  hero->dead = true;
  g.Timer_1s();
  EXPECT_FLOAT_EQ(Metal(), before);
  EXPECT_FLOAT_EQ(s->capacity, 2000);
  hero->dead = false;
  g.Timer_1s();
  EXPECT_FLOAT_EQ(Metal(), before + 3);
  EXPECT_FLOAT_EQ(s->capacity, 1997);
}

TEST_F(Gathering_Test, AShaftFinishedWithoutALiveDepositLooksDepletedAndNeverEarns) {
  VARS* bare = Building(shaft, cx + 3, cy, hero);
  g.Shaft_Finished(bare);
  // A deposit with capacity 0 is present in the grid but counts as used up, so this shaft is
  // treated like the one with no deposit.
  Deposit(cx + 4, cy, 0);
  VARS* empty = Building(shaft, cx + 4, cy, hero);
  g.Shaft_Finished(empty);
  EXPECT_TRUE(g.shafts_DATA.empty());
  EXPECT_FLOAT_EQ(view.Get(bare->view_Object)->animator_speed, 0);
  EXPECT_FLOAT_EQ(view.Get(empty->view_Object)->animator_speed, 0);
}

TEST_F(Gathering_Test, ADepletedShaftKeepsThePartNamedOneUntinted) {
  VARS* sh = Building(shaft, cx + 3, cy, hero);
  View one = view.Child(sh->view_Object, "1");
  View other = view.Child(sh->view_Object, "Drill_Head");
  ASSERT_NE(one, 0u);
  g.Depleted_Animation(sh);
  // Color{} is the default colour. The child is skipped by its name "1", while its sibling takes
  // the depleted tint.
  EXPECT_EQ(view.Get_Color(one), Color{});
  EXPECT_EQ(view.Get_Color(other), (Color{1, 0.7f, 0.5f, 1}));
}

TEST_F(Gathering_Test, DepletionStopsAGatheringOwner) {
  Gather_Now();
  Source* s = Deposit(cx + 3, cy, 2);
  VARS* sh = Building(shaft, cx + 3, cy, hero);
  // Taking 3 from a capacity of 2 gives -1, which removes the deposit. The owner's hand gathering
  // ends too, even though he was not standing on that deposit.
  g.Substract_Recource_from_Source(hero, sh, s, 3);
  EXPECT_FALSE(hero->gathering);
  EXPECT_TRUE(g.gathering_units.empty());
  EXPECT_EQ(g.map(cx + 3, cy).source, nullptr);
}

TEST_F(Gathering_Test, OnlineTheRequestIsSentAndTheServerDrivesTheLooks) {
  Go_Online();
  // A non-zero idle time shows that sending a gather request resets it.
  hero->idle_time = 2;
  g.pre_Gather();
  ASSERT_EQ(multiplayer.connection.sent.size(), 1u);
  EXPECT_EQ(multiplayer.connection.sent[0], Message("G"));
  EXPECT_FLOAT_EQ(hero->idle_time, 0);
  EXPECT_TRUE(g.gathering_units.empty()) << "a client keeps no lists";

  hero->dead = true;
  // The two calls block sending for different reasons, first a dead hero with a connection and
  // then a living hero without one, so each condition is tested alone.
  g.Send_Gather();
  g.room_connection = nullptr;
  hero->dead = false;
  g.Send_Gather();
  EXPECT_EQ(multiplayer.connection.sent.size(), 1u);
  g.room_connection = &multiplayer.connection;

  EXPECT_TRUE(g.Gathering_Message(Message("G", hero->index, 1.0f, 2.0f)));
  EXPECT_TRUE(hero->gathering);
  EXPECT_EQ(view.Current_State(hero->view_Object), "Gather");
  // The return value says whether the message type belongs to gathering, not whether a unit was
  // found, so an unknown index still gives true. The unrelated "h" below gives false.
  EXPECT_TRUE(g.Gathering_Message(Message("g", uint32_t(999999))));  // nobody
  EXPECT_TRUE(hero->gathering);
  EXPECT_TRUE(g.Gathering_Message(Message("g", hero->index)));
  EXPECT_FALSE(hero->gathering);
  EXPECT_EQ(view.Current_State(hero->view_Object), "Idle");
  EXPECT_FALSE(g.Gathering_Message(Message("h", std::string("hi"))));
}

TEST_F(Gathering_Test, ServerCapacityAndDepletionMessages) {
  Source* a = Deposit(cx + 2, cy, 2000);
  Source* b = Deposit(cx + 3, cy, 2000);
  Go_Online();
  // Two triples and a stray value; a triple for a bare cell is skipped.
  g.Gathering_Message(Message("cd", int32_t(cx + 2), int32_t(cy), 120.5f, int32_t(cx + 5),
                              int32_t(cy), 5.0f, int32_t(cx + 3)));
  // The seventh value names only the column of deposit b, with no row or capacity after it, so b
  // must keep its 2000. The skipped bare cell must not reach the changed list either.
  EXPECT_FLOAT_EQ(a->capacity, 120.5f);
  EXPECT_FLOAT_EQ(b->capacity, 2000);
  EXPECT_EQ(g.sources_with_Changed_Capacity, std::vector<Source*>{a});

  // A capacity of 0 from the server removes the deposit, just as local draining does.
  g.Gathering_Message(Message("cd", int32_t(cx + 2), int32_t(cy), 0.0f));
  EXPECT_EQ(g.map(cx + 2, cy).source, nullptr);

  VARS* sh = Building(shaft, cx + 3, cy, hero);
  sh->basic_Type = gathering_BT;
  // Carries only a cell. The deposit goes although it still holds 2000 here, because the server's
  // word counts, and the shaft freezes even though Shaft_Finished was never called for it.
  g.Gathering_Message(Message("ds", int32_t(cx + 3), int32_t(cy)));
  EXPECT_EQ(g.map(cx + 3, cy).source, nullptr);
  EXPECT_FLOAT_EQ(view.Get(sh->view_Object)->animator_speed, 0);
  g.Gathering_Message(Message("ds", int32_t(-1), int32_t(5)));  // off the grid: nothing
}
