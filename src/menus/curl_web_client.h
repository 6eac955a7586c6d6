// The web client of the real program: plain-text downloads with libcurl and
// links opened in the system browser. A download is bounded by a connect
// timeout and a total timeout and may be cancelled at any moment (the game
// cancels what is in flight when it shuts down); bodies are capped in size
// and come back as valid UTF-8. It blocks the calling thread, so the menu
// runs it through Text_Downloads on a worker thread.
#pragma once

#include <atomic>
#include <string>

#include "core/platform.h"

class Curl_Web_Client : public Web_Client {
 public:
  struct Limits {
    long connect_timeout_ms = 4000;
    long total_timeout_ms = 8000;
    size_t max_body_bytes = 256 * 1024;
  };
  Curl_Web_Client() : Curl_Web_Client(Limits{}) {}
  explicit Curl_Web_Client(Limits limits);
  ~Curl_Web_Client() override;
  Curl_Web_Client(const Curl_Web_Client&) = delete;
  Curl_Web_Client& operator=(const Curl_Web_Client&) = delete;

  // Thread-safe: each call has its own transfer.
  Web_Result Download_Text(const std::string& url) override;
  // Opens http and https links only; anything else is refused.
  bool Open_URL(const std::string& url) override;
  // Makes every transfer in flight, and every later one, fail at once.
  void Cancel_All() { cancelled_ = true; }

 private:
  Limits limits_;
  std::atomic<bool> cancelled_{false};
};

// Replaces every malformed UTF-8 sequence with U+FFFD and drops a leading
// byte-order mark, so a server sending garbage gives text the font can draw.
std::string Clean_UTF8(const std::string& bytes);
