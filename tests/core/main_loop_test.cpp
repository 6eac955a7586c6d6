// The fixed step: timer reload, the pipeline's order and its authoritative
// gates, the keep-alive, and victory by days.
#include <algorithm>
#include <string>

#include "fixture.h"

namespace {

// Checks how game time reaches the world: Fixed_Step counts the period timers down, while
// GAME_100ms and Timer_1s are also called directly so that one tick or one second can be tested
// alone. Trace_One_Tick points step_trace at a local vector for a single GAME_100ms and returns
// the step names as strings. It clears the pointer before returning, because the vector dies with
// the function and a later tick would write through a dangling pointer. The tests steer the gates
// with game_is_Started, game_is_loading, i_am_BRUMSERVER and play_offline.
std::vector<std::string> Trace_One_Tick(GAME& g) {
  std::vector<const char*> trace;
  g.step_trace = &trace;
  g.GAME_100ms();
  g.step_trace = nullptr;
  return {trace.begin(), trace.end()};
}

}  // namespace

TEST_F(Game_Fixture, LongStepFiresEachTimerOnceAndDropsTheOvershoot) {
  game->game_is_Started = true;
  game->game_is_loading = true;  // keep the pipeline itself out of the way
  // Every timer starts at 0, so the first step fires all of them once.
  game->Fixed_Step(0.02f);
  EXPECT_FLOAT_EQ(game->timer_100ms, 0.1f);
  EXPECT_FLOAT_EQ(game->timer_1s, 1.0f);
  // A 2.5 s step is longer than the 100 ms, 500 ms, 1 s and 2 s periods: each
  // fires once and reloads to its full period, the overshoot is lost.
  game->Fixed_Step(2.5f);
  EXPECT_FLOAT_EQ(game->timer_100ms, 0.1f);
  EXPECT_FLOAT_EQ(game->timer_200ms, 0.1f);  // reloaded with 0.1 s, not 0.2 s
  EXPECT_FLOAT_EQ(game->timer_500ms, 0.5f);
  EXPECT_FLOAT_EQ(game->timer_1s, 1.0f);
  EXPECT_FLOAT_EQ(game->timer_2s, 2.0f);
  EXPECT_FLOAT_EQ(game->timer_3s, 0.5f);  // 3 - 2.5, not yet expired
}

TEST_F(Game_Fixture, EveryTimerKeepsItsExactPeriodOverALongRun) {
  game->game_is_Started = true;
  game->game_is_loading = true;  // the countdowns alone
  struct Case {
    const char* name;
    GAME::Step_Timer GAME::*timer;
    // The reload value over the step length: 0.1 / 0.02 = 5. The 200ms row is also 5, because that
    // timer reloads with 0.1 s.
    int period_steps;  // at 0.02 s a step
  };
  const Case cases[] = {
      {"100ms", &GAME::timer_100ms, 5},  {"200ms", &GAME::timer_200ms, 5},
      {"500ms", &GAME::timer_500ms, 25}, {"1s", &GAME::timer_1s, 50},
      {"2s", &GAME::timer_2s, 100},      {"3s", &GAME::timer_3s, 150},
      {"5s", &GAME::timer_5s, 250},      {"10s", &GAME::timer_10s, 500},
      {"1m", &GAME::timer_1m, 3000},
  };
  // At 50 steps a second this is 15000 steps, a multiple of the periods in the table, so the
  // division below is exact: 15000 / 3000 gives 5 firings of the 1m timer.
  const int steps = 5 * 60 * 50;  // five minutes
  std::vector<std::vector<int>> fired(std::size(cases));
  for (int s = 0; s < steps; ++s) {
    std::vector<float> before;
    // A timer only falls between reloads, so a value higher after the step than before it means it
    // fired in that step. The copy must therefore be taken before Fixed_Step.
    for (const Case& c : cases) before.push_back((*game).*c.timer);
    game->Fixed_Step(0.02f);
    for (size_t i = 0; i < std::size(cases); ++i)
      if (float((*game).*cases[i].timer) > before[i]) fired[i].push_back(s);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(fired[i].size(), static_cast<size_t>(steps / cases[i].period_steps));
    // Firing k must land on step k * period, with k = 0 on the very first step because the timers
    // start at 0. The 1s timer fires at 0, 50, 100. Rounding error that built up would shift a
    // later firing by a step and fail here.
    for (size_t k = 0; k < fired[i].size(); ++k)
      ASSERT_EQ(fired[i][k], static_cast<int>(k) * cases[i].period_steps);
  }
}

TEST_F(Game_Fixture, TimersStandStillBeforeTheGameStarts) {
  game->timer_1s = 0.5f;
  game->Fixed_Step(0.02f);
  EXPECT_FLOAT_EQ(game->timer_1s, 0.5f);
}

TEST_F(Game_Fixture, PipelineRunsItsStepsInOrderAndSkipsAuthoritativeStepsOnAClient) {
  const std::vector<std::string> authoritative = {"Temps",
                                                  "PHYSICS",
                                                  "TIME",
                                                  "Rebuild_Unit_Grid",
                                                  "VISION",
                                                  "ANIMATORS_CONTROL",
                                                  "DayLight",
                                                  "BUILD_REPAIR",
                                                  "Melee_AI_Chasing_Target",
                                                  "SEARCH_Attack_Target",
                                                  "ATTACK",
                                                  "BURN",
                                                  "DEATH",
                                                  "Clear_Combat_Lists",
                                                  "REPAIR_TOWERS",
                                                  "RELOAD",
                                                  "VISUAL_TEMPS",
                                                  "Dead_Units_Visual",
                                                  "Corpses_Visual",
                                                  "UPDATE_BUILDBARS_GUI",
                                                  "UPDATE_HEALTHBARS_GUI",
                                                  "UPDATE_CAPACITYBARS_GUI"};
  EXPECT_EQ(Trace_One_Tick(*game), authoritative);

  game->i_am_BRUMSERVER = false;
  std::vector<std::string> client = authoritative;
  // The client's list is derived from the full one, so the order must match too. Only these two
  // names drop out; combat steps such as ATTACK still run on a client.
  std::erase(client, "PHYSICS");
  std::erase(client, "DEATH");
  EXPECT_EQ(Trace_One_Tick(*game), client);

  game->game_is_loading = true;
  EXPECT_TRUE(Trace_One_Tick(*game).empty());
}

