// The main menu: the news star and window, the missions window and the
// offline start, scaling, the nickname field, the buttons and the settings.
#include <gtest/gtest.h>

#include <limits>

#include "menu_world.h"

namespace {

// Runs the menu scene without a network or a screen and checks what each button does to the
// windows, the stored preferences and the scene requests. Stored values and served files are set
// before the menu starts, because the start already reads them. Downloads are answered only when
// Finish_Downloads is called, so a test can look at the state both before and after the reply.
// Tests that go through a table of cases make a new Menu_World for each one.
class Main_Menu : public ::testing::Test, public Menu_World {
 protected:
  // The three accessors return references into the game's own menu state, so a test sees each
  // change at once and can also set hooks there.
  GAME::Menu_Screens& M() { return Menu_State(*game); }
  News_Window& News() { return M().main_menu.news_Window; }
  Missions_Window& Missions() { return M().main_menu.missions_Window; }
};

TEST_F(Main_Menu, NewsStarShowsOnlyWhenTheKeyDiffers) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: nothing stored yet
    const char* served;  // nullptr: the download fails
    bool star;
  };
  // With nothing stored the key counts as 0, so a served 0 shows no star. A failed download counts
  // as a different key, even when one is stored.
  const Case cases[] = {
      {"same key", "7", "7", false},
      {"new key", "7", "8", true},
      {"first start, server says 0", nullptr, "0", false},
      {"first start, server down", nullptr, nullptr, true},
      {"known key, server down", "7", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands in for the fixture's own world, so no stored key or served file leaks from one case
    // into the next.
    Menu_World w;
    if (c.stored) w.prefs.Set_String("news", c.stored);
    if (c.served) w.web.files[News_URL_For("News_Key.txt")] = c.served;
    w.Start_Menu();
    EXPECT_FALSE(w.Active(w.news_star));  // hidden until the answer comes
    w.Finish_Downloads();
    EXPECT_EQ(w.Active(w.news_star), c.star);
  }
}

TEST_F(Main_Menu, OpeningTheNewsFillsItHidesTheStarAndStoresTheNewestKey) {
  web.files[News_URL_For("News_Key.txt")] = "42";
  web.files[News_URL_For("News_RUS.txt")] = "Новые турели";
  web.files[News_URL_For("In_the_next_update_RUS.txt")] = "Транспорт";
  // "Now_in_process_RUS.txt" is missing on the server.
  Start_Menu();
  Finish_Downloads();
  ASSERT_TRUE(Active(news_star));

  game->Menu_Button_Pressed("News", 0);
  ASSERT_TRUE(News().root);
  EXPECT_EQ(view.Get(News().root)->asset, "GUI/News_Window");
  EXPECT_FLOAT_EQ(view.Scale(News().root).x, 0.85f);
  // The star goes out on opening, before any news text has arrived.
  EXPECT_FALSE(Active(news_star));
  EXPECT_TRUE(Active(News().root));
  EXPECT_EQ(Text_Of(News().title), "Новости");
  EXPECT_EQ(Text_Of(News().in_the_next_update), "В следующем обновлении");
  for (View e : {lobby, news_button, missions_button}) EXPECT_FALSE(Active(e));
  // The titles above come from the dictionary and are there at once; the three texts are filled
  // only by these replies.
  Finish_Downloads();
  EXPECT_EQ(Text_Of(News().whats_New), "Новые турели");
  EXPECT_EQ(Text_Of(News().in_the_next_update_text), "Транспорт");
  // One missing file leaves its own part empty and raises no message, since the other two arrived.
  EXPECT_EQ(Text_Of(News().now_in_process_text), "");
  EXPECT_EQ(prefs.Get_String("news"), "42");

  // A second opening with the server gone keeps the stored key.
  game->Menu_Button_Pressed("Close_News", 0);
  EXPECT_FALSE(Active(News().root));
  for (View e : {lobby, news_button, missions_button}) EXPECT_TRUE(Active(e));
  // From here on every request fails, the key file's too, and the failure must not overwrite the
  // stored 42.
  web.files.clear();
  game->Menu_Button_Pressed("News", 0);
  Finish_Downloads();
  EXPECT_EQ(prefs.Get_String("news"), "42");
  // The window says the news could not be loaded, once, not three times.
  EXPECT_EQ(Text_Of(News().whats_New),
            "Не удалось загрузить новости. Проверьте соединение и откройте новости снова.");
  EXPECT_EQ(Text_Of(News().in_the_next_update_text), "");
  EXPECT_EQ(Text_Of(News().now_in_process_text), "");
}

