// The triangle rasteriser: coloured triangles into a straight-alpha picture,
// covering each pixel whose centre is inside, as SDL's software renderer
// does, so that the pictures keep the look they had when SDL drew them.
//
// A picture is a few to a few dozen small triangles (mostly thin soft
// edges a pixel or two wide), so the work per triangle and per row counts
// as much as the work per pixel: only the box around the corners is
// cleared and converted, each triangle's setup is done four channels or
// three edges at once, and the ends of its rows four rows at once. Every
// sum is the one the pixel-by-pixel loop (the plain fill, Plain_Lanes) does,
// in the same order, so none of this changes a byte.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/lanes.h"
#include "engine/render.h"

namespace engine {

namespace {

// A corner, cut to whole pixels (towards zero) as SDL's software renderer
// cuts them.
struct Corner {
  float x, y;
  SDL_Color color;
};

Corner Snap(const SDL_Vertex& v) {
  return {std::trunc(v.position.x), std::trunc(v.position.y), v.color};
}

// The columns of each row that hold this call's floats: [lo, hi), kept
// after the pixels in the scratch floats (as int bits). Anything else in
// the scratch is left from earlier pictures and never read.
struct Row_Spans {
  float* slots;
  int Lo(int y) const { return std::bit_cast<int>(slots[2 * y]); }
  int Hi(int y) const { return std::bit_cast<int>(slots[2 * y + 1]); }
  void Set(int y, int lo, int hi) {
    slots[2 * y] = std::bit_cast<float>(lo), slots[2 * y + 1] = std::bit_cast<float>(hi);
  }
  // Makes [x0, x1] of row y part of its span (nearly always inside the
  // box cleared up front), clearing the columns it newly takes in unless
  // `overwritten` (the caller stores every one).
  void Take(float* row, int y, int x0, int x1, bool overwritten) {
    if (Lo(y) <= x0 && x1 < Hi(y)) return;
    Widen(row, y, x0, x1, overwritten);
  }
  [[gnu::noinline]] void Widen(float* row, int y, int x0, int x1, bool overwritten) {
    int lo = Lo(y), hi = Hi(y);
    if (lo >= hi) {
      if (!overwritten) Clear(row, x0, x1 + 1);
      Set(y, x0, x1 + 1);
      return;
    }
    // The columns between the new ones and the span were never written
    // either.
    if (x0 < lo) Clear(row, overwritten ? std::min(x1 + 1, lo) : x0, lo), lo = x0;
    if (x1 >= hi) Clear(row, hi, overwritten ? std::max(x0, hi) : x1 + 1), hi = x1 + 1;
    Set(y, lo, hi);
  }
  static void Clear(float* row, int x0, int x1) {
    if (x1 > x0) std::memset(row + x0 * 4, 0, sizeof(float) * 4 * (x1 - x0));
  }
};

// One triangle's setup as both fills take it: its corners counter-clockwise
// (y down), twice its area, the edges from the first corner, whether it is
// one colour all over, and the rows whose centres it may reach.
struct Triangle {
  const Corner* v[3];
  float area, x0, y0, ex1, ey1, ex2, ey2;
  bool flat;
  int ry0, ry1;
};

// The pixel-by-pixel fill, everywhere: what the wide fill must match.
void Fill_Plain(const Triangle& t, int w, std::vector<float>& acc, Row_Spans& spans) {
  const Corner* const* v = t.v;
  const float area = t.area, x0 = t.x0, y0 = t.y0, ex1 = t.ex1, ey1 = t.ey1, ex2 = t.ex2,
              ey2 = t.ey2;
  const int ry0 = t.ry0, ry1 = t.ry1;
  // Each channel as a plane over the triangle: c0 + dx * (x - x0) + dy * (y - y0).
  float c[3][4], dcx[4], dcy[4];
  for (int k = 0; k < 3; ++k) {
    const SDL_Color& col = v[k]->color;
    c[k][0] = col.r / 255.0f, c[k][1] = col.g / 255.0f, c[k][2] = col.b / 255.0f,
    c[k][3] = col.a / 255.0f;
  }
  for (int ch = 0; ch < 4; ++ch) {
    float d1 = c[1][ch] - c[0][ch], d2 = c[2][ch] - c[0][ch];
    dcx[ch] = (d1 * ey2 - d2 * ey1) / area;
    dcy[ch] = (d2 * ex1 - d1 * ex2) / area;
  }
  // Each edge as x along it per row: inside (counter-clockwise in y-down
  // pixels) is where (x - ax) (by - ay) - (y - ay) (bx - ax) <= 0. An
  // edge bounds from the left where it goes up, from the right where it
  // goes down; one along the row keeps the row lying on it if it is a top
  // edge (going right).
  struct Edge {
    float ax, ay, dxdy;
    int side;  // -1 bounds from the left, 1 from the right, 0 along the row
    bool keeps_row;
  } edges[3];
  for (int e = 0; e < 3; ++e) {
    const Corner& a = *v[e];
    const Corner& b = *v[(e + 1) % 3];
    float dy = b.y - a.y;
    edges[e] = {a.x, a.y, dy != 0 ? (b.x - a.x) / dy : 0,
                dy < 0   ? -1
                : dy > 0 ? 1
                         : 0,
                b.x - a.x > 0};
  }
  for (int y = ry0; y <= ry1; ++y) {
    float yc = y + 0.5f;
    // The centres inside: x >= lo on edges that bound from the left,
    // x < hi on those that bound from the right, so that two triangles
    // sharing an edge never both cover a pixel on it.
    float lo = -1e30f, hi = 1e30f;
    bool empty = false;
    for (const Edge& e : edges) {
      if (e.side == 0) {
        // Along the row: a top edge keeps the row lying on it.
        float k = yc - e.ay;
        if (e.keeps_row ? k < 0 : k >= 0) empty = true;
        continue;
      }
      float x = e.ax + (yc - e.ay) * e.dxdy;
      if (e.side < 0)
        lo = std::max(lo, x);
      else
        hi = std::min(hi, x);
    }
    if (empty || !(lo < hi)) continue;
    // Ends past the far side of the picture are moved to just past it,
    // which covers nothing all the same (and fits an int).
    int rx0 = static_cast<int>(std::ceil(std::min(std::max(lo, -1.0f), w + 1.0f) - 0.5f));
    int rx1 = static_cast<int>(std::ceil(std::max(std::min(hi, w + 1.0f), -1.0f) - 0.5f)) - 1;
    rx0 = std::max(rx0, 0), rx1 = std::min(rx1, w - 1);
    if (rx0 > rx1) continue;
    float* px = acc.data() + (static_cast<size_t>(y) * w) * 4;
    float fy = yc - y0;
    spans.Take(px, y, rx0, rx1, false);
    // The planes at the row's first centre, then a step of dcx a pixel (the
    // wide fill's sums: the picture must not depend on the lanes).
    const float fx0 = rx0 + 0.5f - x0;
    float plane[4];
    for (int ch = 0; ch < 4; ++ch) plane[ch] = c[0][ch] + dcx[ch] * fx0 + dcy[ch] * fy;
    for (int x = rx0; x <= rx1; ++x) {
      float col[4];
      // Cut to [0, 1], a plane that is not a number (a far corner) to 0.
      for (int ch = 0; ch < 4; ++ch) {
        const float k = plane[ch];
        plane[ch] = k + dcx[ch];
        col[ch] = k > 0 ? (k < 1 ? k : 1.0f) : 0.0f;
      }
      float* p = px + x * 4;
      float a = col[3], keep = 1 - a;
      p[0] = col[0] * a + p[0] * keep, p[1] = col[1] * a + p[1] * keep,
      p[2] = col[2] * a + p[2] * keep, p[3] = a + p[3] * keep;
    }
  }
}

#ifdef BRUMVALE_SSE2_LANES
// Four channels, three edges or four rows at once, the same sums.
void Fill_SSE2(const Triangle& t, int w, std::vector<float>& acc, Row_Spans& spans) {
  const Corner* const* v = t.v;
  const float area = t.area, x0 = t.x0, y0 = t.y0, ex1 = t.ex1, ey1 = t.ey1, ex2 = t.ex2,
              ey2 = t.ey2;
  const bool flat = t.flat;
  const int ry0 = t.ry0, ry1 = t.ry1;
  // Each channel as a plane over the triangle: c0 + dx * (x - x0) + dy * (y - y0).
  auto channels = [](SDL_Color col) {
    Uint32 bytes;
    std::memcpy(&bytes, &col, 4);
    __m128i z = _mm_setzero_si128();
    __m128i i32 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), z), z);
    return _mm_div_ps(_mm_cvtepi32_ps(i32), _mm_set1_ps(255.0f));
  };
  __m128 c0 = channels(v[0]->color), dcx = _mm_setzero_ps(), dcy = _mm_setzero_ps();
  if (!flat) {
    __m128 d1 = _mm_sub_ps(channels(v[1]->color), c0);
    __m128 d2 = _mm_sub_ps(channels(v[2]->color), c0);
    __m128 a = _mm_set1_ps(area);
    dcx = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(d1, _mm_set1_ps(ey2)), _mm_mul_ps(d2, _mm_set1_ps(ey1))),
                     a);
    dcy = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(d2, _mm_set1_ps(ex1)), _mm_mul_ps(d1, _mm_set1_ps(ex2))),
                     a);
  }
  // The three edges side by side, then each over four rows at once.
  __m128 ax = _mm_set_ps(0, v[2]->x, v[1]->x, x0), ay = _mm_set_ps(0, v[2]->y, v[1]->y, y0);
  __m128 bx = _mm_shuffle_ps(ax, ax, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 by = _mm_shuffle_ps(ay, ay, _MM_SHUFFLE(3, 0, 2, 1));
  __m128 dx = _mm_sub_ps(bx, ax), dy = _mm_sub_ps(by, ay);
  __m128 slanted = _mm_cmpneq_ps(dy, _mm_setzero_ps());
  __m128 dxdy =
      _mm_and_ps(slanted, _mm_div_ps(dx, _mm_or_ps(dy, _mm_andnot_ps(slanted, _mm_set1_ps(1)))));
  __m128 ups = _mm_cmplt_ps(dy, _mm_setzero_ps()), downs = _mm_cmpgt_ps(dy, _mm_setzero_ps());
  __m128 along = _mm_andnot_ps(_mm_or_ps(ups, downs), _mm_castsi128_ps(_mm_set1_epi32(-1)));
  __m128 rightwards = _mm_cmpgt_ps(dx, _mm_setzero_ps());
  __m128 keeps_row = _mm_and_ps(along, rightwards), drops_row = _mm_andnot_ps(rightwards, along);
  struct Edge_Lanes {
    __m128 ax, ay, dxdy, left, right, keeps, drops;
  } lanes[3];
  auto lane = [](__m128 m, auto e) {
    return _mm_shuffle_ps(m, m,
                          _MM_SHUFFLE(decltype(e)::value, decltype(e)::value, decltype(e)::value,
                                      decltype(e)::value));
  };
  auto edge = [&](auto e) {
    return Edge_Lanes{lane(ax, e),    lane(ay, e),        lane(dxdy, e),     lane(ups, e),
                      lane(downs, e), lane(keeps_row, e), lane(drops_row, e)};
  };
  lanes[0] = edge(std::integral_constant<int, 0>{});
  lanes[1] = edge(std::integral_constant<int, 1>{});
  lanes[2] = edge(std::integral_constant<int, 2>{});
  const __m128i no_alpha_bits = _mm_set_epi32(0, -1, -1, -1);
  const __m128 rgb_mask = _mm_castsi128_ps(no_alpha_bits), one_a = _mm_set_ps(1, 0, 0, 0);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
  // RGBA in one register: colour times alpha, and alpha itself.
  const __m128 flat_col = _mm_min_ps(_mm_max_ps(c0, zero), one);
  const __m128 flat_a = _mm_shuffle_ps(flat_col, flat_col, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128 flat_src = _mm_mul_ps(_mm_or_ps(_mm_and_ps(flat_col, rgb_mask), one_a), flat_a);
  const __m128 flat_keep = _mm_sub_ps(one, flat_a);
  // Opaque: "over" leaves exactly the colour, whatever lay there.
  const bool opaque = flat && v[0]->color.a == 255;
  const __m128 far_lo = _mm_set1_ps(-1e30f), far_hi = _mm_set1_ps(1e30f);
  const __m128 minus_one = _mm_set1_ps(-1.0f), past_w = _mm_set1_ps(w + 1.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i last_x = _mm_set1_epi32(w - 1);
  // First the ends of up to 64 rows (no branch on what they hold, so
  // the rows overlap), then their pixels.
  for (int rows_from = ry0; rows_from <= ry1; rows_from += 64) {
    int rows_to = std::min(ry1, rows_from + 63);
    alignas(16) int first[64], last[64];
    for (int y4 = rows_from; y4 <= rows_to; y4 += 4) {
      // Four rows at a time, each lane the sums one row alone would do.
      __m128 yc = _mm_add_ps(
          _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y4), _mm_set_epi32(3, 2, 1, 0))), half);
      // The centres inside: x >= lo on edges that bound from the left,
      // x < hi on those that bound from the right, so that two triangles
      // sharing an edge never both cover a pixel on it. Edge by edge in
      // order, each max or min passing over a lane that is not a number
      // as std::max and std::min do.
      __m128 lo = far_lo, hi = far_hi, off = zero;
      for (const Edge_Lanes& e : lanes) {
        __m128 k = _mm_sub_ps(yc, e.ay);
        __m128 x = _mm_add_ps(e.ax, _mm_mul_ps(k, e.dxdy));
        lo = _mm_max_ps(_mm_or_ps(_mm_and_ps(e.left, x), _mm_andnot_ps(e.left, far_lo)), lo);
        hi = _mm_min_ps(_mm_or_ps(_mm_and_ps(e.right, x), _mm_andnot_ps(e.right, far_hi)), hi);
        // Along the row: a top edge keeps the row lying on it.
        off = _mm_or_ps(off, _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(k, zero), e.keeps),
                                       _mm_and_ps(_mm_cmpge_ps(k, zero), e.drops)));
      }
      __m128i inside = _mm_castps_si128(_mm_andnot_ps(off, _mm_cmplt_ps(lo, hi)));
      // Both ends as whole pixels: ceil(max(lo, -1) - 0.5) and
      // ceil(min(hi, w + 1) - 0.5) - 1, each ceiling a truncation stepped
      // up where that went down (an end past the far side of the picture
      // is moved to just past it, which covers nothing all the same).
      __m128 from = _mm_sub_ps(_mm_min_ps(_mm_max_ps(minus_one, lo), past_w), half);
      __m128 to = _mm_sub_ps(_mm_max_ps(_mm_min_ps(past_w, hi), minus_one), half);
      __m128i rx0 = _mm_cvttps_epi32(from), rx1 = _mm_cvttps_epi32(to);
      rx0 = _mm_sub_epi32(rx0, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(rx0), from)));
      rx1 = _mm_sub_epi32(rx1, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(rx1), to)));
      rx1 = _mm_sub_epi32(rx1, _mm_set1_epi32(1));
      rx0 = _mm_andnot_si128(_mm_srai_epi32(rx0, 31), rx0);    // at least 0 (it is -1 at worst)
      rx1 = _mm_add_epi32(rx1, _mm_cmpgt_epi32(rx1, last_x));  // at most w - 1 (it is w at worst)
      rx1 = _mm_or_si128(_mm_and_si128(inside, rx1), _mm_andnot_si128(inside, _mm_set1_epi32(-1)));
      _mm_store_si128(reinterpret_cast<__m128i*>(first + (y4 - rows_from)), rx0);
      _mm_store_si128(reinterpret_cast<__m128i*>(last + (y4 - rows_from)), rx1);
    }
    for (int y = rows_from; y <= rows_to; ++y) {
      int x0s = first[y - rows_from], x1s = last[y - rows_from];
      if (x0s > x1s) continue;
      float* px = acc.data() + (static_cast<size_t>(y) * w) * 4;
      spans.Take(px, y, x0s, x1s, opaque);
      if (opaque) {
        for (int x = x0s; x <= x1s; ++x) _mm_storeu_ps(px + x * 4, flat_src);
        continue;
      }
      if (flat) {
        for (int x = x0s; x <= x1s; ++x)
          _mm_storeu_ps(px + x * 4,
                        _mm_add_ps(flat_src, _mm_mul_ps(_mm_loadu_ps(px + x * 4), flat_keep)));
        continue;
      }
      float fy = y + 0.5f - y0;
      __m128 fx0 = _mm_set1_ps(x0s + 0.5f - x0);
      __m128 col =
          _mm_add_ps(_mm_add_ps(c0, _mm_mul_ps(dcx, fx0)), _mm_mul_ps(dcy, _mm_set1_ps(fy)));
      for (int x = x0s; x <= x1s; ++x, col = _mm_add_ps(col, dcx)) {
        // RGBA in one register: colour times alpha, and alpha itself.
        __m128 cc = _mm_min_ps(_mm_max_ps(col, zero), one);
        __m128 a = _mm_shuffle_ps(cc, cc, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 src = _mm_mul_ps(_mm_or_ps(_mm_and_ps(cc, rgb_mask), one_a), a);
        _mm_storeu_ps(px + x * 4,
                      _mm_add_ps(src, _mm_mul_ps(_mm_loadu_ps(px + x * 4), _mm_sub_ps(one, a))));
      }
    }
  }
}
#endif

}  // namespace

