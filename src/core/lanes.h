// Four lanes at a time, written once for two sets of lanes that do the
// same operations: SSE2 registers where the processor has them, and plain
// lanes everywhere (the compiler's own four-float vectors, which it turns
// into the target's vector code, NEON on ARM; an array of four where it has
// none). IEEE add, multiply, divide and square root round alike in all, and
// the integer lanes are exact, so both give the same bits; a room that uses
// them keeps a switch to the plain set (see Plain_Lanes_Asked) so that its
// tests check exactly that.
//
// A set holds a value type F (four floats), its mask type F::Mask (four
// lanes of all bits set or clear) and its integer type F::I (four 32-bit
// integers), with: F::Load/Set/Zero, Store, + - * /, Sqrt, Abs, Negate (the
// sign bit flipped), Max (SSE's: the second operand unless the first is
// greater), comparisons giving masks, Keep (value where set, else +0),
// Clear (the reverse), Select, Mask::Load/Positive, Store, & |,
// And_Not(a, b) = ~a & b, Bits (one bit per lane); I::Load/Set/Lanes, Store,
// + - |, == < > giving masks, Keep, Clear, Select, As_Ints (a mask as -1
// or 0), Sum_Lanes and Truncate (floats to integers, towards zero).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Whether the plain lanes were asked for on the command line's environment
// (BRUMVALE_PLAIN_LANES set to anything but "0"): read once, the default of
// every room's switch, so that a whole test run can go the plain way.
inline bool Plain_Lanes_Asked() {
  static const bool asked = [] {
    const char* v = std::getenv("BRUMVALE_PLAIN_LANES");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return asked;
}
// The same, read once at start-up, for the few lane uses with no room to
// keep a switch in (a load, where the function's first call costs a guard).
inline const bool plain_lanes_from_environment = Plain_Lanes_Asked();

// The plain lanes are small functions the compiler must fold into their
// callers to see four lanes side by side.
#if defined(__GNUC__) || defined(__clang__)
#define LANE_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define LANE_INLINE __forceinline
#else
#define LANE_INLINE inline
#endif

#if defined(__GNUC__) || defined(__clang__)

// Four floats as the compiler's own vector type: the same operations lane
// by lane, which it turns into the target's vector code (NEON on ARM).
namespace plain_lanes {

typedef float Floats __attribute__((vector_size(16)));
typedef int32_t Ints __attribute__((vector_size(16)));

struct Mask {
  Ints v;
  LANE_INLINE static Mask Load(const int32_t* p) {
    Mask m;
    std::memcpy(&m.v, p, sizeof m.v);
    return m;
  }
  // Lanes whose count is above zero.
  LANE_INLINE static Mask Positive(const int32_t* p) {
    Mask m = Load(p);
    m.v = m.v > 0;
    return m;
  }
};
LANE_INLINE void Store(int32_t* p, Mask m) { std::memcpy(p, &m.v, sizeof m.v); }
LANE_INLINE Mask operator&(Mask a, Mask b) { return {a.v & b.v}; }
LANE_INLINE Mask operator|(Mask a, Mask b) { return {a.v | b.v}; }
LANE_INLINE Mask And_Not(Mask a, Mask b) { return {~a.v & b.v}; }
LANE_INLINE int Bits(Mask m) {
  return static_cast<int>(
      (static_cast<uint32_t>(m.v[0]) >> 31) | ((static_cast<uint32_t>(m.v[1]) >> 31) << 1) |
      ((static_cast<uint32_t>(m.v[2]) >> 31) << 2) | ((static_cast<uint32_t>(m.v[3]) >> 31) << 3));
}

// Four 32-bit integers, compared into the same masks.
struct I {
  Ints v;
  LANE_INLINE static I Load(const int32_t* p) {
    I i;
    std::memcpy(&i.v, p, sizeof i.v);
    return i;
  }
  LANE_INLINE static I Set(int32_t a) { return {Ints{a, a, a, a}}; }
  LANE_INLINE static I Lanes() { return {Ints{0, 1, 2, 3}}; }  // each lane its own number
};
LANE_INLINE void Store(int32_t* p, I i) { std::memcpy(p, &i.v, sizeof i.v); }
LANE_INLINE I operator+(I a, I b) { return {a.v + b.v}; }
LANE_INLINE I operator-(I a, I b) { return {a.v - b.v}; }
LANE_INLINE I operator|(I a, I b) { return {a.v | b.v}; }
LANE_INLINE Mask operator==(I a, I b) { return {a.v == b.v}; }
LANE_INLINE Mask operator<(I a, I b) { return {a.v < b.v}; }
LANE_INLINE Mask operator>(I a, I b) { return {a.v > b.v}; }
LANE_INLINE I Keep(Mask m, I a) { return {m.v & a.v}; }
LANE_INLINE I Clear(Mask m, I a) { return {~m.v & a.v}; }
LANE_INLINE I As_Ints(Mask m) { return {m.v}; }  // -1 where set, else 0
LANE_INLINE I Select(Mask m, I a, I b) { return {(m.v & a.v) | (~m.v & b.v)}; }
LANE_INLINE int32_t Sum_Lanes(I a) { return a.v[0] + a.v[1] + a.v[2] + a.v[3]; }

struct F {
  using Mask = plain_lanes::Mask;
  using I = plain_lanes::I;
  Floats v;
  LANE_INLINE static F Load(const float* p) {
    F f;
    std::memcpy(&f.v, p, sizeof f.v);
    return f;
  }
  LANE_INLINE static F Set(float a) { return {Floats{a, a, a, a}}; }
  LANE_INLINE static F Zero() { return Set(0.0f); }
};
LANE_INLINE void Store(float* p, F f) { std::memcpy(p, &f.v, sizeof f.v); }
LANE_INLINE F operator+(F a, F b) { return {a.v + b.v}; }
LANE_INLINE F operator-(F a, F b) { return {a.v - b.v}; }
LANE_INLINE F operator*(F a, F b) { return {a.v * b.v}; }
LANE_INLINE F operator/(F a, F b) { return {a.v / b.v}; }
LANE_INLINE Mask operator<(F a, F b) { return {a.v < b.v}; }
LANE_INLINE Mask operator<=(F a, F b) { return {a.v <= b.v}; }
LANE_INLINE Mask operator>(F a, F b) { return {a.v > b.v}; }
LANE_INLINE Mask operator>=(F a, F b) { return {a.v >= b.v}; }
LANE_INLINE Mask operator==(F a, F b) { return {a.v == b.v}; }
LANE_INLINE F Keep(Mask m, F a) {
  return {reinterpret_cast<Floats>(m.v & reinterpret_cast<Ints>(a.v))};
}
LANE_INLINE F Clear(Mask m, F a) {
  return {reinterpret_cast<Floats>(~m.v & reinterpret_cast<Ints>(a.v))};
}
LANE_INLINE F Select(Mask m, F a, F b) {
  return {reinterpret_cast<Floats>((m.v & reinterpret_cast<Ints>(a.v)) |
                                   (~m.v & reinterpret_cast<Ints>(b.v)))};
}
LANE_INLINE F Max(F a, F b) { return Select(a > b, a, b); }
LANE_INLINE F Abs(F a) {
  return {reinterpret_cast<Floats>(reinterpret_cast<Ints>(a.v) & 0x7fffffff)};
}
LANE_INLINE F Negate(F a) { return {-a.v}; }
LANE_INLINE F Sqrt(F a) {
  for (int i = 0; i < 4; ++i) a.v[i] = std::sqrt(a.v[i]);
  return a;
}

// Each lane cut towards zero; a lane no int holds (not a number, or past
// either end) gives INT32_MIN, as SSE2's conversion does.
LANE_INLINE I Truncate(F a) {
  I i;
  for (int k = 0; k < 4; ++k) {
    const float x = a.v[k];
    i.v[k] = x > -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x) : INT32_MIN;
  }
  return i;
}

}  // namespace plain_lanes

