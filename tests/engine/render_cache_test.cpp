// The engine's shortcuts must never change what is seen: sprite pictures are
// rendered once and re-rendered only when their shapes or size change (a
// tint is a modulation), and the per-step passes visit exactly the nodes
// that are animated or timed, dropping the dead at once.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_test_util.h"
#include "engine/render.h"

namespace {

using engine_test::Headless;
using engine_test::Temp_Assets;

// A headless engine on a tiny world and a renderer of our own on a
// 160 x 90 surface, so that the test can count renders and read pixels.
class Picture_Cache : public ::testing::Test {
 protected:
  Temp_Assets assets;
  std::unique_ptr<engine::Engine> eng;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<engine::Renderer> renderer;

  void SetUp() override {
    assets.Prefab(
        "Box",
        "<prefab><sprite w=\"1\" h=\"1\"><shape type=\"rect\" w=\"1\" h=\"1\" fill=\"#ffffff\"/>"
        "</sprite></prefab>");
    assets.Scene("S",
                 "<scene><node name=\"Main Camera\"><camera size=\"1\" "
                 "background=\"#000000\"/></node></scene>");
    eng = std::make_unique<engine::Engine>(Headless(assets.Dir(), 160, 90));
    eng->Control().Load_Scene("S");
    eng->Apply_Pending_Scene();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 160, 90, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(sdl, nullptr);
    renderer = std::make_unique<engine::Renderer>(sdl, eng->Settings().fonts_dir, assets.Dir());
  }
  void TearDown() override {
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
  }
  void Draw() {
    renderer->Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 160, 90));
  }
  // The surface's pixel at the centre of the screen.
  SDL_Color Centre() {
    SDL_Color c;
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + 45 * surface->pitch + 80 * 4;
    c.r = p[0], c.g = p[1], c.b = p[2], c.a = p[3];
    return c;
  }
};

TEST_F(Picture_Cache, A_Tint_Modulates_While_A_New_Size_Or_Shape_Renders_Again) {
  auto& v = eng->Views();
  View box = v.Create("Box", 0, 0, 0);
  Draw();
  uint64_t first = renderer->Sprite_Renders();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(Centre().r, 255);

  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), first) << "an unchanged sprite is copied, not rendered";

  v.Set_Color(box, Color{1, 0, 0, 1});
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), first) << "a tint is texture modulation";
  SDL_Color c = Centre();
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 0) << "the tint shows";
  EXPECT_EQ(c.b, 0);

  v.Set_Size(box, 0.5f, 0.5f);
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), first + 1) << "a new size is a new picture";

  engine::Sprite& sp = *eng->Scene_Graph().Get(box)->sprite;
  sp.shapes.Edit().front().fill = engine::Rgba{0, 0, 1, 1};
  sp.Shapes_Changed();
  v.Set_Color(box, Color{1, 1, 1, 1});
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), first + 2) << "edited shapes are a new picture";
  EXPECT_EQ(Centre().b, 255);
  EXPECT_EQ(Centre().r, 0) << "the edited shape is what is drawn";
}

TEST_F(Picture_Cache, Copies_Of_One_Prefab_Share_A_Picture_And_A_Scene_Change_Frees_Them) {
  auto& v = eng->Views();
  for (int i = 0; i < 4; ++i)
    v.Set_Color(v.Create("Box", 0, -0.6f + i * 0.4f, 0), Color{1, 1, 1, 0.5f + i * 0.1f});
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), 1u);
  EXPECT_EQ(renderer->Cached_Sprites(), 1u);
  EXPECT_GT(renderer->Sprite_Texture_Bytes(), 0u);
  renderer->Clear_Caches();
  EXPECT_EQ(renderer->Cached_Sprites(), 0u);
  EXPECT_EQ(renderer->Sprite_Texture_Bytes(), 0u);
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), 2u) << "drawn again after the caches were dropped";
}

// A label's rich text is laid out once and kept while it is shown; news
// from a server may be one endless word, which must stay inside its box
// and stop after a bounded number of lines.
TEST_F(Picture_Cache, Text_Is_Laid_Out_Once_And_An_Endless_Word_Stays_In_Its_Box) {
  assets.Prefab("Label",
                "<prefab><text value=\"\" size=\"0.3\" color=\"#ffffff\" box=\"1 1.6\"/></prefab>");
  auto& v = eng->Views();
  View label = v.Create("Label", 0, 0, 0);
  v.Set_Text(label, "<b>one</b> two <color=#ff0000>three</color>");
  for (int i = 0; i < 5; ++i) Draw();
  EXPECT_EQ(renderer->Rich_Text_Parses(), 1u) << "an unchanged text is not parsed again";
  v.Set_Text(label, "another");
  Draw();
  Draw();
  EXPECT_EQ(renderer->Rich_Text_Parses(), 2u);

  v.Set_Text(label, "short line\n" + std::string(64 * 1024, 'W'));
  Draw();
  // The box is 45 px wide about the centre column; nothing lands beyond it.
  const Uint8* px = static_cast<const Uint8*>(surface->pixels);
  int lit_outside = 0, lit_inside = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x) {
      bool lit = px[y * surface->pitch + x * 4] > 40;
      (x < 55 || x > 105 ? lit_outside : lit_inside) += lit;
    }
  EXPECT_EQ(lit_outside, 0) << "a word with no spaces breaks at the box's edge";
  EXPECT_GT(lit_inside, 0);
  EXPECT_LE(renderer->Cached_Texts(), engine::Renderer::max_text_lines + 8)
      << "a bounded number of lines, each its own texture";
}

TEST_F(Picture_Cache, Off_Screen_Objects_Are_Culled_But_Stay_In_The_Full_List) {
  auto& v = eng->Views();
  View far = v.Create("Box", 0, 50, 0);
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), 0u) << "far outside the view: never rendered";
  auto all = engine::Draw_List(eng->Scene_Graph(), false);
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const engine::Draw_Item& d) {
    return d.node->id == far;
  })) << "the uncut list still has it";
}

// What decides a sprite's picture: each change that alters the look must
// draw a new picture (or reuse one drawn for that look), and anything else
// must not render at all.
TEST_F(Picture_Cache, Only_A_Change_Of_Look_Renders_Again) {
  auto& v = eng->Views();
  struct Step {
    const char* what;
    std::function<void(View)> change;
    uint64_t new_renders;
    Uint8 centre_red;  // what the middle of the screen shows after it
  };
  const Step steps[] = {
      {"nothing", [](View) {}, 0, 255},
      {"moved a little", [&](View b) { v.Set_Position(b, 0.01f, 0.02f); }, 0, 255},
      {"a tint",
       [&](View b) {
         v.Set_Color(b, Color{0.5f, 1, 1, 1});
       },
       0, 128},
      {"tint back",
       [&](View b) {
         v.Set_Color(b, Color{1, 1, 1, 1});
       },
       0, 255},
      {"a new size", [&](View b) { v.Set_Size(b, 0.6f, 0.6f); }, 1, 255},
      {"the size again", [&](View b) { v.Set_Size(b, 0.6f, 0.6f); }, 0, 255},
      {"a new pivot", [&](View b) { eng->Scene_Graph().Get(b)->sprite->pivot_x = 0.2f; }, 1, 255},
      {"the pivot back", [&](View b) { eng->Scene_Graph().Get(b)->sprite->pivot_x = 0.5f; }, 0,
       255},
      {"a turn", [&](View b) { v.Set_Rotation(b, 30); }, 1, 255},
      {"a zoom", [&](View b) { v.Set_Scale(b, 1.5f, 1.5f); }, 1, 255},
      {"a mirror", [&](View b) { v.Set_Scale(b, -1.5f, 1.5f); }, 1, 255},
      {"hidden", [&](View b) { v.Set_Sprite_Enabled(b, false); }, 0, 0},
      {"shown", [&](View b) { v.Set_Sprite_Enabled(b, true); }, 0, 255},
      {"its parent hidden", [&](View b) { v.Set_Active(b, false); }, 0, 0},
      {"its parent shown", [&](View b) { v.Set_Active(b, true); }, 0, 255},
      {"back to the first look",
       [&](View b) {
         v.Set_Rotation(b, 0);
         v.Set_Scale(b, 1, 1);
         v.Set_Size(b, 1, 1);
       },
       0, 255},
  };
  View box = v.Create("Box", 0, 0, 0);
  Draw();
  ASSERT_EQ(renderer->Sprite_Renders(), 1u);
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    uint64_t before = renderer->Sprite_Renders();
    st.change(box);
    Draw();
    EXPECT_EQ(renderer->Sprite_Renders() - before, st.new_renders);
    EXPECT_EQ(Centre().r, st.centre_red);
    Draw();
    EXPECT_EQ(renderer->Sprite_Renders() - before, st.new_renders) << "drawn again as it was";
  }
}

