// A small world for tests: a GAME on recording and in-memory services with a
// seeded generator, and helpers to enter an offline game and run it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/adapters.h"
#include "core/game.h"
#include "presentation/recording_view.h"
#include "presentation/screen_hooks.h"

using Memory_Store = Memory_Key_Value_Store;

class Capture_Console : public Console {
 public:
  std::vector<std::string> lines;
  void Log(std::string_view line) override { lines.emplace_back(line); }
};

class Fake_Engine : public Engine_Control {
 public:
  std::vector<std::string> scene_requests;
  std::string scene = "Game";
  float time_scale = 1;
  int frame_rate = 0;
  int width = 1920, height = 1080;
  void Load_Scene(const std::string& name) override { scene_requests.push_back(name); }
  std::string Current_Scene() const override { return scene; }
  void Set_Time_Scale(float s) override { time_scale = s; }
  float Time_Scale() const override { return time_scale; }
  float Fixed_Delta_Time() const override { return 0.02f; }
  void Set_Target_Frame_Rate(int fps) override { frame_rate = fps; }
  int Screen_Width() const override { return width; }
  int Screen_Height() const override { return height; }
  float Canvas_Scale() const override { return 1; }
  void Screen_To_World(float sx, float sy, float& wx, float& wy) const override {
    wx = sx / 100;
    wy = sy / 100;
  }
  // The fake's canvas and world share one simple scale.
  void Screen_To_Canvas(float sx, float sy, float& cx, float& cy) const override {
    cx = sx / 100;
    cy = sy / 100;
  }
  std::string Application_Version() const override { return "test"; }
};

// A room service that records what the game sends and lets a test play the
// server's part.
class Recording_Connection : public Multiplayer_Connection {
 public:
  bool connected = true;
  std::vector<Message> sent;
  bool Connected() const override { return connected; }
  void Send(const Message& m) override { sent.push_back(m); }
  void Disconnect() override { connected = false; }
  // The server sends `m` to this client.
  void Deliver(const Message& m) {
    if (on_message) on_message(m);
  }
  size_t Count(const std::string& type) const {
    size_t n = 0;
    for (const Message& m : sent) n += m.type == type;
    return n;
  }
};

class Recording_Multiplayer : public Multiplayer_Service {
 public:
  struct Attempt {
    std::string game_id, connection_id, room_id, room_type;
    String_Pairs auth_args, join_data;
  };
  std::vector<Attempt> attempts;
  Recording_Connection connection;
  // When set, the next attempts fail with this error, at authentication or,
  // with fail_at_join, at the join.
  std::optional<Service_Error> fail_with;
  bool fail_at_join = false;
  // When false, attempts stay in flight until Complete() is called.
  bool answer_at_once = true;
  std::function<void(Multiplayer_Connection*)> pending_joined;
  std::function<void(const Service_Error&)> pending_auth_failed, pending_join_failed;

  void Authenticate_And_Join(const std::string& game_id, const std::string& connection_id,
                             const String_Pairs& auth_args, const std::string& room_id,
                             const std::string& room_type, const String_Pairs& join_data,
                             std::function<void(Multiplayer_Connection*)> joined,
                             std::function<void(const Service_Error&)> auth_failed,
                             std::function<void(const Service_Error&)> join_failed) override {
    attempts.push_back({game_id, connection_id, room_id, room_type, auth_args, join_data});
    pending_joined = std::move(joined);
    pending_auth_failed = std::move(auth_failed);
    pending_join_failed = std::move(join_failed);
    if (answer_at_once) Complete();
  }
  void Complete() {
    if (fail_with) {
      auto& failed = fail_at_join ? pending_join_failed : pending_auth_failed;
      if (failed) failed(*fail_with);
    } else {
      connection.connected = true;
      if (pending_joined) pending_joined(&connection);
    }
    pending_joined = nullptr;
    pending_auth_failed = nullptr;
    pending_join_failed = nullptr;
  }
};

struct Test_World {
  Recording_View view;
  Fake_Engine engine;
  Memory_Store prefs;
  // Both streams from one seed, as the program seeds them from --seed.
  Seeded_Random random;
  Seeded_Random view_random;
  Capture_Console console;
  Recording_Multiplayer multiplayer;
  std::unique_ptr<GAME> game;

  // With `with_view` false the game runs as a server would, with no view,
  // no client hooks and no client event sink.
  explicit Test_World(bool with_view = true, uint64_t seed = 12345)
      : random(seed), view_random(Seeded_Random::View_Seed(seed)) {
    Game_Services s;
    s.view = with_view ? &view : nullptr;
    s.engine = &engine;
    s.prefs = &prefs;
    s.random = &random;
    s.view_random = &view_random;
    s.console = &console;
    s.multiplayer = &multiplayer;
    // A player who has seen the first-start card; its own tests remove this.
    prefs.Set_Int("intro_seen", 1);
    game = std::make_unique<GAME>(s);
    if (with_view) Attach_Screen_Hooks(*game);
  }

  // Applies the scene requests the game made, as the engine would between
  // frames.
  void Apply_Scene_Requests() {
    while (!engine.scene_requests.empty()) {
      std::string scene = engine.scene_requests.front();
      engine.scene_requests.erase(engine.scene_requests.begin());
      engine.scene = scene;
      game->On_Scene_Entered(scene);
    }
  }

  // The menu start, then an offline game on `map_code`.
  void Enter_Offline_Game(int map_code) {
    game->On_Scene_Entered("Game");
    game->map_Code = map_code;
    game->Play_Offline();
    Apply_Scene_Requests();
  }

  void Run_Steps(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) {
      if (engine.time_scale <= 0) return;
      game->Fixed_Step(dt);
      Apply_Scene_Requests();
    }
  }
  // One 100 ms tick is five fixed steps of 0.02 s.
  void Run_Ticks(int n) { Run_Steps(5 * n); }
};

// Loads the game's own translation file for "RUS" or "ENG" into `game`.
inline void Speak(Test_World& w, const char* language) {
  static Pugixml_Reader xml;
  w.game->services.xml = &xml;
  w.prefs.Set_String("lang", language);
  w.game->translations_dir = BRUMVALE_SOURCE_DIR "/assets/Translations";
  w.game->Load_XML_Translation();
}

class Game_Fixture : public ::testing::Test, public Test_World {};
