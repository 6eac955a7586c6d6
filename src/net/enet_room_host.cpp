// The server's room host over ENet: links by number, the handshake's two
// verdicts, the checked delivery of messages, sending, and closing so that a
// last message still arrives.
#include "net/enet_room_host.h"

#include <enet/enet.h>

#include "net/codec.h"
#include "net/enet_service.h"

namespace net {

namespace {

// Enough events for one Poll: a flood cannot keep Poll from returning.
constexpr int max_events_per_poll = 4096;

// The id sits in the pointer value of peer->data itself, not in memory it points to, so there is
// nothing to allocate or free. A peer with null data gives 0, and numbering starts at 1.
Peer_Id Id_Of(const ENetPeer* peer) {
  return static_cast<Peer_Id>(reinterpret_cast<uintptr_t>(peer->data));
}

// The checked form of m to a client, sent the way asked: reliable forms
// reliably, unreliable ones unreliably, never the other way.
bool Form_For(const Message& m, bool unreliable, std::string* why) {
  const Message_Entry* e = Match(m, Direction::To_Client, why);
  if (!e) return false;
  if (e->unreliable == unreliable) return true;
  if (why)
    *why = "\"" + m.type + "\" is sent " + (e->unreliable ? "unreliably" : "reliably") + " only";
  return false;
}

}  // namespace

Enet_Room_Host::~Enet_Room_Host() { Stop(0); }

// host_ is set only once ENet has a listening socket, and each failure leaves it null, so Start
// may be tried again. Options and callbacks are kept only on success.
bool Enet_Room_Host::Start(const Options& options, Callbacks callbacks, std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (host_) return fail("already running");
  if (!Enet_Startup()) return fail("ENet did not start");
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, options.bind_host.c_str()) != 0)
    return fail("bad address to listen on: " + options.bind_host);
  address.port = options.port;
  host_ = enet_host_create(&address, options.max_peers, channel_count, 0, 0);
  if (!host_)
    return fail("cannot listen on " + options.bind_host + ":" + std::to_string(options.port));
  // enet_host_create fills in ENet's own limits, so these have to be set after it. ENet refuses to
  // send or take packets above maximumPacketSize.
  host_->maximumPacketSize = max_packet_bytes + 16;
  host_->maximumWaitingData = options.max_waiting_bytes;
  // Writing 0 into duplicatePeers would make ENet turn away every connection, so a 0 option leaves
  // the field alone.
  if (options.max_links_per_address) host_->duplicatePeers = options.max_links_per_address;
  // With port 0 the system picks one, and only the socket knows which, so it is read back.
  ENetAddress bound{};
  if (enet_socket_get_address(host_->socket, &bound) != 0) {
    enet_host_destroy(host_);
    host_ = nullptr;
    return fail("cannot read the bound port");
  }
  port_ = bound.port;
  options_ = options;
  callbacks_ = std::move(callbacks);
  return true;
}

// The pointer stays good while other links come and go, since unordered_map does not move its
// elements; erasing this link ends it.
Enet_Room_Host::Link* Enet_Room_Host::Find(Peer_Id id) {
  auto it = links_.find(id);
  return it == links_.end() ? nullptr : &it->second;
}

const Enet_Room_Host::Link* Enet_Room_Host::Find(Peer_Id id) const {
  auto it = links_.find(id);
  return it == links_.end() ? nullptr : &it->second;
}

// ENet copies the bytes, so the caller's buffer may go at once. A packet that was accepted belongs
// to ENet; a refused one must be freed here. True means queued, not delivered.
bool Enet_Room_Host::Queue(Link& link, const std::vector<uint8_t>& bytes, uint32_t flags,
                           uint8_t channel) {
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), flags);
  if (!p) return false;
  if (enet_peer_send(link.peer, channel, p) < 0) {
    enet_packet_destroy(p);
    return false;
  }
  return true;
}

// The order matters: once disconnect_later is called, ENet takes no more packets for the peer, so
// the answer is queued first. The link stays in links_ until the disconnect event arrives.
void Enet_Room_Host::Answer_And_Close(Link& link, Packet_Kind kind, const Verdict& v) {
  Queue(link, Answer_Packet(kind, v), ENET_PACKET_FLAG_RELIABLE);
  enet_peer_disconnect_later(link.peer, close_refused);
  link.stage = Stage::Closing;
  link.close_reason = close_refused;
}

