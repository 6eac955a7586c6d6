// The real brumserv on loopback with real headless clients: they build and
// see each other's buildings rise, aliens come at night, chat passes, and
// at the end each client's dump matches the server's world within what its
// area of interest holds; and the refusals a client shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

#include "json_value.h"
#include "net/enet_service.h"
#include "server/client_mirror.h"
#include "tests/server/lossy_proxy.h"
#include "tests/server/processes.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Brumserv_Test : ::testing::Test {
  fs::path dir;
  Test_Process server;
  int port = 0;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("brumserv_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    server.Kill();
    fs::remove_all(dir);
  }

  // Starts the server on a free loopback port and reads the port it took.
  void Start_Server(std::vector<std::string> extra) {
    std::vector<std::string> args{BRUMSERV_BINARY,
                                  "--port",
                                  "0",
                                  "--bind",
                                  "127.0.0.1",
                                  "--seed",
                                  "11",
                                  "--world",
                                  (dir / "world.brumsave").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(server.Start(args, (dir / "server.log").string()));
    ASSERT_TRUE(server.Wait_For_Output("listening on port", 20)) << server.Output();
    std::smatch m;
    std::string out = server.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("listening on port (\\d+)")));
    port = std::stoi(m[1]);
  }

  // A headless client's command line; `via` is the port of a relay in
  // front of the server, 0 for the server itself.
  std::vector<std::string> Client_Args(const std::string& nick, int steps,
                                       const std::string& script = "", int via = 0) {
    std::vector<std::string> a{BRUMVALE_BINARY, "--headless",
                               "--connect",     "127.0.0.1:" + std::to_string(via ? via : port),
                               "--nick",        nick,
                               "--steps",       std::to_string(steps),
                               "--dump",        (dir / (nick + ".json")).string()};
    if (!script.empty()) {
      std::ofstream(dir / (nick + ".script")) << script;
      a.push_back("--script");
      a.push_back((dir / (nick + ".script")).string());
    }
    return a;
  }

  // Script lines that dump the client's mirror every 50 steps from `from`
  // to `to`, into NICK_STEP.json.
  std::string Dumps(const std::string& nick, int from, int to) {
    std::string lines;
    for (int step = from; step <= to; step += 50)
      lines += std::to_string(step) + " dump " +
               (dir / (nick + "_" + std::to_string(step) + ".json")).string() + "\n";
    return lines;
  }
  // Waits until one of the client's periodic dumps shows what `seen` asks
  // for; the world's pace on a busy machine decides when, not the clock.
  bool Wait_For_Mirror(const std::string& nick, const std::function<bool(const Json_Value&)>& seen,
                       double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(nick + "_", 0) != 0 || e.path().extension() != ".json") continue;
        Json_Value d = Json_Value::Parse(Read(e.path()));
        if (d.kind == Json_Value::Kind::Object && seen(d)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static bool Has_Finished(const Json_Value& d, double type) {
    for (const Json_Value& b : d["buildings"].items)
      if (b["unit_Type"].number == type && b["finished"].b) return true;
    return false;
  }
  // Holds the server's world still and waits until it says so.
  void Hold(Test_Process& s) {
    s.Signal(SIGUSR1);
    ASSERT_TRUE(s.Wait_For_Output("holding the world still", 20)) << s.Output();
  }

  static const Json_Value* By_Index(const Json_Value& list, double index) {
    for (const Json_Value& v : list.items)
      if (v["index"].number == index) return &v;
    return nullptr;
  }
  static bool Near(const Json_Value& hero, const Json_Value& o) {
    return std::fabs(o["x"].number - hero["x"].number) < Client_Mirror::interest_half_width - 1 &&
           std::fabs(o["y"].number - hero["y"].number) < Client_Mirror::interest_half_height - 1;
  }

  // Anna and Boris play through the given ports. Both walk off the quiet
  // centre, where no hole opens; Anna lays a floor where she stands, then a
  // wall on it, and greets Boris. When her mirror has the wall and an alien
  // the world is held still, the clients play on while their mirrors settle,
  // and the three dumps are read. `late` puts off all of it by that many
  // steps, `settle` gives the clients that many more before the greeting
  // (a chat line fades from the screen after a while) and the end; without
  // `alien` the wall alone is waited for. With `boris_waits_for`, Boris
  // plays on (a minute at most) until one of his dumps shows it, and
  // *boris_saw says whether one did.
  void Play_Together(int late, int settle, bool alien, int anna_port, int boris_port,
                     Json_Value& world, Json_Value& a, Json_Value& b,
                     const std::function<bool(const Json_Value&)>& boris_waits_for = nullptr,
                     bool* boris_saw = nullptr) {
    auto at = [late](int step, const std::string& what) {
      return std::to_string(step + late) + " " + what + "\n";
    };
    const std::string walk = at(100, "stick left 1 0") + at(150, "stick left 0 0");
    const int steps = 1500 + late + settle;
    const int boris_steps = boris_waits_for ? steps + 3000 : steps;
    Test_Process anna, boris;
    ASSERT_TRUE(anna.Start(
        Client_Args(
            "anna", steps,
            walk + at(170, "button Build 240") + at(172, "button Build 240") +
                at(450, "button Build 201") + at(452, "button Build 201") +
                at(1250 + settle, "button Chat 0") + at(1251 + settle, "text привет boris") +
                at(1252 + settle, "button Send_Message 0") + Dumps("anna", 500 + late, 1200 + late),
            anna_port),
        (dir / "anna.log").string()));
    ASSERT_TRUE(boris.Start(
        Client_Args("boris", boris_steps,
                    walk + Dumps("boris", 1250 + late + settle, boris_steps - 1), boris_port),
        (dir / "boris.log").string()));
    EXPECT_TRUE(Wait_For_Mirror(
        "anna",
        [alien](const Json_Value& d) {
          return Has_Finished(d, 201) && (!alien || !d["mobs"].items.empty());
        },
        60))
        << "anna never saw her wall stand with an alien near: " << server.Output();
    Hold(server);
    EXPECT_EQ(anna.Wait(90), 0) << anna.Output();
    if (boris_waits_for) {
      // What Boris waits for may come late over a bad link on a busy
      // machine: the condition ends the wait, not the clock.
      *boris_saw = Wait_For_Mirror("boris", boris_waits_for, 90);
      boris.Signal(SIGTERM);
    }
    EXPECT_EQ(boris.Wait(90), 0) << boris.Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20), 0) << server.Output();
    world = Json_Value::Parse(Read(dir / "server.json"));
    a = Json_Value::Parse(Read(dir / "anna.json"));
    b = Json_Value::Parse(Read(dir / "boris.json"));
    ASSERT_EQ(world.kind, Json_Value::Kind::Object) << server.Output();
    ASSERT_EQ(a.kind, Json_Value::Kind::Object) << anna.Output();
    ASSERT_EQ(b.kind, Json_Value::Kind::Object) << boris.Output();
  }

  // Whether `who` left the server after being there and before `nick` last
  // came in: a client whose link was given up over a bad link, and who came
  // back once the other had gone, rightly no longer knows him, though the
  // world held still while both were on still holds him.
  bool Left_Before_Last_Join(const std::string& who, const std::string& nick) {
    if (who == nick) return false;
    const std::string log = server.Output();
    const size_t left = log.rfind("leave " + who + " ");
    const size_t joined = log.rfind("join " + who + " ");
    const size_t came_back = log.rfind("join " + nick + " ");
    return left != std::string::npos && (joined == std::string::npos || joined < left) &&
           came_back != std::string::npos && came_back > left;
  }

  // The client's mirror against the server's world held still: its own
  // hero whole, every building it has as the server has it, and every unit
  // and building near its hero present with the same values.
  void Expect_Mirror(const Json_Value& world, const Json_Value& mirror, const std::string& nick) {
    const Json_Value* own = nullptr;
    for (const Json_Value& p : mirror["players"].items)
      if (p["userid"].text == nick) own = &p;
    ASSERT_NE(own, nullptr) << nick << " has no hero";
    const Json_Value* truth = By_Index(world["players"], (*own)["index"].number);
    ASSERT_NE(truth, nullptr) << nick;
    EXPECT_EQ((*own)["dead"].b, (*truth)["dead"].b) << nick;
    for (const char* f : {"health", "level", "experience", "building_Limit"})
      EXPECT_FLOAT_EQ((*own)[f].number, (*truth)[f].number) << nick << " own " << f;
    if (!(*truth)["dead"].b) {  // a fallen hero lies where his mirror saw him fall
      for (const char* f : {"x", "y"})
        EXPECT_FLOAT_EQ((*own)[f].number, (*truth)[f].number) << nick << " own " << f;
    }
    ASSERT_EQ((*own)["inventory"].items.size(), (*truth)["inventory"].items.size()) << nick;
    for (size_t i = 0; i < (*own)["inventory"].items.size(); ++i) {
      EXPECT_EQ((*own)["inventory"].items[i]["type"].number,
                (*truth)["inventory"].items[i]["type"].number);
      EXPECT_FLOAT_EQ((*own)["inventory"].items[i]["amount"].number,
                      (*truth)["inventory"].items[i]["amount"].number)
          << nick << " inventory " << i;
    }

    for (const char* list : {"buildings", "mobs", "players"}) {
      for (const Json_Value& w : world[list].items) {
        if (!Near(*truth, w) || w["dead"].b) continue;
        if (w.Has("userid") && Left_Before_Last_Join(w["userid"].text, nick)) continue;
        const Json_Value* c = By_Index(mirror[list], w["index"].number);
        ASSERT_NE(c, nullptr) << nick << " does not know " << list << " " << w["index"].number;
        EXPECT_EQ((*c)["unit_Type"].number, w["unit_Type"].number);
        for (const char* f : {"x", "y", "health", "health_MAX"})
          EXPECT_FLOAT_EQ((*c)[f].number, w[f].number)
              << nick << " " << list << " " << w["index"].number << " " << f;
        if (w.Has("finished")) {
          EXPECT_EQ((*c)["finished"].b, w["finished"].b) << nick << " " << w["index"].number;
          EXPECT_FLOAT_EQ((*c)["build_Progress"].number, w["build_Progress"].number);
        }
      }
      for (const Json_Value& c : mirror[list].items) {
        if (c["dead"].b) continue;
        EXPECT_NE(By_Index(world[list], c["index"].number), nullptr)
            << nick << " keeps " << list << " " << c["index"].number << " the world lost";
      }
    }
  }
};

