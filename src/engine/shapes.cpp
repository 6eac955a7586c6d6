// Shape tessellation: contours, fills with vertical gradients, outlines,
// soft edges and drop shadows.
#include "engine/shapes.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Builds a flat list of coloured triangles from a sprite's shapes. Tessellate works out the scale,
// then makes two passes, shadows first and bodies second. Both take a scaled contour from
// Shape_Contour, or one Capsule per segment for lines, derive inner and outer copies with Inset
// and Offset, and emit through Fill and Band. The copies keep the point count and order of their
// source, because Band pairs points by index. Nothing is kept between calls; results are appended
// to the caller's vector.
constexpr float pi = 3.14159265f;

// Shoelace sum, positive for a counter-clockwise contour with y up: the square (0,0), (1,0),
// (1,1), (0,1) gives +1. For an empty contour j wraps around, but the loop body never runs and the
// result is 0.
float Signed_Area(const std::vector<Vec2>& p) {
  float a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += p[j].x * p[i].y - p[i].x * p[j].y;
  return a * 0.5f;
}

// Offset takes the right-hand side of each edge as outside, so with the other winding it would
// shrink a contour it was asked to grow.
void Make_Ccw(std::vector<Vec2>& p) {
  if (p.size() >= 3 && Signed_Area(p) < 0) std::reverse(p.begin(), p.end());
}

// Moves every corner of a counter-clockwise contour outward by d (inward when
// negative), mitred, with the mitre limited so that sharp corners stay sane.
std::vector<Vec2> Offset(const std::vector<Vec2>& p, float d) {
  size_t n = p.size();
  std::vector<Vec2> out(n);
  for (size_t i = 0; i < n; ++i) {
    Vec2 a = p[(i + n - 1) % n], b = p[i], c = p[(i + 1) % n];
    float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - b.x, e2y = c.y - b.y;
    float l1 = std::hypot(e1x, e1y), l2 = std::hypot(e2x, e2y);
    // Unit normals of the two edges that meet at b, pointing right of the direction of travel. A
    // zero-length edge gets a zero normal instead of a division by zero.
    float n1x = l1 > 0 ? e1y / l1 : 0, n1y = l1 > 0 ? -e1x / l1 : 0;
    float n2x = l2 > 0 ? e2y / l2 : 0, n2y = l2 > 0 ? -e2x / l2 : 0;
    float mx = n1x + n2x, my = n1y + n2y, ml = std::hypot(mx, my);
    // Where the contour doubles back on itself the normals cancel and give no direction to move
    // in. The corner is kept, so the output still matches the input point for point.
    if (ml < 1e-6f) {
      out[i] = b;
      continue;
    }
    mx /= ml, my /= ml;
    // Dividing by the cosine of half the turn moves both edges by d. At a right angle it is 0.707
    // and the corner travels 1.41 d; the floor of 0.35 stops the travel at about 2.86 d.
    float cosine = std::max(0.35f, mx * n1x + my * n1y);
    out[i] = {b.x + mx * d / cosine, b.y + my * d / cosine};
  }
  return out;
}

// Half the smaller side of the contour's bounding box: how far an edge can
// move inward before the contour turns inside out.
float Inner_Reach(const std::vector<Vec2>& p) {
  float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
  for (Vec2 q : p)
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  return std::max(0.0f, std::min(x1 - x0, y1 - y0) * 0.5f);
}

// The contour moved inward by d, never past what the shape can take. A
// wide inset of a convex shape shrinks it toward its centre instead, since
// offsetting a thin ellipse by more than its end curvature folds the ends
// into spikes.
std::vector<Vec2> Inset(const std::vector<Vec2>& p, float d, bool convex) {
  float reach = Inner_Reach(p);
  // With a reach of 10, d = 2 offsets the edges by 2, while d = 5 on a convex contour scales it by
  // 0.5. A contour that may be concave is always offset, by 9 at most.
  if (d < reach * 0.3f || !convex) return Offset(p, -std::min(d, reach * 0.9f));
  Vec2 c{0, 0};
  for (Vec2 q : p) c.x += q.x, c.y += q.y;
  c.x /= p.size(), c.y /= p.size();
  // The scale stays at 0.02 or more, so no point crosses the centre and the winding survives.
  float f = std::max(0.02f, 1 - std::min(d / std::max(reach, 1e-6f), 0.98f));
  std::vector<Vec2> out(p.size());
  for (size_t i = 0; i < p.size(); ++i)
    out[i] = {c.x + (p[i].x - c.x) * f, c.y + (p[i].y - c.y) * f};
  return out;
}

