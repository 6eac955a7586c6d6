// brumserv: the authoritative game server online players share. One world
// room over ENet, stepped at the game's fixed 0.02 s in real time, saved
// atomically every minute and on a graceful stop.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <thread>

#include "app/dump.h"
#include "core/seeded_random.h"
#include "server/enet_transport.h"
#include "server/health.h"
#include "server/server_options.h"
#include "server/world_file.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0, hold_requested = 0;
void On_Stop_Signal(int) { stop_requested = 1; }
void On_Hold_Signal(int) { hold_requested = 1; }

// One line a console entry, with the time of day, on standard output.
class Server_Console : public Console {
 public:
  void Log(std::string_view line) override {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::cout << stamp << " " << line << std::endl;
  }
};

// The 100 ms ticks' times of the last minute, summed up once a minute.
class Tick_Times {
 public:
  void Add(double ms) { ms_.push_back(ms); }
  std::string Summary() {
    if (ms_.empty()) return "no ticks";
    std::sort(ms_.begin(), ms_.end());
    auto at = [&](double q) { return ms_[std::min(ms_.size() - 1, size_t(q * ms_.size()))]; };
    char line[160];
    std::snprintf(line, sizeof line, "ticks %zu, median %.2f ms, 99th %.2f ms, worst %.2f ms",
                  ms_.size(), at(0.5), at(0.99), ms_.back());
    ms_.clear();
    return line;
  }

 private:
  std::vector<double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Server_Options_Result parsed = Parse_Server_Options(args);
  if (!parsed.error.empty()) {
    std::cerr << "brumserv: " << parsed.error << "\n" << Server_Usage();
    return 2;
  }
  const Server_Options& o = parsed.options;
  if (o.help) {
    std::cout << Server_Usage();
    return 0;
  }

  Server_Console console;
  uint64_t seed = o.seed_given ? o.seed : static_cast<uint64_t>(std::time(nullptr));
  Seeded_Random random(seed);
  Game_Services services;
  services.random = &random;
  services.console = &console;

  Server_World_Options wo;
  wo.map_code = o.map;
  wo.seed = seed;
  wo.ad_token = o.ad_token;
  Server_World world(wo, services);

  net::Enet_Room_Host host;
  Enet_Room_Transport transport(host, o.game_ids);
  Room_Options ro;
  ro.max_players = o.max_players;
  Server_Room room(world, transport, ro, &console);

  std::string world_path = o.world_file.empty() ? Default_World_Path() : o.world_file;
  World_File file(world_path, &console);
  if (!file.Load(world, room, random)) return 2;
  if (o.clock_hours >= 0 && world.Steps() == 0)
    world.Game().Set_Time(o.clock_hours, static_cast<float>(o.clock_minutes));

  net::Enet_Room_Host::Options ho;
  ho.port = o.port;
  ho.bind_host = o.bind;
  ho.max_peers = std::max<size_t>(o.max_players * 2, 16);
  std::string why;
  if (!host.Start(ho, transport.Callbacks(room, &console), &why)) {
    console.Log("cannot listen on port " + std::to_string(o.port) + ": " + why);
    return 1;
  }
  Health_Answer health;
  if (o.health_port && !health.Start(o.health_port, &why)) {
    console.Log("cannot answer health on port " + std::to_string(o.health_port) + ": " + why);
    return 1;
  }
  std::signal(SIGTERM, On_Stop_Signal);
  std::signal(SIGINT, On_Stop_Signal);
  std::signal(SIGUSR1, On_Hold_Signal);
  std::signal(SIGPIPE, SIG_IGN);
  console.Log("brumserv listening on port " + std::to_string(host.Port()) + ", map " +
              std::to_string(o.map) + ", world file " + world_path);

  using Clock = std::chrono::steady_clock;
  const auto step = std::chrono::milliseconds(20);
  auto next = Clock::now();
  auto last_save = Clock::now(), last_figures = Clock::now();
  // Every fixed step, and those that ran a 100 ms tick (the world's AI and
  // every client's sync) on their own.
  Tick_Times ticks, tick_steps;
  bool held = false;
  while (!stop_requested) {
    auto now = Clock::now();
    if (now < next) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      host.Poll(static_cast<uint32_t>(std::max<long long>(wait, 0)));
      health.Poll("ok players=" + std::to_string(room.Players_Online()) +
                  " steps=" + std::to_string(world.Steps()));
      continue;
    }
    host.Poll(0);
    for (int i = 0; i < o.speed && !held; ++i) {
      auto begin = Clock::now();
      bool ticked = room.Fixed_Step();
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      ticks.Add(ms);
      if (ticked) tick_steps.Add(ms);
      if ((o.steps && world.Steps() >= o.steps) || hold_requested) {
        held = true;
        console.Log("holding the world still at step " + std::to_string(world.Steps()));
        if (!o.dump_file.empty()) Write_World_Dump(world.Game(), o.dump_file);
      }
    }
    // A world held still still answers its clients, so their mirrors settle.
    if (held) room.Send_Updates();
    next += step;
    // A server that fell far behind (a stopped machine) does not race to
    // catch up.
    if (Clock::now() - next > std::chrono::seconds(1)) next = Clock::now();

    if (Clock::now() - last_save >= std::chrono::seconds(o.save_seconds)) {
      file.Save(world, room, random);
      last_save = Clock::now();
    }
    if (Clock::now() - last_figures >= std::chrono::minutes(1)) {
      const auto& c = room.Counters();
      console.Log(ticks.Summary() + "; 100 ms " + tick_steps.Summary() + "; " +
                  std::to_string(room.Players_Online()) + " online; messages in " +
                  std::to_string(c.messages_in) + ", out " + std::to_string(c.messages_out) +
                  ", dropped " + std::to_string(c.dropped));
      last_figures = Clock::now();
    }
  }

  // A graceful stop: everyone is told when to come back, the queued notices
  // go out, the world is saved, and only then the links close.
  // The figures of the part minute since the last line, so a short run has them too.
  console.Log(ticks.Summary() + "; 100 ms " + tick_steps.Summary() + " since the last figures");
  console.Log("stopping: telling " + std::to_string(room.Players_Online()) + " players");
  room.Announce_Stop(o.stop_notice_seconds);
  auto linger_end = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < linger_end) host.Poll(20);
  bool saved = file.Save(world, room, random);
  if (!held && !o.dump_file.empty() && !Write_World_Dump(world.Game(), o.dump_file)) {
    console.Log("could not write the dump " + o.dump_file);
    saved = false;
  }
  host.Stop(500);
  console.Log(saved ? "stopped" : "stopped without saving");
  return saved ? 0 : 1;
}
