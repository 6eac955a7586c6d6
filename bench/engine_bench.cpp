// The engine's per-frame costs on the game scene over the open-world map
// with a crowd of units, each with its status widget, and the HUD:
//   Draw_List:  building the sorted draw list (done every frame);
//   Animate:    advancing every animator by one frame;
//   Render:     a whole frame through the software renderer at 1280 x 720
//               (Render_Direct: drawn straight onto its surface, as headless);
//   Tessellate: rebuilding one unit's triangles (a cache miss);
//   Rasterise:  drawing one part's triangles into a new picture.
#include <benchmark/benchmark.h>

#include <algorithm>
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
// game draws: straight onto the software screen.
void Render_Frames(benchmark::State& state, bool direct) {
  auto eng = Crowd(static_cast<int>(state.range(0)));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    engine::Renderer renderer(sdl, eng->Settings().fonts_dir, eng->Prefabs().Assets_Dir());
    if (direct) renderer.Set_Software_Target(surface);
    // The first frame fills the caches (triangles, text, baked ground).
    renderer.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
    for (auto _ : state)
      renderer.Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}
void Render(benchmark::State& state) { Render_Frames(state, false); }
BENCHMARK(Render)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
void Render_Direct(benchmark::State& state) { Render_Frames(state, true); }
BENCHMARK(Render_Direct)->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
