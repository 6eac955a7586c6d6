// Death, experience and respawn: sharing out experience, levels, what a
// death removes and leaves behind (meat, cleared cells), the hero's defeat
// and restart.
#include <algorithm>

#include "fixture.h"

namespace {

// Plays out deaths in an offline game and reads the results straight from the game's lists, the
// units' fields and the view. The fixture enters map code 5, keeps the local hero at hand and
// spawns opponents and a second hero through the game's own calls. A lethal blow goes through one
// helper that applies damage, runs the death step and then clears the combat lists, so credit from
// earlier blows is still there when experience is paid. Values are often moved off their defaults
// first, so that a reset or a payout can be told from a field nobody touched.
class Death_Test : public Game_Fixture {
 protected:
  VARS* hero = nullptr;

  void SetUp() override {
    Enter_Offline_Game(5);
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    game->night_Attack = false;
  }

  // The spawn call hands its result over through created_object, so the pointer is picked up at
  // once, before another spawn can replace it. Null means that no object was made.
  VARS* Mob(int type, float x, float y) {
    game->Spawn_MOB(type, 0, x, y, false);
    return game->created_object ? game->created_object->vars : nullptr;
  }

  VARS* Second_Hero(float x, float y) {
    game->Spawn_Player("second", human_hero, 0, x, y, false);
    return game->created_object->vars;
  }

  // Lowers health as the attack step would, then runs the death step.
  void Hit_And_Die(VARS* attacker, VARS* victim, float damage) {
    // The order matters: DEATH acts on the health this blow has just lowered, and the combat lists
    // are cleared only after it has run.
    game->Cause_Damage_to_Unit(attacker, victim, damage);
    game->DEATH();
    game->Clear_Combat_Lists();
  }

