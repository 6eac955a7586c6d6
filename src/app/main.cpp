// The program's entry: the command line, then the program.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"

// Skips the program's own name in argv. Command-line errors win over --help and exit with 2, help
// exits with 0, and otherwise Run_Program's result is the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Options_Result parsed = Parse_Options(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "brumvale: %s\n%s", parsed.error.c_str(), Usage().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  return Run_Program(parsed.options);
}
