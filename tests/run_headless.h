// Runs the real program headless with the given arguments and collects what
// it printed and how it ended.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct Run_Result {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

inline Run_Result Run_Headless(const std::string& args) {
  std::string command = std::string(BRUMVALE_BINARY) + " --headless " + args + " 2>&1";
  Run_Result r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
