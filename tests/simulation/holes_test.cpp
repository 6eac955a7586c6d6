// Holes and night attacks: which aliens each wave timer sends (open world
// by rings, missions by days), the free-cell search, shared holes, the
// release of one alien a second and the closing 30 s after the last.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fixture.h"

namespace {

// Tests enter a map, call a wave timer or a hole function directly, and read the outcome from
// holes_DATA. Where a hole opens varies from call to call, so wave tests compare only the queued
// alien types, while placement tests check distances or repeat the choice many times.
class Holes : public Game_Fixture {
 protected:
  VARS* hero = nullptr;

  void Enter(int map_code) {
    Enter_Offline_Game(map_code);
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    // Deposits would only narrow the free cells; these tests place their own.
    for (MapCell& c : game->map_cells) c.source = nullptr;
    // The wave timers open holes only at night, so tests that need daylight switch this off again
    // after entering.
    game->night_Attack = true;
  }

  // Every alien type queued in the open holes, sorted.
  std::vector<int> Queued() {
    std::vector<int> all;
    for (Hole* h : game->holes_DATA)
      all.insert(all.end(), h->units_to_Spawn.begin(), h->units_to_Spawn.end());
    // Types may be spread over several holes in varying order; sorting makes the result
    // comparable. Duplicates stay, so a type sent twice must be expected twice.
    std::sort(all.begin(), all.end());
    return all;
  }

  void Clear_Holes() {
    // Runs from the back because removing an entry shifts those after it. The signed index lets
    // the loop end below zero, also when the list is empty.
    for (int i = static_cast<int>(game->holes_DATA.size()) - 1; i >= 0; --i) game->Remove_Hole(i);
  }

  // Moves the hero along x only, so his squared distance from the centre is d2 itself: 1600 puts
  // him 40 to the right. d2 must not be negative.
  void Put_Hero_At_Dist_Sqr(float d2) {
    hero->physics_Object->x = game->map_center_X + std::sqrt(d2);
    hero->physics_Object->y = game->map_center_Y;
  }

