// Attacks, bullets and damage: armour and the minimum hit, experience
// credit, hitscan lines and the hit ring, shotgun fans, the launchers'
// blast, the exploding alien, the floor under a destroyed building, flames
// and burning, and reloading.
#include <cmath>

#include "fixture.h"

namespace {

class Combat : public Game_Fixture {
 protected:
  VARS* hero = nullptr;

  void SetUp() override {
    Enter_Offline_Game(5);  // a deposit-free mission map
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    game->night_Attack = false;
  }

  Physics_Object* Hero_Body() { return hero->physics_Object; }

  VARS* Mob(int type, float x, float y) {
    game->Spawn_MOB(type, 0, x, y, false);
    return game->created_object ? game->created_object->vars : nullptr;
  }

  // The per-tick rebuild of the cells' unit lists.
  void Index_Units() { game->Rebuild_Unit_Grid(); }

  Item* Give_Weapon(VARS* v, int type) {
    Item* w = game->Create_Item(type, 0);
    v->attack_items[0]->item = w;
    v->attack_items[0]->reload_Timer = 0;
    return w;
  }

  // One firing of every ready weapon of `a` at `t`.
  void Fire(VARS* a, VARS* t) {
    a->attack_target = t;
    game->attacking_Units = {a->physics_Object};
    game->ATTACK();
  }

