// Small helpers shared by placement, build-and-repair and recycling: list
// membership, the animator handle of a record's view, and the cell of a point.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/game.h"

namespace base_building {

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void Add_Once(std::vector<T*>& list, T* item) {
  if (!Contains(list, item)) list.push_back(item);
}

template <class T>
void Remove(std::vector<T*>& list, const T* item) {
  std::erase(list, item);
}

// The view that carries a record's animators: its animation controller if it
// has one, else the view itself.
inline View Animator_of(const VARS* v) {
  return v->sprite_Control ? v->sprite_Control : v->view_Object;
}

// The cell of a world coordinate: divided by the cell size and truncated
// toward zero.
inline int Cell_of(float world, float cell_size) {
  return static_cast<int>(std::trunc(world / cell_size));
}

}  // namespace base_building
