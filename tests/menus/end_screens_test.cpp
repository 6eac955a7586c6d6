// Victory and defeat screens and the restart.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "../net/online_world.h"
#include "menu_world.h"

namespace {

// Plays a mission to its end and checks which screens appear, what their buttons carry and whether
// time stands still. The tests act through the game's own calls (timer, death, keys, buttons) and
// then read the view tree, the handles the game keeps and the engine's time scale. Enter_Game has
// to come before anything that uses the canvas or the hero. The later fixtures build on this one,
// while the online pause test makes a world of its own.
class End_Screens : public ::testing::Test, public Menu_World {
 protected:
  View canvas = 0;
  void Enter_Game(int map_code) {
    Enter_Offline_Game(map_code);
    // Looked up anew on each entry, because a test may enter several games; a scene without a
    // canvas gets an empty one at the root.
    canvas = view.Find("Canvas");
    if (!canvas) canvas = view.Create_Empty("Canvas", 0);
  }
  // Counts by asset alone, wherever the view hangs. The tests rely on closed screens dropping out
  // of this count.
  size_t Count(const char* asset) { return view.Made_From(asset).size(); }
  // The defeat window, its life booster, and two buttons: restart and menu.
  void Expect_Defeat_Objects(size_t n) {
    EXPECT_EQ(Count("GUI/Defeat_Window/Defeat_Window"), n);
    EXPECT_EQ(Count("GUI/Booster/Get_Life_Booster"), n);
    EXPECT_EQ(Count("GUI/Button"), 2 * n);
  }
  // Kills through the game's own Death instead of setting the flag, so the defeat window comes up
  // as in play. A failed ASSERT here leaves only this helper, not the test that called it.
  void Kill_Hero() {
    ASSERT_TRUE(game->my_VARS);
    game->Death(game->my_VARS->physics_Object);
    ASSERT_TRUE(game->my_VARS->dead);
  }
};

TEST_F(End_Screens, TheVictoryScreenIsMadeOnceAndHidesTheHud) {
  Enter_Game(2);
  std::vector<View> hud;
  // Pieces the scene already has are reused and the others are made under the canvas, so each name
  // has a view whose hiding can be checked.
  for (const char* name : {"Top_Left_Block_GUI", "World_Canvas_Static", "Darkness"})
    hud.push_back(view.Find(name) ? view.Find(name) : view.Create_Empty(name, canvas));
  // Mission 2 is won on reaching day 6, the same day its intro card names, so one tick of the
  // second timer wins by the normal path.
  game->days = 6;
  game->Timer_1s();  // the mission is won
  EXPECT_EQ(engine.time_scale, 0);
  game->Timer_1s();  // a second check after the screen exists
  // The third chance to make the screen, after the winning tick and the one following it; the
  // count must still be one.
  game->Visctory_Screen_Create();
  ASSERT_EQ(Count("GUI/Victory_Screen"), 1u);
  View screen = game->victory_Screen;
  EXPECT_EQ(view.Get(screen)->parent, canvas);
  EXPECT_EQ(view.Text(view.Child(screen, "title")), "Победа!");
  for (View h : hud) EXPECT_FALSE(view.Active(h));

  game->Visctory_Screen_Close();
  EXPECT_EQ(Count("GUI/Victory_Screen"), 0u);
  // The handle must go back to 0 along with the view, or the game would keep pointing at a screen
  // that is gone.
  EXPECT_EQ(game->victory_Screen, 0u);
  EXPECT_EQ(engine.time_scale, 0);  // the game stays frozen
}

TEST_F(End_Screens, VictoryFreezesTheGame) {
  Enter_Game(3);
  // Calls Victory directly on another mission, so the freeze is shown not to depend on the timer
  // or on mission 2.
  game->Victory();
  EXPECT_EQ(Count("GUI/Victory_Screen"), 1u);
  EXPECT_EQ(engine.time_scale, 0);
}

TEST_F(End_Screens, DefeatObjectsAreMadeOnceAndAgainAfterClosing) {
  Enter_Game(2);
  game->Defeat_Window_Create();
  game->Defeat_Window_Create();  // a defeat while the window still shows
  Expect_Defeat_Objects(1);
  EXPECT_EQ(view.Text(view.Child(game->defeat_Window, "defeat")), "Вы погибли");
  View_Position life = view.Local_Position(game->life_Booster_Button);
  View_Position restart = view.Local_Position(game->restart_Button);
  // The two buttons mirror each other about the middle, 320 to either side at the same height.
  EXPECT_FLOAT_EQ(life.x, 320);
  EXPECT_FLOAT_EQ(life.y, -165);
  EXPECT_FLOAT_EQ(restart.x, -320);
  EXPECT_FLOAT_EQ(restart.y, -165);
  EXPECT_EQ(view.Get(game->restart_Button)->parent, canvas);
  EXPECT_EQ(view.Text(view.Child(game->restart_Button, "Text")), "Заново (прогресс сбросится)");
  std::string destination;
  int code = -1;
  // Reads the destination and code from the button's own view, as the input layer does, so a
  // wrongly named button fails here even when it looks right.
  ASSERT_TRUE(Screen_Button_Of(*game, game->restart_Button, "Button", destination, code));
  EXPECT_EQ(destination, "try_again");

  // Closing must clear all three handles as well as the views; the create that follows then builds
  // a full new set, unlike the doubled call above, which added nothing.
  game->Defeat_Window_Close();
  EXPECT_EQ(game->defeat_Window, 0u);
  EXPECT_EQ(game->life_Booster_Button, 0u);
  EXPECT_EQ(game->restart_Button, 0u);
  Expect_Defeat_Objects(0);
  game->Defeat_Window_Create();
  Expect_Defeat_Objects(1);
}

TEST_F(End_Screens, OfflineRestartRespawnsTheHeroAtOnceWithResetProgress) {
  Enter_Game(2);
  // Both values start away from zero so that the reset can be seen.
  game->my_VARS->level = 4;
  game->my_VARS->experience = 120;
  Kill_Hero();
  ASSERT_TRUE(view.Exists(game->defeat_Window));

  // The restart button, as the input layer reports its press.
  std::string destination;
  int code = 0;
  ASSERT_TRUE(Screen_Button_Of(*game, game->restart_Button, "Button", destination, code));
  // No timer or step runs between this press and the checks, so the respawn has to happen within
  // the call itself.
  game->Menu_Button_Pressed(destination, code);
  EXPECT_FALSE(game->my_VARS->dead);
  EXPECT_EQ(game->my_VARS->level, 0);
  EXPECT_EQ(game->my_VARS->experience, 0);
  EXPECT_FALSE(view.Exists(game->defeat_Window));
  // Counts both buttons of the defeat window, so the menu button must go as well as the restart.
  EXPECT_EQ(Count("GUI/Button"), 0u);
}

TEST_F(End_Screens, OnlineRestartOnlyAsksTheServer) {
  Enter_Game(2);
  Kill_Hero();
  // Changed only after the death, so the hero dies and gets his window by the offline path; from
  // here on the game acts as a client that does not own the world.
  game->play_offline = false;
  game->i_am_BRUMSERVER = false;
  game->Try_Again();  // no connection: nothing at all
  EXPECT_TRUE(multiplayer.connection.sent.empty());
  game->room_connection = &multiplayer.connection;
  game->Try_Again();
  // Comparing the whole list shows that the two calls together sent exactly one message, the
  // second call's.
  EXPECT_EQ(multiplayer.connection.sent, std::vector<Message>{Message("y")});
  // Nothing changes locally on asking: the hero stays dead and the window stays up, as no answer
  // from the server has been played in.
  EXPECT_TRUE(game->my_VARS->dead);
  EXPECT_TRUE(view.Exists(game->defeat_Window));
}

}  // namespace

