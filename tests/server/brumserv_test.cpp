// The real brumserv on loopback with real headless clients: they build and
// see each other's buildings rise, aliens come at night, chat passes, and
// at the end each client's dump matches the server's world within what its
// area of interest holds; and the refusals a client shows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "json_value.h"
#include "server/client_mirror.h"
#include "net/enet_service.h"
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
    std::vector<std::string> args{BRUMSERV_BINARY, "--port", "0", "--bind", "127.0.0.1",
                                  "--seed", "11", "--world", (dir / "world.brumsave").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(server.Start(args, (dir / "server.log").string()));
    ASSERT_TRUE(server.Wait_For_Output("listening on port", 20)) << server.Output();
    std::smatch m;
    std::string out = server.Output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex("listening on port (\\d+)")));
    port = std::stoi(m[1]);
  }

  std::vector<std::string> Client_Args(const std::string& nick, int steps,
                                       const std::string& script = "") {
    std::vector<std::string> a{BRUMVALE_BINARY, "--headless", "--connect",
                               "127.0.0.1:" + std::to_string(port), "--nick", nick,
                               "--steps", std::to_string(steps),
                               "--dump", (dir / (nick + ".json")).string()};
    if (!script.empty()) {
      std::ofstream(dir / (nick + ".script")) << script;
      a.push_back("--script");
      a.push_back((dir / (nick + ".script")).string());
    }
    return a;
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
  // night comes once the wall stands; after 4500 steps it holds still and
  // the clients' mirrors settle on it.
  Start_Server({"--speed", "5", "--clock", "17:30", "--steps", "4500", "--dump",
                (dir / "server.json").string()});
  // Both walk off the quiet centre, where no hole opens; Anna lays a floor
  // where she stands, then a wall on it, and greets Boris.
  const std::string walk = "100 stick left 1 0\n150 stick left 0 0\n";
  Test_Process anna, boris;
  ASSERT_TRUE(anna.Start(Client_Args("anna", 1100,
                                     walk +
                                         "170 button Build 240\n172 button Build 240\n"
                                         "450 button Build 201\n452 button Build 201\n"
                                         "1000 button Chat 0\n1001 text привет boris\n1002 button Send_Message 0\n"),
                         (dir / "anna.log").string()));
  ASSERT_TRUE(boris.Start(Client_Args("boris", 1100, walk), (dir / "boris.log").string()));
  EXPECT_EQ(anna.Wait(60), 0) << anna.Output();
  EXPECT_EQ(boris.Wait(60), 0) << boris.Output();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(20), 0) << server.Output();

  Json_Value world = Json_Value::Parse(Read(dir / "server.json"));
  Json_Value a = Json_Value::Parse(Read(dir / "anna.json"));
  Json_Value b = Json_Value::Parse(Read(dir / "boris.json"));
  ASSERT_EQ(world.kind, Json_Value::Kind::Object) << server.Output();
  ASSERT_EQ(a.kind, Json_Value::Kind::Object) << anna.Output();
  ASSERT_EQ(b.kind, Json_Value::Kind::Object) << boris.Output();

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
  EXPECT_NE(second.Output().find("This nickname is taken"), std::string::npos)
      << second.Output();
  EXPECT_EQ(first.Wait(30), 0) << "the first dora plays on: " << first.Output();
}

}  // namespace

namespace {

// A graceful stop and a restart on the same world file: both clients are
// told, reconnect by themselves, and find their bases, metal and levels.
TEST_F(Brumserv_Test, AGracefulStopAndRestartKeepsEveryonesWorld) {
  // The world runs three times real time so the floor is up before the stop.
  Start_Server({"--stop-notice", "2", "--speed", "3"});
  const std::string ports = std::to_string(port);
  Test_Process anna, boris;
  ASSERT_TRUE(anna.Start(Client_Args("anna", 1000,
                                     "100 stick left 1 0\n150 stick left 0 0\n"
                                     "170 button Build 240\n172 button Build 240\n"
                                     "380 dump " + (dir / "anna_notice.json").string() + "\n"),
                         (dir / "anna.log").string()));
  ASSERT_TRUE(boris.Start(Client_Args("boris", 1000), (dir / "boris.log").string()));
  // The floor goes up; then the server is stopped as an operator would.
  ASSERT_TRUE(server.Wait_For_Output("join boris", 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(6500));
  server.Signal(SIGTERM);
  ASSERT_EQ(server.Wait(20), 0) << server.Output();
  EXPECT_NE(server.Output().find("saved the world"), std::string::npos) << server.Output();

  // The same port and world file: the clients find it again by themselves.
  // It holds its world still well before the clients end, so their mirrors
  // can be held against it.
  Test_Process again;
  std::vector<std::string> args{BRUMSERV_BINARY, "--port", ports, "--bind", "127.0.0.1",
                                "--world", (dir / "world.brumsave").string(), "--speed", "3",
                                "--steps", "1500", "--dump", (dir / "after.json").string()};
  ASSERT_TRUE(again.Start(args, (dir / "again.log").string()));
  EXPECT_EQ(anna.Wait(60), 0) << anna.Output();
  EXPECT_EQ(boris.Wait(60), 0) << boris.Output();
  again.Signal(SIGTERM);
  EXPECT_EQ(again.Wait(20), 0) << again.Output();
  EXPECT_NE(again.Output().find("loaded the world"), std::string::npos) << again.Output();
  EXPECT_NE(again.Output().find("join anna"), std::string::npos) << again.Output();
  EXPECT_NE(anna.Output().find("back on the server"), std::string::npos) << anna.Output();
  EXPECT_NE(boris.Output().find("back on the server"), std::string::npos) << boris.Output();

  // Anna saw the saving notice while the server was away.
  Json_Value notice = Json_Value::Parse(Read(dir / "anna_notice.json"));
  bool told = false;
  for (const Json_Value& line : notice["chat"].items)
    told = told || line.text.find("Сервер сохраняет состояние") != std::string::npos;
  EXPECT_TRUE(told) << Read(dir / "anna_notice.json").substr(0, 400);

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
