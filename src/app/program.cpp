#include "app/program.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "ads/local_advert_provider.h"
#include "app/adapters.h"
#include "app/crowd.h"
#include "app/dump.h"
#include "core/game.h"
#include "engine/engine.h"
#include "menus/curl_web_client.h"
#include "menus/menus.h"
#include "menus/settings.h"
#include "net/enet_service.h"
#include "net/service_settings.h"
#include "presentation/input/sdl_input.h"
#include "presentation/screen_hooks.h"
#include "save/mission_saves.h"
#include "save/save_files.h"
#include "save/snapshot.h"

namespace {

std::string Parent_Dir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// SIGTERM asks the loop to stop; the running mission is saved on the way out.
volatile std::sig_atomic_t terminate_requested = 0;
void On_Sigterm(int) { terminate_requested = 1; }

// A finger or click on the screen: an on-screen button under it is pressed
// first; everything else (the move stick, the windows) is the input layer's.
void Touch_Screen(GAME& game, engine::Engine& eng, int finger, float x, float y,
                  Touch_Phase phase) {
  if (phase == Touch_Phase::down) {
    engine::Engine_View& v = eng.Views();
    View hit = eng.Pick_Collider(x, y);
    bool pressed = Press_Screen_Button(
        game, hit, [&](View n) { return v.Name(n); },
        [&](View n) {
          const engine::Node* node = eng.Scene_Graph().Get(n);
          // A node missing from the scene graph reports parent 0.
          return node ? node->parent : View{0};
        });
    if (pressed) return;
  }
  game.On_Touch(finger, x, y, phase);
}

class Script_Runner {
 public:
  Script_Runner(std::vector<Script_Command> commands, GAME& game, engine::Engine& eng,
                std::function<bool(const std::string&)> save)
      : commands_(std::move(commands)), game_(game), engine_(eng), save_(std::move(save)) {}

  // A run that starts from a snapshot taken after `step` steps: the lines
  // before that step were played already.
  void Skip_Before(long step) {
    while (next_ < commands_.size() && commands_[next_].step < step) ++next_;
  }

  // Runs every command due at `step`; false if a command failed (a dump or
  // a screenshot that could not be written).
  bool Run_Due(long step) {
    bool ok = true;
    while (next_ < commands_.size() && commands_[next_].step <= step) {
      ok = Run(commands_[next_]) && ok;
      ++next_;
    }
    return ok;
  }
  long Last_Step() const { return commands_.empty() ? -1 : commands_.back().step; }
  // The snapshots asked for at a step are taken once its fixed step has run.
  bool Flush_Saves() {
    bool ok = true;
    for (const std::string& file : pending_saves_) ok = save_(file) && ok;
    pending_saves_.clear();
    return ok;
  }

 private:
  std::vector<Script_Command> commands_;
  size_t next_ = 0;
  GAME& game_;
  engine::Engine& engine_;
  std::function<bool(const std::string&)> save_;
  std::vector<std::string> pending_saves_;

  bool Run(const Script_Command& c) {
    using V = Script_Command::Verb;
    switch (c.verb) {
      case V::key:
        game_.On_Key(c.name, c.down);
        break;
      case V::pad:
        game_.On_Pad_Button(c.name, c.down);
        break;
      case V::stick:
        game_.On_Stick(c.name == "left", c.x, c.y);
        break;
      case V::touch:
        Touch_Screen(game_, engine_, c.finger, c.x, c.y,
                     c.phase == 0   ? Touch_Phase::down
                     : c.phase == 1 ? Touch_Phase::move
                                    : Touch_Phase::up);
        break;
      case V::button:
        game_.Menu_Button_Pressed(c.name, c.code);
        break;
      case V::action:
        game_.Action_Button_Press();
        break;
      case V::text:
        // The menu's field is the nickname, the game's the chat line.
        if (engine_.Control().Current_Scene() == "Game")
          game_.Nickname_Text_Input(c.name);
        else
          game_.Chat_Text_Input(c.name);
        break;
      case V::dump:
        if (!Write_World_Dump(game_, c.name)) {
          std::fprintf(stderr, "brumvale: cannot write the dump %s\n", c.name.c_str());
          return false;
        }
        break;
      case V::save:
        pending_saves_.push_back(c.name);
        break;
      case V::screenshot:
        if (!engine_.Screenshot(c.name)) {
          std::fprintf(stderr, "brumvale: cannot write the screenshot %s\n", c.name.c_str());
          return false;
        }
        break;
    }
    return true;
  }
};

// The lobby's status text, on one line, for a message on the console.
std::string Info_Text(engine::Engine& eng) {
  engine::Engine_View& v = eng.Views();
  View info = v.Find("Info_from_Server");
  std::string text = info ? v.Text(info) : std::string();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text.empty() ? std::string("no answer") : text;
}

}  // namespace

