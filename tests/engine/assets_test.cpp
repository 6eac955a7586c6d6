// Every shipped prefab and scene, the prefab format's checks, shapes, rich
// text and sound.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "engine/audio.h"
#include "engine/engine_test_util.h"
#include "engine/prefab.h"
#include "engine/render.h"
#include "engine/shapes.h"

namespace {

using engine_test::Headless;
using engine_test::Temp_Assets;

// Checks that the shipped prefabs and scenes parse, validate and hold the nodes the game looks up,
// then tests the engine code behind them on small inputs of its own: prefab parsing, tessellation,
// rich text and sound. The shipped-asset tests read the source tree through the folder path built
// here, while the format and rendering tests write throw-away assets instead. Each test builds its
// own library, scene or engine, so none depends on another having run first. Loops name the
// current item with a trace, so a failure tells which asset or case broke.
std::string Assets() { return std::string(BRUMVALE_SOURCE_DIR) + "/assets"; }

// A file that does not parse ends the test at once, since there is no tree to check further.
// Format problems are only recorded, so one run lists them for all the files it reaches.
TEST(Shipped_Assets, Every_Prefab_And_Scene_Parses_And_Is_Well_Formed) {
  engine::Prefab_Library lib(Assets());
  auto paths = engine::Load_Prefab_Paths(Assets());
  // With no paths the loop below would run zero times and the test would pass without checking
  // anything.
  ASSERT_FALSE(paths.empty());
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_NE(lib.Prefab_At(path), nullptr) << "not well-formed XML";
    for (const auto& problem : engine::Validate_Prefab(lib, path)) ADD_FAILURE() << problem;
  }
  auto scenes = engine::Load_Scene_Names(Assets());
  // The comparison is exact, in order as well as in names, so adding or renaming a scene means
  // updating this list too.
  EXPECT_EQ(scenes, (std::vector<std::string>{"Game", "Game1"}));
  for (const auto& s : scenes) {
    SCOPED_TRACE(s);
    for (const auto& problem : engine::Validate_Prefab(lib, s, true)) ADD_FAILURE() << problem;
  }
}