namespace {

// Adds a button press and the notice texts to the fixture, for tests of how a player gets out of a
// game and what he is told.
class Way_Out : public End_Screens {
 protected:
  // Goes the way of a real press: the button's name gives destination and code, and the menu
  // handler acts on them. A view without a proper button name fails the test here.
  void Press(View button) {
    std::string destination;
    int code = 0;
    ASSERT_TRUE(Screen_Button_Of(*game, button, "Button", destination, code));
    game->Menu_Button_Pressed(destination, code);
  }
  // The texts of the chat's lines now shown, oldest first.
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (View line : game->chat_messages) out.push_back(view.Text(line));
    return out;
  }
};

TEST_F(Way_Out, AfterVictoryTheAdvertButtonIsHiddenAndDoesNothing) {
  Enter_Game(2);
  View boosters = view.Find("Booster_Block_GUI") ? view.Find("Booster_Block_GUI")
                                                 : view.Create_Empty("Booster_Block_GUI", canvas);
  game->Victory();
  // Hiding the block is not enough by itself, since the press below does not go through the view
  // at all.
  EXPECT_FALSE(view.Active(boosters));
  game->Booster_Window_Button_Press();  // a pad or key press still reaches it
  EXPECT_EQ(game->booster_Window, 0u);
}

TEST_F(Way_Out, VictoryWhileTheHeroIsDeadReplacesTheDefeatWindow) {
  Enter_Game(2);
  Kill_Hero();
  ASSERT_NE(game->defeat_Window, 0u);
  // The win arrives while the defeat window is open, so the two end screens would overlap if the
  // first were not closed.
  game->days = 6;
  game->Timer_1s();
  EXPECT_NE(game->victory_Screen, 0u);
  EXPECT_EQ(game->defeat_Window, 0u);
  EXPECT_EQ(game->restart_Button, 0u);
  EXPECT_EQ(game->defeat_Menu_Button, 0u);
  // The handles alone could be cleared with the window left on the canvas; the count shows that
  // the view itself is gone.
  EXPECT_EQ(Count("GUI/Defeat_Window/Defeat_Window"), 0u);
}