TEST_F(Picture_Cache, Sprites_Passing_Each_Other_Keep_Their_Own_Pictures) {
  // The renderer remembers each place in the draw order; when the order
  // changes (one passes the other, one more comes in front) every sprite
  // must still be drawn from its own picture.
  assets.Prefab("Red", "<prefab><sprite type=\"circle\" r=\"0.4\" fill=\"#ff0000\"/></prefab>");
  auto& v = eng->Views();
  View box = v.Create("Box", 0, 0, 0);
  View red = v.Create("Red", 0, 0, 0.01f);
  View extra = 0;
  struct Step {
    const char* what;
    float red_y;  // lower on screen is nearer
    bool extra_in_front;
    Uint8 centre_green;  // white box on top, or the red circle
  };
  const Step steps[] = {
      {"the box nearer", 0.01f, false, 255},  {"the circle passes it", -0.01f, false, 0},
      {"back behind", 0.01f, false, 255},     {"one more far behind both", 0.01f, true, 255},
      {"passing again", -0.01f, true, 0},     {"the extra one gone", -0.01f, false, 0},
      {"behind once more", 0.01f, false, 255}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    v.Set_Position(red, 0, st.red_y);
    if (st.extra_in_front && !extra) extra = v.Create("Box", 0, 0, 0.9f);
    if (!st.extra_in_front && extra) v.Destroy(extra), extra = 0;
    Draw();
    EXPECT_EQ(Centre().r, 255);
    EXPECT_EQ(Centre().g, st.centre_green);
  }
  (void)box;
  EXPECT_EQ(renderer->Sprite_Renders(), 2u) << "each picture rendered once";
}

TEST_F(Picture_Cache, A_New_Sprite_In_A_Dead_Ones_Place_Gets_Its_Own_Picture) {
  // A sprite made where a destroyed one lived (often at its very address)
  // must never be drawn from what the renderer kept for the old one.
  assets.Prefab("Red", "<prefab><sprite type=\"circle\" r=\"0.4\" fill=\"#ff0000\"/></prefab>");
  auto& v = eng->Views();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    bool box = i % 2 == 0;
    View made = v.Create(box ? "Box" : "Red", 0, 0, 0);
    Draw();
    SDL_Color c = Centre();
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, box ? 255 : 0) << "the picture of what is there now";
    v.Destroy(made);
  }
  EXPECT_EQ(renderer->Sprite_Renders(), 2u) << "each prefab's picture rendered once and shared";
}

TEST_F(Picture_Cache, A_Picture_Unseen_For_Ten_Seconds_Goes_And_Is_Rendered_Again) {
  auto& v = eng->Views();
  View box = v.Create("Box", 0, 0, 0);
  View other = v.Create("Box", 0, 0.5f, 0);
  v.Set_Size(other, 0.3f, 0.3f);  // a second picture, drawn all along
  Draw();
  ASSERT_EQ(renderer->Sprite_Renders(), 2u);
  v.Set_Active(box, false);
  for (int i = 0; i < 700; ++i) Draw();
  EXPECT_EQ(renderer->Cached_Sprites(), 1u) << "only the picture still in use is kept";
  v.Set_Active(box, true);
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), 3u) << "its picture went, so it is rendered anew";
  EXPECT_EQ(Centre().r, 255);
  EXPECT_EQ(Centre().g, 255);
}

// Pictures are found by key through an index that grows as they come and
// is rebuilt when any go: new sprites (no memo of their own) asking for
// hundreds of known looks find every one, after growth and after drops.
TEST_F(Picture_Cache, Hundreds_Of_Looks_Are_Found_Again_After_Growth_And_Drops) {
  auto& v = eng->Views();
  constexpr int looks = 1500;
  auto size_of = [](int i) { return 0.05f + 0.0005f * i; };
  auto make_all = [&] {
    std::vector<View> boxes;
    for (int i = 0; i < looks; ++i) {
      boxes.push_back(v.Create("Box", 0, 0, 0));
      v.Set_Size(boxes.back(), size_of(i), size_of(i));
    }
    return boxes;
  };
  std::vector<View> first = make_all();
  Draw();
  ASSERT_EQ(renderer->Sprite_Renders(), static_cast<uint64_t>(looks));
  for (View b : first) v.Destroy(b);
  std::vector<View> second = make_all();
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), static_cast<uint64_t>(looks))
      << "every look is found, none drawn again";
  // Half the looks go unseen for ten seconds and are dropped; the rest must
  // still be found by sprites that never drew them.
  for (int i = 0; i < looks; i += 2) v.Set_Active(second[i], false);
  for (int i = 0; i < 700; ++i) Draw();
  EXPECT_EQ(renderer->Cached_Sprites(), static_cast<size_t>(looks / 2));
  for (View b : second) v.Destroy(b);
  std::vector<View> third = make_all();
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), static_cast<uint64_t>(looks + looks / 2))
      << "only the dropped looks are drawn again";
}

// Direct blits onto the software target --------------------------------------

// The same scene drawn through the renderer's queue and by direct blits onto
// the target surface must look the same, keep the draw order, and keep the
// caching rules.
class Direct_Blits : public Picture_Cache {
 protected:
  SDL_Surface* plain_surface = nullptr;
  SDL_Renderer* plain_sdl = nullptr;
  std::unique_ptr<engine::Renderer> plain;  // no target: every picture is a texture copy

  void SetUp() override {
    assets.Prefab("Ground",
                  "<prefab><sprite w=\"4\" h=\"4\" bake=\"true\" order=\"-10\">"
                  "<shape type=\"rect\" w=\"4\" h=\"4\" fill=\"#208040\"/></sprite></prefab>");
    assets.Prefab("Dot", "<prefab><sprite type=\"circle\" r=\"0.3\" fill=\"#ffcc00\"/></prefab>");
    // Big enough (360 pixels) to be baked at the screen's own scale, with
    // hard colour edges inside that show any shift or stretch.
    assets.Prefab("Stripes",
                  "<prefab><sprite w=\"8\" h=\"8\" pivot=\"0 0\" bake=\"true\" order=\"-10\">"
                  "<shape type=\"rect\" x=\"4\" y=\"4\" w=\"8\" h=\"8\" fill=\"#203040\"/>"
                  "<shape type=\"rect\" x=\"0.5\" y=\"4\" w=\"0.3\" h=\"8\" fill=\"#f0e0d0\"/>"
                  "<shape type=\"rect\" x=\"4\" y=\"0.5\" w=\"8\" h=\"0.3\" fill=\"#f0e0d0\"/>"
                  "<shape type=\"circle\" x=\"8.5\" y=\"8.5\" r=\"0.4\" fill=\"#203040\"/>"
                  "</sprite></prefab>");
    Picture_Cache::SetUp();
    renderer->Set_Software_Target(surface);
    plain_surface = SDL_CreateRGBSurfaceWithFormat(0, 160, 90, 32, SDL_PIXELFORMAT_RGBA32);
    plain_sdl = SDL_CreateSoftwareRenderer(plain_surface);
    ASSERT_NE(plain_sdl, nullptr);
    plain = std::make_unique<engine::Renderer>(plain_sdl, eng->Settings().fonts_dir, assets.Dir());
  }
  void TearDown() override {
    plain.reset();
    if (plain_sdl) SDL_DestroyRenderer(plain_sdl);
    if (plain_surface) SDL_FreeSurface(plain_surface);
    Picture_Cache::TearDown();
  }
  void Draw_Both() {
    Draw();
    plain->Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 160, 90));
  }
  // The largest difference of any channel of any pixel between the two.
  int Largest_Difference() const {
    int worst = 0;
    for (int y = 0; y < 90; ++y) {
      const Uint8* a = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
      const Uint8* b = static_cast<const Uint8*>(plain_surface->pixels) + y * plain_surface->pitch;
      for (int x = 0; x < 160 * 4; ++x) worst = std::max(worst, std::abs(a[x] - b[x]));
    }
    return worst;
  }
};

