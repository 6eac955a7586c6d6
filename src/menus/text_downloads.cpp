// Background downloads handed to the main thread.
#include "menus/text_downloads.h"

// An id ties together each request's callback, worker thread and result. Workers only push results
// under the mutex; Deliver joins them and runs the callbacks. The destructor joins the remaining
// workers before the members they use are destroyed, and callbacks still waiting then never run.
Text_Downloads::~Text_Downloads() {
  for (auto& [id, t] : workers_)
    if (t.joinable()) t.join();
}

void Text_Downloads::Request(const std::string& url, Done done) {
  uint64_t id = next_id_++;
  waiting_[id] = std::move(done);
  // Finished workers count toward the limit until Deliver erases them.
  if (!client_ || workers_.size() >= max_in_flight) {
    std::lock_guard lock(mutex_);
    finished_.push_back(
        {id, Web_Result{false, "", client_ ? "too many downloads" : "no web client"}});
    return;
  }
  workers_[id] = std::thread([this, id, url] {
    Web_Result r = client_->Download_Text(url);
    std::lock_guard lock(mutex_);
    finished_.push_back({id, std::move(r)});
  });
}

int Text_Downloads::Deliver() {
  std::vector<Finished> ready;
  {
    std::lock_guard lock(mutex_);
    // Swapping releases the lock before callbacks run, so a callback may call Request, which can
    // lock the same mutex.
    ready.swap(finished_);
  }
  int ran = 0;
  for (Finished& f : ready) {
    if (auto w = workers_.find(f.id); w != workers_.end()) {
      w->second.join();  // it has pushed its result, so this returns at once
      workers_.erase(w);
    }
    auto it = waiting_.find(f.id);
    if (it == waiting_.end()) continue;
    Done done = std::move(it->second);
    waiting_.erase(it);
    if (done) done(f.result);
    ++ran;
  }
  return ran;
}

size_t Text_Downloads::Pending() const { return waiting_.size(); }
