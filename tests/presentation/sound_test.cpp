// The sound queue: at most four plays per step, 25 ms apart, two passes.
#include <set>

#include "fixture.h"

namespace {

class Sound_Test : public Game_Fixture {
 protected:
  GAME& g = *game;
  struct Play {
    int step;
    int clip;
    float x;
  };
  // Runs `steps` sound steps and notes which step each play happened in.
  std::vector<Play> Run(int steps) {
    std::vector<Play> out;
    for (int s = 0; s < steps; ++s) {
      size_t before = view.sounds.size();
      g.SOUND();
      for (size_t i = before; i < view.sounds.size(); ++i)
        out.push_back({s, view.sounds[i].clip, view.sounds[i].x});
    }
    return out;
  }
};

TEST_F(Sound_Test, ThreePistolAndTwoMeleeHitsGiveFourPlays) {
  const int melee = 104;  // a clip with no random variants
  g.Add_Sound(pistol_shoot, 1, 0);
  g.Add_Sound(pistol_shoot, 2, 0);
  g.Add_Sound(melee, 3, 0);
  g.Add_Sound(pistol_shoot, 4, 0);
  g.Add_Sound(melee, 5, 0);
  ASSERT_EQ(g.sounds_for_Preparation.size(), 2u);
  EXPECT_EQ(g.sounds_for_Preparation[0].count, 3);
  g.SOUND();
  EXPECT_TRUE(g.sounds_for_Preparation.empty());  // the third pistol is dropped
  // Scheduled at 0, 0.025, 0.05 and 0.075 s: pistol, melee, pistol, melee.
  ASSERT_EQ(view.sounds.size(), 1u);
  EXPECT_EQ(view.sounds[0].clip, pistol_shoot);
  ASSERT_EQ(g.sounds_to_Play.size(), 3u);
  EXPECT_EQ(g.sounds_to_Play[0].clip, melee);
  EXPECT_EQ(g.sounds_to_Play[1].clip, pistol_shoot);
  EXPECT_EQ(g.sounds_to_Play[2].clip, melee);
  std::vector<Play> later = Run(6);
  ASSERT_EQ(later.size(), 3u);
  // Each plays at the first step its delay has run out (steps of 20 ms).
  EXPECT_EQ(later[0].clip, melee);
  EXPECT_EQ(later[0].step, 1);  // 0.025 - 0.02 - 0.02 < 0 by the third step
  EXPECT_EQ(later[1].clip, pistol_shoot);
  EXPECT_EQ(later[2].clip, melee);
  EXPECT_LE(later[0].step, later[1].step);
  EXPECT_LT(later[1].step, later[2].step);
  // Positions are those of the first request of each clip.
  EXPECT_FLOAT_EQ(view.sounds[0].x, 1);
  EXPECT_FLOAT_EQ(later[0].x, 3);
  EXPECT_FLOAT_EQ(later[1].x, 1);
  EXPECT_TRUE(g.sounds_to_Play.empty());
}

TEST_F(Sound_Test, SingleRequestsTakeOnePassAndAtMostFour) {
  for (int clip : {1, 2, 3, 150, 104}) g.Add_Sound(clip, 0, 0);
  g.SOUND();
  std::vector<Play> all = Run(10);
  EXPECT_EQ(view.sounds.size(), 4u);  // the fifth distinct clip is dropped
  EXPECT_EQ(view.sounds[0].clip, 1);
  EXPECT_EQ(view.sounds[3].clip, 150);
}

TEST_F(Sound_Test, ClawSlicePicksOneOfThree) {
  std::set<int> seen;
  for (int i = 0; i < 60; ++i) {
    g.Add_Sound(slice_1, 0, 0);
    g.SOUND();
  }
  for (auto& s : view.sounds) seen.insert(s.clip);
  EXPECT_EQ(seen, (std::set<int>{slice_1, slice_2, slice_3}));
}

TEST_F(Sound_Test, NoViewStillEmptiesTheQueue) {
  g.services.view = nullptr;
  g.Add_Sound(1, 0, 0);
  g.SOUND();
  EXPECT_TRUE(g.sounds_for_Preparation.empty());
  EXPECT_TRUE(g.sounds_to_Play.empty());
}

}  // namespace
