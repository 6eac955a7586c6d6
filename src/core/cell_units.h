// The units standing in one grid cell. Nearly every cell holds none, one or
// two, and the grid is rebuilt every tick from thousands of scattered cells:
// keeping the first two entries inside the cell itself saves the second
// cache miss (the list's own buffer) that a std::vector costs per cell.
// It reads like a vector of pointers; only what the game uses is offered.
//
// A grid may also put off emptying its lists: it arms a Deferred_Clear over
// the cells' memory, and the first touch of any list in there (a read as
// much as a write) has the grid empty its lists for real before it goes on.
// A rebuild that follows at once finds the old entries still in place and
// rewrites only the lists that changed.
//
// A cell's deposit is a Noted_Pointer: every store of a deposit into one is
// noted, so that the rebuild can keep the few cells holding deposits without
// looking over the whole grid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

class Deferred_Clear {
 public:
  using Settle_Fn = void (*)(void* owner);
  Deferred_Clear() = default;
  Deferred_Clear(const Deferred_Clear&) = delete;
  Deferred_Clear& operator=(const Deferred_Clear&) = delete;
  ~Deferred_Clear() { Disarm(); }

  // From now on a touch of memory in [begin, end) first calls settle(owner).
  void Arm(const void* begin, const void* end, Settle_Fn settle, void* owner) {
    Disarm();
    begin_ = reinterpret_cast<uintptr_t>(begin);
    end_ = reinterpret_cast<uintptr_t>(end);
    settle_ = settle;
    owner_ = owner;
    list_ = &armed_;
    next_ = armed_;
    if (next_) next_->prev_ = this;
    prev_ = nullptr;
    armed_ = this;
  }
  // Unhooks without settling: the owner takes care of its lists itself.
  void Disarm() {
    if (!list_) return;
    if (prev_)
      prev_->next_ = next_;
    else
      *list_ = next_;
    if (next_) next_->prev_ = prev_;
    list_ = nullptr;
    prev_ = next_ = nullptr;
  }
  bool Armed() const { return list_ != nullptr; }

  // Called by every list on every touch; costs one load while nothing is
  // armed on this thread.
  static void Before_Touch(const void* at) {
    if (__builtin_expect(armed_ != nullptr, 0)) Settle_Containing(reinterpret_cast<uintptr_t>(at));
  }

 private:
  static void Settle_Containing(uintptr_t at) {
    for (Deferred_Clear* d = armed_; d; d = d->next_)
      if (at >= d->begin_ && at < d->end_) {
        // Unhooked first: the lists the owner empties touch the same memory.
        d->Disarm();
        d->settle_(d->owner_);
        return;
      }
  }

  // A grid lives on one thread; so does its hook.
  static inline thread_local constinit Deferred_Clear* armed_ = nullptr;
  Deferred_Clear** list_ = nullptr;
  Deferred_Clear *prev_ = nullptr, *next_ = nullptr;
  uintptr_t begin_ = 0, end_ = 0;
  Settle_Fn settle_ = nullptr;
  void* owner_ = nullptr;
};

template <class T>
class Small_Pointer_List {
 public:
  using value_type = T*;
  using iterator = T**;
  using const_iterator = T* const*;

  Small_Pointer_List() = default;
  Small_Pointer_List(const Small_Pointer_List& other) { Copy_From(other); }
  Small_Pointer_List& operator=(const Small_Pointer_List& other) {
    if (this != &other) {
      clear();
      Copy_From(other);
    }
    return *this;
  }
  Small_Pointer_List(Small_Pointer_List&& other) noexcept { Take_From(other); }
  Small_Pointer_List& operator=(Small_Pointer_List&& other) noexcept {
    if (this != &other) {
      Change();
      Release();
      Take_From(other);
    }
    return *this;
  }
  // A list that goes with entries in it is counted: a grid whose cells are
  // destroyed and made again in the same memory must not pass for the one
  // its last write left.
  ~Small_Pointer_List() {
    Touch();
    if (size_ != 0) ++changes_;
    Release();
  }

  size_t size() const {
    Touch();
    return size_;
  }
  bool empty() const { return size() == 0; }
  T** data() {
    Touch();
    return Slots();
  }
  T* const* data() const {
    Touch();
    return Slots();
  }
  T** begin() { return data(); }
  T** end() { return data() + size_; }
  T* const* begin() const { return data(); }
  T* const* end() const { return data() + size_; }
  T*& operator[](size_t i) { return data()[i]; }
  T* operator[](size_t i) const { return data()[i]; }

