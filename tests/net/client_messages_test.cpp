// What the client sends while playing online: every player action asks the
// server and changes nothing of the world here; tap-to-move and key C's
// walk; movement reports around a death; the ping meter.
#include <functional>

#include "online_world.h"

namespace {

// Each test starts inside a running online game with an empty sent log, so the counts below hold
// nothing from the entry itself. A failed ASSERT in SetUp keeps the test body from running, so
// hero() is not null there.
class Playing_Online : public Online_Fixture {
 protected:
  void SetUp() override {
    Enter_Online_Game();
    ASSERT_NE(game->my_VARS, nullptr);
    link.sent.clear();
  }
  VARS* hero() { return game->my_VARS; }
};

TEST_F(Playing_Online, EveryActionAsksTheServerAndChangesNothingHere) {
  struct Case {
    const char* what;
    std::function<void(GAME&)> act;
    Message expected;
  };
  static constexpr float x = 140, y = 140;
  const Case cases[] = {
      {"gather", [](GAME& g) { g.Action_Button_Press(); }, Message("G")},
      {"place a wall",
       [](GAME& g) {
         // Two calls must add up to one message. If each call sent its own, the size check in the
         // loop would see 2 and fail.
         g.pre_Try_to_Place_Building(wall_1);
         g.pre_Try_to_Place_Building(wall_1);
       },
       Message("b", std::string("Nika"), x, y, int32_t{human_Race}, int32_t{wall_1},
               int32_t{humans_Team})},
      {"build or repair",
       [](GAME& g) {
         g.pre_Try_to_Build_Repair("Nika", x, y);
         g.pre_Try_to_Build_Repair("Nika", x, y);
       },
       Message("br", x, y)},
      {"recycle",
       [](GAME& g) {
         g.pre_Try_to_Recycle_Building("Nika", x, y);
         g.pre_Try_to_Recycle_Building("Nika", x, y);
       },
       Message("r", std::string("Nika"), x, y)},
      {"craft by button", [](GAME& g) { g.BUTTON_PRESSED("Craft", pistol_I); },
       Message("f", int32_t{pistol_I})},
      {"chat", [](GAME& g) { g.Send_Message_to_All("привет"); },
       Message("h", std::string("привет"))},
  };
  // Every case gets a world of its own, apart from the fixture's, so one action cannot colour the
  // next.
  for (const Case& c : cases) {
    Online_World w;
    w.Enter_Online_Game();
    w.link.sent.clear();
    GAME& g = *w.game;
    float metal = g.Get_Inventory_Value(g.my_VARS, iron_R);
    size_t items = g.my_VARS->inventory.size();
    c.act(g);
    // ASSERT, because sent[0] is read on the next line and must exist.
    ASSERT_EQ(w.link.sent.size(), 1u) << c.what;
    EXPECT_EQ(w.link.sent[0], c.expected) << c.what;
    EXPECT_TRUE(g.buildings_DATA.empty()) << c.what;
    EXPECT_FALSE(g.my_VARS->gathering) << c.what;
    EXPECT_FLOAT_EQ(g.Get_Inventory_Value(g.my_VARS, iron_R), metal) << c.what;
    EXPECT_EQ(g.my_VARS->inventory.size(), items) << c.what;
  }
}

TEST_F(Playing_Online, TapToMoveAsksTheServerAndADeadHeroOnlyCountsAsActive) {
  // Set off zero so that the reset is visible.
  hero()->idle_time = 2;
  game->Send_Tap_Move(150, 145);
  ASSERT_EQ(Sent("t").size(), 1u);
  EXPECT_EQ(Sent("t")[0], Message("t", 150.0f, 145.0f));
  EXPECT_FLOAT_EQ(hero()->move_Point_x, 150);
  EXPECT_FLOAT_EQ(hero()->move_Point_y, 145);
  EXPECT_FALSE(hero()->moving_to_Point) << "the server walks him";
  EXPECT_EQ(hero()->idle_time, 0);

  hero()->dead = true;
  hero()->idle_time = 2;
  game->Send_Tap_Move(10, 10);
  // Still 1, the tap from before the death: the second tap sends nothing, and the move point stays
  // at 150 instead of going to 10.
  EXPECT_EQ(Sent("t").size(), 1u);
  EXPECT_EQ(hero()->idle_time, 0);
  EXPECT_FLOAT_EQ(hero()->move_Point_x, 150);
}

TEST_F(Playing_Online, KeyCWalksToTheFixedPointOnlineOnly) {
  game->On_Key("C", true);
  ASSERT_EQ(Sent("t").size(), 1u);
  EXPECT_EQ(Sent("t")[0], Message("t", 45.0f, 25.0f));
  game->play_offline = true;
  game->On_Key("C", true);
  // The log is not cleared between the presses, so 1 means that the offline press added nothing.
  EXPECT_EQ(Sent("t").size(), 1u);
}

TEST_F(Playing_Online, ADeadHeroReportsNoMoveAndAfterRespawnOnlyANewDirectionIsSent) {
  hero()->dead = true;
  game->On_Key("D", true);
  game->Fixed_Step(0.02f);
  EXPECT_EQ(Sent("m").size(), 0u);
  // The dead hero's step still records that he is moving. That is why the step after the respawn
  // finds no change and sends nothing until W alters the direction.
  EXPECT_TRUE(game->my_Moving_temp);
  hero()->dead = false;
  game->Fixed_Step(0.02f);
  EXPECT_EQ(Sent("m").size(), 0u) << "same direction, already reported as moving";
  game->On_Key("W", true);
  game->Fixed_Step(0.02f);
  ASSERT_EQ(Sent("m").size(), 1u);
  // D is still held, so W makes a diagonal, reported as 45.
  EXPECT_EQ(Sent("m")[0], Message("m", 45.0f));
  game->On_Key("W", false);
  game->On_Key("D", false);
  // Two steps and one "s": the stop is reported at the change, not on each step.
  game->Fixed_Step(0.02f);
  game->Fixed_Step(0.02f);
  EXPECT_EQ(Sent("s").size(), 1u);
}

TEST_F(Playing_Online, ThePingMeasuresTheRoundTripOfItsOwnNumber) {
  game->On_Key("P", true);
  ASSERT_EQ(Sent("p").size(), 1u);
  const Message ping = Sent("p")[0];
  ASSERT_EQ(ping.Count(), 1u);
  int32_t number = *ping.Get_Int(0);
  EXPECT_GE(number, 0);
  EXPECT_LT(number, 100000);
  EXPECT_LT(game->ping_meter, 0) << "measuring";
  Server_Sends(Message("p", int32_t(number + 1)));
  EXPECT_LT(game->ping_meter, 0) << "another number is no echo";
  Server_Sends(Message("p", number));
  EXPECT_GE(game->ping_meter, 0);
  // rfind from position 0 can match at the start alone, so this is a starts-with check.
  EXPECT_EQ(console.lines.back().rfind("Ping: ", 0), 0u);
}

}  // namespace