void Enet_Room_Host::Drop(Peer_Id id, const std::string& why) {
  if (callbacks_.on_dropped) callbacks_.on_dropped(id, why);
}

// Runs one packet through the link's stage. During the handshake a bad packet ends the link, with
// a refusal in the kind of answer the client is waiting for; after the join a bad packet is only
// dropped and the link lives on.
void Enet_Room_Host::Receive(Peer_Id id, Link& link, uint8_t channel,
                             std::span<const uint8_t> bytes) {
  std::string why;
  // Packets may still arrive while a close is under way; they are ignored without a report to
  // on_dropped.
  if (link.stage == Stage::Closing) return;
  // The handshake goes reliably on the first channel, like everything a
  // client sends.
  if (channel != reliable_channel && link.stage != Stage::Joined)
    return Answer_And_Close(
        link,
        link.stage == Stage::Awaiting_Auth ? Packet_Kind::Auth_Answer : Packet_Kind::Join_Answer,
        Verdict::Refuse(service_code::refused, "Handshake on the wrong channel"));
  switch (link.stage) {
    case Stage::Closing:
      return;
    case Stage::Awaiting_Auth: {
      Auth_Request req;
      if (!Read_Auth(bytes, &req, &why))
        return Answer_And_Close(
            link, Packet_Kind::Auth_Answer,
            Verdict::Refuse(service_code::refused, "Malformed authentication: " + why));
      if (req.version != service_version)
        return Answer_And_Close(
            link, Packet_Kind::Auth_Answer,
            Verdict::Refuse(service_code::version_refused,
                            "Версия сервиса " + std::to_string(req.version) +
                                " не поддерживается (сервер: " + std::to_string(service_version) +
                                ")\nService version " + std::to_string(req.version) +
                                " is not supported (server: " + std::to_string(service_version) +
                                ")"));
      // Set only after the request has been read and its version accepted, so a client refused
      // before that brings no on_leave. It is set before the call so that a Close from inside
      // on_auth still brings one.
      link.told = true;
      Verdict v = callbacks_.on_auth ? callbacks_.on_auth(id, req) : Verdict::Accept();
      // Going on would queue an answer to a peer already closing and overwrite Closing with a
      // later stage.
      if (link.stage == Stage::Closing) return;  // the policy closed it itself
      if (!v.accepted) return Answer_And_Close(link, Packet_Kind::Auth_Answer, v);
      Queue(link, Answer_Packet(Packet_Kind::Auth_Answer, v), ENET_PACKET_FLAG_RELIABLE);
      link.stage = Stage::Awaiting_Join;
      return;
    }
    case Stage::Awaiting_Join: {
      Join_Request req;
      if (!Read_Join(bytes, &req, &why))
        return Answer_And_Close(link, Packet_Kind::Join_Answer,
                                Verdict::Refuse(service_code::refused, "Malformed join: " + why));
      Verdict v = callbacks_.on_join ? callbacks_.on_join(id, req) : Verdict::Accept();
      if (link.stage == Stage::Closing) return;
      if (!v.accepted) return Answer_And_Close(link, Packet_Kind::Join_Answer, v);
      Queue(link, Answer_Packet(Packet_Kind::Join_Answer, v), ENET_PACKET_FLAG_RELIABLE);
      // The stage changes after the answer is queued, so the answer goes ahead of any message, and
      // before on_joined, so that Send already works inside that callback.
      link.stage = Stage::Joined;
      // Kept apart from the stage, which will be Closing by the time on_leave needs to know.
      link.was_joined = true;
      if (callbacks_.on_joined) callbacks_.on_joined(id);
      return;
    }
    case Stage::Joined: {
      Packet_Kind kind;
      // The checks run from cheap to costly. With the default limit a packet of 65536 bytes goes
      // on to the budget, while one of 65537 is dropped without being charged to it.
      if (!Read_Kind(bytes, &kind) || kind != Packet_Kind::Message)
        return Drop(id, "not a message packet after the join");
      if (bytes.size() > options_.max_client_packet_bytes)
        return Drop(id, "packet of " + std::to_string(bytes.size()) + " bytes, at most " +
                            std::to_string(options_.max_client_packet_bytes));
      if (callbacks_.budget && !callbacks_.budget(id, bytes.size())) return Drop(id, "over budget");
      Message m;
      if (!Read_Message(bytes, Direction::To_Server, channel, &m, &why)) return Drop(id, why);
      if (callbacks_.on_message) callbacks_.on_message(id, m);
      return;
    }
  }
}

