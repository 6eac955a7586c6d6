// SDL events to named input actions, and those actions to the game.
#include "presentation/input/sdl_input.h"

#include <cmath>

#include "core/game.h"

namespace {

// Turns raw SDL events into named actions and feeds them to the game in two steps. Translate
// compares an event with the state kept between events (open controllers, finger slots, last axis
// values, trigger and mouse flags) and reports what changed. Dispatch keeps no state of its own
// and picks the game handler from the action's name. Since changes are judged against earlier
// events, events must go through Translate once each and in order. The array below shares its
// index order with axes_.
constexpr const char* stick_axis_names[4] = {"Left_Stick_X", "Left_Stick_Y", "Right_Stick_X",
                                             "Right_Stick_Y"};

}  // namespace

// SDL closes controllers itself when its controller subsystem shuts down, which would leave these
// pointers stale, so this object has to be destroyed before SDL quits.
Sdl_Input::~Sdl_Input() {
  for (auto& [id, pad] : pads_)
    if (pad) SDL_GameControllerClose(pad);
}

void Sdl_Input::Open_Attached_Controllers() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    // The loop index shifts as devices come and go, while the instance id stays with a device as
    // long as it is attached, so pads_ is keyed by the id.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (pads_.count(id)) continue;
    if (SDL_GameController* pad = SDL_GameControllerOpen(i)) pads_[id] = pad;
  }
}

// Scancodes name physical positions, so W, A, S and D keep their places on any keyboard layout.
// The returned names must also stand in keyboard_Binding_Names, or Dispatch silently drops the
// action; nullptr means the key makes no action at all.
const char* Sdl_Input::Key_Binding(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_W:
      return "W";
    case SDL_SCANCODE_A:
      return "A";
    case SDL_SCANCODE_S:
      return "S";
    case SDL_SCANCODE_D:
      return "D";
    case SDL_SCANCODE_Q:
      return "Q";
    case SDL_SCANCODE_B:
      return "B";
    case SDL_SCANCODE_C:
      return "C";
    case SDL_SCANCODE_P:
      return "P";
    case SDL_SCANCODE_T:
      return "T";
    case SDL_SCANCODE_E:
      return "E";
    case SDL_SCANCODE_R:
      return "R";
    case SDL_SCANCODE_Z:
      return "Z";
    case SDL_SCANCODE_X:
      return "X";
    case SDL_SCANCODE_V:
      return "V";
    case SDL_SCANCODE_F:
      return "F";
    case SDL_SCANCODE_G:
      return "G";
    case SDL_SCANCODE_M:
      return "M";
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK:  // the phone's back button
      return "Escape";
    case SDL_SCANCODE_SPACE:
      return "Space";
    case SDL_SCANCODE_UP:
      return "UpArrow";
    case SDL_SCANCODE_DOWN:
      return "DownArrow";
    case SDL_SCANCODE_LEFT:
      return "LeftArrow";
    case SDL_SCANCODE_RIGHT:
      return "RightArrow";
    case SDL_SCANCODE_F1:
      return "F1";
    case SDL_SCANCODE_F2:
      return "F2";
    case SDL_SCANCODE_F3:
      return "F3";
    case SDL_SCANCODE_F4:
      return "F4";
    case SDL_SCANCODE_F5:
      return "F5";
    case SDL_SCANCODE_F6:
      return "F6";
    case SDL_SCANCODE_F7:
      return "F7";
    case SDL_SCANCODE_F8:
      return "F8";
    case SDL_SCANCODE_F9:
      return "F9";
    case SDL_SCANCODE_F10:
      return "F10";
    case SDL_SCANCODE_F11:
      return "F11";
    case SDL_SCANCODE_F12:
      return "F12";
    case SDL_SCANCODE_RETURN:
      return "Return";
    case SDL_SCANCODE_TAB:
      return "Tab";
    case SDL_SCANCODE_BACKSPACE:
      return "Backspace";
    default:
      return nullptr;
  }
}

// The triggers are missing here because SDL reports them as axes; Translate makes "RT_R2" and
// "LT_L2" itself.
const char* Sdl_Input::Pad_Binding(SDL_GameControllerButton button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return "3A";
    case SDL_CONTROLLER_BUTTON_B:
      return "2B";
    case SDL_CONTROLLER_BUTTON_X:
      return "4X";
    case SDL_CONTROLLER_BUTTON_Y:
      return "1Y";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "RS_R1";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "LS_L1";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "Gamepad_Up";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "Gamepad_Left";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "Gamepad_Down";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "Gamepad_Right";
    case SDL_CONTROLLER_BUTTON_START:
      return "Start";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "Select";
    default:
      return nullptr;
  }
}

// Looks for the finger's existing slot before claiming a free one, so a finger keeps its number
// for the whole contact. Example: fingers 7 and 9 take slots 0 and 1; when 7 lifts, the next
// finger gets slot 0 while 9 stays in 1.
int Sdl_Input::Finger_Slot(SDL_FingerID id, bool claim) {
  for (int i = 0; i < 2; ++i)
    if (fingers_[i] == id) return i;
  if (!claim) return -1;
  for (int i = 0; i < 2; ++i)
    if (fingers_[i] == -1) {
      fingers_[i] = id;
      return i;
    }
  return -1;  // a third finger has no action
}

