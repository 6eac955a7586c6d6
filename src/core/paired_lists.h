// The registries' list edits that keep a list and its paired id list in
// step: position i of one is always position i of the other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"

template <class T>
void Add_Unique(std::vector<T*>& list, T* x) {
  if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}

// Removes `x` and the entry at the same position of the paired id list.
template <class T>
void Remove_Paired(std::vector<T*>& list, Id_List& ids, T* x) {
  auto it = std::find(list.begin(), list.end(), x);
  if (it == list.end()) return;
  size_t at = static_cast<size_t>(it - list.begin());
  list.erase(it);
  if (at < ids.size()) ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
}

template <class T>
void Add_Unique_Paired(std::vector<T*>& list, Id_List& ids, T* x, uint32_t id) {
  if (std::find(list.begin(), list.end(), x) != list.end()) return;
  list.push_back(x);
  ids.push_back(id);
}