TEST_F(Brumserv_Test, TwoClientsBuildSeeAliensChatAndEndWithTheServersWorld) {
  // A world running five times real time from the late afternoon, so the
  // night comes once the wall stands. When Anna's mirror has the wall and an
  // alien, the world is held still and both mirrors settle on it.
  Start_Server({"--speed", "5", "--clock", "17:30", "--dump", (dir / "server.json").string()});
  Json_Value world, a, b;
  Play_Together(0, 0, true, port, port, world, a, b);
  if (HasFatalFailure()) return;

  // A floor and a wall of Anna's stand finished, and Boris has both.
  int floors = 0, walls = 0;
  for (const Json_Value& w : world["buildings"].items) {
    floors += w["unit_Type"].number == 240 && w["finished"].b;
    walls += w["unit_Type"].number == 201 && w["finished"].b;
    EXPECT_NE(By_Index(b["buildings"], w["index"].number), nullptr) << "boris sees it";
  }
  EXPECT_EQ(floors, 1) << server.Output();
  EXPECT_EQ(walls, 1) << server.Output();
  EXPECT_GT(world["mobs"].items.size(), 0u) << "the night brought aliens";
  EXPECT_GT(b["mobs"].items.size(), 0u) << "boris sees aliens";
  EXPECT_GT(a["mobs"].items.size(), 0u) << "anna sees aliens";

  bool heard = false;
  for (const Json_Value& line : b["chat"].items)
    heard = heard || (line.text.find("anna") != std::string::npos &&
                      line.text.find("привет boris") != std::string::npos);
  EXPECT_TRUE(heard) << "boris has anna's line under her name";

  Expect_Mirror(world, a, "anna");
  Expect_Mirror(world, b, "boris");
  EXPECT_NE(server.Output().find("join anna"), std::string::npos);
  EXPECT_NE(server.Output().find("leave boris"), std::string::npos);
}