void Enet_Room_Host::Poll(uint32_t wait_ms) {
  if (!host_) return;
  ENetEvent ev;
  int got = enet_host_service(host_, &ev, wait_ms);
  for (int n = 0; got > 0 && n < max_events_per_poll; ++n) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        Peer_Id id = next_id_++;
        ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        // 0 keeps ENet's default retry limit. ENet resets these values whenever a peer slot is
        // reset, so they are set on each connect.
        enet_peer_timeout(ev.peer, 0, options_.peer_timeout_min_ms, options_.peer_timeout_max_ms);
        Link& link = links_[id];
        link.peer = ev.peer;
        link.connected_at = std::chrono::steady_clock::now();
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        if (Link* link = Find(Id_Of(ev.peer)))
          Receive(Id_Of(ev.peer), *link, ev.channelID,
                  std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength));
        // The span given to Receive points into this packet, so nothing may hold on to it past the
        // call. The packet is freed even when no link was found.
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        Peer_Id id = Id_Of(ev.peer);
        if (Link* link = Find(id)) {
          // Copied because the erase destroys the link. Erasing before on_leave means the callback
          // already finds the client gone: Joined is false and Send fails.
          Link gone = *link;
          links_.erase(id);
          ev.peer->data = nullptr;
          // A close begun here reports the reason it was given, such as close_timed_out; otherwise
          // it is the data that came with the disconnect event.
          uint32_t reason = gone.stage == Stage::Closing ? gone.close_reason : ev.data;
          if (gone.told && callbacks_.on_leave) callbacks_.on_leave(id, gone.was_joined, reason);
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    got = enet_host_service(host_, &ev, 0);
  }
  // A client that stalls in the handshake holds a slot; it gets a while, not
  // for ever.
  auto now = std::chrono::steady_clock::now();
  auto limit = std::chrono::milliseconds(options_.handshake_timeout_ms);
  // The time counts from the connect and is not restarted by authentication: at the default 10000
  // ms, a client accepted after 9 s has 1 s left to join. Close only marks the link, so the map
  // can be walked meanwhile.
  for (auto& [id, link] : links_)
    if ((link.stage == Stage::Awaiting_Auth || link.stage == Stage::Awaiting_Join) &&
        now - link.connected_at > limit)
      Close(id, close_timed_out);
  // Sends out what the callbacks and closes above have queued, instead of leaving it for the next
  // Poll.
  enet_host_flush(host_);
}

Enet_Room_Host::Link* Enet_Room_Host::Packet_For(Peer_Id peer, const Message& m, bool unreliable,
                                                 std::vector<uint8_t>* bytes, std::string* why) {
  Link* link = Find(peer);
  if (!link || link->stage != Stage::Joined) {
    if (why) *why = "not a joined client";
    return nullptr;
  }
  if (!Form_For(m, unreliable, why) || !Message_Packet(m, bytes, why)) return nullptr;
  return link;
}

bool Enet_Room_Host::Send(Peer_Id peer, const Message& m, std::string* why) {
  std::vector<uint8_t> bytes;
  Link* link = Packet_For(peer, m, false, &bytes, why);
  return link && Queue(*link, bytes, ENET_PACKET_FLAG_RELIABLE);
}

bool Enet_Room_Host::Send_Unreliable(Peer_Id peer, const Message& m, std::string* why) {
  std::vector<uint8_t> bytes;
  Link* link = Packet_For(peer, m, true, &bytes, why);
  if (!link) return false;
  // The limit itself still passes. A "P" message of 152 units takes 12 + 152 * 9 = 1380 bytes and
  // is refused.
  if (bytes.size() > max_unreliable_bytes) {
    if (why)
      *why = std::to_string(bytes.size()) + " bytes, unreliable packets stay under " +
             std::to_string(max_unreliable_bytes);
    return false;
  }
  // A client may connect with fewer channels than the host offers, and ENet refuses a send on a
  // channel the link lacks.
  if (link->peer->channelCount < channel_count) {
    if (why) *why = "the client's link has no unreliable channel";
    return false;
  }
  return Queue(*link, bytes, 0, unreliable_channel);
}

