// Offline save games: one file per mission in the user's data directory,
// written atomically. The program wires one of these into GAME's hooks: the
// missions window asks it for a mission's day and time and to continue it,
// the game asks it to save (every minute of play, when leaving, closing or
// going to the background) and to forget a mission that was won or lost.
// A file that cannot be read is kept beside under another name, reported in
// one console line and on screen, and the mission starts anew.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/game.h"

namespace save {

class Mission_Saves {
 public:
  // `random_state` and `set_random_state` reach the rules' generator, whose
  // state travels in the save.
  Mission_Saves(std::string dir, std::function<std::string()> random_state,
                std::function<bool(const std::string&)> set_random_state);

  // Sets the game's hooks to this object; it must outlive the game's use.
  void Attach(GAME& game);

  // The running offline mission to its file; false (with a console line)
  // when it could not be written. Nothing to save is not a failure.
  bool Save(GAME& game);
  void Remove(int map_code);
  // The mission's save, checked whole. A file that does not read is moved
  // aside and reported (last_problem) and the mission has no save.
  std::optional<GAME::Mission_Save_Info> Info(GAME& game, int map_code);
  // Arms the game to build its world from the mission's save.
  bool Continue(GAME& game, int map_code);

  std::string Path(int map_code) const;
  // The last unreadable file's report as the console got it (empty if none).
  std::string last_problem;
  // The fixed-step counter the program keeps, saved with the world.
  uint64_t fixed_steps = 0;

 private:
  std::string dir_;
  std::function<std::string()> random_state_;
  std::function<bool(const std::string&)> set_random_state_;
  // A bad file: kept aside, one console line, and the line for the screen.
  void Report_Unreadable(GAME& game, const std::string& path, const std::string& why);
};

}  // namespace save
