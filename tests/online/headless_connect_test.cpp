// The headless online client against a tiny server in the test: the real
// program joins over ENet on 127.0.0.1 as the lobby's play button would,
// loads the server's start data, plays its script at real time and dumps
// its mirror of the world; with no server it says so and fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../net/online_world.h"
#include "net/enet_room_host.h"

namespace fs = std::filesystem;

namespace {

struct Run_Result {
  int exit_code = -1;
  std::string output;
};

// Runs the program on a thread of its own while `poll` keeps the server
// going on this one; both end when the program does.
Run_Result Run_While(const std::string& args, const std::function<void()>& poll) {
  std::atomic<bool> done{false};
  Run_Result r;
  std::thread runner([&] {
    std::string command = std::string(BRUMVALE_BINARY) + " --headless " + args + " 2>&1";
    if (FILE* p = popen(command.c_str(), "r")) {
      std::array<char, 4096> buf{};
      size_t n;
      while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
      int status = pclose(p);
      r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    done = true;
  });
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (!done && std::chrono::steady_clock::now() < give_up) poll();
  runner.join();
  // What the program sent just before it ended may still be on its way.
  auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < settle) poll();
  return r;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A server that knows only what the test needs: it lets everyone in, says
// "c", answers "L" with a hero, an alien and two deposits, then sends two
// players' chat lines and a notice, and keeps what the client sent.
struct Tiny_Server {
  net::Enet_Room_Host host;
  std::vector<Message> received;
  std::string nick;

  bool Start() {
    net::Enet_Room_Host::Options o;
    o.bind_host = "127.0.0.1";
    o.port = 0;
    net::Enet_Room_Host::Callbacks cb;
    cb.on_auth = [this](net::Peer_Id, const net::Auth_Request& r) {
      nick = net::Pair_Value(r.args, "userId");
      return net::Verdict::Accept();
    };
    cb.on_join = [](net::Peer_Id, const net::Join_Request&) { return net::Verdict::Accept(); };
    cb.on_joined = [this](net::Peer_Id p) { host.Send(p, Message("c")); };
    cb.on_message = [this](net::Peer_Id p, const Message& m) {
      received.push_back(m);
      if (m.type != "L") return;
      Detailed hero = Player_Record(5, nick, 142);
      Detailed alien = Mob_Record(9, slug_1, 143);
      alien.y = 141;
      host.Send(p, Detailed_Data({hero, alien}));
      host.Send(p, Message("u", int32_t{280}, int32_t{282}, 900.0f, uint32_t{1}, int32_t{286},
                           int32_t{280}, 0.0f, uint32_t{2}));
      host.Send(p, Message("h", std::string("Ola"), std::string("Привет! Кто строит стены?")));
      host.Send(p, Message("h", nick, std::string("I do, come to the east gate")));
      host.Send(p, Message("f", int32_t{20}));
    };
    std::string why;
    return host.Start(o, std::move(cb), &why);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(host.Port()); }
};

class Headless_Online : public ::testing::Test {
 protected:
  fs::path dir =
      fs::temp_directory_path() / ("brumvale-online-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Headless_Online, JoinsLoadsTheServersWorldPlaysTheScriptAndDumpsItsMirror) {
  Tiny_Server server;
  ASSERT_TRUE(server.Start());
  fs::path script = dir / "walk.script";
  fs::path shot = dir / "chat.png";
  // The shot shows the chat open with the line typed, before it goes.
  // Joining takes real time; on a busy machine the first steps go by before
  // the game scene is there, so the script waits well past them.
  std::ofstream(script) << "140 key D down\n160 key D up\n"
                        << "170 button Chat 0\n171 text Иду к вам\n172 screenshot " << shot.string()
                        << "\n173 button Send_Message 0\n174 button Chat 0\n";
  fs::path dump = dir / "mirror.json";
  Run_Result r =
      Run_While("--size 1280x720 --connect " + server.Address() + " --nick Bot --script " +
                    script.string() + " --steps 220 --dump " + dump.string(),
                [&] { server.host.Poll(2); });
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(server.nick, "Bot");

  // The handshake's "L", then the script: one "m" east, one "s", the chat line.
  std::vector<std::string> types;
  for (const Message& m : server.received)
    if (!m.type.empty()) types.push_back(m.type);
  EXPECT_EQ(types, (std::vector<std::string>{"L", "m", "s", "h"})) << r.output;
  const Message expected_m("m", 0.0f), expected_h("h", std::string("Иду к вам"));
  for (const Message& m : server.received) {
    if (m.type == "m") {
      EXPECT_EQ(m, expected_m);
    } else if (m.type == "h") {
      EXPECT_EQ(m, expected_h);
    }
  }

  std::string json = Read(dump);
  EXPECT_NE(json.find("\"userid\":\"Bot\""), std::string::npos) << json.substr(0, 400);
  EXPECT_NE(json.find("\"index\":5"), std::string::npos);
  EXPECT_NE(json.find("\"index\":9"), std::string::npos) << "the server's alien";
  EXPECT_NE(json.find("\"capacity\":900"), std::string::npos) << "the server's deposit";
  EXPECT_GT(fs::file_size(shot), 0u);
  // Kept for the docs when asked: BRUMVALE_KEEP_CHAT_SHOT=docs/chat.png
  if (const char* keep = std::getenv("BRUMVALE_KEEP_CHAT_SHOT"))
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

TEST_F(Headless_Online, WithNoServerItEndsWithAClearLineAndFails) {
  // A port that was free a moment ago and has nobody on it now.
  std::string address;
  {
    Tiny_Server gone;
    ASSERT_TRUE(gone.Start());
    address = gone.Address();
    gone.host.Stop();
  }
  auto started = std::chrono::steady_clock::now();
  Run_Result r = Run_While("--connect " + address + " --nick Bot --steps 100000",
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("could not join the server at " + address), std::string::npos)
      << r.output;
  EXPECT_LT(took, std::chrono::seconds(20)) << "it gave up well before its steps ran out";
}

}  // namespace
