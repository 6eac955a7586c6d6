/*
 * Turns script text into commands sorted by step, or into an error text with no commands.
 * Load_Script checks and reads the file, then hands its text to Parse_Script, which cuts comments,
 * splits each line into words and lets Parse_Line check them and fill one Script_Command.
 * Parse_Line reports through its return value, "" meaning good, and Parse_Script puts the file
 * name and line number in front of anything else. The first bad line ends the parse.
 */
#include "app/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "presentation/input/bindings.h"

namespace {

// Succeeds only when the number uses up the whole string: "12x", "" and "+5" all fail, as does a
// value too large for the type. On "12x" out has already become 12, so it means nothing after a
// false return.
bool Parse_Long(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool Parse_Int(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool Parse_Float(const std::string& s, float& out) {
  // With an empty string strtof stops where it began, which is also the end, so the test below
  // would take it for a number.
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  // strtof reads "nan" and "inf" as numbers and turns an overflow into infinity; isfinite refuses
  // all three.
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool Parse_Down_Up(const std::string& s, bool& down) {
  if (s == "down") return down = true, true;
  if (s == "up") return down = false, true;
  return false;
}

// Parses one non-empty line; returns an error text or "".
std::string Parse_Line(const std::vector<std::string>& w, Script_Command& c) {
  using V = Script_Command::Verb;
  // Guards w[0] and w[1] below; the further words are read only after args has checked the count.
  if (w.size() < 2) return "expected STEP and a verb";
  // A billion steps of 0.02 s are over seven months of play: more is a typo,
  // and would overflow the run's step count.
  if (!Parse_Long(w[0], c.step) || c.step < 0 || c.step > 1000000000L)
    return "bad step '" + w[0] + "' (a whole number from 0 to 1000000000)";
  const std::string& verb = w[1];
  // Counts the words after STEP and the verb: "10 stick left 0 1" has five words, so args(3)
  // holds.
  auto args = [&](size_t n) { return w.size() == n + 2; };
  if (verb == "key" || verb == "pad") {
    c.verb = verb == "key" ? V::key : V::pad;
    if (!args(2)) return verb + " needs NAME down|up";
    c.name = w[2];
    bool known = verb == "key" ? Is_Keyboard_Binding(c.name) : Is_Gamepad_Binding(c.name);
    if (!known)
      return "unknown " + std::string(verb == "key" ? "key" : "gamepad button") + " '" + c.name +
             "'";
    if (!Parse_Down_Up(w[3], c.down)) return "expected down or up, got '" + w[3] + "'";
  } else if (verb == "stick") {
    c.verb = V::stick;
    if (!args(3)) return "stick needs left|right X Y";
    c.name = w[2];
    if (c.name != "left" && c.name != "right") return "unknown stick '" + c.name + "'";
    if (!Parse_Float(w[3], c.x) || !Parse_Float(w[4], c.y) || std::fabs(c.x) > 1 ||
        std::fabs(c.y) > 1)
      return "stick axes must be numbers in [-1, 1]";
  } else if (verb == "touch") {
    c.verb = V::touch;
    if (!args(4)) return "touch needs FINGER X Y down|move|up";
    if (!Parse_Int(w[2], c.finger) || c.finger < 0 || c.finger > 9)
      return "bad finger '" + w[2] + "'";
    // Touch coordinates need only be finite; unlike stick axes they have no range here.
    if (!Parse_Float(w[3], c.x) || !Parse_Float(w[4], c.y)) return "bad touch point";
    const std::string& p = w[5];
    if (p == "down")
      c.phase = 0;
    else if (p == "move")
      c.phase = 1;
    else if (p == "up")
      c.phase = 2;
    else
      return "expected down, move or up, got '" + p + "'";
  } else if (verb == "button") {
    c.verb = V::button;
    if (!args(2)) return "button needs NAME CODE";
    c.name = w[2];
    if (!Parse_Int(w[3], c.code)) return "bad button code '" + w[3] + "'";
  } else if (verb == "action") {
    c.verb = V::action;
    if (!args(0)) return "action takes no arguments";
  } else if (verb == "text") {
    // Typed into the open text field: the words as they stand, one space
    // between them.
    c.verb = V::text;
    if (w.size() < 3) return "text needs the words to type";
    c.name = w[2];
    for (size_t i = 3; i < w.size(); ++i) c.name += " " + w[i];
  } else if (verb == "dump" || verb == "screenshot" || verb == "save") {
    c.verb = verb == "dump" ? V::dump : verb == "save" ? V::save : V::screenshot;
    if (!args(1)) return verb + " needs FILE";
    c.name = w[2];
  } else {
    return "unknown verb '" + verb + "'";
  }
  return "";
}

}  // namespace

Script_Parse_Result Parse_Script(const std::string& text, const std::string& file_name) {
  Script_Parse_Result r;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the one an editor
    // shows.
    ++number;
    // Cuts at the first '#' wherever it stands, even inside a word: "5 text a#b" types just "a".
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    // Splitting on any white space also drops the '\r' of Windows line ends, which the binary read
    // in Load_Script leaves in.
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    Script_Command c;
    c.line = number;
    std::string error = Parse_Line(w, c);
    if (!error.empty()) {
      r.commands.clear();
      r.error = file_name + ":" + std::to_string(number) + ": " + error;
      return r;
    }
    r.commands.push_back(std::move(c));
  }
  // The sort must be stable: commands at steps 5, 2, 5 become 2, 5, 5 with the two fives still in
  // file order, so a key's down and up within one step cannot swap.
  std::stable_sort(
      r.commands.begin(), r.commands.end(),
      [](const Script_Command& a, const Script_Command& b) { return a.step < b.step; });
  return r;
}

Script_Parse_Result Load_Script(const std::string& path) {
  std::error_code ec;
  // Tested before opening, since some systems let a directory be opened as a file. With ec given,
  // a failed query does not throw; it reads as "no directory" and the open below decides.
  if (std::filesystem::is_directory(path, ec)) return {{}, path + ": is a directory, not a script"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, path + ": cannot read the script"};
  // A script is a few hundred lines; a huge file is not one.
  constexpr std::uintmax_t max_bytes = 16u << 20;
  // On failure file_size returns the largest value there is and sets ec, so without !ec a file
  // whose size cannot be told would be refused as too large.
  if (std::filesystem::file_size(path, ec) > max_bytes && !ec)
    return {{}, path + ": is larger than 16 MiB, not a script"};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse_Script(text.str(), path);
}
