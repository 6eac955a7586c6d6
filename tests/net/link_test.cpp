// The link: the two failure paths and their texts, the settings a connect
// authenticates with, the heartbeat under traffic, the server's announced
// stop, an unannounced loss with its reconnect and reload, and online play
// always entering the open world.
#include "net/service_settings.h"
#include "online_world.h"

namespace {

// In the chosen language only (English here).
constexpr const char* lines = "\nThe BRUMVALE server is not available";

TEST_F(Online_Fixture, FailuresAppendTheServiceTextWordedByWhereTheyFailed) {
  struct Case {
    bool at_join;
    int code;
    std::string expected;
  };
  const Case cases[] = {
      // Authentication: the text straight after what stood there.
      {false, 16, std::string("Connecting...E") + lines},
      {false, 17, "Connecting...E"},
      {false, 18, std::string("Connecting...E") + lines},
      // The join: on a line of its own.
      {true, 16, std::string("Connecting...\nE") + lines},
      {true, 17, std::string("Connecting...\nE") + lines},
      {true, 18, "Connecting...\nE"},
      // No server answered: the player's language alone, at either stage.
      {false, service_code::not_reachable, "The server does not answer"},
      {true, service_code::not_reachable, "The server does not answer"},
  };
  for (const Case& c : cases) {
    Online_World w;
    w.Open_Lobby("Nika");
    Speak(w, "ENG");
    w.multiplayer.fail_with = Service_Error{c.code, "E"};
    w.multiplayer.fail_at_join = c.at_join;
    w.game->Connect_To_Server();
    EXPECT_EQ(w.view.Text(w.info), c.expected) << c.code << " at join " << c.at_join;
    // And every failure says so in a notice line at the lower left.
    ASSERT_FALSE(w.game->chat_messages.empty());
    EXPECT_TRUE(
        w.view.Text(w.game->chat_messages.back()).ends_with("The server does not answer</color>"));
    EXPECT_FALSE(w.game->connecting);
    EXPECT_EQ(w.game->room_connection, nullptr);
    // Another attempt is allowed at once.
    w.multiplayer.fail_with.reset();
    w.game->Connect_To_Server();
    EXPECT_EQ(w.multiplayer.attempts.size(), 2u);
    EXPECT_EQ(w.game->room_connection, &w.link);
  }
}

TEST_F(Online_Fixture, TheGameIdentifierIsASettingWithANonEmptyDefault) {
  Open_Lobby("Nika");
  game->Connect_To_Server();
  ASSERT_EQ(multiplayer.attempts.size(), 1u);
  EXPECT_EQ(multiplayer.attempts[0].game_id, default_game_id_test);
  EXPECT_EQ(multiplayer.attempts[0].connection_id, "public");
  // The nickname, and this install's token, made once and kept.
  ASSERT_EQ(multiplayer.attempts[0].auth_args.size(), 2u);
  EXPECT_EQ(multiplayer.attempts[0].auth_args[0],
            (std::pair<std::string, std::string>{"userId", "Nika"}));
  EXPECT_EQ(multiplayer.attempts[0].auth_args[1].first, "token");
  EXPECT_EQ(multiplayer.attempts[0].auth_args[1].second.size(), 32u);
  EXPECT_EQ(prefs.Get_String(service_setting_keys::install_token),
            multiplayer.attempts[0].auth_args[1].second);

  Online_World configured;
  configured.prefs.Set_String(service_setting_keys::game_id_test, "staging-7");
  configured.prefs.Set_String(service_setting_keys::server, "10.0.0.2:4000");
  configured.Open_Lobby("Nika");
  configured.game->Connect_To_Server();
  EXPECT_EQ(configured.multiplayer.attempts[0].game_id, "staging-7");
  EXPECT_EQ(configured.game->server_address, "10.0.0.2:4000");
}

TEST_F(Online_Fixture, OneHeartbeatPerThreeQuietSecondsAndOnlyTrafficPutsItOff) {
  Enter_Online_Game();
  link.sent.clear();
  game->my_VARS->idle_time = 0;
  // The 1 s step, as the fixed step runs it once a second.
  auto heartbeats_after = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) game->Timer_1s();
    return link.Count("");
  };
  EXPECT_EQ(heartbeats_after(9), 3u);
  // A chat line and a tap-to-move count as traffic; the ping, the craft
  // request, "close", try-again and the equipment move do not, so the
  // heartbeat still goes out on time after them.
  heartbeats_after(2);
  game->Send_Message_to_All("hi");
  EXPECT_EQ(heartbeats_after(2), 3u);
  EXPECT_EQ(heartbeats_after(1), 4u);
  heartbeats_after(2);
  game->Send_Tap_Move(1, 2);
  EXPECT_EQ(heartbeats_after(2), 4u);
  EXPECT_EQ(heartbeats_after(1), 5u);
  heartbeats_after(2);
  game->Send_Ping();
  game->Send_Craft(pistol_I);
  game->Send_Close();
  game->Send_Try_Again();
  game->Send_Put_Item_in_Slot_to_SS(pistol_I, 1, 0, 7);
  EXPECT_EQ(heartbeats_after(1), 6u);
}

