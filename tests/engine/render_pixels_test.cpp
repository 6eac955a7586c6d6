// The renderer's own pixel work must match what SDL would have drawn: the
// triangle rasteriser against SDL's geometry on a clear target, and the run
// copies against a plain "over" blend wherever a picture is cut by the
// screen's edges.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine_test_util.h"

namespace {

SDL_Color Px(const std::vector<Uint8>& px, int w, int x, int y) {
  const Uint8* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Triangles -----------------------------------------------------------------

// What the renderer used to do: SDL's geometry onto a clear target texture,
// read back, colours divided by their coverage.
std::vector<Uint8> Sdl_Reference(const std::vector<SDL_Vertex>& v, int w, int h) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(screen);
  SDL_Texture* target =
      SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
  SDL_SetRenderTarget(r, target);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_RenderGeometry(r, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
  std::vector<Uint8> px(static_cast<size_t>(w) * h * 4);
  SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4);
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(screen);
  for (size_t i = 0; i < px.size(); i += 4) {
    Uint8 a = px[i + 3];
    if (a == 0 || a == 255) continue;
    for (size_t k = 0; k < 3; ++k)
      px[i + k] = static_cast<Uint8>(std::min(255, px[i + k] * 255 / a));
  }
  return px;
}

SDL_Vertex V(float x, float y, SDL_Color c) { return {{x, y}, c, {0, 0}}; }

struct Triangle_Case {
  const char* name;
  std::vector<SDL_Vertex> verts;
};

class Triangles : public ::testing::TestWithParam<Triangle_Case> {};

TEST_P(Triangles, Cover_And_Colour_The_Pixels_As_Sdl_Does) {
  const int w = 24, h = 20;
  const auto& verts = GetParam().verts;
  std::vector<Uint8> ours;
  std::vector<float> scratch;
  engine::Rasterise_Triangles(verts.data(), verts.size(), w, h, ours, scratch);
  std::vector<Uint8> ref = Sdl_Reference(verts, w, h);
  ASSERT_EQ(ours.size(), ref.size());
  int covered_ours = 0, covered_ref = 0, worst_colour = 0, worst_alpha = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      SDL_Color a = Px(ours, w, x, y), b = Px(ref, w, x, y);
      covered_ours += a.a > 0, covered_ref += b.a > 0;
      worst_alpha = std::max(worst_alpha, std::abs(a.a - b.a));
      // Colour only means something where there is some coverage to divide by.
      if (a.a > 24 && b.a > 24)
        for (int k : {a.r - b.r, a.g - b.g, a.b - b.b})
          worst_colour = std::max(worst_colour, std::abs(k));
    }
  EXPECT_GT(covered_ref, 0);
  // Edge pixels whose centre lies exactly on an edge may go either way.
  EXPECT_LE(std::abs(covered_ours - covered_ref), 2 + covered_ref / 40);
  EXPECT_LE(worst_alpha, 8) << "a pixel is covered differently or blended twice";
  EXPECT_LE(worst_colour, 8);
}

const SDL_Color red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
    half_white{255, 255, 255, 128}, clear_white{255, 255, 255, 0}, soft_blue{40, 90, 250, 90};

