/*
 * Keeps the server's world between runs: a load fills the world, the random generator and the
 * room's nickname bindings from two files, and a save writes them back. The bindings are read only
 * once the snapshot and the generator's state have been accepted. A world file that cannot be used
 * is moved aside, since the next save writes to the same path. Outcomes go to the console as one
 * line each, with a bool for the caller.
 */
#include "server/world_file.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "save/save_files.h"
#include "save/snapshot.h"

namespace fs = std::filesystem;

std::string Default_World_Path() {
  fs::path base;
  // A variable that is set but empty counts as unset; with neither, the path is relative to the
  // working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".local" / "share";
  else
    base = ".";
  return (base / "brumvale" / "world.brumsave").string();
}

namespace {

// One "nickname<TAB>hash" line each; nicknames hold no control characters.
std::string Write_Bindings(const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [nick, hash] : b) out += nick + "\t" + hash + "\n";
  return out;
}

bool Read_Bindings(const std::string& text, std::map<std::string, std::string>& b) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    // The hash must be exactly 64 characters, and a line that starts with the tab has no nickname.
    // The npos test comes first because the length sum needs a real tab position.
    if (tab == std::string::npos || tab == 0 || line.size() - tab - 1 != 64) return false;
    b[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return true;
}

}  // namespace

bool World_File::Load(Server_World& world, Server_Room& room, Seeded_Random& random) {
  std::error_code ec;
  if (!fs::exists(path_, ec)) {
    Log("no world file at " + path_ + ": a new world");
    return true;
  }
  std::string error;
  std::optional<std::string> bytes = save::Read_File(path_, error);
  std::string why;
  if (!bytes) {
    why = error;
  } else {
    save::Snapshot_Extra extra;
    auto begin = std::chrono::steady_clock::now();
    why = world.Load_Snapshot(*bytes, extra);
    // A snapshot without a generator state is accepted, and the generator then keeps the state it
    // came with.
    if (why.empty() && !extra.random_state.empty() && !random.Set_State(extra.random_state))
      why = "its random generator's state is damaged";
    if (why.empty()) {
      std::map<std::string, std::string> bindings;
      std::string players_error;
      if (std::optional<std::string> text = save::Read_File(Bindings_Path(), players_error)) {
        if (!Read_Bindings(*text, bindings))
          Log("the players file " + Bindings_Path() + " is damaged: nicknames are free again");
      }
      // Reached without a players file too: the room then gets an empty map and the load still
      // succeeds.
      room.Set_Bindings(std::move(bindings));
      double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
              .count();
      Log("loaded the world from " + path_ + " (step " + std::to_string(world.Steps()) + ", " +
          std::to_string(world.Game().deactivated_Players_DATA.size()) + " players, " +
          std::to_string(static_cast<int>(ms)) + " ms)");
      return true;
    }
  }
  std::string kept = save::Keep_Bad_File(path_);
  Log("the world file " + path_ + " cannot be read (" + why + "); " +
      (kept.empty() ? std::string("it could not be moved aside") : "kept as " + kept) +
      "; a new world starts");
  // False means the unreadable file still stands at path_, where a Save would write over it.
  return !kept.empty();
}

bool World_File::Save(Server_World& world, const Server_Room& room, const Seeded_Random& random) {
  save::Snapshot_Extra extra;
  extra.random_state = random.State();
  extra.fixed_step = world.Steps();
  auto begin = std::chrono::steady_clock::now();
  // The snapshot is built whole in memory before either file is touched.
  std::string bytes = save::Write_Snapshot(world.Game(), extra);
  std::error_code ec;
  // The error code is not looked at: if the directory is still missing, the write below fails and
  // is reported there.
  fs::create_directories(fs::path(path_).parent_path(), ec);
  std::string error;
  // The players first: a world whose players file is one save older binds
  // no nickname wrongly, since bindings are only ever added.
  if (!save::Write_File_Atomic(Bindings_Path(), Write_Bindings(room.Bindings()), error) ||
      !save::Write_File_Atomic(path_, bytes, error)) {
    Log("could not save the world to " + path_ + ": " + error);
    return false;
  }
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  Log("saved the world (" + std::to_string(bytes.size() / 1024) + " KiB, " +
      std::to_string(static_cast<int>(ms)) + " ms)");
  return true;
}
