// Steering the local hero from the held keys, the left stick and the touch
// stick, once per fixed step.
#include <cmath>

#include "core/game.h"

void GAME::Movement_Input() {
  if (!my_VARS) return;
  const bool w = keyboard_Move_W_activated, a = keyboard_Move_A_activated,
             s = keyboard_Move_S_activated, d = keyboard_Move_D_activated;
  // Only these eight combinations steer; opposing or three-plus keys keep
  // whatever direction was set before.
  struct Combo {
    bool w, a, s, d;
    float angle;
  };
  static constexpr Combo combos[] = {
      {false, false, false, true, 0},   {true, false, false, true, 45},
      {true, false, false, false, 90},  {true, true, false, false, 135},
      {false, true, false, false, 180}, {false, true, true, false, 225},
      {false, false, true, false, -90}, {false, false, true, true, 315},
  };
  for (const Combo& c : combos)
    if (c.w == w && c.a == a && c.s == s && c.d == d) {
      my_VARS->moving_Angle = c.angle;
      move_button_press = true;
    }

  if (left_Stick_X_activated || left_Stick_Y_activated) {
    my_VARS->moving_Angle = std::atan2(left_Stick_Y_value, left_Stick_X_value) * 57.29578f;
    move_button_press = true;
  }

  View_Service* v = view();
  if (move_stick_touch) {
    move_button_press = true;
    if (v) {
      View_Position knob = v->Position(move_Stick), base = v->Position(move_Stick_Base);
      my_VARS->moving_Angle = std::atan2(knob.y - base.y, knob.x - base.x) * 57.29578f;
    }
  } else if (v && move_Stick && move_Stick_Base) {
    View_Position base = v->Position(move_Stick_Base);
    v->Set_Position(move_Stick, base.x, base.y, 0);
  }

  // With no movement input left the press ends before it is applied, so
  // letting go stops the hero in this same step.
  if (!w && !a && !s && !d && !left_Stick_X_activated && !left_Stick_Y_activated &&
      !move_stick_touch)
    move_button_press = false;

  Physics_Object* body = my_VARS->physics_Object;
  if (move_button_press) {
    bool was_moving = my_VARS->moving;
    my_VARS->moving = true;
    if (play_offline) {
      my_VARS->moving_to_Point = false;
      float theta = my_VARS->moving_Angle * 0.017453292f;
      if (body) {
        body->x_velocity = my_VARS->speed * std::cos(theta);
        body->y_velocity = my_VARS->speed * std::sin(theta);
      }
    } else {
      Report_Move(was_moving);
    }
  } else {
    if (play_offline) {
      if (body) body->x_velocity = body->y_velocity = 0;
      my_VARS->moving = false;
    } else {
      my_VARS->moving = false;
      Report_Stop();
    }
  }

  Right_Stick_Window_Navigation();
}
