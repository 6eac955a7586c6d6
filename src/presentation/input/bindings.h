// The names of the bindable controls: keyboard keys and gamepad buttons as
// the input actions call them. Scripts, the SDL layer and the handlers all
// speak these names.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 38> keyboard_Binding_Names = {
    "W",   "A",      "S",     "D",       "Q",         "B",         "C",          "P",
    "T",   "E",      "R",     "Z",       "X",         "V",         "F",          "G",
    "M",   "Escape", "Space", "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "F1",
    "F2",  "F3",     "F4",    "F5",      "F6",        "F7",        "F8",         "F9",
    "F10", "F11",    "F12",   "Return",  "Tab",       "Backspace"};

inline constexpr std::array<std::string_view, 14> gamepad_Binding_Names = {
    "3A",    "2B",         "4X",           "1Y",           "RS_R1",         "LS_L1", "RT_R2",
    "LT_L2", "Gamepad_Up", "Gamepad_Left", "Gamepad_Down", "Gamepad_Right", "Start", "Select"};

inline bool Is_Keyboard_Binding(std::string_view name) {
  return std::find(keyboard_Binding_Names.begin(), keyboard_Binding_Names.end(), name) !=
         keyboard_Binding_Names.end();
}

inline bool Is_Gamepad_Binding(std::string_view name) {
  return std::find(gamepad_Binding_Names.begin(), gamepad_Binding_Names.end(), name) !=
         gamepad_Binding_Names.end();
}

// Phases of a named action.
enum class Input_Phase { started, performed, canceled };

// Phases of a touch as the platform reports it.
enum class Touch_Phase { down, move, up };
