// Long games, for memory and time that must stay flat: all sixteen days of
// mission 4 with the hero falling and restarting, and a week of the open
// world with a hero standing still. They take minutes, so they are left out
// of the suite; run them with
//   brumvale_tests --gtest_also_run_disabled_tests --gtest_filter='Long_Run.*'
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "fixture.h"

namespace {

long Peak_Rss_Mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

struct Day_Report {
  size_t most_aliens = 0;
  int deaths = 0;
};

// Runs day by day until `last_day`, restarting the hero whenever he falls,
// and prints each day's numbers.
void Play_Days(Test_World& w, uint32_t last_day, bool restart) {
  GAME& g = *w.game;
  auto start = std::chrono::steady_clock::now();
  size_t most_overall = 0;
  while (g.days < last_day && w.engine.time_scale > 0) {
    Day_Report day;
    const uint32_t today = g.days;
    while (g.days == today && w.engine.time_scale > 0) {
      w.Run_Ticks(10);
      day.most_aliens = std::max(day.most_aliens, g.Aliens_Alive_And_Coming());
      if (restart && g.my_VARS && g.my_VARS->dead) {
        ++day.deaths;
        g.Try_Again();
      }
    }
    most_overall = std::max(most_overall, day.most_aliens);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("day %2u: most aliens %4zu (cap %zu), deaths %d, peak RSS %ld MB, %.0f s\n", today,
                day.most_aliens, g.Alien_Cap(), day.deaths, Peak_Rss_Mb(), s);
    EXPECT_LE(day.most_aliens, g.Alien_Cap() + 13) << "day " << today;
  }
  EXPECT_LE(most_overall, g.Alien_Cap() + 13);
}

TEST(Long_Run, DISABLED_MissionFourToItsLastDayWithTheHeroFallingAndRestarting) {
  Test_World w;
  w.Enter_Offline_Game(4);
  Play_Days(w, 16, true);
  w.Run_Ticks(20);  // the 1 s step that sees the sixteenth day
  EXPECT_NE(w.game->victory_Screen, 0u) << "the sixteenth day is a victory";
  EXPECT_LT(Peak_Rss_Mb(), 300);
}

TEST(Long_Run, DISABLED_AWeekOfTheOpenWorldWithAHeroStandingStill) {
  Test_World w;
  w.Enter_Offline_Game(0);
  GAME& g = *w.game;
  g.my_VARS->health = g.my_VARS->health_MAX = 1e9f;  // he never falls
  // Out in the far ring, where every wave timer sends its aliens (the centre
  // is left alone).
  g.my_VARS->physics_Object->x = g.map_center_X + std::sqrt(g.ring5) + 10;
  g.my_VARS->physics_Object->y = g.map_center_Y;
  Play_Days(w, 7, false);
  EXPECT_LT(Peak_Rss_Mb(), 300);
}

}  // namespace
