// The seedable generator behind the random streams: the same seed gives the
// same game on a client, a server and in a headless run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "core/platform.h"

// A 64-bit Mersenne twister with a count of its draws. Each draw makes its
// distribution afresh, so the engine and the count are the whole state.
class Seeded_Random : public Random_Source {
 public:
  explicit Seeded_Random(uint64_t seed) : engine_(seed) {}
  // Seeded from the system's entropy: a different game every run.
  Seeded_Random() : engine_(std::random_device{}()) {}
  int Range(int lo, int hi) override;
  float Range_Float(float lo, float hi) override;
  float Angle() override;
  uint64_t Draws() const override { return draws_; }
  // "mt64 <draws> <the engine's 312 words and position>", as the standard
  // library streams the engine.
  std::string State() const override;
  bool Set_State(std::string_view state) override;

  // The view stream's seed for a game seeded with `seed`: a fixed mix of it,
  // so one --seed repeats both streams and the two never run in step.
  static uint64_t View_Seed(uint64_t seed);

 private:
  std::mt19937_64 engine_;
  uint64_t draws_ = 0;
};
