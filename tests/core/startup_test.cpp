// Start-up: the offline entry into a game on each map, the online handshake
// up to the loaded message, and a second entry after a reconnect.
#include "fixture.h"

// Follows the ways into a game, from the menu scene to a running world. Play_Offline asks for the
// game scene and Apply_Scene_Requests carries out the change, after which the hero exists. Online,
// Connect_To_Server makes an attempt, the server's message waits in msgList until Fixed_Step
// handles it, and entering the scene sends the loaded message and leaves the world empty. The last
// tests break the link and enter a second time, where leftovers of the first world would show as a
// second player or a higher id.
TEST_F(Game_Fixture, OfflineEntryLoadsTheGameSceneAndSpawnsTheHeroAtTheCentreWith600Iron) {
  for (int map_code : {0, 1, 2, 3, 4, 5}) {
    Test_World w;
    w.Enter_Offline_Game(map_code);
    GAME& g = *w.game;
    EXPECT_EQ(w.engine.scene, "Game1");
    EXPECT_TRUE(g.play_offline);
    EXPECT_TRUE(g.i_am_BRUMSERVER);
    EXPECT_TRUE(g.game_is_Started);
    EXPECT_FALSE(g.game_is_loading);
    ASSERT_NE(g.my_VARS, nullptr) << map_code;
    ASSERT_EQ(g.players_DATA.size(), 1u);
    EXPECT_EQ(g.players_DATA[0], g.my_VARS);
    EXPECT_EQ(g.my_VARS->index, 1u) << "the first record of a game takes id 1";
    EXPECT_EQ(g.players_id_DATA[0], g.my_VARS->index);
    EXPECT_FLOAT_EQ(g.my_VARS->physics_Object->x, g.map_center_X);
    EXPECT_FLOAT_EQ(g.my_VARS->physics_Object->y, g.map_center_Y);
    EXPECT_FLOAT_EQ(g.Get_Inventory_Value(g.my_VARS, iron_R), 600) << map_code;
    EXPECT_EQ(g.offline_player_Physics_Object, g.my_VARS->physics_Object);
    // The loading sign came and went; the darkness overlay exists.
    EXPECT_EQ(w.view.Made_From("GUI/Loading_Sign").size(), 0u);
    EXPECT_EQ(w.view.Made_From("Effects/Darkness").size(), 1u);
  }
}

TEST_F(Game_Fixture, OfflineEntryTakesTheNameFromTheInputFieldWithoutStoringIt) {
  game->On_Scene_Entered("Game");
  View input = view.Create_Empty("InputField", 0);
  view.Set_Text(input, "Mira");
  game->map_Code = 2;
  game->Play_Offline();
  EXPECT_EQ(game->my_userid, "Mira");
  // Playing offline must leave the preferences untouched, while Connect_To_Server does store the
  // name.
  EXPECT_FALSE(prefs.Has_Key("nick"));
  Apply_Scene_Requests();
  ASSERT_NE(game->my_VARS, nullptr);
  EXPECT_EQ(game->my_VARS->userid, "Mira");
}

TEST_F(Game_Fixture, MenuStartFillsTheStoredNicknameAndAsksFor60Fps) {
  prefs.Set_String("nick", "Oleg");
  // The fields must exist before the menu scene is entered, because entering it is what fills
  // them.
  View input = view.Create_Empty("InputField", 0);
  View version = view.Create_Empty("client_version", 0);
  game->On_Scene_Entered("Game");
  EXPECT_EQ(view.Text(input), "Oleg");
  EXPECT_EQ(game->my_userid, "Oleg");
  EXPECT_EQ(view.Text(version), "Client Version: 0.0.2.2");
  EXPECT_EQ(engine.frame_rate, 60);
}