TEST_F(Direct_Blits, Look_Like_Texture_Copies_In_Tints_Fades_Turns_And_Clipped_Edges) {
  auto& v = eng->Views();
  v.Create("Ground", 0, 0, 0);  // a tile through the queue, under everything
  View tinted = v.Create("Box", 0, -0.9f, 0.2f);
  v.Set_Color(tinted, Color{1, 0.5f, 0.25f, 1});
  View faded = v.Create("Dot", 0, -0.5f, -0.1f);
  v.Set_Color(faded, Color{1, 1, 1, 0.5f});
  View turned = v.Create("Box", 0, 0.6f, 0.1f);
  v.Set_Rotation(turned, 30);
  v.Set_Scale(turned, 0.5f, 0.5f);
  v.Create("Dot", 0, 1.75f, 0.9f);   // cut by the right and top edges
  v.Create("Box", 0, -1.8f, -1.0f);  // cut by the left and bottom edges
  Draw_Both();
  EXPECT_GT(renderer->Direct_Blits(), 0u);
  EXPECT_EQ(plain->Direct_Blits(), 0u);
  // The encoded blit rounds its blend a little differently (a few levels at
  // most); a misplaced, misordered or mistinted picture differs by far more.
  EXPECT_LE(Largest_Difference(), 6) << "the encoded blit blends as the texture copy does";
}

// At the zoom it was baked at, a ground tile copied as a texture (the
// windowed game) lands on exactly the pixels the blit puts it on: nothing
// shifted, stretched or filtered, wherever the view lies against the grid.
TEST_F(Direct_Blits, A_Tile_At_Its_Baked_Zoom_Is_Copied_As_It_Is_Blitted) {
  auto& v = eng->Views();
  for (float x : {0.0f, -8.0f})
    for (float y : {0.0f, -8.0f}) v.Create("Stripes", 0, x - 0.3f, y - 0.2f);
  View cam = eng->Scene_Graph().Main_Camera();
  const float ppu = 45;
  for (auto [dx, dy] : {std::pair{0.0f, 0.0f}, {0.25f, 0.5f}, {0.5f, -0.37f}, {-0.8f, 0.63f}}) {
    v.Set_Position(cam, dx / ppu, dy / ppu);
    Draw_Both();
    EXPECT_LE(Largest_Difference(), 6) << "the view " << dx << ", " << dy << " pixels off";
  }
}

TEST_F(Direct_Blits, A_Picture_Lies_Over_What_Was_Queued_Before_It) {
  auto& v = eng->Views();
  v.Create("Ground", 0, 0, 0);
  v.Create("Box", 0, 0, 0);
  Draw();
  EXPECT_EQ(renderer->Direct_Blits(), 1u) << "the box is blitted, the tile queued";
  SDL_Color c = Centre();
  EXPECT_EQ(c.r, 255) << "the tile drawn first must not cover the box";
  EXPECT_EQ(c.g, 255);
}

TEST_F(Direct_Blits, A_New_Tint_Is_A_New_Copy_Of_The_Pixels_And_A_Known_One_Is_Reused) {
  auto& v = eng->Views();
  View box = v.Create("Box", 0, 0, 0);
  Draw();
  ASSERT_EQ(renderer->Sprite_Renders(), 1u);
  size_t white = renderer->Sprite_Texture_Bytes();

  v.Set_Color(box, Color{0, 1, 0, 1});
  Draw();
  EXPECT_EQ(Centre().r, 0);
  EXPECT_EQ(Centre().g, 255);
  size_t with_green = renderer->Sprite_Texture_Bytes();
  EXPECT_GT(with_green, white) << "the green copy is kept";

  v.Set_Color(box, Color{1, 1, 1, 1});
  Draw();
  v.Set_Color(box, Color{0, 1, 0, 1});
  Draw();
  EXPECT_EQ(renderer->Sprite_Texture_Bytes(), with_green) << "a tint seen before is not made again";
  EXPECT_EQ(renderer->Sprite_Renders(), 1u) << "no tint ever rasterises";

  v.Set_Size(box, 0.5f, 0.5f);
  Draw();
  EXPECT_EQ(renderer->Sprite_Renders(), 2u) << "a new size is a new picture";
  EXPECT_EQ(Centre().g, 255);
}

TEST_F(Direct_Blits, Tints_Past_The_Limit_Replace_The_Oldest_And_Clearing_Frees_Everything) {
  auto& v = eng->Views();
  View box = v.Create("Box", 0, 0, 0);
  Draw();
  size_t white = renderer->Sprite_Texture_Bytes();
  size_t peak = 0;
  for (int i = 0; i < 20; ++i) {
    v.Set_Color(box, Color{i / 20.0f, 1, 1, 1});
    Draw();
    EXPECT_EQ(Centre().r, static_cast<Uint8>(std::lround(i / 20.0f * 255))) << "tint " << i;
    peak = std::max(peak, renderer->Sprite_Texture_Bytes());
  }
  EXPECT_LE(peak, white * 9) << "at most eight tints kept beside the plain picture";
  EXPECT_EQ(renderer->Sprite_Renders(), 1u);
  renderer->Clear_Caches();
  EXPECT_EQ(renderer->Sprite_Texture_Bytes(), 0u);
}

