// The menu screens in the real headless engine: every prefab of ours parses
// and instantiates cleanly, and clicks on the menu scene's buttons reach
// the menu. Screenshots go to $BRUMVALE_SHOTS when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ads/boosters.h"
#include "ads/local_advert_provider.h"
#include "engine/engine.h"
#include "menu_world.h"
#include "presentation/screen_hooks.h"

namespace {

// Runs the game's menu in a real engine on dummy video and audio drivers and drives it by
// simulated clicks. Engine_Menu wires the engine and the test services into one GAME. Menu enters
// the scene, which calls back into the game, and Click turns an object into a screen point, picks
// the collider there and hands it to the button dispatch. The tests then read the views, the
// stored prefs and the game's own fields to see what the click did. Menu has to run before a
// lookup by name, because the named objects come from the scene.
const char* const our_prefabs[] = {"GUI/News_Window",
                                   "GUI/Missions_Window/Missions_Window",
                                   "GUI/Settings_Window",
                                   "GUI/Victory_Screen",
                                   "GUI/Defeat_Window/Defeat_Window",
                                   "GUI/Booster/Get_Life_Booster",
                                   "GUI/Button",
                                   "GUI/Booster/Booster_Window",
                                   "GUI/Booster/Get_Booster_Button",
                                   "GUI/Loading_anim",
                                   "GUI/Close_X",
                                   Local_Advert_Provider::advert_asset};

struct Engine_Menu {
  engine::Engine eng;
  Memory_Store prefs;
  Capture_Console console;
  Pugixml_Reader xml;
  Table_Web_Client web;
  std::unique_ptr<GAME> game;

  // Static because it runs in the initialiser of eng, before the other members are built.
  static engine::Config Config() {
    // The last argument 0 keeps a value that is already set, so a driver chosen in the environment
    // wins over these defaults.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    engine::Config c;
    c.headless = true;
    c.width = 1280;
    c.height = 720;
    c.assets_dir = BRUMVALE_SOURCE_DIR "/assets";
    return c;
  }
  Engine_Menu() : eng(Config()) {
    Game_Services s;
    // The services are pointers to members of this fixture, so they have to outlive the game.
    s.view = &eng.Views();
    s.engine = &eng.Control();
    s.prefs = &prefs;
    s.console = &console;
    s.xml = &xml;
    s.web = &web;
    game = std::make_unique<GAME>(s);
    Attach_Screen_Hooks(*game);
    game->translations_dir = BRUMVALE_SOURCE_DIR "/assets/Translations";
    // News_URL_For builds the keys of the web table from this same base. With another base the
    // lookups would miss and the downloads would fail.
    prefs.Set_String("news_url", test_news_base);
    // Both callbacks capture this, so an Engine_Menu must stay at the address where it was built.
    eng.on_scene_entered = [this](const std::string& scene) { game->On_Scene_Entered(scene); };
    eng.on_frame = [this](float dt) { game->Menu_Frame(dt); };
  }
  // Releases the game while the engine, the prefs and the web client it points to still exist,
  // whatever order the members are declared in.
  ~Engine_Menu() { game.reset(); }

  void Menu() {
    eng.Control().Load_Scene("Game");
    // Applies the scene change at once instead of on a later frame, so tests can look objects up
    // as soon as Menu returns.
    eng.Apply_Pending_Scene();
  }
  // Clicks the centre of object v, as the input layer would.
  bool Click(View v) {
    engine::Scene& sc = eng.Scene_Graph();
    engine::Vec2 c = sc.World_Matrix(v).Apply({0, 0});
    float s = eng.Canvas_Scale();
    // The canvas has its origin in the centre with y up, the screen at the top left with y down.
    // On 1280x720 at scale 1, a centre of (100, 50) becomes 640 + 100 = 740 and 360 - 50 = 310.
    float sx = eng.Screen_Width() / 2.0f + c.x * s, sy = eng.Screen_Height() / 2.0f - c.y * s;
    // The pick may return another object that covers v, and then that one gets the press, as with
    // a real click.
    View hit = eng.Pick_Collider(sx, sy);
    return Press_Screen_Button(
        *game, hit, [&](View n) { return sc.Get(n) ? sc.Get(n)->name : std::string(); },
        [&](View n) { return sc.Get(n) ? sc.Get(n)->parent : View(0); });
  }
  void Shot(const std::string& name) {
    const char* dir = std::getenv("BRUMVALE_SHOTS");
    // Without the variable no frames are stepped either, so a test must not count on a shot to
    // advance the engine.
    if (!dir) return;
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 6; ++i) eng.Step_Headless();  // let animations and downloads land
    EXPECT_TRUE(eng.Screenshot(std::string(dir) + "/" + name + ".png"));
  }
  bool Showing(View v) {
    // False for a null view, a destroyed one, and one hidden by itself or by a parent, so it fits
    // windows that close either way.
    return v && eng.Views().Exists(v) && eng.Scene_Graph().Active_In_Hierarchy(v);
  }
};