  Item* Armour(float armor) {
    Item* c = game->New_Item();
    c->armor = armor;
    return c;
  }
};

// ----- damage, armour and credit -----

TEST_F(Combat, ArmourIsSubtractedAfterTheMultiplierAndAHitNeverDealsLessThanTenthOfAPoint) {
  struct Case {
    float buff, damage, armour, expected;
  };
  const Case cases[] = {
      {1, 5, 6, 0.1f},                // armour above the hit: the minimum
      {1, 5, 5, 0.1f},                // exactly cancelled: still the minimum
      {1, 5, 2, 3},    {2, 5, 6, 4},  // the multiplier applies before the armour
      {1, 5, 0, 5},
  };
  VARS* alien = Mob(slug_1, 10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buff " << c.buff << " armour " << c.armour);
    alien->damage_Buff = c.buff;
    hero->clothes = {Armour(c.armour), nullptr, nullptr, nullptr, nullptr};
    hero->health = 200;
    game->Cause_Damage_to_Unit(alien, hero, c.damage);
    EXPECT_NEAR(hero->health, 200 - c.expected, 1e-4);
  }
}

TEST_F(Combat, DamageWithoutAnAttackerIgnoresArmourHasNoMinimumAndCreditsNobody) {
  hero->clothes = {Armour(6), Armour(6), nullptr, nullptr, nullptr};
  hero->health = 100;
  game->Cause_Damage_to_Unit(nullptr, hero, 0.05f);
  EXPECT_NEAR(hero->health, 99.95f, 1e-4);
  game->Cause_Damage_to_Unit(nullptr, hero, 0);
  EXPECT_NEAR(hero->health, 99.95f, 1e-4);
  EXPECT_TRUE(hero->exp_VARS_script.empty());
  EXPECT_TRUE(hero->exp_damage.empty());
  // Still a health change the bars and the death step must see.
  EXPECT_NE(std::find(game->hp_changed_objects.begin(), game->hp_changed_objects.end(), hero),
            game->hp_changed_objects.end());
  EXPECT_NE(std::find(game->attacked_Units.begin(), game->attacked_Units.end(), Hero_Body()),
            game->attacked_Units.end());
}

TEST_F(Combat, FirstHitCreditIsCappedAtRemainingHealthAndLaterHitsAddInFull) {
  VARS* alien = Mob(slug_1, 10, 10);
  alien->health = 10;
  game->Cause_Damage_to_Unit(hero, alien, 30);
  ASSERT_EQ(alien->exp_VARS_script.size(), 1u);
  EXPECT_EQ(alien->exp_VARS_script[0], hero);
  EXPECT_FLOAT_EQ(alien->exp_damage[0], 10);
  EXPECT_TRUE(alien->dead);
  game->Cause_Damage_to_Unit(hero, alien, 7);
  ASSERT_EQ(alien->exp_damage.size(), 1u);
  EXPECT_FLOAT_EQ(alien->exp_damage[0], 17);
}

TEST_F(Combat, AnOwnerHittingAnAlreadyDeadVictimForTheFirstTimeEarnsNoCredit) {
  VARS* a = Mob(slug_1, 10, 10);
  VARS* b = Mob(slug_1, 12, 12);
  hero->health = 5;
  game->Cause_Damage_to_Unit(a, hero, 5);  // kills
  game->Cause_Damage_to_Unit(b, hero, 5);  // hits the corpse in the same tick
  ASSERT_EQ(hero->exp_damage.size(), 2u);
  EXPECT_FLOAT_EQ(hero->exp_damage[0], 5);
  EXPECT_FLOAT_EQ(hero->exp_damage[1], 0);
}

TEST_F(Combat, ABuildingsKillCreditsItsOwner) {
  VARS* turret =
      game->Spawn_Building(0, 20.25f, 20.25f, turret_1, humans_Team, 50, hero->index, hero, 0, 0);
  ASSERT_NE(turret, nullptr);
  VARS* alien = Mob(slug_2, 10, 10);
  game->Cause_Damage_to_Unit(turret, alien, 1);
  ASSERT_EQ(alien->exp_VARS_script.size(), 1u);
  EXPECT_EQ(alien->exp_VARS_script[0], hero);
}

// ----- the floor under a destroyed building -----

TEST_F(Combat, TheBlowThatDestroysABuildingPassesWhatIsLeftToTheFloorBelow) {
  float x = 20.25f, y = 20.25f;
  VARS* floor = game->Spawn_Floor(0, x, y, floor_1, humans_Team, 35, hero->index, hero, 0, 0);
  VARS* wall = game->Spawn_Building(0, x, y, wall_1, humans_Team, 10, hero->index, hero, 0, 0);
  ASSERT_NE(floor, nullptr);
  ASSERT_NE(wall, nullptr);
  VARS* alien = Mob(slug_1, 10, 10);
  game->Cause_Damage_to_Unit(alien, wall, 30);
  EXPECT_TRUE(wall->dead);
  EXPECT_FLOAT_EQ(floor->health, 15);  // 30 - 10 passed on, no armour, no minimum
  EXPECT_FALSE(floor->dead);
  EXPECT_TRUE(floor->exp_VARS_script.empty());
  // A second hit on the wreck in the same tick passes nothing more.
  game->Cause_Damage_to_Unit(alien, wall, 30);
  EXPECT_FLOAT_EQ(floor->health, 15);
}

// ----- hitscan -----

TEST_F(Combat, CollisionShapes) {
  Physics_Object* b = game->New_Physics_Object();
  b->x = 10;
  b->y = 10;
  struct Case {
    int form;
    float radius, px, py;
    bool hit;
  };
  const Case cases[] = {
      {circle, 0.2f, 10.1f, 10, false},   // inside a small circle does not count
      {circle, 0.2f, 10.5f, 10, true},    // between its edge and one unit out
      {circle, 0.2f, 10, 11, true},       // exactly one unit out
      {circle, 0.2f, 11.05f, 10, false},  // beyond one unit
      {circle, 1.5f, 11, 10, true},       // a large circle is hit inside
      {circle, 1.5f, 11.6f, 10, false},   {square, 0.25f, 10.25f, 9.75f, true},
      {square, 0.25f, 10.26f, 10, false}, {0, 5, 10, 10, false},  // no form, no hit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "form " << c.form << " r " << c.radius << " at " << c.px);
    b->rigid_body_form = c.form;
    b->radius = c.radius;
    EXPECT_EQ(game->Check_Collision_in_Unit(c.px, c.py, b), c.hit);
  }
}

TEST_F(Combat, ABulletStopsInTheHitRingOfTheFirstEnemyAndPassesFriends) {
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  // A friendly unit in the line, then a near and a far alien.
  game->Spawn_Player("friend", human_hero, 0, hx + 1, hy, false);
  VARS* near_alien = Mob(slug_1, hx + 2.5f, hy);
  VARS* far_alien = Mob(slug_1, hx + 4, hy);
  Index_Units();
  Item* pistol = Give_Weapon(hero, pistol_I);
  game->Bullet_Shot(hero, far_alien, far_alien->physics_Object->x, far_alien->physics_Object->y,
                    pistol, 0, 0, 0);
  EXPECT_FLOAT_EQ(near_alien->health, 50 - 5);
  EXPECT_FLOAT_EQ(far_alien->health, 50);
}

TEST_F(Combat, ABulletAimedCloserThanOneStepExaminesNothing) {
  Physics_Object* h = Hero_Body();
  VARS* alien = Mob(slug_1, h->x + 0.05f, h->y);
  Index_Units();
  Item* pistol = Give_Weapon(hero, pistol_I);
  game->Bullet_Shot(hero, alien, alien->physics_Object->x, alien->physics_Object->y, pistol, 0, 0,
                    0);
  EXPECT_FLOAT_EQ(alien->health, 50);
}

TEST_F(Combat, ShotsTowardTheMapsEdgeStopAtTheGrid) {
  // Standing in the corner cell and aiming far outside: the line leaves the
  // grid at once and nothing past it is examined (the sanitizer build would
  // catch an access outside the grid).
  Physics_Object* h = Hero_Body();
  h->x = 0.2f;
  h->y = 0.2f;
  Index_Units();
  Item* shotgun = Give_Weapon(hero, shotgun_I);
  for (float ax : {-30.0f, 0.2f, 30.0f})
    for (float ay : {-30.0f, 0.2f}) {
      game->Shotgun_Shot(hero, ax, ay, shotgun, 0);
      game->Bullet_Shot(hero, nullptr, ax, ay, shotgun, 0, 0, 0);
    }
  game->Bullet_Shot(hero, nullptr, INFINITY, NAN, shotgun, 0, 0, 0);
  EXPECT_FALSE(hero->dead);
}

// ----- the shotgun -----

TEST_F(Combat, EveryShotgunPelletHitsAndDealsTheFullDamageInAnyDirection) {
  // A target wider than one unit is hit inside its circle, so every pellet
  // of the fan lands, also along x, where the line has no finite slope.
  struct Case {
    const char* name;
    float dx, dy;
  };
  const Case cases[] = {{"right, same y", 3, 0},
                        {"left, same y", -3, 0},
                        {"up", 0, 3},
                        {"down-left", -2, -2},
                        {"shallow", 3, 0.4f}};
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  Item* shotgun = Give_Weapon(hero, shotgun_I);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARS* big = Mob(arachnid_3, hx + c.dx, hy + c.dy);
    big->physics_Object->radius = 1.5f;
    Index_Units();
    game->Shotgun_Shot(hero, hx + c.dx, hy + c.dy, shotgun, 0);
    EXPECT_FLOAT_EQ(big->health, 1000 - 6 * 6);
    game->Death(big->physics_Object);
  }
}