TEST_F(Way_Out, HealthBelowZeroIsShownAsZero) {
  Enter_Game(2);
  View amount = view.Create_Empty("health_amount", canvas);
  game->health_amount_GUI = amount;
  game->healthbar_GUI = view.Create_Empty("Healthbar", canvas);
  // The first number is cut to 0 in the text, while the second, 200, is shown as it is.
  game->my_VARS->health = -2;
  game->Set_Health_GUI(game->my_VARS);
  EXPECT_EQ(view.Text(amount), "0/200");
}

TEST_F(Way_Out, ThePauseMenuStopsTimeOfflineAndGivesItBack) {
  Enter_Game(2);
  // A value other than 1 is needed here: a resume that simply set the scale to 1 would pass with
  // normal speed but fails with this one.
  engine.time_scale = 1.4f;  // sped up with a developer key
  game->On_Key("Escape", true);
  ASSERT_NE(game->pause_Menu, 0u);
  EXPECT_EQ(engine.time_scale, 0);
  ASSERT_EQ(game->pause_Menu_Buttons.size(), 3u);
  EXPECT_EQ(view.Text(view.Child(game->pause_Menu, "title")), "Пауза");
  EXPECT_EQ(view.Text(view.Child(game->pause_Menu, "note")), "") << "offline time does stop";
  // The buttons are held in order, with resume first and the way to the menu at index 2, which a
  // later test relies on.
  Press(game->pause_Menu_Buttons[0]);  // resume
  EXPECT_EQ(game->pause_Menu, 0u);
  EXPECT_FLOAT_EQ(engine.time_scale, 1.4f);
  // The pad's Start and the on-screen button toggle it too.
  game->On_Pad_Button("Start", true);
  EXPECT_NE(game->pause_Menu, 0u);
  // The same button closes what it opened, so each input is a toggle and not only a way in.
  game->On_Pad_Button("Start", true);
  EXPECT_EQ(game->pause_Menu, 0u);
  ASSERT_NE(game->pause_Button, 0u);
  Press(game->pause_Button);
  EXPECT_NE(game->pause_Menu, 0u);
}

