// The rules on their own: this executable links brumvale_rules and gtest
// only, so a rule that reached the screen, the engine or SDL would fail to
// link here. It plays the first night of mission 2 the way a server does,
// with no view, no engine and no client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/game.h"

namespace {

// A small fixed-seed generator (xorshift64*), so the night is the same on
// every run without the client's adapters.
class Xorshift_Random : public Random_Source {
 public:
  explicit Xorshift_Random(uint64_t seed) : state_(seed) {}
  int Range(int lo, int hi) override {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo));
  }
  float Range_Float(float lo, float hi) override {
    return lo + (hi - lo) * static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24);
  }
  float Angle() override { return static_cast<float>(Next() % 360000) / 1000.0f; }
  uint64_t Draws() const override { return draws_; }
  std::string State() const override {
    return "xs64 " + std::to_string(draws_) + " " + std::to_string(state_);
  }
  bool Set_State(std::string_view) override { return false; }  // never asked here

 private:
  uint64_t Next() {
    ++draws_;
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  uint64_t state_;
  uint64_t draws_ = 0;
};

// Counts what the rules hand over to a client, and answers as the defaults do.
class Counting_Hooks : public Client_Hooks {
 public:
  explicit Counting_Hooks(std::map<std::string, int>& calls) : calls(calls) {}
  std::map<std::string, int>& calls;
  void Enable_Animator_n_Sprite(VARS*) override { ++calls["Enable_Animator_n_Sprite"]; }
  void Create_Game_Windows() override { ++calls["Create_Game_Windows"]; }
  void Defeat_Window_Create() override { ++calls["Defeat_Window_Create"]; }
};

// Counts the events the rules report, by kind.
class Counting_Sink : public Game_Event_Sink {
 public:
  explicit Counting_Sink(std::map<std::string, int>& calls) : calls(calls) {}
  std::map<std::string, int>& calls;
  void On_Event(const Game_Event& e) override { ++calls[Game_Event_Name(e.kind)]; }
};

struct Night_Outcome {
  int ticks = 0;
  size_t most_holes = 0;
  bool hole_by_day = false;
  uint32_t aliens_spawned = 0;
  bool aliens_hurt = false;  // the hero's pistol hit one
  bool hero_dead = false;
  float hero_health = 0, hero_experience = 0;
  uint32_t days = 0;
  int hours = 0;
  size_t mobs_left = 0;
  uint64_t draws = 0;  // from the rules' stream
  bool operator==(const Night_Outcome&) const = default;
};

// Mission 2 from its 06:00 start to the next 06:00, or until the hero falls;
// with `calls`, under hooks that count into it.
Night_Outcome Play_First_Night(std::map<std::string, int>* calls) {
  Xorshift_Random random{12345};
  Game_Services s;
  s.random = &random;
  std::unique_ptr<Counting_Sink> sink;
  if (calls) {
    sink = std::make_unique<Counting_Sink>(*calls);
    s.events = sink.get();
  }
  GAME g(s);
  if (calls) g.hooks = std::make_unique<Counting_Hooks>(*calls);
  g.map_Code = 2;
  g.Play_Offline();
  g.On_Scene_Entered("Game1");

  Night_Outcome out;
  VARS* hero = g.my_VARS;
  if (!hero) return out;
  uint32_t ids_at_dusk = 0;
  bool night_began = false;
  for (; out.ticks < 12000 && !hero->dead; ++out.ticks) {
    for (int step = 0; step < 5; ++step) g.Fixed_Step(0.02f);
    if (!night_began && g.hours == 23) {
      night_began = true;
      ids_at_dusk = g.unit_Index_Global;
    }
    if (!night_began && !g.holes_DATA.empty()) out.hole_by_day = true;
    out.most_holes = std::max(out.most_holes, g.holes_DATA.size());
    for (VARS* m : g.mobs_DATA) out.aliens_hurt |= m->health < m->health_MAX;
    if (night_began && g.hours == 6) break;
  }
  out.aliens_spawned = night_began ? g.unit_Index_Global - ids_at_dusk : 0;
  out.hero_dead = hero->dead;
  out.hero_health = hero->health;
  out.hero_experience = hero->experience;
  out.days = g.days;
  out.hours = g.hours;
  out.mobs_left = g.mobs_DATA.size();
  out.draws = random.Draws();
  return out;
}

TEST(Rules_Alone, PlayTheFirstNightOfMissionTwoWithNoScreen) {
  Night_Outcome night = Play_First_Night(nullptr);
  SCOPED_TRACE(testing::Message() << "ticks " << night.ticks << ", aliens " << night.aliens_spawned
                                  << ", alive " << night.mobs_left << ", hero health "
                                  << night.hero_health);
  EXPECT_FALSE(night.hole_by_day);
  EXPECT_GT(night.most_holes, 0u);
  EXPECT_GT(night.aliens_spawned, 0u);
  EXPECT_TRUE(night.aliens_hurt);
  // They hunt him: he sees the morning or falls (the defeat is the client's
  // to show).
  if (!night.hero_dead) {
    EXPECT_EQ(night.days, 1u);
    EXPECT_EQ(night.hours, 6);
    EXPECT_GT(night.hero_health, 0);
  }
}

// A client's hooks and event sink see the night's sounds, deaths, sights
// and the defeat, and watching changes nothing the rules decide.
TEST(Rules_Alone, AClientsHooksSeeTheNightAndChangeNothingInIt) {
  Night_Outcome unwatched = Play_First_Night(nullptr);
  std::map<std::string, int> calls;
  Night_Outcome watched = Play_First_Night(&calls);
  EXPECT_TRUE(watched == unwatched);
  EXPECT_EQ(calls["Create_Game_Windows"], 1);
  EXPECT_EQ(calls["Defeat_Window_Create"], watched.hero_dead ? 1 : 0);
  EXPECT_GT(calls["Sound"], 0);
  EXPECT_GT(calls["Shot"], 0);
  EXPECT_GT(calls["Enable_Animator_n_Sprite"], 0);
  EXPECT_EQ(calls["Spawn"], static_cast<int>(watched.aliens_spawned));
  // Every killed alien is told of.
  EXPECT_GE(calls["Death"], static_cast<int>(watched.aliens_spawned - watched.mobs_left));
}

}  // namespace
