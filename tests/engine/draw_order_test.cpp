// Where the game's own pieces land in the world's draw order: the building
// ghost over the hero standing in it, the hero over the deposit he gathers
// at, whichever side of it he stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/render.h"

namespace {

class Piece_Draw_Order : public ::testing::Test {
 protected:
  engine::Engine* eng = nullptr;
  void SetUp() override {
    engine::Config c;
    c.headless = true;
    c.assets_dir = engine::Default_Assets_Dir();
    eng = new engine::Engine(c);
  }
  void TearDown() override { delete eng; }

  bool Under(engine::Node* n, View root) {
    for (; n; n = n->parent ? eng->Scene_Graph().Get(n->parent) : nullptr)
      if (n->id == root) return true;
    return false;
  }
  // The last draw place of anything in `a` comes before the first of `b`.
  bool Drawn_Wholly_Before(View a, View b) {
    auto list = engine::Draw_List(eng->Scene_Graph(), false);
    int last_a = -1, first_b = 1 << 30;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
      if (Under(list[i].node, a)) last_a = std::max(last_a, i);
      if (Under(list[i].node, b)) first_b = std::min(first_b, i);
    }
    EXPECT_GE(last_a, 0);
    EXPECT_LT(first_b, 1 << 30);
    return last_a < first_b;
  }
};

TEST_F(Piece_Draw_Order, TheGhostIsOverTheHeroStandingInIt) {
  auto& v = eng->Views();
  for (const char* asset :
       {"Building/Human/Turret_01", "Building/Human/Floor_01", "Building/Human/Repair_Tower"}) {
    SCOPED_TRACE(asset);
    View hero = v.Create("Hero", 0, 10.1f, 10.1f);
    View ghost = v.Create(asset, 0, 10, 10);
    ASSERT_TRUE(hero && ghost);
    v.Set_Active(v.Child(ghost, "cells"), true);  // the overlay that sorted lowest
    v.Set_Sorting_Layer(ghost, "GUI", 2000);
    EXPECT_TRUE(Drawn_Wholly_Before(hero, ghost));
    v.Destroy(hero);
    v.Destroy(ghost);
  }
}

TEST_F(Piece_Draw_Order, TheHeroWalksOverADepositFromEverySide) {
  auto& v = eng->Views();
  View mine = v.Create("Mine", 0, 10, 10);
  v.Set_Sorting_Layer(mine, "Default", -20);
  for (float dy : {-0.3f, 0.0f, 0.3f}) {
    SCOPED_TRACE(dy);
    View hero = v.Create("Hero", 0, 10, 10 + dy);
    EXPECT_TRUE(Drawn_Wholly_Before(mine, hero));
    v.Destroy(hero);
  }
  // Floors stay under the deposit's rocks.
  View floor = v.Create("Building/Human/Floor_01", 0, 10, 10);
  EXPECT_TRUE(Drawn_Wholly_Before(floor, mine));
}

}  // namespace
