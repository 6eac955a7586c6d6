// Build and repair: a frame rising tick by tick for metal, the price check,
// repair past full health, finishing into working buildings without double
// entries, the target on a cell, repair towers choosing, waking and working,
// the tool gesture and the online client's share of the work.
#include <algorithm>
#include <cmath>

#include "economy/base_building.h"
#include "economy/base_fixture.h"

namespace {

// Runs building and repair in an offline game where the hero owns and pays for the work. Frame and
// Finished put objects on cells around him; Start_Build_Repair or a tower's own analysis pairs an
// author with a target, and each BUILD_REPAIR call then does one tick of work for the listed
// authors. When a target is complete, Finish_Building enters it in the registries that make it
// work. Towers come in through Call_Repair_Towers and choose again in REPAIR_TOWERS. Expected
// values follow from the type's full health, build time and price, so a change of balance changes
// them too.
class Build_Repair : public Base_Fixture {
 protected:
  // Clears the deposits from the 11 by 11 cells around the hero, so a shaft finds only the source
  // that a test puts there.
  void SetUp() override {
    Enter_Base_Game();
    // The hero spawns at 17.5, which is exactly the edge of cell 35. Moved to the middle, at
    // 17.75, he stays clear of the border, and adding 0.5 to his position lands in the middle of
    // the next cell.
    hero->physics_Object->x = (cx + 0.5f) * game->map_cell_size;
    hero->physics_Object->y = (cy + 0.5f) * game->map_cell_size;
    for (int x = cx - 5; x <= cx + 5; ++x)
      for (int y = cy - 5; y <= cy + 5; ++y) game->map(x, y).source = nullptr;
  }

  float Metal() { return game->Get_Inventory_Value(hero, iron_R); }
  // The leading :: is needed because this member hides the free function of the same name.
  void Set_Metal(float amount) { ::Set_Metal(*game, hero, amount); }

  // A building or floor of `team` on cell (x, y), owned by the hero.
  VARS* Frame(int type, int x, int y, int team = humans_Team) {
    float wx = x * game->map_cell_size, wy = y * game->map_cell_size;
    // Floors and buildings have separate spawn calls, so the type's object class decides which one
    // to use.
    VARS* v = game->object_type[type] == building_OT
                  ? game->Spawn_Building(0, wx, wy, type, team, 0, hero->index, hero, 0, 0)
                  : game->Spawn_Floor(0, wx, wy, type, team, 0, hero->index, hero, 0, 0);
    // Health and progress start from 0 whatever the spawn call set, so the tests can count the
    // work from nothing.
    v->health = 0;
    v->build_Progress = 0;
    v->finished = false;
    return v;
  }
  VARS* Finished(int type, int x, int y, float health_fraction = 1, int team = humans_Team) {
    VARS* v = Frame(type, x, y, team);
    v->build_Progress = v->health_MAX;
    // Health is set before finishing because finishing wakes nearby towers, and their choice has
    // to see the damaged value.
    v->health = v->health_MAX * health_fraction;
    game->Finish_Building(v);
    return v;
  }

