// The named controls: keys, gamepad buttons, sticks and touches as the SDL
// layer or a script reports them, the interface buttons by name, and the
// online movement reports. Movement keys and sticks only set flags here; the
// fixed step turns them into motion (movement.cpp).
#include <algorithm>
#include <cmath>

#include "core/game.h"
#include "economy/windows/windows.h"

namespace {

constexpr float window_navigation_repeat = 0.15f;

}  // namespace

void GAME::On_Key(std::string_view key, bool down) {
  Note_Input_Device(keys_Device);
  if (down && Intro_Card_Dismiss()) return;
  // The movement keys are held actions: set while down, cleared on release.
  if (key == "W")
    keyboard_Move_W_activated = down;
  else if (key == "A")
    keyboard_Move_A_activated = down;
  else if (key == "S")
    keyboard_Move_S_activated = down;
  else if (key == "D")
    keyboard_Move_D_activated = down;
  if (!down) return;
  // While the pause menu is open only Escape (which closes it) acts.
  if (pause_Menu && key != "Escape") return;
  // While a window is open the arrow keys move its selection, as the right
  // stick does; otherwise they are developer keys.
  if (game_windows && game_windows->Any_Open()) {
    int dx = key == "RightArrow" ? 1 : key == "LeftArrow" ? -1 : 0;
    int dy = key == "DownArrow" ? 1 : key == "UpArrow" ? -1 : 0;
    if (dx || dy) {
      game_windows->Move_Selection(dx, dy);
      return;
    }
  }
  // Every other key acts once, when pressed.
  if (Game_Window* w = game_windows ? game_windows->By_Key(key) : nullptr) {
    game_windows->Press(*w);
    // A developer's walk to a fixed point of the open world, on the craft
    // window's key.
    if (key == "C" && !play_offline) Send_Tap_Move(45, 25);
  } else if (key == "Escape") {
    // Online too Escape only opens the pause menu: leaving the world is
    // the menu's own button, which tells the server ("close"). Sending it
    // here had the server drop a player who only meant to look at the menu.
    Pause_Menu_Toggle();
  } else if (key == "Space" || key == "E") {
    Action_Button_Press();
  } else if (key == "P") {
    Send_Ping();
  } else if (key == "T") {
    if (play_offline && my_VARS) Death_Animation(my_VARS);
  } else if (key == "UpArrow") {
    if (my_VARS) my_VARS->speed += 0.01f;
  } else if (key == "DownArrow") {
    if (my_VARS) my_VARS->speed -= 0.01f;
  } else if (key == "RightArrow") {
    minutes += 2;
  } else if (key == "F1") {
    for (int i = 0; i < 100; ++i) {
      float x = services.random ? services.random->Range_Float(0, map_Width_world) : 0;
      float y = services.random ? services.random->Range_Float(0, map_Height_world) : 0;
      Spawn_MOB(slug_1, 0, x, y, false);
    }
  } else if (key == "F2") {
    for (VARS* m : mobs_DATA)
      if (m && m->physics_Object) m->physics_Object->x = m->physics_Object->y = 0;
  } else if (key == "F3") {
    if (my_VARS && my_VARS->physics_Object) {
      float dx = services.random ? services.random->Range_Float(-2, 2) : 0;
      float dy = services.random ? services.random->Range_Float(-2, 2) : 0;
      Spawn_MOB(corrosid_1, 0, my_VARS->physics_Object->x + dx, my_VARS->physics_Object->y + dy,
                false);
    }
  } else if (key == "F10") {
    ++days;
    if (View_Service* v = view(); v && day_GUI)
      v->Set_Text(day_GUI, day_txt + " " + std::to_string(days));
  } else if (key == "F11") {
    if (services.engine && services.engine->Time_Scale() > 0.2f)
      services.engine->Set_Time_Scale(services.engine->Time_Scale() - 0.2f);
  } else if (key == "F12") {
    if (services.engine) services.engine->Set_Time_Scale(services.engine->Time_Scale() + 0.2f);
  }
}

