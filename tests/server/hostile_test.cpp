// Hostile clients against the real brumserv on loopback: floods, packets
// over the size limit, malformed messages of every type the server takes,
// chat floods. Through all of it the server keeps running, a well-behaved
// player's game goes on, and the offender gets nothing it should not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>

#include "core/constants.h"
#include "net/protocol.h"
#include "tests/server/processes.h"
#include "tests/server/raw_client.h"
#include "tools/bots.h"

namespace fs = std::filesystem;

namespace {

// Characters of a UTF-8 string: its bytes that do not continue a character.
size_t Characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool All_Finite(const Message& m) {
  for (const Message_Value& v : m.values)
    if (const float* f = std::get_if<float>(&v); f && !std::isfinite(*f)) return false;
  return true;
}

struct Hostile_Test : ::testing::Test {
  fs::path dir;
  Test_Process server;
  int port = 0;
  std::unique_ptr<Bot> player;
  // What the well-behaved player was sent that no server may send.
  std::vector<std::string> player_saw_wrong;
  uint32_t pings = 0;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("hostile_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(server.Start({BRUMSERV_BINARY, "--port", "0", "--bind", "127.0.0.1", "--seed", "5"},
                             (dir / "server.log").string()));
    ASSERT_TRUE(server.Wait_For_Output("listening on port", 20)) << server.Output();
    std::smatch m;
    std::string out = server.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("listening on port (\\d+)")));
    port = std::stoi(m[1]);

    Bot_Options o;
    o.address = "127.0.0.1:" + std::to_string(port);
    o.nick_prefix = "player";
    o.leave_one_in = 0;
    o.chat_one_in = 0;
    player = std::make_unique<Bot>(o, 1);
    player->watch = [this](const Message& m) {
      if (!All_Finite(m))
        player_saw_wrong.push_back("a float that is no number in \"" + m.type + "\"");
      if (m.type == "h" && m.Get_String(1) && Characters(*m.Get_String(1)) > 200)
        player_saw_wrong.push_back("a chat line past 200 characters");
    };
    ASSERT_TRUE(Run_Until([&] { return player->Joined(); }, nullptr, 15)) << server.Output();
  }
  void TearDown() override {
    player.reset();
    server.Kill();
    fs::remove_all(dir);
  }

  double now() const {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Polls the player (and the offender, when given) until `done` or `seconds`.
  template <class F>
  bool Run_Until(F done, Raw_Client* offender, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      player->Poll(now());
      if (offender)
        offender->Service_Until([] { return false; }, 0.005);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  void Run_For(Raw_Client* offender, double seconds) {
    Run_Until([] { return false; }, offender, seconds);
  }

  // The server still runs and answers the player at once, whose link held.
  void Expect_Player_Unharmed(Raw_Client* offender) {
    EXPECT_TRUE(server.Running()) << server.Output();
    uint64_t before =
        player->Counters().in_by_type.count("o") ? player->Counters().in_by_type.at("o") : 0;
    player->Send(Message("p", int32_t(++pings)));
    EXPECT_TRUE(Run_Until(
        [&] {
          return player->Counters().in_by_type.count("o") &&
                 player->Counters().in_by_type.at("o") > before;
        },
        offender, 5))
        << "the player's ping went unanswered";
    EXPECT_EQ(player->Counters().losses, 0u) << "the player's link was lost";
    EXPECT_TRUE(player->Joined());
    EXPECT_TRUE(player_saw_wrong.empty()) << player_saw_wrong.front();
  }
};

TEST_F(Hostile_Test, AFloodIsCutToTheBudgetAndAPersistentFlooderIsClosed) {
  Raw_Client flooder;
  ASSERT_TRUE(flooder.Join(port, "flooder"));
  // One burst of pings: the server answers no more than its budget a tick.
  const int burst = 400;
  for (int i = 0; i < burst; ++i) flooder.Send(Message("p", int32_t{i}));
  Run_For(&flooder, 1.0);
  size_t answered = flooder.Got("o");
  EXPECT_GT(answered, 0u);
  EXPECT_LT(answered, static_cast<size_t>(burst)) << "the excess was not dropped";
  EXPECT_FALSE(flooder.Closed()) << "one burst is not yet a flooder";
  Expect_Player_Unharmed(&flooder);

  // A flood that goes on for seconds ends the flooder's link.
  bool closed = Run_Until(
      [&] {
        for (int i = 0; i < 60 && !flooder.Closed(); ++i) flooder.Send(Message("p", int32_t{i}));
        return flooder.Closed();
      },
      &flooder, 15);
  EXPECT_TRUE(closed) << server.Output();
  EXPECT_NE(server.Output().find("closing flooder: flooding"), std::string::npos);
  Expect_Player_Unharmed(nullptr);
}

TEST_F(Hostile_Test, PacketsOverTheSizeLimitAndJunkBytesAreDropped) {
  Raw_Client offender;
  ASSERT_TRUE(offender.Join(port, "offender"));
  // A message packet far over what a client may send, one of random junk,
  // one cut short, and one of a kind a joined client never sends.
  std::vector<uint8_t> big(200 * 1024, 'x');
  big[0] = static_cast<uint8_t>(net::Packet_Kind::Message);
  offender.Send_Bytes(big);
  std::vector<uint8_t> ping;
  std::string why;
  ASSERT_TRUE(net::Message_Packet(Message("p", int32_t{7}), &ping, &why));
  offender.Send_Bytes(std::vector<uint8_t>(ping.begin(), ping.end() - 2));
  offender.Send_Bytes({5, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  offender.Send_Bytes({1, 'B', 'R', 'M', 'V', 1, 0});
  offender.Send_Bytes({}, false);
  Run_For(&offender, 1.0);
  EXPECT_EQ(offender.Got("o"), 0u) << "a cut ping was answered";
  Expect_Player_Unharmed(&offender);
  // The log says what was dropped, but not without end.
  std::string log = server.Output();
  EXPECT_NE(log.find("dropped a packet of link"), std::string::npos) << log;
}

TEST_F(Hostile_Test, UnreliablePacketsOnTheWrongChannelCutShortOrWithNaNAreDropped) {
  Raw_Client offender;
  ASSERT_TRUE(offender.Join(port, "offender"));
  auto packet = [](const Message& m) {
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_TRUE(net::Message_Packet(m, &bytes, &why)) << why;
    return bytes;
  };
  // A client sends nothing unreliable the server reads: a good ping on the
  // positions' channel goes unanswered, as do one cut short, one with a
  // direction that is no number, and the server's own packed positions.
  std::vector<uint8_t> ping = packet(Message("p", int32_t{7}));
  std::vector<uint8_t> nan_walk = packet(Message("m", 0.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(nan_walk.data() + nan_walk.size() - 4, &nan, 4);
  const Message packed("P", 1u, 1u, int32_t{8960}, int32_t{8960}, 0u);
  for (bool reliable : {false, true}) {
    offender.Send_Bytes(ping, reliable, net::unreliable_channel);
    offender.Send_Bytes(std::vector<uint8_t>(ping.begin(), ping.end() - 3), reliable,
                        net::unreliable_channel);
    offender.Send_Bytes(nan_walk, reliable, net::unreliable_channel);
    offender.Send_Bytes(packet(packed), reliable, net::unreliable_channel);
  }
  offender.Send_Bytes(packet(packed));
  offender.Send_Bytes(nan_walk);
  Run_For(&offender, 1.0);
  EXPECT_EQ(offender.Got("o"), 0u) << "a ping on the wrong channel was answered";
  Expect_Player_Unharmed(&offender);
  std::string log = server.Output();
  EXPECT_NE(log.find("on channel 1, it goes on 0"), std::string::npos) << log;
  // The offender's own link goes on: a ping where pings go is answered.
  offender.Send_Bytes(ping);
  EXPECT_TRUE(offender.Service_Until([&] { return offender.Got("o") > 0; }, 5));
}

// A value of each wire type, and one of another type than `w`.
Message_Value Value_Of(net::Wire w) {
  switch (w) {
    case net::Wire::Int:
      return int32_t{1};
    case net::Wire::UInt:
      return uint32_t{1};
    case net::Wire::Float:
      return 1.0f;
    case net::Wire::String:
      return std::string("x");
    case net::Wire::Bool:
      return true;
    case net::Wire::Long:
      return int64_t{1};
    case net::Wire::Any:
      return int32_t{0};
  }
  return int32_t{0};
}
Message_Value Other_Than(net::Wire w) {
  return w == net::Wire::String ? Message_Value(int32_t{1}) : Message_Value(std::string("1"));
}

// The bytes of m with its string placeholder "\x01\x02" made invalid UTF-8.
std::vector<uint8_t> With_Invalid_UTF8(const Message& m) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!net::Message_Packet(m, &bytes, &why)) return {};
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 1 && bytes[i + 1] == 2) {
      bytes[i] = 0xc3;      // a lead byte ...
      bytes[i + 1] = 0x28;  // ... followed by no continuation
    }
  return bytes;
}

// Every form the server takes, broken each way a value can be broken.
std::vector<std::vector<uint8_t>> Malformed_Packets() {
  std::vector<std::vector<uint8_t>> out;
  auto add = [&](const Message& m) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (net::Message_Packet(m, &bytes, &why)) out.push_back(std::move(bytes));
  };
  const float odd_floats[] = {NAN, INFINITY, -INFINITY, std::numeric_limits<float>::max(), -1e30f};
  for (const net::Message_Entry& e : net::Table()) {
    if (!e.Sent(net::Direction::To_Server) || e.type == "close") continue;
    Message base{std::string(e.type)};
    size_t n = e.Fixed() + e.group.size() * std::max<uint32_t>(e.min_groups, 1);
    if (e.group.empty()) n = e.Fixed();
    for (size_t i = 0; i < n; ++i) base.values.push_back(Value_Of(e.At(i, n).wire));

    Message longer = base;  // wrong count, one more and one fewer
    longer.values.push_back(int32_t{0});
    add(longer);
    if (n > 0) {
      Message shorter = base;
      shorter.values.pop_back();
      add(shorter);
    }
    for (size_t i = 0; i < n; ++i) {
      const net::Field& f = e.At(i, n);
      if (f.wire != net::Wire::Any) {  // the wrong type at each position
        Message m = base;
        m.values[i] = Other_Than(f.wire);
        add(m);
      }
      if (f.wire == net::Wire::String) {  // past the limit, and not UTF-8
        Message m = base;
        m.values[i] = std::string(f.max_bytes + 1, 'a');
        add(m);
        m.values[i] = std::string("\x01\x02");
        out.push_back(With_Invalid_UTF8(m));
      }
      if (f.wire == net::Wire::Int) {  // outside its range
        Message m = base;
        if (f.lo > std::numeric_limits<int32_t>::min()) m.values[i] = int32_t(f.lo - 1), add(m);
        if (f.hi < std::numeric_limits<int32_t>::max()) m.values[i] = int32_t(f.hi + 1), add(m);
      }
      if (f.wire == net::Wire::Float) {  // numbers that are none, or absurd
        for (float v : odd_floats) {
          Message m = base;
          m.values[i] = v;
          add(m);
        }
      }
    }
  }
  return out;
}

TEST_F(Hostile_Test, MalformedMessagesOfEveryTypeHarmNobody) {
  Raw_Client offender;
  ASSERT_TRUE(offender.Join(port, "offender"));
  std::vector<std::vector<uint8_t>> packets = Malformed_Packets();
  ASSERT_GT(packets.size(), 100u);
  // Within the budget, so that it is the handling that is tried, not the
  // flood guard: ten packets a tick.
  for (size_t i = 0; i < packets.size(); i += 10) {
    for (size_t j = i; j < std::min(packets.size(), i + 10); ++j) offender.Send_Bytes(packets[j]);
    Run_For(&offender, 0.1);
  }
  Run_For(&offender, 1.0);
  Expect_Player_Unharmed(&offender);
  for (const Message& m : offender.Received()) {
    EXPECT_TRUE(All_Finite(m)) << "the offender was sent a float that is no number in \"" << m.type
                               << "\"";
    EXPECT_NE(m.type, "h") << "a malformed chat line went to the room";
  }
  EXPECT_EQ(offender.Got("o"), 0u) << "a malformed ping was answered";
}

TEST_F(Hostile_Test, IdsOfAnotherPlayersItemsAndBuildingsMoveNothingOfHis) {
  // A player who stands still beside the offender: nothing of his may
  // change while the offender names his items, his buildings and him.
  Bot_Options o;
  o.address = "127.0.0.1:" + std::to_string(port);
  o.nick_prefix = "still";
  o.act_min = o.act_max = 1e9;
  o.leave_one_in = o.chat_one_in = 0;
  Bot still(o, 1);
  Raw_Client offender;
  ASSERT_TRUE(Run_Until(
      [&] {
        still.Poll(now());
        return still.Joined();
      },
      nullptr, 15));
  ASSERT_TRUE(offender.Join(port, "offender"));
  auto poll_still = [&](double seconds) {
    Run_Until(
        [&] {
          still.Poll(now());
          return false;
        },
        &offender, seconds);
  };
  poll_still(1.0);
  const char* own_news[] = {"New_Iventory_Value_to_C", "New_Limit_Values_to_C"};
  std::map<std::string, uint64_t> before;
  for (const char* t : own_news)
    before[t] = still.Counters().in_by_type.count(t) ? still.Counters().in_by_type.at(t) : 0;
  for (uint32_t id = 1; id <= 300; id += 10) {
    for (uint32_t k = id; k < id + 10; ++k)
      offender.Send(Message("p", int32_t(k % 7), int32_t((k + 1) % 7), k));
    offender.Send(Message("r", std::string("still1"), 0.0f, 0.0f));
    offender.Send(Message("b", std::string("still1"), 0.0f, 0.0f, int32_t{0}, int32_t{floor_1},
                          int32_t{aliens_Team}));
    poll_still(0.1);
  }
  poll_still(1.0);
  for (const char* t : own_news) {
    uint64_t after = still.Counters().in_by_type.count(t) ? still.Counters().in_by_type.at(t) : 0;
    EXPECT_EQ(after, before[t]) << "the still player was told of a change of his own: " << t;
  }
  Expect_Player_Unharmed(&offender);
}

TEST_F(Hostile_Test, AChatFloodPassesAboutALineASecondOfAtMost200Characters) {
  Raw_Client chatter;
  ASSERT_TRUE(chatter.Join(port, "chatter"));
  // Twenty lines a second for three seconds, and lines past the limit.
  for (int i = 0; i < 30; ++i) {
    chatter.Send(Message("h", "line " + std::to_string(i)));
    chatter.Send(Message("h", std::string(201, 'z')));
    std::string long_cyrillic;
    for (int k = 0; k < 201; ++k) long_cyrillic += "ж";
    chatter.Send(Message("h", long_cyrillic));
    chatter.Send(Message("h", std::string(120, '\xd0')));  // not UTF-8: never leaves the client
    Run_For(&chatter, 0.1);
  }
  Run_For(&chatter, 1.0);
  size_t heard = 0;
  for (const std::string& line : player->Heard())
    if (line.rfind("chatter: ", 0) == 0) {
      ++heard;
      EXPECT_LE(Characters(line) - 9, 200u);
    }
  EXPECT_GE(heard, 2u);
  EXPECT_LE(heard, 5u) << "about one line a second over three seconds";
  Expect_Player_Unharmed(&chatter);
}

}  // namespace
