// The triangle rasteriser: coloured triangles into a straight-alpha picture,
// covering each pixel whose centre is inside, as SDL's software renderer
// does, so that the pictures keep the look they had when SDL drew them.
#include <algorithm>
#include <cmath>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/render.h"

namespace engine {

void Rasterise_Triangles(const SDL_Vertex* verts, size_t count, int w, int h,
                         std::vector<Uint8>& out, std::vector<float>& acc) {
  thread_local std::vector<SDL_Vertex> snapped;
  // Premultiplied colour, summed in floats: "over" for each triangle in
  // turn, which is what blending straight colours onto a clear target
  // leaves (colour times coverage), so dividing by alpha at the end gives
  // back the straight colour.
  size_t n = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
  acc.assign(n * 4, 0.0f);
  // Corners are cut to whole pixels (towards zero) as SDL's software
  // renderer cuts them, so that every picture keeps the look it had when
  // SDL drew it.
  snapped.assign(verts + 0, verts + count);
  for (SDL_Vertex& sv : snapped)
    sv.position = {std::trunc(sv.position.x), std::trunc(sv.position.y)};
  for (size_t t = 0; t + 2 < count; t += 3) {
    const SDL_Vertex* v[3] = {&snapped[t], &snapped[t + 1], &snapped[t + 2]};
    float area = (v[1]->position.x - v[0]->position.x) * (v[2]->position.y - v[0]->position.y) -
                 (v[2]->position.x - v[0]->position.x) * (v[1]->position.y - v[0]->position.y);
    if (!(std::fabs(area) > 1e-12f)) continue;  // flat (or not a number): covers nothing
    if (area < 0) std::swap(v[1], v[2]), area = -area;
    float x0 = v[0]->position.x, y0 = v[0]->position.y;
    float ex1 = v[1]->position.x - x0, ey1 = v[1]->position.y - y0;
    float ex2 = v[2]->position.x - x0, ey2 = v[2]->position.y - y0;
    // Each channel as a plane over the triangle: c0 + dx * (x - x0) + dy * (y - y0).
    float c[3][4], dcx[4], dcy[4];
    for (int k = 0; k < 3; ++k) {
      const SDL_Color& col = v[k]->color;
      c[k][0] = col.r / 255.0f, c[k][1] = col.g / 255.0f, c[k][2] = col.b / 255.0f,
      c[k][3] = col.a / 255.0f;
    }
    bool flat = true;
    for (int ch = 0; ch < 4; ++ch) {
      float d1 = c[1][ch] - c[0][ch], d2 = c[2][ch] - c[0][ch];
      dcx[ch] = (d1 * ey2 - d2 * ey1) / area;
      dcy[ch] = (d2 * ex1 - d1 * ex2) / area;
      flat = flat && d1 == 0 && d2 == 0;
    }
    if (flat && c[0][3] <= 0) continue;
    float miny = std::min({y0, v[1]->position.y, v[2]->position.y});
    float maxy = std::max({y0, v[1]->position.y, v[2]->position.y});
    int ry0 = std::max(0, static_cast<int>(std::floor(miny - 0.5f))),
        ry1 = std::min(h - 1, static_cast<int>(std::ceil(maxy - 0.5f)));
    // Each edge as x along it per row: inside (counter-clockwise in y-down
    // pixels) is where (x - ax) (by - ay) - (y - ay) (bx - ax) <= 0.
    struct Edge {
      float ax, ay, dxdy;
      int side;  // -1 bounds from the left, 1 from the right, 0 along the row
      bool keeps_row;
    } edges[3];
    for (int e = 0; e < 3; ++e) {
      const SDL_FPoint& a = v[e]->position;
      const SDL_FPoint& b = v[(e + 1) % 3]->position;
      float dy = b.y - a.y;
      edges[e] = {a.x, a.y, dy != 0 ? (b.x - a.x) / dy : 0,
                  dy < 0   ? -1
                  : dy > 0 ? 1
                           : 0,
                  b.x - a.x > 0};
    }
#ifdef __SSE2__
    const __m128i no_alpha_bits = _mm_set_epi32(0, -1, -1, -1);
    const __m128 rgb_mask = _mm_castsi128_ps(no_alpha_bits), one_a = _mm_set_ps(1, 0, 0, 0);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
    const __m128 step_x = _mm_set_ps(dcx[3], dcx[2], dcx[1], dcx[0]);
#endif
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
      int rx0 = static_cast<int>(std::ceil(std::max(lo, -1.0f) - 0.5f));
      int rx1 = static_cast<int>(std::ceil(std::min(hi, w + 1.0f) - 0.5f)) - 1;
      rx0 = std::max(rx0, 0), rx1 = std::min(rx1, w - 1);
      float* px = acc.data() + (static_cast<size_t>(y) * w) * 4;
      float fy = yc - y0;
#ifdef __SSE2__
      // RGBA in one register: colour times alpha, and alpha itself.
      if (flat) {
        __m128 col = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(c[0]), zero), one);
        __m128 a = _mm_shuffle_ps(col, col, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 src = _mm_mul_ps(_mm_or_ps(_mm_and_ps(col, rgb_mask), one_a), a);
        __m128 keep = _mm_sub_ps(one, a);
        for (int x = rx0; x <= rx1; ++x)
          _mm_storeu_ps(px + x * 4, _mm_add_ps(src, _mm_mul_ps(_mm_loadu_ps(px + x * 4), keep)));
        continue;
      }
      float fx0 = rx0 + 0.5f - x0;
      __m128 col =
          _mm_set_ps(c[0][3] + dcx[3] * fx0 + dcy[3] * fy, c[0][2] + dcx[2] * fx0 + dcy[2] * fy,
                     c[0][1] + dcx[1] * fx0 + dcy[1] * fy, c[0][0] + dcx[0] * fx0 + dcy[0] * fy);
      for (int x = rx0; x <= rx1; ++x, col = _mm_add_ps(col, step_x)) {
        __m128 cc = _mm_min_ps(_mm_max_ps(col, zero), one);
        __m128 a = _mm_shuffle_ps(cc, cc, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 src = _mm_mul_ps(_mm_or_ps(_mm_and_ps(cc, rgb_mask), one_a), a);
        _mm_storeu_ps(px + x * 4,
                      _mm_add_ps(src, _mm_mul_ps(_mm_loadu_ps(px + x * 4), _mm_sub_ps(one, a))));
      }
#else
      for (int x = rx0; x <= rx1; ++x) {
        float fx = x + 0.5f - x0;
        float col[4];
        for (int ch = 0; ch < 4; ++ch)
          col[ch] = std::clamp(c[0][ch] + dcx[ch] * fx + dcy[ch] * fy, 0.0f, 1.0f);
        float* p = px + x * 4;
        float a = col[3], keep = 1 - a;
        p[0] = col[0] * a + p[0] * keep, p[1] = col[1] * a + p[1] * keep,
        p[2] = col[2] * a + p[2] * keep, p[3] = a + p[3] * keep;
      }
#endif
    }
  }
  out.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    const float* p = acc.data() + i * 4;
    Uint8* o = out.data() + i * 4;
    int a = static_cast<int>(p[3] * 255 + 0.5f);
    if (a <= 0) {
      o[0] = o[1] = o[2] = o[3] = 0;
      continue;
    }
    float scale = 255 / p[3];
    for (int ch = 0; ch < 3; ++ch)
      o[ch] = static_cast<Uint8>(std::clamp(p[ch] * scale + 0.5f, 0.0f, 255.0f));
    o[3] = static_cast<Uint8>(std::min(a, 255));
  }
}

}  // namespace engine