// Drawn band by band, a frame is the same to the byte as each picture
// blitted at once: a tile, overlapping turned and tinted sprites cut by
// band edges, a text between them in the order, more tints of one picture
// than are kept (so a tint is replaced while blits wait), and the night's
// cover over it all.
TEST_F(Direct_Blits, Drawn_In_Bands_A_Frame_Equals_The_Frame_Drawn_Whole) {
  assets.Prefab("Night",
                "<prefab><sprite w=\"60\" h=\"60\" order=\"5000\"><shape type=\"ring\" r=\"30\" "
                "thickness=\"29.5\" soft=\"1\" fill=\"#ffffff\"/></sprite></prefab>");
  assets.Prefab("Label",
                "<prefab><text value=\"Band <b>cut</b>\" size=\"0.5\" order=\"100\" "
                "shadow=\"true\" color=\"#ff8040\"/></prefab>");
  assets.Prefab("Top",
                "<prefab><sprite type=\"circle\" r=\"0.25\" fill=\"#4060ffc0\" "
                "order=\"200\"/></prefab>");
  assets.Prefab("Under",
                "<prefab><sprite w=\"1.6\" h=\"0.5\" order=\"50\"><shape type=\"rect\" "
                "w=\"1.6\" h=\"0.5\" fill=\"#303030\"/></sprite></prefab>");
  auto& v = eng->Views();
  v.Create("Ground", 0, 0.3f, 0);
  for (int i = 0; i < 12; ++i) {
    View dot = v.Create("Dot", 0, -1.6f + i * 0.28f, -0.8f + (i % 5) * 0.37f);
    v.Set_Color(dot, Color{1, i / 12.0f, 1 - i / 12.0f, 0.4f + i * 0.05f});
    View box = v.Create("Box", 0, 1.5f - i * 0.25f, 0.7f - (i % 4) * 0.45f);
    v.Set_Rotation(box, i * 17.0f);
    v.Set_Scale(box, 0.3f + i * 0.04f, 0.3f + i * 0.04f);
  }
  v.Create("Under", 0, 0, 0.1f);  // under the text
  v.Create("Label", 0, 0, 0.1f);
  v.Create("Top", 0, 0.1f, 0.15f);  // over it
  View night = v.Create("Night", 0, 0.2f, 0);
  v.Set_Color(night, Color{0, 0.1f, 0.4f, 0.6f});

  renderer->Set_Band_Rows(0);
  for (int frame = 0; frame < 2; ++frame) Draw();
  ASSERT_GT(renderer->Direct_Blits(), 40u) << "the pictures go straight onto the surface";
  const Uint8* whole = static_cast<const Uint8*>(surface->pixels);
  for (int rows : {1, 7, 16, 64, 90, 200}) {
    SDL_Surface* banded = SDL_CreateRGBSurfaceWithFormat(0, 160, 90, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sdl_banded = SDL_CreateSoftwareRenderer(banded);
    ASSERT_NE(sdl_banded, nullptr);
    {
      engine::Renderer r(sdl_banded, eng->Settings().fonts_dir, assets.Dir());
      r.Set_Software_Target(banded);
      r.Set_Band_Rows(rows);
      for (int frame = 0; frame < 2; ++frame)
        r.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 160, 90));
      EXPECT_EQ(r.Direct_Blits(), renderer->Direct_Blits()) << rows << " rows";
    }
    int differing = 0;
    for (int y = 0; y < 90; ++y)
      differing +=
          std::memcmp(whole + y * surface->pitch,
                      static_cast<const Uint8*>(banded->pixels) + y * banded->pitch, 160 * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows differing with bands of " << rows;
    SDL_DestroyRenderer(sdl_banded);
    SDL_FreeSurface(banded);
  }
}

// Ground tiles meeting -----------------------------------------------------

// Baked ground tiles must meet without a seam, whichever way a frame is
// drawn: blitted pixel for pixel onto the software screen, or as textures
// that the backend scales and filters (the windowed game). A tile's picture
// can reach past its own box (a mark hanging over the edge), so its ground
// then ends inside the texture, next to clear texels.
struct Tile_Edge_Case {
  const char* name;
  bool direct;       // blitted onto the software screen, or copied as textures
  float shift_x_px;  // the camera off the pixel grid, in screen pixels
  float shift_y_px;
  float zoom;  // the view zoomed after the bake (1: as baked)
};

class Tile_Edges : public Picture_Cache, public ::testing::WithParamInterface<Tile_Edge_Case> {
 protected:
  void SetUp() override {
    // An 8 x 8 tile of flat ground with a mark of the same colour hanging
    // a unit past its right and top edges: it widens the picture without
    // changing how the ground looks. At 45 pixels a unit a tile is 360
    // pixels wide, baked at the screen's own scale.
    assets.Prefab("Tile",
                  "<prefab><sprite w=\"8\" h=\"8\" pivot=\"0 0\" order=\"-999\" bake=\"true\">"
                  "<shape type=\"rect\" x=\"4\" y=\"4\" w=\"8\" h=\"8\" fill=\"#608040\"/>"
                  "<shape type=\"circle\" x=\"8.6\" y=\"8.6\" r=\"0.4\" fill=\"#608040\"/>"
                  "</sprite></prefab>");
    Picture_Cache::SetUp();
    if (GetParam().direct) renderer->Set_Software_Target(surface);
  }
};

TEST_P(Tile_Edges, Four_Tiles_Of_One_Colour_Show_As_One_Colour) {
  const Tile_Edge_Case& c = GetParam();
  auto& v = eng->Views();
  engine::Scene& scene = eng->Scene_Graph();
  // A 2 x 2 block meeting at the origin, made right column first and top
  // row first, so that each tile on the left and at the bottom is drawn
  // over the neighbour its picture reaches into.
  for (float x : {0.0f, -8.0f})
    for (float y : {0.0f, -8.0f}) v.Create("Tile", 0, x, y);
  View cam = scene.Main_Camera();
  ASSERT_NE(cam, 0u);
  const float ppu = 90 / 2.0f;
  v.Set_Position(cam, c.shift_x_px / ppu, c.shift_y_px / ppu);
  Draw();  // baked at this zoom
  if (c.zoom != 1) {
    scene.Get(cam)->camera->orthographic_size = 1 / c.zoom;
    Draw();
  }
  // The block covers the whole screen: neither the black background nor a
  // darker line may show anywhere. Blending a tile's edge over its
  // neighbour rounds a few levels off; a seam is tens of levels darker.
  const SDL_Color ground{96, 128, 64, 255};
  int worst = 0, worst_x = 0, worst_y = 0;
  SDL_Color worst_px{};
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 160; ++x) {
      const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
      int d = std::max(
          {std::abs(p[0] - ground.r), std::abs(p[1] - ground.g), std::abs(p[2] - ground.b)});
      if (d > worst) worst = d, worst_x = x, worst_y = y, worst_px = {p[0], p[1], p[2], p[3]};
    }
  EXPECT_LE(worst, 6) << "pixel (" << worst_x << ", " << worst_y << ") is " << int(worst_px.r)
                      << "," << int(worst_px.g) << "," << int(worst_px.b)
                      << " in ground of 96,128,64";
}

INSTANTIATE_TEST_SUITE_P(
    Offsets_And_Zooms, Tile_Edges,
    ::testing::Values(Tile_Edge_Case{"copied_on_the_grid", false, 0, 0, 1},
                      Tile_Edge_Case{"copied_a_quarter_off", false, 0.25f, 0.25f, 1},
                      Tile_Edge_Case{"copied_half_off", false, 0.5f, -0.5f, 1},
                      Tile_Edge_Case{"copied_most_of_a_pixel_off", false, -0.8f, 0.63f, 1},
                      Tile_Edge_Case{"copied_zoomed_in", false, 0.37f, 0.19f, 1.09f},
                      Tile_Edge_Case{"copied_zoomed_out", false, -0.41f, 0.77f, 0.93f},
                      Tile_Edge_Case{"blitted_on_the_grid", true, 0, 0, 1},
                      Tile_Edge_Case{"blitted_off_the_grid", true, 0.37f, -0.71f, 1},
                      Tile_Edge_Case{"blitted_zoomed_in", true, 0.37f, 0.19f, 1.09f}),
    [](const auto& info) { return std::string(info.param.name); });

// The blitter against one pixel at a time ----------------------------------

// The pixel that `src` (straight alpha) in `tint` (each channel times
// tint / 255, rounded down), premultiplied and blended over `dst` gives,
// each channel rounded to nearest.
uint32_t One_Pixel_Over(const Uint8* src, SDL_Color tint, const Uint8* dst) {
  const Uint8 t[4] = {tint.r, tint.g, tint.b, tint.a};
  uint32_t a = src[3] * t[3] / 255u, out = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t s = c == 3 ? a : (src[c] * t[c] / 255u * a + 127) / 255;
    out |= (s + (dst[c] * (255 - a) + 127) / 255) << (8 * c);
  }
  return out;
}

