// The frame-time readout's bookkeeping: how long each frame kept the
// program busy and how long each 100 ms tick of fixed steps took, summed up
// once a second of real time as frames per second and the median and worst
// of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct Frame_Stats_Summary {
  int frames = 0;  // frames in the second (fps)
  int ticks = 0;   // whole ticks in the second
  double frame_median_ms = 0, frame_worst_ms = 0;
  double tick_median_ms = 0, tick_worst_ms = 0;
};

// "60 fps  frame 4.10 / 7.92 ms  tick 1.20 / 2.05 ms" (median / worst).
std::string Format_Frame_Stats(const Frame_Stats_Summary& s);

class Frame_Stats {
 public:
  // steps_per_tick fixed steps make one tick (0.1 s / the fixed step).
  explicit Frame_Stats(int steps_per_tick = 5)
      : steps_per_tick_(steps_per_tick < 1 ? 1 : steps_per_tick) {}

  void Add_Frame(double seconds) { frames_.push_back(seconds); }
  // One fixed step's work; every steps_per_tick of them are one tick.
  void Add_Step(double seconds);
  // Call with the real time now (seconds, any origin): once a second has
  // passed since the first call, the summary of that second is written to
  // `out`, the samples are dropped and true is returned.
  bool Second_Passed(double now, Frame_Stats_Summary& out);
  // The summary of the samples so far, without dropping them.
  Frame_Stats_Summary Summary() const;

 private:
  int steps_per_tick_;
  int steps_in_tick_ = 0;
  double tick_sum_ = 0;
  std::vector<double> frames_, ticks_;
  double second_start_ = -1;
};

}  // namespace engine