TEST(Shipped_Assets, The_Game_Finds_What_It_Asks_For) {
  engine::Prefab_Library lib(Assets());
  std::vector<std::string> hero_states{"Idle",         "Run", "Attack", "Gather",
                                       "Build_Repair", "Die", "Respawn"};
  // The hero's states are compared as a vector, so their order counts. The aliens below are
  // compared as sets, where only the names matter.
  auto hero = engine::Prefab_Animator_States(lib, "Hero");
  EXPECT_EQ(hero[""], hero_states);
  for (int i = 1; i <= 5; ++i) {
    std::string path = "Alien/Alien_01_" + std::to_string(i);
    SCOPED_TRACE(path);
    // States from every animator in the prefab are merged, so it does not matter which node
    // carries which state. A missing state or an extra one still fails the comparison.
    std::set<std::string> states;
    for (const auto& [at, names] : engine::Prefab_Animator_States(lib, path))
      states.insert(names.begin(), names.end());
    EXPECT_EQ(states, (std::set<std::string>{"Idle", "Run", "Attack", "Die", "Respawn"}));
  }
  for (const char* path :
       {"Maps/Map_Open_World", "Maps/Map_Confrontation_1", "Maps/Map_Confrontation_2",
        "Maps/Map_Confrontation_3", "Maps/Map_Crimson_Land", "Effects/Darkness", "GUI/Loading_Sign",
        "GUI/Connection_Lost", "Mine", "Unit_Status"})
    EXPECT_NE(lib.Prefab_At(path), nullptr) << path;

  engine::Scene scene;
  View h = lib.Instantiate(scene, *lib.Prefab_At("Hero"), 0);
  // A lookup that finds no such child gives 0, so each missing part is reported by its name.
  for (const char* part : {"Cam_Target", "Hand_L", "Hand_R"})
    EXPECT_NE(scene.Child(h, part), 0u) << part;
  View st = lib.Instantiate(scene, *lib.Prefab_At("Unit_Status"), 0);
  for (const char* part :
       {"rectTransform", "nick_obj", "nick", "health_obj", "healthbar_go", "healthbar_bg",
        "healthbar_fill", "buildbar_go", "buildbar_bg", "buildbar_fill", "health"})
    EXPECT_NE(scene.Child(st, part), 0u) << part;
  View sign = lib.Instantiate(scene, *lib.Prefab_At("GUI/Loading_Sign"), 0);
  // This has to stop the test on failure, because the next line dereferences the node found here.
  ASSERT_NE(scene.Child(sign, "Canvas"), 0u);
  EXPECT_TRUE(scene.Get(scene.Child(sign, "Canvas"))->canvas);

  // Builds the named scene in a fresh graph, so a node left from another scene cannot satisfy a
  // lookup. Missing names are reported here, while the return value says only whether the scene
  // has a main camera, which the callers check.
  auto names_in = [&](const char* scene_name, std::vector<std::string> names) {
    engine::Scene s;
    lib.Instantiate_Scene(s, *lib.Scene_At(scene_name));
    for (const auto& n : names) EXPECT_NE(s.Find(n), 0u) << scene_name << ": " << n;
    return s.Main_Camera() != 0;
  };
  EXPECT_TRUE(
      names_in("Game", {"GAME", "Main Camera", "Canvas", "InputField", "client_version",
                        "build_version", "Info_from_Server", "Title", "Lobby", "News_Star"}));
  EXPECT_TRUE(names_in("Game1", {"Main Camera",
                                 "Canvas",
                                 "Top_Right_Block_GUI",
                                 "Time",
                                 "Day",
                                 "metal_amount",
                                 "meat_amount",
                                 "Level",
                                 "Exp_amount",
                                 "Limit_amount",
                                 "Exp_txt",
                                 "health_amount",
                                 "food_amount",
                                 "Healthbar",
                                 "Food_bar",
                                 "Exp_bar",
                                 "Cook_button",
                                 "Craft_button",
                                 "build_Repair_Button",
                                 "gather_Button",
                                 "World_Canvas_Static",
                                 "World_Canvas_Dynamic",
                                 "EventSystem",
                                 "BUILDINGS",
                                 "UNITS",
                                 "ITEMS",
                                 "CORPSES",
                                 "SOURCES",
                                 "Mobile_Controller_Handle_Move",
                                 "Move_Stick",
                                 "Move_Stick_Base"}));
}

// Each ground tile is baked into a picture of its own box and copied edge to
// edge against its neighbours, so every mark must stay inside the tile: one
// that hangs past an edge widens the picture, leaves the tile's edge inside
// it, and the windowed game showed that as a hairline between tiles (and
// the mark, cut off by the neighbour drawn over it).
TEST(Shipped_Assets, Every_Mark_Of_A_Ground_Tile_Stays_Inside_The_Tile) {
  engine::Prefab_Library lib(Assets());
  for (const char* path :
       {"Maps/Map_Open_World", "Maps/Map_Confrontation_1", "Maps/Map_Confrontation_2",
        "Maps/Map_Confrontation_3", "Maps/Map_Crimson_Land"}) {
    SCOPED_TRACE(path);
    engine::Scene scene;
    View map = lib.Instantiate(scene, *lib.Prefab_At(path), 0);
    // Both counts are per map, so a failure message can say how many of that map's tiles are at
    // fault.
    int tiles = 0, outside = 0;
    std::string first;
    for (View tile : scene.Get(map)->children) {
      const engine::Node* n = scene.Get(tile);
      // Only direct children of the map whose sprite is marked for baking count as tiles; other
      // children may reach wherever they like.
      if (!n->sprite || !n->sprite->bake) continue;
      ++tiles;
      const engine::Sprite& sp = *n->sprite;
      std::vector<engine::Sprite_Vertex> tris;
      engine::Tessellate(sp, 0, tris);
      // The pivot is a fraction of the size, and the vertices are measured from it. A tile 4 wide
      // with a pivot of 0.5 therefore spans x from -2 to 2.
      const float x0 = -sp.pivot_x * sp.w, y0 = -sp.pivot_y * sp.h;
      // Leaves room for float rounding in vertices that lie exactly on the edge, which would
      // otherwise be reported at random.
      constexpr float slack = 1e-3f;
      auto out = std::find_if(tris.begin(), tris.end(), [&](const engine::Sprite_Vertex& v) {
        return v.x < x0 - slack || v.x > x0 + sp.w + slack || v.y < y0 - slack ||
               v.y > y0 + sp.h + slack;
      });
      if (out == tris.end()) continue;
      // Only the first offending tile is described, with its first stray vertex, but the count
      // goes on for the rest.
      if (outside++ == 0)
        first = "the tile at " + std::to_string(n->x) + ", " + std::to_string(n->y) + " reaches " +
                std::to_string(out->x) + ", " + std::to_string(out->y);
    }
    // Guards against a map whose tiles are no longer recognised as baked, where the check for
    // strays would pass on nothing.
    EXPECT_GT(tiles, 0);
    EXPECT_EQ(outside, 0) << "of " << tiles << " tiles; " << first;
  }
}

