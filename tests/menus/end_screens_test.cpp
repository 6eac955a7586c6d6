// Victory and defeat screens and the restart.
#include <gtest/gtest.h>

#include "menu_world.h"

namespace {

// Drives the victory and defeat screens by calling the game directly, then reads back the views,
// their texts and the engine's time scale. Tests begin with Enter_Game, which starts an offline
// game on the given map and makes sure there is a canvas for the screens to hang from. Counting
// objects by asset path shows whether a screen was doubled or removed. The restart tests kill the
// hero first, because that death is what brings up the defeat window. They then compare the
// offline restart, which respawns him, with the online one, which sends a message and changes
// nothing locally.
class End_Screens : public ::testing::Test, public Menu_World {
 protected:
  View canvas = 0;
  void Enter_Game(int map_code) {
    Enter_Offline_Game(map_code);
    canvas = view.Find("Canvas");
    if (!canvas) canvas = view.Create_Empty("Canvas", 0);
  }
  // Closing a screen has to bring this back to 0, so it counts the objects that still exist, not
  // how many were ever made.
  size_t Count(const char* asset) { return view.Made_From(asset).size(); }
  // A failed ASSERT in here leaves just this helper; the calling test carries on.
  void Kill_Hero() {
    ASSERT_TRUE(game->my_VARS);
    game->Death(game->my_VARS->physics_Object);
    ASSERT_TRUE(game->my_VARS->dead);
  }
};

TEST_F(End_Screens, TheVictoryScreenIsMadeOnceAndHidesTheHud) {
  Enter_Game(2);
  std::vector<View> hud;
  // Objects the scene lacks are replaced by empty ones under the canvas, so that the hiding check
  // below has three views to look at.
  for (const char* name : {"Top_Left_Block_GUI", "World_Canvas_Static", "Darkness"})
    hud.push_back(view.Find(name) ? view.Find(name) : view.Create_Empty(name, canvas));
  // The win is reached through the one-second check, so the day count must satisfy map 2 before
  // the timer runs.
  game->days = 6;
  game->Timer_1s();  // the mission is won
  EXPECT_EQ(engine.time_scale, 0);
  game->Timer_1s();  // a second check after the screen exists
  game->Visctory_Screen_Create();
  ASSERT_EQ(Count("GUI/Victory_Screen"), 1u);
  View screen = game->victory_Screen;
  EXPECT_EQ(view.Get(screen)->parent, canvas);
  EXPECT_EQ(view.Text(view.Child(screen, "title")), "Победа!");
  for (View h : hud) EXPECT_FALSE(view.Active(h));

  game->Visctory_Screen_Close();
  EXPECT_EQ(Count("GUI/Victory_Screen"), 0u);
  EXPECT_EQ(game->victory_Screen, 0u);
  EXPECT_EQ(engine.time_scale, 0);  // the game stays frozen
}

TEST_F(End_Screens, VictoryFreezesTheGame) {
  Enter_Game(3);
  game->Victory();
  EXPECT_EQ(Count("GUI/Victory_Screen"), 1u);
  EXPECT_EQ(engine.time_scale, 0);
}

TEST_F(End_Screens, DefeatObjectsAreMadeOnceAndAgainAfterClosing) {
  Enter_Game(2);
  game->Defeat_Window_Create();
  game->Defeat_Window_Create();  // a defeat while the window still shows
  for (const char* asset :
       {"GUI/Defeat_Window/Defeat_Window", "GUI/Booster/Get_Life_Booster", "GUI/Button"})
    EXPECT_EQ(Count(asset), 1u) << asset;
  EXPECT_EQ(view.Text(view.Child(game->defeat_Window, "defeat")), "Вы погибли");
  View_Position life = view.Local_Position(game->life_Booster_Button);
  View_Position restart = view.Local_Position(game->restart_Button);
  EXPECT_FLOAT_EQ(life.x, 320);
  EXPECT_FLOAT_EQ(life.y, -165);
  EXPECT_FLOAT_EQ(restart.x, -320);
  EXPECT_FLOAT_EQ(restart.y, -165);
  EXPECT_EQ(view.Get(game->restart_Button)->parent, canvas);
  EXPECT_EQ(view.Text(view.Child(game->restart_Button, "Text")), "Заново (прогресс сбросится)");
  std::string destination;
  int code = -1;
  ASSERT_TRUE(Screen_Button_Of(*game, game->restart_Button, "Button", destination, code));
  EXPECT_EQ(destination, "try_again");

  game->Defeat_Window_Close();
  EXPECT_EQ(game->defeat_Window, 0u);
  EXPECT_EQ(game->life_Booster_Button, 0u);
  EXPECT_EQ(game->restart_Button, 0u);
  for (const char* asset :
       {"GUI/Defeat_Window/Defeat_Window", "GUI/Booster/Get_Life_Booster", "GUI/Button"})
    EXPECT_EQ(Count(asset), 0u) << asset;
  // The closing set all three handles back to 0, so a new defeat builds the set again: the counts
  // go 1, 0, 1.
  game->Defeat_Window_Create();
  for (const char* asset :
       {"GUI/Defeat_Window/Defeat_Window", "GUI/Booster/Get_Life_Booster", "GUI/Button"})
    EXPECT_EQ(Count(asset), 1u) << asset;
}

TEST_F(End_Screens, OfflineRestartRespawnsTheHeroAtOnceWithResetProgress) {
  Enter_Game(2);
  // Both values start away from 0, or the reset below would prove nothing.
  game->my_VARS->level = 4;
  game->my_VARS->experience = 120;
  Kill_Hero();
  ASSERT_TRUE(view.Exists(game->defeat_Window));

  // The restart button, as the input layer reports its press.
  std::string destination;
  int code = 0;
  ASSERT_TRUE(Screen_Button_Of(*game, game->restart_Button, "Button", destination, code));
  game->Menu_Button_Pressed(destination, code);
  EXPECT_FALSE(game->my_VARS->dead);
  EXPECT_EQ(game->my_VARS->level, 0);
  EXPECT_EQ(game->my_VARS->experience, 0);
  EXPECT_FALSE(view.Exists(game->defeat_Window));
  EXPECT_EQ(Count("GUI/Button"), 0u);
}

TEST_F(End_Screens, OnlineRestartOnlyAsksTheServer) {
  Enter_Game(2);
  Kill_Hero();
  // The hero dies while the game is still offline. Changing the flags afterwards sends Try_Again
  // down the client's path.
  game->play_offline = false;
  game->i_am_BRUMSERVER = false;
  game->Try_Again();  // no connection: nothing at all
  EXPECT_TRUE(multiplayer.connection.sent.empty());
  game->room_connection = &multiplayer.connection;
  game->Try_Again();
  // Two calls leave one message, so the call without a connection did not queue anything for
  // later.
  EXPECT_EQ(multiplayer.connection.sent, std::vector<Message>{Message("y")});
  EXPECT_TRUE(game->my_VARS->dead);
  EXPECT_TRUE(view.Exists(game->defeat_Window));
}

}  // namespace
