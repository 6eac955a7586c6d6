/*
 * Walks the argument list once, left to right, and fills an Options_Result. The first bad argument
 * ends the walk with its message in error, while the options read before it stay set. An option
 * with a value takes the next argument too, so the index then moves by two. Rules between options,
 * such as --connect with --nick, wait until the walk is over, so their order on the line does not
 * matter.
 */
#include "app/options.h"

#include <charconv>

namespace {

// The whole string must be the number: "12x", "", " 5" and "+5" fail, and so does a value too
// large for T. "12x" still leaves 12 in out, so read out only after a true result.
template <class T>
bool Number(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// HOST:PORT with a host and a port in 1..65535 (the host is resolved only
// when connecting).
bool Host_Port(const std::string& s) {
  // The last colon splits off the port, so a host may hold colons itself: "::1:4000" gives port
  // 4000. A colon at position 0 means an empty host and is refused.
  size_t colon = s.rfind(':');
  int port = 0;
  return colon != std::string::npos && colon > 0 && Number(s.substr(colon + 1), port) && port > 0 &&
         port < 65536;
}

}  // namespace

std::string Usage() {
  return "usage: brumvale [--headless] [--map N] [--seed S] [--steps K] [--script FILE] "
         "[--dump FILE] [--save FILE] [--load FILE] [--save-dir DIR] [--size WxH] "
         "[--setting KEY=VALUE]... [--stats] [--crowd spread:N|pile:N]\n"
         "       brumvale --headless --connect HOST:PORT --nick NAME [--script FILE] "
         "[--steps K] [--dump FILE]\n"
         "settings: news_url, privacy_url, ad_provider (local, local_no_fill, none), "
         "volume (0-100), fullscreen (0 or 1), server (HOST:PORT), lang (RUS or ENG), "
         "intro_seen (0 or 1), screen (auto, gpu, software)\n"
         "maps: 0, 1 the open world; 2, 3, 4 the missions; 5 the crimson land\n";
}

Options_Result Parse_Options(const std::vector<std::string>& args) {
  Options_Result r;
  Program_Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: "--script --stats" makes "--stats" the
    // script's name. On false the error is already set, so callers just return r.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        r.error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--map") {
      int n = 0;
      if (!value(v)) return r;
      // The maps there are: 0 and 1 the open world, 2 to 4 the
      // confrontation missions, 5 the crimson land.
      if (!Number(v, n) || n < 0 || n > 5)
        return r.error =
                   "--map needs one of 0, 1 (the open world), 2, 3, 4 (the missions) or "
                   "5 (the crimson land), got '" +
                   v + "'",
               r;
      o.map = n;
    } else if (a == "--seed") {
      unsigned long long s = 0;
      if (!value(v)) return r;
      // The comma expression stores the message first, then returns r. T is unsigned here, so a
      // minus sign is refused too.
      if (!Number(v, s)) return r.error = "--seed needs a whole number, got '" + v + "'", r;
      o.seed = s;
    } else if (a == "--steps") {
      long k = 0;
      if (!value(v)) return r;
      if (!Number(v, k) || k < 0) return r.error = "--steps needs a count, got '" + v + "'", r;
      o.steps = k;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--crowd") {
      if (!value(v)) return r;
      size_t colon = v.find(':');
      std::string kind = colon == std::string::npos ? v : v.substr(0, colon);
      int n = 0;
      // The colon test must come before the substr: npos + 1 wraps to 0, and the whole text would
      // be parsed. "pile:200" gives kind "pile" and n 200.
      if ((kind != "spread" && kind != "pile") || colon == std::string::npos ||
          !Number(v.substr(colon + 1), n) || n < 1 || n > 100000)
        return r.error = "--crowd needs spread:N or pile:N (N up to 100000), got '" + v + "'", r;
      o.crowd = kind == "spread" ? Program_Options::Crowd::spread : Program_Options::Crowd::pile;
      o.crowd_count = n;
    } else if (a == "--script") {
      if (!value(o.script)) return r;
    } else if (a == "--dump") {
      if (!value(o.dump)) return r;
    } else if (a == "--save") {
      if (!value(o.save)) return r;
    } else if (a == "--load") {
      if (!value(o.load)) return r;
    } else if (a == "--save-dir") {
      if (!value(o.save_dir)) return r;
    } else if (a == "--connect") {
      if (!value(v)) return r;
      if (!Host_Port(v)) return r.error = "--connect needs HOST:PORT, got '" + v + "'", r;
      o.connect = v;
    } else if (a == "--nick") {
      if (!value(o.nick)) return r;
      // An empty nickname has to fail here, since the checks after the loop read it as no --nick
      // at all.
      if (o.nick.empty()) return r.error = "--nick needs a name", r;
    } else if (a == "--setting") {
      if (!value(v)) return r;
      // Splits at the first '=', so the value may contain more of them: "news_url=a?b=c" keeps
      // "a?b=c".
      size_t eq = v.find('=');
      std::string key = eq == std::string::npos ? v : v.substr(0, eq);
      static const char* known[] = {"news_url", "privacy_url", "ad_provider",
                                    "volume",   "fullscreen",  "server",
                                    "lang",     "intro_seen",  "screen"};
      bool is_known = false;
      for (const char* k : known) is_known = is_known || key == k;
      if (eq == std::string::npos || !is_known)
        return r.error = "--setting needs KEY=VALUE with a known key, got '" + v + "'", r;
      std::string value_text = v.substr(eq + 1);
      if (key == "volume" || key == "fullscreen" || key == "intro_seen") {
        int n = 0;
        // Run_Program hands these values to std::stoi, which throws on text that is not a number
        // or does not fit an int.
        if (!Number(value_text, n)) return r.error = "--setting " + key + " needs a number", r;
      }
      if (key == "lang" && value_text != "RUS" && value_text != "ENG")
        return r.error = "--setting lang needs RUS or ENG, got '" + value_text + "'", r;
      if (key == "screen" && value_text != "auto" && value_text != "gpu" &&
          value_text != "software")
        return r.error = "--setting screen needs auto, gpu or software, got '" + value_text + "'",
               r;
      if (key == "server" && !Host_Port(value_text))
        return r.error = "--setting server needs HOST:PORT, got '" + value_text + "'", r;
      // Repeated keys are all kept, in the order given, and Run_Program applies them in that
      // order.
      o.settings.emplace_back(key, value_text);
    } else if (a == "--size") {
      if (!value(v)) return r;
      size_t x = v.find('x');
      int w = 0, h = 0;
      // "1280x720" splits at the first 'x' into 1280 and 720; "1280x720x2" fails because "720x2"
      // is not a number.
      if (x == std::string::npos || !Number(v.substr(0, x), w) || !Number(v.substr(x + 1), h) ||
          w < 64 || h < 64 || w > 4096 || h > 4096)
        return r.error = "--size needs WxH, each from 64 to 4096, got '" + v + "'", r;
      o.width = w;
      o.height = h;
    } else {
      r.error = "unknown option '" + a + "'";
      return r;
    }
  }
  // These three assign without returning, so a later message replaces an earlier one: --connect
  // with --map and no --nick reports the --map.
  if (o.connect && o.nick.empty()) r.error = "--connect needs --nick NAME";
  if (!o.connect && !o.nick.empty()) r.error = "--nick goes with --connect";
  if (o.connect && o.map) r.error = "--connect plays the server's world; leave out --map";
  return r;
}