TEST(Prefab_Format, Typos_Cycles_And_Missing_Instances_Are_Reported) {
  Temp_Assets assets;
  // One prefab carries four separate mistakes: a misspelt attribute, an unknown shape type, a
  // colour with too few digits and an unknown tag. All four must be reported, so validation may
  // not stop at the first.
  assets.Prefab(
      "Typo",
      R"(<prefab><sprite w="1" hieght="2"><shape type="hexagon" fill="#12"/></sprite><nod/></prefab>)");
  assets.Prefab("Loop_A", R"(<prefab><instance asset="Loop_B"/></prefab>)");
  assets.Prefab("Loop_B", R"(<prefab><instance asset="Loop_A"/></prefab>)");
  assets.Prefab("Hollow", R"(<prefab><instance asset="Not_There"/>
      <animator><state name="S"><track target="Nobody" property="alpha"><key t="0" v="1"/></track></state></animator></prefab>)");
  assets.Prefab("Broken", "<prefab><sprite></prefab>");
  // Both numbers fit in a float, so they parse without trouble and only a range check can catch
  // them.
  assets.Prefab("Far",
                R"(<prefab><node name="n" x="1e10"><sprite w="1e12" h="1"/></node></prefab>)");
  engine::Prefab_Library lib(assets.Dir());
  // Joins the problems into one text, so the checks below look for a phrase without depending on
  // the order or number of messages.
  auto joined = [&](const std::string& path) {
    std::string all;
    for (const auto& p : engine::Validate_Prefab(lib, path)) all += p + "\n";
    return all;
  };
  std::string typo = joined("Typo");
  EXPECT_NE(typo.find("unknown attribute hieght"), std::string::npos) << typo;
  EXPECT_NE(typo.find("unknown shape type hexagon"), std::string::npos) << typo;
  EXPECT_NE(typo.find("bad colour"), std::string::npos) << typo;
  EXPECT_NE(typo.find("<nod>"), std::string::npos) << typo;
  // This also shows that validation ends: following the two prefabs into each other without
  // noticing would never finish.
  EXPECT_NE(joined("Loop_A").find("cycle"), std::string::npos);
  std::string hollow = joined("Hollow");
  EXPECT_NE(hollow.find("Not_There"), std::string::npos) << hollow;
  EXPECT_NE(hollow.find("target Nobody"), std::string::npos) << hollow;
  std::string far = joined("Far");
  EXPECT_NE(far.find("number out of range in x"), std::string::npos) << far;
  EXPECT_NE(far.find("number out of range in w"), std::string::npos) << far;
  // Capture starts before the first request for this prefab. An earlier request would have cached
  // the miss and printed its line outside the capture.
  testing::internal::CaptureStderr();
  EXPECT_EQ(lib.Prefab_At("Broken"), nullptr);
  EXPECT_EQ(lib.Prefab_At("Broken"), nullptr) << "a miss is cached, not retried";
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("prefabs/Broken.xml is not readable XML"), std::string::npos) << told;
  // Two requests and one newline: the second answer came from the cache without reading or
  // complaining again.
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << "one line, once";
}

