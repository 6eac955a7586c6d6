// Background downloads: results reach the main thread only through
// Deliver, and a pile of requests against a hanging server stays bounded.
#include "menus/text_downloads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds every download until the test opens the gate.
class Gated_Client : public Web_Client {
 public:
  Web_Result Download_Text(const std::string& url) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    return {true, "body of " + url, ""};
  }
  bool Open_URL(const std::string&) override { return false; }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait_For(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

TEST(Text_Downloads_Test, ResultsArriveOnlyThroughDeliverAndTheQueueIsBounded) {
  Gated_Client client;
  std::vector<std::string> texts;
  int failures = 0;
  {
    Text_Downloads downloads(&client);
    const int asked = static_cast<int>(Text_Downloads::max_in_flight) + 4;
    for (int i = 0; i < asked; ++i)
      downloads.Request("u" + std::to_string(i), [&](const Web_Result& r) {
        if (r.ok)
          texts.push_back(r.text);
        else
          ++failures;
      });
    client.Wait_For(static_cast<int>(Text_Downloads::max_in_flight));
    EXPECT_EQ(downloads.Deliver(), 4);  // the refused ones fail at once
    EXPECT_EQ(failures, 4);
    EXPECT_TRUE(texts.empty());  // the rest still hang, and the caller did not wait
    client.Open();
    while (downloads.Pending() > 0) {
      downloads.Deliver();
      std::this_thread::yield();
    }
    EXPECT_EQ(texts.size(), Text_Downloads::max_in_flight);
    EXPECT_EQ(texts.front().rfind("body of u", 0), 0u);
  }
}

TEST(Text_Downloads_Test, WithoutAClientEveryRequestFails) {
  Text_Downloads downloads(nullptr);
  bool failed = false;
  downloads.Request("http://x", [&](const Web_Result& r) { failed = !r.ok; });
  EXPECT_FALSE(failed);  // not before Deliver
  EXPECT_EQ(downloads.Deliver(), 1);
  EXPECT_TRUE(failed);
}

TEST(Text_Downloads_Test, DestroyingWaitsForTheDownloadsInFlight) {
  Gated_Client client;
  auto downloads = std::make_unique<Text_Downloads>(&client);
  downloads->Request("u", [](const Web_Result&) {});
  client.Wait_For(1);
  std::thread opener([&] { client.Open(); });
  downloads.reset();  // joins the worker once the gate opens; no callback runs after
  opener.join();
  SUCCEED();
}

}  // namespace
