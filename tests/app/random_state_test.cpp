// The seedable generator's state: taken at any point and set back, the
// numbers that follow are the ones the first generator draws.
#include <gtest/gtest.h>

#include "app/adapters.h"

namespace {

TEST(Random_State, ASetStateDrawsWhatTheOriginalDraws) {
  Seeded_Random a(77);
  for (int i = 0; i < 1000; ++i) a.Range(0, 100);
  std::string state = a.State();
  Seeded_Random b(1);
  ASSERT_TRUE(b.Set_State(state));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(a.Range(-5, 5000), b.Range(-5, 5000));
    EXPECT_EQ(a.Range_Float(0, 1), b.Range_Float(0, 1));
    EXPECT_EQ(a.Angle(), b.Angle());
  }
}

TEST(Random_State, TextThatIsNoStateLeavesTheGeneratorAlone) {
  Seeded_Random good(5);
  std::string state = good.State();
  for (std::string bad : {std::string(), std::string("12 abc"), state.substr(0, state.size() / 2),
                          state + " 99", std::string("x") + state}) {
    Seeded_Random g(9), same(9);
    EXPECT_FALSE(g.Set_State(bad)) << bad.substr(0, 20);
    EXPECT_EQ(g.Range(0, 1 << 30), same.Range(0, 1 << 30));
  }
}

}  // namespace
