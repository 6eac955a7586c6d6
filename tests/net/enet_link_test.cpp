// The room service over a real ENet link on 127.0.0.1: the game's side
// against a room host in the same process (a small policy stands in for the
// server), both polled from the test's thread. Every host binds port 0.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "net/codec.h"
#include "net/enet_room_host.h"
#include "net/enet_service.h"
#include "net/room_packets.h"

using net::Direction;
using net::Peer_Id;

namespace {

using Clock = std::chrono::steady_clock;

// Rules of a server as far as the link is concerned: the game identifier,
// the room, the version.
net::Verdict Auth_Policy(const net::Auth_Request& r) {
  // The game is judged before the connection, so a request wrong in both gets the game's text. The
  // other arguments play no part in the verdict.
  if (r.game_id != "test-game") return net::Verdict::Refuse(service_code::refused, "Unknown game");
  if (r.connection_id != "public")
    return net::Verdict::Refuse(service_code::refused, "Unknown connection");
  return net::Verdict::Accept();
}

// The order decides the code when several things are wrong. The empty id must be tested before the
// comparison with "room1", or it would be refused as an unknown room with 17 instead of 18.
net::Verdict Join_Policy(const net::Join_Request& r) {
  if (r.room_type != "BRUMVALE") return net::Verdict::Refuse(16, "Unknown room type");
  if (r.room_id.empty()) return net::Verdict::Refuse(18, "Missing room id");
  if (r.room_id != "room1") return net::Verdict::Refuse(17, "Unknown room");
  if (net::Pair_Value(r.join_data, "version") != "0.0.2.2")
    return net::Verdict::Refuse(service_code::version_refused,
                                "Нужна версия 0.0.2.2\nVersion 0.0.2.2 needed");
  return net::Verdict::Accept();
}

// A room host whose callbacks write what happened into plain vectors for the tests to compare. The
// callbacks capture this, so the object must stay at its address while the host can call them.
struct Test_Server {
  net::Enet_Room_Host host;
  std::vector<std::pair<Peer_Id, Message>> received;
  std::vector<std::string> dropped;
  // The peer, and whether it had joined by the time it left.
  std::vector<std::pair<Peer_Id, bool>> left;
  std::vector<net::Auth_Request> auths;
  // Left empty it allows everything; a test sets it to limit what a client may send.
  std::function<bool(Peer_Id, size_t)> budget;

  explicit Test_Server(net::Enet_Room_Host::Options o = {}) {
    // The address and port are overwritten whatever the caller passed; the other options, such as
    // the handshake timeout, are kept.
    o.bind_host = "127.0.0.1";
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    // Address() therefore asks the host for the real port.
    o.port = 0;
    net::Enet_Room_Host::Callbacks cb;
    cb.on_auth = [this](Peer_Id, const net::Auth_Request& r) {
      auths.push_back(r);
      return Auth_Policy(r);
    };
    cb.on_join = [](Peer_Id, const net::Join_Request& r) { return Join_Policy(r); };
    // The greeting gives the tests something to wait for: a client that has received "c" is known
    // to have joined.
    cb.on_joined = [this](Peer_Id p) { EXPECT_TRUE(host.Send(p, Message("c"))); };
    cb.on_message = [this](Peer_Id p, const Message& m) { received.emplace_back(p, m); };
    cb.on_dropped = [this](Peer_Id, const std::string& why) { dropped.push_back(why); };
    cb.on_leave = [this](Peer_Id p, bool joined, uint32_t) { left.emplace_back(p, joined); };
    cb.budget = [this](Peer_Id p, size_t n) { return !budget || budget(p, n); };
    std::string why;
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(host.Start(o, std::move(cb), &why)) << why;
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(host.Port()); }
};

// What the game's side saw, in order.
struct Client_Log {
  // Set at the join and never freed here. It stays null when the attempt is refused, which the
  // refusal test checks.
  Multiplayer_Connection* connection = nullptr;
  std::optional<Service_Error> auth_failed, join_failed, disconnected;
  std::vector<Message> messages;
  std::vector<std::string> order;  // "joined", "message <type>", "disconnect"
};

// The defaults are exactly what both policies accept, so a test names just the argument it wants
// refused. All the callbacks keep a reference to log, so it has to exist for as long as the
// service is polled.
void Join(net::Enet_Multiplayer_Service& s, Client_Log& log, std::string room_id = "room1",
          std::string room_type = "BRUMVALE", std::string version = "0.0.2.2",
          std::string game_id = "test-game") {
  s.Authenticate_And_Join(
      game_id, "public", {{"userId", "Вася"}}, room_id, room_type,
      {{"userId", "Вася"}, {"version", version}},
      [&log](Multiplayer_Connection* c) {
        log.connection = c;
        log.order.push_back("joined");
        // Set inside the joined callback, before control returns to the service, so that the "c"
        // following close behind the join is not missed.
        c->on_message = [&log](const Message& m) {
          log.messages.push_back(m);
          log.order.push_back("message " + m.type);
        };
        c->on_disconnect = [&log](const Service_Error& e) {
          log.disconnected = e;
          log.order.push_back("disconnect");
        };
      },
      [&log](const Service_Error& e) { log.auth_failed = e; },
      [&log](const Service_Error& e) { log.join_failed = e; });
}

// Polls both sides until `done` holds or `ms` have passed.
bool Pump(net::Enet_Multiplayer_Service& client, net::Enet_Room_Host* host,
          const std::function<bool()>& done, int ms = 3000) {
  // Neither side has a thread of its own here, so each round has to poll both or the handshake
  // would stand still. The result is false when the time runs out, which the callers turn into a
  // failure.
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    client.Poll();
    if (host)
      host->Poll(1);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Checked after both sides have been polled, so a condition met in this round ends the wait at
    // once.
    if (done()) return true;
  }
  return done();
}

