// The triangle rasteriser's own rules, checked from what they promise
// rather than against another drawing: a pixel is covered when its centre
// is inside; triangles that share an edge cover each pixel on it once;
// "over" onto a clear picture, read back as straight colour; corners cut
// towards zero; and a picture never depends on what was drawn before it
// with the same working storage.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine_test_util.h"

namespace {

SDL_Vertex V(float x, float y, SDL_Color c) { return {{x, y}, c, {0, 0}}; }

struct Picture {
  int w = 0, h = 0;
  std::vector<Uint8> px;
  SDL_Color At(int x, int y) const {
    const Uint8* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

Picture Draw(const std::vector<SDL_Vertex>& v, int w, int h) {
  Picture pic{w, h, {}};
  std::vector<float> scratch;
  engine::Rasterise_Triangles(v.data(), v.size(), w, h, pic.px, scratch);
  return pic;
}

// Two triangles sharing the diagonal from (x0, y0) to (x1, y1).
std::vector<SDL_Vertex> Box(float x0, float y0, float x1, float y1, SDL_Color c) {
  return {V(x0, y0, c), V(x1, y0, c), V(x1, y1, c), V(x0, y0, c), V(x1, y1, c), V(x0, y1, c)};
}

bool Same(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

const SDL_Color clear{0, 0, 0, 0}, red{255, 0, 0, 255}, blue{0, 0, 255, 255},
    olive{128, 128, 0, 255};

// Coverage -------------------------------------------------------------------

// Twice the signed area of (a, b, p): its sign says on which side of a -> b
// the point lies (exact for these small halves of integers).
double Side(double ax, double ay, double bx, double by, double px, double py) {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

struct Coverage_Case {
  const char* name;
  float x[3], y[3];
};

class Coverage : public ::testing::TestWithParam<Coverage_Case> {};

TEST_P(Coverage, A_Pixel_Is_Covered_Exactly_When_Its_Centre_Is_Inside) {
  const auto& c = GetParam();
  const int w = 40, h = 32;
  Picture pic =
      Draw({V(c.x[0], c.y[0], olive), V(c.x[1], c.y[1], olive), V(c.x[2], c.y[2], olive)}, w, h);
  // Corners are cut towards zero before anything else.
  double x[3], y[3];
  for (int k = 0; k < 3; ++k) x[k] = std::trunc(c.x[k]), y[k] = std::trunc(c.y[k]);
  int inside = 0;
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px) {
      double s[3];
      for (int e = 0; e < 3; ++e)
        s[e] = Side(x[e], y[e], x[(e + 1) % 3], y[(e + 1) % 3], px + 0.5, py + 0.5);
      bool in = (s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0);
      bool out = (s[0] > 0 || s[1] > 0 || s[2] > 0) && (s[0] < 0 || s[1] < 0 || s[2] < 0);
      SDL_Color got = pic.At(px, py);
      // Centres on an edge belong to one side or the other (see Sharing).
      if (in) {
        EXPECT_TRUE(Same(got, olive)) << "centre inside at " << px << "," << py;
      }
      if (out) {
        EXPECT_TRUE(Same(got, clear)) << "centre outside at " << px << "," << py;
      }
      inside += in;
    }
  EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, Coverage,
    ::testing::Values(Coverage_Case{"wide", {2, 37, 9}, {3, 8, 29}},
                      Coverage_Case{"clockwise", {2, 9, 37}, {3, 29, 8}},
                      Coverage_Case{"thin_sliver", {1, 39, 38}, {2, 30, 31}},
                      Coverage_Case{"needle_down", {20, 21, 5}, {0, 0, 31}},
                      Coverage_Case{"flat_top", {4, 30, 12}, {5, 5, 27}},
                      Coverage_Case{"flat_bottom", {17, 3, 35}, {2, 22, 22}},
                      // Corners between pixels count as the pixel towards zero.
                      Coverage_Case{"fractional", {2.9f, 37.99f, 9.5f}, {3.7f, 8.01f, 29.5f}},
                      Coverage_Case{"past_every_side", {-30, 70, 10}, {-5, 12, 80}},
                      Coverage_Case{"negative_fractions", {-0.9f, 25, 3}, {-0.6f, 1, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sharing --------------------------------------------------------------------

struct Sharing_Case {
  const char* name;
  std::vector<SDL_Vertex> verts;
  // The pixels whose centres lie inside the whole shape (or on an edge
  // inside it): each covered once.
  int x0, y0, x1, y1;
};

const SDL_Color half_blue{0, 0, 255, 128};

// Triangles around (cx, cy) through the corners of the box, each pair
// sharing an edge that runs from the centre.
std::vector<SDL_Vertex> Fan(float cx, float cy, float x0, float y0, float x1, float y1) {
  float px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
  std::vector<SDL_Vertex> v;
  for (int i = 0; i < 4; ++i)
    for (SDL_FPoint p : {SDL_FPoint{cx, cy}, SDL_FPoint{px[i], py[i]},
                         SDL_FPoint{px[(i + 1) % 4], py[(i + 1) % 4]}})
      v.push_back(V(p.x, p.y, half_blue));
  return v;
}

class Sharing : public ::testing::TestWithParam<Sharing_Case> {};

TEST_P(Sharing, Triangles_Sharing_An_Edge_Cover_Each_Pixel_On_It_Once) {
  const auto& c = GetParam();
  const int w = 24, h = 20;
  Picture pic = Draw(c.verts, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
      // Blended twice would be 191; not at all, 0.
      EXPECT_EQ(pic.At(x, y).a, in ? 128 : 0) << "at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Sharing,
    ::testing::Values(
        // The diagonal of a square runs through pixel centres.
        Sharing_Case{"square_diagonal", Box(3, 3, 19, 19, half_blue), 3, 3, 19, 19},
        Sharing_Case{"oblong_diagonal", Box(1, 2, 23, 13, half_blue), 1, 2, 23, 13},
        // Four triangles meeting at a centre on a pixel corner: edges across,
        // along and at 45 degrees through centres.
        Sharing_Case{"fan_on_corner", Fan(10, 10, 2, 2, 18, 18), 2, 2, 18, 18},
        Sharing_Case{"fan_off_centre", Fan(7, 13, 0, 1, 22, 19), 0, 1, 22, 19},
        // A box cut in two by a vertical and by a horizontal line: the
        // halves meet along a column edge and a row edge.
        Sharing_Case{"halves_side_by_side",
                     [] {
                       auto a = Box(2, 4, 11, 16, half_blue), b = Box(11, 4, 21, 16, half_blue);
                       a.insert(a.end(), b.begin(), b.end());
                       return a;
                     }(),
                     2, 4, 21, 16},
        Sharing_Case{"halves_stacked",
                     [] {
                       auto a = Box(2, 1, 21, 9, half_blue), b = Box(2, 9, 21, 18, half_blue);
                       a.insert(a.end(), b.begin(), b.end());
                       return a;
                     }(),
                     2, 1, 21, 18}),
    [](const auto& info) { return std::string(info.param.name); });

// Colour ---------------------------------------------------------------------

TEST(Raster_Colour, An_Opaque_Flat_Triangle_Gives_Exactly_Its_Colour_Over_Anything) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 20; ++i) {
    SDL_Color c{static_cast<Uint8>(byte(rng)), static_cast<Uint8>(byte(rng)),
                static_cast<Uint8>(byte(rng)), 255};
    SDL_Color under{static_cast<Uint8>(byte(rng)), static_cast<Uint8>(byte(rng)),
                    static_cast<Uint8>(byte(rng)), static_cast<Uint8>(byte(rng))};
    // A soft triangle underneath first, then the opaque one over part of it.
    std::vector<SDL_Vertex> v = {V(0, 0, under), V(16, 0, under), V(0, 16, under),
                                 V(2, 1, c),     V(15, 3, c),     V(4, 14, c)};
    Picture pic = Draw(v, 16, 16);
    Picture alone = Draw({v.begin() + 3, v.end()}, 16, 16);
    int covered = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (alone.At(x, y).a) {
          ++covered;
          ASSERT_TRUE(Same(pic.At(x, y), c)) << "at " << x << "," << y << " colour " << i;
        }
    EXPECT_GT(covered, 40);
  }
}

TEST(Raster_Colour, Half_Alpha_Over_Half_Alpha_Blends_Over_A_Clear_Picture) {
  const SDL_Color under{200, 40, 10, 128}, over{20, 100, 250, 128};
  Picture pic = Draw({V(0, 0, under), V(8, 0, under), V(0, 8, under), V(0, 0, over), V(8, 0, over),
                      V(0, 8, over), V(0, 8, over), V(8, 0, over), V(8, 8, over)},
                     8, 8);
  double a0 = 128 / 255.0, a1 = 128 / 255.0, a = a1 + a0 * (1 - a1);
  auto straight = [&](int c0, int c1) {
    return (c1 / 255.0 * a1 + c0 / 255.0 * a0 * (1 - a1)) / a * 255;
  };
  // Where both lie, and where only the upper one does.
  SDL_Color both = pic.At(1, 1), top = pic.At(6, 6);
  EXPECT_NEAR(both.a, a * 255, 1);
  EXPECT_NEAR(both.r, straight(under.r, over.r), 1);
  EXPECT_NEAR(both.g, straight(under.g, over.g), 1);
  EXPECT_NEAR(both.b, straight(under.b, over.b), 1);
  EXPECT_TRUE(Same(top, over));
}

TEST(Raster_Colour, A_Gradient_Runs_Between_Its_Corner_Colours_At_Pixel_Centres) {
  // Red on the left edge to blue on the right, across 32 pixels; and the
  // same with alpha falling from opaque to clear (a feathered edge), whose
  // straight colour stays put.
  const int w = 32, h = 4;
  const SDL_Color clear_red{255, 0, 0, 0};
  Picture colour = Draw(
      {V(0, 0, red), V(32, 0, blue), V(32, 4, blue), V(0, 0, red), V(32, 4, blue), V(0, 4, red)}, w,
      h);
  Picture fade = Draw({V(0, 0, red), V(32, 0, clear_red), V(32, 4, clear_red), V(0, 0, red),
                       V(32, 4, clear_red), V(0, 4, red)},
                      w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t = (x + 0.5) / w;  // how far across, at the centre
      SDL_Color c = colour.At(x, y), f = fade.At(x, y);
      EXPECT_NEAR(c.r, 255 * (1 - t), 1) << x;
      EXPECT_NEAR(c.b, 255 * t, 1) << x;
      EXPECT_EQ(c.a, 255);
      EXPECT_NEAR(f.a, 255 * (1 - t), 1) << x;
      EXPECT_EQ(f.r, 255) << x;
    }
  EXPECT_GT(colour.At(0, 0).r, 245);
  EXPECT_GT(colour.At(w - 1, 0).b, 245);
}

// Nothing drawn --------------------------------------------------------------

struct Empty_Case {
  const char* name;
  std::vector<SDL_Vertex> verts;
};

class Covers_Nothing : public ::testing::TestWithParam<Empty_Case> {};

TEST_P(Covers_Nothing, Leaves_The_Picture_Clear) {
  Picture pic = Draw(GetParam().verts, 12, 10);
  ASSERT_EQ(pic.px.size(), 12u * 10 * 4);
  for (size_t i = 0; i < pic.px.size(); ++i) ASSERT_EQ(pic.px[i], 0) << "byte " << i;
}

const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Triangles, Covers_Nothing,
    ::testing::Values(
        Empty_Case{"collinear", {V(1, 1, red), V(5, 5, red), V(9, 9, red)}},
        Empty_Case{"one_point", {V(4, 4, red), V(4, 4, blue), V(4, 4, red)}},
        // Cut towards zero, all three corners fall in one column.
        Empty_Case{"thinner_than_a_pixel", {V(3.1f, 0, red), V(3.9f, 5, red), V(3.5f, 9, red)}},
        Empty_Case{"clear", {V(0, 0, clear), V(12, 0, clear), V(0, 10, clear)}},
        Empty_Case{"off_the_picture",
                   {V(20, 0, red), V(40, 0, red), V(30, 10, red), V(-9, -9, red), V(-1, -9, red),
                    V(-5, -1, red)}},
        // Billions of pixels off to one side, across every row: ends that
        // far out must still count as past the picture.
        Empty_Case{"far_right", {V(3e9f, -10, red), V(4e9f, -10, red), V(3.5e9f, 50, red)}},
        Empty_Case{"far_left", {V(-4e9f, -10, red), V(-3e9f, -10, red), V(-3.5e9f, 50, red)}},
        Empty_Case{"not_a_number", {V(nan, 0, red), V(12, 0, red), V(0, 10, red)}},
        // Two corners over: they make no triangle.
        Empty_Case{"left_over_corners", {V(0, 0, red), V(12, 10, red)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut to the picture ---------------------------------------------------------

// A busy little scene: gradients, soft edges, overlaps, a triangle past
// every side, moved by (dx, dy).
std::vector<SDL_Vertex> Scene_At(float dx, float dy) {
  std::vector<SDL_Vertex> v = {V(-10, -6, red),
                               V(50, 4, blue),
                               V(12, 44, olive),
                               V(3, 3, half_blue),
                               V(30, 5, {9, 200, 30, 77}),
                               V(8, 25, {250, 250, 250, 3}),
                               V(14, 10, {0, 0, 0, 255}),
                               V(20, 12, {0, 0, 0, 255}),
                               V(15, 19, {90, 90, 0, 0}),
                               V(25, 2, red),
                               V(26, 30, red),
                               V(24, 31, {255, 0, 0, 100})};
  for (SDL_Vertex& p : v) p.position.x += dx, p.position.y += dy;
  return v;
}

TEST(Raster_Cut, A_Window_Onto_A_Picture_Holds_The_Same_Pixels) {
  // Drawn whole into 40 x 40, and into smaller pictures whose corner sits
  // at (ox, oy) of the whole one: every pixel of the window matches.
  Picture whole = Draw(Scene_At(0, 0), 40, 40);
  struct Window {
    int ox, oy, w, h;
  };
  for (Window win : {Window{0, 0, 40, 40}, Window{5, 7, 13, 9}, Window{17, 0, 23, 40},
                     Window{0, 22, 40, 18}, Window{31, 31, 9, 9}, Window{12, 12, 1, 1}}) {
    Picture part =
        Draw(Scene_At(static_cast<float>(-win.ox), static_cast<float>(-win.oy)), win.w, win.h);
    for (int y = 0; y < win.h; ++y)
      for (int x = 0; x < win.w; ++x)
        ASSERT_TRUE(Same(part.At(x, y), whole.At(x + win.ox, y + win.oy)))
            << "window at " << win.ox << "," << win.oy << " pixel " << x << "," << y;
  }
}

TEST(Raster_Cut, Far_Corners_Cover_The_Picture_Without_Leaving_It) {
  // A triangle reaching a billion pixels each way holds the whole picture.
  const SDL_Color c{10, 200, 30, 255};
  Picture pic = Draw({V(-1e9f, -1e9f, c), V(1e9f, 0, c), V(0, 1e9f, c)}, 9, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_TRUE(Same(pic.At(x, y), c)) << x << "," << y;
}

// Working storage ------------------------------------------------------------

TEST(Raster_Scratch, A_Picture_Does_Not_Depend_On_The_Pictures_Before_It) {
  // One scratch and one output, kept from picture to picture as the
  // renderer keeps them, against fresh ones: bigger, smaller, wider and
  // taller pictures in turn, some with triangles past their edges.
  std::vector<Uint8> out;
  std::vector<float> scratch;
  struct Step {
    int w, h;
    float dx, dy;
  };
  for (Step s : {Step{40, 40, 0, 0}, Step{12, 30, -3, 0}, Step{40, 8, 0, -9}, Step{25, 25, 4, 4},
                 Step{3, 3, -14, -10}, Step{40, 40, 0, 0}, Step{7, 39, -20, 0}}) {
    std::vector<SDL_Vertex> v = Scene_At(s.dx, s.dy);
    engine::Rasterise_Triangles(v.data(), v.size(), s.w, s.h, out, scratch);
    Picture fresh = Draw(v, s.w, s.h);
    ASSERT_EQ(out, fresh.px) << s.w << " x " << s.h;
  }
  // A corner at infinity: its edges reach columns well away from the
  // finite corners, which must be as clear as any others first.
  const float inf = std::numeric_limits<float>::infinity();
  for (SDL_Color c : {SDL_Color{200, 100, 50, 180}, SDL_Color{20, 10, 250, 255}}) {
    std::vector<SDL_Vertex> busy = Scene_At(0, 0);
    engine::Rasterise_Triangles(busy.data(), busy.size(), 40, 40, out, scratch);
    std::vector<SDL_Vertex> v = {V(20, 10, c), V(30, 5, c), V(inf, 30, c)};
    engine::Rasterise_Triangles(v.data(), v.size(), 12, 40, out, scratch);
    Picture fresh = Draw(v, 12, 40);
    ASSERT_EQ(out, fresh.px) << "alpha " << int{c.a};
  }
  // An empty picture, then one again.
  engine::Rasterise_Triangles(nullptr, 0, 0, 5, out, scratch);
  EXPECT_TRUE(out.empty());
  std::vector<SDL_Vertex> v = Scene_At(0, 0);
  engine::Rasterise_Triangles(v.data(), v.size(), 40, 40, out, scratch);
  EXPECT_EQ(out, Draw(v, 40, 40).px);
}

// Lane sets -----------------------------------------------------------------

// The wide fill (four channels, three edges, four rows at once) and the
// plain pixel-by-pixel fill give the same bytes, whatever the triangles:
// gradients and soft alpha, one colour, slivers, corners far off the
// picture, and pictures narrower than a step.
TEST(Raster_Lanes, The_Wide_And_The_Plain_Fill_Give_The_Same_Bytes) {
  std::mt19937 rng(17);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  auto colour = [&] {
    return SDL_Color{static_cast<Uint8>(rng() & 255), static_cast<Uint8>(rng() & 255),
                     static_cast<Uint8>(rng() & 255), static_cast<Uint8>(rng() & 255)};
  };
  std::vector<SDL_Vertex> random;
  for (int t = 0; t < 60; ++t) {
    const SDL_Color c = colour();
    const bool flat = t % 3 == 0;
    for (int k = 0; k < 3; ++k) random.push_back(V(uni(-8, 45), uni(-8, 30), flat ? c : colour()));
  }
  const SDL_Color c{10, 200, 30, 140};
  struct Case {
    const char* name;
    std::vector<SDL_Vertex> v;
    int w, h;
  };
  const Case cases[] = {
      {"scene", Scene_At(0, 0), 40, 40},
      {"scene cut", Scene_At(-7, -3), 13, 9},
      {"random triangles", random, 37, 23},
      {"narrow", random, 3, 23},
      {"sliver", {V(0, 0, red), V(30, 1, blue), V(30, 2, olive)}, 31, 4},
      {"far corners", {V(-1e9f, -1e9f, c), V(1e9f, 0, c), V(0, 1e9f, c)}, 9, 7},
  };
  for (const Case& k : cases) {
    Picture wide, plain;
    {
      engine_test::Plain_Lanes_Scope lanes(false);
      wide = Draw(k.v, k.w, k.h);
    }
    {
      engine_test::Plain_Lanes_Scope lanes(true);
      plain = Draw(k.v, k.w, k.h);
    }
    EXPECT_EQ(wide.px, plain.px) << k.name;
  }
}

}  // namespace