TEST_F(Game_Fixture, OnlineHandshakeLoadsTheSceneSendsLoadedAndWaits) {
  game->On_Scene_Entered("Game");
  Speak(*this, "ENG");
  View input = view.Create_Empty("InputField", 0);
  View info = view.Create_Empty("Info_from_Server", 0);
  view.Set_Text(input, "Nika");
  game->Connect_To_Server();
  ASSERT_EQ(multiplayer.attempts.size(), 1u);
  const auto& a = multiplayer.attempts[0];
  EXPECT_EQ(a.room_id, "room1");
  EXPECT_EQ(a.room_type, "BRUMVALE");
  EXPECT_EQ(a.join_data, (String_Pairs{{"userId", "Nika"}, {"version", "0.0.2.2"}}));
  EXPECT_EQ(prefs.Get_String("nick"), "Nika");
  EXPECT_EQ(game->room_connection, &multiplayer.connection);

  // The server's go-ahead arrives through the queue and the fixed step.
  multiplayer.connection.Deliver(Message("c"));
  // Delivery only queues the message. Handling waits for Fixed_Step, so the game state changes
  // inside the step and not at the moment of arrival.
  EXPECT_EQ(game->msgList.size(), 1u);
  game->Fixed_Step(0.02f);
  EXPECT_FALSE(game->play_offline);
  EXPECT_FALSE(game->i_am_BRUMSERVER);
  EXPECT_EQ(view.Text(info), "Connected! Loading...");
  Apply_Scene_Requests();
  EXPECT_EQ(multiplayer.connection.Count("L"), 1u);
  // Loading stays on after the loaded message, because the client still waits for the server; the
  // offline entry ends with the flag cleared.
  EXPECT_TRUE(game->game_is_loading);
  // No hero and no deposits of our own: both come from the server.
  EXPECT_TRUE(game->players_DATA.empty());
  EXPECT_TRUE(game->sources_DATA.empty());
  EXPECT_EQ(game->map_Width, 568);
}

TEST_F(Game_Fixture, EmptyNicknameSendsNothingAndASecondConnectWhileInFlightDoesNothing) {
  Speak(*this, "RUS");  // the status lines are in the chosen language only
  View info = view.Create_Empty("Info_from_Server", 0);
  view.Create_Empty("InputField", 0);
  game->Connect_To_Server();
  EXPECT_TRUE(multiplayer.attempts.empty());
  EXPECT_EQ(view.Text(info), "Нужно ввести ник");

  view.Set_Text(view.Find("InputField"), "Nika");
  // With no answer the first attempt stays in flight and connecting stays true, so the second call
  // must return without making an attempt.
  multiplayer.answer_at_once = false;
  game->Connect_To_Server();
  game->Connect_To_Server();
  EXPECT_EQ(multiplayer.attempts.size(), 1u);
  EXPECT_TRUE(game->connecting);
  EXPECT_EQ(view.Text(info), "Подключение...");
}

TEST_F(Game_Fixture, ALostLinkFreezesTheGameShowsTheSignAndReconnectsASecondLater) {
  Enter_Offline_Game(2);
  game->room_connection = &multiplayer.connection;
  game->my_userid = "Nika";
  multiplayer.connection.connected = false;
  multiplayer.answer_at_once = false;
  game->Fixed_Step(0.02f);
  EXPECT_FALSE(game->game_is_Started);
  EXPECT_TRUE(game->connect_timeout);
  EXPECT_EQ(view.Made_From("GUI/Connection_Lost").size(), 1u);
  // 49 steps of 0.02 s are 0.98 s after the loss, still too early. Three more make 1.04 s, past
  // the second even if float rounding shifts the expiry by a step.
  for (int i = 0; i < 49; ++i) game->Fixed_Step(0.02f);
  EXPECT_TRUE(multiplayer.attempts.empty());
  for (int i = 0; i < 3; ++i) game->Fixed_Step(0.02f);
  EXPECT_EQ(multiplayer.attempts.size(), 1u);
  EXPECT_TRUE(game->reconnect_mode);
}

TEST_F(Game_Fixture, ReEnteringAfterAReconnectClearsTheWorldAndRestartsIds) {
  Enter_Offline_Game(2);
  ASSERT_NE(game->my_VARS, nullptr);
  game->reconnect_mode = true;
  game->Play_Offline();
  Apply_Scene_Requests();
  ASSERT_EQ(game->players_DATA.size(), 1u);
  // Id 1 again shows that the counter was reset with the lists; a continued count would give the
  // new hero a higher id.
  EXPECT_EQ(game->my_VARS->index, 1u);
  EXPECT_EQ(game->all_Units_DATA.size(), 1u);
}