  // Compares addresses and never reads through them. A unit's VARS and its Physics_Object are
  // listed separately, so a death has to be checked with both pointers.
  template <class T>
  static bool Has(const std::vector<T*>& list, const T* x) {
    return std::find(list.begin(), list.end(), x) != list.end();
  }
};

TEST_F(Death_Test, ExperienceIsSharedByCreditedDamage) {
  VARS* other = Second_Hero(10, 10);
  VARS* alien = Mob(slug_2, 12, 12);
  alien->exp_Cost = 2;
  alien->health = 40;
  // No death step follows this blow. It leaves 10 of 40 health, so both attackers have credit on
  // record when the alien dies.
  game->Cause_Damage_to_Unit(hero, alien, 30);
  Hit_And_Die(other, alien, 10);
  // Shares follow damage dealt: 30 of 40 earns 2 * 30 / 40 = 1.5, and the last 10 earns 2 * 10 /
  // 40 = 0.5.
  EXPECT_FLOAT_EQ(hero->experience, 1.5f);
  EXPECT_FLOAT_EQ(other->experience, 0.5f);
}

TEST_F(Death_Test, ADeadCreditedHeroLosesItsShare) {
  VARS* other = Second_Hero(10, 10);
  VARS* alien = Mob(slug_2, 12, 12);
  alien->exp_Cost = 2;
  alien->health = 40;
  game->Cause_Damage_to_Unit(other, alien, 30);
  // The flag is set by hand, so the credit for 30 damage stays on record while its owner counts as
  // dead.
  other->dead = true;
  Hit_And_Die(hero, alien, 10);
  // The fallen hero's 1.5 is not handed on: the killer still gets only his own 10 of 40, which is
  // 0.5.
  EXPECT_FLOAT_EQ(hero->experience, 0.5f);
  EXPECT_FLOAT_EQ(other->experience, 0);
}

TEST_F(Death_Test, AKillGivesAtMostOneLevelAndTheNextGainRaisesTheNext) {
  VARS* big = Mob(arachnid_3, 12, 12);  // worth 50
  // 100 lies past both the first threshold of 50 and the second of 80, so a loop over thresholds
  // would give two levels here.
  big->exp_Cost = 100;
  Hit_And_Die(hero, big, 5000);
  // The 5000 damage does not inflate the reward; the whole payout is exp_Cost, 100.
  EXPECT_FLOAT_EQ(hero->experience, 100);
  EXPECT_EQ(hero->level, 1);
  EXPECT_FLOAT_EQ(hero->this_Level_Exp, 50);
  EXPECT_FLOAT_EQ(hero->next_Level_Exp, 80);
  EXPECT_FLOAT_EQ(hero->health_MAX, 225);
  EXPECT_FLOAT_EQ(hero->health_Regeneration, 1.5f);
  EXPECT_FLOAT_EQ(hero->building_Limit, 28 + 15);
  EXPECT_NEAR(hero->speed, 0.11f, 1e-6);

  VARS* small = Mob(slug_1, 12, 12);
  // The hero already holds more than the 80 he needs, so a small gain is enough to set off the
  // level held back before.
  Hit_And_Die(hero, small, 5000);
  EXPECT_EQ(hero->level, 2);
  EXPECT_FLOAT_EQ(hero->next_Level_Exp, 140);
}

TEST_F(Death_Test, ATurretKillCreditsTheHeroWhoBuiltIt) {
  VARS* turret =
      game->Spawn_Building(0, 20.25f, 20.25f, turret_1, humans_Team, 50, hero->index, hero, 0, 0);
  ASSERT_NE(turret, nullptr);
  VARS* alien = Mob(raptor_2, 12, 12);  // worth 8
  // The turret is the attacker, yet the whole 8 goes to the hero passed as its owner when it was
  // spawned.
  Hit_And_Die(turret, alien, 500);
  EXPECT_FLOAT_EQ(hero->experience, 8);
  EXPECT_FLOAT_EQ(turret->experience, 0);
}

TEST_F(Death_Test, ADeadAlienLeavesMeatWorthItsExperienceAndLeavesEveryList) {
  // Neither coordinate is a cell's corner or middle, so the checks below would notice meat that
  // was snapped to the grid.
  VARS* alien = Mob(raptor_3, 12.3f, 11.7f);  // worth 16
  // The body is fetched before the kill because half of the lists hold bodies rather than VARS.
  Physics_Object* body = alien->physics_Object;
  size_t items_before = game->items_DATA.size();
  Hit_And_Die(hero, alien, 500);
  ASSERT_EQ(game->items_DATA.size(), items_before + 1);
  Item* meat = game->items_DATA.back();
  EXPECT_EQ(meat->type, meat_R);
  EXPECT_FLOAT_EQ(meat->amount, 16);
  EXPECT_FLOAT_EQ(meat->x, 12.3f);
  EXPECT_FLOAT_EQ(meat->y, 11.7f);
  EXPECT_FALSE(Has(game->all_Units_DATA, alien));
  EXPECT_FALSE(Has(game->mobs_DATA, alien));
  EXPECT_FALSE(Has(game->melee_AI, body));
  EXPECT_FALSE(Has(game->all_ground_Units_DATA, body));
  EXPECT_FALSE(Has(game->ground_Units_DATA_2, body));
  EXPECT_FALSE(Has(game->attack_able_objects, body));
  EXPECT_FALSE(Has(game->vision_able_objects, body));
  // The id lists run parallel to the object lists, so a removal has to shorten both or their
  // entries no longer match.
  EXPECT_EQ(game->mobs_id_DATA.size(), game->mobs_DATA.size());
  EXPECT_EQ(game->attack_able_objects_id.size(), game->attack_able_objects.size());
  EXPECT_EQ(alien->view_Object, 0u);
  // A second death order for the same id changes nothing.
  game->Death_by_id(alien->index);
  EXPECT_EQ(game->items_DATA.size(), items_before + 1);
}

TEST_F(Death_Test, ADestroyedBuildingClearsItsCellAndItsOwnersCount) {
  float x = 20.25f, y = 20.25f;
  // An unfinished turret: worth experience once built, nothing before.
  VARS* wall = game->Spawn_Building(0, x, y, turret_1, humans_Team, 100, hero->index, hero, 0, 0);
  ASSERT_NE(wall, nullptr);
  ASSERT_GT(wall->exp_Cost, 0);
  ASSERT_FALSE(wall->finished);
  // Gives the building a share of the limit, so that the owner's total has something to fall from
  // when it is checked against 0.
  wall->takes_up_Limit = 1.5f;
  hero->my_buildings = {wall};
  game->Calculate_Takes_Up_Building_Limit(hero);
  // The cell is noted before the blow, while the building still stands.
  int cx = wall->object_on_Map_X[0], cy = wall->object_on_Map_Y[0];
  VARS* alien = Mob(slug_1, 12, 12);
  float exp_before = alien->experience;
  Hit_And_Die(alien, wall, 500);
  // The cell must let go of the building, or it would go on counting as occupied.
  EXPECT_EQ(game->map(cx, cy).building, nullptr);
  EXPECT_TRUE(hero->my_buildings.empty());
  EXPECT_FLOAT_EQ(hero->takes_up_Limit, 0);
  EXPECT_FALSE(Has(game->buildings_DATA, wall));
  EXPECT_EQ(game->buildings_id_DATA.size(), game->buildings_DATA.size());
  EXPECT_FALSE(Has(game->solids_DATA_1, wall->physics_Object));
  EXPECT_FALSE(view.Made_From("Effects/Tech_Explosion").empty());
  // The building has a positive exp_Cost but was never finished, so its destroyer gains nothing.
  EXPECT_FLOAT_EQ(alien->experience, exp_before);
}

TEST_F(Death_Test, AKilledHeroStaysOnRecordAndOpensTheDefeatWindow) {
  Physics_Object* body = hero->physics_Object;
  VARS* alien = Mob(slug_1, 12, 12);
  game->Booster_Window_Create();
  ASSERT_NE(game->booster_Window, 0u);
  // The handle is copied because the game's own field may change when the window closes.
  View booster = game->booster_Window;
  Hit_And_Die(alien, hero, 500);
  EXPECT_TRUE(hero->dead);
  EXPECT_FALSE(view.Exists(booster) && view.Active(booster)) << "the booster window closed";
  // Unlike an alien, a hero keeps his VARS in the unit and player lists; only his body leaves the
  // lists used for movement and targeting.
  EXPECT_TRUE(Has(game->all_Units_DATA, hero));
  EXPECT_TRUE(Has(game->players_DATA, hero));
  EXPECT_FALSE(Has(game->all_ground_Units_DATA, body));
  EXPECT_FALSE(Has(game->attack_able_objects, body));
  EXPECT_NE(hero->view_Object, 0u);
  EXPECT_NE(game->defeat_Window, 0u);
  EXPECT_FALSE(view.Made_From("Effects/Death_Skull").empty());
  // The killer earned the hero's worth.
  EXPECT_FLOAT_EQ(alien->experience, 10);
}

TEST_F(Death_Test, RestartStartsTheHeroOverAtTheCentreAndKeepsHisBuildings) {
  float x = 20.25f, y = 20.25f;
  VARS* wall = game->Spawn_Building(0, x, y, wall_1, humans_Team, 100, hero->index, hero, 0, 0);
  ASSERT_NE(wall, nullptr);
  hero->my_buildings = {wall};
  VARS* big = Mob(arachnid_3, 12, 12);
  Hit_And_Die(hero, big, 5000);
  ASSERT_EQ(hero->level, 1);
  // Iron, position and food are moved away from their starting values, so the checks after
  // Try_Again prove a real reset.
  game->Add_Inventory_Value(hero, iron_R, -450);
  hero->physics_Object->x = 3;
  hero->physics_Object->y = 4;
  hero->food = 10;

  VARS* alien = Mob(slug_1, 12, 12);
  Hit_And_Die(alien, hero, 5000);
  ASSERT_TRUE(hero->dead);
  game->Try_Again();

  EXPECT_FALSE(hero->dead);
  EXPECT_EQ(hero->level, 0);
  EXPECT_FLOAT_EQ(hero->experience, 0);
  EXPECT_FLOAT_EQ(hero->health, 200);
  EXPECT_FLOAT_EQ(hero->health_MAX, 200);
  EXPECT_FLOAT_EQ(hero->food, 100);
  EXPECT_FLOAT_EQ(hero->next_Level_Exp, 50);
  EXPECT_FLOAT_EQ(hero->next_Level_Exp_Addition_Base, 50);
  EXPECT_FLOAT_EQ(hero->building_Limit, 28);
  EXPECT_FLOAT_EQ(game->Get_Inventory_Value(hero, iron_R), 600);
  EXPECT_FLOAT_EQ(hero->physics_Object->x, game->map_center_X);
  EXPECT_FLOAT_EQ(hero->physics_Object->y, game->map_center_Y);
  EXPECT_TRUE(Has(game->all_ground_Units_DATA, hero->physics_Object));
  EXPECT_TRUE(Has(game->attack_able_objects, hero->physics_Object));
  EXPECT_TRUE(Has(game->ground_Units_DATA_1, hero->physics_Object));
  // He never left this list when he died, so a restart that simply added him again would list him
  // twice.
  EXPECT_EQ(std::count(game->all_Units_DATA.begin(), game->all_Units_DATA.end(), hero), 1);
  EXPECT_EQ(hero->my_buildings.size(), 1u);
  EXPECT_TRUE(Has(game->buildings_DATA, wall));
  EXPECT_EQ(game->defeat_Window, 0u);
}

TEST_F(Death_Test, RespawnKeepingStatsRefillsOnlyHealthFoodAndEnergy) {
  VARS* big = Mob(arachnid_3, 12, 12);
  Hit_And_Die(hero, big, 5000);
  float exp = hero->experience;
  int level = hero->level;
  VARS* alien = Mob(slug_1, 12, 12);
  hero->food = 3;
  Hit_And_Die(alien, hero, 5000);
  // True keeps level and experience, so both are compared with the values saved before the death.
  game->Player_Respawn(hero->index, true);
  EXPECT_FALSE(hero->dead);
  EXPECT_FLOAT_EQ(hero->health, hero->health_MAX);
  EXPECT_FLOAT_EQ(hero->food, hero->food_MAX);
  EXPECT_FLOAT_EQ(hero->experience, exp);
  EXPECT_EQ(hero->level, level);
  // A living hero is not respawned.
  hero->physics_Object->x = 3;
  game->Player_Respawn(hero->index, false);
  // A restart puts the hero at the map centre, so x still being 3 shows that the call did nothing.
  EXPECT_FLOAT_EQ(hero->physics_Object->x, 3);
  EXPECT_EQ(hero->level, level);
}

TEST_F(Death_Test, ARespawnedHeroIsProtectedForFiveSecondsAndItShows) {
  VARS* alien = Mob(slug_1, 12, 12);
  Hit_And_Die(alien, hero, 5000);
  game->Try_Again();
  ASSERT_FALSE(hero->dead);
  View glow = view.Child(hero->view_Object, "glow");
  ASSERT_NE(glow, 0u);
  EXPECT_TRUE(view.Active(glow));
  EXPECT_EQ(game->chat_messages.size(), 1u) << "and a notice says so";
  // Nothing harms him through the first 50 ticks, not even a burn.
  game->Set_Afire(alien, hero);
  // Hit_And_Die runs DEATH once per round, so 49 rounds use up 49 ticks and leave the last one for
  // the separate call below.
  for (int tick = 0; tick < 49; ++tick) {
    Hit_And_Die(alien, hero, 5000);
    game->BURN();
    ASSERT_FALSE(hero->dead) << "tick " << tick;
  }
  // Full health shows that the damage itself was blocked, not just the death.
  EXPECT_FLOAT_EQ(hero->health, hero->health_MAX);
  EXPECT_TRUE(view.Active(glow));
  game->DEATH();  // the fiftieth tick ends it
  EXPECT_FALSE(view.Active(glow));
  Hit_And_Die(alien, hero, 5000);
  EXPECT_TRUE(hero->dead);
}

TEST_F(Death_Test, CleanUpDropsOnlyEmptyEntries) {
  // Empty entries stand at both ends and side by side in the middle, where a loop that erases and
  // then steps on would skip one. The repeated hero must stay, since duplicates are not removed.
  VARS_List list = {nullptr, hero, nullptr, nullptr, hero, nullptr};
  GAME::Clean_Up_List_VARS(list);
  EXPECT_EQ(list, (VARS_List{hero, hero}));
}

}  // namespace