#else

// Elsewhere, four floats in an array, the same operations lane by lane.
namespace plain_lanes {

struct Mask {
  uint32_t v[4];
  LANE_INLINE static Mask Load(const int32_t* p) {
    Mask m;
    for (int i = 0; i < 4; ++i) m.v[i] = static_cast<uint32_t>(p[i]);
    return m;
  }
  // Lanes whose count is above zero.
  LANE_INLINE static Mask Positive(const int32_t* p) {
    Mask m;
    for (int i = 0; i < 4; ++i) m.v[i] = p[i] > 0 ? ~0u : 0u;
    return m;
  }
};
LANE_INLINE void Store(int32_t* p, Mask m) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<int32_t>(m.v[i]);
}
LANE_INLINE Mask operator&(Mask a, Mask b) {
  for (int i = 0; i < 4; ++i) a.v[i] &= b.v[i];
  return a;
}
LANE_INLINE Mask operator|(Mask a, Mask b) {
  for (int i = 0; i < 4; ++i) a.v[i] |= b.v[i];
  return a;
}
LANE_INLINE Mask And_Not(Mask a, Mask b) {
  for (int i = 0; i < 4; ++i) b.v[i] &= ~a.v[i];
  return b;
}
LANE_INLINE int Bits(Mask m) {
  int bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<int>(m.v[i] >> 31) << i;
  return bits;
}

