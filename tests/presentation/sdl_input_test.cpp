// The input layer through real SDL events: keys pushed onto SDL's queue, a
// virtual game controller attached with SDL_JoystickAttachVirtual, touches
// with finger ids and mouse clicks read as touches.
#include "presentation/input/sdl_input.h"

#include <SDL.h>

#include "fixture.h"

namespace {

class Sdl_Input_Test : public Game_Fixture {
 protected:
  GAME& g = *game;
  Sdl_Input input;
  VARS* hero = nullptr;

  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0)
        << SDL_GetError();
    Physics_Object* b = g.New_Physics_Object();
    hero = b->vars;
    g.my_VARS = hero;
    g.play_offline = true;
  }
  void TearDown() override { SDL_Quit(); }

  // Everything on SDL's queue goes through the input layer.
  void Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) input.Handle(g, e);
  }
  void Push_Key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
  }
  void Push_Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
};

TEST_F(Sdl_Input_Test, KeyEventsSteerThroughTheMovementStep) {
  Push_Key(SDL_SCANCODE_W, true);
  Push_Key(SDL_SCANCODE_D, true);
  Pump();
  g.Movement_Input();
  EXPECT_EQ(hero->moving_Angle, 45);
  Push_Key(SDL_SCANCODE_W, false);
  Pump();
  g.Movement_Input();
  EXPECT_EQ(hero->moving_Angle, 0);
  Push_Key(SDL_SCANCODE_D, false);
  Pump();
  g.Movement_Input();
  EXPECT_FALSE(hero->moving);
}

TEST_F(Sdl_Input_Test, KeyRepeatsActOnce) {
  g.minutes = 0;
  Push_Key(SDL_SCANCODE_RIGHT, true);
  Push_Key(SDL_SCANCODE_RIGHT, true, true);
  Push_Key(SDL_SCANCODE_RIGHT, true, true);
  Push_Key(SDL_SCANCODE_RIGHT, false);
  Pump();
  EXPECT_FLOAT_EQ(g.minutes, 2);
}

TEST_F(Sdl_Input_Test, VirtualGamepadSticksAndButtons) {
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(device));
  input.Open_Attached_Controllers();
  Pump();  // the device-added event must not open it twice
  SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(stick, nullptr);

  // Left stick pushed down (SDL's y grows downward): the hero walks at -90.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  Pump();
  EXPECT_TRUE(g.left_Stick_Y_activated);
  EXPECT_FLOAT_EQ(g.left_Stick_Y_value, -1);
  g.Movement_Input();
  EXPECT_FLOAT_EQ(hero->moving_Angle, -90);

  // A small deflection is rest: the action is canceled.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 2000);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  Pump();
  EXPECT_FALSE(g.left_Stick_Y_activated);
  EXPECT_EQ(g.left_Stick_Y_value, 0);

  // Right stick to the right: window navigation starts its repeat timer.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 30000);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  Pump();
  EXPECT_TRUE(g.right_Stick_X_activated);
  EXPECT_GT(g.right_Stick_X_value, 0.9f);

  // The D-pad does nothing; button A is the action button: with the recycle
  // tool in hand it leaves build mode.
  g.build_Mode = true;
  g.build_Ghost = g.New_Physics_Object();
  g.build_Ghost->vars->unit_Type = recycle;
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  Pump();
  EXPECT_TRUE(g.build_Mode);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickUpdate();
  SDL_GameControllerUpdate();
  Pump();
  EXPECT_FALSE(g.build_Mode);
  SDL_JoystickDetachVirtual(device);
}

TEST_F(Sdl_Input_Test, ControllerEventsBecomeNamedActions) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  auto a = input.Translate(e);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "3A");
  EXPECT_EQ(a[0].phase, Input_Phase::started);
  e.type = SDL_CONTROLLERBUTTONUP;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
  a = input.Translate(e);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "RS_R1");
  EXPECT_EQ(a[0].phase, Input_Phase::canceled);

  // The right trigger is an axis: it starts past half and cancels below.
  SDL_Event t{};
  t.type = SDL_CONTROLLERAXISMOTION;
  t.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  t.caxis.value = 30000;
  a = input.Translate(t);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "RT_R2");
  EXPECT_EQ(a[0].phase, Input_Phase::started);
  EXPECT_TRUE(input.Translate(t).empty());  // still held: nothing new
  t.caxis.value = 100;
  a = input.Translate(t);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].phase, Input_Phase::canceled);

  // A stick axis: started, performed while it moves, canceled at rest.
  SDL_Event s{};
  s.type = SDL_CONTROLLERAXISMOTION;
  s.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  s.caxis.value = 20000;
  EXPECT_EQ(input.Translate(s).at(0).phase, Input_Phase::started);
  s.caxis.value = 30000;
  EXPECT_EQ(input.Translate(s).at(0).phase, Input_Phase::performed);
  s.caxis.value = 0;
  EXPECT_EQ(input.Translate(s).at(0).phase, Input_Phase::canceled);
}

TEST_F(Sdl_Input_Test, TwoFingersGetTheirOwnSlotsAndOnlyTheStickFingerDrags) {
  input.screen_width = 1000;
  input.screen_height = 500;
  g.cam = view.Create_Empty("Main Camera", 0);
  g.move_Stick = view.Create_Empty("Move_Stick", 0);
  g.move_Stick_Base = view.Create_Empty("Move_Stick_Base", 0);
  g.move_stick_IID = 9;
  std::vector<int> under = {9};
  g.colliders_at_point = [&](float, float) { return under; };
  Push_Finger(SDL_FINGERDOWN, 555, 0.1f, 0.8f);  // the stick finger: slot 0
  Pump();
  EXPECT_TRUE(g.move_stick_touch);
  EXPECT_EQ(g.move_stick_fingerID, 0);
  under = {};
  Push_Finger(SDL_FINGERDOWN, 777, 0.9f, 0.2f);  // a second finger: slot 1
  Push_Finger(SDL_FINGERMOTION, 777, 0.8f, 0.3f);
  Pump();
  EXPECT_EQ(g.move_stick_fingerID, 0);
  // The knob sits where the first finger touched: (100, 400) px in the fake
  // engine's world of px / 100.
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).x, 1);
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).y, 4);
  Push_Finger(SDL_FINGERMOTION, 555, 0.2f, 0.8f);
  Pump();
  EXPECT_FLOAT_EQ(view.Position(g.move_Stick).x, 2);
  Push_Finger(SDL_FINGERUP, 777, 0.8f, 0.3f);
  Pump();
  EXPECT_TRUE(g.move_stick_touch);
  Push_Finger(SDL_FINGERUP, 555, 0.2f, 0.8f);
  Pump();
  EXPECT_FALSE(g.move_stick_touch);
}

TEST_F(Sdl_Input_Test, MouseClicksActAsTouches) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 300;
  e.button.y = 200;
  auto a = input.Translate(e);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "Touch_0");
  EXPECT_FLOAT_EQ(a[0].x, 300);
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 310;
  e.motion.y = 210;
  EXPECT_EQ(input.Translate(e).size(), 1u);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  a = input.Translate(e);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].name, "Touch_0_Contact");
  EXPECT_EQ(a[0].phase, Input_Phase::canceled);
  // Motion without a held button, and SDL's mouse copies of real touches, are not touches.
  e.type = SDL_MOUSEMOTION;
  EXPECT_TRUE(input.Translate(e).empty());
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_TRUE(input.Translate(e).empty());
}

}  // namespace