bool Enet_Room_Host::Broadcast(const Message& m, std::string* why) {
  if (!host_) return false;
  std::vector<uint8_t> bytes;
  if (!Form_For(m, false, why) || !Message_Packet(m, &bytes, why)) return false;
  // One packet for everyone: ENet counts its references and frees it after
  // the last client has it.
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!p) return false;
  for (auto& [id, link] : links_)
    if (link.stage == Stage::Joined) enet_peer_send(link.peer, 0, p);
  // No reference means no peer took the packet, for instance when nobody has joined, so ENet will
  // not free it. That still counts as success.
  if (p->referenceCount == 0) enet_packet_destroy(p);
  return true;
}

void Enet_Room_Host::Close(Peer_Id peer, uint32_t reason) {
  Link* link = Find(peer);
  // The first close wins: a second call with another reason changes nothing, and an unknown id is
  // ignored.
  if (!link || link->stage == Stage::Closing) return;
  enet_peer_disconnect_later(link->peer, reason);
  link->stage = Stage::Closing;
  link->close_reason = reason;
}

void Enet_Room_Host::Stop(uint32_t linger_ms) {
  if (!host_) return;
  // Without time to wait, tell every client now (disconnect_later would only
  // queue it, and the reset below would drop it unsent).
  for (auto& [id, link] : links_) {
    // disconnect_now sends its notice at once and raises no event, so those links are simply
    // forgotten below. With time to linger, links already closing are skipped and keep their own
    // reason.
    if (linger_ms == 0)
      enet_peer_disconnect_now(link.peer, close_server_stopping);
    else if (link.stage != Stage::Closing)
      enet_peer_disconnect_later(link.peer, close_server_stopping);
  }
  if (linger_ms == 0) links_.clear();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(linger_ms);
  ENetEvent ev;
  // Short waits of 10 ms let the deadline be checked often. Links leave the map as their
  // disconnects arrive, and late packets are freed unread.
  while (!links_.empty() && std::chrono::steady_clock::now() < until) {
    if (enet_host_service(host_, &ev, 10) <= 0) continue;
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      links_.erase(Id_Of(ev.peer));
    } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(ev.packet);
    }
  }
  // Whatever is still queued (a disconnect among it) goes out before the
  // stragglers are dropped.
  enet_host_flush(host_);
  for (auto& [id, link] : links_) enet_peer_disconnect_now(link.peer, close_server_stopping);
  links_.clear();
  // This frees the peers that the links point to, so the map has to be empty by now. next_id_ is
  // not reset, so a later Start goes on with fresh numbers.
  enet_host_destroy(host_);
  host_ = nullptr;
  port_ = 0;
}

bool Enet_Room_Host::Joined(Peer_Id peer) const {
  const Link* link = Find(peer);
  return link && link->stage == Stage::Joined;
}

size_t Enet_Room_Host::Joined_Count() const {
  size_t n = 0;
  for (const auto& [id, link] : links_) n += link.stage == Stage::Joined;
  return n;
}

// A copy of the ids, in no particular order, so the caller may close or send while walking it.
std::vector<Peer_Id> Enet_Room_Host::Joined_Peers() const {
  std::vector<Peer_Id> out;
  for (const auto& [id, link] : links_)
    if (link.stage == Stage::Joined) out.push_back(id);
  return out;
}

// Works at any stage while the link is in the map, but inside on_leave it returns empty, as the
// link has been erased by then.
std::string Enet_Room_Host::Peer_Address(Peer_Id peer) const {
  const Link* link = Find(peer);
  if (!link) return {};
  char ip[64] = {};
  if (enet_address_get_host_ip(&link->peer->address, ip, sizeof ip) != 0) return {};
  return std::string(ip) + ":" + std::to_string(link->peer->address.port);
}

}  // namespace net
