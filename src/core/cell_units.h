// The units standing in one grid cell. Nearly every cell holds none, one or
// two, and the grid is rebuilt every tick from thousands of scattered cells:
// keeping the first two entries inside the cell itself saves the second
// cache miss (the list's own buffer) that a std::vector costs per cell.
// It reads like a vector of pointers; only what the game uses is offered.
//
// A cell's deposit is a Noted_Pointer: every store of a deposit into one is
// noted, so that the rebuild can keep the few cells holding deposits without
// looking over the whole grid.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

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
    if (size_ != 0) ++changes_;
    Release();
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T** data() { return Slots(); }
  T* const* data() const { return Slots(); }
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

  // For the grid's own rebuild, which takes the count after: the same
  // changes, not counted.
  void Own_Clear() { size_ = 0; }
  void Own_Push(T* item) {
    if (size_ == capacity_) Grow();
    Slots()[size_++] = item;
  }

 private:
  static constexpr uint32_t inline_slots = 2;

  bool On_Heap() const { return capacity_ > inline_slots; }
  void Change() { ++changes_; }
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
