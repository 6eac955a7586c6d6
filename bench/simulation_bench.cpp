// Simulation I on the open world (568 x 568 cells): the physics step (the
// broad-phase one and the plain double loops side by side), the grid rebuild,
// vision and the attack-target search, on two scenes:
//   spread: 5,000 aliens scattered over the map walking at the hero in the
//           centre, 50 buildings;
//   siege:  2,000 aliens converging on a walled base of 100 buildings;
//   pile:   5,000 aliens piled within 5 units of the hero inside a ring of
//           his walls (the scene the program's --crowd pile:5000 makes).
// Each iteration is one 100 ms tick of the measured step(s) on a running
// scene.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "core/game.h"
#include "simulation/physics_oracle.h"
// The plain reference lives with the tests; the benchmark compiles it in.
#include "simulation/grid_cache.h"
#include "simulation/physics_cache.h"
#include "simulation/physics_oracle.cpp"

namespace {

using sim_scene::Building;
using sim_scene::Unit;

struct World {
  std::unique_ptr<GAME> game = std::make_unique<GAME>(Game_Services{});
  Physics_Object* hero = nullptr;
};

void Arm(GAME& g, VARS* v, float range) {
  Attack_Item* slot = g.New_Attack_Item();
  slot->item = g.New_Item();
  slot->item->attack_Range = range;
  v->attack_items.push_back(slot);
}

Physics_Object* Add_Alien(GAME& g, std::mt19937& rng, float x, float y) {
  static const float radii[] = {0.15f, 0.2f, 0.25f, 0.3f, 0.45f, 0.7f};
  static const float masses[] = {5, 10, 20, 20, 50, 100};
  int kind = std::uniform_int_distribution<int>(0, 5)(rng);
  Physics_Object* b = Unit(g, x, y, radii[kind], masses[kind], aliens_Team);
  VARS* v = b->vars;
  v->attack_Type = melee_AT;
  v->vision = static_cast<float>(3 + kind % 3);  // the aliens see 3 to 5
  v->speed = std::uniform_real_distribution<float>(0.06f, 0.14f)(rng);
  Arm(g, v, 0.6f);
  g.melee_AI.push_back(b);
  g.melee_AI_id.push_back(v->index);
  return b;
}

Physics_Object* Add_Hero(GAME& g, float x, float y) {
  Physics_Object* hero = Unit(g, x, y, 0.25f, 100, humans_Team);
  VARS* v = hero->vars;
  v->player_Control = true;
  v->attack_Type = range_AT;
  v->vision = 8;
  Arm(g, v, 5);
  g.players_DATA.push_back(v);
  g.players_id_DATA.push_back(v->index);
  g.my_VARS = v;
  return hero;
}

void Add_Turret(GAME& g, int cx, int cy) {
  Physics_Object* t = Building(g, cx, cy, 0.15f, humans_Team, turret_BT, circle);
  t->vars->vision = 6;
  t->vars->attack_Type = range_AT;
  Arm(g, t->vars, 6);
  g.vision_able_objects.push_back(t);
  g.attack_able_objects.push_back(t);
  g.turret_Towers_DATA.push_back(t->vars);
}

void Tick_Chase(GAME& g) { g.Melee_AI_Chasing_Target(); }

World Spread() {
  World w;
  GAME& g = *w.game;
  sim_scene::Square_Map(g, 568);
  std::mt19937 rng(2024);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  for (int i = 0; i < 50;) {
    int cx = 284 + std::uniform_int_distribution<int>(-20, 20)(rng);
    int cy = 284 + std::uniform_int_distribution<int>(-20, 20)(rng);
    if (g.map(cx, cy).building) continue;
    if (i % 5 == 0)
      Add_Turret(g, cx, cy);
    else
      Building(g, cx, cy, 0.25f, humans_Team);
    ++i;
  }
  w.hero = Add_Hero(g, g.map_center_X, g.map_center_Y);
  for (int i = 0; i < 5000; ++i) Add_Alien(g, rng, uni(1, 283), uni(1, 283));
  for (int i = static_cast<int>(g.melee_AI.size()) - 1; i >= 0; --i)
    g.Melee_AI_Search_Chasing_Target(g.melee_AI[i]);
  return w;
}

// The hero inside a ring of walls `ring` cells out, a turret at each corner
// of a square 4 cells out, and `count` aliens about the centre at the
// distance `distance` draws from the stream, all chasing; then `settle`
// ticks of chasing and physics before measuring.
template <class Distance>
World Walled_Crowd(unsigned seed, int ring, int count, Distance distance, int settle) {
  World w;
  GAME& g = *w.game;
  sim_scene::Square_Map(g, 568);
  std::mt19937 rng(seed);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  const int c = 284, k = ring;
  for (int dx = -k; dx <= k; ++dx)
    for (int dy = -k; dy <= k; ++dy)
      if (std::max(std::abs(dx), std::abs(dy)) == k)
        Building(g, c + dx, c + dy, 0.25f, humans_Team);
  Add_Turret(g, c - 4, c - 4);
  Add_Turret(g, c + 4, c - 4);
  Add_Turret(g, c - 4, c + 4);
  Add_Turret(g, c + 4, c + 4);
  w.hero = Add_Hero(g, g.map_center_X, g.map_center_Y);
  for (int i = 0; i < count; ++i) {
    float a = uni(0, 6.2831853f), d = distance(uni);
    Add_Alien(g, rng, g.map_center_X + d * std::cos(a), g.map_center_Y + d * std::sin(a));
  }
  for (int i = static_cast<int>(g.melee_AI.size()) - 1; i >= 0; --i)
    g.Melee_AI_Search_Chasing_Target(g.melee_AI[i]);
  for (int t = 0; t < settle; ++t) {
    Tick_Chase(g);
    g.PHYSICS();
  }
  return w;
}

// 96 walls on a ring 12 cells out; the horde reaches the walls and piles
// up before measuring.
World Siege() {
  return Walled_Crowd(
      7, 12, 2000, [](auto& uni) { return uni(8, 25); }, 120);
}

// 16 walls on a ring 2 cells out; the aliens evenly over the disc of 5 units.
World Pile() {
  return Walled_Crowd(
      11, 2, 5000, [](auto& uni) { return 5 * std::sqrt(uni(0, 1)); }, 20);
}

World Make(int scene) { return scene == 0 ? Spread() : scene == 1 ? Siege() : Pile(); }
const char* Name(int scene) { return scene == 0 ? "spread" : scene == 1 ? "siege" : "pile"; }

void Rebuild(GAME& g) { g.Rebuild_Unit_Grid(); }

void BM_Physics(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  const uint64_t builds_before = w.game->physics_cache->pairs.builds;
  const uint64_t refreshes_before = w.game->physics_cache->pairs.refreshes;
  const uint64_t grid_before = w.game->physics_cache->pass_grid.passes;
  for (auto _ : state) {
    state.PauseTiming();
    Tick_Chase(*w.game);
    state.ResumeTiming();
    w.game->PHYSICS();
  }
  // How often a tick gathered every candidate list again (1 = once), and
  // how many bodies gathered their own.
  const double ticks = static_cast<double>(state.iterations());
  state.counters["pair_builds_per_tick"] =
      static_cast<double>(w.game->physics_cache->pairs.builds - builds_before) / ticks;
  state.counters["refreshes_per_tick"] =
      static_cast<double>(w.game->physics_cache->pairs.refreshes - refreshes_before) / ticks;
  // Passes whose pairs came from a fresh grid (a pile's).
  state.counters["grid_passes_per_tick"] =
      static_cast<double>(w.game->physics_cache->pass_grid.passes - grid_before) / ticks;
}

// The same step walking its rows with the plain four-float lanes (what a
// processor without SSE2 runs), to see what the compiler makes of them.
void BM_Physics_Plain_Lanes(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  w.game->physics_cache->plain_lanes = true;
  for (auto _ : state) {
    state.PauseTiming();
    Tick_Chase(*w.game);
    state.ResumeTiming();
    w.game->PHYSICS();
  }
}

void BM_Physics_Plain_Loops(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    Tick_Chase(*w.game);
    state.ResumeTiming();
    physics_oracle::PHYSICS(*w.game);
  }
}