TEST_F(Brumserv_Test, OverLossyLinksTheGameGoesOnAndTheMirrorsComeBackInLine) {
  // As above, but each client's link loses a fifth of its datagrams and
  // holds the rest 150 ms, each way. The world runs at twice its pace here,
  // not five times: what is lost of the reliable channel is resent, and the
  // rest of it waits behind the losses.
  Start_Server({"--speed", "2", "--dump", (dir / "server.json").string()});
  Lossy_Proxy to_anna(port, 0.2, 150, 1), to_boris(port, 0.2, 150, 2);
  // Joining takes longer over such a link, so everything starts later;
  // positions on the move that are lost are not resent (a newer one
  // follows), but where a unit stops goes reliably, and the mirrors take a
  // while to catch up.
  // The greeting may come late and fade soon: Boris plays on until one of
  // his dumps shows it.
  auto greeted = [](const Json_Value& d) {
    for (const Json_Value& line : d["chat"].items)
      if (line.text.find("привет boris") != std::string::npos) return true;
    return false;
  };
  Json_Value world, a, b;
  bool heard = false;
  Play_Together(150, 600, false, to_anna.Port(), to_boris.Port(), world, a, b, greeted, &heard);
  if (HasFatalFailure()) return;
  EXPECT_GT(to_anna.Dropped(), 0u);
  EXPECT_GT(to_boris.Dropped(), 0u);
  int walls = 0;
  for (const Json_Value& w : world["buildings"].items) {
    walls += w["unit_Type"].number == 201 && w["finished"].b;
    EXPECT_NE(By_Index(b["buildings"], w["index"].number), nullptr) << "boris sees it";
  }
  EXPECT_EQ(walls, 1) << server.Output();
  EXPECT_TRUE(heard) << "no chat line is lost: " << server.Output();
  Expect_Mirror(world, a, "anna");
  Expect_Mirror(world, b, "boris");
}