  // Keeps the capacity, as a vector does: next tick's writes reuse it.
  void clear() {
    Change();
    size_ = 0;
  }

  void push_back(T* item) {
    Change();
    if (size_ == capacity_) Grow();
    Slots()[size_++] = item;
  }

  // Every change of any list of this kind on this thread is counted: a grid
  // that finds the count where its last write left it knows its lists are
  // as that write left them. (Entries overwritten through data() or [] are
  // not counted; nothing in the game writes a list that way.)
  static uint64_t Changes() { return changes_; }

  // For the grid's own rebuild, which has settled its put-off clear before
  // and takes the count after: the same operations, neither hooked nor
  // counted.
  size_t Own_Size() const { return size_; }
  T* const* Own_Data() const { return Slots(); }
  void Own_Clear() { size_ = 0; }
  void Own_Push(T* item) {
    if (size_ == capacity_) Grow();
    Slots()[size_++] = item;
  }

 private:
  static constexpr uint32_t inline_slots = 2;

  bool On_Heap() const { return capacity_ > inline_slots; }
  void Touch() const { Deferred_Clear::Before_Touch(this); }
  void Change() {
    Touch();
    ++changes_;
  }
  T** Slots() { return On_Heap() ? heap_ : inline_; }
  T* const* Slots() const { return On_Heap() ? heap_ : inline_; }

  void Grow() {
    const uint32_t wider = capacity_ * 2;
    T** bigger = new T*[wider];
    std::copy(Slots(), Slots() + size_, bigger);
    if (On_Heap()) delete[] heap_;
    heap_ = bigger;
    capacity_ = wider;
  }

  void Release() {
    if (On_Heap()) delete[] heap_;
    size_ = 0;
    capacity_ = inline_slots;
  }

  void Copy_From(const Small_Pointer_List& other) {
    for (T* item : other) push_back(item);
  }

  void Take_From(Small_Pointer_List& other) {
    other.Change();
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.On_Heap())
      heap_ = other.heap_;
    else
      std::copy(other.inline_, other.inline_ + other.size_, inline_);
    other.size_ = 0;
    other.capacity_ = inline_slots;
  }

  static inline thread_local constinit uint64_t changes_ = 0;
  uint32_t size_ = 0;
  uint32_t capacity_ = inline_slots;
  union {
    T* inline_[inline_slots] = {nullptr, nullptr};
    T** heap_;
  };
};

// The addresses that pointer fields of the grid were last given a value at,
// on this thread: a ring of the latest, and how many were ever noted. A
// reader that keeps the count it has read up to finds every store since, or,
// once the ring has gone round past it, knows it must look afresh.
class Noted_Stores {
 public:
  static constexpr uint64_t ring_size = 4096;
  static uint64_t Count() { return count_; }
  static void Note(const void* at) { ring_[count_++ & (ring_size - 1)] = at; }
  // The store numbered i (Count() - ring_size <= i < Count()).
  static const void* At(uint64_t i) { return ring_[i & (ring_size - 1)]; }
  // This thread's ring: a reader whose game has moved to another thread
  // since it last read must look afresh.
  static const void* Ring() { return ring_; }

 private:
  static inline thread_local constinit uint64_t count_ = 0;
  static inline thread_local constinit const void* ring_[ring_size] = {};
};

// A pointer that notes where it lives whenever it is given something to point
// at, however that happens (assigned, copied, moved, a grid's cells moved to
// a larger buffer). Stores of null are not noted: a reader checks each noted
// field again anyway and drops those that hold nothing. It reads and compares
// like the plain pointer it holds.
template <class T>
class Noted_Pointer {
 public:
  Noted_Pointer() = default;
  explicit Noted_Pointer(T* p) { Store(p); }
  Noted_Pointer(const Noted_Pointer& other) { Store(other.p_); }
  Noted_Pointer& operator=(const Noted_Pointer& other) {
    Store(other.p_);
    return *this;
  }
  Noted_Pointer& operator=(T* p) {
    Store(p);
    return *this;
  }
  operator T*() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }

 private:
  void Store(T* p) {
    p_ = p;
    if (p) Noted_Stores::Note(this);
  }
  T* p_ = nullptr;
};
