// One drawn frame of a busy base at night: 300 moving aliens and heroes and
// 200 buildings in view, on the headless engine with the software renderer
// at 1280 x 720. A frame is the game's per-frame step (interpolation,
// turning, turret heads, camera, overlay), the animators and the drawing.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/adapters.h"
#include "core/game.h"
#include "engine/engine.h"
#include "engine/render.h"
#include "presentation/screen_hooks.h"

namespace {

struct Busy_Base {
  std::unique_ptr<engine::Engine> eng;
  std::unique_ptr<GAME> game;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<engine::Renderer> renderer;
  Seeded_Random random{7};
  Seeded_Random view_random{Seeded_Random::View_Seed(7)};
  int frame = 0;

  Busy_Base() {
    engine::Config c;
    c.headless = true;
    c.width = 1280;
    c.height = 720;
    eng = std::make_unique<engine::Engine>(c);
    Game_Services s;
    s.view = &eng->Views();
    s.engine = &eng->Control();
    s.random = &random;
    s.view_random = &view_random;
    game = std::make_unique<GAME>(s);
    Attach_Screen_Hooks(*game);
    GAME& g = *game;
    g.Fill_Catalogue();
    View_Service& v = eng->Views();
    g.cam = v.Create_Empty("Main Camera", 0);
    g.game_is_Started = true;

    // 200 buildings on a 20 x 10 block of cells around the origin.
    const int building_types[] = {wall_1,       wall_2,           wall_3,       turret_1,
                                  turret_2,     turret_3,         floor_1,      shaft,
                                  repair_Tower, food_Synthesizer, constructor_1};
    for (int i = 0; i < 200; ++i) {
      int type = building_types[i % 11];
      Physics_Object* b = g.New_Physics_Object();
      VARS* u = b->vars;
      b->x = -5 + (i % 20) * 0.5f;
      b->y = -2.5f + (i / 20) * 0.5f;
      u->unit_Type = type;
      u->view_Object = u->sprite_Control =
          v.Create("Building/Human/" + g.res_name[type], 0, b->x, b->y, 0);
      if (View build = v.Child(u->view_Object, "build_Animator")) v.Play(build, "Build", 1);
      if (g.basic_type_default[type] == turret_BT) {
        u->turret_tower = v.Child(u->view_Object, "turret_tower");
        u->attack_target = u;  // always aiming
        g.turret_Towers_DATA.push_back(u);
      }
      g.buildings_DATA.push_back(u);
    }
    // 300 aliens of every family walking across the screen.
    const int alien_types[] = {slug_1,   slug_3,     slug_5,     raptor_1,   raptor_2,   raptor_3,
                               raptor_4, corrosid_1, arachnid_1, arachnid_2, nychterid_1};
    for (int i = 0; i < 300; ++i) {
      int type = alien_types[i % 11];
      Physics_Object* b = g.New_Physics_Object();
      VARS* u = b->vars;
      b->x = b->x_temp = random.Range_Float(-8, 8);
      b->y = b->y_temp = random.Range_Float(-4.5f, 4.5f);
      b->x_velocity = random.Range_Float(-0.1f, 0.1f);
      b->y_velocity = random.Range_Float(-0.1f, 0.1f);
      u->speed = 0.1f;
      u->view_Object = u->sprite_Control = v.Create("Alien/" + g.res_name[type], 0, b->x, b->y, 0);
      v.Play_All(u->view_Object, "Run");
      g.all_Units_DATA.push_back(u);
    }
    Physics_Object* hero = g.New_Physics_Object();
    g.my_VARS = hero->vars;
    g.my_VARS->speed = 0.1f;
    g.my_VARS->view_Object = g.my_Player_transf = v.Create("Hero", 0, 0, 0);
    g.cam_target = v.Child(g.my_Player_transf, "Cam_Target");
    g.cam_target_vars = g.my_VARS;
    g.all_Units_DATA.push_back(g.my_VARS);
    g.darkness = g.darkness_transf = v.Create("Effects/Darkness", 0, 0, 0);
    g.darkness_alpha = 0.4f;

    surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    renderer = std::make_unique<engine::Renderer>(sdl, c.fonts_dir, engine::Default_Assets_Dir());
    renderer->Set_Software_Target(surface);
  }
  ~Busy_Base() {
    renderer.reset();
    if (sdl) SDL_DestroyRenderer(sdl);
    if (surface) SDL_FreeSurface(surface);
  }

