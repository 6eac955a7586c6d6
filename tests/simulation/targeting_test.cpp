// Targeting: the melee chase target, the walk toward it, and the attack
// target search with its pruning and tie rules.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "simulation/physics_oracle.h"

namespace {

using sim_scene::Building;
using sim_scene::Unit;

// Base for the tests below. The helpers build units and also put them in the lists that the
// searches read, so a test that makes a unit directly with Unit must register it itself if a
// search has to find it through those lists.
class Targeting : public Game_Fixture {
 protected:
  // Bound while the fixture is constructed, before SetUp runs, so game must already point at a
  // world once the base constructor is done.
  GAME& g = *game;
  void SetUp() override { sim_scene::Square_Map(g, 100); }
  // The vars pointer and its index go into two parallel lists, which have to stay in step. The
  // chase search finds heroes through players_DATA, so they need not be in the alien's vision
  // list.
  Physics_Object* Hero(float x, float y) {
    Physics_Object* b = Unit(g, x, y, 0.25f, 100, humans_Team);
    b->vars->player_Control = true;
    b->vars->attack_Type = range_AT;
    g.players_DATA.push_back(b->vars);
    g.players_id_DATA.push_back(b->vars->index);
    return b;
  }
  // Registers the alien in melee_AI and melee_AI_id together, for the chase step that takes no
  // argument and so must find its units itself.
  Physics_Object* Alien(float x, float y, float radius = 0.2f) {
    Physics_Object* b = Unit(g, x, y, radius, 10, aliens_Team);
    b->vars->attack_Type = melee_AT;
    g.melee_AI.push_back(b);
    g.melee_AI_id.push_back(b->vars->index);
    return b;
  }
  // Takes world coordinates but places by grid cell of 0.5, truncated: 20.3 / 0.5 = 40.6 gives
  // cell 40. The shaft therefore need not stand exactly at the point passed in.
  Physics_Object* Shaft(float x, float y) {
    Physics_Object* b = Building(g, static_cast<int>(x / 0.5f), static_cast<int>(y / 0.5f), 0.25f,
                                 humans_Team, gathering_BT);
    g.shafts_DATA.push_back(b->vars);
    return b;
  }
  // Appends a slot, so calling it twice gives a unit two weapons. The range sits on the item, not
  // on the slot.
  Attack_Item* Arm(VARS* v, float range) {
    Attack_Item* slot = g.New_Attack_Item();
    slot->item = g.New_Item();
    slot->item->attack_Range = range;
    v->attack_items.push_back(slot);
    return slot;
  }
  // Counts entries instead of testing for presence, so a unit listed twice shows up as 2.
  size_t Attacking(Physics_Object* b) {
    return std::count(g.attacking_Units.begin(), g.attacking_Units.end(), b);
  }
};

TEST_F(Targeting, NoLivingEnemyMeansNoChaseAndNoWalk) {
  Physics_Object* dead = Hero(10, 10);
  dead->vars->dead = true;
  Physics_Object* alien = Alien(20, 20);
  g.Melee_AI_Search_Chasing_Target(alien);
  EXPECT_EQ(alien->vars->chase_target, nullptr);
  g.Melee_AI_Chasing_Target();
  EXPECT_FALSE(alien->vars->moving);
  g.PHYSICS();
  EXPECT_EQ(alien->x, 20.0f);
}

TEST_F(Targeting, ChaseTakesTheNearestLivingEnemyWithListOrderTies) {
  Physics_Object* far = Hero(30, 20);
  Physics_Object* tie_a = Hero(20, 25);
  Physics_Object* tie_b = Hero(25, 20);  // as far as tie_a from the alien
  Physics_Object* dead_near = Hero(21, 20);
  dead_near->vars->dead = true;
  // The closest of all at 0.5, and placed in players_DATA on purpose: only a team check can keep
  // the alien from chasing it.
  Physics_Object* own_team = Unit(g, 20.5f, 20, 0.2f, 10, aliens_Team);
  g.players_DATA.push_back(own_team->vars);
  Physics_Object* alien = Alien(20, 20);

  g.Melee_AI_Search_Chasing_Target(alien);
  EXPECT_EQ(alien->vars->chase_target, tie_a->vars) << "none held: the first met wins";

  alien->vars->chase_target = tie_b->vars;
  g.Melee_AI_Search_Chasing_Target(alien);
  EXPECT_EQ(alien->vars->chase_target, tie_b->vars) << "the held one wins a tie";

  // The held target is now dead, so it has no claim to a tie and the choice falls back to list
  // order, where tie_a comes before tie_b.
  alien->vars->chase_target = far->vars;
  far->vars->dead = true;
  g.Melee_AI_Search_Chasing_Target(alien);
  EXPECT_EQ(alien->vars->chase_target, tie_a->vars) << "a dead held target is replaced at once";
}

TEST_F(Targeting, ANearerShaftBeatsAHeroInSight) {
  Physics_Object* hero = Hero(22, 20);
  Physics_Object* shaft = Shaft(20.3f, 20.3f);
  Physics_Object* alien = Alien(20, 20);
  // Only the hero is in the vision list. The shaft can be found only through shafts_DATA, so
  // seeing an enemy must not end the search early.
  alien->vars->enemies_in_Vision = {hero->vars};
  g.Melee_AI_Search_Chasing_Target(alien);
  EXPECT_EQ(alien->vars->chase_target, shaft->vars);
}

TEST_F(Targeting, ChaseStepWalksAtTheTargetsPositionOfThisTick) {
  Physics_Object* hero = Hero(30, 20);
  Physics_Object* alien = Alien(20, 20);
  g.Melee_AI_Search_Chasing_Target(alien);
  // Moved between the search and the step: a position saved at search time would send the alien to
  // (30, 20).
  hero->x = 31;
  hero->y = 22;
  g.Melee_AI_Chasing_Target();
  EXPECT_TRUE(alien->vars->moving);
  EXPECT_TRUE(alien->vars->moving_to_Point);
  EXPECT_EQ(alien->vars->move_Point_x, 31.0f);
  EXPECT_EQ(alien->vars->move_Point_y, 22.0f);
}

// The limit is the absolute difference of range and target radius. With range 5, radius 0.2 gives
// 4.8, so 4.75 is reached and 4.9 is not; radius 6 gives 1, so 0.5 is reached and 1.5 is not.
TEST_F(Targeting, ReachIsRangeLessTheTargetsRadius) {
  struct Case {
    float distance, radius;
    bool reached;
  };
  const Case cases[] = {
      {4.9f, 0.2f, false},  // 4.9^2 > (5 - 0.2)^2
      {4.75f, 0.2f, true}, {5.5f, 0.2f, false},
      {0.5f, 6.0f, true},  // larger than the range: within radius - range
      {1.5f, 6.0f, false},
  };
  for (const Case& c : cases) {
    // A new world for each case, so that no unit or attacking_Units entry from an earlier case can
    // affect the counts.
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 100);
    Physics_Object* hero = Unit(gg, 20, 20, 0.25f, 100, humans_Team);
    hero->vars->attack_Type = range_AT;
    Attack_Item* pistol = gg.New_Attack_Item();
    pistol->item = gg.New_Item();
    pistol->item->attack_Range = 5;
    hero->vars->attack_items = {pistol};
    Physics_Object* alien = Unit(gg, 20 + c.distance, 20, c.radius, 10, aliens_Team);
    hero->vars->enemies_in_Vision = {alien->vars};
    gg.SEARCH_Attack_Target();
    EXPECT_EQ(hero->vars->attack_target == alien->vars, c.reached)
        << c.distance << " r " << c.radius;
    EXPECT_EQ(hero->vars->enemies_in_Vision.size(), c.reached ? 1u : 0u) << c.distance;
    EXPECT_EQ(std::count(gg.attacking_Units.begin(), gg.attacking_Units.end(), hero),
              c.reached ? 1 : 0);
  }
}