// Four 32-bit integers, compared into the same masks (sums wrap).
struct I {
  uint32_t v[4];
  LANE_INLINE static I Load(const int32_t* p) {
    I i;
    for (int k = 0; k < 4; ++k) i.v[k] = static_cast<uint32_t>(p[k]);
    return i;
  }
  LANE_INLINE static I Set(int32_t a) {
    const uint32_t u = static_cast<uint32_t>(a);
    return {{u, u, u, u}};
  }
  LANE_INLINE static I Lanes() { return {{0, 1, 2, 3}}; }  // each lane its own number
};
LANE_INLINE void Store(int32_t* p, I i) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<int32_t>(i.v[k]);
}
LANE_INLINE I operator+(I a, I b) {
  for (int k = 0; k < 4; ++k) a.v[k] += b.v[k];
  return a;
}
LANE_INLINE I operator-(I a, I b) {
  for (int k = 0; k < 4; ++k) a.v[k] -= b.v[k];
  return a;
}
LANE_INLINE I operator|(I a, I b) {
  for (int k = 0; k < 4; ++k) a.v[k] |= b.v[k];
  return a;
}
template <class Op>
LANE_INLINE Mask Compare(I a, I b, Op op) {
  Mask m;
  for (int k = 0; k < 4; ++k)
    m.v[k] = op(static_cast<int32_t>(a.v[k]), static_cast<int32_t>(b.v[k])) ? ~0u : 0u;
  return m;
}
LANE_INLINE Mask operator==(I a, I b) {
  return Compare(a, b, [](int32_t x, int32_t y) { return x == y; });
}
LANE_INLINE Mask operator<(I a, I b) {
  return Compare(a, b, [](int32_t x, int32_t y) { return x < y; });
}
LANE_INLINE Mask operator>(I a, I b) {
  return Compare(a, b, [](int32_t x, int32_t y) { return x > y; });
}
LANE_INLINE I Keep(Mask m, I a) {
  for (int k = 0; k < 4; ++k) a.v[k] &= m.v[k];
  return a;
}
LANE_INLINE I Clear(Mask m, I a) {
  for (int k = 0; k < 4; ++k) a.v[k] &= ~m.v[k];
  return a;
}
LANE_INLINE I As_Ints(Mask m) { return {{m.v[0], m.v[1], m.v[2], m.v[3]}}; }  // -1 where set
LANE_INLINE I Select(Mask m, I a, I b) {
  for (int k = 0; k < 4; ++k) a.v[k] = (a.v[k] & m.v[k]) | (b.v[k] & ~m.v[k]);
  return a;
}
LANE_INLINE int32_t Sum_Lanes(I a) {
  return static_cast<int32_t>(a.v[0] + a.v[1] + a.v[2] + a.v[3]);
}