TEST(Prefab_Format, Instances_Take_Their_Place_Name_And_Tint) {
  Temp_Assets assets;
  assets.Prefab(
      "Part", R"(<prefab x="1"><sprite w="1" h="1" color="1 1 1 1"/><node name="Sub"/></prefab>)");
  assets.Prefab("Whole",
                R"(<prefab><instance asset="Part" name="Left" x="2" scale="2" tint="0.5 1 1 1"/>
      <instance asset="Part" name="Right" active="false"/></prefab>)");
  engine::Prefab_Library lib(assets.Dir());
  engine::Scene scene;
  View w = lib.Instantiate(scene, *lib.Prefab_At("Whole"), 0);
  const engine::Node* left = scene.Get(scene.Child(w, "Left"));
  ASSERT_NE(left, nullptr);
  // The part's root stands at x 1 and the instance adds 2, which gives 3.
  EXPECT_EQ(left->x, 3) << "the instance's offset goes on top of the part's own";
  EXPECT_EQ(left->sx, 2);
  EXPECT_EQ(left->sprite->color.r, 0.5f);
  EXPECT_NE(scene.Child(scene.Child(w, "Left"), "Sub"), 0u);
  // An inactive instance is still created and can be found by name; only its flag is off.
  EXPECT_FALSE(scene.Get(scene.Child(w, "Right"))->active);
  // Comparing the pointers shows that both calls return the same parsed object, not two equal
  // copies.
  EXPECT_EQ(lib.Prefab_At("Part"), lib.Prefab_At("Part")) << "parsed once per path";
}

// Shapes -----------------------------------------------------------------

float Area(const std::vector<engine::Sprite_Vertex>& v, float min_alpha) {
  float a = 0;
  // Every three vertices form one triangle, with no sharing between them; an incomplete group at
  // the end is ignored.
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    // One vertex below the limit drops the whole triangle, so soft edges and shadows can be left
    // out of the sum.
    if (v[i].color.a < min_alpha || v[i + 1].color.a < min_alpha || v[i + 2].color.a < min_alpha)
      continue;
    // Half the cross product of two edges. For (0,0), (1,0), (0,1) it is (1 * 1 - 0 * 0) / 2 =
    // 0.5. The absolute value makes the winding irrelevant, but overlapping triangles are counted
    // twice.
    a += std::fabs((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) -
                   (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) /
         2;
  }
  return a;
}

// An attribute's numbers read as a C-locale stream reads them, commas taken
// as spaces: the prefabs were written against that reading.
TEST(Prefab_Format, Numbers_Read_As_A_Stream_Reads_Them) {
  // The reference reading: numbers are taken until the first one that fails, and the rest is
  // dropped. "1.5.3" gives 1.5 and 0.3, "1-2" gives 1 and -2, and "1 a 2" gives only 1.
  auto stream_reading = [](std::string text) {
    for (char& c : text)
      if (c == ',') c = ' ';
    std::istringstream in(text);
    std::vector<float> out;
    float f;
    while (in >> f) out.push_back(f);
    return out;
  };
  // No expected values are listed, because the stream supplies them. A new odd spelling needs only
  // its text added here.
  const char* cases[] = {"",
                         "  ",
                         "1 2.5 -3",
                         "0.1,0.2, 0.3",
                         "\t1\n2\r\n3 ",
                         "+2 -.5 .25",
                         "1e3 2E-2 5e+1",
                         "1.5.3",
                         "1-2",
                         "- 1",
                         "1e",
                         "1e+ 4",
                         "1e5x 2",
                         "0x10 3",
                         "inf 1",
                         "nan",
                         "1 a 2",
                         ". 1",
                         "3e39 1",
                         "-3e39",
                         "1e-50 2",
                         "1e-40",
                         "007.50",
                         "123456789012",
                         "0.1f 2",
                         "1,,2",
                         "2.",
                         "-0",
                         "4 5 6 7 8 9 10 11 12 13 14 15 16"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const std::vector<float> want = stream_reading(text), got = engine::Parse_Numbers(text);
    // The sizes must agree before the loop indexes both vectors.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // Negative zero equals zero under ==, so the sign is compared on its own; without this "-0"
      // could lose its sign unnoticed.
      EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << i;
      EXPECT_EQ(got[i], want[i]) << i;
    }
  }
}

