// The server's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ads/rewards.h"

struct Server_Options {
  uint16_t port = 27520;  // 0: any free port (the log line names it)
  std::string bind = "0.0.0.0";
  int32_t map = 0;  // 0 or 1: the open world
  uint64_t seed = 0;
  bool seed_given = false;
  std::string world_file;  // empty: the world file in the user's data directory
  size_t max_players = 64;
  // The game identifiers a client may authenticate with: the deployment's
  // release and test identifiers.
  std::vector<std::string> game_ids{"brumvale", "brumvale-test"};
  int64_t ad_token = default_ad_token;
  int save_seconds = 60;
  int stop_notice_seconds = 20;  // what "f" announces on a graceful stop
  uint16_t health_port = 0;      // 0: no health answer
  // Fixed steps per 20 ms of real time: above 1 the world runs faster than
  // real time (tests and benchmarks; clients still play at real time).
  int speed = 1;
  std::string dump_file;  // the world as JSON when the server stops
  // For tests: after this many fixed steps the world holds still (the
  // network goes on, so the clients' mirrors settle on it) and the dump is
  // written. 0: the world never stops.
  uint64_t steps = 0;
  // The clock of a new world, hours and minutes (-1: the game's 06:00).
  int32_t clock_hours = -1, clock_minutes = 0;
  bool help = false;
};

struct Server_Options_Result {
  Server_Options options;
  std::string error;  // empty when the line was good
};

Server_Options_Result Parse_Server_Options(const std::vector<std::string>& args);
std::string Server_Usage();
