// The frame-time readout's bookkeeping.
#include "engine/frame_stats.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

// The median of the samples (the lower middle one of an even count, so the
// figure is always a frame that happened) and the worst.
void Median_Worst(std::vector<double> v, double& median_ms, double& worst_ms) {
  if (v.empty()) {
    median_ms = worst_ms = 0;
    return;
  }
  auto mid = v.begin() + static_cast<long>((v.size() - 1) / 2);
  std::nth_element(v.begin(), mid, v.end());
  median_ms = *mid * 1000;
  worst_ms = *std::max_element(v.begin(), v.end()) * 1000;
}

}  // namespace

std::string Format_Frame_Stats(const Frame_Stats_Summary& s) {
  char line[160];
  std::snprintf(line, sizeof line, "%d fps  frame %.2f / %.2f ms  tick %.2f / %.2f ms", s.frames,
                s.frame_median_ms, s.frame_worst_ms, s.tick_median_ms, s.tick_worst_ms);
  return line;
}

void Frame_Stats::Add_Step(double seconds) {
  tick_sum_ += seconds;
  if (++steps_in_tick_ < steps_per_tick_) return;
  ticks_.push_back(tick_sum_);
  tick_sum_ = 0;
  steps_in_tick_ = 0;
}

Frame_Stats_Summary Frame_Stats::Summary() const {
  Frame_Stats_Summary s;
  s.frames = static_cast<int>(frames_.size());
  s.ticks = static_cast<int>(ticks_.size());
  Median_Worst(frames_, s.frame_median_ms, s.frame_worst_ms);
  Median_Worst(ticks_, s.tick_median_ms, s.tick_worst_ms);
  return s;
}

bool Frame_Stats::Second_Passed(double now, Frame_Stats_Summary& out) {
  if (second_start_ < 0) second_start_ = now;
  if (now - second_start_ < 1) return false;
  out = Summary();
  frames_.clear();
  ticks_.clear();
  // Whole seconds from the first call, so that a late call does not drift
  // the readout; a long stall starts afresh.
  second_start_ = now - second_start_ < 2 ? second_start_ + 1 : now;
  return true;
}

}  // namespace engine