// Every span length, each kind of span, tinted or not, and each way of
// cutting it at the screen's edges gives exactly what converting and
// blending pixel by pixel gives, and
// leaves the pixels beside it alone (the vector loops overlap their last
// step and must neither blend a pixel twice nor touch a neighbour).
TEST(Pixel_Runs_Blit, Every_Length_And_Cut_Matches_One_Pixel_At_A_Time) {
  struct Kind {
    const char* what;
    std::function<void(int x, Uint8* p)> pixel;
  } kinds[] = {
      {"see-through, each pixel its own",
       [](int x, Uint8* p) {
         p[0] = static_cast<Uint8>(37 * x + 11), p[1] = static_cast<Uint8>(200 - 3 * x);
         p[2] = static_cast<Uint8>(90 + 5 * x), p[3] = static_cast<Uint8>(20 + (x * 53) % 200);
       }},
      {"see-through, one colour",
       [](int, Uint8* p) { p[0] = 200, p[1] = 120, p[2] = 40, p[3] = 102; }},
      {"opaque, each pixel its own",
       [](int x, Uint8* p) {
         p[0] = static_cast<Uint8>(9 * x), p[1] = static_cast<Uint8>(250 - 4 * x), p[2] = 77;
         p[3] = 255;
       }},
      {"opaque, one colour", [](int, Uint8* p) { p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 255; }},
  };
  constexpr int screen_w = 48;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, screen_w, 1, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(screen, nullptr);
  auto* row = static_cast<Uint8*>(screen->pixels);
  for (SDL_Color tint : {SDL_Color{255, 255, 255, 255}, SDL_Color{255, 128, 61, 200}})
    for (const Kind& kind : kinds) {
      for (int len = 1; len <= 40; ++len) {
        std::vector<Uint8> pic(static_cast<size_t>(len) * 4);
        for (int x = 0; x < len; ++x) kind.pixel(x, &pic[x * 4]);
        auto runs = engine::Pixel_Runs::Encode(pic.data(), len, 1, len * 4, tint);
        // Whole, cut by the left edge, cut by the right edge.
        std::vector<int> places{0, 5, screen_w - len};
        for (int cut = 1; cut < len; cut += 3)
          places.push_back(-cut), places.push_back(screen_w - len + cut);
        for (int at : places) {
          for (int x = 0; x < screen_w; ++x) {
            Uint8* d = row + x * 4;
            d[0] = static_cast<Uint8>(x * 7), d[1] = static_cast<Uint8>(255 - x * 5);
            d[2] = static_cast<Uint8>(x * 13), d[3] = static_cast<Uint8>(128 + x);
          }
          std::vector<Uint8> before(row, row + screen_w * 4);
          runs.Blit(screen, at, 0);
          for (int x = 0; x < screen_w; ++x) {
            uint32_t want;
            if (x >= at && x < at + len)
              want = One_Pixel_Over(&pic[(x - at) * 4], tint, &before[x * 4]);
            else
              std::memcpy(&want, &before[x * 4], 4);
            uint32_t got;
            std::memcpy(&got, row + x * 4, 4);
            ASSERT_EQ(got, want) << kind.what << " in tint " << int(tint.g) << ", " << len
                                 << " pixels at " << at << ": screen pixel " << x;
          }
        }
      }
    }
  SDL_FreeSurface(screen);
}

// A picture retinted in place (the night's cover fading, a tile dimmed)
// must blend exactly as one encoded in that tint, whatever tints it went
// through before: opaque runs turn to blends under a see-through tint and
// back to copies under an opaque one, one-colour runs stay one colour, and
// pixels clear in the picture stay untouched in every tint.
TEST(Pixel_Runs_Blit, A_Retinted_Picture_Blends_As_One_Encoded_In_That_Tint) {
  // 120 x 6: soft and opaque stretches, runs of one colour opaque and
  // see-through long enough to be kept once, clear gaps short (bridged)
  // and long.
  constexpr int w = 120, h = 6;
  std::vector<Uint8> pic(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = &pic[(static_cast<size_t>(y) * w + x) * 4];
      int band = (x + 3 * y) / 24;
      if (band % 4 == 0) {  // its own colour, soft, and opaque in the second half
        p[0] = static_cast<Uint8>(x * 3), p[1] = static_cast<Uint8>(y * 40), p[2] = 200;
        p[3] = y < 3 ? static_cast<Uint8>(30 + x * 2) : 255;
      } else if (band % 4 == 1) {  // one colour, opaque
        p[0] = 250, p[1] = 20, p[2] = 60, p[3] = 255;
      } else if (band % 4 == 2) {  // one colour, see-through
        p[0] = 10, p[1] = 30, p[2] = 100, p[3] = 128;
      } else if (x % 7 == 0) {  // mostly clear, now and then opaque
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    }
  SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(a && b);
  auto fill = [](SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w * 4; ++x)
        static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>(x * 5 + y * 31);
  };
  auto runs = engine::Pixel_Runs::Encode_Retintable(pic.data(), w, h, w * 4);
  const SDL_Color tints[] = {{255, 255, 255, 255}, {0, 30, 100, 0},     {0, 30, 100, 1},
                             {0, 30, 100, 127},    {255, 128, 61, 200}, {90, 200, 255, 255},
                             {255, 255, 255, 255}};
  for (SDL_Color tint : tints) {
    runs.Retint(tint);
    auto fresh = engine::Pixel_Runs::Encode(pic.data(), w, h, w * 4, tint);
    fill(a), fill(b);
    runs.Blit(a, 0, 0);
    fresh.Blit(b, 0, 0);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                            static_cast<Uint8*>(b->pixels) + y * b->pitch, w * 4),
                0)
          << "tint " << int(tint.r) << " " << int(tint.g) << " " << int(tint.b) << " "
          << int(tint.a) << ", row " << y;
  }
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
}

// The draw order kept from frame to frame -------------------------------------

// The renderer's list starts each sort from last frame's order; whatever
// moved, appeared, vanished or left the view in between, it must come out
// as a fresh sort would put it.
TEST(Draw_Order, Kept_From_Frame_To_Frame_It_Matches_A_Fresh_Sort) {
  Temp_Assets assets;
  assets.Prefab("Walker",
                "<prefab><sprite w=\"0.4\" h=\"0.4\" order=\"1\"><shape type=\"rect\" w=\"0.4\" "
                "h=\"0.4\" fill=\"#ffffff\"/></sprite><node name=\"Hand\" x=\"0.2\"><sprite "
                "w=\"0.1\" h=\"0.1\" order=\"2\"><shape type=\"rect\" w=\"0.1\" h=\"0.1\" "
                "fill=\"#ff0000\"/></sprite></node></prefab>");
  assets.Scene("S", "<scene><node name=\"Main Camera\"><camera size=\"5\"/></node></scene>");
  auto eng = std::make_unique<engine::Engine>(Headless(assets.Dir()));
  eng->Control().Load_Scene("S");
  eng->Apply_Pending_Scene();
  auto& v = eng->Views();
  engine::Scene& sc = eng->Scene_Graph();
  uint32_t seed = 12345;
  auto next = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  std::vector<View> walkers;
  for (int i = 0; i < 60; ++i) walkers.push_back(v.Create("Walker", 0, next(-8, 8), next(-5, 5)));
  engine::Draw_List_Buffers kept_buffers;
  std::vector<engine::Draw_Item> kept;
  engine::Screen_Frame frame = engine::Frame_For(sc, 320, 180);
  for (int round = 0; round < 40; ++round) {
    // A few small steps, now and then a leap (off screen and back), a birth
    // and a death, and a part that changes its order.
    for (View w : walkers)
      if (next(0, 1) < 0.3f) {
        View_Position p = v.Position(w);
        bool leap = next(0, 1) < 0.05f;
        v.Set_Position(w, leap ? next(-30, 30) : p.x + next(-0.1f, 0.1f),
                       leap ? next(-8, 8) : p.y + next(-0.2f, 0.2f), 0);
      }
    if (round % 4 == 1) walkers.push_back(v.Create("Walker", 0, next(-8, 8), next(-5, 5)));
    if (round % 5 == 2) {
      size_t i = static_cast<size_t>(next(0, 1) * walkers.size()) % walkers.size();
      v.Destroy(walkers[i]);
      walkers.erase(walkers.begin() + static_cast<long>(i));
    }
    if (round % 7 == 3) v.Set_Sorting_Order(v.Child(walkers[round % walkers.size()], "Hand"), -1);
    engine::Build_Draw_List(sc, false, &frame, kept_buffers, kept);
    engine::Draw_List_Buffers fresh_buffers;
    std::vector<engine::Draw_Item> fresh;
    engine::Build_Draw_List(sc, false, &frame, fresh_buffers, fresh);
    ASSERT_EQ(kept.size(), fresh.size()) << "round " << round;
    for (size_t i = 0; i < kept.size(); ++i)
      ASSERT_EQ(kept[i].node, fresh[i].node) << "round " << round << ", place " << i;
  }
}

