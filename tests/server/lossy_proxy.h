// A UDP relay on loopback between clients and a server that makes the link
// bad: it loses a share of the datagrams and holds the rest back a while,
// each way, and can cut the link altogether for a time. Each client address
// it hears from gets a socket of its own towards the server, so a client
// that reconnects from a new port is relayed as well. It runs on a thread of
// its own and stops when destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

class Lossy_Proxy {
 public:
  // Relays to 127.0.0.1:server_port; `loss` is the share of datagrams
  // dropped and `delay_ms` how long the rest are held, each way.
  Lossy_Proxy(int server_port, double loss, int delay_ms, uint64_t seed)
      : loss_(loss), delay_(std::chrono::milliseconds(delay_ms)), random_(seed) {
    server_.sin_family = AF_INET;
    server_.sin_port = htons(static_cast<uint16_t>(server_port));
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listen_ = Loopback_Socket();
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Lossy_Proxy() {
    stop_ = true;
    thread_.join();
    for (auto& [key, up] : upstream_) close(up.fd);
    close(listen_);
  }
  Lossy_Proxy(const Lossy_Proxy&) = delete;
  Lossy_Proxy& operator=(const Lossy_Proxy&) = delete;

  int Port() const { return port_; }
  // While cut, every datagram either way is dropped.
  void Cut(bool on) { cut_ = on; }
  uint64_t Dropped() const { return dropped_; }
  uint64_t Relayed() const { return relayed_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Upstream {
    int fd = -1;
    sockaddr_in client{};
  };
  struct Held {
    Clock::time_point due;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
  };

  static int Loopback_Socket() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
  }
  static uint64_t Key(const sockaddr_in& a) {
    return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port;
  }

  void Hold(int fd, const sockaddr_in& to, const uint8_t* data, size_t n) {
    std::uniform_real_distribution<double> u(0, 1);
    if (cut_ || u(random_) < loss_) {
      ++dropped_;
      return;
    }
    held_.push_back({Clock::now() + delay_, fd, to, std::vector<uint8_t>(data, data + n)});
  }

  void Run() {
    uint8_t buf[65536];
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}};
      for (auto& [key, up] : upstream_) fds.push_back({up.fd, POLLIN, 0});
      poll(fds.data(), fds.size(), 2);
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(listen_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got >= 0) {
          Upstream& up = upstream_[Key(from)];
          if (up.fd < 0) {
            up.fd = Loopback_Socket();
            up.client = from;
          }
          Hold(up.fd, server_, buf, static_cast<size_t>(got));
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t got = recv(fds[i].fd, buf, sizeof buf, 0);
        if (got < 0) continue;
        for (auto& [key, up] : upstream_)
          if (up.fd == fds[i].fd) Hold(listen_, up.client, buf, static_cast<size_t>(got));
      }
      // Everything is held equally long, so the queue is in due order.
      auto now = Clock::now();
      while (!held_.empty() && held_.front().due <= now) {
        Held& h = held_.front();
        sendto(h.fd, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&h.to),
               sizeof h.to);
        ++relayed_;
        held_.pop_front();
      }
    }
  }

  double loss_;
  Clock::duration delay_;
  std::mt19937_64 random_;
  sockaddr_in server_{};
  int listen_ = -1;
  int port_ = 0;
  std::map<uint64_t, Upstream> upstream_;
  std::deque<Held> held_;
  std::atomic<bool> stop_{false}, cut_{false};
  std::atomic<uint64_t> dropped_{0}, relayed_{0};
  std::thread thread_;
};