TEST_F(Combat, ANearerEnemyOnTheLineTakesThePellets) {
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  VARS* aimed = Mob(slug_3, hx + 4, hy);
  VARS* nearer = Mob(slug_3, hx + 2, hy);
  nearer->physics_Object->radius = 0.5f;
  Index_Units();
  Give_Weapon(hero, shotgun_I);
  Fire(hero, aimed);  // the attack step picks the shotgun's fan
  EXPECT_FLOAT_EQ(nearer->health, 200 - 6 * 6);
  EXPECT_FLOAT_EQ(aimed->health, 200);
}

// ----- the launchers -----

TEST_F(Combat, ALaunchedShellBurstsWhereItMeetsTheFirstEnemy) {
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  VARS* target = Mob(slug_3, hx + 3, hy);
  VARS* beside = Mob(slug_3, hx + 3, hy + 0.6f);
  VARS* far_off = Mob(slug_3, hx + 6, hy);
  Index_Units();
  Give_Weapon(hero, grenade_launcher_I);
  Fire(hero, target);
  EXPECT_FLOAT_EQ(target->health, 200 - 50);
  EXPECT_FLOAT_EQ(beside->health, 200 - 50);
  EXPECT_FLOAT_EQ(far_off->health, 200);
  // The weapon waits its reload like any other.
  EXPECT_EQ(hero->attack_items[0]->reload_Timer, 15);
}

TEST_F(Combat, TheBlastRadiusOfEachLauncher) {
  struct Case {
    int weapon;
    float radius, damage;
  };
  const Case cases[] = {{grenade_launcher_I, 1.0f, 50}, {rocket_launcher_I, 1.5f, 60}};
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    // An aim point with nothing on the line: the shell bursts there. Aliens
    // of radius 0.24 stand off the line, just inside and just outside.
    float ax = hx + 3, ay = hy;
    VARS* inside = Mob(slug_3, ax, ay + c.radius + 0.1f);
    VARS* outside = Mob(slug_3, ax, ay - c.radius - 0.35f);
    Index_Units();
    Item* w = Give_Weapon(hero, c.weapon);
    game->Launcher_Shot(hero, ax, ay, w, 0, c.radius);
    EXPECT_FLOAT_EQ(inside->health, 200 - c.damage);
    EXPECT_FLOAT_EQ(outside->health, 200);
    // The shooter is credited for what the blast dealt.
    ASSERT_EQ(inside->exp_VARS_script.size(), 1u);
    EXPECT_EQ(inside->exp_VARS_script[0], hero);
    EXPECT_FLOAT_EQ(inside->exp_damage[0], c.damage);
    game->Death(inside->physics_Object);
    game->Death(outside->physics_Object);
  }
}

