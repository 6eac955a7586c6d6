// The server's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Server_Options {
  uint16_t port = 27520;
  int32_t map = 0;  // 0 or 1: the open world
  uint64_t seed = 0;
  bool seed_given = false;
  std::string world_file;  // empty: the world file in the user's data directory
  size_t max_players = 64;
  // The game identifiers a client may authenticate with: the deployment's
  // release and test identifiers.
  std::vector<std::string> game_ids{"brumvale", "brumvale-test"};
  int64_t ad_token = 417730551923LL;
  int save_seconds = 60;
  int stop_notice_seconds = 20;  // what "f" announces on a graceful stop
  uint16_t health_port = 0;      // 0: no health answer
  bool help = false;
};

struct Server_Options_Result {
  Server_Options options;
  std::string error;  // empty when the line was good
};

Server_Options_Result Parse_Server_Options(const std::vector<std::string>& args);
std::string Server_Usage();