// A shared world cannot wait for one player: online the pause menu keeps
// time going and says so, in the player's language.
TEST(Pause_Menu_Online, SaysTheWorldGoesOnAndLeavesTimeRunning) {
  const std::pair<const char*, const char*> languages[] = {{"RUS", "В сети мир не останавливается"},
                                                           {"ENG", "The world goes on online"}};
  for (auto [language, note] : languages) {
    SCOPED_TRACE(language);
    // A new world for each language, so neither the open menu nor the sent messages carry over.
    Online_World w;
    w.Enter_Online_Game();
    Speak(w, language);
    // Drops what entering the game sent, so the counts below cover only the pause menu.
    w.link.sent.clear();
    w.game->On_Key("Escape", true);
    ASSERT_NE(w.game->pause_Menu, 0u);
    EXPECT_EQ(w.view.Text(w.view.Child(w.game->pause_Menu, "note")), note);
    EXPECT_FLOAT_EQ(w.engine.time_scale, 1);
    // Besides the time scale, the game's own pause flag must stay off, since online neither may
    // stop the world.
    EXPECT_FALSE(w.game->game_paused);
    w.game->On_Key("Escape", true);
    EXPECT_EQ(w.game->pause_Menu, 0u);
    EXPECT_FLOAT_EQ(w.engine.time_scale, 1);
    // Looking at the menu keeps the player in the world; its leave button
    // is what tells the server.
    EXPECT_EQ(w.link.Count("close"), 0u);
    EXPECT_EQ(w.game->room_connection, &w.link);
    w.game->On_Key("Escape", true);
    ASSERT_EQ(w.game->pause_Menu_Buttons.size(), 3u);
    w.game->Leave_to_Menu();
    // The count goes from 0 to exactly 1, and the connection pointer is cleared with it, so
    // nothing more can be sent through it.
    EXPECT_EQ(w.link.Count("close"), 1u);
    EXPECT_EQ(w.game->room_connection, nullptr);
  }
}