void GAME::On_Pad_Button(std::string_view button, bool down) {
  // Every gamepad button acts when its press starts.
  if (!down) return;
  Note_Input_Device(pad_Device);
  if (Intro_Card_Dismiss()) return;
  if (pause_Menu && button != "Start") return;  // only Start, which resumes
  if (Game_Window* w = game_windows ? game_windows->By_Pad_Button(button) : nullptr)
    game_windows->Press(*w);
  else if (button == "3A")
    Action_Button_Press();
  else if (button == "2B")
    Recycle_Building_Button_Press();
  else if (button == "4X")
    Build_Repair_Button_Press();
  else if (button == "1Y")
    Repeat_Building_press();
  else if (button == "Start")
    Pause_Menu_Toggle();
}

void GAME::On_Stick(bool left_stick, float x, float y) {
  if (x != 0 || y != 0) Note_Input_Device(pad_Device);
  bool& x_on = left_stick ? left_Stick_X_activated : right_Stick_X_activated;
  bool& y_on = left_stick ? left_Stick_Y_activated : right_Stick_Y_activated;
  float& x_value = left_stick ? left_Stick_X_value : right_Stick_X_value;
  float& y_value = left_stick ? left_Stick_Y_value : right_Stick_Y_value;
  // An axis back at rest is a canceled action: flag off, value 0.
  x_on = x != 0;
  y_on = y != 0;
  x_value = x_on ? x : 0;
  y_value = y_on ? y : 0;
}

void GAME::On_Touch(int finger, float screen_x, float screen_y, Touch_Phase phase) {
  Note_Input_Device(touch_Device);
  if (phase == Touch_Phase::down && Intro_Card_Dismiss()) return;
  View_Service* v = view();
  if (phase == Touch_Phase::up) {
    // The finger's contact ended: it lets go of the stick if it held it.
    if (move_stick_touch && move_stick_fingerID == finger) move_stick_touch = false;
  } else if (cam && services.engine) {
    float wx = 0, wy = 0;
    services.engine->Screen_To_World(screen_x, screen_y, wx, wy);
    touch_pos = {wx, wy, 0};
    // The stick lives on the screen canvas, so its knob follows the finger
    // in canvas units.
    float cx = 0, cy = 0;
    services.engine->Screen_To_Canvas(screen_x, screen_y, cx, cy);
    stick_touch_pos = {cx, cy, 0};
    std::vector<int> hits;
    if (colliders_at_point) hits = colliders_at_point(screen_x, screen_y);
    if (!hits.empty() && move_stick_IID != 0 && hits.front() == move_stick_IID) {
      move_stick_touch = true;
      move_stick_fingerID = finger;
    }
    // A new touch presses what it lands on in a window.
    if (phase == Touch_Phase::down) Windows_Touch(hits);
    Close_Windows_Touched_Outside(hits);
  }
  if (!v) return;
  if (move_stick_touch) {
    if (finger == move_stick_fingerID && move_Stick) {
      // The knob follows the finger but stays on the rim of its base.
      View_Position base = v->Position(move_Stick_Base);
      float dx = stick_touch_pos.x - base.x, dy = stick_touch_pos.y - base.y;
      float d = std::sqrt(dx * dx + dy * dy);
      float k = d > move_stick_knob_reach ? move_stick_knob_reach / d : 1;
      v->Set_Position(move_Stick, base.x + dx * k, base.y + dy * k, 0);
    }
  } else if (move_Stick && move_Stick_Base) {
    View_Position base = v->Position(move_Stick_Base);
    v->Set_Position(move_Stick, base.x, base.y, 0);
  }
}

void GAME::BUTTON_PRESSED(const std::string& destination, int code) {
  const std::string& d = destination;
  if (d == "Build")
    pre_Try_to_Place_Building(code);
  else if (d == "Repeat")
    Repeat_Building_press();
  else if (d == "Build_Repair")
    Build_Repair_Button_Press();
  else if (d == "Recycle")
    Recycle_Button_Press();
  else if (d == "Recycle_Item")
    Recycle_Item_Button_Press();
  else if (d == "Take_off_Item")
    Take_off_Item_Button_Press();
  else if (d == "Cook")
    Cook_Button_Press();
  else if (d == "Action")
    Action_Button_Press();
  else if (d == "Craft") {
    if (play_offline)
      Craft_Item(code, my_VARS);
    else
      Send_Craft(code);
  } else if (Window_Button_Pressed(d, code)) {
    // the windows' own commands: opening, tabs, choosing a building or item
  } else if (d == "Get_Booster")
    Booster_Window_Button_Press();
  else if (d == "Ad")
    Get_Booster_for_Watching_Ad_Button_Press(code);
  else if (d == "Language")
    Set_Language(code);
  else if (d == "Chat")
    Chat_Button_Press();
  else if (d == "Send_Message")
    Send_Message_Button_Press();
}