TEST_F(Targeting, NearestReachableEnemyWinsAndTiesGoByTheWalkFromTheBack) {
  Physics_Object* hero = Hero(20, 20);
  Arm(hero->vars, 5);
  Physics_Object* near_a = Alien(22, 20);
  Physics_Object* near_b = Alien(20, 22);  // as near as near_a
  Physics_Object* farther = Alien(23, 20);
  Physics_Object* dead = Alien(20.5f, 20);
  dead->vars->dead = true;
  Physics_Object* gone = Alien(30, 20);
  VARS* h = hero->vars;
  // Distances in list order are 2, 3, 0.5, 10 and 2 against a limit of 4.8. The dead one and the
  // one at 10 are removed, and the rest keep their order.
  h->enemies_in_Vision = {near_a->vars, farther->vars, dead->vars, gone->vars, near_b->vars};
  g.attacking_Units.push_back(hero);  // already listed earlier this tick
  g.SEARCH_Attack_Target();
  EXPECT_EQ(h->attack_target, near_b->vars) << "met first, walking from the last entry";
  EXPECT_EQ(h->enemies_in_Vision, (VARS_List{near_a->vars, farther->vars, near_b->vars}));
  EXPECT_EQ(Attacking(hero), 1u);
  // The hero turns to the chosen target: near_b lies straight along +y, which is 90 degrees, while
  // near_a along +x would give 0.
  EXPECT_FLOAT_EQ(h->rotating_Angle, 90.0f);

  // A held target equally near stays.
  g.attacking_Units.clear();
  h->attack_target = near_a->vars;
  // near_b is last and so met first, which would win the tie if near_a were not already held.
  h->enemies_in_Vision = {near_a->vars, near_b->vars};
  g.SEARCH_Attack_Target();
  EXPECT_EQ(h->attack_target, near_a->vars);
  EXPECT_FLOAT_EQ(h->rotating_Angle, 0.0f);
}

