// The program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Program_Options {
  bool headless = false;
  std::optional<int> map;  // straight into an offline game on this map
  std::optional<unsigned long long> seed;
  std::optional<long> steps;  // run this many fixed steps, then stop
  std::string script;
  std::string dump;
  // A world snapshot written at the end of the run, and one to start from
  // (its map, its step count and its random state).
  std::string save, load;
  // Where offline missions are saved; empty: the user's data directory in a
  // window, no mission saves in a headless run.
  std::string save_dir;
  int width = 1280, height = 720;  // window or headless frame size
  // Online: join the server at HOST:PORT as the lobby's play button would,
  // under this nickname, then play the script.
  std::optional<std::string> connect;
  std::string nick;
  // Settings stored before the game starts: news_url, privacy_url,
  // ad_provider, volume, fullscreen, server.
  std::vector<std::pair<std::string, std::string>> settings;
  // Developer load: this many aliens put into the started game at once,
  // scattered over the map ("spread") or packed about the hero ("pile").
  enum class Crowd { none, spread, pile };
  Crowd crowd = Crowd::none;
  int crowd_count = 0;
  // Frame and tick times printed to stderr once a second.
  bool stats = false;
  bool help = false;
};

struct Options_Result {
  Program_Options options;
  std::string error;  // empty when the line was good
};

Options_Result Parse_Options(const std::vector<std::string>& args);
std::string Usage();
