// Vision: what an observer lists, in what order, and what the local hero's
// view switches on.
#include <algorithm>
#include <random>
#include <string>

#include "fixture.h"
#include "simulation/grid_sweep.h"
#include "simulation/physics_oracle.h"
#include "simulation/vision_cache.h"

namespace {

using sim_scene::Building;
using sim_scene::Floor;
using sim_scene::Unit;

// A deposit entered as the game enters one: in its cell and in the
// deposit list.
Source* Enter_Deposit(GAME& g, int cx, int cy) {
  Source* s = g.New_Source();
  s->mapX = cx;
  s->mapY = cy;
  g.map(cx, cy).source = s;
  g.sources_DATA.push_back(s);
  return s;
}

// Something put on a cell, by kind: a floor, a turret that sees `vision`
// far, or a deposit; anything else, or a kind the cell holds already, puts
// a building there, unless one stands there.
void Put_Static(GAME& g, int cx, int cy, int kind, int team, float vision) {
  MapCell& c = g.map(cx, cy);
  if (kind == 0 && !c.floor) {
    Floor(g, cx, cy, team);
  } else if (kind == 1 && !c.building) {
    Physics_Object* t = Building(g, cx, cy, 0.15f, team, turret_BT, circle);
    t->vars->vision = vision;
    g.vision_able_objects.push_back(t);
  } else if (kind == 2 && !c.source) {
    g.Create_Source(cx, cy, iron_R, 0, 0);
  } else if (!c.building) {
    Building(g, cx, cy, 0.25f, team);
  }
}

class Vision : public Game_Fixture {
 protected:
  GAME& g = *game;
  void SetUp() override { sim_scene::Square_Map(g, 60); }  // 30 x 30 world units
  void Look() {
    g.Rebuild_Unit_Grid();
    g.VISION();
  }
  static bool Has(const VARS_List& l, VARS* v) {
    return std::find(l.begin(), l.end(), v) != l.end();
  }
  static long Count(const VARS_List& l, VARS* v) { return std::count(l.begin(), l.end(), v); }
  // The unit touching the sight circle is seen, once as an enemy; the one
  // just past it is not.
  // (Both of the observer's enemies; its whole sight is checked where it
  // keeps it.)
  static void Expect_Edge_Seen(VARS* v, Physics_Object* at_edge, Physics_Object* beyond) {
    EXPECT_EQ(Count(v->enemies_in_Vision, at_edge->vars), 1);
    EXPECT_FALSE(Has(v->enemies_in_Vision, beyond->vars));
    if (!v->player_Control) return;
    EXPECT_TRUE(Has(v->objects_in_Vision, at_edge->vars));
    EXPECT_FALSE(Has(v->objects_in_Vision, beyond->vars));
  }
  Source* Deposit(int cx, int cy) { return Enter_Deposit(g, cx, cy); }
  void Arm(VARS* v, int item_type) {
    Attack_Item* slot = g.New_Attack_Item();
    slot->item = g.New_Item();
    slot->item->type = item_type;
    v->attack_items.push_back(slot);
  }
};

// A hero (or anyone building) lists itself, never as an enemy; an
// observer read for its enemies alone keeps nothing else once the pass is
// split by teams.
TEST_F(Vision, ObserverListsItselfButNeverAsAnEnemy) {
  g.vision_cache->team_split_entries = 0;
  Physics_Object* hero = Unit(g, 10, 10, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  Physics_Object* builder = Unit(g, 20, 10, 0.25f, 100, humans_Team);
  builder->vars->build_repair = true;
  Physics_Object* alien = Unit(g, 10, 20, 0.25f, 10, aliens_Team);
  Physics_Object* near = Unit(g, 10.5f, 20, 0.25f, 10, aliens_Team);
  Look();
  ASSERT_TRUE(g.vision_cache->split_last_pass);
  for (Physics_Object* b : {hero, builder}) {
    VARS* v = b->vars;
    EXPECT_EQ(v->objects_in_Vision, VARS_List{v});
    EXPECT_EQ(v->objects_in_Build_Repair_Range, VARS_List{v});
    EXPECT_TRUE(v->enemies_in_Vision.empty());
  }
  for (Physics_Object* b : {alien, near}) {
    EXPECT_TRUE(b->vars->objects_in_Vision.empty());
    EXPECT_TRUE(b->vars->objects_in_Build_Repair_Range.empty());
    EXPECT_TRUE(b->vars->enemies_in_Vision.empty());
  }
}

TEST_F(Vision, UnitTouchingTheSightCircleIsSeen) {
  Physics_Object* hero = Unit(g, 10, 10, 0.5f, 100, humans_Team);
  Physics_Object* at_edge = Unit(g, 15.5f, 10, 0.5f, 10, aliens_Team);  // 5 + 0.5 away
  Physics_Object* beyond = Unit(g, 10, 15.51f, 0.5f, 10, aliens_Team);
  Look();
  VARS* v = hero->vars;
  Expect_Edge_Seen(v, at_edge, beyond);
  EXPECT_FALSE(Has(v->enemies_in_Vision, beyond->vars));
  EXPECT_FALSE(Has(v->objects_in_Build_Repair_Range, at_edge->vars));
}

TEST_F(Vision, FinishedTurretSeesExactlyItsRange) {
  Physics_Object* turret =
      Building(g, 20, 20, 0.15f, humans_Team, turret_BT, circle);  // (10.25, 10.25)
  turret->vars->vision = 4;
  g.vision_able_objects.push_back(turret);
  Physics_Object* in = Unit(g, 14.5f, 10.25f, 0.25f, 10, aliens_Team);  // exactly 4 + 0.25
  Physics_Object* out = Unit(g, 10.25f, 6.0f - 0.01f, 0.25f, 10, aliens_Team);
  Look();
  VARS* t = turret->vars;
  EXPECT_TRUE(Has(t->enemies_in_Vision, in->vars));
  EXPECT_FALSE(Has(t->objects_in_Vision, out->vars));
  EXPECT_FALSE(Has(t->enemies_in_Vision, out->vars));
}

TEST_F(Vision, BuildingsAreSeenByACornerInsideTheSweptCells) {
  Physics_Object* hero = Unit(g, 5.25f, 5, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  hero->vars->vision = 1.01f;
  // Its bottom edge is 1 away, its corners 1.03: the circle crosses the edge.
  Physics_Object* edge_only = Building(g, 10, 12, 0.25f, aliens_Team);
  Look();
  EXPECT_FALSE(Has(hero->vars->objects_in_Vision, edge_only->vars));
  EXPECT_FALSE(Has(hero->vars->enemies_in_Vision, edge_only->vars))
      << "the sweep's entry must go too";

  Test_World w;
  GAME& gg = *w.game;
  sim_scene::Square_Map(gg, 60);
  Physics_Object* h = Unit(gg, 5, 5, 0.25f, 100, humans_Team);
  h->vars->player_Control = true;
  h->vars->vision = 1;
  // Both have a corner at (5.25, 5.25); only the first stands in a cell of
  // the swept rectangle (cells 8 to 12).
  Physics_Object* inside = Building(gg, 12, 12, 1.0f, humans_Team);   // centre (6.25, 6.25)
  Physics_Object* outside = Building(gg, 13, 13, 1.5f, humans_Team);  // centre (6.75, 6.75)
  gg.Rebuild_Unit_Grid();
  gg.VISION();
  EXPECT_TRUE(Has(h->vars->objects_in_Vision, inside->vars));
  EXPECT_FALSE(Has(h->vars->objects_in_Vision, outside->vars));
}

TEST_F(Vision, EnemyBuildingsAreListedTwiceAndFloorsByTeam) {
  Physics_Object* alien = Unit(g, 10, 10, 0.25f, 10, aliens_Team);
  Physics_Object* wall = Building(g, 21, 20, 0.25f, humans_Team);
  Physics_Object* floor = Floor(g, 21, 20, humans_Team);
  Physics_Object* own = Floor(g, 19, 20, aliens_Team);
  alien->vars->build_repair = true;  // so that it keeps what it sees, reach and all
  Look();
  VARS* v = alien->vars;
  EXPECT_EQ(Count(v->enemies_in_Vision, wall->vars), 2);
  EXPECT_EQ(Count(v->enemies_in_Vision, floor->vars), 2);
  EXPECT_EQ(Count(v->enemies_in_Vision, own->vars), 0);
  EXPECT_EQ(Count(v->objects_in_Vision, wall->vars), 1);
  // Within reach 1 and of the observer's team only.
  EXPECT_TRUE(Has(v->objects_in_Build_Repair_Range, own->vars));
  EXPECT_FALSE(Has(v->objects_in_Build_Repair_Range, wall->vars));

  // Out of sight next tick: the lists are rebuilt, no stale copy remains.
  alien->x = 25;
  Look();
  EXPECT_EQ(Count(v->enemies_in_Vision, wall->vars), 0);
  EXPECT_EQ(v->objects_in_Vision, VARS_List{v});
}

TEST_F(Vision, ExplodingAlienSeesNoWallsNorFloors) {
  Physics_Object* bomber = Unit(g, 10, 10, 0.25f, 10, aliens_Team);
  Arm(bomber->vars, kamikaze_I);
  Physics_Object* wall = Building(g, 21, 20, 0.25f, humans_Team);
  Physics_Object* floor = Floor(g, 22, 20, humans_Team);
  Physics_Object* turret = Building(g, 19, 20, 0.15f, humans_Team, turret_BT, circle);
  Physics_Object* hero = Unit(g, 11, 11, 0.25f, 100, humans_Team);
  Look();
  VARS* v = bomber->vars;
  EXPECT_FALSE(Has(v->enemies_in_Vision, wall->vars));
  EXPECT_FALSE(Has(v->enemies_in_Vision, floor->vars));
  EXPECT_TRUE(Has(v->enemies_in_Vision, turret->vars));
  EXPECT_TRUE(Has(v->enemies_in_Vision, hero->vars));

  // Another weapon sees them; so does a bomber whose self-destruct weapon
  // is not its first, or whose first slot is empty.
  bomber->vars->attack_items[0]->item->type = pistol_I;
  Look();
  EXPECT_TRUE(Has(v->enemies_in_Vision, wall->vars));
  EXPECT_TRUE(Has(v->enemies_in_Vision, floor->vars));
  Arm(bomber->vars, kamikaze_I);
  Look();
  EXPECT_TRUE(Has(v->enemies_in_Vision, wall->vars));
  bomber->vars->attack_items[0]->item = nullptr;
  Look();
  EXPECT_TRUE(Has(v->enemies_in_Vision, floor->vars));
}

TEST_F(Vision, OnlyHeroesListDeposits) {
  Source* s = Deposit(21, 21);
  Physics_Object* hero = Unit(g, 10, 10, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  Physics_Object* alien = Unit(g, 10.5f, 10.5f, 0.25f, 10, aliens_Team);
  Look();
  EXPECT_EQ(hero->vars->sources_in_Vision, std::vector<Source*>{s});
  EXPECT_TRUE(alien->vars->sources_in_Vision.empty());
}

TEST_F(Vision, LocalHeroShowsWhatEntersItsView) {
  Physics_Object* hero = Unit(g, 10, 10, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  g.my_VARS = hero->vars;
  Physics_Object* alien = Unit(g, 20, 10, 0.25f, 10, aliens_Team);
  alien->vars->view_Object = view.Create("Units/Alien/Alien_1", 0, 0, 0);
  view.Set_Active(alien->vars->view_Object, false);
  Source* s = Deposit(21, 20);
  s->view_Object = view.Create("Sources/Iron", 0, 0, 0);
  view.Set_Active(s->view_Object, false);

  Look();
  EXPECT_FALSE(view.Active(alien->vars->view_Object));  // still far away
  EXPECT_TRUE(view.Active(s->view_Object));

  // The visual stage copies the lists at the end of the tick.
  hero->vars->objects_in_Vision_temp = hero->vars->objects_in_Vision;
  hero->vars->sources_in_Vision_temp = hero->vars->sources_in_Vision;
  view.Set_Active(s->view_Object, false);
  alien->x = 14;
  Look();
  EXPECT_TRUE(view.Active(alien->vars->view_Object));
  EXPECT_FALSE(view.Active(s->view_Object)) << "seen last tick already";

  // Without a local hero nothing is switched on.
  view.Set_Active(alien->vars->view_Object, false);
  g.my_VARS = nullptr;
  hero->vars->objects_in_Vision_temp.clear();
  Look();
  EXPECT_FALSE(view.Active(alien->vars->view_Object));
}

// ------------------------------------------- against the plain list work

struct Sight {
  VARS_List objects, enemies, reach;
  std::vector<Source*> sources;
};

// The pass written with linear membership tests and erase-at-position.
Sight Plain_Vision(GAME& g, Physics_Object* unit) {
  Sight s;
  VARS& o = *unit->vars;
  const float x = unit->x, y = unit->y, v = o.vision;
  bool exploding = !o.attack_items.empty() && o.attack_items[0]->item &&
                   o.attack_items[0]->item->type == kamikaze_I;
  auto has = [](const VARS_List& l, VARS* t) {
    return std::find(l.begin(), l.end(), t) != l.end();
  };
  Cell_Rect r = Circle_Cell_Rect(x, y, v, g.map_cell_size, g.map_Width, g.map_Height);
  for (int cx = r.left; cx <= r.right; ++cx)
    for (int cy = r.bottom; cy <= r.top; ++cy) {
      MapCell& c = g.map(cx, cy);
      for (int i = static_cast<int>(c.units.size()) - 1; i >= 0; --i)
        if (!has(s.objects, c.units[i])) s.objects.push_back(c.units[i]);
      if (c.building && !has(s.objects, c.building) &&
          !(exploding && c.building->basic_Type == wall_BT)) {
        s.objects.push_back(c.building);
        if (c.building->team != o.team) s.enemies.push_back(c.building);
      }
      if (!exploding && c.floor && !has(s.objects, c.floor)) {
        s.objects.push_back(c.floor);
        if (c.floor->team != o.team) s.enemies.push_back(c.floor);
      }
      if (o.player_Control && c.source &&
          std::find(s.sources.begin(), s.sources.end(), c.source) == s.sources.end())
        s.sources.push_back(c.source);
    }
  auto out = [&](int i, VARS* t) {
    s.objects.erase(s.objects.begin() + i);
    auto it = std::find(s.enemies.begin(), s.enemies.end(), t);
    if (it != s.enemies.end()) s.enemies.erase(it);
  };
  for (int i = static_cast<int>(s.objects.size()) - 1; i >= 0; --i) {
    VARS* t = s.objects[i];
    Physics_Object* b = t->physics_Object;
    float dx = x - b->x, dy = y - b->y, R = b->radius;
    if (b->rigid_body_form == circle) {
      float d = dx * dx + dy * dy;
      if (d <= (v + R) * (v + R)) {
        if (t->team != o.team) s.enemies.push_back(t);
        if (d <= (o.build_repair_Radius + R) * (o.build_repair_Radius + R)) s.reach.push_back(t);
      } else {
        out(i, t);
      }
    } else if (b->rigid_body_form == square) {
      float c[4][2] = {{dx - R, dy - R}, {dx + R, dy + R}, {dx - R, dy + R}, {dx + R, dy - R}};
      auto within = [&](float q) {
        for (auto& k : c)
          if (k[0] * k[0] + k[1] * k[1] <= q * q) return true;
        return false;
      };
      if (within(v)) {
        if (t->team == o.team) {
          if (within(o.build_repair_Radius)) s.reach.push_back(t);
        } else {
          s.enemies.push_back(t);
        }
      } else {
        out(i, t);
      }
    }
  }
  return s;
}

// Every observer's lists, as the last pass left them, against the plain pass.
// Takes a building off its cell and out of the registries, as a crowd
// scene's random churn does.
void Take_Building_Away(GAME& gg, size_t at) {
  VARS* b = gg.buildings_DATA[at];
  MapCell& c = gg.map(b->object_on_Map_X[0], b->object_on_Map_Y[0]);
  if (c.building == b) c.building = nullptr;
  if (c.floor == b) c.floor = nullptr;
  gg.buildings_DATA.erase(gg.buildings_DATA.begin() + static_cast<std::ptrdiff_t>(at));
  gg.buildings_id_DATA.erase(gg.buildings_id_DATA.begin() + static_cast<std::ptrdiff_t>(at));
}

// Takes a unit picked by `pick` out of the ground units and the observers,
// as a death does between ticks.
template <class Pick>
void Kill_Unit(GAME& gg, Pick& pick) {
  const size_t at = static_cast<size_t>(pick(static_cast<int>(gg.all_ground_Units_DATA.size())));
  Physics_Object* dead = gg.all_ground_Units_DATA[at];
  gg.all_ground_Units_DATA.erase(gg.all_ground_Units_DATA.begin() +
                                 static_cast<std::ptrdiff_t>(at));
  std::erase(gg.vision_able_objects, dead);
}

// An observer read for its enemies alone (not a hero, not building) keeps
// those alone when the pass was split by teams (or looked at whole, now
// and then, to see whether the crowd still is one).
void Expect_Plain_Sight(GAME& g, const std::string& where) {
  for (Physics_Object* b : g.vision_able_objects) {
    Sight s = Plain_Vision(g, b);
    if (!g.vision_cache->enemies_only_last_pass || Vision_Keeps_Whole_Sight(*b->vars, g.my_VARS)) {
      ASSERT_EQ(b->vars->objects_in_Vision, s.objects) << where;
      ASSERT_EQ(b->vars->objects_in_Build_Repair_Range, s.reach) << where;
    } else {
      ASSERT_TRUE(b->vars->objects_in_Vision.empty()) << where;
      ASSERT_TRUE(b->vars->objects_in_Build_Repair_Range.empty()) << where;
    }
    ASSERT_EQ(b->vars->enemies_in_Vision, s.enemies) << where;
    ASSERT_EQ(b->vars->sources_in_Vision, s.sources) << where;
  }
}

// How much a pass may gather crowds from blocks before the cells' unit lists
// are made (percent of the picture's slots): never, the game's own share,
// and always, so that each road to a crowd observer's lists is taken.
// Each also looks at one whole picture, at one picture per team for the
// observers read for their enemies alone, or as the game chooses.
struct Crowd_Budget {
  const char* name;
  size_t percent;  // SIZE_MAX: as the game has it
  enum Teams { as_game, whole, by_teams } teams = as_game;
};
const Crowd_Budget crowd_budgets[] = {{"cells", 0, Crowd_Budget::whole},
                                      {"shared", SIZE_MAX},
                                      {"blocks", 1000000, Crowd_Budget::whole},
                                      {"cells, by teams", 0, Crowd_Budget::by_teams},
                                      {"blocks, by teams", 1000000, Crowd_Budget::by_teams}};

void Set_Crowd_Budget(GAME& g, const Crowd_Budget& budget) {
  if (budget.percent != SIZE_MAX) g.vision_cache->few_crowd_percent = budget.percent;
  if (budget.teams == Crowd_Budget::whole) g.vision_cache->team_split_entries = SIZE_MAX;
  if (budget.teams == Crowd_Budget::by_teams) g.vision_cache->team_split_entries = 0;
}

// Some hundreds of units of both teams (or, with one_team, all aliens: runs
// of units where none is an enemy) over a block of buildings, floors,
// turrets and deposits; heroes and exploding aliens among them.
void Crowd_Scene(GAME& g, bool one_team) {
  std::mt19937 rng(77);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int i = 0; i < 150; ++i) {
    int cx = 20 + pick(20), cy = 20 + pick(20);
    int team = pick(2) + 1;
    if (pick(3) == 0) {
      if (!g.map(cx, cy).floor) Floor(g, cx, cy, team);
    } else if (!g.map(cx, cy).building) {
      bool turret = pick(4) == 0;
      Building(g, cx, cy, turret ? 0.15f : 0.25f, team, turret ? turret_BT : wall_BT,
               turret ? circle : square);
    }
    if (pick(5) == 0 && !g.map(cx, cy).source) {
      Source* s = g.New_Source();
      s->mapX = cx;
      s->mapY = cy;
      g.map(cx, cy).source = s;
      g.sources_DATA.push_back(s);
    }
  }
  for (int i = 0; i < 400; ++i) {
    const float x = uni(9, 21), y = uni(9, 21), radius = uni(0.15f, 0.7f);
    Physics_Object* u = Unit(g, x, y, radius, 10, one_team ? aliens_Team : pick(2) + 1);
    u->vars->vision = uni(1, 6);
    u->vars->build_repair_Radius = uni(0.5f, 2);
    u->vars->player_Control = pick(4) == 0;
    if (pick(6) == 0) {
      Attack_Item* slot = g.New_Attack_Item();
      slot->item = g.New_Item();
      slot->item->type = kamikaze_I;
      u->vars->attack_items.push_back(slot);
    }
  }
}

TEST_F(Vision, CrowdListsMatchThePlainPassInOrder) {
  for (const bool one_team : {false, true})
    for (const Crowd_Budget& budget : crowd_budgets)
      for (const bool plain : {false, true}) {
        Test_World w;
        GAME& gg = *w.game;
        sim_scene::Square_Map(gg, 60);
        Set_Crowd_Budget(gg, budget);
        gg.vision_cache->plain_lanes = plain;  // each lane set in turn
        SCOPED_TRACE(plain ? "plain lanes" : "SSE2 lanes");
        Crowd_Scene(gg, one_team);
        gg.Rebuild_Unit_Grid();
        gg.VISION();
        if (budget.teams == Crowd_Budget::by_teams) {
          ASSERT_TRUE(gg.vision_cache->split_last_pass) << budget.name;
        }
        Expect_Plain_Sight(gg, std::string(budget.name) + (one_team ? ", one team" : ""));
      }
}

}  // namespace

namespace {

// A hero lists each deposit once, in sweep order, whether it has few units
// around or a crowd: here one deposit is also filed under a building's cell
// that the sweep meets before the deposit's own.
TEST_F(Vision, HeroesListEachDepositOnceInSweepOrder) {
  const struct {
    bool crowd;
    Crowd_Budget budget;
  } cases[] = {{false, crowd_budgets[1]}, {true, crowd_budgets[0]}, {true, crowd_budgets[2]}};
  for (const auto& [crowd, budget] : cases) {
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 60);
    Set_Crowd_Budget(gg, budget);
    Physics_Object* hero = Unit(gg, 10, 10, 0.25f, 100, humans_Team);
    hero->vars->player_Control = true;
    Source* own = Enter_Deposit(gg, 22, 22);
    Source* twice = Enter_Deposit(gg, 24, 20);
    Building(gg, 18, 18, 0.25f, humans_Team);
    gg.map(18, 18).source = twice;
    std::mt19937 rng(5);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; crowd && i < 80; ++i) Unit(gg, uni(8, 12), uni(8, 12), 0.2f, 10, aliens_Team);
    gg.Rebuild_Unit_Grid();
    gg.VISION();
    const std::string where = crowd ? std::string("crowd, ") + budget.name : "alone";
    EXPECT_EQ(hero->vars->sources_in_Vision, (std::vector<Source*>{twice, own})) << where;
    Expect_Plain_Sight(gg, where);
  }
}

// In a crowd the range test runs over runs of units several at a time, or
// over all that the blocks around hold; a unit exactly touching the sight
// circle in the middle of such a run is in sight, one a hair further is not.
TEST_F(Vision, InACrowdAUnitTouchingTheSightCircleIsSeen) {
  for (const Crowd_Budget& budget : {crowd_budgets[0], crowd_budgets[2]})
    for (const bool plain : {false, true}) {
      Test_World w;
      GAME& gg = *w.game;
      sim_scene::Square_Map(gg, 60);
      Set_Crowd_Budget(gg, budget);
      gg.vision_cache->plain_lanes = plain;  // each lane set in turn
      SCOPED_TRACE(plain ? "plain lanes" : "SSE2 lanes");
      Physics_Object* seer = Unit(gg, 10, 10, 0.25f, 100, humans_Team);
      seer->vars->vision = 4;
      std::mt19937 rng(8);
      auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
      for (int i = 0; i < 70; ++i) Unit(gg, uni(11, 13), uni(8, 12), 0.2f, 10, aliens_Team);
      // The touching unit's column is filled above and below it.
      for (int i = 0; i < 8; ++i)
        Unit(gg, 14.3f, 8.0f + 0.5f * static_cast<float>(i), 0.2f, 10, aliens_Team);
      Physics_Object* at_edge = Unit(gg, 14.25f, 10, 0.25f, 10, aliens_Team);  // 4 + 0.25 away
      Physics_Object* beyond = Unit(gg, 10, 14.26f, 0.25f, 10, aliens_Team);
      gg.Rebuild_Unit_Grid();
      gg.VISION();
      SCOPED_TRACE(budget.name);
      Expect_Edge_Seen(seer->vars, at_edge, beyond);
      Expect_Plain_Sight(gg, budget.name);
    }
}

// A map taller than 64 cells, so sight rectangles cross the words of the
// per-column occupancy bits; the lists must still match the plain pass
// after units move and buildings, floors and deposits come and go.
TEST_F(Vision, TallMapListsMatchThePlainPassAcrossTicks) {
  Test_World w;
  GAME& gg = *w.game;
  sim_scene::Square_Map(gg, 200);  // 100 x 100 world units
  std::mt19937 rng(91);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Around the word edges at cells 64 and 128, and at the map's top edge.
  auto cell = [&]() {
    static const int centres[] = {64, 128, 196, 3};
    return centres[pick(4)] + pick(13) - 6;
  };
  for (int i = 0; i < 300; ++i) {
    int cx = 40 + pick(120), cy = std::clamp(cell(), 0, 199);
    int team = pick(2) + 1;
    if (pick(3) == 0) {
      if (!gg.map(cx, cy).floor) Floor(gg, cx, cy, team);
    } else if (!gg.map(cx, cy).building) {
      Building(gg, cx, cy, 0.25f, team);
    }
    if (pick(4) == 0 && !gg.map(cx, cy).source) gg.Create_Source(cx, cy, iron_R, 0, 0);
  }
  for (int i = 0; i < 500; ++i) {
    float y = std::clamp(static_cast<float>(cell()) * 0.5f + uni(0, 0.5f), 0.1f, 99.9f);
    Physics_Object* u = Unit(gg, uni(20, 80), y, uni(0.15f, 0.7f), 10, pick(2) + 1);
    u->vars->vision = uni(1, 8);
    u->vars->build_repair_Radius = uni(0.5f, 2);
    u->vars->player_Control = pick(3) == 0;
  }
  for (int tick = 0; tick < 4; ++tick) {
    gg.Rebuild_Unit_Grid();
    gg.VISION();
    ASSERT_NO_FATAL_FAILURE(Expect_Plain_Sight(gg, "tick " + std::to_string(tick)));
    // Next tick: units move, some deposits are used up, some buildings and
    // floors are destroyed (cell and list emptied together, as death does).
    for (Physics_Object* b : gg.all_ground_Units_DATA) {
      b->x = std::clamp(b->x + uni(-1.5f, 1.5f), 0.1f, 99.9f);
      b->y = std::clamp(b->y + uni(-1.5f, 1.5f), 0.1f, 99.9f);
    }
    for (int k = 0; k < 15 && !gg.sources_DATA.empty(); ++k) {
      Source* s =
          gg.sources_DATA[static_cast<size_t>(pick(static_cast<int>(gg.sources_DATA.size())))];
      gg.Destroy_Source(s->mapX, s->mapY);
    }
    for (int k = 0; k < 20 && !gg.buildings_DATA.empty(); ++k)
      Take_Building_Away(gg, static_cast<size_t>(pick(static_cast<int>(gg.buildings_DATA.size()))));
  }
}

// Inner cells of a sight rectangle read only the units they hold first; a
// unit listed off its rectangle of cells (by a stray write, or twice in one
// cell) must send every cell back to the full lists. Large bodies span
// several cells, so their first meeting often lies on the sight rectangle's
// left column or bottom row.
TEST_F(Vision, ListsMatchThePlainPassWhateverShapeAUnitIsListedOn) {
  struct Case {
    const char* name;
    int stray;       // units written into one more, far cell
    int doubled;     // units listed twice in one of their cells
    bool own_lists;  // whether the inner cells may use the short lists
  };
  const Case cases[] = {
      {"rectangles", 0, 0, true}, {"stray cell", 3, 0, false}, {"listed twice", 0, 2, false}};
  for (const Case& c : cases) {
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 60);
    std::mt19937 rng(123);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int i = 0; i < 60; ++i) {
      int cx = 10 + pick(40), cy = 10 + pick(40);
      if (!gg.map(cx, cy).building) Building(gg, cx, cy, 0.25f, pick(2) + 1);
    }
    for (int i = 0; i < 300; ++i) {
      Physics_Object* u = Unit(gg, uni(6, 24), uni(6, 24), uni(0.1f, 1.6f), 10, pick(2) + 1);
      u->vars->vision = uni(0.5f, 7);
      u->vars->build_repair_Radius = uni(0.5f, 2);
    }
    gg.Rebuild_Unit_Grid();
    for (int k = 0; k < c.stray; ++k) {
      VARS* v = gg.all_ground_Units_DATA[static_cast<size_t>(pick(100))]->vars;
      int cx = 20 + pick(20), cy = 20 + pick(20);
      gg.map(cx, cy).units.push_back(v);
      gg.changed_units_cells_x.push_back(cx);
      gg.changed_units_cells_y.push_back(cy);
    }
    for (int k = 0; k < c.doubled; ++k) {
      Physics_Object* b = gg.all_ground_Units_DATA[static_cast<size_t>(pick(100))];
      int cx = Cell_of(b->x, gg.map_cell_size), cy = Cell_of(b->y, gg.map_cell_size);
      gg.map(cx, cy).units.push_back(b->vars);
      // Entered as every write is entered, so the next clear empties it.
      gg.changed_units_cells_x.push_back(cx);
      gg.changed_units_cells_y.push_back(cy);
    }
    gg.VISION();
    EXPECT_EQ(gg.vision_cache->own_lists, c.own_lists) << c.name;
    Expect_Plain_Sight(gg, c.name);
  }
}

