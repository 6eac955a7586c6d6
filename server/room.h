// One world room: who may join and under which nickname, a session and a
// mirror per connection, the world's tick, the snapshots and the notices.
// The room speaks to its connections through a small transport interface,
// so the same room runs over ENet in brumserv and in-process in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/multiplayer_service.h"
#include "server/client_mirror.h"
#include "server/server_world.h"

class Room_Transport {
 public:
  virtual ~Room_Transport() = default;
  virtual void Send(uint32_t peer, const Message& m) = 0;
  // A message of the table's unreliable forms: it may be lost or come late.
  // A transport without such a channel delivers it as Send does.
  virtual void Send_Unreliable(uint32_t peer, const Message& m) { Send(peer, m); }
  // Ends the connection once what was sent to it has been delivered.
  virtual void Close(uint32_t peer) = 0;
};

struct Room_Options {
  std::string room_type = "BRUMVALE";
  std::string room_id = "room1";
  std::string version = "0.0.2.2";
  size_t max_players = 64;
  // Requests a connection may send in one 100 ms tick; the rest are dropped,
  // and a connection over budget for `flood_ticks` ticks in a row is closed.
  int budget_per_tick = 40;
  int flood_ticks = 30;
  // Seconds between the snapshots that bring a mirror back in line.
  int snapshot_seconds = 30;
};

// The answer to a join: accepted, or refused with the service's code and a
// text the client shows.
struct Join_Verdict {
  bool accepted = false;
  Service_Error error;
};

class Server_Room {
 public:
  Server_Room(Server_World& world, Room_Transport& transport, const Room_Options& options,
              Console* console);

  // Decides a join from what the client sent: its room, type and join data
  // ("userId", "version") and its install token. On acceptance the peer has
  // a session; a nickname that is online already, or bound to another
  // install, is accepted by the service and then told "nb" and closed.
  Join_Verdict Join(uint32_t peer, const std::string& room_id, const std::string& room_type,
                    const String_Pairs& join_data, const std::string& token);
  // Called once the peer has been told it joined: sends "c", which starts
  // the client's loading, or "nb" and closes a busy nickname's connection.
  void Joined(uint32_t peer);
  // A message from a peer that matched the protocol table.
  void On_Message(uint32_t peer, const Message& m);
  // The peer left or its link timed out: its hero goes out of play.
  void On_Leave(uint32_t peer);
  // Asked before a packet of the peer is read: false when the peer has
  // spent this tick's budget (or is on its way out), so the packet is
  // dropped unread.
  bool Admit_Packet(uint32_t peer) const;
  // A packet of the peer was dropped unread or refused (malformed, not in
  // the table, over budget): it counts against the budget as a message
  // does, so a link sending junk is closed as a flooder is.
  void On_Dropped(uint32_t peer);

  // One fixed step of the world; after each of its 100 ms ticks, each loaded
  // client is sent what changed. True when the step ran a tick.
  bool Fixed_Step();
  // Sends each loaded client what changed, without a step of the world
  // (a world held still, a message handled since the last tick).
  void Send_Updates() { Tick(); }
  // Tells everyone the server stops for `seconds` (they show the saving
  // notice and reconnect after it) and closes their connections.
  void Announce_Stop(int32_t seconds);

  size_t Players_Online() const { return sessions_.size(); }
  // Nicknames and the hashes of the install tokens they are bound to, for
  // the world file.
  const std::map<std::string, std::string>& Bindings() const { return bindings_; }
  void Set_Bindings(std::map<std::string, std::string> b) { bindings_ = std::move(b); }

  struct Traffic {
    uint64_t messages_in = 0, messages_out = 0, dropped = 0, refused = 0;
  };
  const Traffic& Counters() const { return traffic_; }

  // The hash under which an install token is kept: the world file holds no
  // token in the clear.
  static std::string Token_Hash(const std::string& token);

 private:
  struct Session {
    std::string nick;
    Client_Mirror mirror;
    int sent_this_tick = 0;
    int flood_run = 0;
    bool closing = false;
    bool busy = false;        // joined under a nickname it may not use
    uint64_t heard_step = 0;  // the room's step of its last message (or its join)
  };

  Server_World& world_;
  Room_Transport& transport_;
  Room_Options options_;
  Console* console_;
  std::map<uint32_t, Session> sessions_;
  std::map<std::string, std::string> bindings_;  // nickname -> token hash
  World_Tick tick_;
  uint64_t steps_ = 0, ticks_ = 0;
  // The chat of the last two minutes, and when each player who left was
  // last heard: a player whose link dropped is told on his return what was
  // said since (a line he may have had already is told again rather than
  // lost).
  struct Said {
    uint64_t step;
    Message line;
  };
  std::deque<Said> said_;
  std::map<std::string, uint64_t> away_since_;
  void Remember_Said(const Message& line);
  void Forget_Old_Chat();
  void Tell_What_Was_Said(uint32_t peer, const std::string& nick);
  Traffic traffic_;

  void Send(uint32_t peer, const Message& m);
  void Send_All(const Message& m);
  void Close(uint32_t peer, Session& s);
  void Log(const std::string& line);
  void Tick();
};
