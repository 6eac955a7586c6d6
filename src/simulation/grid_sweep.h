// Cell arithmetic shared by the grid queries: the cell of a coordinate and
// the clamped rectangle of cells under a circle's bounding square.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// line it costs them more than its own work. Where SSE2 is there, the four
// edges are worked out side by side (one division for all four), each lane
// as Cell_of and Clamp_Cell would.
[[gnu::always_inline]] inline Cell_Rect Circle_Cell_Rect(float x, float y, float r, float cell_size,
                                                         int width, int height) {
  Cell_Rect rect;
  if (width <= 0 || height <= 0) return rect;
#if defined(__SSE2__)
  auto pick = [](__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  const __m128 q = _mm_div_ps(_mm_setr_ps(x - r, x + r, y - r, y + r), _mm_set1_ps(cell_size));
  const __m128i held = _mm_castps_si128(
      _mm_and_ps(_mm_cmpgt_ps(q, _mm_set1_ps(-2.0e9f)), _mm_cmplt_ps(q, _mm_set1_ps(2.0e9f))));
  const __m128i far = pick(_mm_castps_si128(_mm_cmpgt_ps(q, _mm_setzero_ps())),
                           _mm_set1_epi32(2000000000), _mm_set1_epi32(-2000000000));
  __m128i cell = pick(held, _mm_cvttps_epi32(q), far);
  cell = _mm_and_si128(cell, _mm_cmpgt_epi32(cell, _mm_setzero_si128()));
  const __m128i last = _mm_setr_epi32(width - 1, width - 1, height - 1, height - 1);
  cell = pick(_mm_cmpgt_epi32(cell, last), last, cell);
  alignas(16) int32_t edge[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(edge), cell);
  rect.left = edge[0];
  rect.right = edge[1];
  rect.bottom = edge[2];
  rect.top = edge[3];
#else
  rect.left = Clamp_Cell(Cell_of(x - r, cell_size), width);
  rect.right = Clamp_Cell(Cell_of(x + r, cell_size), width);
  rect.bottom = Clamp_Cell(Cell_of(y - r, cell_size), height);
  rect.top = Clamp_Cell(Cell_of(y + r, cell_size), height);
#endif
  return rect;
}