TEST_F(Way_Out, EveryEndOfAGameLeadsBackToTheMenu) {
  struct Case {
    const char* what;
    // Opens one end screen and returns its button to the menu. It is a function because the screen
    // can be made only after the loop has entered a game.
    std::function<View()> screen_button;
  };
  const Case cases[] = {
      {"pause menu",
       [&] {
         game->Pause_Menu_Open();
         // With no buttons it returns 0, so the check in the loop reports the failure instead of
         // the test indexing an empty list.
         return game->pause_Menu_Buttons.empty() ? View(0) : game->pause_Menu_Buttons[2];
       }},
      {"victory",
       [&] {
         game->Victory();
         return game->victory_Menu_Button;
       }},
      {"defeat",
       [&] {
         Kill_Hero();
         return game->defeat_Menu_Button;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case enters again in the same world, so from the second case on this also shows that a
    // game can start after the previous one was left.
    Enter_Game(2);
    // Cleared after entering, so the list below holds only what the press asked for.
    engine.scene_requests.clear();
    View button = c.screen_button();
    ASSERT_NE(button, 0u);
    EXPECT_EQ(view.Text(view.Child(button, "Text")), "В меню");
    Press(button);
    EXPECT_EQ(engine.scene_requests, std::vector<std::string>{"Game"});
    // The pause menu and the victory screen stop time; leaving has to start it again or the menu
    // would be stuck at scale 0.
    EXPECT_FLOAT_EQ(engine.time_scale, 1);
    EXPECT_FALSE(game->game_is_Started);
    // The hero goes with the game, so a pointer to him taken before the press must not be used
    // after it.
    EXPECT_EQ(game->my_VARS, nullptr);
    EXPECT_EQ(game->victory_Screen, 0u);
    EXPECT_EQ(game->defeat_Window, 0u);
    EXPECT_EQ(game->pause_Menu, 0u);
  }
}

TEST_F(Way_Out, RefusalsAreToldInTheNoticeLines) {
  Enter_Game(2);
  VARS* hero = game->my_VARS;
  // One refused action and the text the player must read for it. The cases run in one game, so
  // what one changes, such as the building limit, stays for the next.
  struct Case {
    const char* what;
    std::function<void()> refused;
    const char* notice;
  };
  const Case cases[] = {
      {"craft away from a constructor", [&] { game->On_Key("C", true); },
       "Для создания встаньте рядом с готовым конструктором"},
      {"craft without metal",
       [&] {
         // Metal is set to a known amount too small for the launcher, so the refusal is for metal
         // and nothing depends on what the hero starts with.
         game->Set_Inventory_Value(hero, iron_R, 10);
         game->Craft_Item(rocket_launcher_I, hero);
       },
       "Не хватает металла"},
      {"past the building limit",
       [&] {
         // With a limit of 0 even the first wall is one too many.
         hero->building_Limit = 0;
         game->Try_to_place_Building(hero->userid, hero->physics_Object->x, hero->physics_Object->y,
                                     wall_1, hero->team);
       },
       "Достигнут лимит построек"},
      {"a booster with no advert", [&] { game->Metal_Booster_Button_Press(); },
       "Реклама ещё не загрузилась"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.refused();
    ASSERT_FALSE(Notices().empty());
    // A line of the chat's lines, from nobody.
    const std::string line = Notices().back(), tail = std::string(c.notice) + "</color>";
    EXPECT_TRUE(line.size() >= tail.size() && line.ends_with(tail)) << line;
    EXPECT_EQ(line.find(":"), std::string::npos) << "a notice names no speaker";
  }
  // The lines add up over the four cases, so a refusal told twice, or one told silently, shows
  // here.
  EXPECT_EQ(Notices().size(), 4u);  // one line each
}

}  // namespace

namespace {

// Covers what a new player meets: the intro card, and controls that follow the input device in
// use.
class First_Start : public End_Screens {};

TEST_F(First_Start, TheCardShowsTheControlsInUseAndTheGoalOnceUntilAnyInput) {
  // The card is held back once this key is stored, so removing it makes the entry below a first
  // start.
  prefs.Delete_Key("intro_seen");
  Enter_Game(2);
  ASSERT_NE(game->intro_Card, 0u);
  EXPECT_EQ(engine.time_scale, 0) << "the world waits while he reads";
  EXPECT_EQ(view.Text(view.Child(game->intro_Card, "controls")), game->Translate("intro_keys"));
  EXPECT_EQ(view.Text(view.Child(game->intro_Card, "goal")), "Цель: продержаться до дня 6");
  // The press is used up by the card: the inventory stays shut and time runs again at normal
  // speed.
  game->On_Key("Q", true);  // any key: it only dismisses the card
  EXPECT_EQ(game->intro_Card, 0u);
  EXPECT_FALSE(game->inventory_Window_opened);
  EXPECT_EQ(engine.time_scale, 1);
  // Never again, not even on another mission.
  Enter_Game(3);
  // Dismissing the card in the first mission counts for all of them, so mission 3 opens without
  // it.
  EXPECT_EQ(game->intro_Card, 0u);

  // On a phone the first touch is the input in use: the card shows touch.
  struct Case {
    std::function<void()> first_input;
    const char* controls;
    std::function<void()> dismiss;
  };
  const Case cases[] = {
      {[&] { game->On_Touch(0, 10, 10, Touch_Phase::up); }, "intro_touch",
       [&] { game->On_Touch(0, 10, 10, Touch_Phase::down); }},
      {[&] { game->On_Pad_Button("3A", true); }, "intro_pad",
       [&] { game->On_Pad_Button("1Y", true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controls);
    // The key was stored by the card before, so each case has to clear it to see a card at all.
    prefs.Delete_Key("intro_seen");
    c.first_input();
    // Mission 1 shows the open goal text in place of a day to hold out to, unlike mission 2 above.
    Enter_Game(1);
    ASSERT_NE(game->intro_Card, 0u);
    EXPECT_EQ(view.Text(view.Child(game->intro_Card, "controls")), game->Translate(c.controls));
    EXPECT_EQ(view.Text(view.Child(game->intro_Card, "goal")), game->Translate("intro_goal_open"));
    c.dismiss();
    EXPECT_EQ(game->intro_Card, 0u);
  }
}

TEST_F(First_Start, TheTouchStickShowsOnlyWhileTouchIsInUse) {
  Enter_Game(2);
  View stick = view.Find("Move_Stick"), base = view.Find("Move_Stick_Base");
  // Views made here are also handed to the game, since it shows and hides the stick through its
  // own handles.
  if (!stick) stick = game->move_Stick = view.Create_Empty("Move_Stick", canvas);
  if (!base) base = game->move_Stick_Base = view.Create_Empty("Move_Stick_Base", canvas);
  // Puts touch in use first, so that the key press after it is a real change of device.
  game->On_Touch(0, 100, 100, Touch_Phase::down);
  game->On_Key("W", true);  // a keyboard player has no use for it
  EXPECT_FALSE(view.Active(stick));
  EXPECT_FALSE(view.Active(base));
  game->On_Touch(0, 100, 100, Touch_Phase::down);  // the first touch brings it back
  EXPECT_TRUE(view.Active(stick));
  EXPECT_TRUE(view.Active(base));
  game->On_Stick(true, 0.5f, 0);  // a pad's stick takes over
  EXPECT_FALSE(view.Active(stick));
}

}  // namespace