std::unique_ptr<Multiplayer_Service> Make_Room_Service(const std::string& address) {
  return std::make_unique<net::Enet_Multiplayer_Service>(address);
}

int Run_Program(const Program_Options& o) {
  std::vector<Script_Command> commands;
  if (!o.script.empty()) {
    Script_Parse_Result parsed = Load_Script(o.script);
    if (!parsed.error.empty()) {
      std::fprintf(stderr, "brumvale: %s\n", parsed.error.c_str());
      return 2;
    }
    commands = std::move(parsed.commands);
  }

  // A run from a snapshot: read and checked whole before anything starts.
  std::string loaded;
  save::Snapshot_Summary loaded_summary;
  if (!o.load.empty()) {
    std::string why;
    std::optional<std::string> bytes = save::Read_File(o.load, why);
    if (bytes) why = save::Check_Snapshot(*bytes);
    if (bytes && why.empty()) why = save::Read_Summary(*bytes, loaded_summary);
    if (!why.empty()) {
      std::fprintf(stderr, "brumvale: cannot load the snapshot %s: %s\n", o.load.c_str(),
                   why.c_str());
      return 2;
    }
    if (o.map && *o.map != loaded_summary.map_Code) {
      std::fprintf(stderr, "brumvale: the snapshot %s is of map %d, not %d\n", o.load.c_str(),
                   loaded_summary.map_Code, *o.map);
      return 2;
    }
    loaded = std::move(*bytes);
  }

  if (o.headless) {
    // No window and no audio, whatever the environment says.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
  }

  engine::Config config;
  config.headless = o.headless;
  config.width = o.width;
  config.height = o.height;
  config.version = BRUMVALE_VERSION;
  for (const auto& [key, value] : o.settings)
    if (key == "screen") config.screen = value;
  engine::Engine eng(config);
  if (!eng.Ok()) {
    std::fprintf(stderr,
                 "brumvale: no window could be opened here; run headless instead, e.g. "
                 "brumvale --headless --map 2 --steps 3000 --dump out.json\n");
    return 1;
  }

  Stderr_Console console;
  std::unique_ptr<Key_Value_Store> prefs;
  if (o.headless)
    prefs = std::make_unique<Memory_Key_Value_Store>();
  else
    prefs = std::make_unique<File_Key_Value_Store>(File_Key_Value_Store::Default_Path(), &console);
  std::unique_ptr<Seeded_Random> random =
      o.seed ? std::make_unique<Seeded_Random>(*o.seed) : std::make_unique<Seeded_Random>();
  std::unique_ptr<Seeded_Random> view_random =
      o.seed ? std::make_unique<Seeded_Random>(Seeded_Random::View_Seed(*o.seed))
             : std::make_unique<Seeded_Random>();
  System_Clock clock;
  Pugixml_Reader xml;
  bool news_url_given = false;
  // A headless run plays its script from the first step: the first-start
  // card stays away unless asked for (--setting intro_seen=0).
  if (o.headless) prefs->Set_Int("intro_seen", 1);
  for (const auto& [key, value] : o.settings) {
    if (key == "screen") continue;  // the engine's, for this run only
    if (key == "volume" || key == "fullscreen" || key == "intro_seen")
      prefs->Set_Int(key, std::stoi(value));
    else
      prefs->Set_String(key, value);
    news_url_given = news_url_given || key == "news_url";
  }
  // --connect names the server for this run, as the setting would.
  if (o.connect) prefs->Set_String(service_setting_keys::server, *o.connect);
  Game_Settings settings = Read_Settings(prefs.get());
  std::string server_address = prefs->Has_Key(service_setting_keys::server)
                                   ? prefs->Get_String(service_setting_keys::server)
                                   : std::string();
  if (server_address.empty()) server_address = default_server_address;
  std::unique_ptr<Multiplayer_Service> room_service = Make_Room_Service(server_address);
  if (auto* enet = dynamic_cast<net::Enet_Multiplayer_Service*>(room_service.get()))
    enet->log = [&console](std::string_view line) { console.Log(line); };
  // A scripted headless run reaches out for news only when told where.
  std::unique_ptr<Curl_Web_Client> web;
  if (!o.headless || news_url_given) web = std::make_unique<Curl_Web_Client>();
  std::unique_ptr<Advert_Provider> adverts = Make_Advert_Provider(settings);
  // A headless run keeps the stand-in advert on the run's own clock, so a
  // script plays out the same on a fast machine and a slow one.
  double headless_seconds = 0;
  if (auto* local = dynamic_cast<Local_Advert_Provider*>(adverts.get()); local && o.headless)
    local->clock = [&headless_seconds] { return headless_seconds; };

  Game_Services services;
  services.view = &eng.Views();
  services.engine = &eng.Control();
  services.prefs = prefs.get();
  services.random = random.get();
  services.view_random = view_random.get();
  services.clock = &clock;
  services.console = &console;
  services.xml = &xml;
  services.web = web.get();
  services.adverts = adverts.get();
  // A windowed first start follows the system's language; a headless run
  // stays with the game's own default, so its pictures never depend on the
  // machine it runs on.
  if (!o.headless) {
    services.system_language = "en";
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
      if (locales[0].language) services.system_language = locales[0].language;
      SDL_free(locales);
    }
  }
  services.multiplayer = room_service.get();
  GAME game(services);
  Attach_Screen_Hooks(game);
  game.colliders_at_point = [&](float x, float y) {
    std::vector<int> ids;
    for (View v : eng.Pick_Colliders(x, y)) ids.push_back(eng.Collider_Id(v));
    return ids;
  };
  Menu_State(game).apply_settings = [&](const Game_Settings& s) {
    if (o.headless) return;
    eng.Set_Volume(s.volume);
    if (SDL_Window* w = eng.Window())
      SDL_SetWindowFullscreen(w, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  };
  // Downloads still in flight must not hold up the exit.
  struct Cancel_Downloads {
    Curl_Web_Client* web;
    ~Cancel_Downloads() {
      if (web) web->Cancel_All();
    }
  } cancel_downloads{web.get()};

  Sdl_Input input;
  input.Open_Attached_Controllers();

  // The steps run since the game began, across saves: a script's STEP
  // numbers count from the first step of the first run.
  long fixed_steps = 0;
  auto write_snapshot = [&](const std::string& path) {
    save::Snapshot_Extra extra{random->State(), static_cast<uint64_t>(fixed_steps)};
    std::string why;
    if (save::Write_File_Atomic(path, save::Write_Snapshot(game, extra), why)) return true;
    std::fprintf(stderr, "brumvale: cannot write the snapshot %s: %s\n", path.c_str(), why.c_str());
    return false;
  };
  Script_Runner script(std::move(commands), game, eng, write_snapshot);
  bool script_ok = true;

  // Offline missions are saved in the user's data directory (a headless run
  // only when told where).
  std::unique_ptr<save::Mission_Saves> mission_saves;
  std::string save_dir = o.save_dir;
  if (save_dir.empty() && !o.headless) save_dir = Parent_Dir(File_Key_Value_Store::Default_Path());
  if (!save_dir.empty()) {
    mission_saves = std::make_unique<save::Mission_Saves>(
        save_dir, [&] { return random->State(); },
        [&](const std::string& s) { return random->Set_State(s); });
    mission_saves->Attach(game);
  }
  auto save_mission = [&] {
    if (!mission_saves) return;
    mission_saves->fixed_steps = static_cast<uint64_t>(fixed_steps);
    mission_saves->Save(game);
  };
  std::signal(SIGTERM, On_Sigterm);

  bool crowd_due = o.crowd != Program_Options::Crowd::none;
  eng.on_fixed_step = [&](float dt) {
    if (!o.headless) script_ok = script.Run_Due(fixed_steps) && script_ok;
    if (crowd_due)
      crowd_due = !Spawn_Crowd(
          game, o.crowd == Program_Options::Crowd::pile ? Crowd_Shape::pile : Crowd_Shape::spread,
          o.crowd_count);
    // The link's callbacks run here, so what arrived is drained this step.
    if (room_service) room_service->Poll();
    game.Fixed_Step(dt);
    if (!o.headless) {
      ++fixed_steps;
      script_ok = script.Flush_Saves() && script_ok;
    }
    // A save falls between two steps, never inside one.
    if (game.mission_save_due) {
      game.mission_save_due = false;
      long done = fixed_steps;
      if (o.headless) fixed_steps += 1;  // the loop counts this step once it is over
      save_mission();
      fixed_steps = done;
    }
  };
  eng.on_frame = [&](float frame_dt) {
    game.Menu_Frame(frame_dt);
    game.Frame_Update(frame_dt);
  };
  // The open chat field takes the keyboard (and on a phone brings up the
  // on-screen keyboard) until it is closed.
  game.text_input_focus = [](bool on) {
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  };
  eng.on_event = [&](const SDL_Event& e) {
    // A phone about to suspend the app may never give it back.
    if (e.type == SDL_APP_WILLENTERBACKGROUND) {
      save_mission();
      return;
    }
    // F9, which the game leaves unused: the frame-time readout on and off.
    if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F9)
      eng.Show_Stats(!eng.Showing_Stats());
    input.screen_width = eng.Screen_Width();
    input.screen_height = eng.Screen_Height();
    bool in_menu = eng.Control().Current_Scene() == "Game";
    if (e.type == SDL_TEXTINPUT && in_menu) {
      game.Nickname_Text_Input(e.text.text);
      return;
    }
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE && in_menu) {
      game.Nickname_Backspace();
      return;
    }
    if (game.chat_is_Active && !in_menu) {
      if (e.type == SDL_TEXTINPUT) {
        game.Chat_Text_Input(e.text.text);
        return;
      }
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        // Typed keys are text, not the game's controls.
        if (e.type == SDL_KEYDOWN) {
          SDL_Scancode k = e.key.keysym.scancode;
          if (k == SDL_SCANCODE_BACKSPACE) game.Chat_Backspace();
          if (k == SDL_SCANCODE_RETURN || k == SDL_SCANCODE_KP_ENTER)
            game.Send_Message_Button_Press();
          if (k == SDL_SCANCODE_ESCAPE) game.Chat_Button_Press();
        }
        return;
      }
    }
    const bool press = e.type == SDL_FINGERDOWN ||
                       (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT);
    for (const Input_Action_Event& a : input.Translate(e)) {
      // A new finger or click presses what it lands on.
      bool touch_point =
          a.name.rfind("Touch_", 0) == 0 && a.name.find("_Contact") == std::string::npos;
      if (touch_point && press)
        Touch_Screen(game, eng, a.finger, a.x, a.y, Touch_Phase::down);
      else
        Sdl_Input::Dispatch(game, a);
    }
  };
  if (o.stats)
    eng.on_stats = [](const engine::Frame_Stats_Summary& s) {
      std::fprintf(stderr, "stats: %s\n", engine::Format_Frame_Stats(s).c_str());
    };
  eng.on_scene_entered = [&](const std::string& scene) {
    if (scene == "Game") {
      if (View kept = eng.Views().Find("GAME")) eng.Keep_Across_Loads(kept);
    }
    game.On_Scene_Entered(scene);
  };

  // The launch scene's only job: load the menu.
  eng.Control().Load_Scene("Game");
  eng.Apply_Pending_Scene();
  if (!loaded.empty()) {
    bool restored = false;
    game.world_restore = [&](GAME& g) {
      save::Snapshot_Extra extra;
      std::string why = save::Read_Snapshot(g, loaded, extra);
      if (why.empty() && !random->Set_State(extra.random_state)) why = "a bad random state";
      if (!why.empty()) {
        std::fprintf(stderr, "brumvale: cannot load the snapshot %s: %s\n", o.load.c_str(),
                     why.c_str());
        return false;
      }
      fixed_steps = static_cast<long>(extra.fixed_step);
      restored = true;
      return true;
    };
    game.map_Code = loaded_summary.map_Code;
    game.Play_Offline();
    eng.Apply_Pending_Scene();
    if (!restored) return 2;
    script.Skip_Before(fixed_steps);
    eng.Resume_Headless_At(static_cast<uint64_t>(fixed_steps));
    headless_seconds = static_cast<double>(fixed_steps) * config.fixed_dt;
  } else if (o.map) {
    game.map_Code = *o.map;
    game.Play_Offline();
  }

  if (o.connect) {
    // Join as the lobby's play button would: the nickname in the field, then
    // the button. A window then plays on as usual.
    if (!room_service) {
      std::fprintf(stderr, "brumvale: this build has no room service to connect with\n");
      return 1;
    }
    if (View field = eng.Views().Find("InputField")) eng.Views().Set_Text(field, o.nick);
    game.Connect_To_Server();
  }

  if (o.connect && o.headless) {
    // The server sets the world's pace, so the fixed steps run at real time;
    // the script's steps still count from the start.
    // With neither a step count nor a script it plays until the link ends.
    // SIGTERM ends it early, as it does an offline run: it leaves the room
    // and writes its dump.
    const bool until_the_end = !o.steps && o.script.empty();
    long steps = o.steps ? *o.steps : script.Last_Step() + 1;
    auto start = std::chrono::steady_clock::now();
    bool joined = false, link_down = false;
    int result = 0;
    for (long i = 0; (until_the_end || i < steps) && !terminate_requested; ++i) {
      std::this_thread::sleep_until(start + std::chrono::duration<double>(i * config.fixed_dt));
      script_ok = script.Run_Due(i) && script_ok;
      eng.Step_Headless();
      headless_seconds += config.fixed_dt;
      joined = joined || game.room_connection != nullptr;
      if (!joined && !game.connecting) {
        std::fprintf(stderr, "brumvale: could not join the server at %s: %s\n",
                     server_address.c_str(), Info_Text(eng).c_str());
        result = 1;
        break;
      }
      // A lost link is the game's to mend, as it is for a player: it shows
      // the sign and reconnects by itself. The run says so once a loss, and
      // ends with 3 if the link is still down at its end.
      bool up = joined && game.room_connection->Connected();
      if (joined && !up && !link_down) {
        std::fprintf(stderr, "brumvale: the link to the server at %s was lost at step %ld: %s\n",
                     server_address.c_str(), i, Info_Text(eng).c_str());
        link_down = true;
      } else if (up && link_down) {
        std::fprintf(stderr, "brumvale: back on the server at %s at step %ld\n",
                     server_address.c_str(), i);
        link_down = false;
      }
      if (until_the_end && link_down) break;
    }
    if (link_down) result = 3;
    if (result == 0 && !joined) {
      std::fprintf(stderr, "brumvale: the run ended before the server at %s answered\n",
                   server_address.c_str());
      result = 1;
    }
    if (result != 0) {
      if (!o.dump.empty()) Write_World_Dump(game, o.dump);
      return result;
    }
    // Leave the room cleanly: the link closes after what is still queued
    // (the last steps' messages) has gone, and the server sees us leave
    // rather than time out. A short grace is enough on any working link.
    game.room_connection->Disconnect();
    auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < grace) {
      room_service->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else if (o.headless) {
    const long first = fixed_steps;
    long steps = o.steps ? *o.steps : std::max(0L, script.Last_Step() + 1 - first);
    for (long i = first; i < first + steps && !terminate_requested; ++i) {
      script_ok = script.Run_Due(i) && script_ok;
      eng.Step_Headless();
      fixed_steps = i + 1;
      script_ok = script.Flush_Saves() && script_ok;
      headless_seconds += config.fixed_dt;
    }
  } else {
    while (!terminate_requested && eng.Run_Frame()) {
      if (o.steps && fixed_steps >= *o.steps) break;
    }
  }
  // Closing the window, the end of the run or SIGTERM: the mission is kept.
  save_mission();

  if (!o.save.empty() && !write_snapshot(o.save)) return 1;
  if (!o.dump.empty() && !Write_World_Dump(game, o.dump)) {
    std::fprintf(stderr, "brumvale: cannot write the dump %s\n", o.dump.c_str());
    return 1;
  }
  return script_ok ? 0 : 1;
}