struct F {
  using Mask = plain_lanes::Mask;
  using I = plain_lanes::I;
  float v[4];
  LANE_INLINE static F Load(const float* p) {
    F f;
    for (int i = 0; i < 4; ++i) f.v[i] = p[i];
    return f;
  }
  LANE_INLINE static F Set(float a) { return {{a, a, a, a}}; }
  LANE_INLINE static F Zero() { return Set(0.0f); }
};
LANE_INLINE void Store(float* p, F f) {
  for (int i = 0; i < 4; ++i) p[i] = f.v[i];
}

LANE_INLINE F operator+(F a, F b) {
  for (int i = 0; i < 4; ++i) a.v[i] = a.v[i] + b.v[i];
  return a;
}
LANE_INLINE F operator-(F a, F b) {
  for (int i = 0; i < 4; ++i) a.v[i] = a.v[i] - b.v[i];
  return a;
}
LANE_INLINE F operator*(F a, F b) {
  for (int i = 0; i < 4; ++i) a.v[i] = a.v[i] * b.v[i];
  return a;
}
LANE_INLINE F operator/(F a, F b) {
  for (int i = 0; i < 4; ++i) a.v[i] = a.v[i] / b.v[i];
  return a;
}
LANE_INLINE F Max(F a, F b) {
  for (int i = 0; i < 4; ++i) a.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
  return a;
}
LANE_INLINE F Sqrt(F a) {
  for (float& x : a.v) x = std::sqrt(x);
  return a;
}

LANE_INLINE uint32_t Bits_of(float x) { return std::bit_cast<uint32_t>(x); }
LANE_INLINE float Float_of(uint32_t b) { return std::bit_cast<float>(b); }
LANE_INLINE F Abs(F a) {
  for (float& x : a.v) x = Float_of(Bits_of(x) & 0x7fffffffu);
  return a;
}
LANE_INLINE F Negate(F a) {
  for (float& x : a.v) x = -x;
  return a;
}
LANE_INLINE F Keep(Mask m, F a) {
  for (int i = 0; i < 4; ++i) a.v[i] = Float_of(Bits_of(a.v[i]) & m.v[i]);
  return a;
}
LANE_INLINE F Clear(Mask m, F a) {
  for (int i = 0; i < 4; ++i) a.v[i] = Float_of(Bits_of(a.v[i]) & ~m.v[i]);
  return a;
}
LANE_INLINE F Select(Mask m, F a, F b) {
  for (int i = 0; i < 4; ++i)
    a.v[i] = Float_of((Bits_of(a.v[i]) & m.v[i]) | (Bits_of(b.v[i]) & ~m.v[i]));
  return a;
}

template <class Op>
LANE_INLINE Mask Compare(F a, F b, Op op) {
  Mask m;
  for (int i = 0; i < 4; ++i) m.v[i] = op(a.v[i], b.v[i]) ? ~0u : 0u;
  return m;
}
LANE_INLINE Mask operator<(F a, F b) {
  return Compare(a, b, [](float x, float y) { return x < y; });
}
LANE_INLINE Mask operator<=(F a, F b) {
  return Compare(a, b, [](float x, float y) { return x <= y; });
}
LANE_INLINE Mask operator>(F a, F b) {
  return Compare(a, b, [](float x, float y) { return x > y; });
}
LANE_INLINE Mask operator>=(F a, F b) {
  return Compare(a, b, [](float x, float y) { return x >= y; });
}
LANE_INLINE Mask operator==(F a, F b) {
  return Compare(a, b, [](float x, float y) { return x == y; });
}

// Each lane cut towards zero; a lane no int holds (not a number, or past
// either end) gives INT32_MIN, as SSE2's conversion does.
LANE_INLINE I Truncate(F a) {
  I i;
  for (int k = 0; k < 4; ++k) {
    const float x = a.v[k];
    i.v[k] = static_cast<uint32_t>(x > -2147483648.0f && x < 2147483648.0f ? static_cast<int32_t>(x)
                                                                           : INT32_MIN);
  }
  return i;
}

}  // namespace plain_lanes

