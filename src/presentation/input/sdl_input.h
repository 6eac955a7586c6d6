// The input layer over SDL: keyboard, game controllers (buttons, sticks and
// triggers through SDL's game controller API), touches with finger ids, and
// mouse clicks read as touches on desktop. Raw events become named actions
// with a phase (started, performed, canceled); Dispatch hands those to the
// game's handlers (On_Key, On_Pad_Button, On_Stick, On_Touch).
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "presentation/input/bindings.h"

class GAME;

// One named action as the input layer reports it.
struct Input_Action_Event {
  std::string name;  // "W", "3A", "Left_Stick_X", "Touch_0", "Touch_0_Contact", ...
  Input_Phase phase = Input_Phase::performed;
  float value = 0;     // stick axes: -1..1 (up and right positive)
  float x = 0, y = 0;  // touches: screen pixels, origin top-left
  int finger = 0;      // touches: 0 or 1
};

class Sdl_Input {
 public:
  Sdl_Input() = default;
  Sdl_Input(const Sdl_Input&) = delete;
  Sdl_Input& operator=(const Sdl_Input&) = delete;
  ~Sdl_Input();

  // Opens every game controller already attached (later ones arrive as
  // SDL_CONTROLLERDEVICEADDED events).
  void Open_Attached_Controllers();

  // The named actions one SDL event makes (often none).
  std::vector<Input_Action_Event> Translate(const SDL_Event& e);
  // Hands one action to the game's handlers.
  static void Dispatch(GAME& game, const Input_Action_Event& a);
  // Translate and dispatch; true when the event was input.
  bool Handle(GAME& game, const SDL_Event& e);

  // Stick deflections below this read as rest (the action is canceled).
  float dead_zone = 0.25f;
  // Triggers count as pressed past this fraction.
  float trigger_threshold = 0.5f;
  // Desktop: the left mouse button acts as finger 0.
  bool mouse_as_touch = true;
  // Touch points arrive normalised (0..1); they are reported in pixels of a
  // screen this size (the engine's screen size).
  int screen_width = 1280, screen_height = 720;

  // Keyboard and controller names of the bindings.
  static const char* Key_Binding(SDL_Scancode code);
  static const char* Pad_Binding(SDL_GameControllerButton button);

 private:
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  // Which SDL finger holds touch slot 0 and 1 (-1: free).
  std::array<SDL_FingerID, 2> fingers_{-1, -1};
  bool mouse_down_ = false;
  // Last reported stick axes (after the dead zone): left x, y, right x, y.
  std::array<float, 4> axes_{0, 0, 0, 0};
  bool right_trigger_ = false, left_trigger_ = false;

  int Finger_Slot(SDL_FingerID id, bool claim);
};
