// Cell arithmetic shared by the grid queries: the cell of a coordinate and
// the clamped rectangle of cells under a circle's bounding square.
#pragma once

#include <cmath>

#include "core/lanes.h"

// Truncation toward zero, as the grid addresses a point. Values that no int
// can hold (NaN, far off the map) land on a cell no grid has, never on UB.
inline int Cell_of(float coord, float cell_size) {
  float q = coord / cell_size;
  if (!(q > -2.0e9f && q < 2.0e9f)) return q > 0 ? 2000000000 : -2000000000;
  return static_cast<int>(q);
}

struct Cell_Rect {
  int left = 0, right = -1, bottom = 0, top = -1;  // empty unless filled
};

inline int Clamp_Cell(int v, int size) { return v < 0 ? 0 : (v > size - 1 ? size - 1 : v); }

// The four edges side by side (one division for all four), each lane as
// Cell_of and Clamp_Cell would work it out.
template <class F>
[[gnu::always_inline]] inline Cell_Rect Circle_Cell_Rect_Lanes(float x, float y, float r,
                                                               float cell_size, int width,
                                                               int height) {
  using I = typename F::I;
  alignas(16) const float ends[4] = {x - r, x + r, y - r, y + r};
  const F q = F::Load(ends) / F::Set(cell_size);
  const auto held = (q > F::Set(-2.0e9f)) & (q < F::Set(2.0e9f));
  const I far = Select(q > F::Zero(), I::Set(2000000000), I::Set(-2000000000));
  I cell = Select(held, Truncate(q), far);
  cell = Keep(cell > I::Set(0), cell);
  alignas(16) const int32_t lasts[4] = {width - 1, width - 1, height - 1, height - 1};
  const I last = I::Load(lasts);
  cell = Select(cell > last, last, cell);
  alignas(16) int32_t edge[4];
  Store(edge, cell);
  Cell_Rect rect;
  rect.left = edge[0];
  rect.right = edge[1];
  rect.bottom = edge[2];
  rect.top = edge[3];
  return rect;
}

// Swept column by column (left to right), each column bottom to top.
// Always inlined: the looks of vision call it once per observer, and out of
// line it costs them more than its own work. SSE2 lanes where they are,
// unless the plain ones were asked for (Plain_Lanes_Asked).
[[gnu::always_inline]] inline Cell_Rect Circle_Cell_Rect(float x, float y, float r, float cell_size,
                                                         int width, int height) {
  if (width <= 0 || height <= 0) return Cell_Rect{};
#ifdef BRUMVALE_SSE2_LANES
  if (!plain_lanes_from_environment)
    return Circle_Cell_Rect_Lanes<sse2_lanes::F>(x, y, r, cell_size, width, height);
#endif
  return Circle_Cell_Rect_Lanes<plain_lanes::F>(x, y, r, cell_size, width, height);
}