  static std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(Holes, MissionWavesFollowTheDaysSurvived) {
  struct Case {
    int map_code;
    uint32_t days;
    void (GAME::*timer)();
    std::vector<int> types;
  };
  // Waves grow by adding types: on map 2 the 5 s wave is slug_1 on day 0 and has gained slug_2 and
  // raptor_1 by day 4. The map shifts the ladder too, as the 10 s wave of day 1 is empty on map 2
  // but sends slug_2 on map 3.
  const Case cases[] = {
      {2, 0, &GAME::Timer_3s, {}},
      {2, 2, &GAME::Timer_3s, {slug_1}},
      {2, 10, &GAME::Timer_3s, {slug_1, slug_2, slug_3, slug_4}},
      {2, 0, &GAME::Timer_5s, {slug_1}},
      {2, 4, &GAME::Timer_5s, {slug_1, slug_2, raptor_1}},
      {5,
       15,
       &GAME::Timer_5s,
       {slug_1, slug_2, raptor_1, slug_3, raptor_2, slug_4, raptor_3, arachnid_1, raptor_4,
        arachnid_2, arachnid_3, corrosid_1}},
      {2, 1, &GAME::Night_Attack_10s, {}},
      {2, 3, &GAME::Night_Attack_10s, {slug_1, raptor_1}},
      {3, 1, &GAME::Night_Attack_10s, {slug_2}},
      {4,
       13,
       &GAME::Night_Attack_10s,
       {slug_2, raptor_1, raptor_2, slug_3, arachnid_1, raptor_3, slug_4, slug_5, raptor_4,
        arachnid_2, corrosid_1, arachnid_3, corrosid_1}},
      {2, 20, &GAME::Timer_2s, {}},  // the 2 s wave is the open world's alone
  };
  Enter(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "map " << c.map_code << " day " << c.days);
    // The ladders depend on the map code alone.
    game->map_Code = c.map_code;
    // Queues last from one timer call to the next, so without this each case would also count the
    // aliens of the cases before it.
    Clear_Holes();
    game->days = c.days;
    (game.get()->*c.timer)();
    EXPECT_EQ(Queued(), Sorted(c.types));
  }
}

TEST_F(Holes, OpenWorldWavesFollowTheRingsAroundTheCentre) {
  Enter(0);
  // Thresholds on perfect squares, in the same order as the game's own, so
  // that a hero can stand exactly on one.
  game->ring0 = 9;
  // The three replaced thresholds are the squares of 3, 40 and 110, so the square root in
  // Put_Hero_At_Dist_Sqr is a whole number. The other rings keep the game's values.
  game->ring2 = 1600;
  game->ring5 = 12100;
  struct Case {
    float d2;
    void (GAME::*timer)();
    std::vector<int> types;
  };
  GAME& g = *game;
  // Built after the thresholds are replaced, since it reads them. The cases exactly on a ring fix
  // which side the border belongs to: at ring 5 the 2 s wave sends nothing, yet the 10 s wave
  // sends arachnid_3.
  const Case cases[] = {
      {g.ring0 - 1, &GAME::Timer_2s, {}},  // within about 3.5 of the centre: nothing
      {g.ring0, &GAME::Timer_2s, {slug_1}},
      {g.ring2 + 10, &GAME::Timer_2s, {slug_2}},
      {g.ring4 + 10, &GAME::Timer_2s, {slug_3}},  // 3 again, not 4
      {g.ring5, &GAME::Timer_2s, {}},             // exactly ring 5: nothing
      {g.ring5 + 10, &GAME::Timer_2s, {slug_5}},
      {g.ring2 + 10, &GAME::Timer_3s, {slug_3}},
      {g.ring1 + 10, &GAME::Timer_3s, {}},
      {g.ring1, &GAME::Timer_5s, {raptor_1}},
      {g.ring3 + 10, &GAME::Timer_5s, {raptor_2}},
      {g.ring5 + 10, &GAME::Timer_5s, {raptor_4}},
      {g.ring2, &GAME::Night_Attack_10s, {arachnid_1}},
      {g.ring4 + 10, &GAME::Night_Attack_10s, {}},
      {g.ring5, &GAME::Night_Attack_10s, {arachnid_3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "d2 " << c.d2);
    Clear_Holes();
    Put_Hero_At_Dist_Sqr(c.d2);
    (g.*c.timer)();
    // No sorting of the expected side is needed, as no case here lists more than one type.
    EXPECT_EQ(Queued(), c.types);
  }
}

TEST_F(Holes, NoHoleOpensByDayOrOnAClient) {
  Enter(2);
  // Late enough that the missions' waves are not empty, so the missing holes can only come from
  // daylight, and below from being a client.
  game->days = 20;
  game->night_Attack = false;
  game->Timer_3s();
  game->Timer_5s();
  game->Night_Attack_10s();
  EXPECT_TRUE(game->holes_DATA.empty());
  // Night returns before the second half, leaving the server flag as the one thing that holds the
  // wave back.
  game->night_Attack = true;
  game->i_am_BRUMSERVER = false;
  game->Timer_5s();
  EXPECT_TRUE(game->holes_DATA.empty());
}

TEST_F(Holes, AHoleOpensInAFreeCellWithinTwoRingsOfAFreeTarget) {
  Enter(2);
  int cx = static_cast<int>(hero->physics_Object->x / game->map_cell_size);
  int cy = static_cast<int>(hero->physics_Object->y / game->map_cell_size);
  // A wall on the hero's own cell, so the centre ring is not free.
  game->Spawn_Building(0, hero->physics_Object->x, hero->physics_Object->y, wall_1, humans_Team,
                       100, hero->index, hero, 0, 0);
  for (int i = 0; i < 40; ++i)
    game->Locate_Spawn_Holes(hero->physics_Object->x, hero->physics_Object->y, slug_1);
  ASSERT_FALSE(game->holes_DATA.empty());
  for (Hole* h : game->holes_DATA) {
    int dx = h->map_X[0] - cx, dy = h->map_Y[0] - cy;
    EXPECT_LE(std::max(std::abs(dx), std::abs(dy)), 3);
    EXPECT_GE(std::max(std::abs(dx), std::abs(dy)), 1);
    EXPECT_EQ(game->Hole_At(h->map_X[0], h->map_Y[0]), h);
    EXPECT_FLOAT_EQ(h->x, h->map_X[0] * game->map_cell_size);
    EXPECT_FLOAT_EQ(h->y, h->map_Y[0] * game->map_cell_size);
  }
  // Forty decisions over the three rings' cells share holes.
  EXPECT_LT(game->holes_DATA.size(), 40u);
  EXPECT_EQ(Queued().size(), 40u);
  EXPECT_FALSE(view.Made_From("Effects/Hole").empty());
  EXPECT_FALSE(view.Made_From("Effects/Dust").empty());
}

TEST_F(Holes, ATargetWithNoFreeCellGetsNoHole) {
  Enter(2);
  Source blocked;
  // Every cell points to a local object, so the pointers must be cleared again before the test
  // returns, or the map would keep dangling ones.
  for (MapCell& c : game->map_cells) c.source = &blocked;
  game->Locate_Spawn_Holes(1, 33, slug_1);
  EXPECT_TRUE(game->holes_DATA.empty());
  // The rings that ran past the top of the field were reported.
  EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& l) {
    return l.rfind("выход за пределы игрового поля! ", 0) == 0;
  }));
  for (MapCell& c : game->map_cells) c.source = nullptr;
}

