/*
 * Listens on one non-blocking TCP socket and, whenever its owner calls Poll, accepts the
 * connections queued by then, writes the same line to them and closes them, so it needs no thread
 * of its own.
 */
#include "server/health.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

Health_Answer::~Health_Answer() {
  if (socket_ >= 0) close(socket_);
}

bool Health_Answer::Start(uint16_t port, std::string* why) {
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  int yes = 1;
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  // The error text is taken before close can change errno. Setting the descriptor back to -1 makes
  // Poll do nothing and keeps the destructor from closing it twice.
  if (bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(socket_, 8) != 0) {
    if (why) *why = std::strerror(errno);
    close(socket_);
    socket_ = -1;
    return false;
  }
  return true;
}

void Health_Answer::Poll(const std::string& line) {
  if (socket_ < 0) return;
  for (;;) {
    int c = accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) return;
    std::string answer = line + "\n";
    // A probe that does not read its answer at once is not waited for.
    [[maybe_unused]] ssize_t sent = send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    close(c);
  }
}