TEST_F(Main_Menu, EnglishNewsComesFromTheEnglishFiles) {
  // The language is read when the menu starts, so it is stored first.
  prefs.Set_String("lang", "ENG");
  Start_Menu();
  game->News_Button_Pressed();
  Finish_Downloads();
  // No files are served, but the requests are recorded all the same, and the addresses are what
  // matters here.
  std::vector<std::string> asked = web.Requested();
  for (const char* file : {"News_ENG.txt", "In_the_next_update_ENG.txt", "Now_in_process_ENG.txt"})
    EXPECT_NE(std::find(asked.begin(), asked.end(), News_URL_For(file)), asked.end()) << file;
  // Goes over all requests, the key file's included, so a single text asked for in the wrong
  // language is caught.
  for (const std::string& url : asked) EXPECT_EQ(url.find("_RUS"), std::string::npos) << url;
  EXPECT_EQ(Text_Of(News().title), "News");
}

TEST_F(Main_Menu, NewsAndMissionsButtonsToggleTheirOwnWindow) {
  Start_Menu();
  game->News_Button_Pressed();
  // Both windows can be open at once; the presses that follow close and reopen one without
  // touching the other.
  game->Missions_Button_Pressed();
  EXPECT_TRUE(Active(News().root));
  EXPECT_TRUE(Active(Missions().root));
  game->News_Button_Pressed();
  EXPECT_FALSE(Active(News().root));
  EXPECT_TRUE(Active(Missions().root));
  game->Missions_Button_Pressed();
  EXPECT_FALSE(Active(Missions().root));
  game->News_Button_Pressed();
  EXPECT_TRUE(Active(News().root));
  // Each window is made once and then only shown and hidden.
  EXPECT_EQ(view.Made_From("GUI/News_Window").size(), 1u);
  EXPECT_EQ(view.Made_From("GUI/Missions_Window/Missions_Window").size(), 1u);
}

TEST_F(Main_Menu, ChoosingAMissionHighlightsOnlyIt) {
  Start_Menu();
  game->Menu_Button_Pressed("Play_Offline", 0);  // the lobby's offline button opens the missions
  Missions_Window& w = Missions();
  EXPECT_EQ(Text_Of(w.title), "Выберите миссию");
  EXPECT_EQ(Text_Of(w.m[1]), "Противостояние I");
  // Before a choice there is neither a description nor a start button, so the window offers
  // nothing to start.
  EXPECT_EQ(Text_Of(w.description), "");
  EXPECT_FALSE(Active(w.start_Button));

  game->Menu_Button_Pressed("Mission", 3);
  // A second choice right after the first shows that the highlight moves instead of adding up.
  game->Menu_Button_Pressed("Mission", 2);
  const Color dim{0, 0, 0, 0.5f}, chosen{0, 1, 0.1014817f, 0.5f};
  // Mission codes start at 1 and the backgrounds at 0, so code 2 lights index 1 and the other
  // three stay dim.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(view.Get_Color(w.mission_bg[i]), i == 1 ? chosen : dim) << i;
  EXPECT_EQ(game->map_Code, 2);
  EXPECT_EQ(w.mission_code, 2);
  EXPECT_EQ(Text_Of(w.description), game->dictionary.at("mission_2_Description"));
  EXPECT_TRUE(Active(w.start_Button));
  EXPECT_EQ(Text_Of(w.start), "Начать");

  // The window has four missions, so 9 is out of range and the earlier choice of 2 has to stand.
  game->Choose_Mission(9);  // no such button: nothing changes
  EXPECT_EQ(game->map_Code, 2);
}

TEST_F(Main_Menu, StartDoesNothingUntilAMissionIsChosen) {
  Start_Menu();
  game->Missions_Button_Pressed();
  // Held from before the start, because the button is destroyed once the game loads and could not
  // be found by name then.
  View close = view.Child(Missions().root, "Close_Button");
  // The handler is called although the start button is hidden, so the refusal has to come from the
  // missing choice and not from the view.
  game->Menu_Button_Pressed("Start_Game", 0);
  EXPECT_TRUE(engine.scene_requests.empty());
  EXPECT_FALSE(game->play_offline);
  EXPECT_TRUE(view.Exists(close));

  game->Choose_Mission(4);
  game->Start_Game();
  EXPECT_EQ(engine.scene_requests, std::vector<std::string>{"Game1"});
  EXPECT_TRUE(game->play_offline);
  EXPECT_EQ(game->map_Code, 4);
  // With the close button gone the window cannot be shut while the game loads.
  EXPECT_FALSE(view.Exists(close));
  EXPECT_TRUE(Active(Missions().loading_Screen));
  EXPECT_EQ(Text_Of(Missions().loading), "Загрузка...");
  // The loading text takes over the window, so the labels of the choice are emptied and not left
  // showing through it.
  for (View label : {Missions().title, Missions().m[0], Missions().description, Missions().start})
    EXPECT_EQ(Text_Of(label), "");
}