net::Enet_Multiplayer_Service::Options Quick() {
  net::Enet_Multiplayer_Service::Options o;
  // Short, so that the tests which wait for a failure end quickly. The lower bound of 350 ms in
  // the test without a server depends on this value.
  o.connect_timeout_ms = 400;
  o.answer_timeout_ms = 400;
  // Short enough for the silent-server case, long enough that a busy
  // machine's pause is not taken for a dead link.
  o.peer_timeout_min_ms = 1000;
  // Has to stay well below the 4000 ms for which the silent-server case waits.
  o.peer_timeout_max_ms = 2000;
  return o;
}

// A client of `server` that has joined and been greeted with "c".
struct Joined_Client {
  // The tests unpack this struct with auto& [client, log], so the number and order of its members
  // matter: a third member would stop those lines from compiling.
  net::Enet_Multiplayer_Service service;
  Client_Log log;
  explicit Joined_Client(Test_Server& server) : service(server.Address(), Quick()) {}
  // Separate from the constructor so that a test can ASSERT on the result. The first message is
  // the greeting, so once it is there the join is complete on both sides.
  bool Join_And_Wait(Test_Server& server) {
    Join(service, log);
    return Pump(service, &server.host, [&] { return !log.messages.empty(); });
  }
};

}  // namespace