struct Paint {
  Rgba top, bottom;
  float y_top = 0, y_bottom = 0;
  bool gradient = false;
  Rgba At(float y) const {
    if (!gradient || y_top <= y_bottom) return top;
    // With limits 10 and -10, y = 5 gives t = 0.25. Heights outside the limits, as on a feather
    // band, are clamped to the end colours.
    float t = std::clamp((y_top - y) / (y_top - y_bottom), 0.0f, 1.0f);
    return Lerp(top, bottom, t);
  }
};

// Keeps red, green and blue, so that across a feather band only the alpha changes.
Rgba Clear(Rgba c) { return {c.r, c.g, c.b, 0}; }

void Tri(std::vector<Sprite_Vertex>& out, Vec2 a, Rgba ca, Vec2 b, Rgba cb, Vec2 c, Rgba cc) {
  out.push_back({a.x, a.y, ca});
  out.push_back({b.x, b.y, cb});
  out.push_back({c.x, c.y, cc});
}

// The band between two contours of equal length, closed.
template <class FA, class FB>
void Band(std::vector<Sprite_Vertex>& out, const std::vector<Vec2>& a, const std::vector<Vec2>& b,
          FA color_a, FB color_b) {
  // Point i of a belongs to point i of b, so b needs at least as many points as a. Each edge gives
  // two triangles, whose winding depends on which contour lies outside; callers pass both orders.
  size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    Tri(out, a[i], color_a(a[i]), b[i], color_b(b[i]), b[j], color_b(b[j]));
    Tri(out, a[i], color_a(a[i]), b[j], color_b(b[j]), a[j], color_a(a[j]));
  }
}

template <class F>
void Fill(std::vector<Sprite_Vertex>& out, const std::vector<Vec2>& contour, bool convex, F color) {
  if (contour.size() < 3) return;
  // A fan around the average of the corners, which lies inside a convex contour. For a concave one
  // it may fall outside, hence the ear clipping below.
  if (convex) {
    Vec2 c{0, 0};
    for (Vec2 p : contour) c.x += p.x, c.y += p.y;
    c.x /= contour.size(), c.y /= contour.size();
    for (size_t i = 0; i < contour.size(); ++i) {
      Vec2 a = contour[i], b = contour[(i + 1) % contour.size()];
      Tri(out, c, color(c), a, color(a), b, color(b));
    }
    return;
  }
  auto idx = Triangulate(contour);
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    Vec2 a = contour[idx[i]], b = contour[idx[i + 1]], c = contour[idx[i + 2]];
    Tri(out, a, color(a), b, color(b), c, color(c));
  }
}