TEST_F(Combat, AreaDamageSparesItsOwnTeamAndFloorsUnderBuildings) {
  float x = 20.25f, y = 20.25f;
  VARS* bare_floor = game->Spawn_Floor(0, x + 0.5f, y, floor_1, aliens_Team, 35, 0, nullptr, 0, 0);
  VARS* covered_floor = game->Spawn_Floor(0, x, y, floor_1, aliens_Team, 35, 0, nullptr, 0, 0);
  VARS* wall = game->Spawn_Building(0, x, y, wall_3, aliens_Team, 500, 0, nullptr, 0, 0);
  VARS* own_floor =
      game->Spawn_Floor(0, x, y + 0.5f, floor_1, humans_Team, 35, hero->index, hero, 0, 0);
  ASSERT_TRUE(bare_floor && covered_floor && wall && own_floor);
  game->Area_Damage(x + 0.25f, y + 0.25f, nullptr, humans_Team, 1.0f, 20);
  EXPECT_FLOAT_EQ(bare_floor->health, 15);
  EXPECT_FLOAT_EQ(covered_floor->health, 35);
  EXPECT_FLOAT_EQ(wall->health, 480);
  EXPECT_FLOAT_EQ(own_floor->health, 35);
}

// ----- the exploding alien -----

TEST_F(Combat, TheExplodingAlienDestroysItselfAndHurtsOnlyEnemiesAndUncoveredFloors) {
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  VARS* bomber = Mob(corrosid_1, hx + 0.3f, hy);
  VARS* other_alien = Mob(slug_1, hx + 0.3f, hy + 0.3f);
  // Floors of the heroes: one bare, one under a wall, both within reach.
  float cell = game->map_cell_size;
  float bx = std::floor((hx + 0.3f) / cell) * cell, by = std::floor(hy / cell) * cell;
  VARS* bare = game->Spawn_Floor(0, bx + 0.25f, by + 0.25f, floor_1, humans_Team, 35, hero->index,
                                 hero, 0, 0);
  VARS* covered = game->Spawn_Floor(0, bx + 0.25f, by - 0.25f, floor_1, humans_Team, 35,
                                    hero->index, hero, 0, 0);
  VARS* wall = game->Spawn_Building(0, bx + 0.25f, by - 0.25f, wall_3, humans_Team, 500,
                                    hero->index, hero, 0, 0);
  ASSERT_TRUE(bare && covered && wall);
  Index_Units();
  Fire(bomber, hero);
  EXPECT_TRUE(bomber->dead);
  EXPECT_FLOAT_EQ(hero->health, 200 - 50);
  EXPECT_FLOAT_EQ(other_alien->health, 50);
  EXPECT_TRUE(bare->dead);
  EXPECT_FLOAT_EQ(covered->health, 35);
  EXPECT_FLOAT_EQ(wall->health, 450);
  // Shot again in the same tick, the wreck does not explode a second time.
  game->Cause_Damage_to_Unit(hero, bomber, 5);
  EXPECT_FLOAT_EQ(hero->health, 200 - 50);
}

// ----- flames and burning -----

