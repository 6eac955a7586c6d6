// Downloads in the background: the menu asks for a text file and goes on
// drawing; a worker thread runs the blocking Web_Client, and the main thread
// picks the finished results up once a frame (Deliver) and runs their
// callbacks there, so no callback ever touches the game from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"

class Text_Downloads {
 public:
  using Done = std::function<void(const Web_Result&)>;
  // More requests than this in flight are refused at once (they fail), so a
  // player hammering a button against a dead server cannot pile up threads.
  static constexpr size_t max_in_flight = 16;

  explicit Text_Downloads(Web_Client* client) : client_(client) {}
  ~Text_Downloads();  // waits for the downloads in flight
  Text_Downloads(const Text_Downloads&) = delete;
  Text_Downloads& operator=(const Text_Downloads&) = delete;

  // Starts a download; `done` runs on the thread that calls Deliver. With no
  // client the request fails at the next Deliver.
  void Request(const std::string& url, Done done);
  // Runs the callbacks of every finished download; returns how many ran.
  int Deliver();
  // Requests whose callbacks have not run yet.
  size_t Pending() const;

 private:
  struct Finished {
    uint64_t id;
    Web_Result result;
  };
  Web_Client* client_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, Done> waiting_;  // main thread only
  std::map<uint64_t, std::thread> workers_;
  mutable std::mutex mutex_;
  std::vector<Finished> finished_;  // guarded by mutex_
};
