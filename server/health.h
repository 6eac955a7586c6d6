// A health answer for whatever runs the server (an orchestrator's probe, a
// monitoring script): a TCP port that answers one line and closes.
#pragma once

#include <cstdint>
#include <string>

class Health_Answer {
 public:
  Health_Answer() = default;
  Health_Answer(const Health_Answer&) = delete;
  Health_Answer& operator=(const Health_Answer&) = delete;
  ~Health_Answer();

  bool Start(uint16_t port, std::string* why);
  // Answers every waiting probe with `line` and a line break; never blocks.
  void Poll(const std::string& line);

 private:
  int socket_ = -1;
};
