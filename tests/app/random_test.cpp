// The seeded generator: its draw count, its whole state written out and set
// back (what a saved game needs to resume on the same numbers), and the
// view stream's seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/adapters.h"

namespace {

// A mix of every kind of draw, as the game makes them.
std::vector<float> Draw_Mix(Random_Source& r, int n) {
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<float>(r.Range(0, 101)));
    out.push_back(r.Range_Float(-2, 2));
    out.push_back(r.Angle());
  }
  return out;
}

TEST(Seeded_Random, CountsEveryDrawIncludingEmptyRanges) {
  Seeded_Random r(9);
  EXPECT_EQ(r.Draws(), 0u);
  Draw_Mix(r, 4);
  EXPECT_EQ(r.Draws(), 12u);
  // An empty range answers without the engine, but it was still asked.
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range_Float(1, 1), 1);
  EXPECT_EQ(r.Draws(), 14u);
}

TEST(Seeded_Random, AStateSetBackRepeatsTheSameDrawsAndCount) {
  Seeded_Random r(12345);
  Draw_Mix(r, 50);
  const std::string saved = r.State();
  const std::vector<float> ahead = Draw_Mix(r, 50);
  const uint64_t count = r.Draws();

  // Into the same generator, and into a fresh one seeded otherwise.
  ASSERT_TRUE(r.Set_State(saved));
  EXPECT_EQ(r.Draws(), 150u);
  EXPECT_EQ(Draw_Mix(r, 50), ahead);
  EXPECT_EQ(r.Draws(), count);
  Seeded_Random other(1);
  ASSERT_TRUE(other.Set_State(saved));
  EXPECT_EQ(Draw_Mix(other, 50), ahead);
  EXPECT_EQ(other.State(), r.State());
}

TEST(Seeded_Random, ATextNotWrittenByStateIsRefusedAndChangesNothing) {
  Seeded_Random source(77);
  Draw_Mix(source, 3);
  const std::string good = source.State();
  const std::string words = good.substr(good.find(' ', 5) + 1);  // past "mt64 <draws> "
  const std::vector<std::string> bad = {
      "",
      "mt64",
      "mt64 9",
      "mt32 9 " + words,
      "mt64 x " + words,
      "mt64 9 " + words.substr(0, words.size() / 2),  // cut short
      good + " 5",                                    // something after it
      "mt64 -1 " + words,
      "mt64 9 -" + words,  // a negative word
  };
  for (const std::string& text : bad) {
    Seeded_Random r(5), twin(5);
    Draw_Mix(r, 2);
    Draw_Mix(twin, 2);
    EXPECT_FALSE(r.Set_State(text)) << "took \"" << text.substr(0, 40) << "\"";
    EXPECT_EQ(r.Draws(), twin.Draws());
    EXPECT_EQ(Draw_Mix(r, 5), Draw_Mix(twin, 5)) << "moved by \"" << text.substr(0, 40) << "\"";
  }
  // Space around a good text is no fault.
  Seeded_Random r(5);
  EXPECT_TRUE(r.Set_State("  " + good + "\n"));
  EXPECT_EQ(r.State(), good);
}

TEST(Seeded_Random, TheViewSeedGivesAnotherStreamThatOneSeedRepeats) {
  for (uint64_t seed : {0ull, 1ull, 12345ull}) {
    Seeded_Random rules(seed), view(Seeded_Random::View_Seed(seed)),
        view_again(Seeded_Random::View_Seed(seed));
    const std::vector<float> v = Draw_Mix(view, 20);
    EXPECT_NE(Draw_Mix(rules, 20), v) << seed;
    EXPECT_EQ(Draw_Mix(view_again, 20), v) << seed;
  }
}

}  // namespace
