// The shared open world of the server: one GAME run authoritatively with a
// hero per player. Every request a client sends becomes the same operation
// that offline play calls for the local hero, always on behalf of the hero of
// the player who sent it; nothing a message names (a user id, a position, a
// team) is taken on trust.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/game.h"
#include "save/snapshot.h"

struct Server_World_Options {
  int32_t map_code = 0;  // 0 or 1: the open world
  uint64_t seed = 1;
  int64_t ad_token = 0;  // the token the client sends with a watched advert
};

// What a client request makes the world say: a reply to the sender, a line
// for everyone in the room, or the end of the sender's connection.
struct Request_Outcome {
  std::vector<Message> to_sender;
  std::vector<Message> to_room;
  bool close_sender = false;
  std::string refusal;  // why the request did nothing, for the log; empty when it acted
};

class Server_World {
 public:
  Server_World(const Server_World_Options& options, Game_Services services);
  ~Server_World();
  Server_World(const Server_World&) = delete;
  Server_World& operator=(const Server_World&) = delete;

  GAME& Game() { return *game_; }
  const GAME& Game() const { return *game_; }

  // Brings the player's hero into play: the one he left behind, whole, or a
  // new one at the map centre with what an offline hero starts with.
  VARS* Join(const std::string& nick);
  // Takes the hero out of play, keeping it, its inventory, level and base
  // for the player's return. The base stays standing.
  void Leave(const std::string& nick);
  // The hero of a player in play, or null.
  VARS* Hero(const std::string& nick) const;
  // The hero of a player who is away, or null.
  VARS* Away_Hero(const std::string& nick) const;

  // Acts on one client message that already matched the protocol table,
  // for the hero of `nick`.
  Request_Outcome Handle(const std::string& nick, const Message& m);

  // Replaces the world with a saved one (the world file's snapshot): every
  // hero in it is away until his player joins. "" when it loaded; else why
  // not, and the world is as it was.
  std::string Load_Snapshot(std::string_view bytes, save::Snapshot_Extra& extra);

  // One fixed step of 0.02 s; true when the world's 100 ms pipeline ran in
  // it, so what changed can go out right after.
  bool Fixed_Step();
  uint64_t Steps() const { return steps_; }

  // The longest chat line the room passes on, in characters.
  static constexpr size_t chat_limit = 200;

 private:
  std::unique_ptr<GAME> game_;
  Game_Services services_;
  Server_World_Options options_;
  uint64_t steps_ = 0;
  // Per player: the booster chosen with "ad", waiting for its finished
  // advert; 0 when none is pending.
  std::map<std::string, int32_t> pending_advert_;
  // Per player: the step of the last chat line passed on.
  std::map<std::string, uint64_t> last_chat_step_;
  // Heroes whose walk ended since the last step: they stand still.
  std::set<VARS*> stopped_;

  void Take_Out_of_Play(VARS* hero);
  void Put_Back_in_Play(VARS* hero);
};