TEST_F(Targeting, HeldTargetIsDroppedWhenDeadOrOutOfReach) {
  Physics_Object* hero = Hero(20, 20);
  Arm(hero->vars, 5);
  Physics_Object* alien = Alien(22, 20);
  VARS* h = hero->vars;
  h->attack_target = alien->vars;
  // Only health is set to zero, the dead flag stays unset, so health alone must be enough to drop
  // the target. The vision list is empty, so nothing can replace it.
  alien->vars->health = 0;
  g.SEARCH_Attack_Target();
  EXPECT_EQ(h->attack_target, nullptr);

  alien->vars->health = 10;
  h->attack_target = alien->vars;
  alien->x = 26;
  g.SEARCH_Attack_Target();
  EXPECT_EQ(h->attack_target, nullptr);
}

TEST_F(Targeting, BusyUnitsRevalidateButDoNotSearch) {
  Physics_Object* hero = Hero(20, 20);
  Arm(hero->vars, 5);
  Physics_Object* held = Alien(22, 20);
  Physics_Object* other = Alien(30, 20);
  VARS* h = hero->vars;
  // Runs the same checks once for each busy flag through a pointer to member. Both flags are
  // cleared first so that each is tested alone.
  for (bool VARS::*busy : {&VARS::gathering, &VARS::build_repair}) {
    h->gathering = h->build_repair = false;
    h->*busy = true;
    h->attack_target = held->vars;
    // At distance 10 this enemy is out of reach, so a search would have removed it; its staying in
    // the list shows that none ran.
    h->enemies_in_Vision = {other->vars};
    g.SEARCH_Attack_Target();
    EXPECT_EQ(h->attack_target, held->vars);
    EXPECT_EQ(h->enemies_in_Vision, VARS_List{other->vars}) << "not pruned";
    EXPECT_EQ(Attacking(hero), 0u);
    held->x = 40;  // out of reach: dropped even while busy
    g.SEARCH_Attack_Target();
    EXPECT_EQ(h->attack_target, nullptr);
    // Back in reach for the next pass, which expects the held target to be kept at first.
    held->x = 22;
  }
}

