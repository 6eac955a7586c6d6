// The server's world on disk: the world snapshot (the format offline save
// games use, away players included) in one file, and beside it the
// nicknames with the hashes of the install tokens they are bound to. Both
// are written atomically (a temporary file, flushed, renamed), so a kill at
// any moment leaves the last good pair whole.
#pragma once

#include <string>

#include "core/seeded_random.h"
#include "server/room.h"

// The world file in the user's data directory ($XDG_DATA_HOME or
// ~/.local/share, then brumvale/world.brumsave).
std::string Default_World_Path();

class World_File {
 public:
  World_File(std::string path, Console* console) : path_(std::move(path)), console_(console) {}

  const std::string& Path() const { return path_; }
  std::string Bindings_Path() const { return path_ + ".players"; }

  // Loads the world and the bindings when the file exists; every hero is
  // then away until his player joins. No file: a new world, true. A file
  // that cannot be read is kept aside under another name, with one line
  // saying why, and a new world starts; false only when even that fails.
  bool Load(Server_World& world, Server_Room& room, Seeded_Random& random);
  // Saves both; false, with one console line, when either could not be
  // written (the old files stay whole).
  bool Save(Server_World& world, const Server_Room& room, const Seeded_Random& random);

 private:
  std::string path_;
  Console* console_;
  void Log(const std::string& line) {
    if (console_) console_->Log(line);
  }
};
