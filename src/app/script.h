// Input scripts for the headless and the windowed program: one command per
// line, "STEP verb args", '#' starts a comment. A script is checked whole
// before the run starts; the first bad line is reported as "FILE:LINE: why".
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Script_Command {
  enum class Verb { key, pad, stick, touch, button, action, dump, screenshot, text, save };
  long step = 0;
  Verb verb = Verb::action;
  // key, pad or button name; stick side; file of dump/screenshot/save; text
  std::string name;
  bool down = false;   // key, pad
  float x = 0, y = 0;  // stick axes, touch point
  int finger = 0;      // touch
  int phase = 0;       // touch: 0 down, 1 move, 2 up
  int code = 0;        // button
  int line = 0;        // where it came from
};

struct Script_Parse_Result {
  std::vector<Script_Command> commands;  // sorted by step, file order within a step
  std::string error;                     // empty when the script is good
};

Script_Parse_Result Parse_Script(const std::string& text, const std::string& file_name);
// Reads and parses a file; a missing file is an error too.
Script_Parse_Result Load_Script(const std::string& path);
