// The seedable generator behind the rules' random stream: the same seed gives
// the same game on a client, a server and in a headless run.
#pragma once

#include <cstdint>
#include <random>

#include "core/platform.h"

class Seeded_Random : public Random_Source {
 public:
  explicit Seeded_Random(uint64_t seed) : engine_(seed) {}
  // Seeded from the system's entropy: a different game every run.
  Seeded_Random() : engine_(std::random_device{}()) {}
  int Range(int lo, int hi) override;
  float Range_Float(float lo, float hi) override;
  float Angle() override;

 private:
  std::mt19937_64 engine_;
};