TEST_F(Targeting, EachTurretUsesItsOwnRange) {
  Physics_Object* short_range = Building(g, 40, 40, 0.15f, humans_Team, turret_BT, circle);
  Physics_Object* long_range = Building(g, 40, 42, 0.15f, humans_Team, turret_BT, circle);
  Arm(short_range->vars, 3);
  Arm(long_range->vars, 10);
  // The long-range one is processed first (last in the list).
  g.attack_able_objects = {short_range, long_range};
  // The alien is 5 from the short-range turret, whose limit is 3 - 0.2 = 2.8, and well within 9.8
  // of the other. A range left over from the turret processed before would wrongly let the short
  // one fire.
  Physics_Object* alien = Alien(short_range->x + 5, short_range->y);
  short_range->vars->enemies_in_Vision = {alien->vars};
  long_range->vars->enemies_in_Vision = {alien->vars};
  g.SEARCH_Attack_Target();
  EXPECT_EQ(long_range->vars->attack_target, alien->vars);
  EXPECT_EQ(short_range->vars->attack_target, nullptr);
  EXPECT_TRUE(short_range->vars->enemies_in_Vision.empty());
}

TEST_F(Targeting, WeaponsReachIsTheLargestLoadedSlot) {
  Physics_Object* hero = Hero(20, 20);
  Arm(hero->vars, 2);
  // Sits between the two weapons, so the scan must pass over a slot without an item and still find
  // the range of 6 behind it. At distance 5, the first weapon's limit of 1.8 would not do.
  hero->vars->attack_items.push_back(g.New_Attack_Item());  // empty slot
  Arm(hero->vars, 6);
  Physics_Object* alien = Alien(25, 20);
  hero->vars->enemies_in_Vision = {alien->vars};
  g.SEARCH_Attack_Target();
  EXPECT_EQ(hero->vars->attack_target, alien->vars);

  Physics_Object* unarmed = Hero(40, 40);
  Physics_Object* near = Alien(40.5f, 40);
  unarmed->vars->enemies_in_Vision = {near->vars};
  g.SEARCH_Attack_Target();
  EXPECT_EQ(unarmed->vars->attack_target, nullptr);
  EXPECT_EQ(unarmed->vars->enemies_in_Vision, VARS_List{near->vars})
      << "no weapon list: no pruning";
}

TEST_F(Targeting, MeleeTurnsOnlyWhileAnEnemyIsInReach) {
  Physics_Object* alien = Alien(20, 20);
  Arm(alien->vars, 1);
  // Distance is about 0.707 and the limit 1 - 0.25 = 0.75, so the hero is just in reach.
  Physics_Object* hero = Hero(20.5f, 20.5f);
  Physics_Object* far = Hero(40, 40);
  VARS* a = alien->vars;
  // An arbitrary angle that no target here would produce, so any turn is noticed.
  a->rotating_Angle = 12;
  // The held target is in reach, but the list it prunes holds only a far one.
  a->attack_target = hero->vars;
  a->enemies_in_Vision = {far->vars};
  g.SEARCH_Attack_Target();
  EXPECT_EQ(a->attack_target, hero->vars);
  EXPECT_TRUE(a->enemies_in_Vision.empty());
  EXPECT_EQ(a->rotating_Angle, 12.0f);

  // With the hero in the list the alien turns to it: equal offsets of 0.5 in x and y give 45
  // degrees.
  a->enemies_in_Vision = {hero->vars};
  g.SEARCH_Attack_Target();
  EXPECT_FLOAT_EQ(a->rotating_Angle, 45.0f);
}

}  // namespace