TEST_F(Vision, ObserverLookingOnItsOwnSeesTheGridAsItIsNow) {
  Physics_Object* hero = Unit(g, 10, 10, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  Look();
  ASSERT_EQ(hero->vars->objects_in_Vision, VARS_List{hero->vars});
  // Built and found after the pass: a single observer's look must not reuse
  // the pass's picture of the grid.
  Physics_Object* wall = Building(g, 22, 20, 0.25f, aliens_Team);
  Source* s = g.Create_Source(20, 22, iron_R, 0, 0);
  g.Write_Objects_in_Vision(hero);
  EXPECT_EQ(hero->vars->objects_in_Vision, (VARS_List{hero->vars, wall->vars}));
  EXPECT_EQ(hero->vars->enemies_in_Vision, (VARS_List{wall->vars, wall->vars}));
  EXPECT_EQ(hero->vars->sources_in_Vision, std::vector<Source*>{s});
  g.Destroy_Source(20, 22);
  g.Write_Objects_in_Vision(hero);
  EXPECT_TRUE(hero->vars->sources_in_Vision.empty());
}

}  // namespace

namespace {

// Many ticks of a moving world: a dense pile and a sparse spread side by
// side (an observer with few units around and one with hundreds take
// different roads to its lists), units dying and spawning, buildings,
// floors, turrets and deposits coming and going, and now and then a write
// outside the rebuild or a body moved after it. Every observer's lists must
// match the plain pass each tick, whichever road the crowds take.
TEST_F(Vision, MovingCrowdsMatchThePlainPassOverManyTicks) {
  for (const Crowd_Budget& budget : crowd_budgets)
    for (const bool plain : {false, true}) {
      // The plain lanes with the game's own share only, which takes both
      // roads (the other tests run them with every share).
      if (plain && budget.percent != SIZE_MAX) continue;
      Test_World w;
      GAME& gg = *w.game;
      Set_Crowd_Budget(gg, budget);
      gg.vision_cache->plain_lanes = plain;  // each lane set in turn
      SCOPED_TRACE(plain ? "plain lanes" : "SSE2 lanes");
      sim_scene::Square_Map(gg, 160);  // 80 x 80 world units
      std::mt19937 rng(2027);
      auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
      auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
      auto add_unit = [&](bool pile) {
        const float x = pile ? uni(15, 25) : uni(30, 79.9f);
        const float y = pile ? uni(15, 25) : uni(0.1f, 79.9f);
        Physics_Object* u = Unit(gg, x, y, uni(0.1f, 0.9f), 10, pick(2) + 1);
        u->vars->vision = uni(0.5f, 7);
        u->vars->build_repair_Radius = uni(0.5f, 2);
        u->vars->player_Control = pick(8) == 0;
        if (pick(6) == 0) Arm(u->vars, pick(2) ? kamikaze_I : pistol_I);
      };
      auto add_static = [&]() {
        const int cx = pick(160), cy = pick(160), team = pick(2) + 1;
        Put_Static(gg, cx, cy, pick(5), team, uni(2, 6));
      };
      for (int i = 0; i < 550; ++i) add_unit(i < 250);
      for (int i = 0; i < 200; ++i) add_static();

      for (int tick = 0; tick < 20; ++tick) {
        gg.Rebuild_Unit_Grid();
        const int disturbance = pick(6);
        Physics_Object* some = gg.all_ground_Units_DATA[static_cast<size_t>(
            pick(static_cast<int>(gg.all_ground_Units_DATA.size())))];
        if (disturbance == 0) {
          // Moved and written again on its own: listed on two rectangles.
          some->x = std::clamp(some->x + 1.3f, 0.1f, 79.9f);
          gg.Write_Units_pos_to_Map_cells(some);
        } else if (disturbance == 1) {
          gg.WRITE_UNIT_POS_to_MAP_CELLS();  // again without a clear
        } else if (disturbance == 2) {
          some->y = std::clamp(some->y - 0.8f, 0.1f, 79.9f);  // moved after the rebuild
        }
        gg.VISION();
        ASSERT_NO_FATAL_FAILURE(
            Expect_Plain_Sight(gg, std::string(budget.name) + ", tick " + std::to_string(tick)));

        // Next tick: the crowds move, some units die and new ones come (at the
        // end of the lists, so written first), statics are built and destroyed.
        for (Physics_Object* b : gg.all_ground_Units_DATA) {
          b->x = std::clamp(b->x + uni(-0.4f, 0.4f), 0.1f, 79.9f);
          b->y = std::clamp(b->y + uni(-0.4f, 0.4f), 0.1f, 79.9f);
        }
        for (int k = 0; k < 12; ++k) Kill_Unit(gg, pick);
        for (int k = 0; k < 12; ++k) add_unit(pick(2) == 0);
        for (int k = 0; k < 6 && !gg.buildings_DATA.empty(); ++k) {
          const size_t at = static_cast<size_t>(pick(static_cast<int>(gg.buildings_DATA.size())));
          VARS* b = gg.buildings_DATA[at];
          Take_Building_Away(gg, at);
          std::erase(gg.vision_able_objects, b->physics_Object);
        }
        for (int k = 0; k < 2 && !gg.sources_DATA.empty(); ++k) {
          Source* s =
              gg.sources_DATA[static_cast<size_t>(pick(static_cast<int>(gg.sources_DATA.size())))];
          gg.Destroy_Source(s->mapX, s->mapY);
        }
        for (int k = 0; k < 8; ++k) add_static();
      }
    }
}

// The statics read from the same cells as the tick before keep their order
// and blocks, while their slots move with the units that come and go: a
// base that stands through ticks of a moving, thinning and growing crowd,
// against the plain pass, with now and then a picture taken from the cells
// in between, a building's team changed in place, the same cells read in
// another order, and statics built and destroyed.
TEST_F(Vision, StandingStaticsMatchThePlainPassWhileUnitsComeAndGo) {
  for (const Crowd_Budget& budget : {crowd_budgets[0], crowd_budgets[1], crowd_budgets[2]}) {
    Test_World w;
    GAME& gg = *w.game;
    Set_Crowd_Budget(gg, budget);
    SCOPED_TRACE(budget.name);
    sim_scene::Square_Map(gg, 100);  // 50 x 50 world units
    std::mt19937 rng(4242);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto add_unit = [&]() {
      Physics_Object* u = Unit(gg, uni(5, 45), uni(5, 45), uni(0.1f, 0.9f), 10, pick(2) + 1);
      u->vars->vision = uni(0.5f, 7);
      u->vars->build_repair_Radius = uni(0.5f, 2);
      u->vars->player_Control = pick(5) == 0;
    };
    for (int i = 0; i < 250; ++i) add_unit();
    for (int i = 0; i < 120; ++i)
      Put_Static(gg, 30 + pick(30), 30 + pick(30), pick(4), pick(2) + 1, 4);

    for (int tick = 0; tick < 16; ++tick) {
      const std::string where = std::string(budget.name) + ", tick " + std::to_string(tick);
      gg.Rebuild_Unit_Grid();
      // A stray write sends this tick's picture to the cells.
      if (tick % 5 == 3) gg.Write_Units_pos_to_Map_cells(gg.all_ground_Units_DATA.front());
      gg.VISION();
      ASSERT_NO_FATAL_FAILURE(Expect_Plain_Sight(gg, where));

      for (Physics_Object* b : gg.all_ground_Units_DATA) {
        b->x = std::clamp(b->x + uni(-0.5f, 0.5f), 0.1f, 49.9f);
        b->y = std::clamp(b->y + uni(-0.5f, 0.5f), 0.1f, 49.9f);
      }
      // Fewer units on some ticks and more on others: every static's slot
      // moves with their count.
      const int die = tick % 2 ? 20 : 5, come = tick % 2 ? 5 : 20;
      for (int k = 0; k < die; ++k) Kill_Unit(gg, pick);
      for (int k = 0; k < come; ++k) add_unit();
      if (tick == 6) {
        VARS* b = gg.buildings_DATA[static_cast<size_t>(
            pick(static_cast<int>(gg.buildings_DATA.size())))];
        b->team = b->team == 1 ? 2 : 1;
      } else if (tick == 8) {
        std::swap(gg.buildings_DATA.front(), gg.buildings_DATA.back());
        std::swap(gg.buildings_id_DATA.front(), gg.buildings_id_DATA.back());
      } else if (tick == 10) {
        Take_Building_Away(gg,
                           static_cast<size_t>(pick(static_cast<int>(gg.buildings_DATA.size()))));
      } else if (tick == 12) {
        Put_Static(gg, 10 + pick(10), 10 + pick(10), pick(4), pick(2) + 1, 4);
      }
    }
  }
}

// Crowds packed into the corners of maps 64 cells high (the rows of a
// column fill their bit words exactly) and 70 high, against the plain pass:
// sight rectangles cut off by every edge, the rightmost and topmost cells
// included; observers of many ranges and both teams side by side, a few
// heroes and exploding aliens among them; units from the columns to the
// left reaching into an observer's left column, and walls, floors, turrets
// and deposits standing in it above and below them.
TEST_F(Vision, CrowdsInTheMapsCornersMatchThePlainPass) {
  for (const int cells : {64, 70})
    for (const Crowd_Budget& budget : crowd_budgets)
      for (const bool plain : {false, true}) {
        Test_World w;
        GAME& gg = *w.game;
        sim_scene::Square_Map(gg, cells);
        Set_Crowd_Budget(gg, budget);
        gg.vision_cache->plain_lanes = plain;  // each lane set in turn
        SCOPED_TRACE(plain ? "plain lanes" : "SSE2 lanes");
        const float side = 0.5f * static_cast<float>(cells);
        std::mt19937 rng(static_cast<unsigned>(cells));
        auto uni = [&](float a, float b) {
          return std::uniform_real_distribution<float>(a, b)(rng);
        };
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // Statics in the corner cells: every kind, both teams.
        for (int i = 0; i < 120; ++i) {
          const bool high = pick(3) != 0;
          const int cx = high ? cells - 1 - pick(14) : pick(10);
          const int cy = high ? cells - 1 - pick(14) : pick(10);
          const int team = pick(2) + 1;
          Put_Static(gg, cx, cy, pick(4), team, uni(1, 4));
        }
        for (int i = 0; i < 420; ++i) {
          const bool high = i % 3 != 0;
          const float x = high ? uni(side - 7, side - 0.01f) : uni(0.01f, 5);
          const float y = high ? uni(side - 7, side - 0.01f) : uni(0.01f, 5);
          Physics_Object* u = Unit(gg, x, y, uni(0.1f, 0.8f), 10, pick(2) + 1);
          // Some see no further than their own cell's column.
          u->vars->vision = pick(5) == 0 ? uni(0.05f, 0.4f) : uni(0.5f, 6);
          u->vars->build_repair_Radius = uni(0.3f, 2);
          u->vars->player_Control = pick(10) == 0;
          if (pick(6) == 0) Arm(u->vars, pick(2) ? kamikaze_I : pistol_I);
        }
        // Observers whose rectangle is the last column's top two cells, or
        // the last two columns' top cells.
        for (const float dx : {0.2f, 0.3f, 0.6f}) {
          Physics_Object* u = Unit(gg, side - dx, side - 0.3f, 0.1f, 10, pick(2) + 1);
          u->vars->vision = 0.3f;
        }
        gg.Rebuild_Unit_Grid();
        gg.VISION();
        Expect_Plain_Sight(gg, std::to_string(cells) + " cells, " + budget.name);
      }
}

}  // namespace

