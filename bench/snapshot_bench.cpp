// The world snapshot's cost: writing, checking and loading one, for a
// mission map played for a while and for the open world with 5,000 aliens
// around the hero (the goal: a save within one 100 ms tick, so it can be
// taken without a hitch). The counters give the snapshot's size in bytes,
// as stored and unpacked.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "app/adapters.h"
#include "core/game.h"
#include "save/snapshot.h"

namespace {

struct World {
  Seeded_Random random{777};
  std::unique_ptr<GAME> game;
  explicit World(int map_code) {
    Game_Services s;
    s.random = &random;
    game = std::make_unique<GAME>(s);
    game->On_Scene_Entered("Game");
    game->map_Code = map_code;
    game->Play_Offline();
    game->On_Scene_Entered("Game1");
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) game->Fixed_Step(0.02f);
  }
};

// Mission 2 in its first night: its deposits, a base of 60 floors with 30
// walls and turrets on them, and 80 aliens climbing out around it.
World& Mission() {
  static World w = [] {
    World m(2);
    GAME& g = *m.game;
    m.Steps(11500);
    VARS* hero = g.my_VARS;
    int cx = static_cast<int>(hero->physics_Object->x / g.map_cell_size);
    int cy = static_cast<int>(hero->physics_Object->y / g.map_cell_size);
    auto at = [&](int x) { return (x + 0.5f) * g.map_cell_size; };
    for (int dx = -5; dx < 5; ++dx)
      for (int dy = -3; dy < 3; ++dy) {
        VARS* f = g.Spawn_Floor(0, at(cx + dx), at(cy + dy), floor_1, humans_Team, 1, hero->index,
                                hero, 0, 0);
        if (f) g.Finish_Building(f);
        if (f && (dx + dy) % 2 == 0) {
          int type = dy == -3 || dy == 2 ? wall_1 : turret_1;
          if (VARS* b = g.Spawn_Building(0, at(cx + dx), at(cy + dy), type, humans_Team, 1,
                                         hero->index, hero, 0, 0))
            g.Finish_Building(b);
        }
      }
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> spread(-8, 8);
    for (int i = 0; i < 80; ++i)
      g.Spawn_MOB(i % 2 ? slug_1 : raptor_1, 0, hero->physics_Object->x + spread(rng),
                  hero->physics_Object->y + spread(rng), false);
    m.Steps(500);
    return m;
  }();
  return w;
}

World& Crowd() {
  static World w = [] {
    World c(1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spread(-60, 60);
    const int types[] = {slug_1, slug_2, raptor_1, corrosid_1, arachnid_1};
    for (int i = 0; i < 5000; ++i)
      c.game->Spawn_MOB(types[i % 5], 0, c.game->map_center_X + spread(rng),
                        c.game->map_center_Y + spread(rng), false);
    c.Steps(50);
    return c;
  }();
  return w;
}

void Save(benchmark::State& state, World& w) {
  std::string bytes;
  for (auto _ : state) {
    bytes = save::Write_Snapshot(*w.game, {w.random.State(), 0});
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["unpacked"] = static_cast<double>(save::Snapshot_Payload(bytes).size());
  state.counters["units"] = static_cast<double>(w.game->all_Units_DATA.size());
}

void Check(benchmark::State& state, World& w) {
  const std::string bytes = save::Write_Snapshot(*w.game, {w.random.State(), 0});
  for (auto _ : state) benchmark::DoNotOptimize(save::Check_Snapshot(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_Save_Mission(benchmark::State& state) { Save(state, Mission()); }
void BM_Save_Open_World_5000_Aliens(benchmark::State& state) { Save(state, Crowd()); }
void BM_Check_Mission(benchmark::State& state) { Check(state, Mission()); }
void BM_Check_Open_World_5000_Aliens(benchmark::State& state) { Check(state, Crowd()); }

BENCHMARK(BM_Save_Mission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Open_World_5000_Aliens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Mission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Open_World_5000_Aliens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