// A touch outside a window closes it; one outside every window closes all.
void GAME::Close_Windows_Touched_Outside(const std::vector<int>& hits) {
  if (!game_windows || !game_windows->Any_Open()) return;
  for (Game_Window* w : game_windows->list) {
    bool inside = std::any_of(hits.begin(), hits.end(), [&](int iid) { return w->Panel_Hit(iid); });
    if (!inside) game_windows->Close(*w);
  }
}

void GAME::Action_Button_Press() {
  if (!my_VARS || my_VARS->dead) return;
  if (build_Window_opened) {
    pre_Try_to_Place_Building(Build_Window_Selected_Building());
    if (!craft_Window_opened) return;
  } else if (!craft_Window_opened) {
    if (inventory_Window_opened) return;
    const int ghost = build_Ghost && build_Ghost->vars ? build_Ghost->vars->unit_Type : 0;
    if (build_Mode && ghost != recycle && ghost != build_repair) {
      pre_Try_to_Place_Building(Build_Window_Selected_Building());
      return;
    }
    if (build_Mode) Build_Mode_Off();
    pre_Gather();
    return;
  }
  // The craft window is open.
  if (play_offline)
    Craft_Item(Craft_Window_Selected_Item(), my_VARS);
  else if (room_connection && room_connection->Connected())
    Send_Craft(Craft_Window_Selected_Item());
}

void GAME::Right_Stick_Window_Navigation() {
  if (right_stick_freq_timer > 0) {
    right_stick_freq_timer -= Fixed_Step_Length();
  } else if (right_Stick_X_activated || right_Stick_Y_activated) {
    auto move = [&](int dx, int dy) {
      if (game_windows) game_windows->Move_Selection(dx, dy);
    };
    if (right_Stick_X_value > 0) move(1, 0);
    if (right_Stick_X_value < 0) move(-1, 0);
    if (right_Stick_Y_value > 0) move(0, -1);
    if (right_Stick_Y_value < 0) move(0, 1);
    right_stick_freq_timer = window_navigation_repeat;
  }
  if (!right_Stick_X_activated && !right_Stick_Y_activated) right_stick_freq_timer = 0;
}

void GAME::Tap_Pos_in_World_Define(float screen_x, float screen_y) {
  if (!services.engine) return;
  float x = 0, y = 0;
  services.engine->Screen_To_World(screen_x, screen_y, x, y);
  if (View_Service* v = view()) {
    // Each marker is made once, then moved to the new point and replayed.
    auto mark = [&](View& marker, const char* asset, const char* state) {
      if (!marker || !v->Exists(marker))
        marker = v->Create(asset, 0, x, y, 0);
      else
        v->Set_Position(marker, x, y, 0);
      if (marker) v->Play(marker, state);
    };
    mark(tap_move_circle, "GUI/Tap_Move_Circle/Tap_Move_Circle", "Tap_Circle_Start");
    mark(tap_move_point, "GUI/Tap_Move_Circle/Move_Point", "Move_Point_Start");
  }
  if (play_offline)
    Set_Tap_Move(my_userid, x, y);
  else
    Send_Tap_Move(x, y);
}

void GAME::Set_Tap_Move(const std::string& userid, float x, float y) {
  VARS* player = Find_Player_by_Userid(userid);
  if (!player || player->dead) return;
  player->move_Point_x = x;
  player->move_Point_y = y;
  player->moving_to_Point = true;
  player->moving = true;
}

void GAME::Report_Move(bool) {
  if (!my_VARS) return;
  if (my_VARS->moving_Angle != my_Moving_Angle_temp || !my_Moving_temp) {
    my_Moving_temp = true;
    my_Moving_Angle_temp = my_VARS->moving_Angle;
    Send_Move();
  }
}

void GAME::Report_Stop() {
  if (!my_VARS) return;
  my_VARS->moving = false;
  if (my_Moving_temp) {
    my_Moving_temp = false;
    my_Moving_Angle_temp = my_VARS->moving_Angle;
    Send_Stop_Moving();
  }
}