TEST(EnetLink, AuthenticatesJoinsAndCarriesMessagesBothWays) {
  Test_Server server;
  // Uses the service's default options, unlike most clients below, which take the short timeouts
  // of Quick().
  net::Enet_Multiplayer_Service client(server.Address());
  std::vector<std::string> client_lines;
  client.log = [&](std::string_view l) { client_lines.emplace_back(l); };
  Client_Log log;
  Join(client, log);
  ASSERT_TRUE(Pump(client, &server.host, [&] { return !log.messages.empty(); })) << "no \"c\"";
  ASSERT_NE(log.connection, nullptr);
  EXPECT_TRUE(log.connection->Connected());
  EXPECT_EQ(log.order, (std::vector<std::string>{"joined", "message c"}))
      << "\"c\" sent at the join arrives after the join itself";
  ASSERT_EQ(server.auths.size(), 1u);
  EXPECT_EQ(net::Pair_Value(server.auths[0].args, "userId"), "Вася");

  // Client to server, in order, on the one reliable channel.
  log.connection->Send(Message("L"));
  log.connection->Send(Message("h", std::string("Привет, строим у шахты")));
  log.connection->Send(Message("i", 7u, 9u));
  // One that does not match the table never leaves the client.
  log.connection->Send(Message("m", std::string("north")));
  // Waits for three messages although four were handed to Send. The line that the client logged,
  // checked below, shows that the fourth was stopped on this side and why.
  ASSERT_TRUE(Pump(client, &server.host, [&] { return server.received.size() >= 3; }));
  ASSERT_EQ(server.received.size(), 3u);
  EXPECT_EQ(server.received[0].second, Message("L"));
  EXPECT_EQ(server.received[1].second, Message("h", std::string("Привет, строим у шахты")));
  EXPECT_EQ(server.received[2].second, Message("i", 7u, 9u));
  ASSERT_EQ(client_lines.size(), 1u);
  EXPECT_NE(client_lines[0].find("value 0 (moving_Angle) is string"), std::string::npos)
      << client_lines[0];

  // Server to client: to one, to all, and unreliable positions.
  Peer_Id peer = server.received[0].first;
  EXPECT_TRUE(server.host.Send(peer, Message("", 7u, 1.5f, 2.5f, 9u, 3.f, 4.f, 11u)));
  EXPECT_TRUE(server.host.Broadcast(Message("h", std::string("Вася"), std::string("Привет"))));
  // The packed form of positions, which travels unreliably. It is used again below to show that
  // Send and Broadcast both refuse it.
  const Message moving("P", 12u, 7u, int32_t{96}, int32_t{160}, 0x00100300u);
  EXPECT_TRUE(server.host.Send_Unreliable(peer, moving));
  std::string why;
  Message crowd("P", 13u, 7u, int32_t{96}, int32_t{160});
  // A uint takes five bytes on the wire, so 300 of them make 1500, more than the 1372 that one
  // unreliable packet may have.
  for (uint32_t id = 1; id <= 300; ++id) crowd.values.emplace_back(0x00100300u);
  EXPECT_FALSE(server.host.Send_Unreliable(peer, crowd, &why))
      << "ENet would send it reliably in fragments without a word";
  EXPECT_NE(why.find("unreliable packets stay under 1372"), std::string::npos) << why;
  // Each form goes its own way only: what must arrive never goes
  // unreliably, and a packed position never takes the reliable channel.
  EXPECT_FALSE(server.host.Send_Unreliable(peer, Message("q", int32_t{6}, int32_t{0}), &why));
  EXPECT_NE(why.find("sent reliably only"), std::string::npos) << why;
  EXPECT_FALSE(server.host.Send(peer, moving, &why));
  EXPECT_NE(why.find("sent unreliably only"), std::string::npos) << why;
  EXPECT_FALSE(server.host.Broadcast(moving, &why));
  EXPECT_FALSE(server.host.Send(peer, Message("L"), &why))
      << "a client's message is not the server's";
  EXPECT_NE(why.find("unknown type"), std::string::npos) << why;
  // The greeting and the three messages accepted above. Comparing entries 1 to 3 one by one also
  // shows that none of the refused ones slipped in between.
  ASSERT_TRUE(Pump(client, &server.host, [&] { return log.messages.size() >= 4; }));
  EXPECT_EQ(log.messages[1], Message("", 7u, 1.5f, 2.5f, 9u, 3.f, 4.f, 11u));
  EXPECT_EQ(log.messages[2], Message("h", std::string("Вася"), std::string("Привет")));
  EXPECT_EQ(log.messages[3], moving);
}

TEST(EnetLink, RefusalsReachTheRightCallbackWithCodeAndText) {
  Test_Server server;
  struct Case {
    const char* what;
    std::string room_id, room_type, version, game_id;
    bool at_auth;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"unknown room type", "room1", "OTHER", "0.0.2.2", "test-game", false, 16,
       "Unknown room type"},
      {"unknown room", "room2", "BRUMVALE", "0.0.2.2", "test-game", false, 17, "Unknown room"},
      {"missing room id", "", "BRUMVALE", "0.0.2.2", "test-game", false, 18, "Missing room id"},
      {"refused version", "room1", "BRUMVALE", "0.0.1.9", "test-game", false,
       service_code::version_refused, "Version 0.0.2.2 needed"},
      {"unknown game", "room1", "BRUMVALE", "0.0.2.2", "other-game", true, service_code::refused,
       "Unknown game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server is shared by all cases and its log keeps growing, so the wait below compares with
    // the count from before this client.
    size_t before = server.left.size();
    net::Enet_Multiplayer_Service client(server.Address(), Quick());
    Client_Log log;
    Join(client, log, c.room_id, c.room_type, c.version, c.game_id);
    // Ends on either callback. If the wrong one is called, the checks below say so at once, where
    // waiting for the right one would end in a bare timeout.
    ASSERT_TRUE(Pump(client, &server.host, [&] { return log.auth_failed || log.join_failed; }));
    const auto& got = c.at_auth ? log.auth_failed : log.join_failed;
    const auto& other = c.at_auth ? log.join_failed : log.auth_failed;
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(other.has_value());
    EXPECT_EQ(got->code, c.code);
    // Searches instead of comparing, because the version refusal has two lines and the expected
    // text is the second.
    EXPECT_NE(got->text.find(c.text), std::string::npos) << got->text;
    EXPECT_EQ(log.connection, nullptr);
    // The host closes a refused link; a joined one never was.
    ASSERT_TRUE(Pump(client, &server.host, [&] { return server.left.size() > before; }));
    // The flag is false for every case: a client refused at the join had authenticated but was
    // never in the room.
    EXPECT_FALSE(server.left.back().second);
  }
}