std::vector<Vec2> Ellipse_Points(float cx, float cy, float rx, float ry, int segments) {
  std::vector<Vec2> p;
  for (int i = 0; i < segments; ++i) {
    float a = 2 * pi * i / segments;
    p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return p;
}

// Enough corners that the curve looks round at its size on screen, and no
// more: a hand a few pixels across needs a dozen, a big glow sixty-four.
int Segments_For(float r_pixels) {
  // A radius of 4 pixels or less gives 10, 25 gives 25, and from about 164 on the result is 64.
  return std::clamp(static_cast<int>(std::sqrt(std::max(r_pixels, 0.0f)) * 5.0f), 10, 64);
}

// A line segment with round ends, as a convex contour.
std::vector<Vec2> Capsule(Vec2 a, Vec2 b, float r, float units_per_pixel) {
  float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
  // Equal end points have no direction; angle 0 then lets the two half circles form a full disc.
  float ang = len > 0 ? std::atan2(dy, dx) : 0;
  std::vector<Vec2> p;
  int half = std::clamp(Segments_For(r / std::max(units_per_pixel, 1e-6f)) / 2, 3, 16);
  // The end at b runs from -90 to +90 degrees around the line's direction, the end at a from +90
  // to +270. The jumps between the two are the straight sides.
  for (int i = 0; i <= half; ++i) {
    float t = ang - pi / 2 + pi * i / half;
    p.push_back({b.x + r * std::cos(t), b.y + r * std::sin(t)});
  }
  for (int i = 0; i <= half; ++i) {
    float t = ang + pi / 2 + pi * i / half;
    p.push_back({a.x + r * std::cos(t), a.y + r * std::sin(t)});
  }
  return p;
}

bool Convex_Kind(Shape_Kind k) { return k != Shape_Kind::Polygon; }

void Shadow_Of(std::vector<Sprite_Vertex>& out, const std::vector<Vec2>& contour, bool convex,
               const Shape& s, float kx, float ky) {
  std::vector<Vec2> moved = contour;
  float k = (std::fabs(kx) + std::fabs(ky)) * 0.5f;
  for (Vec2& p : moved) p.x += s.shadow_dx * kx, p.y += s.shadow_dy * ky;
  float blur = std::max(0.0f, s.shadow_blur * k);
  Rgba dark{0, 0, 0, s.shadow_alpha * s.fill.a};
  // The blur straddles the edge: with a blur of 8 the fade starts about 4 inside the contour and
  // ends 4 outside.
  auto inner = Inset(moved, blur * 0.5f, convex), outer = Offset(moved, blur * 0.5f);
  Fill(out, inner, convex, [&](Vec2) { return dark; });
  Band(
      out, inner, outer, [&](Vec2) { return dark; }, [&](Vec2) { return Clear(dark); });
}

void Draw_Shape(std::vector<Sprite_Vertex>& out, const Shape& s, float kx, float ky, float aa) {
  float k = (std::fabs(kx) + std::fabs(ky)) * 0.5f;
  Paint paint{s.fill, s.gradient ? s.fill_bottom : s.fill, 0, 0, s.gradient};
  if (s.kind == Shape_Kind::Line) {
    // Each segment is a capsule of its own, so the round ends overlap at the joints and no mitre
    // is needed.
    for (size_t i = 0; i + 1 < s.points.size(); ++i) {
      Vec2 a{(s.x + s.points[i].x) * kx, (s.y + s.points[i].y) * ky};
      Vec2 b{(s.x + s.points[i + 1].x) * kx, (s.y + s.points[i + 1].y) * ky};
      auto cap = Capsule(a, b, s.thickness * k * 0.5f, aa);
      Make_Ccw(cap);
      auto color = [&](Vec2) { return s.fill; };
      Fill(out, cap, true, color);
      Band(out, cap, Offset(cap, aa), color, [&](Vec2) { return Clear(s.fill); });
    }
    return;
  }
  std::vector<Vec2> contour = Shape_Contour(s, kx, ky, aa);
  if (contour.size() < 3) return;
  float top = -1e30f, bottom = 1e30f;
  // The limits are taken after rotation and scaling, so the gradient stays vertical on a rotated
  // shape. The colour lambdas read paint by reference and must not be called before this.
  for (Vec2 p : contour) top = std::max(top, p.y), bottom = std::min(bottom, p.y);
  paint.y_top = top, paint.y_bottom = bottom;
  auto color = [&](Vec2 p) { return paint.At(p.y); };
  auto clear = [&](Vec2 p) { return Clear(paint.At(p.y)); };
  bool convex = Convex_Kind(s.kind);

  // With w = h = 100 and thickness 10, f is 0.8, which puts the inner edge at radius 40 of 50. A
  // thickness of half the smaller side or more gives f = 0, a full disc.
  if (s.kind == Shape_Kind::Ring) {
    // The inner edge point for point from the outer one, so that the band
    // pairs them one to one.
    float f = std::clamp(1 - 2 * s.thickness / std::max(std::min(s.w, s.h), 1e-6f), 0.0f, 1.0f);
    Vec2 c{s.x * kx, s.y * ky};
    std::vector<Vec2> inner(contour.size());
    for (size_t i = 0; i < contour.size(); ++i)
      inner[i] = {c.x + (contour[i].x - c.x) * f, c.y + (contour[i].y - c.y) * f};
    if (!s.has_fill) return;
    // Size 100, thickness 30 and soft width 10 give f = 0.4 and g = 0.6: clear at radius 20, full
    // colour from 30 to 50.
    if (s.soft) {
      // Clear at the inner edge, full colour soft_width further out: a pool
      // of light in an overlay.
      float g = std::clamp(
          1 - 2 * (s.thickness - s.soft_width) / std::max(std::min(s.w, s.h), 1e-6f), f, 1.0f);
      std::vector<Vec2> mid(contour.size());
      for (size_t i = 0; i < contour.size(); ++i)
        mid[i] = {c.x + (contour[i].x - c.x) * g, c.y + (contour[i].y - c.y) * g};
      Band(out, inner, mid, clear, color);
      Band(out, mid, contour, color, color);
    } else {
      Band(out, inner, contour, color, color);
      Band(out, inner, Offset(inner, -aa), color, clear);
    }
    Band(out, contour, Offset(contour, aa), color, clear);
    return;
  }

  float ow = s.outline_width * k;
  if (s.soft) {
    // The fade ends on the contour itself, so a soft shape needs no feather band; it gets no
    // outline either.
    auto inner = Inset(contour, s.soft_width * k, convex);
    if (s.has_fill) {
      Fill(out, inner, convex, color);
      Band(out, inner, contour, color, clear);
    }
    return;
  }
  if (ow > 0) {
    // The outline lies inside the contour and shares its inner edge with the fill, so a thicker
    // line does not enlarge the shape. Without a fill that inner edge is exposed and gets its own
    // feather.
    auto inner = Inset(contour, ow, convex);
    if (s.has_fill) Fill(out, inner, convex, color);
    auto line = [&](Vec2) { return s.outline; };
    Band(out, inner, contour, line, line);
    Band(out, contour, Offset(contour, aa), line, [&](Vec2) { return Clear(s.outline); });
    if (!s.has_fill)
      Band(out, inner, Offset(inner, -aa), line, [&](Vec2) { return Clear(s.outline); });
  } else if (s.has_fill) {
    Fill(out, contour, convex, color);
    Band(out, contour, Offset(contour, aa), color, clear);
  }
}

}  // namespace

