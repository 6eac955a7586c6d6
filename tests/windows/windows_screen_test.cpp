// The three windows in the real headless engine: their prefabs parse and
// instantiate cleanly, they stay inside the screen at every common shape,
// and taps at screen points reach their tabs, cells and items through the
// engine's collider picking. Screenshots go to $BRUMVALE_SHOTS when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/adapters.h"
#include "economy/windows/windows.h"
#include "engine/engine.h"
#include "fixture.h"

namespace {

// A whole game on the real engine, headless. The game receives plain pointers to the engine, the
// stores and the random generators, so these are members declared before it and outlive it.
struct Engine_Game {
  engine::Engine eng;
  Memory_Store prefs;
  Capture_Console console;
  Pugixml_Reader xml;
  // Both seeds are fixed, so each run of a test sees the same game; the view draws from a
  // generator of its own.
  Seeded_Random random{7};
  Seeded_Random view_random{Seeded_Random::View_Seed(7)};
  std::unique_ptr<GAME> game;

  // Called from the constructor's initialiser list, so the driver variables are set before the
  // engine is built. The last argument, 0, keeps a value already present in the environment, which
  // lets a run choose another driver.
  static engine::Config Config(int w, int h) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    engine::Config c;
    c.headless = true;
    c.width = w;
    c.height = h;
    c.assets_dir = BRUMVALE_SOURCE_DIR "/assets";
    return c;
  }
  // The order matters: preferences are filled before the game is made, and the engine's callbacks
  // are connected before the scene is loaded, so that the game hears of entering it. Only then is
  // the map chosen and offline play started.
  Engine_Game(int w, int h, const char* lang) : eng(Config(w, h)) {
    prefs.Set_String("lang", lang);
    prefs.Set_Int("intro_seen", 1);  // the windows, not the first-start card
    Game_Services s;
    s.view = &eng.Views();
    s.engine = &eng.Control();
    s.prefs = &prefs;
    s.console = &console;
    s.xml = &xml;
    s.random = &random;
    s.view_random = &view_random;
    game = std::make_unique<GAME>(s);
    Attach_Screen_Hooks(*game);
    game->translations_dir = BRUMVALE_SOURCE_DIR "/assets/Translations";
    eng.on_scene_entered = [this](const std::string& scene) { game->On_Scene_Entered(scene); };
    eng.on_fixed_step = [this](float dt) { game->Fixed_Step(dt); };
    eng.on_frame = [this](float dt) { game->Frame_Update(dt); };
    eng.Control().Load_Scene("Game");
    eng.Apply_Pending_Scene();
    game->map_Code = 2;
    game->Play_Offline();
    Steps(10);
    // A rendered frame lays the canvas out for the screen; a pick does the same.
    eng.Pick_Colliders(0, 0);
  }
  // Destroys the game while the engine and the services it points to still exist.
  ~Engine_Game() { game.reset(); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) eng.Step_Headless();
  }
  // Screen point (pixels, y down) of a point in v's local space.
  engine::Vec2 Screen_Of(View v, float lx = 0, float ly = 0) {
    // The matrix takes the local point to canvas units, which have their origin at the screen's
    // centre and y up; the scale turns them into pixels.
    engine::Scene& sc = eng.Scene_Graph();
    engine::Vec2 c = sc.World_Matrix(v).Apply({lx, ly});
    float s = eng.Canvas_Scale();
    // On a 1280x720 screen with a scale of 0.5, canvas point (100, 50) lands on pixel (640 + 50,
    // 360 - 25) = (690, 335).
    return {eng.Screen_Width() / 2.0f + c.x * s, eng.Screen_Height() / 2.0f - c.y * s};
  }
  // A tap where v's centre is, as the input layer hands it to the windows.
  bool Tap(View v) {
    engine::Vec2 p = Screen_Of(v);
    // Hands over the ids of all colliders under the point, in the order the engine picks them, and
    // leaves it to the windows to decide which one counts. The result says whether a window took
    // the tap.
    std::vector<int> ids;
    for (View hit : eng.Pick_Colliders(p.x, p.y)) ids.push_back(eng.Collider_Id(hit));
    return game->Windows_Touch(ids);
  }
  // Does nothing unless the variable is set, so ordinary runs write no files.
  void Shot(const std::string& name) {
    const char* dir = std::getenv("BRUMVALE_SHOTS");
    if (!dir) return;
    std::filesystem::create_directories(dir);
    // A few frames pass so that choices made just before the call reach the picture.
    Steps(3);
    EXPECT_TRUE(eng.Screenshot(std::string(dir) + "/" + name + ".png"));
  }
};

