// Hunger and regeneration: food drops every half second (twice as fast
// while busy), starvation takes a thousandth of health and energy per step,
// and hurt heroes heal every five seconds.
#include "fixture.h"

namespace {

// The tests set the hero's food, health and activity by hand and call the half-second and
// five-second timers directly, so each call is exactly one step.
class Hunger : public Game_Fixture {
 protected:
  VARS* hero = nullptr;

  void SetUp() override {
    Enter_Offline_Game(5);
    hero = game->my_VARS;
    ASSERT_NE(hero, nullptr);
    // Timer_5s also sends night waves; daylight keeps aliens out of these tests.
    game->night_Attack = false;
  }
};

TEST_F(Hunger, FoodDropsFasterWhileWalkingOrBuilding) {
  struct Case {
    const char* name;
    bool moving, building;
    float food_after_ten;
  };
  // A step costs 0.05 food at rest, so ten take 0.5, and 0.1 when busy. Walking and building
  // together still cost 0.1: the doubling does not add up.
  const Case cases[] = {{"standing", false, false, 99.5f},
                        {"walking", true, false, 99.0f},
                        {"building", false, true, 99.0f},
                        {"walking and building", true, true, 99.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hero->food = 100;
    hero->moving = c.moving;
    hero->build_repair = c.building;
    for (int i = 0; i < 10; ++i) game->Timer_500ms();
    EXPECT_NEAR(hero->food, c.food_after_ten, 1e-3);
    EXPECT_FLOAT_EQ(hero->health, 200);
  }
}

TEST_F(Hunger, AFullHeroStartsStarvingAfterAThousandSecondsStandingStill) {
  hero->food = 100;
  int steps = 0;
  // The step limit ends the loop even if food stopped falling.
  while (hero->food > 0 && steps < 5000) {
    game->Timer_500ms();
    ++steps;
  }
  // 2000 steps of 0.05, give or take the rounding of the float sum.
  EXPECT_NEAR(steps, 2000, 2);
  // The step that empties the food costs no health yet; starvation starts with the next one.
  EXPECT_FLOAT_EQ(hero->health, 200);
}

TEST_F(Hunger, StarvationTakesAThousandthOfMaximumHealthAndEnergyPerStep) {
  struct Case {
    const char* name;
    bool moving;
    float armour, health_loss, energy_loss;
  };
  // At rest a step takes 200/1000 = 0.2 health and 100/1000 = 0.1 energy, and walking doubles
  // both. The last case repeats the walking figures with 50 armour.
  const Case cases[] = {{"standing", false, 0, 0.2f, 0.1f},
                        {"walking", true, 0, 0.4f, 0.2f},
                        {"armour does not help", true, 50, 0.4f, 0.2f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item* armour = game->New_Item();
    armour->armor = c.armour;
    hero->clothes = {armour, nullptr, nullptr, nullptr, nullptr};
    hero->food = 0;
    hero->health = 200;
    hero->energy = 100;
    hero->moving = c.moving;
    game->Timer_500ms();
    EXPECT_NEAR(hero->health, 200 - c.health_loss, 1e-4);
    EXPECT_NEAR(hero->energy, 100 - c.energy_loss, 1e-4);
    EXPECT_FLOAT_EQ(hero->food, 0);
    // Starvation leaves no entry here.
    EXPECT_TRUE(hero->exp_VARS_script.empty());
  }
}

TEST_F(Hunger, AStarvingHeroDiesThroughTheDeathStep) {
  hero->food = 0;
  // Less than the 0.2 a starving step takes, so one call kills. The timer only marks the hero
  // dead; the defeat window is checked after DEATH.
  hero->health = 0.1f;
  game->Timer_500ms();
  EXPECT_TRUE(hero->dead);
  game->DEATH();
  EXPECT_NE(game->defeat_Window, 0u);
}

TEST_F(Hunger, RegenerationHealsHurtHeroesUpToTheirMaximum) {
  hero->health_Regeneration = 1.5f;
  hero->health = 150;
  game->hp_changed_objects.clear();
  game->Timer_5s();
  EXPECT_FLOAT_EQ(hero->health, 151.5f);
  EXPECT_EQ(game->hp_changed_objects, VARS_List{hero});

  // 199.5 + 1.5 would be 201, so this step must stop at the maximum.
  hero->health = 199.5f;
  game->Timer_5s();
  EXPECT_FLOAT_EQ(hero->health, 200);

  // At full health nothing is queued for a redraw.
  game->hp_changed_objects.clear();
  game->Timer_5s();
  EXPECT_TRUE(game->hp_changed_objects.empty());
}

TEST_F(Hunger, TheDeadNeitherHungerNorHeal) {
  hero->dead = true;
  // Both values lie between empty and full, so either hunger or healing would visibly change them.
  hero->food = 50;
  hero->health = 10;
  game->Timer_500ms();
  game->Timer_5s();
  EXPECT_FLOAT_EQ(hero->food, 50);
  EXPECT_FLOAT_EQ(hero->health, 10);
}

// On a client health stays at 150, while one hunger step still takes food from 50 to 49.95.
TEST_F(Hunger, OnlyTheAuthoritativeSideRegenerates) {
  game->i_am_BRUMSERVER = false;
  hero->health = 150;
  hero->food = 50;
  game->Timer_5s();
  game->Timer_500ms();
  EXPECT_FLOAT_EQ(hero->health, 150);
  EXPECT_NEAR(hero->food, 49.95f, 1e-4);  // hunger runs on a client too
}

}  // namespace
