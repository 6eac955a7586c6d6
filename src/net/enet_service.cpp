// The game's side of the room service over ENet: the address, the connect
// attempt with its deadline, the two handshake steps, the joined link, and
// the mapping of every way it can end onto the service's error codes.
#include "net/enet_service.h"

#include <enet/enet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "net/codec.h"
#include "net/room_packets.h"

namespace net {

// Drives one ENet link as a state machine, from name lookup through connect, authentication and
// join to a joined link. Authenticate_And_Join() stores the request and starts it; after that
// Poll() moves it on by servicing ENet, reading the lookup result and checking the deadline.
// Callbacks to the game are queued under the current attempt number and run at the end of Poll(),
// so raising that number silences the ones still waiting. The connection object handed to the game
// works directly on the service's stage and peer. Nothing progresses unless the caller keeps
// calling Poll().
bool Parse_Server_Address(std::string_view text, std::string* host, uint16_t* port,
                          std::string* why) {
  // A refusal leaves *host and *port untouched, since they are written only after the last check.
  // `why` may be null.
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return fail("no \":PORT\"");
  if (text.find(':', colon + 1) != std::string_view::npos) return fail("more than one ':'");
  std::string_view h = text.substr(0, colon), p = text.substr(colon + 1);
  if (h.empty()) return fail("no host before ':'");
  if (h.size() > 253) return fail("host name too long");
  for (char c : h) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-';
    if (!ok) return fail("the host has a character other than letters, digits, '.' and '-'");
  }
  if (h.front() == '-' || h.front() == '.') return fail("the host starts with '-' or '.'");
  if (p.empty()) return fail("no port after ':'");
  // The length cap keeps the sum below from overflowing: five digits reach 99999 at most, and the
  // last check then cuts that to 65535. Leading zeros count towards the five, so "00080" gives 80
  // and "000080" is refused.
  if (p.size() > 5) return fail("port out of range");
  uint32_t n = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return fail("the port is not a decimal number");
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n == 0 || n > 65535) return fail("port out of range");
  *host = std::string(h);
  *port = static_cast<uint16_t>(n);
  return true;
}

