// Recycling: the refund of one's own buildings by remaining health, the
// small refund of buildings whose owner has left, the order on a stacked
// cell, refusals, the tool that stays up and the online request.
#include "economy/base_fixture.h"

namespace {

class Recycling : public Base_Fixture {
 protected:
  // The deposit is cleared so that it plays no part in the results, and the metal is set to zero
  // so that the amount held after recycling is the refund itself.
  void SetUp() override {
    Enter_Base_Game();
    game->map(cx, cy).source = nullptr;
    Set_Metal(*game, hero, 0);
  }

  float Metal() { return game->Get_Inventory_Value(hero, iron_R); }

  // Takes the owner's id and pointer separately, so a test can build something whose owner is not
  // present: an id with a null pointer.
  VARS* Finished(int type, float health, uint32_t owner_id, VARS* owner) {
    float x = cx * game->map_cell_size, y = cy * game->map_cell_size;
    VARS* v = game->object_type[type] == building_OT
                  ? game->Spawn_Building(0, x, y, type, 1, health, owner_id, owner, 0, 0)
                  : game->Spawn_Floor(0, x, y, type, 1, health, owner_id, owner, 0, 0);
    v->build_Progress = v->health_MAX;
    game->Finish_Building(v);
    // Health is written again after finishing, so the refund is computed from the requested value
    // whatever Finish_Building leaves behind.
    v->health = health;
    return v;
  }
  VARS* Own(int type, float health) { return Finished(type, health, hero->index, hero); }

  // Skips the tool's ghost, so one call is one attempt at the hero's position.
  void Recycle_Here() {
    game->Try_to_Recycle_Building(game->my_userid, hero->physics_Object->x,
                                  hero->physics_Object->y);
  }
};

TEST_F(Recycling, OwnBuildingsRefundAQuarterOfThePriceScaledByHealth) {
  struct Case {
    float health;
    float refund;
  };
  // The wall costs 12, so the refund is 12 x 0.25 x health / 100: 3 at full health, 1.5 at half
  // and nothing for an empty frame.
  for (Case c : {Case{50, 1.5f}, Case{100, 3}, Case{0, 0}}) {
    Set_Metal(*game, hero, 0);
    VARS* wall = Own(wall_1, c.health);
    Recycle_Here();
    EXPECT_FLOAT_EQ(Metal(), c.refund) << "health " << c.health;
    EXPECT_EQ(game->map(cx, cy).building, nullptr) << "health " << c.health;
    // The pointer is only compared, never followed, since the wall has been removed by now.
    EXPECT_TRUE(std::find(game->buildings_DATA.begin(), game->buildings_DATA.end(), wall) ==
                game->buildings_DATA.end());
    EXPECT_TRUE(hero->my_buildings.empty());
    EXPECT_FLOAT_EQ(hero->takes_up_Limit, 0);
  }
}

TEST_F(Recycling, ABuildingWhoseOwnerLeftRefundsAQuarterOfPriceTimesMaxOverHealthOverAHundred) {
  struct Case {
    float health;
    float refund;
  };
  // 0.25 x (100 x 12 / health / 100); an empty frame gives nothing.
  for (Case c : {Case{100, 0.03f}, Case{50, 0.06f}, Case{0, 0}}) {
    Set_Metal(*game, hero, 0);
    // The id belongs to no player and the pointer is null, which is how a building looks once its
    // owner has gone.
    Finished(wall_1, c.health, 9999, nullptr);
    Recycle_Here();
    EXPECT_NEAR(Metal(), c.refund, 1e-6) << "health " << c.health;
    EXPECT_EQ(game->map(cx, cy).building, nullptr);
  }
}

TEST_F(Recycling, AnotherPresentPlayersBuildingStaysAndSoDoesAnythingForAnUnknownUser) {
  game->Spawn_Player("Other", human_hero, 0, 1, 1, false);
  VARS* other = game->Find_Player_by_Userid("Other");
  ASSERT_NE(other, nullptr);
  // The wall stands in the hero's cell but belongs to a player who is in the game, and that alone
  // must protect it.
  VARS* wall = Finished(wall_1, 100, other->index, other);
  Recycle_Here();
  EXPECT_EQ(game->map(cx, cy).building, wall);
  EXPECT_FLOAT_EQ(Metal(), 0);
  game->Try_to_Recycle_Building("nobody", hero->physics_Object->x, hero->physics_Object->y);
  EXPECT_EQ(game->map(cx, cy).building, wall);
  // The owner's metal is unchanged too, so a refused attempt pays nobody.
  EXPECT_FLOAT_EQ(game->Get_Inventory_Value(other, iron_R), 600);
}

TEST_F(Recycling, TheToolStaysUpAndTearsDownTheBuildingBeforeTheFloorUnderIt) {
  VARS* floor = Own(floor_1, 35);
  VARS* wall = Own(wall_1, 100);
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  EXPECT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, recycle);
  EXPECT_EQ(view.Made_From("GUI/Recycle_Ghost").size(), 1u);
  EXPECT_EQ(game->map(cx, cy).building, wall) << "the first press only shows the tool";