std::vector<Vec2> Shape_Contour(const Shape& s, float kx, float ky, float units_per_pixel) {
  std::vector<Vec2> p;
  float hw = s.w * 0.5f, hh = s.h * 0.5f;
  switch (s.kind) {
    case Shape_Kind::Rect:
      p = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
      break;
    case Shape_Kind::Round_Rect: {
      float r = std::clamp(s.corner, 0.0f, std::min(hw, hh));
      const int seg =
          std::clamp(Segments_For(r / (units_per_pixel > 0 ? units_per_pixel : 0.01f)) / 4, 2, 10);
      Vec2 centres[4] = {
          {hw - r, -hh + r}, {hw - r, hh - r}, {-hw + r, hh - r}, {-hw + r, -hh + r}};
      // The centres are listed in the order of the start angles -90, 0, 90 and 180 degrees;
      // changing one order without the other would twist the contour.
      for (int c = 0; c < 4; ++c) {
        float start = -pi / 2 + c * pi / 2;
        for (int i = 0; i <= seg; ++i) {
          float a = start + (pi / 2) * i / seg;
          p.push_back({centres[c].x + r * std::cos(a), centres[c].y + r * std::sin(a)});
        }
      }
      break;
    }
    case Shape_Kind::Circle:
    case Shape_Kind::Ellipse:
    case Shape_Kind::Ring:
      p = Ellipse_Points(0, 0, hw, hh,
                         Segments_For(std::max(std::fabs(hw * kx), std::fabs(hh * ky)) /
                                      (units_per_pixel > 0 ? units_per_pixel : 0.01f)));
      break;
    case Shape_Kind::Polygon:
      p = s.points;
      break;
    case Shape_Kind::Line:
      return {};
  }
  float cs = std::cos(s.rotation * pi / 180), sn = std::sin(s.rotation * pi / 180);
  for (Vec2& q : p) {
    // Rotation comes before the move and the scale. The point (10, 0) turned by 90 degrees in a
    // shape at (5, 0) lands at (10, 20) when both scales are 2.
    Vec2 r{q.x * cs - q.y * sn, q.x * sn + q.y * cs};
    q = {(s.x + r.x) * kx, (s.y + r.y) * ky};
  }
  // Polygon points may come in either winding, and a negative scale on one axis mirrors the
  // contour, so the order is settled last.
  Make_Ccw(p);
  return p;
}