TEST_F(Game_Fixture, CombatHandOverListsAreEmptiedEveryTick) {
  Physics_Object* body = game->New_Physics_Object();
  game->attacking_Units.push_back(body);
  game->attacked_Units.push_back(body);
  game->reloading_Units.push_back(body);
  game->GAME_100ms();
  EXPECT_TRUE(game->attacking_Units.empty());
  EXPECT_TRUE(game->attacked_Units.empty());
}

TEST_F(Game_Fixture, TempsTurnsMovedUnitsAndKeepsStillOnes) {
  Physics_Object* moved = game->New_Physics_Object();
  Physics_Object* still = game->New_Physics_Object();
  for (Physics_Object* p : {moved, still}) game->all_Units_DATA.push_back(p->vars);
  // The previous position is still 0, 0, so the move is one unit along both axes and the heading
  // is atan2(1, 1) = 45 degrees.
  moved->x = 1;
  moved->y = 1;
  moved->central_cell_X = 2;
  still->vars->rotating_Angle = 33;
  game->i_am_BRUMSERVER = false;  // a client turns units too
  game->Temps();
  EXPECT_NEAR(moved->vars->rotating_Angle, 45, 1e-4);
  EXPECT_EQ(moved->x_temp, 1);
  EXPECT_EQ(moved->central_cell_X_temp, 2);
  EXPECT_EQ(still->vars->rotating_Angle, 33);
}

TEST_F(Game_Fixture, KeepAliveAfterThreeIdleSecondsOnlineAndNeverOffline) {
  game->game_is_Started = true;
  game->my_VARS = game->New_VARS();
  game->room_connection = &multiplayer.connection;
  game->play_offline = false;
  for (int s = 0; s < 3; ++s) game->Timer_1s();
  EXPECT_EQ(multiplayer.connection.Count(""), 1u);
  // Sending starts the idle count again, so the next keep-alive is three further seconds away.
  EXPECT_EQ(game->my_VARS->idle_time, 0);
  // Any other traffic delays it.
  game->Timer_1s();
  game->Timer_1s();
  // Two idle seconds have passed; this message resets the count, so the next second makes 1 and
  // not 3.
  game->Send_I_am_Loaded();
  game->Timer_1s();
  EXPECT_EQ(multiplayer.connection.Count(""), 1u);

  game->play_offline = true;
  for (int s = 0; s < 10; ++s) game->Timer_1s();
  EXPECT_EQ(multiplayer.connection.Count(""), 1u);
}

TEST_F(Game_Fixture, VictoryByDaysPerMapCode) {
  struct Case {
    int map_code;
    uint32_t days;
    bool aliens_left;
    bool victory;
    bool online = false;
  };
  // The limits are day 5 on map 2, day 10 on map 3 and day 15 on map 4. On the limit day the win
  // needs no aliens left; one day later it comes regardless. Codes 0, 1 and 5 have no such limit,
  // as day 100 without aliens shows.
  const Case cases[] = {
      {2, 5, true, false},
      {2, 5, false, true},
      {2, 6, true, true},
      {3, 10, true, false},
      {3, 10, false, true},
      {3, 11, true, true},
      {4, 15, true, false},
      {4, 15, false, true},
      {4, 16, true, true},
      {0, 100, false, false},
      {1, 100, false, false},
      {5, 100, false, false},
      // Online the server's world is never won, whatever map code is left.
      {2, 6, true, false, true},
      {4, 16, false, false, true},
  };
  for (const Case& c : cases) {
    Test_World w;
    w.game->play_offline = !c.online;
    w.game->map_Code = c.map_code;
    w.game->days = c.days;
    if (c.aliens_left) {
      VARS* alien = w.game->New_VARS();
      alien->team = aliens_Team;
      w.game->all_Units_DATA.push_back(alien);
    }
    w.game->Timer_1s();
    EXPECT_EQ(w.engine.time_scale == 0, c.victory)
        << "map " << c.map_code << " day " << c.days << " aliens " << c.aliens_left << " online "
        << c.online;
  }
}

TEST_F(Game_Fixture, HoleWithoutItsCellIsDroppedAndBuildModeTimesOutWithoutAHero) {
  game->map_Code = 2;
  game->Build_Map_Grid();
  Hole* orphan = game->New_Hole();
  // The hole names cell 3, 4 but is never entered in that cell of the grid, and this mismatch is
  // what gets it removed.
  orphan->map_X = {3};
  orphan->map_Y = {4};
  game->holes_DATA.push_back(orphan);
  // One second is left, so a single Timer_1s must bring it to 0 with no hero present.
  game->build_ghost_timer = 1;
  game->Timer_1s();
  EXPECT_TRUE(game->holes_DATA.empty());
  EXPECT_EQ(game->build_ghost_timer, 0);
}