TEST_F(Brumserv_Test, AClientWhoseLinkDropsReconnectsByItselfAndFindsItsWorld) {
  Start_Server({"--speed", "2", "--dump", (dir / "server.json").string()});
  Lossy_Proxy to_boris(port, 0, 0, 3);
  // Boris walks off and lays a floor; once it stands his link goes dead
  // until the server has given up on it, and a while longer.
  Test_Process boris;
  ASSERT_TRUE(boris.Start(Client_Args("boris", 2400,
                                      "100 stick left 1 0\n150 stick left 0 0\n"
                                      "170 button Build 240\n172 button Build 240\n" +
                                          Dumps("boris", 250, 2350),
                                      to_boris.Port()),
                          (dir / "boris.log").string()));
  ASSERT_TRUE(Wait_For_Mirror(
      "boris", [](const Json_Value& d) { return Has_Finished(d, 240); }, 40))
      << server.Output();
  to_boris.Cut(true);
  ASSERT_TRUE(server.Wait_For_Output("leave boris", 40)) << server.Output();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  to_boris.Cut(false);
  auto joins = [&] {
    std::string log = server.Output();
    size_t first = log.find("join boris");
    return first != std::string::npos && log.find("join boris", first + 1) != std::string::npos;
  };
  for (int i = 0; i < 300 && !joins(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(joins()) << "boris came back: " << server.Output();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Hold(server);
  EXPECT_EQ(boris.Wait(60), 0) << boris.Output();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(20), 0) << server.Output();

  std::string log = server.Output();
  Json_Value world = Json_Value::Parse(Read(dir / "server.json"));
  Json_Value b = Json_Value::Parse(Read(dir / "boris.json"));
  ASSERT_EQ(world.kind, Json_Value::Kind::Object) << log;
  ASSERT_EQ(b.kind, Json_Value::Kind::Object) << boris.Output();
  bool floor = false;
  for (const Json_Value& w : world["buildings"].items) {
    floor = floor || w["unit_Type"].number == 240;
    const Json_Value* c = By_Index(b["buildings"], w["index"].number);
    ASSERT_NE(c, nullptr) << "boris has his floor again";
    EXPECT_EQ((*c)["unit_Type"].number, w["unit_Type"].number);
    EXPECT_FLOAT_EQ((*c)["health"].number, w["health"].number);
  }
  EXPECT_TRUE(floor) << log;
  // His own hero as the server has it, and nothing he keeps that the world lost.
  const Json_Value* own = nullptr;
  for (const Json_Value& p : b["players"].items)
    if (p["userid"].text == "boris") own = &p;
  ASSERT_NE(own, nullptr);
  const Json_Value* truth = By_Index(world["players"], (*own)["index"].number);
  ASSERT_NE(truth, nullptr);
  for (const char* f : {"health", "level", "experience", "x", "y"})
    EXPECT_FLOAT_EQ((*own)[f].number, (*truth)[f].number) << f;
  ASSERT_EQ((*own)["inventory"].items.size(), (*truth)["inventory"].items.size());
  for (size_t i = 0; i < (*own)["inventory"].items.size(); ++i)
    EXPECT_FLOAT_EQ((*own)["inventory"].items[i]["amount"].number,
                    (*truth)["inventory"].items[i]["amount"].number);
  for (const char* list : {"buildings", "mobs", "players"})
    for (const Json_Value& c : b[list].items)
      if (!c["dead"].b) {
        EXPECT_NE(By_Index(world[list], c["index"].number), nullptr) << list;
      }
}

TEST_F(Brumserv_Test, RefusalsReachTheClientWithTheCodesAndTextsItShows) {
  Start_Server({});
  struct Case {
    const char* what;
    std::string game_id, room_type, version;
    bool at_join;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"a game the server does not serve", "other", "BRUMVALE", "0.0.2.2", false,
       service_code::refused, "does not serve"},
      {"another room type", "brumvale-test", "OTHER", "0.0.2.2", true, 16, "OTHER"},
      {"another version", "brumvale-test", "BRUMVALE", "0.0.1.9", true,
       service_code::version_refused, "0.0.2.2"},
  };
  for (const Case& c : cases) {
    net::Enet_Multiplayer_Service service("127.0.0.1:" + std::to_string(port));
    bool joined = false, done = false, at_join = false;
    Service_Error error;
    service.Authenticate_And_Join(
        c.game_id, "public", {{"userId", "carl"}, {"token", "t"}}, "room1", c.room_type,
        {{"userId", "carl"}, {"version", c.version}},
        [&](Multiplayer_Connection*) { joined = done = true; },
        [&](const Service_Error& e) { error = e, done = true; },
        [&](const Service_Error& e) { error = e, done = at_join = true; });
    for (int i = 0; i < 500 && !done; ++i) {
      service.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(joined) << c.what;
    EXPECT_EQ(at_join, c.at_join) << c.what;
    EXPECT_EQ(error.code, c.code) << c.what;
    EXPECT_NE(error.text.find(c.text), std::string::npos) << c.what << ": " << error.text;
  }

  // A nickname that is online already: the second client is told so, the
  // first plays on.
  Test_Process first, second;
  ASSERT_TRUE(first.Start(Client_Args("dora", 400), (dir / "first.log").string()));
  ASSERT_TRUE(server.Wait_For_Output("join dora", 20));
  ASSERT_TRUE(second.Start(Client_Args("dora", 200), (dir / "second.log").string()));
  EXPECT_NE(second.Wait(30), 0);
  // Told in the client's language (the one its stored settings chose).
  const std::string told = second.Output();
  EXPECT_TRUE(told.find("This nickname is taken") != std::string::npos ||
              told.find("Этот ник занят") != std::string::npos)
      << told;
  EXPECT_EQ(first.Wait(30), 0) << "the first dora plays on: " << first.Output();
}

}  // namespace

