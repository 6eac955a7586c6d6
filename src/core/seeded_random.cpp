#include "core/seeded_random.h"

int Seeded_Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(engine_);
}

float Seeded_Random::Range_Float(float lo, float hi) {
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(engine_);
}

float Seeded_Random::Angle() { return std::uniform_real_distribution<float>(0, 360)(engine_); }
