// The game clock, the day counter, the night-attack hours and the darkness
// overlay's fade.
#include "fixture.h"

namespace {

class Clock : public Game_Fixture {
 protected:
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) game->TIME();
  }
};

}  // namespace

TEST_F(Clock, AnHourIs150TicksFromSixOClock) {
  EXPECT_EQ(game->hours, 6);
  EXPECT_EQ(game->minutes, 0);
  Ticks(149);
  EXPECT_EQ(game->hours, 6);
  EXPECT_LT(game->minutes, 60);
  Ticks(1);
  EXPECT_EQ(game->hours, 7);
  EXPECT_EQ(game->minutes, 0) << "the hour starts at :00 exactly";
  EXPECT_EQ(game->days, 0u);
}

TEST_F(Clock, ADayPassesAfter24HoursFromMidnightAndTheLabelSaysSo) {
  game->day_GUI = view.Create_Empty("Day", 0);
  game->Set_Time(0, 0);
  Ticks(24 * 150 - 1);
  EXPECT_EQ(game->days, 0u);
  EXPECT_EQ(game->hours, 23);
  Ticks(1);
  EXPECT_EQ(game->days, 1u);
  EXPECT_EQ(game->hours, 0);
  EXPECT_EQ(view.Text(game->day_GUI), "Day 1");
  // In Russian the label keeps its word.
  game->day_txt = "День";
  game->Set_Time(23, 59.8f);
  Ticks(1);
  EXPECT_EQ(view.Text(game->day_GUI), "День 2");
}

TEST_F(Clock, NightAttacksOpenAt23AndCloseAt6OnTheAuthoritativeSideOnly) {
  game->Set_Time(22, 59.8f);
  game->TIME();
  EXPECT_EQ(game->hours, 23);
  EXPECT_TRUE(game->night_Attack);

  struct Case {
    int hour_starting;
    bool open;
  };
  for (Case c : {Case{0, true}, Case{5, true}, Case{6, false}, Case{18, false}, Case{22, false},
                 Case{23, true}}) {
    SCOPED_TRACE(c.hour_starting);
    game->Set_Time((c.hour_starting + 23) % 24, 59.8f);
    game->TIME();
    EXPECT_EQ(game->hours, c.hour_starting);
    EXPECT_EQ(game->night_Attack, c.open);
  }

  // Within an hour the flag is left alone, even if someone changed it.
  game->Set_Time(10, 0);
  game->night_Attack = true;
  game->TIME();
  EXPECT_TRUE(game->night_Attack);

  game->i_am_BRUMSERVER = false;
  game->night_Attack = false;
  game->Set_Time(22, 59.8f);
  game->TIME();
  EXPECT_EQ(game->hours, 23);
  EXPECT_FALSE(game->night_Attack) << "a client keeps what it had";
}

TEST_F(Clock, TheDarknessFadesInAtNightAndOutFromFiveWithinItsLimits) {
  game->darkness = view.Create("Effects/Darkness", 0, 0, 0);
  auto Overlay = [&](float a) { view.Set_Color(game->darkness, Color{0, 0.117f, 0.3921f, a}); };
  struct Case {
    int hour;
    float minutes;
    float alpha_now;
    float target;
  };
  const Case cases[] = {
      {18, 0, 0, 0.001f},      // evening: darkens from clear
      {4, 59, 0.2f, 0.201f},   // 04:59 still darkens
      {5, 0, 0.2f, 0.199f},    // 05:00 already lightens
      {17, 59, 0.3f, 0.299f},  // the last day hour
      {23, 0, 0.5f, -1},       // at full night it stops (target left as it was)
      {12, 0, 0, -1},          // clear by day stays clear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    game->Set_Time(c.hour, c.minutes);
    Overlay(c.alpha_now);
    game->darkness_alpha = -1;
    game->DayLight();
    if (c.target < 0)
      EXPECT_EQ(game->darkness_alpha, -1);
    else
      EXPECT_FLOAT_EQ(game->darkness_alpha, c.target);
  }

  // Hours outside the day do nothing.
  game->Set_Time(24, 0);
  Overlay(0.2f);
  game->darkness_alpha = -1;
  game->DayLight();
  EXPECT_EQ(game->darkness_alpha, -1);
}

TEST_F(Clock, WithoutAnOverlayTheNightStartsFromClear) {
  ASSERT_EQ(game->darkness, 0u);
  game->Set_Time(20, 0);
  game->DayLight();
  EXPECT_FLOAT_EQ(game->darkness_alpha, 0.001f);
  game->Set_Time(9, 0);
  game->darkness_alpha = 0.25f;
  game->DayLight();
  EXPECT_FLOAT_EQ(game->darkness_alpha, 0.25f);

  GAME headless(Game_Services{});
  headless.Set_Time(2, 0);
  headless.DayLight();
  EXPECT_FLOAT_EQ(headless.darkness_alpha, 0.001f);
}

TEST_F(Game_Fixture, TheClockRunsInThePipelineOfAnOfflineGame) {
  Enter_Offline_Game(2);
  ASSERT_EQ(game->hours, 6);
  // Somewhere between 150 and 300 pipeline ticks, whatever the step rounding.
  Run_Ticks(200);
  EXPECT_EQ(game->hours, 7);
}
