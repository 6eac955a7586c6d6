// A client written by hand on ENet, for the tests of hostile clients: it
// joins as the game does and then sends whatever bytes a test gives it,
// well-formed or not, and keeps every message the server sent back.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/codec.h"
#include "net/enet_service.h"
#include "net/room_packets.h"

// Speaks the room's packet protocol over a bare ENet host, with no game behind it. Join comes
// first: it connects, sends the auth packet, waits for an answer, sends the join packet and waits
// for "c". Events are read only inside Service, which the waiting calls run, so Got, Received and
// Closed tell the state as of the last one. A packet that cannot be read as a message for a client
// is dropped without a sign to the test.
class Raw_Client {
 public:
  // ENet must be initialised before a host is made. The host has room for one peer and no
  // bandwidth limit; if it is null, Join returns false.
  Raw_Client() {
    net::Enet_Startup();
    host_ = enet_host_create(nullptr, 1, net::channel_count, 0, 0);
  }
  ~Raw_Client() {
    // The peer lives in the host's memory, so it goes first. A reset sends no notice: the server
    // is left to time the link out.
    if (peer_) enet_peer_reset(peer_);
    if (host_) enet_host_destroy(host_);
  }
  Raw_Client(const Raw_Client&) = delete;
  Raw_Client& operator=(const Raw_Client&) = delete;

  // Connects to 127.0.0.1:port and joins room1 under `nick`; true once the
  // server said "c".
  bool Join(int port, const std::string& nick, double seconds = 10) {
    if (!host_) return false;
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    peer_ = enet_host_connect(host_, &a, net::channel_count, 0);
    // Each of the three waits has the full time, so with the default 10 a failing Join can take 30
    // seconds.
    if (!peer_ || !Service_Until([&] { return connected_; }, seconds)) return false;
    net::Auth_Request auth;
    auth.game_id = "brumvale-test";
    auth.connection_id = "public";
    auth.args = {{"userId", nick}, {"token", "raw-" + nick}};
    Send_Bytes(net::Auth_Packet(auth));
    // Any packet that is not a Message counts as an answer, a refusal too; a refused client fails
    // at the last wait, for want of "c".
    if (!Service_Until([&] { return answers_ >= 1; }, seconds)) return false;
    net::Join_Request join{"room1", "BRUMVALE", {{"userId", nick}, {"version", "0.0.2.2"}}};
    Send_Bytes(net::Join_Packet(join));
    return Service_Until([&] { return Got("c") > 0; }, seconds);
  }

  void Send_Bytes(const std::vector<uint8_t>& bytes, bool reliable = true,
                  uint8_t channel = net::reliable_channel) {
    if (!peer_ || closed_) return;
    ENetPacket* p =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet owns the packet once it is queued; if the send fails it is still ours to free.
    if (enet_peer_send(peer_, channel, p) < 0) enet_packet_destroy(p);
  }
  void Send(const Message& m) {
    std::vector<uint8_t> bytes;
    std::string why;
    // A message that cannot be encoded is silently not sent; malformed bytes go through
    // Send_Bytes.
    if (net::Message_Packet(m, &bytes, &why)) Send_Bytes(bytes);
  }

  // Services the link for `seconds`, or until `done` holds.
  template <class F>
  bool Service_Until(F done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      Service(10);
    }
    // Asked once more, as the last Service may have brought what was awaited.
    return done();
  }
  void Service_For(double seconds) {
    Service_Until([] { return false; }, seconds);
  }

  size_t Got(const std::string& type) const {
    size_t n = 0;
    for (const Message& m : received_) n += m.type == type;
    return n;
  }
  const std::vector<Message>& Received() const { return received_; }
  bool Closed() const { return closed_; }

 private:
  void Service(uint32_t wait_ms) {
    if (!host_) return;
    ENetEvent e;
    while (enet_host_service(host_, &e, wait_ms) > 0) {
      // Only the first event is waited for; the rest of the queue is drained without delay.
      wait_ms = 0;
      if (e.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        closed_ = true;
        // ENet has already reset the peer, so neither the destructor nor a send may use it again.
        peer_ = nullptr;
      }
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        std::span<const uint8_t> bytes(e.packet->data, e.packet->dataLength);
        net::Packet_Kind kind;
        if (net::Read_Kind(bytes, &kind)) {
          if (kind == net::Packet_Kind::Message) {
            Message m;
            std::string why;
            if (net::Read_Message(bytes, net::Direction::To_Client, e.channelID, &m, &why))
              received_.push_back(std::move(m));
          } else {
            ++answers_;
          }
        }
        // A received packet is ours to free, and only now, since bytes points into it.
        enet_packet_destroy(e.packet);
      }
    }
  }

  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false, closed_ = false;
  int answers_ = 0;
  std::vector<Message> received_;
};