// The per-step lists -------------------------------------------------------

class Step_Lists : public ::testing::Test {
 protected:
  Temp_Assets assets;
  std::unique_ptr<engine::Engine> eng;
  void SetUp() override {
    assets.Prefab(
        "Spinner",
        "<prefab><node name=\"Arm\"/><animator default=\"Spin\"><state name=\"Spin\" length=\"1\" "
        "loop=\"true\"><track target=\"Arm\" property=\"rotation\"><key t=\"0\" v=\"0\"/>"
        "<key t=\"1\" v=\"360\"/></track></state></animator></prefab>");
    assets.Prefab("Spark", "<prefab><destroy_timer seconds=\"0.05\"/></prefab>");
    assets.Prefab("Still", "<prefab><node name=\"Part\"/></prefab>");
    assets.Scene("S", "<scene><node name=\"Main Camera\"><camera size=\"5\"/></node></scene>");
    eng = std::make_unique<engine::Engine>(Headless(assets.Dir()));
    eng->Control().Load_Scene("S");
    eng->Apply_Pending_Scene();
  }
  const std::vector<View>& Animated() { return eng->Scene_Graph().Animated(); }
  const std::vector<View>& Timed() { return eng->Scene_Graph().Timed(); }
  // A state of one track (a rotation unless told); a loop lasts a second,
  // anything else ends at its last key.
  static void Add_Turn_State(engine::Anim_Table& table, const char* name, bool loop,
                             std::vector<engine::Anim_Key> keys,
                             engine::Anim_Property property = engine::Anim_Property::Rotation) {
    engine::Anim_State st;
    st.name = name;
    st.loop = loop;
    st.length = loop ? 1 : keys.back().t;
    engine::Anim_Track tr;
    tr.property = property;
    tr.keys = std::move(keys);
    st.tracks.push_back(tr);
    table.states.push_back(st);
  }
  // Animators of one table over one target, on nodes made by hand.
  void Give_Animators(std::initializer_list<View> nodes,
                      const std::shared_ptr<engine::Anim_Table>& table, View target) {
    for (View n : nodes) {
      engine::Node& node = *eng->Scene_Graph().Get(n);
      node.animator = std::make_unique<engine::Animator>();
      node.animator->table = table;
      node.animator->targets = {target};
    }
  }
  void Animate_Steps(int n) {
    std::vector<View> doomed;
    for (int i = 0; i < n; ++i) engine::Animate(eng->Scene_Graph(), 0.1f, doomed);
  }
};

TEST_F(Step_Lists, Only_Animated_And_Timed_Nodes_Are_Listed_And_The_Dead_Leave) {
  auto& v = eng->Views();
  View still = v.Create("Still", 0, 0, 0);
  View spinner = v.Create("Spinner", 0, 0, 0);
  View inner = v.Create("Spinner", still, 0, 0);
  View spark = v.Create("Spark", 0, 0, 0);
  EXPECT_EQ(Animated(), (std::vector<View>{spinner, inner}));
  EXPECT_EQ(Timed(), (std::vector<View>{spark}));

  v.Destroy(still);  // takes its child spinner with it
  EXPECT_EQ(Animated(), (std::vector<View>{spinner}));

  for (int i = 0; i < 3; ++i) eng->Step_Headless();  // 0.06 s: the spark's time is up
  EXPECT_FALSE(v.Exists(spark));
  EXPECT_TRUE(Timed().empty());
  EXPECT_NE(eng->Scene_Graph().Get(v.Child(spinner, "Arm"))->anim_rotation, 0) << "still animated";

  eng->Control().Load_Scene("S");
  eng->Apply_Pending_Scene();
  EXPECT_TRUE(Animated().empty()) << "a scene change empties the lists";
}

TEST_F(Step_Lists, An_Animator_Started_Late_Joins_In_Creation_Order) {
  // Two animators on one target: the later-created one is applied last, so
  // its value is what shows, however the two were registered.
  engine::Scene& sc = eng->Scene_Graph();
  View first = sc.New_Node("first", 0), second = sc.New_Node("second", 0),
       arm = sc.New_Node("arm", 0);
  auto table = std::make_shared<engine::Anim_Table>();
  for (float value : {10.0f, 20.0f}) {
    engine::Anim_State st;
    st.name = value == 10 ? "Ten" : "Twenty";
    st.loop = true;
    engine::Anim_Track tr;
    tr.property = engine::Anim_Property::Rotation;
    tr.keys = {{0, {value}}, {1, {value}}};
    st.tracks.push_back(tr);
    table->states.push_back(st);
  }
  for (View n : {first, second}) {
    sc.Get(n)->animator = std::make_unique<engine::Animator>();
    sc.Get(n)->animator->table = table;
    sc.Get(n)->animator->targets = {arm};
  }
  engine::Animator_Play(sc, *sc.Get(second), "Twenty", 0);
  engine::Animator_Play(sc, *sc.Get(first), "Ten", 0);
  std::vector<View> doomed;
  engine::Animate(sc, 0.1f, doomed);
  EXPECT_FLOAT_EQ(sc.Get(arm)->anim_rotation, 20) << "the newer node is applied last";
}

TEST_F(Step_Lists, An_Animator_At_Rest_Still_Shows_Its_Value) {
  // A state whose tracks have stopped changing is not written again every
  // step; what it shows must still be right when another animator has
  // written the same part meanwhile, when it is played again from the
  // start, and when a loop comes round to its moving keys.
  engine::Scene& sc = eng->Scene_Graph();
  View first = sc.New_Node("first", 0), second = sc.New_Node("second", 0),
       arm = sc.New_Node("arm", 0);
  auto table = std::make_shared<engine::Anim_Table>();
  auto state = [&](const char* name, bool loop, std::vector<engine::Anim_Key> keys) {
    Add_Turn_State(*table, name, loop, std::move(keys));
  };
  state("Ten", true, {{0, {10}}, {1, {10}}});
  state("Twenty", true, {{0, {20}}});
  state("Rise", false, {{0, {0}}, {0.5f, {50}}});  // ends at its last key
  state("Swing", true, {{0, {0}}, {0.5f, {50}}});  // at rest for the second half of each turn
  Give_Animators({first, second}, table, arm);
  auto steps = [&](int n) { Animate_Steps(n); };
  auto turn = [&] { return sc.Get(arm)->anim_rotation; };

  engine::Animator_Play(sc, *sc.Get(first), "Ten", 0);
  engine::Animator_Play(sc, *sc.Get(second), "Twenty", 0);
  steps(3);
  EXPECT_FLOAT_EQ(turn(), 20) << "the newer animator is applied last";
  sc.Get(second)->active = false;
  steps(1);
  EXPECT_FLOAT_EQ(turn(), 10) << "the older one writes again over what the newer one left";
  sc.Get(second)->active = true;
  sc.Track_Animator(second);
  steps(1);
  EXPECT_FLOAT_EQ(turn(), 20) << "and the newer one over that";

  sc.Get(second)->animator.reset();
  engine::Animator_Play(sc, *sc.Get(first), "Rise", 0);
  steps(8);
  EXPECT_FLOAT_EQ(turn(), 50) << "an ended state holds its last key";
  engine::Animator_Play(sc, *sc.Get(first), "Rise", 0);
  EXPECT_FLOAT_EQ(turn(), 0) << "played again from the start";
  steps(1);
  EXPECT_NEAR(turn(), 10, 1e-4);

  engine::Animator_Play(sc, *sc.Get(first), "Swing", 0);
  steps(8);
  EXPECT_NEAR(turn(), 50, 1e-4) << "at rest in the second half of the turn";
  steps(4);
  EXPECT_NEAR(turn(), 20, 1e-4) << "moving again once the loop comes round";
}