// Args 0 and 1 rebuild a standing crowd again and again (its cells stay in
// cache); 2 and 3 are the same scenes running, the chase, physics and vision
// of a tick between two rebuilds (untimed), as the rebuild meets the grid in
// play; 4 is 2 with the iron deposits a new map gets (one cell in 200).
void BM_Grid_Rebuild(benchmark::State& state) {
  const int scene = static_cast<int>(state.range(0)) % 2;
  const bool running = state.range(0) >= 2;
  const bool deposits = state.range(0) >= 4;
  World w = Make(scene);
  state.SetLabel(std::string(Name(scene)) + (running ? " running" : "") +
                 (deposits ? " deposits" : ""));
  GAME& g = *w.game;
  if (deposits) {
    std::mt19937 rng(7);
    const size_t goal = g.map_cells.size() / 200;
    while (g.sources_DATA.size() < goal) {
      const int cx = std::uniform_int_distribution<int>(0, g.map_Width - 1)(rng);
      const int cy = std::uniform_int_distribution<int>(0, g.map_Height - 1)(rng);
      if (!g.map(cx, cy).source) g.Create_Source(cx, cy, iron_R, 0, 0);
    }
  }
  Rebuild(g);
  double kept = 0;
  for (auto _ : state) {
    if (running) {
      state.PauseTiming();
      Tick_Chase(g);
      g.PHYSICS();
      g.VISION();
      g.build_Progress_Changed_Units.clear();  // the bars step's job in the game
      state.ResumeTiming();
    }
    Rebuild(g);
    kept += g.grid_cache->write_kept_lists;
  }
  // How many rebuilds left the lists that came out the same alone (1 = all).
  state.counters["kept_lists"] = kept / static_cast<double>(state.iterations());
}

