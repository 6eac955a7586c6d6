// A way out of every game screen: the pause menu (Escape, the pad's Start,
// the phone's back button or the on-screen button) with resume, settings
// and leave, the to-the-menu buttons of the victory and defeat screens, the
// notices that tell the player why something was refused (in the chat's
// lines), the first-start card and the input in use.
#include <algorithm>

#include "menus/menus.h"

namespace {

bool Alive(View_Service* v, View o) { return v && o && v->Exists(o); }

// A wide button on the canvas with its label and what it does.
View Make_Button(GAME& g, View parent, float x, float y, const char* destination,
                 const std::string& label) {
  View_Service* v = g.view();
  View b = v->Create(menu_assets::button, 0, 0, 0, 0);
  if (!b) return 0;
  if (parent) v->Set_Parent(b, parent);
  v->Set_Local_Position(b, x, y, 0);
  Screen_Button_Destination(g, b, destination);
  if (View text = v->Child(b, "Text")) v->Set_Text(text, label);
  return b;
}

}  // namespace

void GAME::Pause_Button_Create() {
  View_Service* v = view();
  if (!v) return;
  // A fresh game screen shows the touch stick only while touch is in use.
  for (View part : {move_Stick, move_Stick_Base})
    if (Alive(v, part)) v->Set_Active(part, input_device == touch_Device);
  if (Alive(v, pause_Button)) return;
  View canvas = v->Find("Canvas");
  pause_Button = v->Create("GUI/Pause_Button", 0, 0, 0, 0);
  if (!pause_Button) return;
  if (canvas) v->Set_Parent(pause_Button, canvas);
  // Top centre, in the gap between the two top panels.
  v->Set_Local_Position(pause_Button, 0, screen_Height / 2 - 62, 0);
  Screen_Button_Destination(*this, pause_Button, "Pause");
}

void GAME::Pause_Menu_Open() {
  View_Service* v = view();
  if (!v || !game_is_Started || Alive(v, pause_Menu)) return;
  // The end screens have their own way out; nothing pauses a finished game.
  if (Alive(v, victory_Screen)) return;
  pause_Menu = v->Create("GUI/Pause_Menu", 0, 0, 0, 0);
  if (!pause_Menu) return;
  if (View canvas = v->Find("Canvas")) v->Set_Parent(pause_Menu, canvas);
  v->Set_Local_Position(pause_Menu, 0, 0, 0);
  if (View title = v->Child(pause_Menu, "title")) v->Set_Text(title, Translate("pause"));
  pause_Menu_Buttons = {
      Make_Button(*this, pause_Menu, 0, 70, "Resume", Translate("resume")),
      Make_Button(*this, pause_Menu, 0, -70, "Pause_Settings", Translate("settings")),
      Make_Button(*this, pause_Menu, 0, -210, "Leave_to_Menu", Translate("to_menu"))};
  // Offline the world waits for the player; online it goes on without him,
  // and the menu says so rather than pretend to pause.
  if (View note = v->Child(pause_Menu, "note"))
    v->Set_Text(note, play_offline ? std::string() : Translate("world_goes_on"));
  if (play_offline && services.engine && !game_paused) {
    time_scale_before_pause = services.engine->Time_Scale();
    services.engine->Set_Time_Scale(0);
    game_paused = true;
  }
}

void GAME::Pause_Menu_Close() {
  View_Service* v = view();
  if (Alive(v, pause_Menu)) v->Destroy(pause_Menu);
  pause_Menu = 0;
  pause_Menu_Buttons.clear();
  if (game_paused && services.engine) services.engine->Set_Time_Scale(time_scale_before_pause);
  game_paused = false;
}

void GAME::Pause_Menu_Toggle() {
  View_Service* v = view();
  if (Alive(v, pause_Menu))
    Pause_Menu_Close();
  else
    Pause_Menu_Open();
}

void GAME::Leave_to_Menu() {
  Pause_Menu_Close();
  Visctory_Screen_Close();
  Defeat_Window_Close();
  Booster_Window_Close();
  if (!play_offline && room_connection) {
    Send_Close();
    // Dropped rather than left unconnected, or the connection watch would
    // take the leave for a lost link and reconnect.
    room_connection->on_message = nullptr;
    room_connection->Disconnect();
    room_connection = nullptr;
  }
  game_is_Started = false;
  game_is_loading = false;
  connect_timeout = false;
  Clear_GAME_DATA();
  pause_Button = victory_Menu_Button = defeat_Menu_Button = 0;
  if (services.engine) {
    services.engine->Set_Time_Scale(1);
    services.engine->Load_Scene("Game");
  }
}

void GAME::Show_Notice(const std::string& translation_key) {
  std::string text = Translate(translation_key);
  Log("notice: " + text);
  // A notice is a line of the chat's lines at the lower left, from nobody.
  Got_a_Message("", text, false);
}

void GAME::Note_Input_Device(Input_Device device) {
  if (device == input_device) return;
  input_device = device;
  View_Service* v = view();
  if (!v) return;
  // The stick's picture goes with touch; its handle stays, so the first
  // touch on it still takes hold (and brings the picture back).
  for (View part : {move_Stick, move_Stick_Base})
    if (Alive(v, part)) v->Set_Active(part, device == touch_Device);
}

void GAME::Intro_Card_Show() {
  View_Service* v = view();
  if (!v || !play_offline || Alive(v, intro_Card)) return;
  if (services.prefs && services.prefs->Get_Int("intro_seen", 0) == 1) return;
  intro_Card = v->Create("GUI/Intro_Card", 0, 0, 0, 0);
  if (!intro_Card) return;
  if (View canvas = v->Find("Canvas")) v->Set_Parent(intro_Card, canvas);
  v->Set_Local_Position(intro_Card, 0, 0, 0);
  const char* controls = input_device == pad_Device     ? "intro_pad"
                         : input_device == touch_Device ? "intro_touch"
                                                        : "intro_keys";
  // Missions 2 to 4 are won by days; the others are played for as long as
  // the hero lasts.
  int goal_day = map_Code == 2 ? 6 : map_Code == 3 ? 11 : map_Code == 4 ? 16 : 0;
  std::string goal = goal_day ? Translate("intro_goal_days") + " " + std::to_string(goal_day)
                              : Translate("intro_goal_open");
  if (View t = v->Child(intro_Card, "title")) v->Set_Text(t, Translate("intro_title"));
  if (View t = v->Child(intro_Card, "controls")) v->Set_Text(t, Translate(controls));
  if (View t = v->Child(intro_Card, "goal")) v->Set_Text(t, goal);
  if (View t = v->Child(intro_Card, "hint")) v->Set_Text(t, Translate("intro_dismiss"));
  // The world waits while the player reads.
  if (services.engine) {
    time_scale_before_intro = services.engine->Time_Scale();
    services.engine->Set_Time_Scale(0);
  }
}

bool GAME::Intro_Card_Dismiss() {
  View_Service* v = view();
  if (!Alive(v, intro_Card)) return false;
  v->Destroy(intro_Card);
  intro_Card = 0;
  if (services.prefs) services.prefs->Set_Int("intro_seen", 1);
  if (services.engine) services.engine->Set_Time_Scale(time_scale_before_intro);
  return true;
}

void GAME::Show_Respawn_Protection(VARS* player, bool on) {
  View_Service* v = view();
  if (!v || !player || !Alive(v, player->view_Object)) return;
  if (View glow = v->Child(player->view_Object, "glow")) v->Set_Active(glow, on);
}