TEST_F(Step_Lists, A_Part_No_Track_Moves_Shows_The_Reset_Layer_Whoever_Wrote_It_Before) {
  // A walker's animator over a body and a leg: "Walk" moves the leg alone,
  // "Lean" the body alone. Playing the same moving state step after step
  // writes only the leg; the body must still show the reset layer after the
  // walker leaned, and after an older animator pushed the body in the same
  // step (the newer walker is applied last).
  engine::Scene& sc = eng->Scene_Graph();
  View pusher = sc.New_Node("pusher", 0), walker = sc.New_Node("walker", 0);
  View body = sc.New_Node("body", 0), leg = sc.New_Node("leg", 0);
  auto table = std::make_shared<engine::Anim_Table>();
  Add_Turn_State(*table, "Walk", true, {{0, {0}}, {1, {360}}});
  Add_Turn_State(*table, "Lean", true, {{0, {0, 0}}, {1, {4, 0}}}, engine::Anim_Property::Offset);
  Add_Turn_State(*table, "Push", true, {{0, {0, 0}}, {1, {0, 8}}}, engine::Anim_Property::Offset);
  Give_Animators({pusher}, table, body);
  Give_Animators({walker}, table, body);
  sc.Get(walker)->animator->targets = {body, leg};
  table->states[0].tracks[0].target = 1;  // Walk: the leg
  auto steps = [&](int n) { Animate_Steps(n); };
  auto body_moved = [&] { return std::hypot(sc.Get(body)->anim_dx, sc.Get(body)->anim_dy); };

  engine::Animator_Play(sc, *sc.Get(walker), "Walk", 0);
  steps(2);
  EXPECT_NEAR(sc.Get(leg)->anim_rotation, 72, 1e-3);
  EXPECT_EQ(body_moved(), 0);
  engine::Animator_Play(sc, *sc.Get(walker), "Lean", 0);
  steps(5);
  EXPECT_NEAR(sc.Get(body)->anim_dx, 2, 1e-4);
  EXPECT_EQ(sc.Get(leg)->anim_rotation, 0) << "the leg no track of Lean moves";
  engine::Animator_Play(sc, *sc.Get(walker), "Walk", 0);
  steps(2);
  EXPECT_EQ(body_moved(), 0) << "the body once the walker walks again";
  EXPECT_NEAR(sc.Get(leg)->anim_rotation, 72, 1e-3);

  engine::Animator_Play(sc, *sc.Get(pusher), "Push", 0);
  for (int t = 0; t < 3; ++t) {
    steps(1);
    EXPECT_EQ(body_moved(), 0) << "pushed by the older animator in step " << t;
    EXPECT_NEAR(sc.Get(leg)->anim_rotation, 36.0f * static_cast<float>(t + 3), 1e-3);
  }
  sc.Get(walker)->active = false;
  steps(1);
  EXPECT_NEAR(sc.Get(body)->anim_dy, 3.2f, 1e-4) << "the push shows once the walker stops";
}

TEST_F(Step_Lists, An_Animator_With_Nothing_More_To_Show_Leaves_The_List_Until_Written_Over) {
  // An ended state and a loop whose keys never change rest off the list.
  // When another animator writes over the part, the resting one writes
  // again in its own place in the order: after the other when it is the
  // newer (within the same step), in the next step when it is the older.
  engine::Scene& sc = eng->Scene_Graph();
  auto table = std::make_shared<engine::Anim_Table>();
  auto state = [&](const char* name, bool loop, std::vector<engine::Anim_Key> keys) {
    Add_Turn_State(*table, name, loop, std::move(keys));
  };
  state("Rise", false, {{0, {0}}, {0.3f, {50}}});
  state("Ten", true, {{0, {10}}, {1, {10}}});
  state("Spin", true, {{0, {0}}, {1, {360}}});
  struct Case {
    const char* rest_state;
    float rest_value;
    bool rest_is_newer;
  };
  for (const Case c : {Case{"Rise", 50, false}, Case{"Rise", 50, true}, Case{"Ten", 10, false},
                       Case{"Ten", 10, true}}) {
    SCOPED_TRACE(std::string(c.rest_state) + (c.rest_is_newer ? ", resting one newer" : ""));
    View older = sc.New_Node("older", 0), newer = sc.New_Node("newer", 0),
         arm = sc.New_Node("arm", 0);
    const View rest = c.rest_is_newer ? newer : older, mover = c.rest_is_newer ? older : newer;
    Give_Animators({older, newer}, table, arm);
    auto steps = [&](int n) { Animate_Steps(n); };
    auto turn = [&] { return sc.Get(arm)->anim_rotation; };
    auto listed = [&](View v) {
      return std::count(sc.Animated().begin(), sc.Animated().end(), v) == 1;
    };

    engine::Animator_Play(sc, *sc.Get(rest), c.rest_state, 0);
    steps(5);
    EXPECT_FLOAT_EQ(turn(), c.rest_value);
    EXPECT_FALSE(listed(rest)) << "nothing more to show";

    engine::Animator_Play(sc, *sc.Get(mover), "Spin", 0);
    steps(1);
    EXPECT_NEAR(turn(), c.rest_is_newer ? c.rest_value : 36, 1e-3) << "the newer is applied last";
    EXPECT_EQ(listed(rest), !c.rest_is_newer)
        << "written over, the older waits on the list for its turn in the next step; the newer "
           "wrote again in this one and rests";
    steps(1);
    EXPECT_NEAR(turn(), c.rest_is_newer ? c.rest_value : 72, 1e-3);

    sc.Get(mover)->active = false;
    steps(1);
    EXPECT_FLOAT_EQ(turn(), c.rest_value) << "the resting one's value once the other stops";
    steps(1);
    EXPECT_FALSE(listed(rest)) << "and at rest again";
    EXPECT_FLOAT_EQ(turn(), c.rest_value);

    engine::Animator_Play(sc, *sc.Get(rest), "Spin", 0.5f);
    steps(1);
    EXPECT_TRUE(listed(rest)) << "played again";
    EXPECT_NEAR(turn(), 216, 1e-3);
    for (View n : {older, newer, arm}) sc.Destroy(n);
  }
}