void BM_Vision(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  Rebuild(*w.game);
  for (auto _ : state) w.game->VISION();
}

void BM_Search_Attack_Target(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  GAME& g = *w.game;
  Rebuild(g);
  for (auto _ : state) {
    // The search prunes the sight lists it reads; give it fresh ones.
    state.PauseTiming();
    g.VISION();
    g.attacking_Units.clear();
    state.ResumeTiming();
    g.SEARCH_Attack_Target();
  }
}

// All steps of this room in one tick, in pipeline order.
void BM_Tick_All_Steps(benchmark::State& state) {
  World w = Make(static_cast<int>(state.range(0)));
  state.SetLabel(Name(static_cast<int>(state.range(0))));
  GAME& g = *w.game;
  int tick = 0;
  for (auto _ : state) {
    g.PHYSICS();
    Rebuild(g);
    g.VISION();
    // What the hero saw last tick, as the game keeps it for the showing of
    // what comes into sight: left empty, everything he sees would be shown
    // anew every tick.
    g.my_VARS->objects_in_Vision_temp = g.my_VARS->objects_in_Vision;
    g.my_VARS->sources_in_Vision_temp = g.my_VARS->sources_in_Vision;
    if (++tick % 10 == 0)
      for (int i = static_cast<int>(g.melee_AI.size()) - 1; i >= 0; --i)
        g.Melee_AI_Search_Chasing_Target(g.melee_AI[i]);
    g.Melee_AI_Chasing_Target();
    g.SEARCH_Attack_Target();
    g.attacking_Units.clear();
    // The bars step empties this list every tick in the game; left to grow,
    // its once-only test would weigh on vision here alone.
    g.build_Progress_Changed_Units.clear();
  }
}

BENCHMARK(BM_Physics)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Physics_Plain_Lanes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Physics_Plain_Loops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Grid_Rebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// A fixed number of ticks, so that every run meets the crowd in the same places.
BENCHMARK(BM_Grid_Rebuild)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Vision)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Attack_Target)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick_All_Steps)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

BENCHMARK_MAIN();
