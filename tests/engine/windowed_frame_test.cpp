// The windowed frame: drawn by the same software renderer as a headless
// screenshot and streamed onto the window, it must show exactly that
// picture, and a window that changes size must be drawn at its new size.
// Runs on SDL's dummy video driver, whose windows have a plain framebuffer.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/engine_test_util.h"

namespace {

using engine_test::Headless;
using engine_test::Temp_Assets;

class Windowed_Frame : public ::testing::Test {
 protected:
  Temp_Assets assets;

  void SetUp() override {
    // Never a real window from the test suite.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    assets.Prefab("Ground",
                  "<prefab><sprite w=\"6\" h=\"4\" bake=\"true\" order=\"-10\">"
                  "<shape type=\"rect\" w=\"6\" h=\"4\" fill=\"#208040\"/></sprite></prefab>");
    assets.Prefab("Dot", "<prefab><sprite type=\"circle\" r=\"0.3\" fill=\"#ffcc00c0\"/></prefab>");
    assets.Prefab("Label",
                  "<prefab><text value=\"Day 2\" size=\"0.4\" color=\"#ffffff\"/></prefab>");
    assets.Scene("S",
                 "<scene><node name=\"Main Camera\"><camera size=\"1\" "
                 "background=\"#102030\"/></node></scene>");
  }

  // The same small scene: a baked tile, see-through dots (one tinted and
  // turned, one cut by the edge) and a label.
  static void Fill(engine::Engine& eng) {
    eng.Control().Load_Scene("S");
    eng.Apply_Pending_Scene();
    auto& v = eng.Views();
    v.Create("Ground", 0, 0, 0);
    View tinted = v.Create("Dot", 0, -0.6f, 0.2f);
    v.Set_Color(tinted, Color{1, 0.5f, 0.25f, 0.8f});
    v.Set_Rotation(tinted, 30);
    v.Create("Dot", 0, 1.7f, -0.9f);
    v.Create("Label", 0, 0.3f, 0.4f);
  }

  // What a headless engine of that size draws, as RGBA32 pixels.
  std::string Headless_Picture(int w, int h) {
    engine::Engine eng(Headless(assets.Dir(), w, h));
    Fill(eng);
    std::string png = assets.Dir() + "/headless.png";
    EXPECT_TRUE(eng.Screenshot(png));
    SDL_Surface* loaded = IMG_Load(png.c_str());
    EXPECT_NE(loaded, nullptr);
    if (!loaded) return {};
    std::string px = Pixels(loaded);
    SDL_FreeSurface(loaded);
    return px;
  }

  // What the window shows now.
  static std::string Window_Picture(engine::Engine& eng) {
    SDL_Surface* shown = SDL_GetWindowSurface(eng.Window());
    EXPECT_NE(shown, nullptr);
    return shown ? Pixels(shown) : std::string{};
  }

  // A surface's colours as RGBA32 rows (alpha set opaque: the window has
  // none), so pictures of different formats compare byte for byte.
  static std::string Pixels(SDL_Surface* s) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    if (!c) return {};
    std::string out;
    for (int y = 0; y < c->h; ++y) {
      const char* row = static_cast<const char*>(c->pixels) + static_cast<size_t>(y) * c->pitch;
      for (int x = 0; x < c->w; ++x) out.append(row + x * 4, 3).push_back('\xff');
    }
    SDL_FreeSurface(c);
    return out;
  }
};

TEST_F(Windowed_Frame, Shows_The_Headless_Picture_At_Every_Size_The_Window_Takes) {
  engine::Config config = Headless(assets.Dir(), 240, 135);
  config.headless = false;
  engine::Engine eng(config);
  ASSERT_TRUE(eng.Ok());
  Fill(eng);
  eng.Control().Set_Target_Frame_Rate(0);  // no pacing: the frames run at once
  ASSERT_TRUE(eng.Run_Frame());
  EXPECT_EQ(Window_Picture(eng), Headless_Picture(240, 135))
      << "the window shows the frame as drawn, pixel for pixel";
  ASSERT_TRUE(eng.Run_Frame());
  EXPECT_EQ(Window_Picture(eng), Headless_Picture(240, 135)) << "and again the next frame";

  // Larger and then smaller than the first screen: the frame is made again
  // at each size, not stretched or cut.
  for (auto [w, h] : {std::pair{320, 200}, std::pair{160, 90}}) {
    SDL_SetWindowSize(eng.Window(), w, h);
    ASSERT_TRUE(eng.Run_Frame());
    EXPECT_EQ(eng.Screen_Width(), w);
    EXPECT_EQ(eng.Screen_Height(), h);
    EXPECT_EQ(Window_Picture(eng), Headless_Picture(w, h)) << w << " x " << h;
  }
}

}  // namespace