TEST_F(Main_Menu, ClosingTheMissionsHidesTheStartButton) {
  Start_Menu();
  game->Missions_Button_Pressed();
  game->Choose_Mission(1);
  game->Menu_Button_Pressed("Close_Missions", 0);
  EXPECT_FALSE(Active(Missions().root));
  // The start button is checked apart from the window's root, so it must be hidden itself and not
  // merely along with its parent.
  EXPECT_FALSE(Active(Missions().start_Button));
  EXPECT_TRUE(Active(lobby));
  EXPECT_EQ(game->map_Code, 1);  // kept for the rest of the run
}

TEST_F(Main_Menu, TheMenuScalesWithTheScreenHeightButKeepsItsWidth) {
  // The expected scale is the smaller of width / 1920 and height / 1080. At 1440 x 1080 these are
  // 0.75 and 1, so 0.75 wins and the menu still fits across; at 2400 x 1080 they are 1.25 and 1,
  // so extra width enlarges nothing.
  for (auto [w, h, scale] : {std::tuple{1920, 1080, 1.0f},
                             {2560, 1440, 1440 / 1080.0f},
                             {1280, 720, 720 / 1080.0f},
                             {1440, 1080, 0.75f},
                             {2400, 1080, 1.0f},
                             {1080, 1920, 1080 / 1920.0f}}) {
    Menu_World world;
    world.engine.width = w;
    world.engine.height = h;
    world.Start_Menu();
    for (View e : {world.lobby, world.news_button, world.missions_button})
      EXPECT_FLOAT_EQ(world.view.Scale(e).y, scale) << h;
  }
}

TEST_F(Main_Menu, OnAPortraitScreenTheTitleGoesBelowTheCornerButtons) {
  for (auto [w, h, title_y] : {std::tuple{1920, 1080, -170.0f}, {400, 700, -320.0f}}) {
    Menu_World world;
    world.engine.width = w;
    world.engine.height = h;
    // The scene is built by hand here, since the title must already exist when entering the scene
    // lays it out.
    world.Build_Menu_Scene();
    View title = world.view.Create_Empty("Title", 0);
    world.view.Set_Local_Position(title, 0, -170, 0);
    world.game->On_Scene_Entered("Game");
    // The wide screen leaves the title at -170, while 400 x 700 moves it down by 150 to -320.
    EXPECT_FLOAT_EQ(world.view.Local_Position(title).y, title_y) << w << "x" << h;
  }
}

TEST_F(Main_Menu, TheNicknameFieldTakesPrintableCharactersUpToTheLimit) {
  Start_Menu();
  // The letter b between the brackets is printable and stays, so the filter drops single
  // characters and not whole tags.
  game->Nickname_Text_Input("Ёжик\x01\t<b>");  // controls and markup brackets are dropped
  EXPECT_EQ(Text_Of(input), "Ёжикb");
  // Invalid text is refused as a whole and leaves the field as it was.
  game->Nickname_Text_Input("\xff\xfe");  // not UTF-8
  EXPECT_EQ(Text_Of(input), "Ёжикb");
  game->Nickname_Backspace();
  // The second press removes a Cyrillic letter of two bytes, so deletion goes by characters; going
  // by bytes would leave half a letter behind.
  game->Nickname_Backspace();
  EXPECT_EQ(Text_Of(input), "Ёжи");
  // Twenty letters arrive with three in the field, so the first 13 are taken to reach 16 and the
  // rest cut off.
  game->Nickname_Text_Input("абвгдеёжзийклмнопрст");
  EXPECT_EQ(Text_Of(input), "Ёжиабвгдеёжзийкл");  // 16 characters, 32 bytes
  game->Nickname_Text_Input("x");
  EXPECT_EQ(Text_Of(input), "Ёжиабвгдеёжзийкл");
  // More presses than the 16 characters, so the last ones meet an empty field and must do nothing.
  for (int i = 0; i < 20; ++i) game->Nickname_Backspace();
  EXPECT_EQ(Text_Of(input), "");
}

TEST_F(Main_Menu, AStoredNicknamePassesTheSameFilterAndCap) {
  // The filter has to run before the cap: "<b>" shrinks to "b" and 15 of the Ns fill it up to 16.
  // Cutting to 16 first would leave only 13 Ns.
  prefs.Set_String("nick", "<b>" + std::string(1 << 20, 'N') + "\x01");
  Start_Menu();
  EXPECT_EQ(Text_Of(input), "b" + std::string(15, 'N'));
  // The player's id takes the filtered name too, so the raw stored text reaches neither the field
  // nor the game.
  EXPECT_EQ(game->my_userid, "b" + std::string(15, 'N'));
}