TEST(Window_Prefabs, ParseAndInstantiateWithoutErrors) {
  Engine_Game g(1280, 720, "RUS");
  // Errors are collected from three places: reading each file, validating it against the loaded
  // prefabs, and creating instances while the game started. ADD_FAILURE lets one run report all of
  // them.
  for (const std::string& path : Window_Asset_Paths(*g.game)) {
    SCOPED_TRACE(path);
    const engine::Prefab* p = g.eng.Prefabs().Prefab_At(path);
    ASSERT_NE(p, nullptr);
    for (const std::string& e : p->errors) ADD_FAILURE() << e;
    for (const std::string& e : engine::Validate_Prefab(g.eng.Prefabs(), path)) ADD_FAILURE() << e;
  }
  for (const std::string& e : g.eng.Prefabs().Instance_Errors()) ADD_FAILURE() << e;
  // Every part the code looks up is in the prefabs.
  engine::Engine_View& v = g.eng.Views();
  // A lookup that yields 0 counts as not found. The list takes samples from the prefab, not every
  // part.
  for (const char* part :
       {"Place_Building_Button", "Building_Name", "Building_Description", "Building_Properties",
        "Selection_Frame", "Corner_Top_Left", "Corner_Top_Right", "Corner_Bottom_Right",
        "Wall_Class_Tab", "Craft_Class_Panel", "Picture_252"})
    EXPECT_NE(v.Child(g.game->build_Window, part), 0u) << part;
  for (const char* part : {"Craft_Item_Button", "Item_Name", "Item_Properties", "Weapon_Class_Tab",
                           "Legs_Armor_Class_Panel", "Picture_545"})
    EXPECT_NE(v.Child(g.game->craft_Window, part), 0u) << part;
  for (const char* part : {"Grid", "Grid_Top_Left", "Grid_Top_Right", "Item_Description_Window",
                           "Image_Pos", "Selection_Frame", "Recycle_Button", "Take_off_Button",
                           "Weapon_Slot_Left", "Boots_Slot", "Gloves_Slot"})
    EXPECT_NE(v.Child(g.game->inventory_Window, part), 0u) << part;
  // Taps are matched by collider id, so each panel needs an id other than 0 to take the taps that
  // land on it.
  EXPECT_NE(g.game->game_windows->build.panel_iid, 0);
  EXPECT_NE(g.game->game_windows->craft.panel_iid, 0);
  EXPECT_NE(g.game->game_windows->inventory.panel_iid, 0);
  EXPECT_NE(g.game->game_windows->inventory.description_iid, 0);
}

struct Screen_Case {
  int w, h;
  const char* name;
};

class Window_Screens : public ::testing::TestWithParam<Screen_Case> {};

// Runs for each screen shape, with a fresh game per language.
TEST_P(Window_Screens, EveryWindowStaysInsideTheScreen) {
  const Screen_Case c = GetParam();
  for (const char* lang : {"RUS", "ENG"}) {
    SCOPED_TRACE(lang);
    Engine_Game g(c.w, c.h, lang);
    GAME& game = *g.game;
    ASSERT_NE(game.my_VARS, nullptr);
    // A finished constructor next to him, so that the craft window may open.
    Physics_Object* hero = game.my_VARS->physics_Object;
    // The constructor goes one column to the right of the hero's cell, in the same row: a hero
    // 12.4 cells along gets it in column 13.
    int cx = static_cast<int>(hero->x / game.map_cell_size) + 1;
    int cy = static_cast<int>(hero->y / game.map_cell_size);
    VARS* constructor =
        game.Spawn_Building(0, cx * game.map_cell_size, cy * game.map_cell_size, constructor_1,
                            humans_Team, 100, game.my_VARS->index, game.my_VARS, 0, 0);
    ASSERT_NE(constructor, nullptr);
    // Marked finished by hand instead of waiting for construction; the steps that follow give the
    // game time to notice it beside the hero.
    constructor->finished = true;
    g.Steps(10);
    ASSERT_TRUE(game.my_VARS->near_constructor_1);
    // Something in every kind of slot, to see the full window.
    for (int type : {shotgun_I, helmet_1 + 2, body_armor_1 + 1, legs_armor_1, assault_rifle_I})
      game.Take_Item(game.Create_Item(type, 0), game.my_VARS, 0, 0);
    // Index 2 is the helmet: the starting metal is at 0 and the shotgun, given first, at 1.
    game.Put_Item_in_Slot(game.my_VARS->inventory[2], 0, game.my_VARS, helmet_slot, 0, 0, 0);

    // Pairs each opening method with the member that holds its view, so one loop can serve all
    // three windows.
    struct Open {
      void (GAME::*open)();
      View GAME::*window;
      const char* name;
    };
    const Open opens[] = {{&GAME::Build_Window_Open, &GAME::build_Window, "build"},
                          {&GAME::Craft_Window_Open, &GAME::craft_Window, "craft"},
                          {&GAME::Inventory_Window_Open, &GAME::inventory_Window, "inventory"}};
    for (const Open& o : opens) {
      SCOPED_TRACE(o.name);
      (game.*o.open)();
      View w = game.*o.window;
      ASSERT_TRUE(g.eng.Scene_Graph().Active_In_Hierarchy(w));
      // The corners of a box 11 wide and 7.8 high around the window's origin, in its local units.
      // Screen_Of includes the window's own scale, so a shrunken window is measured at its real
      // size.
      for (float lx : {-5.5f, 5.5f})
        for (float ly : {-3.9f, 3.9f}) {
          engine::Vec2 p = g.Screen_Of(w, lx, ly);
          EXPECT_GE(p.x, 0);
          EXPECT_LE(p.x, c.w);
          EXPECT_GE(p.y, 0);
          EXPECT_LE(p.y, c.h);
        }
      // Something is chosen only so that the picture shows filled texts and a selection; the
      // bounds have been checked by now.
      if (o.window == &GAME::inventory_Window) {
        game.game_windows->inventory.Choose_Item(1, 0);  // the shotgun
      } else if (o.window == &GAME::build_Window) {
        game.game_windows->build.Choose_Class("Turret_Class");
        game.game_windows->build.Choose_Building(1, 0);
      } else {
        game.game_windows->craft.Choose_Item(2, 0);
      }
      // Gives names such as build_4x3_RUS.
      g.Shot(std::string(o.name) + "_" + c.name + "_" + lang);
    }
  }
}