#endif

#if defined(__SSE2__) || defined(_M_X64)
#define BRUMVALE_SSE2_LANES 1

namespace sse2_lanes {

struct Mask {
  __m128 v;
  static Mask Load(const int32_t* p) {
    return {_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
  }
  static Mask Positive(const int32_t* p) {
    return {_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                             _mm_setzero_si128()))};
  }
};
inline void Store(int32_t* p, Mask m) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_castps_si128(m.v));
}
inline Mask operator&(Mask a, Mask b) { return {_mm_and_ps(a.v, b.v)}; }
inline Mask operator|(Mask a, Mask b) { return {_mm_or_ps(a.v, b.v)}; }
inline Mask And_Not(Mask a, Mask b) { return {_mm_andnot_ps(a.v, b.v)}; }
inline int Bits(Mask m) { return _mm_movemask_ps(m.v); }

struct I {
  __m128i v;
  static I Load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static I Set(int32_t a) { return {_mm_set1_epi32(a)}; }
  static I Lanes() { return {_mm_set_epi32(3, 2, 1, 0)}; }
};
inline void Store(int32_t* p, I i) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), i.v); }
inline I operator+(I a, I b) { return {_mm_add_epi32(a.v, b.v)}; }
inline I operator-(I a, I b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline I operator|(I a, I b) { return {_mm_or_si128(a.v, b.v)}; }
inline Mask operator==(I a, I b) { return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))}; }
inline Mask operator<(I a, I b) { return {_mm_castsi128_ps(_mm_cmplt_epi32(a.v, b.v))}; }
inline Mask operator>(I a, I b) { return {_mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v))}; }
inline I Keep(Mask m, I a) { return {_mm_and_si128(_mm_castps_si128(m.v), a.v)}; }
inline I Clear(Mask m, I a) { return {_mm_andnot_si128(_mm_castps_si128(m.v), a.v)}; }
inline I As_Ints(Mask m) { return {_mm_castps_si128(m.v)}; }
inline I Select(Mask m, I a, I b) {
  const __m128i k = _mm_castps_si128(m.v);
  return {_mm_or_si128(_mm_and_si128(k, a.v), _mm_andnot_si128(k, b.v))};
}
inline int32_t Sum_Lanes(I a) {
  __m128i s = _mm_add_epi32(a.v, _mm_shuffle_epi32(a.v, _MM_SHUFFLE(1, 0, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(s);
}

struct F {
  using Mask = sse2_lanes::Mask;
  using I = sse2_lanes::I;
  __m128 v;
  static F Load(const float* p) { return {_mm_loadu_ps(p)}; }
  static F Set(float a) { return {_mm_set1_ps(a)}; }
  static F Zero() { return {_mm_setzero_ps()}; }
};
inline void Store(float* p, F f) { _mm_storeu_ps(p, f.v); }
inline F operator+(F a, F b) { return {_mm_add_ps(a.v, b.v)}; }
inline F operator-(F a, F b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F operator*(F a, F b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F operator/(F a, F b) { return {_mm_div_ps(a.v, b.v)}; }
inline F Max(F a, F b) { return {_mm_max_ps(a.v, b.v)}; }
inline F Sqrt(F a) { return {_mm_sqrt_ps(a.v)}; }
inline F Abs(F a) { return {_mm_and_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)))}; }
inline F Negate(F a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
inline F Keep(Mask m, F a) { return {_mm_and_ps(m.v, a.v)}; }
inline F Clear(Mask m, F a) { return {_mm_andnot_ps(m.v, a.v)}; }
inline F Select(Mask m, F a, F b) {
  return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline Mask operator<(F a, F b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask operator<=(F a, F b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask operator>(F a, F b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask operator>=(F a, F b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask operator==(F a, F b) { return {_mm_cmpeq_ps(a.v, b.v)}; }

inline I Truncate(F a) { return {_mm_cvttps_epi32(a.v)}; }

}  // namespace sse2_lanes

#endif