bool Enet_Startup() {
  static std::once_flag once;
  // The result of the first call is kept for the life of the process, so a failed start is not
  // tried again and later calls return the same false.
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

// ---- the connection the game holds ----

class Enet_Multiplayer_Service::Connection : public Multiplayer_Connection {
 public:
  explicit Connection(Enet_Multiplayer_Service* service) : service_(service) {}

  bool Connected() const override {
    return service_->stage_ == Stage::Joined && service_->peer_ != nullptr;
  }

  void Send(const Message& m) override {
    if (!Connected()) return;
    std::string why;
    std::vector<uint8_t> bytes;
    if (!Validate(m, Direction::To_Server, &why) || !Message_Packet(m, &bytes, &why)) {
      service_->Log("not sent: " + why);
      return;
    }
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds; on a negative result it is still
    // ours and has to be destroyed here.
    if (p && enet_peer_send(service_->peer_, 0, p) < 0) enet_packet_destroy(p);
  }

  void Disconnect() override {
    // Later, so that what was sent just before still reaches the server.
    if (service_->peer_) enet_peer_disconnect_later(service_->peer_, close_by_client);
    // Forgetting the peer makes the disconnect event that ENet reports later fail the `ours` test
    // in Poll(), so the game gets no on_disconnect for a link it closed itself. Raising attempt_
    // also drops messages already queued for it.
    service_->peer_ = nullptr;
    service_->resolving_.reset();
    service_->stage_ = Stage::Idle;
    ++service_->attempt_;
  }

 private:
  Enet_Multiplayer_Service* service_;
};

// ---- the service ----

Enet_Multiplayer_Service::Enet_Multiplayer_Service(std::string address)
    : Enet_Multiplayer_Service(std::move(address), Options{}) {}

Enet_Multiplayer_Service::Enet_Multiplayer_Service(std::string address, Options options)
    : address_(std::move(address)),
      options_(options),
      connection_(std::make_unique<Connection>(this)) {}

Enet_Multiplayer_Service::~Enet_Multiplayer_Service() {
  if (host_) {
    if (peer_) enet_peer_disconnect_now(peer_, close_by_client);
    // No Poll() will follow, so this is the last chance to send packets still queued on links that
    // Disconnect() left closing.
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }
}

void Enet_Multiplayer_Service::Log(std::string_view line) {
  if (log) {
    log(line);
  } else {
    std::fprintf(stderr, "net: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

void Enet_Multiplayer_Service::Run_Later(std::function<void()> f) {
  pending_.emplace_back(attempt_, std::move(f));
}

void Enet_Multiplayer_Service::Drop_Peer() {
  if (peer_) enet_peer_disconnect_now(peer_, close_by_client);
  peer_ = nullptr;
}

void Enet_Multiplayer_Service::Authenticate_And_Join(
    const std::string& game_id, const std::string& connection_id, const String_Pairs& auth_args,
    const std::string& room_id, const std::string& room_type, const String_Pairs& join_data,
    std::function<void(Multiplayer_Connection*)> joined,
    std::function<void(const Service_Error&)> auth_failed,
    std::function<void(const Service_Error&)> join_failed) {
  Drop_Peer();
  resolving_.reset();
  stage_ = Stage::Idle;
  // Must come before Start_Attempt(): a failure found there is queued at once and has to carry the
  // new number to be run. If the old attempt was 3, its queued callbacks are tagged 3 and are
  // skipped once attempt_ is 4.
  ++attempt_;
  game_id_ = game_id;
  connection_id_ = connection_id;
  auth_args_ = auth_args;
  room_id_ = room_id;
  room_type_ = room_type;
  join_data_ = join_data;
  joined_ = std::move(joined);
  auth_failed_ = std::move(auth_failed);
  join_failed_ = std::move(join_failed);
  Start_Attempt();
}

// ok and ip are plain fields guarded by done: the thread writes them first and then sets done with
// release, and Poll() reads them only after an acquire load has seen it true.
struct Enet_Multiplayer_Service::Resolve_Box {
  std::atomic<bool> done{false};
  bool ok = false;
  uint32_t ip = 0;
};

void Enet_Multiplayer_Service::Start_Attempt() {
  std::string host, why;
  if (!Parse_Server_Address(address_, &host, &port_, &why))
    return Fail(Stage::Connecting,
                {service_code::not_reachable, "Bad server address \"" + address_ + "\": " + why});
  if (!Enet_Startup())
    return Fail(Stage::Connecting, {service_code::not_reachable, "ENet did not start"});
  if (!host_) {
    // One slot for the link and a few for links still closing.
    host_ = enet_host_create(nullptr, 4, channel_count, 0, 0);
    if (!host_) return Fail(Stage::Connecting, {service_code::not_reachable, "No UDP socket"});
    // ENet 1.3.17 would hold up to 32 MiB for one peer's packets; ours are
    // far smaller, and a peer that says otherwise is not one of ours.
    host_->maximumPacketSize = max_packet_bytes + 16;
    host_->maximumWaitingData = 4 * max_packet_bytes;
  }
  // The deadline covers the name lookup and the connect together.
  deadline_ = Clock::now() + std::chrono::milliseconds(options_.connect_timeout_ms);
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, host.c_str()) == 0) return Connect_To(address.host);
  stage_ = Stage::Resolving;
  resolving_ = std::make_shared<Resolve_Box>();
  // The thread holds its own copy of the host name and a share of the box, and touches nothing of
  // the service. A new attempt or the end of the service can therefore let go of resolving_ while
  // the lookup runs; the late result is then never read.
  std::thread([box = resolving_, host] {
    ENetAddress a{};
    box->ok = enet_address_set_host(&a, host.c_str()) == 0;
    box->ip = a.host;
    box->done.store(true, std::memory_order_release);
  }).detach();
}

void Enet_Multiplayer_Service::Connect_To(uint32_t ip) {
  resolving_.reset();
  ENetAddress address{};
  address.host = ip;
  address.port = port_;
  peer_ = enet_host_connect(host_, &address, channel_count, 0);
  if (!peer_) return Fail(Stage::Connecting, {service_code::not_reachable, "No free link"});
  enet_peer_timeout(peer_, 0, options_.peer_timeout_min_ms, options_.peer_timeout_max_ms);
  stage_ = Stage::Connecting;
}

// Only a failure while joining goes to join_failed_; lookup, connect and authentication failures
// go to auth_failed_. `at` is passed in because Lost() has already reset stage_ by the time it
// calls. The callback is queued, so the game hears of it from Poll() even when the failure is
// found inside Authenticate_And_Join().
void Enet_Multiplayer_Service::Fail(Stage at, Service_Error e) {
  Drop_Peer();
  resolving_.reset();
  stage_ = Stage::Idle;
  auto& callback = at == Stage::Joining ? join_failed_ : auth_failed_;
  Run_Later([callback, e] {
    if (callback) callback(e);
  });
}

void Enet_Multiplayer_Service::Lost(uint32_t data) {
  Stage was = stage_;
  // ENet has already given up this peer, so it is cleared before Fail(), whose Drop_Peer() would
  // otherwise close it again.
  peer_ = nullptr;
  stage_ = Stage::Idle;
  if (was == Stage::Connecting)
    return Fail(was, {service_code::not_reachable, "No server answered at " + address_});
  Service_Error e;
  switch (data) {
    case close_timed_out:
      e = {service_code::timed_out, "The connection to the server timed out"};
      break;
    case close_refused:
      e = {service_code::refused, "The server refused the connection"};
      break;
    case close_protocol_error:
      e = {service_code::refused, "The server closed the connection: protocol error"};
      break;
    default:
      e = {service_code::closed_by_server, "The server closed the connection"};
      break;
  }
  if (was != Stage::Joined) return Fail(was, e);
  // attempt_ is not raised here, so messages queued before the loss are still delivered, in order,
  // ahead of on_disconnect.
  Run_Later([this, e] {
    if (connection_->on_disconnect) connection_->on_disconnect(e);
  });
}

void Enet_Multiplayer_Service::Handle_Packet(uint8_t channel, std::span<const uint8_t> bytes) {
  std::string why;
  switch (stage_) {
    case Stage::Authenticating:
    case Stage::Joining: {
      // The server answers on the reliable channel; anything else is not
      // an answer and is left unread.
      if (channel != reliable_channel)
        return Log("refused: a packet on channel " + std::to_string(channel) + " before the join");
      bool auth = stage_ == Stage::Authenticating;
      Verdict v;
      if (!Read_Answer(bytes, auth ? Packet_Kind::Auth_Answer : Packet_Kind::Join_Answer, &v, &why))
        return Fail(stage_, {service_code::refused, "Malformed answer from the server: " + why});
      if (!v.accepted) return Fail(stage_, v.error);
      if (auth) {
        std::vector<uint8_t> join = Join_Packet({room_id_, room_type_, join_data_});
        enet_peer_send(peer_, 0,
                       enet_packet_create(join.data(), join.size(), ENET_PACKET_FLAG_RELIABLE));
        stage_ = Stage::Joining;
        deadline_ = Clock::now() + std::chrono::milliseconds(options_.answer_timeout_ms);
      } else {
        stage_ = Stage::Joined;
        Run_Later([this] {
          if (joined_) joined_(connection_.get());
        });
      }
      return;
    }
    case Stage::Joined: {
      Message m;
      if (!Read_Message(bytes, Direction::To_Client, channel, &m, &why))
        return Log("refused: " + why);
      // on_message is looked up when the message is handed over: the game
      // sets it in `joined`, which may sit just ahead in the same batch.
      Run_Later([this, m = std::move(m)] {
        if (connection_->on_message) connection_->on_message(m);
      });
      return;
    }
    default:
      return;
  }
}

void Enet_Multiplayer_Service::Poll() {
  ENetEvent ev;
  while (host_ && enet_host_service(host_, &ev, 0) > 0) {
    // Links that Disconnect() left closing still raise events; those belong to no current attempt
    // and must not change the stage.
    bool ours = ev.peer == peer_ && peer_ != nullptr;
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        if (ours && stage_ == Stage::Connecting) {
          std::vector<uint8_t> auth =
              Auth_Packet({service_version, game_id_, connection_id_, auth_args_});
          enet_peer_send(peer_, 0,
                         enet_packet_create(auth.data(), auth.size(), ENET_PACKET_FLAG_RELIABLE));
          stage_ = Stage::Authenticating;
          deadline_ = Clock::now() + std::chrono::milliseconds(options_.answer_timeout_ms);
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (ours)
          Handle_Packet(ev.channelID,
                        std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength));
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (ours) Lost(ev.data);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  if (stage_ == Stage::Resolving && resolving_->done.load(std::memory_order_acquire)) {
    if (resolving_->ok) {
      Connect_To(resolving_->ip);
    } else {
      std::string host = address_.substr(0, address_.find(':'));
      Fail(Stage::Connecting,
           {service_code::not_reachable, "Unknown server host \"" + host + "\""});
    }
  }
  // Checked after the events, so an answer already waiting is taken even if the deadline has just
  // passed. With the default 5000 ms, a lookup of 3000 ms leaves 2000 ms for the connect, as
  // Connect_To() sets no new deadline.
  if (stage_ != Stage::Idle && stage_ != Stage::Joined && Clock::now() >= deadline_) {
    if (stage_ == Stage::Resolving || stage_ == Stage::Connecting)
      Fail(stage_, {service_code::not_reachable, "No server answered at " + address_});
    else
      Fail(stage_, {service_code::timed_out, "The server did not answer in time"});
  }
  // Run what was gathered; a callback may start a new attempt, after which
  // the old attempt's remaining callbacks are dropped.
  std::vector<std::pair<uint64_t, std::function<void()>>> batch;
  // The swap lets a callback queue more work without disturbing the loop; what it adds to pending_
  // waits for the next Poll().
  batch.swap(pending_);
  for (auto& [attempt, f] : batch)
    if (attempt == attempt_) f();
}

}  // namespace net
