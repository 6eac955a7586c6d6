// Owning storage for records. Registries hold plain pointers; a pool keeps
// every record it made alive until the pool itself goes, so a registry, a
// target field or a stale list entry can never dangle. Dead records are
// small and a game makes a bounded number of them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class Record_Pool {
 public:
  T* New() {
    records_.push_back(std::make_unique<T>());
    return records_.back().get();
  }
  size_t Size() const { return records_.size(); }

 private:
  std::vector<std::unique_ptr<T>> records_;
};