TEST(EnetLink, NoServerAtTheAddressFailsAuthenticationOnceTheAttemptTimesOut) {
  uint16_t port;
  {
    // A port that was free a moment ago, now with nobody on it.
    Test_Server gone;
    // The server is destroyed at the end of this block, which frees the port and leaves the number
    // behind.
    port = gone.host.Port();
  }
  net::Enet_Multiplayer_Service client("127.0.0.1:" + std::to_string(port), Quick());
  Client_Log log;
  auto start = Clock::now();
  Join(client, log);
  ASSERT_TRUE(Pump(
      client, nullptr, [&] { return log.auth_failed.has_value(); }, 3000));
  // The attempt has to last about as long as the 400 ms timeout and must not fail at once. The 50
  // ms of slack allow for coarse timers.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_EQ(log.auth_failed->code, service_code::not_reachable);
  EXPECT_NE(log.auth_failed->text.find("127.0.0.1:" + std::to_string(port)), std::string::npos);
  EXPECT_FALSE(log.join_failed.has_value());
}

TEST(EnetLink, ServerAddressIsParsedStrictly) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // Ports 1 and 65535 are the ends of the accepted range, with 0 and 65536 just outside it. A
  // sign, a space or a hex prefix is refused even where a lenient number parser would skip it or
  // stop early, and so is a second colon, which rules out IPv6 addresses.
  const Case cases[] = {
      {"127.0.0.1:27520", true, "127.0.0.1", 27520},
      {"localhost:1", true, "localhost", 1},
      {"play.example-host.net:65535", true, "play.example-host.net", 65535},
      {"127.0.0.1", false, "", 0},
      {":27520", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:0", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:+80", false, "", 0},
      {"127.0.0.1:80 ", false, "", 0},
      {" 127.0.0.1:80", false, "", 0},
      {"[::1]:80", false, "", 0},
      {"a:b:80", false, "", 0},
      {"host;rm:80", false, "", 0},
      {"-host:80", false, "", 0},
      {"127.0.0.1:0x50", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string host, why;
    uint16_t port = 0;
    EXPECT_EQ(net::Parse_Server_Address(c.text, &host, &port, &why), c.ok) << why;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      // A refusal must come with a reason, which the service passes on in its error text, as the
      // last part of this test shows.
      EXPECT_FALSE(why.empty());
    }
  }
  // A bad setting fails the attempt from Poll, not inside the call: the game
  // sets its status text after the call and must not overwrite the error.
  net::Enet_Multiplayer_Service client("127.0.0.1:99999");
  Client_Log log;
  Join(client, log);
  EXPECT_FALSE(log.auth_failed.has_value());
  // A single Poll is enough, because a bad address is known without any network traffic.
  client.Poll();
  ASSERT_TRUE(log.auth_failed.has_value());
  EXPECT_EQ(log.auth_failed->code, service_code::not_reachable);
  EXPECT_NE(log.auth_failed->text.find("port out of range"), std::string::npos)
      << log.auth_failed->text;
}

TEST(EnetLink, AHostNameIsLookedUpBeforeTheConnect) {
  Test_Server server;
  net::Enet_Multiplayer_Service client("localhost:" + std::to_string(server.host.Port()), Quick());
  Client_Log log;
  Join(client, log);
  // A failure ends the wait as well, so a name that does not resolve is reported with its text and
  // not after the full three seconds.
  ASSERT_TRUE(Pump(client, &server.host, [&] { return !log.messages.empty() || log.auth_failed; }));
  // The streamed text is evaluated only when the check fails, that is, when auth_failed does hold
  // a value.
  EXPECT_FALSE(log.auth_failed.has_value()) << log.auth_failed->text;
  EXPECT_EQ(log.messages.at(0), Message("c"));
  // A name that no server has (".invalid" never resolves) fails the attempt
  // like a missing server, by the same deadline at the latest.
  net::Enet_Multiplayer_Service nowhere("no-such-host.invalid:27520", Quick());
  Client_Log lost;
  Join(nowhere, lost);
  // Leaves 2000 ms for an attempt limited to 400, so a lookup that outlasts the deadline makes the
  // test fail.
  ASSERT_TRUE(Pump(
      nowhere, nullptr, [&] { return lost.auth_failed.has_value(); }, 2000));
  EXPECT_EQ(lost.auth_failed->code, service_code::not_reachable) << lost.auth_failed->text;
}

