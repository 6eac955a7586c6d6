// Owning storage for records. Registries hold plain pointers; a pool keeps
// every record it made alive until the pool itself goes, so a registry, a
// target field or a stale list entry can never dangle. Dead records are
// small and a game makes a bounded number of them.
//
// Records live in blocks of consecutive slots rather than one heap chunk
// each: the per-tick steps walk thousands of bodies, and bodies made one
// after another then sit next to each other instead of between the records
// and lists allocated alongside them. A block never moves once made.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T>
class Record_Pool {
 public:
  T* New() {
    if (blocks_.empty() || used_in_last_ == block_records) {
      blocks_.push_back(std::make_unique<T[]>(block_records));
      used_in_last_ = 0;
    }
    ++size_;
    return &blocks_.back()[used_in_last_++];
  }
  size_t Size() const { return size_; }

 private:
  // About 64 KiB of records a block, never fewer than 16 records.
  static constexpr size_t block_records =
      sizeof(T) * 16 >= (size_t{64} << 10) ? 16 : (size_t{64} << 10) / sizeof(T);

  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t used_in_last_ = 0;
  size_t size_ = 0;
};
