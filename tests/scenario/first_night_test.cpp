// The first night of the first mission: the hero stands at the centre of
// map 2 with his pistol from 06:00 until morning. Holes open near him after
// 23:00, aliens climb out one a second and chase him, the pistol kills some
// of them, and either he sees the morning or the defeat window opens.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fixture.h"

namespace {

float Meat_On_Ground(GAME& g) {
  float meat = 0;
  for (Item* i : g.items_DATA)
    if (i->type == meat_R) meat += i->amount;
  return meat;
}

TEST(First_Night, TheHeroWithHisPistolLivesThroughTheFirstNightOrFallsFightingIt) {
  Test_World w;
  w.Enter_Offline_Game(2);
  GAME& g = *w.game;
  VARS* hero = g.my_VARS;
  ASSERT_NE(hero, nullptr);
  ASSERT_EQ(g.hours, 6);
  ASSERT_NE(hero->attack_items[0]->item, nullptr);
  ASSERT_EQ(hero->attack_items[0]->item->type, pistol_I);

  // The day: nothing comes.
  int ticks = 0;
  while (g.hours != 23 && ticks < 4000) {
    w.Run_Ticks(10);
    ticks += 10;
    ASSERT_TRUE(g.holes_DATA.empty()) << "a hole opened by day at " << g.hours << ":" << g.minutes;
  }
  ASSERT_EQ(g.hours, 23);
  const uint32_t ids_at_dusk = g.unit_Index_Global;

  // The night, until 06:00 or until the hero falls.
  size_t most_holes = 0;
  float farthest_hole = 0;
  std::vector<Hole*> seen;
  ticks = 0;
  while (!(g.hours == 6 && g.minutes < 1) && !hero->dead && ticks < 2000) {
    w.Run_Ticks(1);
    ++ticks;
    most_holes = std::max(most_holes, g.holes_DATA.size());
    // Each new hole is measured from where the hero stood when it opened.
    for (Hole* h : g.holes_DATA) {
      if (std::find(seen.begin(), seen.end(), h) != seen.end()) continue;
      seen.push_back(h);
      farthest_hole = std::max(farthest_hole, std::hypot(h->x - hero->physics_Object->x,
                                                         h->y - hero->physics_Object->y));
    }
  }
  const uint32_t aliens_spawned = g.unit_Index_Global - ids_at_dusk;
  float meat_carried = std::max(0.0f, g.Get_Inventory_Value(hero, meat_R));
  float meat_dropped = Meat_On_Ground(g) + meat_carried;

  // What his shots took off the aliens still standing.
  float wounds = 0;
  for (VARS* m : g.mobs_DATA) wounds += m->health_MAX - std::max(0.0f, m->health);
  const size_t killed = aliens_spawned - g.mobs_DATA.size();
  SCOPED_TRACE(testing::Message() << "night ticks " << ticks << ", aliens " << aliens_spawned
                                  << ", alive " << g.mobs_DATA.size() << ", hero health "
                                  << hero->health << ", experience " << hero->experience
                                  << ", meat " << meat_dropped << ", wounds " << wounds);
  EXPECT_GT(most_holes, 0u);
  EXPECT_LT(farthest_hole, 3.0f);  // near him: within the rings around his cell
  EXPECT_GT(aliens_spawned, 0u);
  EXPECT_TRUE(killed > 0 || wounds > 0) << "he never fired";
  if (killed > 0) {
    EXPECT_GT(hero->experience, 0);
    EXPECT_GT(meat_dropped, 0);  // the dead left meat
  }
  if (hero->dead) {
    EXPECT_NE(g.defeat_Window, 0u);
    EXPECT_FALSE(w.view.Made_From("Effects/Death_Skull").empty());
  } else {
    EXPECT_EQ(g.hours, 6);
    EXPECT_GT(hero->health, 0);
  }
}

}  // namespace