TEST_F(Vision, AThinnedCrowdGivesBackItsListsRoom) {
  // A hero in a crowd of 400 aliens, then alone: what his lists held for
  // the crowd is given back, not kept for good.
  Physics_Object* hero = Unit(g, 15, 15, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  hero->vars->vision = 5;
  std::vector<Physics_Object*> crowd;
  for (int i = 0; i < 400; ++i)
    crowd.push_back(Unit(g, 13 + 0.2f * (i % 20), 13 + 0.2f * (i / 20), 0.05f, 5, aliens_Team));
  Look();
  Look();  // the first pass finds the crowd, the second is split by teams
  ASSERT_TRUE(g.vision_cache->split_last_pass);
  VARS* v = hero->vars;
  ASSERT_EQ(v->objects_in_Vision.size(), 401u);
  ASSERT_EQ(v->enemies_in_Vision.size(), 400u);
  // The aliens, read for their enemies alone, hold no room for the crowd
  // around them.
  for (Physics_Object* a : crowd) {
    ASSERT_EQ(a->vars->enemies_in_Vision, VARS_List{v});
    ASSERT_LE(a->vars->objects_in_Vision.capacity(), 64u);
  }
  for (Physics_Object* a : crowd) a->x = 28, a->y = 28;  // out of his sight
  Look();
  EXPECT_EQ(v->objects_in_Vision.size(), 1u);
  EXPECT_TRUE(v->enemies_in_Vision.empty());
  for (const VARS_List* l : {&v->objects_in_Vision, &v->enemies_in_Vision})
    EXPECT_LE(l->capacity(), 64u);
}

// A pile stays split by teams; now and then it is looked at whole, to see
// whether it still is a pile, and the aliens keep no room for it then
// either. Every pass matches the plain pass.
TEST_F(Vision, APileStaysSplitAndItsRecountKeepsNoRoom) {
  Physics_Object* hero = Unit(g, 15, 15, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  std::vector<Physics_Object*> crowd;
  for (int i = 0; i < 400; ++i)
    crowd.push_back(Unit(g, 13 + 0.2f * (i % 20), 13 + 0.2f * (i / 20), 0.05f, 5, aliens_Team));
  // The first pass knows nothing of the crowd: it looks at it whole, and the
  // aliens keep their enemies alone already.
  Look();
  EXPECT_FALSE(g.vision_cache->split_last_pass);
  EXPECT_TRUE(g.vision_cache->enemies_only_last_pass);
  Expect_Plain_Sight(g, "first pass");
  for (Physics_Object* a : crowd) ASSERT_LE(a->vars->objects_in_Vision.capacity(), 64u);
  int split = 0, recounts = 0;
  for (int pass = 1; pass <= 70; ++pass) {
    Look();
    split += g.vision_cache->split_last_pass;
    recounts += g.vision_cache->enemies_only_last_pass && !g.vision_cache->split_last_pass;
    ASSERT_TRUE(g.vision_cache->enemies_only_last_pass) << "pass " << pass;
    Expect_Plain_Sight(g, "pass " + std::to_string(pass));
    for (Physics_Object* a : crowd) ASSERT_LE(a->vars->objects_in_Vision.capacity(), 64u);
  }
  EXPECT_EQ(recounts, 1);
  EXPECT_EQ(split, 69);
}

// A floor or building coming onto a bare deposit's cell, and going again,
// is seen by an alien that reads no deposits from the next pass on, as is
// the deposit by a hero beside it.
TEST_F(Vision, AStaticComingOntoADepositsCellIsSeenNextPass) {
  Physics_Object* hero = Unit(g, 12, 12, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  Physics_Object* alien = Unit(g, 11, 11, 0.2f, 10, aliens_Team);
  alien->vars->vision = 3;
  Source* deposit = Deposit(21, 21);  // (10.75, 10.75)
  Look();
  Expect_Plain_Sight(g, "the deposit alone");
  EXPECT_EQ(hero->vars->sources_in_Vision, std::vector<Source*>{deposit});
  EXPECT_EQ(alien->vars->enemies_in_Vision, VARS_List{hero->vars});
  Physics_Object* floor = Floor(g, 21, 21, humans_Team);
  Look();
  Expect_Plain_Sight(g, "a floor on it");
  EXPECT_EQ(Count(alien->vars->enemies_in_Vision, floor->vars), 2);
  Take_Building_Away(g, g.buildings_DATA.size() - 1);
  Look();
  Expect_Plain_Sight(g, "the floor taken away");
  EXPECT_EQ(alien->vars->enemies_in_Vision, VARS_List{hero->vars});
  Physics_Object* wall = Building(g, 21, 21, 0.25f, humans_Team);
  Look();
  Expect_Plain_Sight(g, "a wall on it");
  EXPECT_EQ(Count(alien->vars->enemies_in_Vision, wall->vars), 2);
}

// Aliens looking at the other teams alone: one loses the hero walking off,
// one keeps a wall with no unit of the picture near it, one sees nothing
// all along; each pass leaves just what the plain pass finds.
TEST_F(Vision, AliensLookingAtTheOtherTeamsLoseWhatGoes) {
  g.vision_cache->team_split_entries = 0;
  Physics_Object* hero = Unit(g, 5, 5, 0.25f, 100, humans_Team);
  hero->vars->player_Control = true;
  Physics_Object* chaser = Unit(g, 6, 5, 0.2f, 10, aliens_Team);
  Physics_Object* by_wall = Unit(g, 20, 20, 0.2f, 10, aliens_Team);
  Physics_Object* alone = Unit(g, 25, 5, 0.2f, 10, aliens_Team);
  for (Physics_Object* a : {chaser, by_wall, alone}) a->vars->vision = 3;
  Physics_Object* wall = Building(g, 41, 41, 0.25f, humans_Team);  // (20.75, 20.75)
  Look();
  ASSERT_TRUE(g.vision_cache->split_last_pass);
  Expect_Plain_Sight(g, "all in place");
  EXPECT_EQ(chaser->vars->enemies_in_Vision, VARS_List{hero->vars});
  EXPECT_EQ(by_wall->vars->enemies_in_Vision, (VARS_List{wall->vars, wall->vars}));
  EXPECT_TRUE(alone->vars->enemies_in_Vision.empty());
  hero->x = hero->y = 12;
  Look();
  Expect_Plain_Sight(g, "the hero gone");
  EXPECT_TRUE(chaser->vars->enemies_in_Vision.empty());
  EXPECT_EQ(by_wall->vars->enemies_in_Vision, (VARS_List{wall->vars, wall->vars}));
  Take_Building_Away(g, 0);
  Look();
  Expect_Plain_Sight(g, "the wall gone");
  EXPECT_TRUE(by_wall->vars->enemies_in_Vision.empty());
}

// A thin crowd is split by teams too when enough of it looks for its
// enemies alone: hundreds of aliens spread wide, each seeing a few of its
// own around one hero, look at a picture of the hero; a hero, a turret and
// three aliens by a few walls look at one picture. Every pass matches the
// plain pass either way.
TEST_F(Vision, AWideThinCrowdSplitsAndAHandfulDoesNot) {
  const struct {
    const char* name;
    int aliens;
    float alien_vision;
    bool split;
  } cases[] = {{"wide thin crowd", 600, 2, true}, {"handful", 3, 5, false}};
  for (const auto& c : cases) {
    Test_World w;
    GAME& gg = *w.game;
    sim_scene::Square_Map(gg, 60);
    std::mt19937 rng(5);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    Physics_Object* hero = Unit(gg, 15, 15, 0.25f, 100, humans_Team);
    hero->vars->player_Control = true;
    hero->vars->vision = 5;
    Put_Static(gg, 30, 34, 1, humans_Team, 4);  // a turret
    for (int cx = 26; cx < 34; ++cx) Put_Static(gg, cx, 36, 3, humans_Team, 0);
    for (int i = 0; i < c.aliens; ++i) {
      Physics_Object* a = Unit(gg, uni(1, 29), uni(1, 29), 0.2f, 10, aliens_Team);
      a->vars->vision = c.alien_vision;
    }
    for (int pass = 0; pass < 3; ++pass) {
      gg.Rebuild_Unit_Grid();
      gg.VISION();
      // The first pass knows nothing of the crowd yet.
      if (pass > 0) {
        EXPECT_EQ(gg.vision_cache->split_last_pass, c.split) << c.name;
      }
      // Few enough around each to stay under the crowd's own bar.
      EXPECT_LE(gg.vision_cache->kept_last_pass,
                gg.vision_cache->team_split_entries * gg.vision_cache->looks_last_pass)
          << c.name;
      Expect_Plain_Sight(gg, std::string(c.name) + ", pass " + std::to_string(pass));
    }
  }
}