namespace {

// A graceful stop and a restart on the same world file: both clients are
// told, reconnect by themselves, and find their bases, metal and levels.
TEST_F(Brumserv_Test, AGracefulStopAndRestartKeepsEveryonesWorld) {
  // The world runs three times real time; once Anna's floor stands in her
  // mirror the server is stopped as an operator would.
  Start_Server({"--stop-notice", "2", "--speed", "3"});
  const std::string ports = std::to_string(port);
  Test_Process anna, boris;
  ASSERT_TRUE(anna.Start(Client_Args("anna", 1500,
                                     "100 stick left 1 0\n150 stick left 0 0\n"
                                     "170 button Build 240\n172 button Build 240\n" +
                                         Dumps("anna", 250, 1450)),
                         (dir / "anna.log").string()));
  ASSERT_TRUE(boris.Start(Client_Args("boris", 1500), (dir / "boris.log").string()));
  ASSERT_TRUE(Wait_For_Mirror(
      "anna", [](const Json_Value& d) { return Has_Finished(d, 240); }, 30))
      << server.Output();
  server.Signal(SIGTERM);
  ASSERT_EQ(server.Wait(20), 0) << server.Output();
  EXPECT_NE(server.Output().find("saved the world"), std::string::npos) << server.Output();

  // The same port and world file: the clients find it again by themselves.
  // Once both are back the world is held still, so their mirrors can be
  // held against it.
  Test_Process again;
  std::vector<std::string> args{BRUMSERV_BINARY,
                                "--port",
                                ports,
                                "--bind",
                                "127.0.0.1",
                                "--world",
                                (dir / "world.brumsave").string(),
                                "--speed",
                                "3",
                                "--dump",
                                (dir / "after.json").string()};
  ASSERT_TRUE(again.Start(args, (dir / "again.log").string()));
  EXPECT_TRUE(anna.Wait_For_Output("back on the server", 30)) << anna.Output();
  EXPECT_TRUE(boris.Wait_For_Output("back on the server", 30)) << boris.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  Hold(again);
  EXPECT_EQ(anna.Wait(60), 0) << anna.Output();
  EXPECT_EQ(boris.Wait(60), 0) << boris.Output();
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(20), 0) << again.Output();
  EXPECT_NE(again.Output().find("loaded the world"), std::string::npos) << again.Output();
  EXPECT_NE(again.Output().find("join anna"), std::string::npos) << again.Output();

  // Anna saw the saving notice while the server was away.
  bool told = Wait_For_Mirror(
      "anna",
      [](const Json_Value& d) {
        for (const Json_Value& line : d["chat"].items)
          if (line.text.find("Сервер сохраняет состояние") != std::string::npos) return true;
        return false;
      },
      1);
  EXPECT_TRUE(told);

  // Her floor stands finished in the world and in her mirror, and her metal
  // is the server's.
  Json_Value world = Json_Value::Parse(Read(dir / "after.json"));
  Json_Value a = Json_Value::Parse(Read(dir / "anna.json"));
  int floors = 0;
  for (const Json_Value& b : world["buildings"].items)
    if (b["unit_Type"].number == 240 && b["finished"].b) {
      ++floors;
      EXPECT_NE(By_Index(a["buildings"], b["index"].number), nullptr);
    }
  EXPECT_EQ(floors, 1);
  Expect_Mirror(world, a, "anna");
}

}  // namespace