TEST_F(Holes, AboutThirtyPercentOfHolesOpenNearAHeroesShaft) {
  Enter(2);
  game->Spawn_Building(0, 5.25f, 5.25f, shaft, humans_Team, 250, hero->index, hero, 0, 0);
  VARS* s = game->created_object->vars;
  // Added to the list of shafts by hand, because the target choice is meant to find it there.
  game->shafts_DATA.push_back(s);
  int near_shaft = 0;
  const int decisions = 300;
  for (int i = 0; i < decisions; ++i) {
    Clear_Holes();
    game->Choose_Target_to_Spawn_Hole(hero->physics_Object->x, hero->physics_Object->y, slug_1);
    ASSERT_EQ(game->holes_DATA.size(), 1u);
    if (std::abs(game->holes_DATA[0]->x - 5.25f) < 3) ++near_shaft;
  }
  // With 300 decisions 30 percent means about 90; the bounds of 60 and 126 lie more than three
  // standard deviations away, so chance alone rarely fails the test.
  EXPECT_GT(near_shaft, decisions * 20 / 100);
  EXPECT_LT(near_shaft, decisions * 42 / 100);
}

TEST_F(Holes, AHoleReleasesItsQueueOneASecondAndClosesThirtySecondsAfterTheLast) {
  Enter(5);
  game->night_Attack = false;
  int cx = 10, cy = 12;
  for (int i = 0; i < 3; ++i) game->Spawn_Hole(cx, cy, raptor_1);
  ASSERT_EQ(game->holes_DATA.size(), 1u);
  Hole* h = game->holes_DATA[0];
  EXPECT_EQ(h->units_to_Spawn.size(), 3u);
  size_t mobs = game->mobs_DATA.size();

  game->Timer_1s();  // the new hole's first second
  EXPECT_EQ(game->mobs_DATA.size(), mobs);
  for (int s = 1; s <= 3; ++s) {
    game->Timer_1s();
    EXPECT_EQ(game->mobs_DATA.size(), mobs + s);
  }
  VARS* alien = game->mobs_DATA.back();
  EXPECT_EQ(alien->unit_Type, raptor_1);
  EXPECT_FLOAT_EQ(alien->physics_Object->x, cx * game->map_cell_size);
  EXPECT_FLOAT_EQ(alien->physics_Object->y, cy * game->map_cell_size);
  EXPECT_NE(std::find(game->melee_AI.begin(), game->melee_AI.end(), alien->physics_Object),
            game->melee_AI.end());
  EXPECT_NE(std::find(game->ground_Units_DATA_2.begin(), game->ground_Units_DATA_2.end(),
                      alien->physics_Object),
            game->ground_Units_DATA_2.end());
  EXPECT_EQ(alien->chase_target, hero);  // chosen at once

  for (int s = 1; s < 30; ++s) game->Timer_1s();
  EXPECT_EQ(game->holes_DATA.size(), 1u);
  game->Timer_1s();  // 30 s after the third alien
  EXPECT_TRUE(game->holes_DATA.empty());
  EXPECT_EQ(game->Hole_At(cx, cy), nullptr);
  EXPECT_EQ(game->mobs_DATA.size(), mobs + 3);
  EXPECT_EQ(view.Get(h->view_Object)->state, "Hole_End");
}