// One 16:9 screen, one wider (about 2.17 to 1) and one narrower (about 1.33 to 1), since the shape
// decides how much room the windows have.
INSTANTIATE_TEST_SUITE_P(Shapes, Window_Screens,
                         ::testing::Values(Screen_Case{1280, 720, "1280x720"},
                                           Screen_Case{2340, 1080, "2340x1080"},
                                           Screen_Case{1440, 1080, "4x3"}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // The test name for 1280x720 becomes 1280_720, while the picture's name
                           // keeps the x.
                           for (char& ch : n)
                             if (ch == 'x') ch = '_';
                           return n;
                         });

// Covers the whole path from a point on the screen through the engine's picking to Windows_Touch,
// where the tests on the recording view pass collider ids directly.
TEST(Window_Taps, ReachTabsCellsAndItemsThroughTheEngine) {
  Engine_Game g(1280, 720, "ENG");
  GAME& game = *g.game;
  engine::Engine_View& v = g.eng.Views();
  game.Build_Window_Open();
  g.Steps(1);
  EXPECT_TRUE(g.Tap(v.Child(game.build_Window, "Turret_Class_Tab")));
  EXPECT_EQ(game.game_windows->build.selected_class, "Turret_Class");
  EXPECT_TRUE(g.Tap(v.Child(v.Child(game.build_Window, "Turret_Class_Panel"), "Cell_1_0")));
  EXPECT_EQ(game.Build_Window_Selected_Building(), turret_2);
  // The name label has no action of its own, yet the tap counts as taken and the chosen turret
  // stays.
  EXPECT_TRUE(g.Tap(v.Child(game.build_Window, "Building_Name"))) << "the panel takes it";
  EXPECT_EQ(game.Build_Window_Selected_Building(), turret_2);

  Item* helmet = game.Create_Item(helmet_1, 0);
  game.Take_Item(helmet, game.my_VARS, 0, 0);
  game.Inventory_Window_Open();
  g.Steps(1);
  Inventory_Window& inv = game.game_windows->inventory;
  // The helmet is in column 1, because the starting metal holds column 0.
  ASSERT_NE(inv.items_grid[1][0], nullptr);
  EXPECT_TRUE(g.Tap(inv.items_grid[1][0]->view));
  ASSERT_NE(inv.chosen_item, nullptr);
  EXPECT_EQ(inv.chosen_item->item, helmet);
  ASSERT_EQ(inv.use_indicators.size(), 1u);
  // The indicator was created by the tap just before, so the engine gets a step before it is
  // picked.
  g.Steps(1);
  EXPECT_TRUE(g.Tap(inv.use_indicators[0].sprite));
  EXPECT_EQ(game.my_VARS->clothes[0], helmet);
}

}  // namespace
