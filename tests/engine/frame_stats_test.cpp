// The frame-time readout: ticks made of whole groups of steps, the median
// and worst of a second, and the second's rollover.
#include "engine/frame_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(Frame_Stats, TicksAreWholeGroupsOfSteps) {
  engine::Frame_Stats stats(5);
  // Two whole ticks (one of them slow) and the start of a third, which is
  // not counted until it is whole.
  for (double step : {0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.011, 0.001, 0.001, 0.5})
    stats.Add_Step(step);
  engine::Frame_Stats_Summary s = stats.Summary();
  EXPECT_EQ(s.ticks, 2);
  EXPECT_NEAR(s.tick_median_ms, 5, 1e-9);  // the lower middle of an even count
  EXPECT_NEAR(s.tick_worst_ms, 15, 1e-9);
}

TEST(Frame_Stats, MedianAndWorstOfTheFrames) {
  engine::Frame_Stats stats;
  for (double f : {0.004, 0.020, 0.005, 0.003, 0.006}) stats.Add_Frame(f);
  engine::Frame_Stats_Summary s = stats.Summary();
  EXPECT_EQ(s.frames, 5);
  EXPECT_NEAR(s.frame_median_ms, 5, 1e-9);
  EXPECT_NEAR(s.frame_worst_ms, 20, 1e-9);
  EXPECT_EQ(engine::Format_Frame_Stats(s), "5 fps  frame 5.00 / 20.00 ms  tick 0.00 / 0.00 ms");
}

TEST(Frame_Stats, OneSummaryASecondThenAFreshStart) {
  engine::Frame_Stats stats;
  engine::Frame_Stats_Summary s;
  EXPECT_FALSE(stats.Second_Passed(100.0, s));  // the first call starts the clock
  stats.Add_Frame(0.016);
  stats.Add_Frame(0.016);
  EXPECT_FALSE(stats.Second_Passed(100.9, s));
  ASSERT_TRUE(stats.Second_Passed(101.05, s));
  EXPECT_EQ(s.frames, 2);
  // The next second is counted from 101.0, not from the late call.
  stats.Add_Frame(0.030);
  EXPECT_FALSE(stats.Second_Passed(101.95, s));
  ASSERT_TRUE(stats.Second_Passed(102.0, s));
  EXPECT_EQ(s.frames, 1);
  EXPECT_NEAR(s.frame_worst_ms, 30, 1e-9);
  // After a long stall the seconds start again from now.
  EXPECT_TRUE(stats.Second_Passed(110.0, s));
  EXPECT_EQ(s.frames, 0);
  EXPECT_FALSE(stats.Second_Passed(110.5, s));
  EXPECT_TRUE(stats.Second_Passed(111.0, s));
}

}  // namespace
