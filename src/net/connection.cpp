// The link to the game server: connect and reconnect through the room
// service, the two failure paths, the message queue, the handshake's first
// steps and the settings the link reads at the menu start. Everything runs
// on the main thread; the service's message callback only queues.
#include <cstdio>
#include <random>

#include "core/game.h"
#include "net/service_settings.h"

namespace {

void Append_Info(GAME& g, const std::string& text) {
  View_Service* v = g.view();
  if (!v) return;
  if (View info = v->Find("Info_from_Server")) v->Set_Text(info, v->Text(info) + text);
}

// This install's token, made from the system's entropy the first time and
// kept in the preferences.
std::string Install_Token(Key_Value_Store* prefs) {
  using service_setting_keys::install_token;
  if (prefs && prefs->Has_Key(install_token)) {
    std::string t = prefs->Get_String(install_token);
    if (!t.empty()) return t;
  }
  std::random_device entropy;
  std::string t;
  char hex[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(entropy()));
    t += hex;
  }
  if (prefs) prefs->Set_String(install_token, t);
  return t;
}

std::string Setting(const Key_Value_Store* prefs, const char* key, const char* fallback) {
  if (!prefs || !prefs->Has_Key(key)) return fallback;
  std::string value = prefs->Get_String(key);
  // An empty identifier would authenticate as nobody: keep the default.
  return value.empty() ? std::string(fallback) : value;
}

}  // namespace

void GAME::Load_Service_Settings() {
  using namespace service_setting_keys;
  service_Game_ID_RELEASE = Setting(services.prefs, game_id_release, default_game_id_release);
  service_Game_ID_TEST = Setting(services.prefs, game_id_test, default_game_id_test);
  server_address = Setting(services.prefs, server, default_server_address);
  release_Mode_GLOBAL = false;
  service_Game_ID = release_Mode_GLOBAL ? service_Game_ID_RELEASE : service_Game_ID_TEST;
}

void GAME::Connect_To_Server() {
  View_Service* v = view();
  View info = v ? v->Find("Info_from_Server") : 0;
  View input = v ? v->Find("InputField") : 0;
  if (!reconnect_mode) {
    if (input) my_userid = v->Text(input);
    if (my_userid.empty() && info) v->Set_Text(info, Translate("must_enter_nick"));
  }
  bool link_down = !room_connection || !room_connection->Connected();
  if (link_down && !connecting && !my_userid.empty() && services.multiplayer) {
    if (!reconnect_mode && input && services.prefs)
      services.prefs->Set_String("nick", v->Text(input));
    connecting = true;
    if (service_Game_ID.empty()) Load_Service_Settings();
    if (info) v->Set_Text(info, Translate("connecting"));
    // The service may answer at once (an address it cannot resolve), so the
    // progress text goes first and the answers append to it.
    services.multiplayer->Authenticate_And_Join(
        service_Game_ID, "public",
        {{"userId", my_userid}, {"token", Install_Token(services.prefs)}}, "room1", "BRUMVALE",
        {{"userId", my_userid}, {"version", client_server_Version}},
        [this](Multiplayer_Connection* c) { Joined_Room(c); },
        [this](const Service_Error& e) { Authentication_Failed(e); },
        [this](const Service_Error& e) { Join_Failed(e); });
  }
  if (my_VARS) my_VARS->idle_time = 0;
}

void GAME::Joined_Room(Multiplayer_Connection* c) {
  room_connection = c;
  if (c) c->on_message = [this](const Message& m) { handlemessage(m); };
  joinedroom = true;
  connecting = false;
}

namespace {
// No server answered at all: the service's own words are for the log, the
// player reads that line in his language in place of the progress text.
bool No_Answer(GAME& g, const Service_Error& e) {
  if (e.code != service_code::not_reachable) return false;
  View_Service* v = g.view();
  if (View info = v ? v->Find("Info_from_Server") : 0)
    v->Set_Text(info, g.Translate("server_no_answer"));
  return true;
}
}  // namespace

void GAME::Authentication_Failed(const Service_Error& e) {
  if (!No_Answer(*this, e)) Append_Info(*this, e.text);
  if (e.code == service_code::unknown_room_type || e.code == service_code::missing_room_id)
    Append_Info(*this, "\n" + Translate("server_not_available"));
  Log("Authentication failed: " + std::to_string(e.code) + " " + e.text);
  hooks->Show_Notice("server_no_answer");
  connecting = false;
}

void GAME::Join_Failed(const Service_Error& e) {
  if (!No_Answer(*this, e)) Append_Info(*this, "\n" + e.text);
  if (e.code == service_code::unknown_room_type || e.code == service_code::unknown_room)
    Append_Info(*this, "\n" + Translate("server_not_available"));
  Log("Join failed: " + std::to_string(e.code) + " " + e.text);
  hooks->Show_Notice("server_no_answer");
  connecting = false;
}

void GAME::Reconnect() {
  reconnect_mode = true;
  Connect_To_Server();
}

void GAME::handlemessage(const Message& m) { msgList.push_back(m); }

void GAME::Nickname_is_busy() {
  View_Service* v = view();
  if (!v) return;
  if (View info = v->Find("Info_from_Server")) v->Set_Text(info, Translate("nickname_taken"));
}

bool GAME::Send_to_Server(const Message& m, bool resets_idle) {
  if (!room_connection) return false;
  room_connection->Send(m);
  if (resets_idle && my_VARS) my_VARS->idle_time = 0;
  return true;
}

void GAME::Send_Signal() { Send_to_Server(Message(""), false); }

void GAME::Send_I_am_Loaded() { Send_to_Server(Message("L")); }