  void Frame() {
    GAME& g = *game;
    // A 100 ms tick every six frames moves the bodies on.
    if (frame % 6 == 0) {
      for (VARS* u : g.all_Units_DATA) {
        Physics_Object* b = u->physics_Object;
        b->x_temp = b->x;
        b->y_temp = b->y;
        b->x += b->x_velocity;
        b->y += b->y_velocity;
        if (std::fabs(b->x) > 8) b->x_velocity = -b->x_velocity;
        if (std::fabs(b->y) > 4.5f) b->y_velocity = -b->y_velocity;
        u->rotating_Angle = std::atan2(b->y_velocity, b->x_velocity) * 57.29578f;
      }
      for (VARS* t : g.turret_Towers_DATA) t->rotating_Angle += 15;
      g.timer_100ms = 0.1f;
    }
    g.timer_100ms = std::max(0.0f, g.timer_100ms - 1 / 60.f);
    ++frame;
    eng->Step_Headless();  // the animators
    g.Frame_Update(1 / 60.f);
    renderer->Draw(eng->Scene_Graph(), engine::Frame_For(eng->Scene_Graph(), 1280, 720));
  }
};

void BM_Frame_300_Units_200_Buildings(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  Busy_Base base;
  for (int i = 0; i < 12; ++i) base.Frame();  // warm the caches of shapes and texts
  uint64_t renders = base.renderer->Sprite_Renders();
  for (auto _ : state) base.Frame();
  // New pictures per frame: what a fresh scene pays for.
  state.counters["renders_per_frame"] =
      static_cast<double>(base.renderer->Sprite_Renders() - renders) /
      std::max<int64_t>(1, state.iterations());
}
// A fixed count of frames: the later frames of a fresh scene render fewer
// new pictures, so a count chosen by speed would change what is measured.
BENCHMARK(BM_Frame_300_Units_200_Buildings)->Unit(benchmark::kMillisecond)->Iterations(60);

// The same after ten seconds of play, when the pictures of every part at
// the angles and sizes its animations pass through have been drawn once.
void BM_Frame_After_Ten_Seconds(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  Busy_Base base;
  for (int i = 0; i < 600; ++i) base.Frame();
  // To look at the frame being measured: BRUMVALE_FRAME_SHOT=/tmp/frame.png
  // saves the 600th.
  if (const char* shot = std::getenv("BRUMVALE_FRAME_SHOT")) IMG_SavePNG(base.surface, shot);
  uint64_t renders = base.renderer->Sprite_Renders();
  for (auto _ : state) base.Frame();
  // Cache misses per frame and what the pictures hold, to see churn.
  state.counters["renders_per_frame"] =
      static_cast<double>(base.renderer->Sprite_Renders() - renders) /
      std::max<int64_t>(1, state.iterations());
  state.counters["pictures"] = static_cast<double>(base.renderer->Cached_Sprites());
  state.counters["picture_MB"] =
      static_cast<double>(base.renderer->Sprite_Texture_Bytes()) / (1 << 20);
}
BENCHMARK(BM_Frame_After_Ten_Seconds)->Unit(benchmark::kMillisecond);

void BM_Frame_Update_Only(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  Busy_Base base;
  GAME& g = *base.game;
  for (auto _ : state) {
    g.timer_100ms = 0.05f;
    g.Frame_Update(1 / 60.f);
  }
}
BENCHMARK(BM_Frame_Update_Only)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