TEST_F(Combat, RepeatedFlamesRaiseTheBurnAndLengthenIt) {
  VARS* turret =
      game->Spawn_Building(0, 20.25f, 20.25f, turret_3, humans_Team, 300, hero->index, hero, 0, 0);
  ASSERT_NE(turret, nullptr);
  VARS* alien = Mob(slug_3, 10, 10);
  game->Set_Afire(turret, alien);
  EXPECT_FLOAT_EQ(alien->fire_On_Me_Damage, 0.1f);
  EXPECT_EQ(alien->fire_On_Me_Time, 3);
  game->BURN();
  EXPECT_NEAR(alien->health, 200 - 0.1f, 1e-4);
  EXPECT_EQ(alien->fire_On_Me_Time, 2);
  game->Set_Afire(turret, alien);  // still burning: +0.025 per tick, +3 ticks
  EXPECT_NEAR(alien->fire_On_Me_Damage, 0.125f, 1e-6);
  EXPECT_EQ(alien->fire_On_Me_Time, 5);
  for (int i = 0; i < 5; ++i) game->BURN();
  EXPECT_NEAR(alien->health, 200 - 0.1f - 5 * 0.125f, 1e-4);
  EXPECT_TRUE(alien->exp_VARS_script.empty());  // burning credits nobody
  // The burn has run out: one more step ends it.
  EXPECT_EQ(game->burning_Units.size(), 1u);
  game->BURN();
  EXPECT_TRUE(game->burning_Units.empty());
  EXPECT_EQ(alien->fire_On_Me_Time, 0);
  EXPECT_FLOAT_EQ(alien->fire_On_Me_Damage, 0);
  EXPECT_NEAR(alien->health, 200 - 0.1f - 5 * 0.125f, 1e-4);
}

TEST_F(Combat, AFlameTurretSetsEnemiesAheadOnFireButNotFriends) {
  Physics_Object* h = Hero_Body();
  float hx = h->x, hy = h->y;
  VARS* turret = game->Spawn_Building(0, hx - 1.25f, hy + 3.25f, turret_3, humans_Team, 300,
                                      hero->index, hero, 0, 0);
  ASSERT_NE(turret, nullptr);
  turret->finished = true;
  float tx = turret->physics_Object->x, ty = turret->physics_Object->y;
  VARS* alien = Mob(slug_3, tx + 1, ty);
  VARS* behind = Mob(slug_3, tx - 1.5f, ty);
  game->Spawn_Player("friend", human_hero, 0, tx + 0.9f, ty + 0.2f, false);
  VARS* friend_hero = game->created_object->vars;
  Index_Units();
  Fire(turret, alien);
  EXPECT_GT(alien->fire_On_Me_Time, 0);
  EXPECT_EQ(behind->fire_On_Me_Time, 0);
  EXPECT_EQ(friend_hero->fire_On_Me_Time, 0);
  // The burn effect is on the alien's view.
  ASSERT_NE(alien->burn, 0u);
  EXPECT_EQ(view.Get(alien->burn)->asset, "Effects/Burn");
}

TEST_F(Combat, TheHerosFlamethrowerBurnsASlugToDeath) {
  Give_Weapon(hero, flamethrower_I);
  Physics_Object* h = Hero_Body();
  VARS* slug = Mob(slug_1, h->x + 1, h->y);
  ASSERT_NE(slug, nullptr);
  int ticks = 0;
  for (; ticks < 600 && !slug->dead; ++ticks) {
    Index_Units();
    hero->attack_items[0]->reload_Timer = 0;
    Fire(hero, slug);
    game->BURN();
  }
  EXPECT_TRUE(slug->dead) << "health left " << slug->health;
  EXPECT_LT(ticks, 200);  // a held flame kills within 20 s
}

// ----- reloading -----

TEST_F(Combat, AWeaponFiresOnceEveryRateOfFireTicks) {
  VARS* alien = Mob(slug_1, 10, 10);
  alien->health = 1000;
  hero->attack_items[0]->item = nullptr;
  // A claw of rate 9 next to the hero: three blows in 27 ticks.
  Physics_Object* h = Hero_Body();
  alien->physics_Object->x = h->x + 0.5f;
  alien->physics_Object->y = h->y;
  hero->health = 1000;
  for (int tick = 0; tick < 27; ++tick) {
    Fire(alien, hero);
    game->RELOAD();
  }
  EXPECT_FLOAT_EQ(hero->health, 1000 - 3 * 3);
  EXPECT_EQ(alien->attack_items[0]->reload_Timer, 0);
  // Once nothing counts down any more, the body leaves the reloading list.
  game->RELOAD();
  EXPECT_TRUE(game->reloading_Units.empty());
}

TEST_F(Combat, ATargetOutOfReachIsNotAttacked) {
  Physics_Object* h = Hero_Body();
  VARS* alien = Mob(slug_1, h->x + 1.0f, h->y);  // claw range 1, hero radius 0.25
  Fire(alien, hero);
  EXPECT_FLOAT_EQ(hero->health, 200);
  EXPECT_EQ(alien->attack_items[0]->reload_Timer, 0);
}

}  // namespace
