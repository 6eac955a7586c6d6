// The named controls: keys, gamepad buttons, sticks and touches as the SDL
// layer or a script reports them, and the online movement reports.
#include "core/game.h"

void GAME::On_Key(std::string_view key, bool down) {
  if (key == "W") keyboard_Move_W_activated = down;
  else if (key == "A") keyboard_Move_A_activated = down;
  else if (key == "S") keyboard_Move_S_activated = down;
  else if (key == "D") keyboard_Move_D_activated = down;
}

void GAME::On_Pad_Button(std::string_view button, bool down) {
  if (down && button == "3A") Action_Button_Press();
}

void GAME::On_Stick(bool left_stick, float x, float y) {
  bool& x_on = left_stick ? left_Stick_X_activated : right_Stick_X_activated;
  bool& y_on = left_stick ? left_Stick_Y_activated : right_Stick_Y_activated;
  float& x_value = left_stick ? left_Stick_X_value : right_Stick_X_value;
  float& y_value = left_stick ? left_Stick_Y_value : right_Stick_Y_value;
  x_on = x != 0;
  y_on = y != 0;
  x_value = x;
  y_value = y;
}

void GAME::On_Touch(int, float, float, Touch_Phase) {}

void GAME::BUTTON_PRESSED(const std::string&, int) {}

void GAME::Action_Button_Press() {}

void GAME::Right_Stick_Window_Navigation() {}

void GAME::Report_Move(bool) {
  if (!my_VARS) return;
  if (my_VARS->moving_Angle != my_Moving_Angle_temp || !my_Moving_temp) {
    my_Moving_temp = true;
    my_Moving_Angle_temp = my_VARS->moving_Angle;
    if (!my_VARS->dead) Send_to_Server(Message("m", my_VARS->moving_Angle));
  }
}

void GAME::Report_Stop() {
  if (!my_VARS) return;
  my_VARS->moving = false;
  if (my_Moving_temp) {
    my_Moving_temp = false;
    my_Moving_Angle_temp = my_VARS->moving_Angle;
    Send_to_Server(Message("s"));
  }
}
