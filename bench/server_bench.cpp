// The server under load: the open world at night with 100 players and
// 2,000 aliens, each player's client a mirror fed by the room. One
// iteration is one 100 ms tick (five fixed steps and the sync after the
// tick), with a tenth of the players sending a request each tick. Reports
// the tick's time (median and 99th percentile, the world's steps and the
// sync apart), its share of one core, and the bytes each client is sent and
// sends per second; the bytes by message type go to stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

#include "core/seeded_random.h"
#include "net/room_packets.h"
#include "server/room.h"

namespace {

class Counting_Transport : public Room_Transport {
 public:
  uint64_t bytes = 0;
  std::map<std::string, uint64_t> by_type;
  void Send(uint32_t, const Message& m) override { Count(m); }
  void Close(uint32_t) override {}
  void Count(const Message& m) {
    std::vector<uint8_t> b;
    std::string why;
    if (!net::Message_Packet(m, &b, &why)) return;
    bytes += b.size();
    by_type[m.type] += b.size();
  }
};

class Quiet_Console : public Console {
 public:
  void Log(std::string_view) override {}
};

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

void BM_Night_100_Players_2000_Aliens(benchmark::State& state) {
  constexpr int players = 100, aliens = 2000;
  Seeded_Random random(5);
  Quiet_Console console;
  Counting_Transport down;
  Game_Services s;
  s.random = &random;
  s.console = &console;
  Server_World world(Server_World_Options{}, s);
  Server_Room room(world, down, Room_Options{}, &console);
  GAME& g = world.Game();
  g.Set_Time(22, 0);
  std::mt19937 rng(77);
  auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  // The players' bases about the centre within `reach` of it, and the
  // night's aliens over the ground around them: 120 puts a base a screen
  // or two from the next, 40 crowds everyone into a few screens.
  const float cx = g.map_center_X, cy = g.map_center_Y;
  const float reach = static_cast<float>(state.range(0));
  for (uint32_t p = 1; p <= players; ++p) {
    std::string nick = "bot" + std::to_string(p);
    room.Join(p, "room1", "BRUMVALE", {{"userId", nick}, {"version", "0.0.2.2"}}, nick);
    room.Joined(p);
    if (VARS* hero = world.Hero(nick); hero && hero->physics_Object) {
      Physics_Object* b = hero->physics_Object;
      b->x = b->x_temp = cx + uni(-reach, reach);
      b->y = b->y_temp = cy + uni(-reach, reach);
    }
  }
  for (int i = 0; i < aliens; ++i)
    g.Spawn_MOB(i % 2 ? slug_1 : raptor_1, 0, cx + uni(-reach - 20, reach + 20),
                cy + uni(-reach - 20, reach + 20), false);
  for (uint32_t p = 1; p <= players; ++p) room.On_Message(p, Message("L"));
  // Settle: the start data out of the way, the aliens on the move.
  for (int i = 0; i < 50; ++i) room.Fixed_Step();

  Counting_Transport up;
  down.bytes = 0;
  down.by_type.clear();
  std::vector<double> tick_ms, world_ms, sync_ms;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    // A tenth of the players turn or stop this tick.
    for (int k = 0; k < players / 10; ++k) {
      uint32_t p = 1 + rng() % players;
      Message m = rng() % 4 ? Message("m", uni(0, 360)) : Message("s");
      up.Count(m);
      room.On_Message(p, m);
    }
    double w = 0, sy = 0;
    auto begin = Clock::now();
    for (int step = 0; step < 5; ++step) {
      auto t0 = Clock::now();
      bool tick = world.Fixed_Step();
      auto t1 = Clock::now();
      if (tick) room.Send_Updates();
      auto t2 = Clock::now();
      w += std::chrono::duration<double, std::milli>(t1 - t0).count();
      sy += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    tick_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    world_ms.push_back(w);
    sync_ms.push_back(sy);
  }
  const double seconds = 0.1 * static_cast<double>(tick_ms.size());
  state.counters["tick_median_ms"] = Quantile(tick_ms, 0.5);
  state.counters["tick_p99_ms"] = Quantile(tick_ms, 0.99);
  state.counters["world_median_ms"] = Quantile(world_ms, 0.5);
  state.counters["sync_median_ms"] = Quantile(sync_ms, 0.5);
  state.counters["core_share"] = Quantile(tick_ms, 0.5) / 100.0;
  state.counters["down_Bps_per_client"] = static_cast<double>(down.bytes) / seconds / players;
  state.counters["up_Bps_per_client"] = static_cast<double>(up.bytes) / seconds / players;
  state.counters["aliens_alive"] = static_cast<double>(g.all_Units_DATA.size() - players);
  std::vector<std::pair<uint64_t, std::string>> types;
  for (const auto& [t, b] : down.by_type) types.push_back({b, t});
  std::sort(types.rbegin(), types.rend());
  std::fprintf(stderr, "bytes down by type, per client per second:");
  for (size_t i = 0; i < std::min<size_t>(types.size(), 8); ++i)
    std::fprintf(stderr, " \"%s\" %.0f", types[i].second.c_str(),
                 static_cast<double>(types[i].first) / seconds / players);
  std::fprintf(stderr, "\n");
}
BENCHMARK(BM_Night_100_Players_2000_Aliens)
    ->Arg(120)
    ->Arg(40)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
