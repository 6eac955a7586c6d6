// The units standing in one grid cell. Nearly every cell holds none, one or
// two, and the grid is rebuilt every tick from thousands of scattered cells:
// keeping the first two entries inside the cell itself saves the second
// cache miss (the list's own buffer) that a std::vector costs per cell.
// It reads like a vector of pointers; only what the game uses is offered.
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
      Release();
      Take_From(other);
    }
    return *this;
  }
  ~Small_Pointer_List() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T** data() { return On_Heap() ? heap_ : inline_; }
  T* const* data() const { return On_Heap() ? heap_ : inline_; }
  T** begin() { return data(); }
  T** end() { return data() + size_; }
  T* const* begin() const { return data(); }
  T* const* end() const { return data() + size_; }
  T*& operator[](size_t i) { return data()[i]; }
  T* operator[](size_t i) const { return data()[i]; }

  // Keeps the capacity, as a vector does: next tick's writes reuse it.
  void clear() { size_ = 0; }

  void push_back(T* item) {
    if (size_ == capacity_) Grow();
    data()[size_++] = item;
  }

 private:
  static constexpr uint32_t inline_slots = 2;

  bool On_Heap() const { return capacity_ > inline_slots; }

  void Grow() {
    const uint32_t wider = capacity_ * 2;
    T** bigger = new T*[wider];
    std::copy(data(), data() + size_, bigger);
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
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (other.On_Heap())
      heap_ = other.heap_;
    else
      std::copy(other.inline_, other.inline_ + other.size_, inline_);
    other.size_ = 0;
    other.capacity_ = inline_slots;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = inline_slots;
  union {
    T* inline_[inline_slots] = {nullptr, nullptr};
    T** heap_;
  };
};