TEST_F(Online_Fixture, AnAnnouncedStopShowsNoSignAndRetriesAfterTheAnnouncedSeconds) {
  Enter_Online_Game();
  Server_Sends(Message("f", int32_t{20}));
  link.connected = false;
  multiplayer.answer_at_once = false;
  game->Fixed_Step(0.02f);
  EXPECT_FALSE(game->game_is_Started);
  EXPECT_TRUE(view.Made_From("GUI/Connection_Lost").empty());
  // 19.9 s: still waiting; by 20.1 s the first retry has gone out.
  for (int i = 0; i < 995; ++i) game->Fixed_Step(0.02f);
  EXPECT_TRUE(multiplayer.attempts.size() == 1u);
  for (int i = 0; i < 10; ++i) game->Fixed_Step(0.02f);
  EXPECT_EQ(multiplayer.attempts.size(), 2u);
  EXPECT_TRUE(game->reconnect_mode);
  EXPECT_EQ(multiplayer.attempts[1].auth_args, multiplayer.attempts[0].auth_args)
      << "a reconnect authenticates as the same nickname and install";
}

TEST_F(Online_Fixture, AnUnannouncedLossShowsOneSignThenReconnectsAndReloadsOnC) {
  Enter_Online_Game();
  ASSERT_TRUE(game->game_is_Started);
  view.Set_Text(input, "someone else");  // the lobby's field is not read again
  link.connected = false;
  multiplayer.answer_at_once = false;
  for (int i = 0; i < 40; ++i) game->Fixed_Step(0.02f);
  EXPECT_EQ(view.Made_From("GUI/Connection_Lost").size(), 1u);
  EXPECT_EQ(multiplayer.attempts.size(), 1u);
  for (int i = 0; i < 15; ++i) game->Fixed_Step(0.02f);
  ASSERT_EQ(multiplayer.attempts.size(), 2u);
  EXPECT_EQ(multiplayer.attempts[1].auth_args, multiplayer.attempts[0].auth_args)
      << "a reconnect authenticates as the same nickname and install";
  multiplayer.Complete();
  EXPECT_EQ(view.Made_From("GUI/Connection_Lost").size(), 1u) << "no second sign once back";

  link.sent.clear();
  Server_Sends(Message("c"));
  EXPECT_EQ(link.Count("L"), 1u);
  EXPECT_TRUE(game->game_is_loading);
  EXPECT_TRUE(game->all_Units_DATA.empty()) << "the old world is cleared";
  Server_Sends(Detailed_Data({Player_Record(5, "Nika")}));
  EXPECT_TRUE(game->game_is_Started);
  ASSERT_NE(game->my_VARS, nullptr);
  EXPECT_EQ(game->my_VARS->index, 5u);
}

TEST_F(Online_Fixture, AMissionPickedBeforeGoingOnlineLeavesTheOpenWorld) {
  Open_Lobby("Nika");
  game->Choose_Mission(2);
  ASSERT_EQ(game->map_Code, 2);
  game->Connect_To_Server();
  Server_Sends(Message("c"));
  EXPECT_EQ(game->map_Code, 0);
  EXPECT_EQ(game->map_Width, 568);
  Server_Sends(Detailed_Data({Player_Record(5, "Nika")}));
  // The mission's victory day passes without a victory or a freeze.
  game->days = 6;
  game->Timer_1s();
  EXPECT_GT(engine.time_scale, 0);
  EXPECT_EQ(game->victory_Screen, 0u);
}

}  // namespace
