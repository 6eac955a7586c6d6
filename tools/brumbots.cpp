// brumbots: a crowd of bots on one server, for load and soak runs.
//   brumbots HOST:PORT --count N --seconds T [--seed S]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/bots.h"

namespace {

// Checks the command line, runs the crowd and prints its report. Bad arguments exit with 2 before
// any bot is created; otherwise the result is 0 if at least one join succeeded and 1 if none did.
int Usage() {
  std::cerr << "usage: brumbots HOST:PORT --count N --seconds T [--seed S]\n";
  return 2;
}

// Rejects empty text, trailing characters such as "12x" and, through the negated range test, NaN.
// On failure *out keeps its old value.
bool Number(const std::string& s, double lo, double hi, double* out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !(v >= lo && v <= hi)) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Bot_Options o;
  o.address = argv[1];
  std::string host, why;
  uint16_t port = 0;
  if (!net::Parse_Server_Address(o.address, &host, &port, &why)) {
    std::cerr << "brumbots: " << why << "\n";
    return 2;
  }
  double count = 10, seconds = 30, seed = 1;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Every option needs a value, so a lone last argument is an error.
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    bool ok = a == "--count"     ? Number(v, 1, 1000, &count)
              : a == "--seconds" ? Number(v, 1, 86400, &seconds)
              : a == "--seed"    ? Number(v, 0, 1e15, &seed)
                                 : false;
    if (!ok) return Usage();
  }
  o.seed = static_cast<uint64_t>(seed);
  // A fractional count is cut down, 2.9 to 2, while seconds keeps its fraction.
  Bot_Counters c = Run_Crowd(o, static_cast<int>(count), seconds);
  std::cout << Crowd_Report(c, static_cast<int>(count), seconds) << std::flush;
  return c.joins > 0 ? 0 : 1;
}