TEST(Shapes, Solid_Fills_Cover_Their_Area_At_Any_Size) {
  struct Case {
    const char* name;
    engine::Shape_Kind kind;
    std::vector<engine::Vec2> points;
    float expected;  // area at 1 x 1
  };
  // The circle has radius 0.5, so its area is about 0.785. The ring takes away a hole of radius
  // 0.4, leaving about 0.283. The L is a 1 x 0.4 bar plus a 0.4 x 0.6 one, 0.4 + 0.24 = 0.64. Its
  // second entry lists the same corners in the opposite direction, so both windings must fill
  // alike.
  const Case cases[] = {
      {"rect", engine::Shape_Kind::Rect, {}, 1},
      {"circle", engine::Shape_Kind::Circle, {}, 3.14159f * 0.25f},
      {"ring", engine::Shape_Kind::Ring, {}, 3.14159f * (0.25f - 0.16f)},
      {"concave L",
       engine::Shape_Kind::Polygon,
       {{0, 0}, {1, 0}, {1, 0.4f}, {0.4f, 0.4f}, {0.4f, 1}, {0, 1}},
       0.64f},
      {"clockwise L",
       engine::Shape_Kind::Polygon,
       {{0, 1}, {0.4f, 1}, {0.4f, 0.4f}, {1, 0.4f}, {1, 0}, {0, 0}},
       0.64f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Sprite sp;
    engine::Shape s;
    s.kind = c.kind;
    s.points = c.points;
    sp.shapes.push_back(s);
    std::vector<engine::Sprite_Vertex> tris;
    engine::Tessellate(sp, 0.01f, tris);
    // Only fully opaque triangles are summed. The 2% allowance covers round shapes built from
    // straight pieces and the thin soft edge.
    EXPECT_NEAR(Area(tris, 0.999f), c.expected, c.expected * 0.02f);
    // Twice as wide: twice the area, since the shape follows the size.
    sp.w = 2;
    // The vector is reused, so it is emptied to keep the first size's triangles out of the second
    // sum.
    tris.clear();
    engine::Tessellate(sp, 0.01f, tris);
    // The allowance doubles along with the area, so it is still 2%.
    EXPECT_NEAR(Area(tris, 0.999f), 2 * c.expected, c.expected * 0.04f);
  }
}

TEST(Shapes, Gradient_Outline_And_Shadow) {
  engine::Sprite sp;
  engine::Shape s;
  s.fill = {1, 0, 0, 1};
  s.gradient = true;
  s.fill_bottom = {0, 0, 1, 1};
  s.outline_width = 0.1f;
  s.outline = {0, 1, 0, 1};
  s.shadow = true;
  sp.shapes.push_back(s);
  std::vector<engine::Sprite_Vertex> tris;
  engine::Tessellate(sp, 0.01f, tris);
  ASSERT_FALSE(tris.empty());
  // Colour parts are not negative, so a sum of 0 means each of them is 0. The first vertex belongs
  // to what is drawn first, and a shadow placed later would cover the shape.
  EXPECT_EQ(tris.front().color.r + tris.front().color.g + tris.front().color.b, 0)
      << "shadow first, black";
  bool top_red = false, bottom_blue = false, green = false;
  for (const auto& v : tris) {
    // Translucent vertices are skipped, so neither the shadow nor a soft edge can set one of the
    // flags.
    if (v.color.a < 1) continue;
    // The box ends at y 0.5 and the outline takes 0.1 of it, so the fill's top edge lies near 0.4.
    // Blended over the full height, red is about 0.9 there, hence the limit of 0.85. Requiring no
    // green keeps the outline's own vertices out.
    if (v.y > 0.39f && v.y < 0.41f && v.color.r > 0.85f && v.color.g == 0) top_red = true;
    if (v.y < -0.39f && v.y > -0.41f && v.color.b > 0.85f && v.color.g == 0) bottom_blue = true;
    if (v.color.g == 1) green = true;
  }
  EXPECT_TRUE(top_red);
  EXPECT_TRUE(bottom_blue);
  EXPECT_TRUE(green);
}

TEST(Shapes, Triangulate_Never_Loops_On_A_Bad_Polygon) {
  // A bow-tie crosses itself; all that matters is that it ends.
  auto idx = engine::Triangulate({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
  // The indices come in threes, one group per triangle, whatever the polygon looked like.
  EXPECT_EQ(idx.size() % 3, 0u);
  EXPECT_TRUE(engine::Triangulate({{0, 0}, {1, 1}}).empty());
}

// Rich text --------------------------------------------------------------

TEST(Rich_Text, Colour_And_Bold_Runs_Per_Line) {
  engine::Rgba white{1, 1, 1, 1};
  auto lines = engine::Parse_Rich_Text("a<color=#ff0000>b<b>c</b></color>d\nnext", white, false);
  ASSERT_EQ(lines.size(), 2u);
  // The four runs are a in the base colour, b in red, c in red and bold, and d in the base colour
  // again. Tags leave no text behind.
  ASSERT_EQ(lines[0].size(), 4u);
  EXPECT_EQ(lines[0][0].text, "a");
  EXPECT_EQ(lines[0][1].text, "b");
  EXPECT_EQ(lines[0][1].color.g, 0);
  EXPECT_FALSE(lines[0][1].bold);
  EXPECT_TRUE(lines[0][2].bold);
  // Bold inside a colour keeps that colour, and the check on d below shows that the closing tag
  // brings the base colour back.
  EXPECT_EQ(lines[0][2].color.r, 1);
  EXPECT_EQ(lines[0][3].text, "d");
  EXPECT_EQ(lines[0][3].color.g, 1);
  EXPECT_EQ(lines[1][0].text, "next");
  // Unknown or broken tags stay as text; stray closers do nothing.
  auto odd = engine::Parse_Rich_Text("x<i>y</color></b><color=#zz>", white, false);
  ASSERT_EQ(odd.size(), 1u);
  // The pieces are joined first, because only the surviving text matters here and not how it was
  // split into runs.
  std::string all;
  for (const auto& r : odd[0]) all += r.text;
  // The two stray closing tags are gone, while the unknown tag and the one with a bad colour are
  // kept letter for letter.
  EXPECT_EQ(all, "x<i>y<color=#zz>");
  // Cyrillic passes through untouched.
  EXPECT_EQ(engine::Parse_Rich_Text("День", white, false)[0][0].text, "День");
  // Many '<' before one late '>' (a damaged news file): all of it is text
  // but the one tag right before that '>'.
  std::string many = std::string(5000, '<') + "<b>bold";
  auto flood = engine::Parse_Rich_Text(many, white, false);
  ASSERT_EQ(flood.size(), 1u);
  // Exactly two runs: the flood of 5000 characters stays together as one plain run instead of one
  // run per character.
  ASSERT_EQ(flood[0].size(), 2u);
  EXPECT_EQ(flood[0][0].text, std::string(5000, '<'));
  EXPECT_FALSE(flood[0][0].bold);
  EXPECT_EQ(flood[0][1].text, "bold");
  EXPECT_TRUE(flood[0][1].bold);
  // A '<' whose '>' lies beyond any tag's length is text too.
  auto far = engine::Parse_Rich_Text("<" + std::string(40, 'x') + ">", white, false);
  EXPECT_EQ(far[0][0].text, "<" + std::string(40, 'x') + ">");
}

TEST(Rich_Text, Renders_Latin_And_Cyrillic_Through_The_Cache) {
  Temp_Assets assets;
  assets.Prefab("Label", R"(<prefab><node name="Canvas"><canvas/>
      <node name="T"><text value="Level <b>5</b> День" size="60"/></node></node></prefab>)");
  // The black background makes every bright pixel in the picture a sign of drawn text.
  assets.Scene("S",
               R"(<scene><node name="Main Camera"><camera background="#000000"/></node></scene>)");
  engine::Engine eng(Headless(assets.Dir(), 640, 360));
  eng.Control().Load_Scene("S");
  eng.Step_Headless();
  eng.Views().Create("Label", 0, 0, 0);
  std::string png = assets.Dir() + "/text.png";
  ASSERT_TRUE(eng.Screenshot(png));
  SDL_Surface* s = IMG_Load(png.c_str());
  ASSERT_NE(s, nullptr);
  // This format puts red in the first of four bytes on any byte order, which the pixel loop relies
  // on, whatever layout the PNG was loaded in.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  int lit = 0;
  // Rows are stepped by pitch, since a surface may pad them beyond width * 4. Each comparison adds
  // 1 for a pixel whose red is above 128.
  for (int y = 0; y < rgba->h; ++y)
    for (int x = 0; x < rgba->w; ++x)
      lit += static_cast<const Uint8*>(rgba->pixels)[y * rgba->pitch + x * 4] > 128;
  SDL_FreeSurface(rgba);
  SDL_FreeSurface(s);
  // A loose lower bound: it proves that text appeared without tying the test to a font's exact
  // shapes.
  EXPECT_GT(lit, 200) << "the glyphs were drawn";
}

// Sound ------------------------------------------------------------------

TEST(Sound, Every_Clip_Is_Distinct_Short_And_Within_Range) {
  // Holds the full samples of each clip so far, so two ids that share a waveform are caught.
  std::set<std::vector<float>> seen;
  for (int id : engine::Known_Clips()) {
    SCOPED_TRACE(id);
    auto s = engine::Synthesize_Clip(id);
    // Must stop the test when empty, because the last sample is read below.
    ASSERT_FALSE(s.empty());
    EXPECT_LT(s.size(), static_cast<size_t>(engine::sound_rate));  // under a second
    float peak = 0;
    // The largest absolute sample. It must stay within 1 to fit the range, and exceed 0.5 so that
    // no clip is nearly silent.
    for (float x : s) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.5f);
    // Playback falls to silence after the last sample, and a large jump there would be heard as a
    // click.
    EXPECT_LT(std::fabs(s.back()), 0.01f) << "no click at the end";
    // Insertion reports false when an identical clip is already in the set.
    EXPECT_TRUE(seen.insert(s).second) << "each id sounds different";
    EXPECT_EQ(engine::Synthesize_Clip(id), s) << "the same every time";
  }
  EXPECT_TRUE(engine::Synthesize_Clip(9999).empty());
}

TEST(Sound, Pans_And_Fades_With_Distance_From_The_Camera) {
  // A sound at the camera's own position plays at full gain in both ears. The next cases move it 6
  // to either side, and the last moves it 100 away, where it must be silent.
  auto centre = engine::Positional_Gain(0, 0, 0, 0, 8);
  EXPECT_NEAR(centre.left, centre.right, 1e-5);
  EXPECT_NEAR(centre.left, 1, 1e-5);
  auto right = engine::Positional_Gain(6, 0, 0, 0, 8);
  EXPECT_GT(right.right, right.left);
  auto left = engine::Positional_Gain(-6, 0, 0, 0, 8);
  EXPECT_GT(left.left, left.right);
  auto far = engine::Positional_Gain(100, 0, 0, 0, 8);
  // Gains are not negative, so a zero sum means both sides are exactly silent and not merely
  // faint.
  EXPECT_EQ(far.left + far.right, 0);
}

TEST(Sound, The_Mixer_Plays_Every_Clip) {
  // Set before the audio object is built, because SDL reads the driver's name when audio starts.
  // The dummy driver lets the test run on a machine with no sound device.
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::Audio audio;
  ASSERT_TRUE(audio.Ready());
  for (int id : engine::Known_Clips()) EXPECT_TRUE(audio.Play(id, {0.5f, 1})) << id;
  // An unknown clip is refused, and so is a known one with no gain on either side; the caller
  // learns of both through the return value.
  EXPECT_FALSE(audio.Play(9999, {1, 1}));
  EXPECT_FALSE(audio.Play(1, {0, 0})) << "out of earshot";
}

TEST(Sound, Headless_Records_Requests) {
  Temp_Assets assets;
  engine::Engine eng(Headless(assets.Dir()));
  eng.Views().Play_Sound(150, 3, 4);
  // Exactly one entry must exist before it is indexed: the request is neither lost nor logged
  // twice.
  ASSERT_EQ(eng.Sound_Log().size(), 1u);
  EXPECT_EQ(eng.Sound_Log()[0].clip, 150);
  EXPECT_EQ(eng.Sound_Log()[0].y, 4);
}

}  // namespace
