// The server's side of the room service over ENet, without any game rules:
// it listens, runs each client through authenticate and join (asking the
// server's policy for the verdicts), then hands over each joined client's
// messages decoded and checked against the table, and sends to one client or
// all. Everything happens inside Poll() on the caller's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/message.h"
#include "net/room_packets.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace net {

// Each link gets its own number, never reused while the host runs (ENet's
// peer slots are): a late callback cannot reach the wrong client.
using Peer_Id = uint32_t;

// The most one unreliable packet may carry; ENet sends a larger one as
// reliable fragments without saying so. A "P" message (12 bytes of header
// and sequence, 9 a unit) fits 151 units.
inline constexpr size_t max_unreliable_bytes = 1372;

class Enet_Room_Host {
 public:
  struct Options {
    // Where to listen. The default is every interface; tests give 127.0.0.1.
    std::string bind_host = "0.0.0.0";
    uint16_t port = 0;  // 0: any free port (see Port())
    size_t max_peers = 128;
    // Links one address may hold at once; 0 leaves ENet's (no real) limit.
    // Load tests run many clients from 127.0.0.1, so the server chooses.
    size_t max_links_per_address = 0;
    // ENet's limits are per host and both ways: its packet limit must let
    // the largest message out, so what a client may send is checked here,
    // before decoding. The waiting limit bounds what one client can make the
    // host hold (ENet 1.3.17 sizes a fragmented packet from its first
    // fragment); both are far below ENet's 32 MiB defaults.
    size_t max_client_packet_bytes = 64 * 1024;
    size_t max_waiting_bytes = 1024 * 1024;
    // ENet's watch of a silent client: given up once a reliable packet has
    // waited 20 s for its acknowledgement. A link that loses a fifth of its
    // datagrams each way, or a phone's link through a handover, can keep
    // one packet's resends going past 10 s.
    uint32_t peer_timeout_min_ms = 5000;
    uint32_t peer_timeout_max_ms = 20000;
    // A client that has not joined this long after connecting is closed.
    uint32_t handshake_timeout_ms = 10000;
  };

  struct Callbacks {
    // The verdicts. A refusal is sent to the client with its code and text
    // and the link is closed after it. Neither may send: the client is not
    // joined until the join answer has gone out.
    std::function<Verdict(Peer_Id, const Auth_Request&)> on_auth;
    std::function<Verdict(Peer_Id, const Join_Request&)> on_join;
    // The join answer is on its way; the client may be sent to from here on.
    std::function<void(Peer_Id)> on_joined;
    // A joined client's message, checked against the table (To_Server).
    std::function<void(Peer_Id, const Message&)> on_message;
    // The per-link budget, asked before each message packet is decoded;
    // false drops it. Dropped and refused packets are reported to
    // on_dropped; closing an offender is the server's decision.
    std::function<bool(Peer_Id, size_t bytes)> budget;
    std::function<void(Peer_Id, const std::string& why)> on_dropped;
    // A link that on_auth was asked about has ended (timeout, the client
    // left, or a Close completed). `joined` says whether it had joined.
    std::function<void(Peer_Id, bool joined, uint32_t reason)> on_leave;
  };

  Enet_Room_Host() = default;
  Enet_Room_Host(const Enet_Room_Host&) = delete;
  Enet_Room_Host& operator=(const Enet_Room_Host&) = delete;
  ~Enet_Room_Host();

  bool Start(const Options& options, Callbacks callbacks, std::string* why);
  bool Running() const { return host_ != nullptr; }
  // The port bound, the chosen one when the options asked for 0.
  uint16_t Port() const { return port_; }

  // Services the links: waits up to wait_ms for the first event, then takes
  // every event that is ready, running the callbacks as it goes.
  void Poll(uint32_t wait_ms = 0);

  // Reliable and ordered, to one joined client or to all. False (nothing
  // sent) when the message does not match the table, is one of its
  // unreliable forms, or cannot be encoded, or the client is not joined.
  bool Send(Peer_Id peer, const Message& m, std::string* why = nullptr);
  bool Broadcast(const Message& m, std::string* why = nullptr);
  // Unreliable and sequenced on the second channel, for the table's
  // unreliable forms only (what the next one replaces: positions). False
  // for any other form, and when the packet would be over
  // max_unreliable_bytes.
  bool Send_Unreliable(Peer_Id peer, const Message& m, std::string* why = nullptr);

  // Closes after what is queued has been delivered (so an "f" or "nb" sent
  // just before arrives); on_leave follows when the client has gone.
  void Close(Peer_Id peer, uint32_t reason = close_by_server);
  // Closes every link, waits up to linger_ms for the clients to acknowledge,
  // then stops listening. Calls no callbacks.
  void Stop(uint32_t linger_ms = 0);

  bool Joined(Peer_Id peer) const;
  size_t Joined_Count() const;
  std::vector<Peer_Id> Joined_Peers() const;
  // "a.b.c.d:port" of the client, empty when unknown.
  std::string Peer_Address(Peer_Id peer) const;

 private:
  enum class Stage { Awaiting_Auth, Awaiting_Join, Joined, Closing };
  struct Link {
    ENetPeer* peer = nullptr;
    Stage stage = Stage::Awaiting_Auth;
    bool told = false;  // on_auth was asked, so on_leave is owed
    bool was_joined = false;
    uint32_t close_reason = close_by_server;
    std::chrono::steady_clock::time_point connected_at;
  };

  Link* Find(Peer_Id id);
  const Link* Find(Peer_Id id) const;
  void Receive(Peer_Id id, Link& link, uint8_t channel, std::span<const uint8_t> bytes);
  void Answer_And_Close(Link& link, Packet_Kind kind, const Verdict& v);
  void Drop(Peer_Id id, const std::string& why);
  // The joined link and the packet of m for it, or null with a reason (also
  // when m's form is not sent the way asked).
  Link* Packet_For(Peer_Id peer, const Message& m, bool unreliable, std::vector<uint8_t>* bytes,
                   std::string* why);
  bool Queue(Link& link, const std::vector<uint8_t>& bytes, uint32_t flags,
             uint8_t channel = reliable_channel);

  ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  Options options_;
  Callbacks callbacks_;
  Peer_Id next_id_ = 1;
  std::unordered_map<Peer_Id, Link> links_;
};

}  // namespace net
