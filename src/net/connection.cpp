// The link to the game server: connect and reconnect through the room
// service, the message queue, the handshake's first steps and the few
// messages the link itself sends. Everything runs on the main thread; the
// service's message callback only queues.
#include "core/game.h"

namespace {

void Append_Info(GAME& g, const std::string& text) {
  View_Service* v = g.view();
  if (!v) return;
  if (View info = v->Find("Info_from_Server")) v->Set_Text(info, v->Text(info) + text);
}

}  // namespace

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
    service_Game_ID = release_Mode_GLOBAL ? service_Game_ID_RELEASE : service_Game_ID_TEST;
    services.multiplayer->Authenticate_And_Join(
        service_Game_ID, "public", {{"userId", my_userid}}, "room1", "BRUMVALE",
        {{"userId", my_userid}, {"version", client_server_Version}},
        [this](Multiplayer_Connection* c) {
          room_connection = c;
          if (c) c->on_message = [this](const Message& m) { handlemessage(m); };
          joinedroom = true;
          connecting = false;
        },
        [this](const Service_Error& e) {
          Append_Info(*this, "\n" + e.text);
          if (e.code == 16 || e.code == 17 || e.code == 18)
            Append_Info(*this, "\n" + Translate("server_not_available"));
          Show_Notice("server_no_answer");
          connecting = false;
        },
        [this](const Service_Error& e) {
          Append_Info(*this, "\n" + e.text);
          if (e.code == 16 || e.code == 17 || e.code == 18)
            Append_Info(*this, "\n" + Translate("server_not_available"));
          Show_Notice("server_no_answer");
          connecting = false;
        });
    if (info) v->Set_Text(info, Translate("connecting"));
  } else if (link_down && !connecting && !my_userid.empty() && !services.multiplayer) {
    Show_Notice("server_no_answer");  // no service to reach at all
  }
  if (my_VARS) my_VARS->idle_time = 0;
}

void GAME::Reconnect() {
  reconnect_mode = true;
  Connect_To_Server();
}

void GAME::handlemessage(const Message& m) { msgList.push_back(m); }

void GAME::Nickname_is_busy() {
  View_Service* v = view();
  if (!v) return;
  if (View info = v->Find("Info_from_Server"))
    v->Set_Text(info, "Этот ник занят\nThis nickname is taken");
}

bool GAME::Send_to_Server(const Message& m, bool resets_idle) {
  if (!room_connection) return false;
  room_connection->Send(m);
  if (resets_idle && my_VARS) my_VARS->idle_time = 0;
  return true;
}

void GAME::Send_Signal() { Send_to_Server(Message(""), false); }

void GAME::Send_I_am_Loaded() { Send_to_Server(Message("L")); }

void GAME::Dispatch(const Message& m) {
  if (m.type == "c") {
    Connected_to_Brumserv();
  } else if (m.type == "nb") {
    Nickname_is_busy();
  } else {
    // Each room answers for the server messages it owns and ignores the rest.
    Gathering_Message(m) || Items_Message(m);
  }
}