TEST_F(Step_Lists, A_Colour_Loop_Waiting_For_The_Draw_Keeps_Its_Time_Off_The_List) {
  // A fading loop (alpha 1 - t over a second) that waits for the draw leaves
  // the list; whatever looks at it later must find the time the steps would
  // have given it: the draw, a new speed, a switch-off of it or of its
  // parent, and another animator writing over the lamp, older or newer.
  enum class Event { none, speed, switch_off, parent_off, older_writes, newer_writes };
  struct Case {
    Event event;
    float alpha;  // after 2 steps, the event, 3 more steps and the draw
  };
  for (const Case c : {Case{Event::none, 0.5f}, Case{Event::speed, 0.2f},
                       Case{Event::switch_off, 0.8f}, Case{Event::parent_off, 0.8f},
                       Case{Event::older_writes, 0.5f}, Case{Event::newer_writes, 0.25f}}) {
    SCOPED_TRACE(static_cast<int>(c.event));
    engine::Scene& sc = eng->Scene_Graph();
    auto& v = eng->Views();
    View older = sc.New_Node("older", 0), holder = sc.New_Node("holder", 0);
    View glow = sc.New_Node("glow", holder), newer = sc.New_Node("newer", 0);
    View lamp = sc.New_Node("lamp", 0);
    auto table = std::make_shared<engine::Anim_Table>();
    Add_Turn_State(*table, "Fade", true, {{0, {1}}, {1, {0}}}, engine::Anim_Property::Alpha);
    Add_Turn_State(*table, "Dim", true, {{0, {0.25f}}, {1, {0.25f}}}, engine::Anim_Property::Alpha);
    Give_Animators({older, glow, newer}, table, lamp);
    engine::Animator_Play(sc, *sc.Get(glow), "Fade", 0);
    Animate_Steps(2);
    EXPECT_EQ(std::count(sc.Animated().begin(), sc.Animated().end(), glow), 0)
        << "waiting for the draw, off the list";
    switch (c.event) {
      case Event::none:
        break;
      case Event::speed:
        v.Set_Animator_Speed(glow, 2);
        break;
      case Event::switch_off:
        v.Set_Active(glow, false);
        break;
      case Event::parent_off:
        v.Set_Active(holder, false);
        break;
      case Event::older_writes:
        engine::Animator_Play(sc, *sc.Get(older), "Dim", 0);
        break;
      case Event::newer_writes:
        engine::Animator_Play(sc, *sc.Get(newer), "Dim", 0);
        break;
    }
    Animate_Steps(3);
    engine::Apply_Due_Tints(sc);
    EXPECT_NEAR(sc.Get(lamp)->anim_tint.a, c.alpha, 1e-4);
    if (c.event == Event::switch_off || c.event == Event::parent_off) {
      v.Set_Active(glow, true), v.Set_Active(holder, true);
      Animate_Steps(1);
      engine::Apply_Due_Tints(sc);
      EXPECT_NEAR(sc.Get(lamp)->anim_tint.a, 0.7f, 1e-4) << "on again where it stopped";
    }
    if (c.event == Event::older_writes || c.event == Event::newer_writes) {
      v.Set_Active(c.event == Event::older_writes ? older : newer, false);
      Animate_Steps(1);
      engine::Apply_Due_Tints(sc);
      EXPECT_NEAR(sc.Get(lamp)->anim_tint.a, 0.4f, 1e-4) << "the fade again, on its own time";
    }
    for (View n : {older, holder, newer, lamp}) sc.Destroy(n);
  }
}

TEST_F(Step_Lists, A_Colour_Animation_Left_For_The_Draw_Shows_What_It_Would_Have_Written) {
  // A moving colour-only state writes its tint before the draw rather than
  // every step; the tint then must be the one of the latest step, give way
  // to an animator that wrote over it since, and leave no transform behind.
  engine::Scene& sc = eng->Scene_Graph();
  View glow = sc.New_Node("glow", 0), other = sc.New_Node("other", 0),
       lamp = sc.New_Node("lamp", 0);
  auto table = std::make_shared<engine::Anim_Table>();
  auto state = [&](const char* name, engine::Anim_Property property, float from, float to) {
    engine::Anim_State st;
    st.name = name;
    st.loop = true;
    engine::Anim_Track tr;
    tr.property = property;
    tr.keys = {{0, {from, from}}, {1, {to, to}}};
    st.tracks.push_back(tr);
    table->states.push_back(st);
  };
  state("Fade", engine::Anim_Property::Alpha, 1, 0);
  state("Dim", engine::Anim_Property::Alpha, 0.5f, 0.5f);
  state("Slide", engine::Anim_Property::Offset, 0, 1);
  table->states.back().loop = false;
  table->states.back().next = "Fade";
  for (View n : {glow, other}) {
    sc.Get(n)->animator = std::make_unique<engine::Animator>();
    sc.Get(n)->animator->table = table;
    sc.Get(n)->animator->targets = {lamp};
  }
  std::vector<View> doomed;
  auto steps = [&](int n) {
    for (int i = 0; i < n; ++i) engine::Animate(sc, 0.1f, doomed);
    engine::Apply_Due_Tints(sc);
  };
  const engine::Node& l = *sc.Get(lamp);

  engine::Animator_Play(sc, *sc.Get(glow), "Fade", 0);
  steps(3);
  EXPECT_NEAR(l.anim_tint.a, 0.7f, 1e-4) << "the tint of the latest step";
  steps(4);
  EXPECT_NEAR(l.anim_tint.a, 0.3f, 1e-4);

  // The later animator's write shows, whichever comes first in a step.
  engine::Animator_Play(sc, *sc.Get(other), "Dim", 0);
  steps(2);
  EXPECT_NEAR(l.anim_tint.a, 0.5f, 1e-4) << "the newer animator is applied last";
  sc.Get(other)->active = false;
  steps(1);
  EXPECT_NEAR(l.anim_tint.a, 1.0f, 1e-4) << "the fade again once the other stops (come round)";
  sc.Get(other)->animator.reset();

  engine::Animator_Play(sc, *sc.Get(glow), "Slide", 0);
  steps(2);
  EXPECT_NEAR(l.anim_dx, 0.2f, 1e-4);
  for (int i = 0; i < 10; ++i) engine::Animate(sc, 0.1f, doomed);  // on into the fade
  EXPECT_EQ(l.anim_dx, 0) << "the fade that follows a slide clears it before any draw";
  engine::Apply_Due_Tints(sc);
  EXPECT_NEAR(l.anim_tint.a, 0.8f, 1e-4);

  // A program that never draws: each restart writes at once and the next
  // step waits again; what waits must not pile up.
  for (int i = 0; i < 5000; ++i) {
    engine::Animator_Play(sc, *sc.Get(glow), i % 2 ? "Fade" : "Slide", 0);
    engine::Animate(sc, 0.1f, doomed);
    engine::Animator_Play(sc, *sc.Get(glow), "Fade", 0.5f);
    engine::Animate(sc, 0.1f, doomed);
  }
  EXPECT_LT(sc.Tints_Due().size(), 300u);
  engine::Apply_Due_Tints(sc);
  EXPECT_NEAR(l.anim_tint.a, 0.4f, 1e-4);
}

}  // namespace

TEST_F(Step_Lists, A_Switched_Off_Animator_Leaves_The_List_And_Resumes_Where_It_Stopped) {
  // Switched on again by itself, through a parent, or by moving out from
  // under a switched-off parent: each way it picks up its turn again.
  enum class Back { self_on, parent_on, moved_out };
  for (Back back : {Back::self_on, Back::parent_on, Back::moved_out}) {
    auto& v = eng->Views();
    View holder = v.Create("Still", 0, 0, 0);
    View spinner = v.Create("Spinner", holder, 0, 0);
    auto turn = [&] { return eng->Scene_Graph().Get(v.Child(spinner, "Arm"))->anim_rotation; };
    auto steps = [&](int n) {
      for (int i = 0; i < n; ++i) eng->Step_Headless();
    };
    steps(5);  // 0.1 s of a turn a second
    EXPECT_NEAR(turn(), 36, 1e-3);
    v.Set_Active(back == Back::self_on ? spinner : holder, false);
    steps(5);
    EXPECT_NEAR(turn(), 36, 1e-3) << "a switched-off animator holds still";
    EXPECT_EQ(std::count(Animated().begin(), Animated().end(), spinner), 0);
    if (back == Back::self_on) v.Set_Active(spinner, true);
    if (back == Back::parent_on) v.Set_Active(holder, true);
    if (back == Back::moved_out) v.Set_Parent(spinner, 0);
    steps(5);
    EXPECT_NEAR(turn(), 72, 1e-3) << static_cast<int>(back);
    EXPECT_EQ(std::count(Animated().begin(), Animated().end(), spinner), 1);
    v.Destroy(holder);
    v.Destroy(spinner);
  }
}