std::vector<int> Triangulate(const std::vector<Vec2>& polygon) {
  std::vector<int> out;
  int n = static_cast<int>(polygon.size());
  if (n < 3) return out;
  std::vector<int> idx(n);
  for (int i = 0; i < n; ++i) idx[i] = i;
  // Only the index list is reversed, so the triples still refer to the caller's points.
  if (Signed_Area(polygon) < 0) std::reverse(idx.begin(), idx.end());
  auto cross = [&](Vec2 a, Vec2 b, Vec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  int guard = 0;
  while (idx.size() > 3 && guard++ < 4 * n * n) {
    bool clipped = false;
    int m = static_cast<int>(idx.size());
    for (int i = 0; i < m; ++i) {
      int ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
      Vec2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
      if (cross(a, b, c) <= 0) continue;  // reflex or flat corner
      bool inside = false;
      // An ear must hold no other remaining corner; a point exactly on its border counts as inside
      // and blocks it.
      for (int j = 0; j < m && !inside; ++j) {
        int ip = idx[j];
        if (ip == ia || ip == ib || ip == ic) continue;
        Vec2 p = polygon[ip];
        inside = cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
      }
      if (inside) continue;
      out.insert(out.end(), {ia, ib, ic});
      idx.erase(idx.begin() + i);
      clipped = true;
      // Start over after a cut, because m and the neighbours of i no longer match idx.
      break;
    }
    if (!clipped) break;  // not simple: give up on the rest rather than loop
  }
  // A simple pentagon gives two ears and this last triangle, nine indices in all.
  if (idx.size() == 3) out.insert(out.end(), {idx[0], idx[1], idx[2]});
  return out;
}

void Tessellate(const Sprite& sprite, float aa, std::vector<Sprite_Vertex>& out) {
  // A base width of 100 shown at 200 gives kx = 2; a zero base size means no scaling.
  float kx = sprite.base_w != 0 ? sprite.w / sprite.base_w : 1;
  float ky = sprite.base_h != 0 ? sprite.h / sprite.base_h : 1;
  // Shadows get a pass of their own, so a later shape's shadow cannot darken an earlier shape.
  for (const Shape& s : sprite.shapes) {
    if (!s.shadow) continue;
    if (s.kind == Shape_Kind::Line) {
      for (size_t i = 0; i + 1 < s.points.size(); ++i) {
        float k = (std::fabs(kx) + std::fabs(ky)) * 0.5f;
        auto cap = Capsule({(s.x + s.points[i].x) * kx, (s.y + s.points[i].y) * ky},
                           {(s.x + s.points[i + 1].x) * kx, (s.y + s.points[i + 1].y) * ky},
                           s.thickness * k * 0.5f, aa);
        Make_Ccw(cap);
        Shadow_Of(out, cap, true, s, kx, ky);
      }
      continue;
    }
    auto contour = Shape_Contour(s, kx, ky, aa);
    if (contour.size() >= 3) Shadow_Of(out, contour, Convex_Kind(s.kind), s, kx, ky);
  }
  for (const Shape& s : sprite.shapes) Draw_Shape(out, s, kx, ky, aa);
}

}  // namespace engine
