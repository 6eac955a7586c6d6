#include "core/seeded_random.h"

#include <sstream>

int Seeded_Random::Range(int lo, int hi) {
  ++draws_;
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(engine_);
}

float Seeded_Random::Range_Float(float lo, float hi) {
  ++draws_;
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(engine_);
}

float Seeded_Random::Angle() {
  ++draws_;
  return std::uniform_real_distribution<float>(0, 360)(engine_);
}

std::string Seeded_Random::State() const {
  std::ostringstream out;
  out << "mt64 " << draws_ << ' ' << engine_;
  return out.str();
}

bool Seeded_Random::Set_State(std::string_view state) {
  // Past the tag only unsigned numbers: the stream would take "-1" as the
  // largest count rather than refuse it.
  const size_t tag_end = state.find("mt64");
  if (tag_end == std::string_view::npos) return false;
  for (char c : state.substr(tag_end + 4))
    if (!(c >= '0' && c <= '9') && c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  std::istringstream in{std::string(state)};
  std::string tag;
  uint64_t draws = 0;
  std::mt19937_64 engine;
  // Read into copies: a text cut short must leave this stream as it was.
  if (!(in >> tag) || tag != "mt64" || !(in >> draws) || !(in >> engine)) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  engine_ = engine;
  draws_ = draws;
  return true;
}

uint64_t Seeded_Random::View_Seed(uint64_t seed) {
  // One round of splitmix64.
  uint64_t z = seed + 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
