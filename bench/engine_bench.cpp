// The engine's per-frame costs on the game scene over the open-world map
// with a crowd of units, each with its status widget, and the HUD:
//   Draw_List:  building the sorted draw list (done every frame);
//   Animate:    advancing every animator by one frame;
//   Render:     a whole frame through the software renderer at 1280 x 720
//               (Render_Direct: drawn straight onto its surface, as headless;
//               Render_First: a fresh renderer's first frame, baking the
//               ground in view as the windowed game does on a new map);
//   Tessellate: rebuilding one unit's triangles (a cache miss);
//   Rasterise:  drawing one part's triangles into a new picture;
//   Rasterise_Parts: the mix of new pictures a busy base draws.
//   Render_Dusk: a direct frame with the night's cover darkening, a new
//               tint every frame;
//   Render_News: a frame of the news window's three columns, one of them a
//               damaged text (Arg KiB of one word with no spaces).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/engine.h"
#include "engine/render.h"
#include "engine/shapes.h"

namespace {

std::unique_ptr<engine::Engine> Crowd(int units) {
  engine::Config c;
  c.headless = true;
  c.width = 1280;
  c.height = 720;
  auto eng = std::make_unique<engine::Engine>(c);
  eng->Control().Load_Scene("Game1");
  eng->Step_Headless();
  auto& v = eng->Views();
  v.Create("Maps/Map_Open_World", 0, 142, 142, -500);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> near(135, 149);
  View group = v.Find("UNITS");
  for (int i = 0; i < units; ++i) {
    float x = near(rng), y = near(rng);
    View u = v.Create(i % 4 ? "Alien/Alien_01_" + std::to_string(1 + i % 5) : std::string("Hero"),
                      group, x, y);
    v.Play_All(u, i % 2 ? "Run" : "Idle");
    v.Set_Rotation(u, static_cast<float>(i * 37 % 360));
    View s = v.Create("Unit_Status", 0, x, y);
    v.Set_Text(v.Child(s, "nick"), "unit " + std::to_string(i));
  }
  v.Set_Position(v.Find("Main Camera"), 142, 142);
  return eng;
}

void Draw_List(benchmark::State& state) {
  auto eng = Crowd(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::Draw_List(eng->Scene_Graph(), false));
}
BENCHMARK(Draw_List)->Arg(100)->Arg(1000);

void Animate(benchmark::State& state) {
  auto eng = Crowd(static_cast<int>(state.range(0)));
  std::vector<View> ended;
  for (auto _ : state) engine::Animate(eng->Scene_Graph(), 1 / 60.0f, ended);
}
BENCHMARK(Animate)->Arg(100)->Arg(1000);

// Through the renderer's texture copies, or (`direct`) as the headless
// game draws: straight onto the software screen. With `first`, each
// iteration is a fresh renderer's first frame, which fills the caches
// (triangles, text, and the ground baked into textures).
void Render_Frames(benchmark::State& state, bool direct, bool first = false) {
  auto eng = Crowd(static_cast<int>(state.range(0)));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  auto fresh = [&] {
    auto r = std::make_unique<engine::Renderer>(sdl, eng->Settings().fonts_dir,
                                                eng->Prefabs().Assets_Dir());
    if (direct) r->Set_Software_Target(surface);
    return r;
  };
  auto draw = [&](engine::Renderer& r) {
    r.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
  };
  if (first) {
    for (auto _ : state) draw(*fresh());
  } else {
    auto renderer = fresh();
    draw(*renderer);
    for (auto _ : state) draw(*renderer);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
void Render(benchmark::State& state) { Render_Frames(state, false); }
BENCHMARK(Render)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
void Render_Direct(benchmark::State& state) { Render_Frames(state, true); }
BENCHMARK(Render_Direct)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
void Render_First(benchmark::State& state) { Render_Frames(state, false, true); }
BENCHMARK(Render_First)->Arg(0)->Unit(benchmark::kMillisecond);

// The night falling over the base (Arg units about): the cover over the
// whole view darkens a step every frame, as it does each evening for half
// a minute, straight onto the software screen.
void Render_Dusk(benchmark::State& state) {
  auto eng = Crowd(static_cast<int>(state.range(0)));
  auto& v = eng->Views();
  View dark = v.Create("Effects/Darkness", 0, 142, 142);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    engine::Renderer renderer(sdl, eng->Settings().fonts_dir, eng->Prefabs().Assets_Dir());
    renderer.Set_Software_Target(surface);
    renderer.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
    int step = 0;
    for (auto _ : state) {
      v.Set_Color_All(dark, Color{0, 0.117f, 0.392f, (50 + step++ % 80) / 255.0f});
      renderer.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
    }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(Render_Dusk)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

void Tessellate(benchmark::State& state) {
  engine::Prefab_Library lib(engine::Default_Assets_Dir());
  engine::Scene scene;
  View hero = lib.Instantiate(scene, *lib.Prefab_At("Hero"), 0);
  const engine::Sprite& torso = *scene.Get(scene.Child(hero, "Torso"))->sprite;
  std::vector<engine::Sprite_Vertex> out;
  for (auto _ : state) {
    out.clear();
    engine::Tessellate(torso, 0.02f, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(Tessellate);

// Rasterising one unit's torso into a picture at 72 pixels a unit, as a
// fresh scene does for every new turn of every part.
void Rasterise(benchmark::State& state) {
  engine::Prefab_Library lib(engine::Default_Assets_Dir());
  engine::Scene scene;
  View hero = lib.Instantiate(scene, *lib.Prefab_At("Hero"), 0);
  const engine::Sprite& torso = *scene.Get(scene.Child(hero, "Torso"))->sprite;
  const float ps = 72;
  std::vector<engine::Sprite_Vertex> tris;
  engine::Tessellate(torso, 1 / ps, tris);
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const auto& t : tris)
    x0 = std::min(x0, t.x), y0 = std::min(y0, t.y), x1 = std::max(x1, t.x), y1 = std::max(y1, t.y);
  int w = static_cast<int>((x1 - x0) * ps) + 3, h = static_cast<int>((y1 - y0) * ps) + 3;
  std::vector<SDL_Vertex> verts;
  for (const auto& t : tris)
    verts.push_back(
        SDL_Vertex{{(t.x - x0) * ps + 1, (y1 - t.y) * ps + 1},
                   {static_cast<Uint8>(t.color.r * 255), static_cast<Uint8>(t.color.g * 255),
                    static_cast<Uint8>(t.color.b * 255), static_cast<Uint8>(t.color.a * 255)},
                   {0, 0}});
  std::vector<Uint8> out;
  std::vector<float> scratch;
  for (auto _ : state) {
    engine::Rasterise_Triangles(verts.data(), verts.size(), w, h, out, scratch);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels"] = w * h;
}
BENCHMARK(Rasterise);

// Every sprite part of the aliens, the hero and the buildings of a busy
// base, each turned four ways and laid out as the renderer lays out a new
// picture (72 pixels a world unit at 1280 x 720, a pixel of room each way):
// mostly small pictures of a few dozen thin triangles (soft edges,
// outlines, gradients). One iteration rasterises them all.
void Rasterise_Parts(benchmark::State& state) {
  engine::Prefab_Library lib(engine::Default_Assets_Dir());
  engine::Scene scene;
  const char* paths[] = {"Hero",
                         "Alien/Alien_01_1",
                         "Alien/Alien_01_3",
                         "Alien/Alien_01_5",
                         "Alien/Alien_02_1",
                         "Alien/Alien_02_3",
                         "Alien/Alien_03_1",
                         "Alien/Alien_05_1",
                         "Alien/Alien_08_1",
                         "Building/Human/Wall_01",
                         "Building/Human/Turret_01",
                         "Building/Human/Shaft",
                         "Building/Human/Repair_Tower",
                         "Building/Human/Food_Synthesizer",
                         "Building/Human/Constructor_1"};
  struct Picture {
    std::vector<SDL_Vertex> verts;
    int w, h;
  };
  std::vector<Picture> pictures;
  double triangles = 0, pixels = 0;
  for (const char* path : paths) {
    const engine::Prefab* prefab = lib.Prefab_At(path);
    if (!prefab) continue;
    std::vector<View> open = {lib.Instantiate(scene, *prefab, 0)};
    while (!open.empty()) {
      View v = open.back();
      open.pop_back();
      const engine::Node* node = scene.Get(v);
      open.insert(open.end(), node->children.begin(), node->children.end());
      if (!node->sprite || node->sprite->shapes.empty()) continue;
      engine::Vec2 scale = scene.World_Scale(v);
      float ps = 72 * std::max(std::fabs(scale.x), std::fabs(scale.y));
      if (!(ps > 0)) continue;
      std::vector<engine::Sprite_Vertex> tris;
      engine::Tessellate(*node->sprite, 1 / ps, tris);
      if (tris.empty()) continue;
      for (float degrees : {0.0f, 38.0f, 122.0f, 250.0f}) {
        float cs = std::cos(degrees * 0.017453292f), sn = std::sin(degrees * 0.017453292f);
        engine::Affine to_px{ps * cs, ps * sn, ps * sn, -ps * cs, 0, 0};
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const auto& t : tris) {
          engine::Vec2 p = to_px.Apply({t.x, t.y});
          x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
          y1 = std::max(y1, p.y);
        }
        int ix0 = static_cast<int>(std::floor(x0)) - 1, iy0 = static_cast<int>(std::floor(y0)) - 1;
        int ix1 = static_cast<int>(std::ceil(x1)) + 1, iy1 = static_cast<int>(std::ceil(y1)) + 1;
        to_px.tx = static_cast<float>(-ix0), to_px.ty = static_cast<float>(-iy0);
        Picture pic{{}, ix1 - ix0, iy1 - iy0};
        for (const auto& t : tris) {
          engine::Vec2 p = to_px.Apply({t.x, t.y});
          pic.verts.push_back(
              SDL_Vertex{{p.x, p.y},
                         {static_cast<Uint8>(t.color.r * 255), static_cast<Uint8>(t.color.g * 255),
                          static_cast<Uint8>(t.color.b * 255), static_cast<Uint8>(t.color.a * 255)},
                         {0, 0}});
        }
        triangles += static_cast<double>(pic.verts.size() / 3);
        pixels += static_cast<double>(pic.w) * pic.h;
        pictures.push_back(std::move(pic));
      }
    }
  }
  // Kept between pictures, as the renderer keeps them.
  std::vector<Uint8> out;
  std::vector<float> scratch;
  for (auto _ : state) {
    for (const Picture& pic : pictures) {
      engine::Rasterise_Triangles(pic.verts.data(), pic.verts.size(), pic.w, pic.h, out, scratch);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.counters["pictures"] = static_cast<double>(pictures.size());
  state.counters["triangles_each"] = triangles / std::max<size_t>(pictures.size(), 1);
  state.counters["pixels_each"] = pixels / std::max<size_t>(pictures.size(), 1);
}
BENCHMARK(Rasterise_Parts)->Unit(benchmark::kMicrosecond);

// The news window as the menu shows it, every frame: tagged lines in two
// columns and, in the third, a text of one endless word from a server.
void Render_News(benchmark::State& state) {
  engine::Config c;
  c.headless = true;
  c.width = 1280;
  c.height = 720;
  engine::Engine eng(c);
  eng.Control().Load_Scene("Game");
  eng.Step_Headless();
  auto& v = eng.Views();
  View w = v.Create("GUI/News_Window", v.Find("Canvas"), 0, 0, 0);
  std::string lines;
  for (int i = 0; i < 12; ++i)
    lines += "- <b>Turrets</b> now turn to the <color=#f2b134>nearest alien</color> first\n";
  v.Set_Text(v.Child(w, "whats_New"), lines);
  v.Set_Text(v.Child(w, "in_the_next_update_text"), lines);
  v.Set_Text(v.Child(w, "now_in_process_text"),
             std::string(static_cast<size_t>(state.range(0)) * 1024, 'W'));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    engine::Renderer renderer(sdl, eng.Settings().fonts_dir, eng.Prefabs().Assets_Dir());
    renderer.Set_Software_Target(surface);
    renderer.Draw(eng.Scene_Graph(), engine::Frame_For(eng.Scene_Graph(), 1280, 720));
    for (auto _ : state)
      renderer.Draw(eng.Scene_Graph(), engine::Frame_For(eng.Scene_Graph(), 1280, 720));
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
BENCHMARK(Render_News)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Rich text full of '<' and no '>' (a damaged news file): one pass, not one
// search per '<'.
static void Rich_Text_Unclosed(benchmark::State& state) {
  std::string text(static_cast<size_t>(state.range(0)) * 1024, '<');
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::Parse_Rich_Text(text, engine::Rgba{1, 1, 1, 1}, false));
}
BENCHMARK(Rich_Text_Unclosed)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