TEST_F(Holes, ABuildingOnAnOpenHoleEndsItsQueue) {
  Enter(5);
  game->Spawn_Hole(10, 12, slug_1);
  game->Spawn_Hole(10, 12, slug_1);
  // Half a cell is added to hit the middle of cell (10, 12), at 5.25 and 6.25.
  game->Spawn_Floor(0, 10 * 0.5f + 0.25f, 12 * 0.5f + 0.25f, floor_1, humans_Team, 35, hero->index,
                    hero, 0, 0);
  size_t mobs = game->mobs_DATA.size();
  // Five ticks would be enough to release both queued aliens, on the second and third, had the
  // floor not ended the queue.
  for (int s = 0; s < 5; ++s) game->Timer_1s();
  EXPECT_EQ(game->mobs_DATA.size(), mobs);
  EXPECT_TRUE(game->holes_DATA.empty());
}

}  // namespace

namespace {

TEST_F(Holes, AFallenHeroDrawsNoWaveFromAnyTimer) {
  Enter(0);
  Put_Hero_At_Dist_Sqr(game->ring5 + 100);  // far out: every timer has a type for him
  hero->dead = true;
  for (auto timer : {&GAME::Timer_2s, &GAME::Timer_3s, &GAME::Timer_5s, &GAME::Night_Attack_10s}) {
    Clear_Holes();
    (game.get()->*timer)();
    EXPECT_TRUE(Queued().empty());
  }
  Enter(4);
  game->days = 15;
  hero->dead = true;
  for (auto timer : {&GAME::Timer_3s, &GAME::Timer_5s, &GAME::Night_Attack_10s}) {
    Clear_Holes();
    (game.get()->*timer)();
    EXPECT_TRUE(Queued().empty());
  }
}

TEST_F(Holes, TheWavesStopWhileTheMapHoldsItsCapOfAliens) {
  struct Case {
    int map_code;
    size_t cap;
  };
  for (const Case& c : {Case{2, 245}, Case{3, 500}, Case{4, 994}, Case{0, 1000}}) {
    SCOPED_TRACE(c.map_code);
    Enter(c.map_code);
    EXPECT_EQ(game->Alien_Cap(), c.cap);
  }
  // A whole night of waves on the last days of mission 4 never passes the cap.
  Enter(4);
  game->days = 15;
  hero->health = hero->health_MAX = 1e9f;  // he stands through it all
  size_t most = 0;
  for (int s = 0; s < 2000; ++s) {
    game->Timer_3s();
    game->Timer_5s();
    game->Night_Attack_10s();
    game->Timer_1s();  // the holes let their aliens out
    most = std::max(most, game->Aliens_Alive_And_Coming());
  }
  EXPECT_LE(most, game->Alien_Cap() + 13);  // at most one wave's worth over
  EXPECT_GE(most, game->Alien_Cap());
  // Nothing new comes while it is reached.
  size_t holes = game->holes_DATA.size();
  game->Timer_5s();
  EXPECT_EQ(game->holes_DATA.size(), holes);
}

}  // namespace