  // Returns the number of entries, so an expected 1 shows both that the object is listed and that
  // it is not listed twice.
  static int Count(const Body_List& list, const VARS* v) {
    return static_cast<int>(std::count(list.begin(), list.end(), v->physics_Object));
  }
};

TEST_F(Build_Repair,
       AWallFrameRisesOnePointTwoFiveATickAndPaysFifteenHundredthsUntilTheQuarterPricedLastTick) {
  VARS* wall = Frame(wall_1, cx, cy);
  game->Start_Build_Repair(hero, wall);
  Set_Metal(20);  // small enough for the price to show exactly
  // These two values carry the numbers below: 100 health over 80 ticks is 1.25 a tick.
  ASSERT_FLOAT_EQ(wall->health_MAX, 100);
  ASSERT_EQ(wall->build_Time, 80);
  for (int tick = 1; tick <= 80; ++tick) {
    float before = Metal();
    ASSERT_FALSE(wall->finished) << "finished early, at tick " << tick;
    game->BUILD_REPAIR();
    EXPECT_FLOAT_EQ(wall->health, 1.25f * tick);
    EXPECT_FLOAT_EQ(wall->build_Progress, 1.25f * tick);
    // Tick 80 brings the progress to 100 and is charged at a quarter, 0.15 / 4 = 0.0375, the same
    // share that repair costs.
    EXPECT_NEAR(before - Metal(), tick < 80 ? 0.15f : 0.0375f, 1e-4) << "tick " << tick;
  }
  EXPECT_TRUE(wall->finished);
  EXPECT_FALSE(hero->build_repair);
  EXPECT_EQ(hero->building_repairing_object, nullptr);
  EXPECT_TRUE(game->build_repair_authors.empty());
  // 79 * 0.15 + 0.0375 = 11.8875 metal for the whole wall. The tolerance is wider here because 80
  // rounded subtractions add up.
  EXPECT_NEAR(20 - Metal(), 79 * 0.15f + 0.0375f, 1e-3);
}

TEST_F(Build_Repair, TheOwnersMetalMustBeAboveThePricePerTick) {
  struct Case {
    float metal;
    int ticks_of_work;
  };
  // The price is 0.15 and the metal has to be strictly above it. 0.15 buys nothing, 0.16 buys one
  // tick and leaves 0.01, and 0.31 goes to 0.16 and then 0.01, which is two ticks.
  for (Case c : {Case{0.15f, 0}, Case{0.16f, 1}, Case{0.31f, 2}}) {
    Test_World w;
    w.Enter_Offline_Game(5);
    GAME& g = *w.game;
    VARS* h = g.my_VARS;
    ::Set_Metal(g, h, c.metal);
    VARS* wall = g.Spawn_Building(0, h->physics_Object->x, h->physics_Object->y, wall_1, 1, 0,
                                  h->index, h, 0, 0);
    wall->health = 0;
    g.Start_Build_Repair(h, wall);
    // Four ticks are more than any case can pay for, so the extra ones show that stopped work
    // stays stopped.
    for (int t = 0; t < 4; ++t) g.BUILD_REPAIR();
    EXPECT_FLOAT_EQ(wall->health, 1.25f * c.ticks_of_work) << "metal " << c.metal;
    EXPECT_FALSE(h->build_repair) << "work stops when the metal runs short";
    EXPECT_TRUE(g.build_repair_authors.empty());
  }
}

TEST_F(Build_Repair, RepairAddsHealthWithoutACapThenTheNextTickFinishesAgainWithoutDoubleEntries) {
  VARS* turret = Finished(turret_1, cx, cy, 1);
  ASSERT_EQ(Count(game->vision_able_objects, turret), 1);
  // Just below the full 50, so that a single step of 50 / 150 = 0.333 overshoots to about 50.233.
  turret->health = 49.9f;
  game->Start_Build_Repair(hero, turret);
  Set_Metal(20);
  float before = Metal();
  game->BUILD_REPAIR();
  float d = 50.0f / 150.0f;
  EXPECT_FLOAT_EQ(turret->health, 49.9f + d) << "no cap within the step";
  EXPECT_NEAR(before - Metal(), 100.0f / 150.0f * 0.25f, 1e-5) << "repair costs a quarter";
  EXPECT_TRUE(hero->build_repair);
  // Health is now above the maximum, so this tick adds none and finishes the turret a second time.
  // The turret is already registered, which is why the counts below have to stay at 1.
  game->BUILD_REPAIR();
  EXPECT_FALSE(hero->build_repair);
  EXPECT_FLOAT_EQ(turret->health, 49.9f + d);
  EXPECT_EQ(Count(game->vision_able_objects, turret), 1);
  EXPECT_EQ(Count(game->attack_able_objects, turret), 1);
  // The id list runs parallel to the object list, so a double entry in just one of them would
  // shift every later pair.
  EXPECT_EQ(game->vision_able_objects.size(), game->vision_able_objects_id.size());
}

TEST_F(Build_Repair, FinishingMakesShaftsTurretsAndTowersWorkOnceEach) {
  Source* s = game->New_Source();
  s->capacity = 2000;
  s->mapX = cx;
  s->mapY = cy;
  // The source has to be on the map cell before the shaft is finished, since finishing looks there
  // to decide whether the shaft is registered.
  game->map(cx, cy).source = s;
  VARS* shaft_on_deposit = Finished(shaft, cx, cy);
  VARS* dry_shaft = Finished(shaft, cx + 1, cy);
  VARS* turret = Finished(turret_1, cx + 2, cy);
  VARS* tower = Finished(repair_Tower, cx + 3, cy);
  // Finished has already called Finish_Building once for each of them; this second call must add
  // nothing.
  for (VARS* v : {shaft_on_deposit, dry_shaft, turret, tower}) game->Finish_Building(v);

  EXPECT_EQ(std::count(game->shafts_DATA.begin(), game->shafts_DATA.end(), shaft_on_deposit), 1);
  // Its cell has no source, so the shaft is finished but does not enter the list of working
  // shafts.
  EXPECT_EQ(std::count(game->shafts_DATA.begin(), game->shafts_DATA.end(), dry_shaft), 0);
  EXPECT_EQ(Count(game->vision_able_objects, turret), 1);
  EXPECT_EQ(Count(game->attack_able_objects, turret), 1);
  EXPECT_EQ(Count(game->repair_towers, tower), 1);
  EXPECT_EQ(game->repair_towers.size(), game->repair_towers_id.size());
  EXPECT_EQ(game->repair_towers_id[0], tower->index);
  EXPECT_EQ(Count(game->vision_able_objects, tower), 0) << "a tower does not shoot";
}

TEST_F(Build_Repair, OnACellADamagedBuildingComesBeforeTheFloorUnderIt) {
  VARS* floor = Finished(floor_1, cx, cy, 0.5f);
  VARS* wall = Finished(wall_1, cx, cy, 0.5f);
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->Try_to_Build_Repair(game->my_userid, x, y);
  EXPECT_EQ(hero->building_repairing_object, wall);
  wall->health = wall->health_MAX;
  // The call replaces the current target directly; work on the wall need not be stopped first.
  game->Try_to_Build_Repair(game->my_userid, x, y);
  EXPECT_EQ(hero->building_repairing_object, floor);

  // A full building with no floor under it gives nothing to do; a floor
  // alone is taken whatever its health.
  game->Stop_Build_repair(hero);
  VARS* lone_wall = Finished(wall_1, cx + 1, cy);
  // Half a unit is one cell, so this points at the middle of the cell to the right. The old target
  // was dropped just before, so null means that nothing was chosen.
  game->Try_to_Build_Repair(game->my_userid, x + 0.5f, y);
  EXPECT_EQ(hero->building_repairing_object, nullptr);
  (void)lone_wall;
  VARS* full_floor = Finished(floor_1, cx + 2, cy);
  game->Try_to_Build_Repair(game->my_userid, x + 1, y);
  EXPECT_EQ(hero->building_repairing_object, full_floor);
  // No player has this name, so the call changes nothing and the hero keeps his target.
  game->Try_to_Build_Repair("nobody", x, y);
  EXPECT_EQ(hero->building_repairing_object, full_floor);
}

TEST_F(Build_Repair,
       WorkEndsWhenThePlayerIsOutOfReachOrTheTargetIsGoneAndWaitsWhileTheAuthorIsDead) {
  VARS* wall = Frame(wall_1, cx, cy);
  game->Start_Build_Repair(hero, wall);
  hero->dead = true;
  game->BUILD_REPAIR();
  EXPECT_FLOAT_EQ(wall->health, 0);
  // The entry stays in the list, so the work can go on after the author is alive again without a
  // new start.
  EXPECT_EQ(game->build_repair_authors.size(), 1u) << "a dead author keeps its place";
  hero->dead = false;
  // An empty range list stands for a hero who has walked away. The next tick removes him as an
  // author before any health is added.
  hero->objects_in_Build_Repair_Range.clear();
  game->BUILD_REPAIR();
  EXPECT_TRUE(game->build_repair_authors.empty());
  EXPECT_FLOAT_EQ(wall->health, 0);

  game->Start_Build_Repair(hero, wall);
  wall->dead = true;
  game->BUILD_REPAIR();
  EXPECT_TRUE(game->build_repair_authors.empty());
}

TEST_F(Build_Repair, ATowerTakesTheLaterOfTwoEqualFramesThatAreBothUnderWay) {
  VARS* tower = Finished(repair_Tower, cx, cy);
  VARS* first = Frame(wall_1, cx - 1, cy);  // earlier in the neighbourhood order
  VARS* second = Frame(wall_1, cx + 1, cy);
  // Any progress above 0 counts as under way, so the two frames rank equal although one is at 50
  // and the other at 10. The scan meets cx - 1 before cx + 1, and the later match replaces the
  // earlier one.
  first->build_Progress = first->health = 50;
  second->build_Progress = second->health = 10;
  game->Repair_Targets_Analyze(tower);
  EXPECT_EQ(tower->building_repairing_object, second);
  EXPECT_TRUE(tower->build_repair);
  // The analysis also enters the tower as an author; without that BUILD_REPAIR would not work for
  // it.
  EXPECT_EQ(std::count(game->build_repair_authors.begin(), game->build_repair_authors.end(), tower),
            1);
}

TEST_F(Build_Repair, ATowerMendsABadlyDamagedBuildingBeforeAnyFrameAndFramesBeforeLightDamage) {
  struct Case {
    float damaged_health;
    bool repairs_the_building;
  };
  // At 30% health the damaged wall comes before an untouched frame, at 50% after it, so the limit
  // for bad damage lies between the two.
  for (Case c : {Case{0.3f, true}, Case{0.5f, false}}) {
    Test_World w;
    w.Enter_Offline_Game(5);
    GAME& g = *w.game;
    VARS* h = g.my_VARS;
    // dx counts cells of 0.5, and the row lies two cells away from the hero. Only objects with
    // full progress are finished; the others stay frames.
    auto place = [&](int type, int dx, float progress, float health) {
      VARS* v = g.Spawn_Building(0, h->physics_Object->x + dx * 0.5f, h->physics_Object->y + 1,
                                 type, 1, 0, h->index, h, 0, 0);
      v->build_Progress = progress * v->health_MAX;
      v->health = health * v->health_MAX;
      if (progress >= 1) g.Finish_Building(v);
      return v;
    };
    VARS* damaged = place(wall_1, -1, 1, c.damaged_health);
    VARS* frame = place(shaft, 1, 0, 0);
    // The tower comes last, so finishing the damaged wall has no tower to wake and the choice is
    // made with both candidates in place.
    VARS* tower = place(repair_Tower, 0, 1, 1);
    g.Repair_Targets_Analyze(tower);
    EXPECT_EQ(tower->building_repairing_object, c.repairs_the_building ? damaged : frame)
        << "damaged to " << c.damaged_health;
  }
}

TEST_F(Build_Repair, ATowerWithNothingToDoTurnsOffAndPullsItsCordBack) {
  VARS* tower = Finished(repair_Tower, cx, cy);
  // A wall at full health needs no work, and the frame below is within reach but belongs to the
  // aliens, so neither is a target.
  Finished(wall_1, cx + 1, cy);
  Frame(wall_1, cx + 2, cy, aliens_Team);  // not its team
  game->Repair_Targets_Analyze(tower);
  EXPECT_FALSE(tower->build_repair);
  EXPECT_EQ(tower->building_repairing_object, nullptr);
  EXPECT_TRUE(std::find(game->repair_Towers_in_Process.begin(),
                        game->repair_Towers_in_Process.end(),
                        tower) == game->repair_Towers_in_Process.end());
  // Turning off moves the tower to the list that draws its cord back, and a second entry there
  // would handle the cord twice in one pass.
  EXPECT_EQ(std::count(game->repair_towers_retracting_cords.begin(),
                       game->repair_towers_retracting_cords.end(), tower),
            1);
}

TEST_F(Build_Repair, ATowerBuildsAtHalfSpeedWithoutReachAndItsOwnerPays) {
  VARS* tower = Finished(repair_Tower, cx, cy);
  VARS* wall = Frame(wall_1, cx + 3, cy);
  game->Call_Repair_Towers(wall, 1);
  ASSERT_EQ(tower->building_repairing_object, wall);
  Set_Metal(20);
  float before = Metal();
  game->BUILD_REPAIR();
  // The tower gives 0.625 a tick, half of the hero's 1.25, but the price below is still 0.15, so
  // the same health costs twice the metal. The hero pays because he is the tower's owner.
  EXPECT_FLOAT_EQ(wall->health, 100 * 0.5f / 80);
  EXPECT_NEAR(before - Metal(), 0.15f, 1e-5);
  // The arm reaches to half a cell short of the target, on the tower's side.
  EXPECT_FLOAT_EQ(tower->hand_pos.x, wall->physics_Object->x - 0.25f);
  EXPECT_FLOAT_EQ(tower->hand_pos.y, wall->physics_Object->y);
  // Tower and wall are in the same row with the wall to the right, so the direction is along +x
  // and the angle 0.
  EXPECT_FLOAT_EQ(tower->hand_angle, 0);
  EXPECT_EQ(std::count(game->repair_towers_visual_activity.begin(),
                       game->repair_towers_visual_activity.end(), tower),
            1);
}

TEST_F(Build_Repair, TowersAreWokenByTheirTeamsBuildingsOrByAnyDeathNearby) {
  VARS* tower = Finished(repair_Tower, cx, cy);
  // Placing a raw frame does not call the towers, so the tower is still idle when the first check
  // is made.
  VARS* work = Frame(wall_1, cx - 1, cy);  // something for it to do once awake
  auto active = [&] {
    return std::count(game->repair_Towers_in_Process.begin(), game->repair_Towers_in_Process.end(),
                      tower);
  };
  ASSERT_EQ(active(), 0);
  VARS* alien_frame = Frame(wall_1, cx + 1, cy, aliens_Team);
  game->Call_Repair_Towers(alien_frame, 1);
  EXPECT_EQ(active(), 0) << "another team's building does not wake it";
  // The area call carries no team, so the tower wakes even beside the alien frame. It still picks
  // the frame of its own team.
  game->Call_Repair_Towers_in_Area(cx + 1, cy, 1);
  EXPECT_EQ(active(), 1);
  EXPECT_EQ(tower->building_repairing_object, work);
  // Waking includes a choice, so the countdown to the next one starts from its full 10 ticks.
  EXPECT_EQ(tower->attack_items[0]->reload_Timer, 10);

  // One outside the neighbourhood is not reached; an unfinished tower never wakes.
  game->Repair_Tower_Turn_OFF(tower);
  // Four cells from the finished tower, one more than the three at which a tower still answers.
  // The unfinished tower placed next is right beside this frame and still must not wake.
  VARS* far_frame = Frame(wall_1, cx + 4, cy);
  Frame(repair_Tower, cx + 5, cy);
  game->Call_Repair_Towers(far_frame, 1);
  EXPECT_TRUE(game->repair_Towers_in_Process.empty());
}

TEST_F(Build_Repair, AnActiveTowerChoosesAgainOnceASecond) {
  VARS* tower = Finished(repair_Tower, cx, cy);
  VARS* frame = Frame(wall_1, cx + 1, cy);
  game->Call_Repair_Towers(frame, 1);
  ASSERT_EQ(tower->building_repairing_object, frame);
  // At 10% health this wall outranks the frame, so a new analysis is bound to change the target
  // and make itself visible.
  VARS* urgent = Finished(wall_1, cx - 1, cy, 0.1f);
  // Finishing wakes the towers with a forced analysis; undo that choice to
  // watch the countdown alone.
  tower->building_repairing_object = frame;
  // Ten calls at 100 ms each make the second. Nine bring the timer to 1 without a new choice; the
  // tenth lets it expire, picks the urgent wall and reloads it to 10.
  tower->attack_items[0]->reload_Timer = game->rate_of_fire_default[repair_Tower];
  for (int t = 0; t < 9; ++t) game->REPAIR_TOWERS();
  EXPECT_EQ(tower->building_repairing_object, frame);
  game->REPAIR_TOWERS();
  EXPECT_EQ(tower->building_repairing_object, urgent);
  EXPECT_EQ(tower->attack_items[0]->reload_Timer, 10);
}

TEST_F(Build_Repair, TheToolShowsItsGhostThenWorksOnTheHerosCell) {
  VARS* floor = Finished(floor_1, cx, cy, 0.5f);
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->pre_Try_to_Build_Repair(game->my_userid, x, y);
  ASSERT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, build_repair);
  EXPECT_EQ(view.Made_From("GUI/Build_Repair_Ghost").size(), 1u);
  EXPECT_EQ(hero->building_repairing_object, nullptr);
  // The first call only opened build mode and showed the ghost. The second, with the ghost up,
  // starts the work and closes the mode.
  game->pre_Try_to_Build_Repair(game->my_userid, x, y);
  EXPECT_EQ(hero->building_repairing_object, floor);
  EXPECT_FALSE(game->build_Mode);
  EXPECT_TRUE(view.Made_From("GUI/Build_Repair_Ghost").empty());
}