  // The second press takes the upper object only: the wall's 3 is refunded and the floor stays.
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  EXPECT_EQ(game->map(cx, cy).building, nullptr);
  EXPECT_EQ(game->map(cx, cy).floor, floor);
  EXPECT_FLOAT_EQ(Metal(), 3);

  // With the building gone the same press reaches the floor, which adds 5 x 0.25 = 1.25 for a
  // total of 4.25. Unlike a building's ghost, the tool stays up after use, and no second view is
  // made.
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  EXPECT_EQ(game->map(cx, cy).floor, nullptr);
  EXPECT_FLOAT_EQ(Metal(), 3 + 5 * 0.25f);
  EXPECT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, recycle);
  EXPECT_EQ(view.Made_From("GUI/Recycle_Ghost").size(), 1u);

  // A press on an empty cell does nothing but keep the tool up.
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  EXPECT_TRUE(game->build_Mode);
}

TEST_F(Recycling, TheToolReplacesAnotherGhost) {
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->pre_Try_to_Place_Building(floor_1);
  // The wall gives the press something to tear down. That it stays shows that a press made while
  // another ghost is up only switches to the tool.
  VARS* wall = Own(wall_1, 100);
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, recycle);
  EXPECT_EQ(game->map(cx, cy).building, wall);
  EXPECT_TRUE(view.Made_From("Building/Human/Floor_01").empty());
}

// Two buttons lead to the same tool: one is ignored while the build window is open, the other
// closes the window itself and then shows the tool.
TEST_F(Recycling, TheRecycleButtonWaitsForTheBuildWindowToCloseAndTheOtherOneClosesIt) {
  game->Build_Window_Open();
  ASSERT_TRUE(game->build_Window_opened);
  game->Recycle_Button_Press();
  EXPECT_FALSE(game->build_Mode);
  game->Recycle_Building_Button_Press();
  EXPECT_FALSE(game->build_Window_opened);
  ASSERT_TRUE(game->build_Mode);
  EXPECT_EQ(game->build_Ghost->vars->unit_Type, recycle);
}

TEST_F(Recycling, OnlineThePressSendsTheRequestAndRemovesNothing) {
  game->play_offline = false;
  game->i_am_BRUMSERVER = false;
  game->room_connection = &multiplayer.connection;
  VARS* wall = Own(wall_1, 100);
  float x = hero->physics_Object->x, y = hero->physics_Object->y;
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  // The first press only raises the tool, so two presses give a single request. The wall remains,
  // because a client does not remove it by itself.
  game->pre_Try_to_Recycle_Building(game->my_userid, x, y);
  ASSERT_EQ(multiplayer.connection.Count("r"), 1u);
  EXPECT_EQ(multiplayer.connection.sent.back(), Message("r", game->my_userid, x, y));
  EXPECT_EQ(game->map(cx, cy).building, wall);
}

}  // namespace