INSTANTIATE_TEST_SUITE_P(
    Triangle_Cases, Triangles,
    ::testing::Values(
        Triangle_Case{"solid", {V(2, 2, red), V(20, 4, red), V(6, 17, red)}},
        Triangle_Case{"clockwise", {V(2, 2, green), V(6, 17, green), V(20, 4, green)}},
        Triangle_Case{"gradient", {V(1, 1, red), V(23, 2, green), V(10, 19, blue)}},
        // Corners between pixels land where SDL would put them.
        Triangle_Case{
            "fractional",
            {V(2.7f, 1.6f, red), V(21.9f, 3.5f, red), V(5.2f, 18.8f, red),
             V(0.4f, 9.9f, half_white), V(23.8f, 10.2f, half_white), V(12.5f, 19.95f, half_white)}},
        // A feathered edge: opaque inside fading to clear outside.
        Triangle_Case{"feather",
                      {V(2, 8, half_white), V(22, 8, half_white), V(2, 12, clear_white),
                       V(22, 8, half_white), V(22, 12, clear_white), V(2, 12, clear_white)}},
        // Two translucent halves of a square: the shared diagonal is blended once.
        Triangle_Case{"shared edge",
                      {V(3, 3, soft_blue), V(19, 3, soft_blue), V(19, 17, soft_blue),
                       V(3, 3, soft_blue), V(19, 17, soft_blue), V(3, 17, soft_blue)}},
        // Overlapping in order: the later one lies on top.
        Triangle_Case{"overlap",
                      {V(0, 0, blue), V(16, 0, blue), V(0, 16, blue), V(4, 4, half_white),
                       V(23, 6, half_white), V(8, 19, half_white)}},
        // Partly outside the picture, and one of no area at all.
        Triangle_Case{"cut",
                      {V(-6, -4, green), V(30, 3, green), V(12, 26, green), V(5, 5, red),
                       V(10, 10, red), V(15, 15, red)}}),
    [](const auto& info) {
      std::string s = info.param.name;
      std::replace(s.begin(), s.end(), ' ', '_');
      return s;
    });

TEST(Triangles_Shared, An_Edge_Between_Two_Triangles_Is_Not_Blended_Twice) {
  // Pixel centres on the diagonal of a square lie exactly on the shared edge.
  std::vector<SDL_Vertex> v = {V(0, 0, soft_blue), V(16, 0, soft_blue),  V(16, 16, soft_blue),
                               V(0, 0, soft_blue), V(16, 16, soft_blue), V(0, 16, soft_blue)};
  std::vector<Uint8> px;
  std::vector<float> scratch;
  engine::Rasterise_Triangles(v.data(), v.size(), 16, 16, px, scratch);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Px(px, 16, i, i).a, 90) << "on the diagonal at " << i;
    EXPECT_EQ(Px(px, 16, i, 15 - i).a, 90) << "across it at " << i;
  }
}

// Pixel runs ------------------------------------------------------------------

// A 40 x 5 picture with what the encoder treats differently: clear gaps
// short and long, soft edges, an opaque stretch long enough to be copied,
// and a short opaque one that is blended with its neighbours.
std::vector<Uint8> Test_Picture(int w, int h) {
  std::vector<Uint8> px(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      Uint8 a = 0;
      if (x >= 2 && x < 5) a = static_cast<Uint8>(60 * (x - 1));  // soft edge
      if (x >= 5 && x < 27) a = 255;                              // long opaque
      if (x >= 29 && x < 31) a = 200;                             // after a short gap
      if (x >= 31 && x < 34) a = 255;                             // short opaque
      if (x == 38) a = 30;                                        // after a long gap
      if (y == 2 && x >= 10 && x < 14) a = 0;                     // a hole
      p[0] = static_cast<Uint8>(x * 6), p[1] = static_cast<Uint8>(y * 50), p[2] = 200, p[3] = a;
    }
  return px;
}

// Blits the picture's runs in `tint` at (at_x, at_y) onto a sw x sh screen of
// varied colours and returns the worst difference, in levels, from a plain
// straight-alpha "over" of the tinted picture.
int Worst_Blit_Error(const std::vector<Uint8>& pic, int w, int h, SDL_Color tint, int sw, int sh,
                     int at_x, int at_y) {
  engine::Pixel_Runs runs = engine::Pixel_Runs::Encode(pic.data(), w, h, w * 4, tint);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return 1000;
  auto at = [&](int x, int y) { return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4; };
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      Uint8* p = at(x, y);
      p[0] = static_cast<Uint8>(x * 8), p[1] = static_cast<Uint8>(255 - y * 30), p[2] = 90,
      p[3] = 255;
    }
  std::vector<Uint8> before(static_cast<Uint8*>(s->pixels),
                            static_cast<Uint8*>(s->pixels) + s->pitch * sh);
  runs.Blit(s, at_x, at_y);
  int worst = 0;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      const Uint8* d = before.data() + y * s->pitch + x * 4;
      int px = x - at_x, py = y - at_y;
      float src[4] = {0, 0, 0, 0};
      if (px >= 0 && px < w && py >= 0 && py < h) {
        const Uint8* p = pic.data() + (static_cast<size_t>(py) * w + px) * 4;
        const Uint8 t[4] = {tint.r, tint.g, tint.b, tint.a};
        for (int k = 0; k < 4; ++k) src[k] = static_cast<float>(p[k] * t[k] / 255);
      }
      float a = src[3] / 255;
      for (int k = 0; k < 4; ++k) {
        float want = k < 3 ? src[k] * a + d[k] * (1 - a) : src[3] + d[3] * (1 - a);
        worst = std::max(worst, static_cast<int>(std::fabs(at(x, y)[k] - want) + 0.5f));
      }
    }
  SDL_FreeSurface(s);
  return worst;
}

