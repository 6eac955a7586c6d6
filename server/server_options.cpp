/*
 * Turns the server's command-line words into a Server_Options or an error text. The words are
 * walked once from left to right; an option with a value takes the next word through a shared
 * helper, and a number must pass its checks before the parse goes on. The first error ends the
 * walk with the fields set so far still in the result, so a caller must look at the error before
 * the options. An option given twice keeps its last value.
 */
#include "server/server_options.h"

#include <charconv>

namespace {

// The whole text must be the number: "12x" stops short of the end and fails, as do a leading
// space, a plus sign and a value too large for T. An unsigned T refuses a minus sign too.
template <class T>
bool Number(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Empty pieces are dropped: "a,,b," gives a and b, and an empty text gives an empty list.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    if (end > start) parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string Server_Usage() {
  return "usage: brumserv [--port P] [--map 0|1] [--seed S] [--world FILE] [--max-players N]\n"
         "                [--save-seconds N] [--health-port P] [--bind HOST]\n"
         "                [--stop-notice S] [--speed K] [--steps N] [--clock HH:MM]\n"
         "                [--dump FILE]\n"
         "                [--setting KEY=VALUE]...\n"
         "settings: game_ids (comma-separated identifiers clients may authenticate with),\n"
         "          ad_token (the token clients send with a watched advert)\n";
}

// The words must not include the program's own name, which would be refused as an unknown
// argument.
Server_Options_Result Parse_Server_Options(const std::vector<std::string>& args) {
  Server_Options_Result r;
  Server_Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    auto value = [&]() {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      // Moving i here makes the loop step over the value, which is taken as it stands even when it
      // begins with dashes.
      v = args[++i];
      return true;
    };
    auto whole = [&](auto& out, long long lo, long long hi) {
      long long n = 0;
      if (!value()) return false;
      // The range is checked before the cast: --port 70000 is refused here, while a bare cast to
      // 16 bits would make it 4464.
      if (!Number(v, n) || n < lo || n > hi) {
        r.error = a + " needs a whole number from " + std::to_string(lo) + " to " +
                  std::to_string(hi) + ", got '" + v + "'";
        return false;
      }
      out = static_cast<std::remove_reference_t<decltype(out)>>(n);
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--port") {
      if (!whole(o.port, 0, 65535)) return r;
    } else if (a == "--health-port") {
      if (!whole(o.health_port, 1, 65535)) return r;
    } else if (a == "--map") {
      if (!whole(o.map, 0, 1)) {
        r.error = "--map takes 0 or 1 (the open world), got '" + v + "'";
        return r;
      }
    } else if (a == "--seed") {
      if (!value()) return r;
      // Read straight into the unsigned 64-bit field, as whole() goes through long long and could
      // not reach the upper half of its range.
      if (!Number(v, o.seed)) return r.error = "--seed needs a whole number, got '" + v + "'", r;
      o.seed_given = true;
    } else if (a == "--world") {
      if (!value()) return r;
      if (v.empty()) return r.error = "--world needs a file name", r;
      o.world_file = v;
    } else if (a == "--max-players") {
      if (!whole(o.max_players, 1, 4096)) return r;
    } else if (a == "--speed") {
      if (!whole(o.speed, 1, 100)) return r;
    } else if (a == "--bind") {
      if (!value()) return r;
      o.bind = v;
    } else if (a == "--steps") {
      if (!value()) return r;
      if (!Number(v, o.steps)) return r.error = "--steps needs a count, got '" + v + "'", r;
    } else if (a == "--clock") {
      if (!value()) return r;
      int h = -1, m = -1;
      size_t colon = v.find(':');
      // Padding is not needed: "7:5" is taken as 07:05, while "24:00" and "7:" are refused.
      if (colon == std::string::npos || !Number(v.substr(0, colon), h) ||
          !Number(v.substr(colon + 1), m) || h < 0 || h > 23 || m < 0 || m > 59)
        return r.error = "--clock needs HH:MM, got '" + v + "'", r;
      o.clock_hours = h;
      o.clock_minutes = m;
    } else if (a == "--dump") {
      if (!value()) return r;
      o.dump_file = v;
    } else if (a == "--stop-notice") {
      if (!whole(o.stop_notice_seconds, 1, 3600)) return r;
    } else if (a == "--save-seconds") {
      if (!whole(o.save_seconds, 1, 86400)) return r;
    } else if (a == "--setting") {
      if (!value()) return r;
      size_t eq = v.find('=');
      if (eq == std::string::npos) return r.error = "--setting needs KEY=VALUE, got '" + v + "'", r;
      std::string key = v.substr(0, eq), val = v.substr(eq + 1);
      if (key == "game_ids") {
        // The list replaces the default identifiers instead of adding to them; a value of commas
        // alone leaves it empty and is refused.
        o.game_ids = Split(val, ',');
        if (o.game_ids.empty()) return r.error = "game_ids needs at least one identifier", r;
      } else if (key == "ad_token") {
        if (!Number(val, o.ad_token)) return r.error = "ad_token needs a whole number", r;
      } else {
        return r.error = "unknown setting '" + key + "'", r;
      }
    } else {
      r.error = "unknown argument '" + a + "'";
      return r;
    }
  }
  return r;
}