void Rasterise_Triangles(const SDL_Vertex* verts, size_t count, int w, int h,
                         std::vector<Uint8>& out, std::vector<float>& acc) {
  // Premultiplied colour, summed in floats: "over" for each triangle in
  // turn, which is what blending straight colours onto a clear target
  // leaves (colour times coverage), so dividing by alpha at the end gives
  // back the straight colour.
  const bool plain = Plain_Lanes();
  size_t n = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  out.resize(n * 4);
  if (n == 0) return;
  int rows = h;
  // The row spans after the pixels.
  acc.resize(n * 4 + 2 * static_cast<size_t>(rows));
  Row_Spans spans{acc.data() + n * 4};
  // Clear up front the box around every corner (a pixel a little past it
  // still gets its columns cleared when it is first written). Cutting
  // towards zero keeps the order, so the box's own corners are cut last.
  float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
  for (size_t k = 0; k < count / 3 * 3; ++k) {
    float x = verts[k].position.x, y = verts[k].position.y;
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  min_x = std::trunc(min_x), max_x = std::trunc(max_x);
  min_y = std::trunc(min_y), max_y = std::trunc(max_y);
  // Cut to the picture in floats, so that no far corner overflows an int.
  auto cut = [](float v, int limit) {
    return v > 0 ? (v < static_cast<float>(limit) ? static_cast<int>(v) : limit) : 0;
  };
  int box_x0 = cut(min_x - 1, w), box_x1 = cut(max_x + 1, w);
  int box_y0 = cut(min_y - 1, rows), box_y1 = cut(max_y + 1, rows);
  if (box_x0 >= box_x1) box_y1 = box_y0;
  for (int y = 0; y < rows; ++y) {
    bool in_box = y >= box_y0 && y < box_y1;
    spans.Set(y, in_box ? box_x0 : 0, in_box ? box_x1 : 0);
    if (in_box) Row_Spans::Clear(acc.data() + static_cast<size_t>(y) * w * 4, box_x0, box_x1);
  }
  for (size_t t = 0; t + 2 < count; t += 3) {
    Corner q[3] = {Snap(verts[t]), Snap(verts[t + 1]), Snap(verts[t + 2])};
    float area = (q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[2].x - q[0].x) * (q[1].y - q[0].y);
    if (!(std::fabs(area) > 1e-12f)) continue;  // flat (or not a number): covers nothing
    if (area < 0) std::swap(q[1], q[2]), area = -area;
    const Corner* v[3] = {&q[0], &q[1], &q[2]};
    float x0 = v[0]->x, y0 = v[0]->y;
    float ex1 = v[1]->x - x0, ey1 = v[1]->y - y0;
    float ex2 = v[2]->x - x0, ey2 = v[2]->y - y0;
    // One colour all over (the bytes equal) needs no planes.
    bool flat = std::memcmp(&v[0]->color, &v[1]->color, sizeof(SDL_Color)) == 0 &&
                std::memcmp(&v[0]->color, &v[2]->color, sizeof(SDL_Color)) == 0;
    if (flat && v[0]->color.a == 0) continue;
    Triangle tri{{v[0], v[1], v[2]}, area, x0, y0, ex1, ey1, ex2, ey2, flat, 0, 0};
    float miny = std::min({y0, v[1]->y, v[2]->y});
    float maxy = std::max({y0, v[1]->y, v[2]->y});
    // The rows whose centres it may reach, cut to the picture in floats
    // (a corner far off it need not fit an int).
    float top = std::floor(miny - 0.5f), bottom = std::ceil(maxy - 0.5f);
    int ry0 = top > 0 ? static_cast<int>(std::min(top, static_cast<float>(h))) : 0;
    int ry1 = bottom < h - 1 ? (bottom > -1 ? static_cast<int>(bottom) : -1) : h - 1;
    tri.ry0 = ry0;
    tri.ry1 = ry1;
#ifdef BRUMVALE_SSE2_LANES
    if (!plain) {
      Fill_SSE2(tri, w, acc, spans);
      continue;
    }
#endif
    Fill_Plain(tri, w, acc, spans);
  }
  // Straight colour back: each channel over alpha, rounded; untouched
  // columns are clear.
  for (int y = 0; y < rows; ++y) {
    int lo = spans.Lo(y), hi = std::max(spans.Hi(y), lo);
    Uint8* o_row = out.data() + static_cast<size_t>(y) * w * 4;
    const float* p_row = acc.data() + static_cast<size_t>(y) * w * 4;
    std::memset(o_row, 0, static_cast<size_t>(lo) * 4);
    std::memset(o_row + hi * 4, 0, static_cast<size_t>(w - hi) * 4);
    int x = lo;
#ifdef BRUMVALE_SSE2_LANES
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255);
    const __m128 rgb_mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 alpha_scale = _mm_set_ps(255, 0, 0, 0);
    // Colour times 255 / alpha, alpha times 255: rounded and cut to a byte
    // lane by lane; a pixel whose alpha rounds to nothing is clear.
    auto bytes_of = [&](__m128 p, __m128 scale) {
      __m128 mul = _mm_or_ps(_mm_and_ps(scale, rgb_mask), alpha_scale);
      return _mm_cvttps_epi32(
          _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(p, mul), half), zero), top));
    };
    for (; !plain && x + 4 <= hi; x += 4) {
      const float* p = p_row + x * 4;
      __m128 p0 = _mm_loadu_ps(p), p1 = _mm_loadu_ps(p + 4), p2 = _mm_loadu_ps(p + 8),
             p3 = _mm_loadu_ps(p + 12);
      __m128 alpha = _mm_movehl_ps(_mm_unpackhi_ps(p2, p3), _mm_unpackhi_ps(p0, p1));
      __m128i shows = _mm_cmpgt_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(alpha, top), half)),
                                      _mm_setzero_si128());
      __m128i bytes = _mm_setzero_si128();
      if (_mm_movemask_epi8(shows)) {
        // A clear pixel's scale is not a number or infinite; it is masked off.
        __m128 scale = _mm_div_ps(top, alpha);
        __m128i i01 =
            _mm_packs_epi32(bytes_of(p0, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(0, 0, 0, 0))),
                            bytes_of(p1, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(1, 1, 1, 1))));
        __m128i i23 =
            _mm_packs_epi32(bytes_of(p2, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(2, 2, 2, 2))),
                            bytes_of(p3, _mm_shuffle_ps(scale, scale, _MM_SHUFFLE(3, 3, 3, 3))));
        bytes = _mm_and_si128(_mm_packus_epi16(i01, i23), shows);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o_row + x * 4), bytes);
    }
#endif
    for (; x < hi; ++x) {
      const float* p = p_row + x * 4;
      Uint8* o = o_row + x * 4;
      int a = static_cast<int>(p[3] * 255 + 0.5f);
      if (a <= 0) {
        o[0] = o[1] = o[2] = o[3] = 0;
        continue;
      }
      float scale = 255 / p[3];
#ifdef BRUMVALE_SSE2_LANES
      if (!plain) {
        __m128i i = bytes_of(_mm_loadu_ps(p), _mm_set1_ps(scale));
        i = _mm_packs_epi32(i, i);
        int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(i, i));
        std::memcpy(o, &bytes, 4);
        continue;
      }
#endif
      for (int ch = 0; ch < 3; ++ch)
        o[ch] = static_cast<Uint8>(std::clamp(p[ch] * scale + 0.5f, 0.0f, 255.0f));
      o[3] = static_cast<Uint8>(std::min(a, 255));
    }
  }
}

}  // namespace engine