TEST(Menu_Prefabs, ParseAndInstantiateWithoutErrors) {
  Engine_Menu m;
  m.Menu();
  for (const char* path : our_prefabs) {
    SCOPED_TRACE(path);
    const engine::Prefab* p = m.eng.Prefabs().Prefab_At(path);
    // An assert, because p is read on the next line; parse errors only add failures, so one run
    // lists them for each prefab it reaches.
    ASSERT_NE(p, nullptr);
    for (const std::string& e : p->errors) ADD_FAILURE() << e;
    EXPECT_NE(m.eng.Views().Create(path, 0, 0, 0), 0u);
  }
  for (const std::string& e : m.eng.Prefabs().Instance_Errors()) ADD_FAILURE() << e;
}

TEST(Menu_Scene, ClicksReachTheMenuAndTheLanguageFollows) {
  Engine_Menu m;
  m.web.files[News_URL_For("News_Key.txt")] = "3";
  m.web.files[News_URL_For("News_RUS.txt")] = "Огнемётная турель и новые пришельцы.";
  m.web.files[News_URL_For("News_ENG.txt")] = "The flame turret and new aliens.";
  m.Menu();
  View_Service& v = m.eng.Views();
  EXPECT_EQ(v.Text(v.Find("play_online")), "Играть онлайн");
  m.Shot("menu_ru");

  ASSERT_TRUE(m.Click(v.Find("ENG")));
  EXPECT_EQ(m.prefs.Get_String("lang"), "ENG");
  EXPECT_EQ(v.Text(v.Find("play_online")), "Play online");
  m.Shot("menu_en");

  ASSERT_TRUE(m.Click(v.Find("News_Button")));
  const News_Window& news = Menu_State(*m.game).main_menu.news_Window;
  EXPECT_TRUE(m.Showing(news.root));
  // The news window replaces the lobby while it is open, and closing it must bring the lobby back.
  EXPECT_FALSE(m.Showing(v.Find("Lobby")));
  m.Shot("news_en");
  ASSERT_TRUE(m.Click(v.Child(news.root, "Button_Close_News")));
  EXPECT_FALSE(m.Showing(news.root));
  EXPECT_TRUE(m.Showing(v.Find("Lobby")));

  ASSERT_TRUE(m.Click(v.Find("play_offline")));
  const Missions_Window& missions = Menu_State(*m.game).main_menu.missions_Window;
  ASSERT_TRUE(m.Showing(missions.root));
  ASSERT_TRUE(m.Click(v.Child(missions.root, "Button_Mission_3")));
  EXPECT_EQ(m.game->map_Code, 3);
  EXPECT_TRUE(m.Showing(missions.start_Button));
  m.Shot("missions_en");
  ASSERT_TRUE(m.Click(missions.start_Button));
  EXPECT_TRUE(m.game->play_offline);
  m.Shot("missions_loading_en");
}

TEST(Menu_Scene, SettingsWindow) {
  Engine_Menu m;
  m.Menu();
  View_Service& v = m.eng.Views();
  ASSERT_TRUE(m.Click(v.Find("Settings_Button")));
  const Settings_Window& w = Menu_State(*m.game).main_menu.settings_Window;
  ASSERT_TRUE(m.Showing(w.root));
  ASSERT_TRUE(m.Click(v.Child(w.root, "Button_Volume_-10")));
  // A single press with no volume stored beforehand must leave 70 in the prefs.
  EXPECT_EQ(m.prefs.Get_Int("volume"), 70);
  m.Shot("settings_ru");
}

TEST(Menu_Scene, EndScreensAndBoosters) {
  Engine_Menu m;
  m.Menu();
  View_Service& v = m.eng.Views();
  GAME& g = *m.game;
  g.Booster_Window_Create();
  m.Shot("booster_ru");
  g.Booster_Window_Close();
  g.Defeat_Window_Create();
  m.Shot("defeat_ru");
  ASSERT_TRUE(m.Click(g.restart_Button));  // offline restart without a hero: nothing to respawn
  g.Defeat_Window_Close();
  g.Visctory_Screen_Create();
  m.Shot("victory_ru");
  g.Visctory_Screen_Close();
  View button = v.Create("GUI/Booster/Get_Booster_Button", v.Find("Canvas"), 0, 0);
  ASSERT_NE(button, 0u);
  g.Ads_Initialized();
  m.Shot("advert_button_loading");
  g.Ads_Loaded();
  m.Shot("advert_button_ready");
  Local_Advert_Provider local{true};
  double now = 0;
  // The provider reads its time from now, so the test passes seconds without waiting for them.
  local.clock = [&] { return now; };
  g.services.adverts = &local;
  g.game_is_Started = true;
  m.eng.Step_Headless();
  // At most 200 steps of 0.02, which is 4 simulated seconds, so an advert that never loads fails
  // the assert below instead of hanging.
  for (int i = 0; i < 200 && !local.Is_Loaded(); ++i, now += 0.02) g.Menu_Frame(0.02f);
  ASSERT_TRUE(local.Is_Loaded());
  g.play_offline = true;
  g.Metal_Booster_Button_Press();
  now += 0.5;
  g.Menu_Frame(0);
  ASSERT_TRUE(local.Showing());
  m.Shot("local_advert");
}

}  // namespace
