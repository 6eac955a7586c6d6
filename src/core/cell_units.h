// The units standing in one grid cell. Nearly every cell holds none or one,
// and the grid is rebuilt every tick from thousands of scattered cells:
// keeping a lone entry inside the cell itself saves the second cache miss
// (the list's own buffer) that a std::vector costs per cell. The whole list
// is one word, so that the open world's third of a million cells stay small:
// the word is the entry itself (null: empty), or, with its low bit set, the
// address of a heap block holding the count, the room and the entries.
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
    if (size() != 0) ++changes_;
    Release();
  }

  size_t size() const { return On_Heap() ? Heap()->size : (one_ != nullptr ? 1 : 0); }
  bool empty() const { return size() == 0; }
  T** data() { return On_Heap() ? Slots(Heap()) : &one_; }
  T* const* data() const { return On_Heap() ? Slots(Heap()) : &one_; }
  T** begin() { return data(); }
  T** end() { return data() + size(); }
  T* const* begin() const { return data(); }
  T* const* end() const { return data() + size(); }
  T*& operator[](size_t i) { return data()[i]; }
  T* operator[](size_t i) const { return data()[i]; }

  // Keeps the room, as a vector does: next tick's writes reuse it.
  void clear() {
    Change();
    Own_Clear();
  }

  void push_back(T* item) {
    Change();
    Own_Push(item);
  }

  // Every change of any list of this kind on this thread is counted: a grid
  // that finds the count where its last write left it knows its lists are
  // as that write left them. (Entries overwritten through data() or [] are
  // not counted; nothing in the game writes a list that way.)
  static uint64_t Changes() { return changes_; }

  // For the grid's own rebuild, which takes the count after: the same
  // changes, not counted.
  void Own_Clear() {
    if (On_Heap())
      Heap()->size = 0;
    else
      one_ = nullptr;
  }
  void Own_Push(T* item) {
    if (!On_Heap()) {
      // A null entry cannot stand alone in the word (it reads as empty).
      if (one_ == nullptr && item != nullptr) {
        one_ = item;
        return;
      }
      Grow();
    }
    Block* b = Heap();
    if (b->size == b->room) b = Grow();
    Slots(b)[b->size++] = item;
  }

 private:
  // The entries follow the block's header.
  struct Block {
    uint32_t size;
    uint32_t room;
  };
  static T** Slots(Block* b) { return reinterpret_cast<T**>(b + 1); }
  static constexpr uint32_t first_room = 4;

  bool On_Heap() const { return (reinterpret_cast<uintptr_t>(one_) & 1) != 0; }
  Block* Heap() const { return reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(one_) - 1); }
  void Change() { ++changes_; }

  static Block* New_Block(uint32_t room) {
    void* at = ::operator new(sizeof(Block) + sizeof(T*) * room);
    Block* b = static_cast<Block*>(at);
    b->size = 0;
    b->room = room;
    return b;
  }

  // Moves the entries to a block twice as roomy (or to the first block).
  Block* Grow() {
    const size_t n = size();
    const uint32_t room = On_Heap() ? Heap()->room * 2 : first_room;
    Block* bigger = New_Block(room);
    std::copy(data(), data() + n, Slots(bigger));
    bigger->size = static_cast<uint32_t>(n);
    Release();
    one_ = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(bigger) + 1);
    return bigger;
  }

  void Release() {
    if (On_Heap()) ::operator delete(Heap());
    one_ = nullptr;
  }

  void Copy_From(const Small_Pointer_List& other) {
    for (T* item : other) push_back(item);
  }

  void Take_From(Small_Pointer_List& other) {
    other.Change();
    one_ = other.one_;
    other.one_ = nullptr;
  }

  static inline thread_local constinit uint64_t changes_ = 0;
  T* one_ = nullptr;  // the lone entry, or the tagged block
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