TEST(Button_Names, CarryTheDestinationAndTheCode) {
  struct Case {
    const char* name;
    bool button;
    const char* destination;
    int code;
  };
  // A number after the last underscore becomes the code, with its sign; otherwise the whole rest
  // is the destination and the code is 0. So "Play_Online" stays in one piece, and a number too
  // large for an int stays in the name.
  const Case cases[] = {
      {"Button_News", true, "News", 0},
      {"Button_Mission_3", true, "Mission", 3},
      {"Button_Play_Online", true, "Play_Online", 0},
      {"Button_Volume_-10", true, "Volume", -10},
      {"Button_try_again", true, "try_again", 0},
      {"Button_Ad_2", true, "Ad", 2},
      {"Button_", false, "", 0},
      {"News_Button", false, "", 0},
      {"Button_Mission_99999999999", true, "Mission_99999999999", 0},  // no overflow
  };
  for (const Case& c : cases) {
    std::string destination;
    // Starts at -1, so a parser that forgot to set the code would not pass for the expected 0.
    int code = -1;
    EXPECT_EQ(Parse_Button_Name(c.name, destination, code), c.button) << c.name;
    // For a name that is no button the two outputs are left unchecked.
    if (c.button) {
      EXPECT_EQ(destination, c.destination) << c.name;
      EXPECT_EQ(code, c.code) << c.name;
    }
  }
}

TEST_F(Main_Menu, PrivacyPolicyOpensTheConfiguredLink) {
  Start_Menu();
  game->Menu_Button_Pressed("Privacy_Policy", 0);
  // Stored while the menu is already running, so the link must be read at each press and not once
  // at the start.
  prefs.Set_String("privacy_url", "https://example.org/p.html");
  game->Menu_Button_Pressed("Privacy_Policy", 0);
  EXPECT_EQ(web.Opened(),
            (std::vector<std::string>{default_privacy_url, "https://example.org/p.html"}));
}

TEST_F(Main_Menu, SettingsAreStoredClampedAndApplied) {
  std::vector<Game_Settings> applied;
  Build_Menu_Scene();
  // The hook has to be in place before the scene is entered, as that is when the stored settings
  // are first applied; hence the scene is built and entered in two steps.
  M().apply_settings = [&](const Game_Settings& s) { applied.push_back(s); };
  game->On_Scene_Entered("Game");
  ASSERT_EQ(applied.size(), 1u);  // the stored settings take effect at start
  EXPECT_EQ(applied.back().volume, default_volume);

  game->Menu_Button_Pressed("Settings", 0);
  Settings_Window& w = M().main_menu.settings_Window;
  EXPECT_EQ(Text_Of(w.volume_value), "80%");
  EXPECT_EQ(Text_Of(w.fullscreen_value), "Выкл.");
  // Five steps of 10 from 80 would make 130, so the value stops at 100, in the store as well as on
  // the label.
  for (int i = 0; i < 5; ++i) game->Menu_Button_Pressed("Volume", 10);
  EXPECT_EQ(prefs.Get_Int("volume"), 100);
  EXPECT_EQ(Text_Of(w.volume_value), "100%");
  game->Menu_Button_Pressed("Fullscreen", 0);
  EXPECT_TRUE(applied.back().fullscreen);
  EXPECT_EQ(Text_Of(w.fullscreen_value), "Вкл.");
  // The open window is rewritten in the new language at once, without being closed and opened
  // again.
  game->Menu_Button_Pressed("Language", ENG);
  EXPECT_EQ(Text_Of(w.fullscreen_value), "On");
  // Fifteen steps down from 100 would end at -50, so the lower end holds at 0.
  for (int i = 0; i < 15; ++i) game->Menu_Button_Pressed("Volume", -10);
  EXPECT_EQ(prefs.Get_Int("volume"), 0);
  EXPECT_EQ(Read_Settings(&prefs).volume, 0);
  // Codes at the ends of the int range only move the volume to its ends.
  game->Menu_Button_Pressed("Volume", std::numeric_limits<int>::max());
  EXPECT_EQ(prefs.Get_Int("volume"), 100);
  game->Menu_Button_Pressed("Volume", std::numeric_limits<int>::min());
  EXPECT_EQ(prefs.Get_Int("volume"), 0);
  // Read back from the store, the fullscreen choice has outlived the language change and all the
  // volume presses, so saving one setting does not reset another.
  EXPECT_TRUE(Read_Settings(&prefs).fullscreen);
  game->Menu_Button_Pressed("Close_Settings", 0);
  EXPECT_FALSE(Active(w.root));
  EXPECT_TRUE(Active(lobby));
}

}  // namespace
