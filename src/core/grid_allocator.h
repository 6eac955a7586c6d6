// Storage for the map grid. The open world's grid is tens of megabytes, and
// each tick touches thousands of scattered cells; with ordinary 4 KiB pages
// nearly every one of those touches also misses the address-translation
// cache. Large blocks are therefore aligned to 2 MiB and, on Linux, marked
// for huge pages before anything is written to them (the kernel only backs
// pages faulted in after the mark). Small grids take the ordinary path.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

template <class T>
struct Grid_Allocator {
  using value_type = T;

  static constexpr size_t huge_page = size_t{2} << 20;

  Grid_Allocator() = default;
  template <class U>
  Grid_Allocator(const Grid_Allocator<U>&) {}

  static size_t Huge_Bytes(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < 2 * huge_page) return 0;
    return (bytes + huge_page - 1) / huge_page * huge_page;
  }

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = Huge_Bytes(n);
    if (bytes == 0) return std::allocator<T>().allocate(n);
    void* p = std::aligned_alloc(huge_page, bytes);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only a hint: where the kernel refuses, the grid works as before.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) {
    if (Huge_Bytes(n) == 0)
      std::allocator<T>().deallocate(p, n);
    else
      std::free(p);
  }

  template <class U>
  bool operator==(const Grid_Allocator<U>&) const {
    return true;
  }
};