std::vector<Input_Action_Event> Sdl_Input::Translate(const SDL_Event& e) {
  std::vector<Input_Action_Event> out;
  auto touch = [&](int slot, float x, float y, bool contact_ends) {
    std::string n = "Touch_" + std::to_string(slot);
    if (contact_ends) {
      out.push_back({n + "_Contact", Input_Phase::canceled, 0, x, y, slot});
    } else {
      out.push_back({n, Input_Phase::performed, 0, x, y, slot});
    }
  };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A held key repeats its down event; letting repeats through would make Escape flip the
      // pause menu again and again.
      if (e.key.repeat) break;
      if (const char* name = Key_Binding(e.key.keysym.scancode))
        out.push_back({name, e.type == SDL_KEYDOWN ? Input_Phase::started : Input_Phase::canceled});
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // For this event "which" is a device index and must be converted; in the removal event below
      // it is already the instance id.
      SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
      // A controller opened by Open_Attached_Controllers can also be announced here, and a second
      // open would need a second close.
      if (!pads_.count(id))
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_[id] = pad;
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->second);
        pads_.erase(it);
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto b = static_cast<SDL_GameControllerButton>(e.cbutton.button);
      if (const char* name = Pad_Binding(b))
        out.push_back({name, e.type == SDL_CONTROLLERBUTTONDOWN ? Input_Phase::started
                                                                : Input_Phase::canceled});
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      // The axis range is -32768..32767, so the lowest reading divides to slightly below -1 and is
      // clamped.
      float raw = std::max(-1.0f, e.caxis.value / 32767.0f);
      // Stays -1 for the triggers, which push their own action, so the stick code after the switch
      // is skipped for them.
      int axis = -1;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          axis = 0;
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          axis = 1;
          raw = -raw;
          break;  // SDL's y points down
        case SDL_CONTROLLER_AXIS_RIGHTX:
          axis = 2;
          break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
          axis = 3;
          raw = -raw;
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: {
          bool right = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
          bool& held = right ? right_trigger_ : left_trigger_;
          // A trigger sends many readings as it travels, but only crossing the threshold makes an
          // action. At 0.5, a reading of 16384 counts as pressed and 16383 as released.
          bool now = raw >= trigger_threshold;
          if (now != held) {
            held = now;
            out.push_back(
                {right ? "RT_R2" : "LT_L2", now ? Input_Phase::started : Input_Phase::canceled});
          }
          break;
        }
        default:
          break;
      }
      if (axis < 0) break;
      // Values outside the dead zone are not rescaled, so with 0.25 the first reported deflection
      // is already about a quarter. Jitter inside it becomes 0, equals the stored 0 and ends at
      // the next check.
      float value = std::fabs(raw) < dead_zone ? 0 : raw;
      if (value == axes_[axis]) break;
      // Must be read before the stored value is overwritten. Readings of 0.4, 0.9 and 0.1 from
      // rest give started, performed, then canceled with value 0.
      bool was_at_rest = axes_[axis] == 0;
      axes_[axis] = value;
      Input_Phase phase = value == 0
                              ? Input_Phase::canceled
                              : (was_at_rest ? Input_Phase::started : Input_Phase::performed);
      out.push_back({stick_axis_names[axis], phase, value});
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Only a finger going down may claim a slot, so motion or lifting of an untracked finger is
      // ignored.
      int slot = Finger_Slot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (slot < 0) break;
      float x = e.tfinger.x * static_cast<float>(screen_width);
      float y = e.tfinger.y * static_cast<float>(screen_height);
      if (e.type == SDL_FINGERUP) {
        fingers_[slot] = -1;
        touch(slot, x, y, true);
      } else {
        touch(slot, x, y, false);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
      // Touches already come as finger events; SDL's mouse copies of them are skipped.
      if (!mouse_as_touch) break;
      if (e.type == SDL_MOUSEMOTION) {
        // Motion counts only while the left button is held, as a hovering pointer touches nothing.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) break;
        touch(0, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), false);
        break;
      }
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      // Mouse positions pass through unscaled; only finger positions arrive as fractions of the
      // screen.
      float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        mouse_down_ = true;
        touch(0, x, y, false);
      } else if (mouse_down_) {
        mouse_down_ = false;
        touch(0, x, y, true);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

void Sdl_Input::Dispatch(GAME& game, const Input_Action_Event& a) {
  const bool held = a.phase != Input_Phase::canceled;
  if (a.name == "Left_Stick_X" || a.name == "Left_Stick_Y" || a.name == "Right_Stick_X" ||
      a.name == "Right_Stick_Y") {
    bool left = a.name[0] == 'L';
    bool is_x = a.name.back() == 'X';
    // On_Stick sets both axes at once but an action carries one, so the other is read back from
    // the game. With x at 0.5, a "Left_Stick_Y" of 0.8 calls On_Stick(true, 0.5, 0.8); passing 0
    // for x would cancel it.
    float x = left ? game.left_Stick_X_value : game.right_Stick_X_value;
    float y = left ? game.left_Stick_Y_value : game.right_Stick_Y_value;
    (is_x ? x : y) = held ? a.value : 0;
    game.On_Stick(left, x, y);
  } else if (a.name.rfind("Touch_", 0) == 0) {
    bool contact = a.name.size() > 8 && a.name.find("_Contact") != std::string::npos;
    game.On_Touch(a.finger, a.x, a.y, contact ? Touch_Phase::up : Touch_Phase::move);
  } else if (Is_Gamepad_Binding(a.name)) {
    game.On_Pad_Button(a.name, held);
  } else if (Is_Keyboard_Binding(a.name)) {
    game.On_Key(a.name, held);
  }
}

// The result is false for events that only update state or are filtered out, such as a controller
// being attached or a key repeat.
bool Sdl_Input::Handle(GAME& game, const SDL_Event& e) {
  std::vector<Input_Action_Event> actions = Translate(e);
  for (const Input_Action_Event& a : actions) Dispatch(game, a);
  return !actions.empty();
}