struct Place_Case {
  const char* name;
  int x, y;
};

class Runs : public ::testing::TestWithParam<Place_Case> {};

TEST_P(Runs, Blend_Like_Over_And_Are_Cut_To_The_Surface) {
  std::vector<Uint8> pic = Test_Picture(40, 5);
  for (SDL_Color tint : {SDL_Color{255, 255, 255, 255}, SDL_Color{255, 128, 64, 160}})
    EXPECT_LE(Worst_Blit_Error(pic, 40, 5, tint, 32, 8, GetParam().x, GetParam().y), 1)
        << "tint alpha " << int(tint.a);
}

INSTANTIATE_TEST_SUITE_P(Placements, Runs,
                         ::testing::Values(Place_Case{"inside", 0, 1}, Place_Case{"left", -7, 2},
                                           Place_Case{"right", 12, 0}, Place_Case{"top", -3, -2},
                                           Place_Case{"bottom", 2, 6},
                                           Place_Case{"off_left", -40, 0},
                                           Place_Case{"off_right", 32, 0},
                                           Place_Case{"off_top", 0, -5},
                                           Place_Case{"off_bottom", 0, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The night's cover: one colour over most of the screen with a soft hole
// whose alpha changes from pixel to pixel, in rows long enough to take the
// blitter's widest steps, at widths that leave a few pixels over.
std::vector<Uint8> Cover_Picture(int w, int h) {
  std::vector<Uint8> px(static_cast<size_t>(w) * h * 4, 255);
  for (int y = 0; y < h - 1; ++y)  // the last row is all cover
    for (int x = 24; x < 57; ++x)
      px[(static_cast<size_t>(y) * w + x) * 4 + 3] =
          static_cast<Uint8>(std::min(255, std::abs(x - 40) * 15 + y * 3));
  return px;
}

class Cover_Runs : public ::testing::TestWithParam<Place_Case> {};

TEST_P(Cover_Runs, Darken_The_Screen_Like_Over) {
  const int w = 77, h = 4;
  std::vector<Uint8> pic = Cover_Picture(w, h);
  engine::Pixel_Runs runs = engine::Pixel_Runs::Encode(pic.data(), w, h, w * 4, {0, 30, 100, 102});
  bool one_colour = false, soft = false;
  for (const auto& sp : runs.spans) {
    one_colour |= sp.kind == engine::Pixel_Runs::blend_one && sp.len >= 16;
    soft |= sp.kind == engine::Pixel_Runs::blend && sp.len >= 16;
  }
  ASSERT_TRUE(one_colour && soft) << "the fixture should give long runs of both kinds";
  for (SDL_Color tint :
       {SDL_Color{0, 30, 100, 102}, SDL_Color{255, 128, 64, 200}, SDL_Color{255, 255, 255, 255}})
    EXPECT_LE(Worst_Blit_Error(pic, w, h, tint, 83, 6, GetParam().x, GetParam().y), 1)
        << "tint alpha " << int(tint.a);
}

INSTANTIATE_TEST_SUITE_P(Placements, Cover_Runs,
                         ::testing::Values(Place_Case{"inside", 1, 1}, Place_Case{"left", -5, 0},
                                           Place_Case{"right", 9, 2}, Place_Case{"both", -3, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Runs_Encoding, Keeps_Only_What_Shows) {
  std::vector<Uint8> clear(16 * 16 * 4, 0);
  engine::Pixel_Runs none =
      engine::Pixel_Runs::Encode(clear.data(), 16, 16, 64, {255, 255, 255, 255});
  EXPECT_TRUE(none.pixels.empty());
  EXPECT_TRUE(none.spans.empty());
  std::vector<Uint8> pic = Test_Picture(40, 5);
  engine::Pixel_Runs faded = engine::Pixel_Runs::Encode(pic.data(), 40, 5, 160, {255, 255, 255, 0});
  EXPECT_TRUE(faded.pixels.empty()) << "a fully faded picture keeps nothing";
  engine::Pixel_Runs runs =
      engine::Pixel_Runs::Encode(pic.data(), 40, 5, 160, {255, 255, 255, 255});
  EXPECT_LT(runs.pixels.size(), 40u * 5) << "the long gaps are left out";
  EXPECT_EQ(runs.rows.size(), 6u);
}

// Every kernel set (one pixel at a time, SSE2's four, AVX2's eight where
// the processor has it) premultiplies and blends to the same bytes: soft
// and one-colour runs of many lengths, at the screen's edges where whole
// vectors do not fit, through a whole blit and band by band.
TEST(Runs_Lanes, Every_Kernel_Set_Blends_The_Same_Bytes) {
  struct Picture_Case {
    const char* name;
    std::vector<Uint8> px;
    int w, h;
  };
  const Picture_Case pictures[] = {{"soft", Test_Picture(40, 5), 40, 5},
                                   {"cover", Cover_Picture(77, 4), 77, 4}};
  const SDL_Color tints[] = {{255, 255, 255, 255}, {0, 30, 100, 102}, {255, 128, 64, 200}};
  const Place_Case places[] = {
      {"inside", 1, 1}, {"left", -5, 0}, {"right", 9, 2}, {"both", -3, -1}, {"one column", 82, 0}};
  const int sw = 83, sh = 6;
  // The screen after the blit, and the premultiplied runs, with one set.
  auto blit = [&](bool plain, const Picture_Case& pic, SDL_Color tint, Place_Case at, bool bands) {
    engine_test::Plain_Lanes_Scope lanes(plain);
    engine::Pixel_Runs runs =
        engine::Pixel_Runs::Encode(pic.px.data(), pic.w, pic.h, pic.w * 4, tint);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32, SDL_PIXELFORMAT_RGBA32);
    std::vector<Uint8> screen;
    if (!s) return std::make_pair(screen, runs.pixels);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
        p[0] = static_cast<Uint8>(x * 8), p[1] = static_cast<Uint8>(255 - y * 30), p[2] = 90,
        p[3] = static_cast<Uint8>(255 - x);
      }
    if (bands)
      for (int top = 0; top < sh; top += 2) runs.Blit_Band(s, at.x, at.y, top, top + 2);
    else
      runs.Blit(s, at.x, at.y);
    screen.assign(static_cast<Uint8*>(s->pixels), static_cast<Uint8*>(s->pixels) + s->pitch * sh);
    SDL_FreeSurface(s);
    return std::make_pair(screen, runs.pixels);
  };
  for (const Picture_Case& pic : pictures)
    for (SDL_Color tint : tints)
      for (const Place_Case& at : places)
        for (bool bands : {false, true}) {
          SCOPED_TRACE(std::string(pic.name) + ", " + at.name + ", tint alpha " +
                       std::to_string(tint.a) + (bands ? ", by bands" : ""));
          const auto wide = blit(false, pic, tint, at, bands);
          const auto plain = blit(true, pic, tint, at, bands);
          ASSERT_FALSE(wide.first.empty());
          EXPECT_EQ(wide.second, plain.second) << "premultiplied runs";
          EXPECT_EQ(wide.first, plain.first) << "screen";
        }
}

}  // namespace
