// The game's link to the room service over ENet: connect to the server's
// address, authenticate, create or join the room, then carry messages: all
// it sends and most it gets on one reliable ordered channel, the server's
// positions of units on the move on an unreliable one. Everything, callbacks included, happens
// inside Poll() on the main thread; no thread is started.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/multiplayer_service.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace net {

// Splits "HOST:PORT" strictly: a host name or dotted IPv4 address of letters,
// digits, dots and dashes, one colon, a decimal port 1 to 65535, nothing else
// (no spaces, no sign, no second colon). False with a reason otherwise.
bool Parse_Server_Address(std::string_view text, std::string* host, uint16_t* port,
                          std::string* why);

// Starts ENet once for the process (both sides call it; it is cheap after the
// first time). False when the library cannot start.
bool Enet_Startup();

class Enet_Multiplayer_Service : public Multiplayer_Service {
 public:
  struct Options {
    // How long the connect attempt waits for the server before it gives up
    // with service_code::not_reachable.
    uint32_t connect_timeout_ms = 5000;
    // How long each handshake answer may take (service_code::timed_out).
    uint32_t answer_timeout_ms = 5000;
    // ENet's own watch of a silent link: given up once a reliable packet has
    // waited 20 s for its acknowledgement (as the server does; a lossy link
    // can keep one packet's resends going past 10 s).
    uint32_t peer_timeout_min_ms = 5000;
    uint32_t peer_timeout_max_ms = 20000;
  };

  explicit Enet_Multiplayer_Service(std::string address);
  Enet_Multiplayer_Service(std::string address, Options options);
  ~Enet_Multiplayer_Service() override;

  // A new call drops whatever attempt or link came before it (its callbacks
  // are not called any more).
  void Authenticate_And_Join(const std::string& game_id, const std::string& connection_id,
                             const String_Pairs& auth_args, const std::string& room_id,
                             const std::string& room_type, const String_Pairs& join_data,
                             std::function<void(Multiplayer_Connection*)> joined,
                             std::function<void(const Service_Error&)> auth_failed,
                             std::function<void(const Service_Error&)> join_failed) override;
  void Poll() override;

  // Diagnostic lines (refused packets, dropped sends); stderr when unset.
  std::function<void(std::string_view)> log;

  const std::string& Address() const { return address_; }

 private:
  class Connection;
  enum class Stage { Idle, Resolving, Connecting, Authenticating, Joining, Joined };
  // A host name is looked up on a thread of its own (a slow name server must
  // not freeze the game); the thread fills the box and lets go of it.
  struct Resolve_Box;
  using Clock = std::chrono::steady_clock;

  void Start_Attempt();
  void Connect_To(uint32_t ip);
  void Fail(Stage at, Service_Error e);
  void Handle_Packet(uint8_t channel, std::span<const uint8_t> bytes);
  void Lost(uint32_t data);
  void Drop_Peer();
  void Log(std::string_view line);
  void Run_Later(std::function<void()> f);

  std::string address_;
  Options options_;
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  Stage stage_ = Stage::Idle;
  uint16_t port_ = 0;
  std::shared_ptr<Resolve_Box> resolving_;
  Clock::time_point deadline_{};
  // The one connection object; the game keeps a pointer to it across
  // attempts, so it lives as long as the service and is reused.
  std::unique_ptr<Connection> connection_;

  std::string game_id_, connection_id_, room_id_, room_type_;
  String_Pairs auth_args_, join_data_;
  std::function<void(Multiplayer_Connection*)> joined_;
  std::function<void(const Service_Error&)> auth_failed_, join_failed_;

  // Callbacks gathered while ENet is serviced and run after it, each tagged
  // with the attempt it belongs to, so that one which starts a new attempt
  // cannot be followed by stale ones of the old.
  uint64_t attempt_ = 0;
  std::vector<std::pair<uint64_t, std::function<void()>>> pending_;
  friend class Connection;
};

}  // namespace net