TEST_F(Build_Repair, OnlineTheToolSendsTheRequestAndTheHeroOnlyShowsTheWorkWhileThereIsMetal) {
  game->play_offline = false;
  // Without authority and with a connection set, this game acts as an online client: it sends
  // requests and leaves health and metal to the server.
  game->i_am_BRUMSERVER = false;
  game->room_connection = &multiplayer.connection;
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->pre_Try_to_Build_Repair(game->my_userid, x, y);
  game->pre_Try_to_Build_Repair(game->my_userid, x, y);
  ASSERT_EQ(multiplayer.connection.Count("br"), 1u);
  // The request carries the position and no target, so the choice between building and floor is
  // made on the server.
  EXPECT_EQ(multiplayer.connection.sent.back(), Message("br", x, y));

  VARS* wall = Frame(wall_1, cx, cy + 2);
  wall->health = 40;
  game->Start_Build_Repair(hero, wall);
  // Five is above the price of a tick, so the client keeps showing the work, yet the amount stays
  // at 5 because it does not pay.
  Set_Metal(5);
  hero->rotating_Angle = 0;
  game->BUILD_REPAIR();
  EXPECT_FLOAT_EQ(wall->health, 40) << "health comes only from the server";
  EXPECT_FLOAT_EQ(Metal(), 5);
  EXPECT_TRUE(hero->build_repair);
  // The hero is turned towards the wall; 57.29578 is 180 / pi and turns radians into degrees.
  EXPECT_NEAR(hero->rotating_Angle,
              std::atan2(wall->physics_Object->y - y, wall->physics_Object->x - x) * 57.29578f,
              1e-3);
  EXPECT_EQ(view.Current_State(base_building::Animator_of(hero)), "Build_Repair");
  // The client checks the metal itself, so the work and its animation end on the next tick without
  // a message from the server.
  Set_Metal(0);
  game->BUILD_REPAIR();
  EXPECT_FALSE(hero->build_repair);
  EXPECT_EQ(view.Current_State(base_building::Animator_of(hero)), "Idle");
}

TEST_F(Build_Repair, BarRedrawsAreQueuedOncePerRecord) {
  VARS* wall = Frame(wall_1, cx, cy);
  game->Start_Build_Repair(hero, wall);
  game->BUILD_REPAIR();
  // The tick above changed health and progress and so queued the wall already. These direct calls
  // are repeats and must not make the bars redraw twice.
  game->Write_HP_Changed_Object(wall);
  game->Write_Build_Progress_Changed_Unit(wall);
  EXPECT_EQ(std::count(game->hp_changed_objects.begin(), game->hp_changed_objects.end(), wall), 1);
  EXPECT_EQ(std::count(game->build_Progress_Changed_Units.begin(),
                       game->build_Progress_Changed_Units.end(), wall),
            1);
}

}  // namespace
