// The unit-against-unit separation of one touching pair, written once so the
// broad-phase step and its literal double loop share the exact float
// operations (the results must not depend on which loop found the pair).
#pragma once

#include <cmath>

#include "core/records.h"

inline uint32_t Body_Index(const Physics_Object* b) { return b->vars ? b->vars->index : 0; }

// The displacements a pair (A first, B second) adds to the two pending
// positions. An axis without its flag gets no operation at all (adding 0
// could turn -0 into +0).
struct Pair_Push {
  bool has_x = false, has_y = false;
  float a_dx = 0, a_dy = 0, b_dx = 0, b_dy = 0;
};

// B is any body-like record with x, y, radius and mass (a Physics_Object or
// a packed row of one).
template <class B>
inline bool Bodies_Touch(const B& a, const B& b) {
  const float touch = a.radius + b.radius;
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::fabs(dx) < touch && std::fabs(dy) < touch && dx * dx + dy * dy < touch * touch;
}

// False when the bodies do not touch. With want_a or want_b cleared, that
// body's share is left at 0 and not computed (a caller that needs only one
// side saves its roots and divisions; the other side's values are the same
// operations either way).
template <bool want_a = true, bool want_b = true, class B>
inline bool Dynamic_Pair(const B& a, const B& b, Pair_Push& p) {
  if (!Bodies_Touch(a, b)) return false;
  const float touch = a.radius + b.radius;
  const float dx = a.x - b.x, dy = a.y - b.y;
  const float adx = std::fabs(dx), ady = std::fabs(dy);
  const float mass_sum = a.mass + b.mass;
  p = Pair_Push{};
  if (adx > 0.01f && ady > 0.01f) {
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float depth = std::fabs(touch - dist);
    const float coef = std::fabs(dx / dy);
    float la, lb;
    if (a.mass == b.mass) {
      la = depth / 2;
      lb = depth / 2;
    } else {
      // The lighter body moves more.
      la = depth * b.mass / mass_sum;
      lb = depth * a.mass / mass_sum;
    }
    const float split = 1.0f / (coef * coef) + 1.0f;
    float lax = 0, lay = 0, lbx = 0, lby = 0;
    if constexpr (want_a) {
      lax = std::sqrt(la * la / split);
      lay = lax / coef;
    }
    if constexpr (want_b) {
      lbx = std::sqrt(lb * lb / split);
      lby = lbx / coef;
    }
    p.has_x = p.has_y = true;
    if (a.x < b.x) {
      p.a_dx = -lax;
      p.b_dx = lbx;
    } else {
      p.a_dx = lax;
      p.b_dx = -lbx;
    }
    if (a.y < b.y) {
      p.a_dy = -lay;
      p.b_dy = lby;
    } else {
      p.a_dy = lay;
      p.b_dy = -lby;
    }
    return true;
  }
  // Aligned on an axis: here each body's share follows its own mass.
  if (adx <= 0.01f) {
    const float depth = std::fabs(touch - ady);
    const float la = depth * a.mass / mass_sum, lb = depth * b.mass / mass_sum;
    p.has_y = true;
    if (a.y < b.y) {
      p.a_dy = -la;
      p.b_dy = lb;
    } else {
      p.a_dy = la;
      p.b_dy = -lb;
    }
  }
  if (ady <= 0.01f) {
    const float depth = std::fabs(touch - adx);
    const float la = depth * a.mass / mass_sum, lb = depth * b.mass / mass_sum;
    p.has_x = true;
    if (a.x < b.x) {
      p.a_dx = -la;
      p.b_dx = lb;
    } else {
      p.a_dx = la;
      p.b_dx = -lb;
    }
  }
  return true;
}
