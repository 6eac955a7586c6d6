// The client side of the hosted room-based multiplayer service: authenticate,
// create or join a room, send typed messages, receive them through a
// callback. The game only ever talks to this interface; net/ supplies the
// real link and tests supply a recording fake.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "net/message.h"

using String_Pairs = std::vector<std::pair<std::string, std::string>>;

struct Service_Error {
  int code = 0;
  std::string text;
};

// The service's error codes. The room codes are the hosted service's own and
// the client's texts depend on them; the rest are ours, above them.
namespace service_code {
constexpr int unknown_room_type = 16;
constexpr int unknown_room = 17;
constexpr int missing_room_id = 18;
constexpr int version_refused = 101;  // the server speaks another protocol version
constexpr int not_reachable = 102;    // no server answered at the address
constexpr int timed_out = 103;        // the link went silent
constexpr int refused = 104;          // authentication refused (unknown game, bad arguments)
constexpr int room_full = 105;
constexpr int nickname_taken = 106;
constexpr int closed_by_server = 107;  // the server ended a joined link on purpose
}  // namespace service_code

class Multiplayer_Connection {
 public:
  virtual ~Multiplayer_Connection() = default;
  virtual bool Connected() const = 0;
  virtual void Send(const Message& m) = 0;
  virtual void Disconnect() = 0;
  // Called for every received message. The game's handler only appends to
  // GAME::msgList; a link that receives on another thread must hand over
  // safely (the fixed step drains on the main thread).
  std::function<void(const Message&)> on_message;
  std::function<void(const Service_Error&)> on_disconnect;
};

class Multiplayer_Service {
 public:
  virtual ~Multiplayer_Service() = default;
  // Authenticates and, on success, calls `joined` with a connection that has
  // created or joined `room_id`. An authentication that fails calls
  // `auth_failed`; a join refused after a good authentication calls
  // `join_failed` (the client words the two differently).
  virtual void Authenticate_And_Join(const std::string& game_id, const std::string& connection_id,
                                     const String_Pairs& auth_args, const std::string& room_id,
                                     const std::string& room_type, const String_Pairs& join_data,
                                     std::function<void(Multiplayer_Connection*)> joined,
                                     std::function<void(const Service_Error&)> auth_failed,
                                     std::function<void(const Service_Error&)> join_failed) = 0;
  // Lets the link do its work (poll sockets, run callbacks) on the main thread.
  virtual void Poll() {}
};