TEST(EnetLink, ConnectedTurnsFalseWhenTheServerGoesAway) {
  struct Case {
    const char* what;
    bool graceful;  // Stop() tells the client; otherwise the host just falls silent
    int code;
  };
  const Case cases[] = {
      {"server stops", true, service_code::closed_by_server},
      {"server falls silent", false, service_code::timed_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh server for each case, since the first case stops its own.
    auto server = std::make_unique<Test_Server>();
    Joined_Client joined(*server);
    ASSERT_TRUE(joined.Join_And_Wait(*server));
    auto& [client, log] = joined;
    ASSERT_TRUE(log.connection->Connected());
    // Stop(0) does not wait for the client; the notice it sends has to be enough.
    if (c.graceful) server->host.Stop(0);
    // Silent: the host is kept but never polled again, so nothing is
    // acknowledged and ENet's timeout has to notice.
    auto start = Clock::now();
    // No host is passed, so from here on the server is not polled in either case and the client
    // must find out by itself. The 4000 ms leave room for the 2000 ms at which ENet gives up at
    // the latest.
    ASSERT_TRUE(Pump(
        client, nullptr, [&] { return log.disconnected.has_value(); }, 4000));
    EXPECT_FALSE(log.connection->Connected());
    EXPECT_EQ(log.disconnected->code, c.code) << log.disconnected->text;
    if (c.graceful) {
      // Below the shortest peer timeout of 1000 ms, so it must have been the server's notice that
      // ended the link and not the silence.
      EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    }
    EXPECT_EQ(log.order.back(), "disconnect");
    // Sending on a lost link is a quiet no-op.
    log.connection->Send(Message("L"));
  }
}

TEST(EnetLink, AGracefulStopDeliversTheNoticeFirst) {
  Test_Server server;
  Joined_Client joined(server);
  ASSERT_TRUE(joined.Join_And_Wait(server));
  auto& [client, log] = joined;
  // The game polls from its own loop while the server stops: here a thread,
  // the only one touching the client until it is joined.
  std::thread game([&] {
    // The time limit makes sure that join() below returns even if the disconnect never comes.
    auto until = Clock::now() + std::chrono::seconds(3);
    while (!log.disconnected && Clock::now() < until) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // From here until the thread is joined, this thread touches the server and the other one the
  // client with its log. Log checks therefore wait until after game.join().
  EXPECT_TRUE(server.host.Broadcast(Message("f", int32_t{20})));
  auto start = Clock::now();
  // Blocks for up to a second while the last messages and the close are acknowledged. That needs a
  // client being polled at the same time, hence the thread.
  server.host.Stop(1000);
  auto took = Clock::now() - start;
  game.join();
  EXPECT_LT(took, std::chrono::milliseconds(900)) << "the client's acknowledgement ends the wait";
  // The notice has to come before the disconnect: a stop that dropped queued messages would leave
  // "message f" out.
  EXPECT_EQ(log.order,
            (std::vector<std::string>{"joined", "message c", "message f", "disconnect"}));
  ASSERT_TRUE(log.disconnected.has_value());
  EXPECT_EQ(log.disconnected->code, service_code::closed_by_server);
}

TEST(EnetLink, ALastMessageArrivesBeforeTheServerCloses) {
  Test_Server server;
  Joined_Client joined(server);
  ASSERT_TRUE(joined.Join_And_Wait(server));
  auto& [client, log] = joined;
  Peer_Id peer = server.host.Joined_Peers().at(0);
  EXPECT_TRUE(server.host.Send(peer, Message("f", int32_t{20})));
  EXPECT_TRUE(server.host.Send(peer, Message("nb")));
  // Called with two messages still queued. Close has to let them go out first, and from this call
  // on it takes no new ones.
  server.host.Close(peer);
  EXPECT_FALSE(server.host.Send(peer, Message("c"))) << "nothing goes out on a closing link";
  ASSERT_TRUE(Pump(client, &server.host, [&] { return log.disconnected.has_value(); }));
  EXPECT_EQ(log.order, (std::vector<std::string>{"joined", "message c", "message f", "message nb",
                                                 "disconnect"}));
  EXPECT_EQ(log.disconnected->code, service_code::closed_by_server);
  // A wait of its own, because the client may see the disconnect before the server has recorded
  // the departure.
  ASSERT_TRUE(Pump(client, &server.host, [&] { return !server.left.empty(); }));
  // The flag is true here, as this peer had joined, in contrast to the refused clients above.
  EXPECT_EQ(server.left[0], std::make_pair(peer, true));
}

TEST(EnetLink, AReconnectReusesTheConnectionTheGameHolds) {
  Test_Server server;
  net::Enet_Multiplayer_Service client(server.Address(), Quick());
  Client_Log first;
  Join(client, first);
  ASSERT_TRUE(Pump(client, &server.host, [&] { return !first.messages.empty(); }));
  // Ends the first link from the server's side, so that the same service object can join a second
  // time.
  server.host.Close(server.host.Joined_Peers().at(0));
  ASSERT_TRUE(Pump(client, &server.host, [&] { return first.disconnected.has_value(); }));
  // The game still holds the old pointer and watches it while it reconnects.
  Client_Log second;
  Join(client, second);
  // The new attempt has not been polled yet. The old pointer must read as not connected until the
  // second handshake is complete.
  EXPECT_FALSE(first.connection->Connected());
  ASSERT_TRUE(Pump(client, &server.host, [&] { return !second.messages.empty(); }));
  // The same object is handed out again, so a pointer kept from the first join stays usable and
  // turns connected below. Its callbacks now write to second, as Join has replaced them.
  EXPECT_EQ(second.connection, first.connection);
  EXPECT_TRUE(first.connection->Connected());
  // The first peer must be gone from the room, not counted beside the new one.
  EXPECT_EQ(server.host.Joined_Count(), 1u);
}

TEST(EnetLink, LargeServerMessagesArriveWhole) {
  Test_Server server;
  Joined_Client joined(server);
  ASSERT_TRUE(joined.Join_And_Wait(server));
  auto& [client, log] = joined;
  // Snapshots of 8,192 buildings (about 290 kB each), sixteen at once: more
  // than ENet holds waiting for a client between two polls.
  Message big("Start_Buildings_Data");
  // Seven values for each building, with ids counted from 1. Every value takes five bytes, so a
  // building takes 35 and all 8192 take 286,720.
  for (uint32_t i = 0; i < 8192; ++i) {
    for (Message_Value v : std::initializer_list<Message_Value>{i + 1, 1.f * i, 2.f, int32_t{201},
                                                                int32_t{1}, 100.f, 3u})
      big.values.push_back(v);
  }
  // One closing uint after the groups, outside any building.
  big.values.push_back(0u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(net::Encode(big, &bytes, nullptr));
  // Keeps the test meaningful: if the layout became smaller, this would fail instead of letting
  // the test pass with messages that no longer strain the link.
  ASSERT_GT(bytes.size(), 250000u);
  Peer_Id peer = server.host.Joined_Peers().at(0);
  const int copies = 16;
  for (int k = 0; k < copies; ++k) ASSERT_TRUE(server.host.Send(peer, big));
  // The greeting is the first entry, hence 1 + copies here and the offset in the loop below.
  // Sixteen copies are about 4.6 MB, so the wait is longer than usual.
  ASSERT_TRUE(Pump(
      client, &server.host, [&] { return log.messages.size() >= 1 + copies; }, 10000))
      << log.messages.size() - 1 << " of " << copies << " arrived";
  for (int k = 0; k < copies; ++k) EXPECT_EQ(log.messages[1 + k], big);
}

namespace {

// A client that speaks raw packets, to send what the game's side never would.
struct Raw_Client {
  // The host owns the peer, so peer must not be used once the host is destroyed.
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::vector<std::vector<uint8_t>> received;
  std::optional<uint32_t> disconnected;

  explicit Raw_Client(uint16_t port) {
    // No address to listen on, one peer, one channel and no bandwidth limits.
    host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    // This merely starts the attempt. The link is up when Poll sees the connect event and sets
    // connected, so a test has to pump before it sends.
    peer = enet_host_connect(host, &a, 1, 0);
  }
  ~Raw_Client() {
    // Tells the server at once instead of leaving it to time out. Skipped when the link is already
    // closed. It has to come before the host is destroyed, as the peer goes with it.
    if (peer && !disconnected) enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(host);
  }
  // A copy would share the ENet host, and both destructors would destroy it.
  Raw_Client(const Raw_Client&) = delete;
  Raw_Client& operator=(const Raw_Client&) = delete;

  bool connected = false;
  void Poll() {
    ENetEvent ev;
    // Takes every waiting event without blocking. Zero means that nothing is left and a negative
    // result is an error; both end the loop.
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = ev.data;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        // Copied before the packet is destroyed. ENet hands a received packet over to the caller,
        // who has to free it.
        received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
      }
    }
  }
  void Send(const std::vector<uint8_t>& bytes) {
    // ENet copies the bytes into the packet and owns it once it is queued, so the caller's vector
    // may go away directly afterwards.
    enet_peer_send(peer, 0,
                   enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  bool Pump(net::Enet_Room_Host& server, const std::function<bool()>& done, int ms = 3000) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      Poll();
      server.Poll(1);
      if (done()) return true;
    }
    return done();
  }
  // The index is checked before the packet is read, so a missing answer is a failed check and not
  // an access past the end. The caller then receives a default verdict.
  net::Verdict Answer(size_t i, net::Packet_Kind kind) {
    net::Verdict v;
    std::string why;
    EXPECT_TRUE(i < received.size() && net::Read_Answer(received[i], kind, &v, &why)) << why;
    return v;
  }
};

// Unlike Bytes_Of in the codec's tests, this gives the packet as the link carries it, with the
// kind byte 5 in front of the encoded message.
std::vector<uint8_t> Packet_Of(const Message& m) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(net::Message_Packet(m, &out, nullptr));
  return out;
}

}  // namespace

TEST(EnetRoomHost, AHandshakeOutOfOrderOrOfAnotherVersionIsRefusedReadably) {
  Test_Server server;
  net::Auth_Request later_version;
  // Otherwise a default request: the version is expected to be refused before the game is looked
  // at.
  later_version.version = net::service_version + 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> first_packet;
    int code;
    std::string text;
  };
  // The last packet begins with 1, the kind of an authentication, but the four bytes after it are
  // not the service's own mark. It therefore gets a different reason from a packet of the wrong
  // kind.
  const Case cases[] = {
      {"a message before authenticating", Packet_Of(Message("L")), service_code::refused,
       "Malformed authentication: packet of kind 5, expected 1"},
      {"a later service version", net::Auth_Packet(later_version), service_code::version_refused,
       "Service version " + std::to_string(net::service_version + 1) +
           " is not supported (server: " + std::to_string(net::service_version) + ")"},
      {"not a room service packet",
       {1, 'H', 'T', 'T', 'P'},
       service_code::refused,
       "not a room service packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Raw_Client raw(server.host.Port());
    ASSERT_TRUE(raw.Pump(server.host, [&] { return raw.connected; }));
    raw.Send(c.first_packet);
    // Waiting for the disconnect and then counting the packets shows that the answer was delivered
    // before the close and not lost with it.
    ASSERT_TRUE(raw.Pump(server.host, [&] { return raw.disconnected.has_value(); }));
    ASSERT_EQ(raw.received.size(), 1u) << "the answer arrives before the close";
    net::Verdict v = raw.Answer(0, net::Packet_Kind::Auth_Answer);
    EXPECT_FALSE(v.accepted);
    EXPECT_EQ(v.error.code, c.code);
    EXPECT_NE(v.error.text.find(c.text), std::string::npos) << v.error.text;
    EXPECT_EQ(*raw.disconnected, net::close_refused);
  }
  EXPECT_TRUE(server.auths.empty()) << "the policy is asked only about well-formed requests";
}

TEST(EnetRoomHost, AJoinedClientsBadPacketsAreDroppedAndTheLinkGoesOn) {
  Test_Server server;
  int allowed = 100;
  // Each question uses up one unit, so the first hundred are allowed. The second half of the test
  // sets the counter anew.
  server.budget = [&](Peer_Id, size_t) { return allowed-- > 0; };
  Raw_Client raw(server.host.Port());
  ASSERT_TRUE(raw.Pump(server.host, [&] { return raw.connected; }));
  raw.Send(net::Auth_Packet({net::service_version, "test-game", "public", {{"userId", "Вася"}}}));
  // Sent without waiting for the first answer. Both travel reliably on one channel, so the host
  // sees the authentication first.
  raw.Send(net::Join_Packet({"room1", "BRUMVALE", {{"userId", "Вася"}, {"version", "0.0.2.2"}}}));
  // Three packets are due: the two answers and the "c" greeting.
  ASSERT_TRUE(raw.Pump(server.host, [&] { return raw.received.size() >= 3; }));
  EXPECT_TRUE(raw.Answer(0, net::Packet_Kind::Auth_Answer).accepted);
  EXPECT_TRUE(raw.Answer(1, net::Packet_Kind::Join_Answer).accepted);

  std::vector<uint8_t> wrong_type = Packet_Of(Message("m", 1.f));
  // The float is the last value, a tag and four bytes, so its tag is fifth from the end. The
  // packet is still well formed and decodes as an int; it is the comparison with the table that
  // refuses it.
  wrong_type[wrong_type.size() - 5] = 1;  // the float's tag made an int's
  std::vector<uint8_t> huge = Packet_Of(Message("h", std::string("x")));
  // 71,680 bytes, more than the 65,536 named in the expected reason.
  huge.resize(70 * 1024, 'x');
  // The client's framing lets a NaN through, so refusing it falls to the server's check of the
  // message.
  std::vector<uint8_t> nan_angle = Packet_Of(Message("m", std::numeric_limits<float>::quiet_NaN()));
  struct Case {
    std::vector<uint8_t> packet;
    const char* reason_has;
  };
  const Case cases[] = {
      {net::Auth_Packet({}), "not a message packet"},
      {{5, 1, 'm', 1, 0, 0, 0, 3, 0, 0}, "truncated"},
      {wrong_type, "value 0 (moving_Angle) is int, expected float"},
      {nan_angle, "not a finite number"},
      {huge, "at most 65536"},
      {Packet_Of(Message("c")), "unknown type \"c\" to the server"},
  };
  for (const Case& c : cases) raw.Send(c.packet);
  // Sent last on a reliable, ordered channel. When it arrives, every bad packet before it has been
  // dealt with, so the drops can be counted exactly and matched to the cases by index.
  raw.Send(Packet_Of(Message("G")));
  ASSERT_TRUE(raw.Pump(server.host, [&] { return !server.received.empty(); }));
  ASSERT_EQ(server.dropped.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NE(server.dropped[i].find(cases[i].reason_has), std::string::npos) << server.dropped[i];
  EXPECT_EQ(server.received[0].second, Message("G"))
      << "a good message after bad ones still arrives";

  // Past its budget a client's messages are dropped, not delivered.
  server.dropped.clear();
  // Sets the counter to a known value, whatever the first half has used: "s" takes the one unit,
  // and "G" and "L" are refused.
  allowed = 1;
  raw.Send(Packet_Of(Message("s")));
  raw.Send(Packet_Of(Message("G")));
  raw.Send(Packet_Of(Message("L")));
  ASSERT_TRUE(raw.Pump(server.host, [&] { return server.dropped.size() >= 2; }));
  // The "G" from the first half and the "s" just sent.
  ASSERT_EQ(server.received.size(), 2u);
  EXPECT_EQ(server.received[1].second, Message("s"));
  EXPECT_EQ(server.dropped, (std::vector<std::string>{"over budget", "over budget"}));
  EXPECT_FALSE(raw.disconnected.has_value()) << "closing an offender is the server's call";
}

TEST(EnetRoomHost, AClientThatNeverAuthenticatesIsClosedAfterAWhile) {
  net::Enet_Room_Host::Options o;
  // Survives the Test_Server constructor, which replaces the address and port alone.
  o.handshake_timeout_ms = 200;
  Test_Server server(o);
  Raw_Client raw(server.host.Port());
  // Taken before the link is up, so the measured time includes the connect and cannot fall short
  // of the host's own 200 ms. The client sends nothing and is pumped just to keep ENet answering.
  auto start = Clock::now();
  ASSERT_TRUE(raw.Pump(server.host, [&] { return raw.disconnected.has_value(); }));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(*raw.disconnected, net::close_timed_out);
  EXPECT_TRUE(server.left.empty()) << "the server was never told of it";
}
