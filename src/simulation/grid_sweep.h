// Cell arithmetic shared by the grid queries: the cell of a coordinate and
// the clamped rectangle of cells under a circle's bounding square.
#pragma once

#include <cmath>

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

// Swept column by column (left to right), each column bottom to top.
// Always inlined: the looks of vision call it once per observer, and out of
// line it costs them more than its own work.
[[gnu::always_inline]] inline Cell_Rect Circle_Cell_Rect(float x, float y, float r, float cell_size,
                                                         int width, int height) {
  Cell_Rect rect;
  if (width <= 0 || height <= 0) return rect;
  rect.left = Clamp_Cell(Cell_of(x - r, cell_size), width);
  rect.right = Clamp_Cell(Cell_of(x + r, cell_size), width);
  rect.bottom = Clamp_Cell(Cell_of(y - r, cell_size), height);
  rect.top = Clamp_Cell(Cell_of(y + r, cell_size), height);
  return rect;
}
