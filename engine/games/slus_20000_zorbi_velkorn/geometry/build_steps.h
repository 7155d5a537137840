#pragma once
// The vector-unit steps shared by the mesh and shadow builders: the branchless console float
// clamp, clamped products and fused multiply-adds, the two operand orders of a matrix transform,
// the CLIP flags, the saturating integer conversion and one Sutherland-Hodgman plane pass. Every
// step is inlined into its caller so that it is compiled for the caller's form (see below).
// Included by the geometry sources only (built with -frounding-math).

#include <cmath>
#include <cstdint>

#include "engine/base/processor_forms.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

// A walk is compiled twice on x86-64 (engine/base/processor_forms.h): plainly and for the
// x86-64-v3 level (chosen at run time), so that each fused step is one instruction rather than a
// library call. Both give the same results; the tests run both.
#define QR_MESH_STEP inline __attribute__((always_inline))

namespace title::build_steps {

inline constexpr uint32_t kMaxCorners = 28;

// The console float rule (VuNormalize) without branches: exponent 255 gives the largest finite
// value of the sign, exponent 0 the zero of the sign.
QR_MESH_STEP float C(float x) {
  uint32_t u = FloatBits(x);
  const uint32_t e = u & 0x7F800000u, sign = u & 0x80000000u;
  u = e == 0x7F800000u ? (sign | kMaxFloatBits) : u;
  u = e == 0 ? sign : u;
  return BitsFloat(u);
}
QR_MESH_STEP float Mul(float a, float b) { return C(a * b); }
QR_MESH_STEP float Fma(float a, float b, float acc) { return C(std::fmaf(a, b, acc)); }
// 1 / x clamped; a zero gives the largest float of its sign.
QR_MESH_STEP float Reciprocal(float x) {
  const uint32_t b = FloatBits(x);
  return (b & 0x7FFFFFFFu) == 0 ? BitsFloat((b & 0x80000000u) | kMaxFloatBits) : C(1.0f / x);
}

struct Vec4 {
  float v[4];
};

// Order A: rows 0, 1, 2 onto row 3; order B: rows 1, 2, 0.
QR_MESH_STEP Vec4 TransformA(const float (&m)[4][4], const float* p) {
  Vec4 a;
  for (int l = 0; l < 4; ++l) {
    float acc = m[3][l];
    acc = Fma(p[0], m[0][l], acc);
    acc = Fma(p[1], m[1][l], acc);
    a.v[l] = Fma(p[2], m[2][l], acc);
  }
  return a;
}
QR_MESH_STEP Vec4 TransformB(const float (&m)[4][4], const float* p) {
  Vec4 a;
  for (int l = 0; l < 4; ++l) {
    float acc = m[3][l];
    acc = Fma(p[1], m[1][l], acc);
    acc = Fma(p[2], m[2][l], acc);
    a.v[l] = Fma(p[0], m[0][l], acc);
  }
  return a;
}

// The vector unit's six CLIP flags of (x, y, z, w), compared on the magnitudes' bit patterns.
QR_MESH_STEP uint32_t ClipCode(const Vec4& c) {
  uint32_t w = FloatBits(c.v[3]) & 0x7FFFFFFFu;
  if ((w >> 23) == 0) w = 0x7FFFFFu;
  uint32_t code = 0;
  for (int k = 0; k < 3; ++k) {
    const uint32_t u = FloatBits(c.v[k]);
    const uint32_t magnitude = u & 0x7FFFFFFFu;
    if (magnitude > w) code |= 1u << (2 * k + (u >> 31));
  }
  return code;
}

// Truncation to a signed 32-bit value, saturating at both ends.
QR_MESH_STEP int32_t SaturatingInt(float v) {
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  if (v < -2147483648.0f) return int32_t(0x80000000u);
  return int32_t(v);
}

// The six clip planes w - x, w + x, w - y, w + y, w - z, w + z of a clamped clip matrix.
inline void ClipPlanes(const float (&clip)[4][4], float (&planes)[6][4]) {
  for (int i = 0; i < 6; ++i) {
    const float m = (i & 1) ? 1.0f : -1.0f;
    const int k = i / 2;
    for (int r = 0; r < 4; ++r) planes[i][r] = C(C(clip[r][3]) + Mul(m, C(clip[r][k])));
  }
}

// A clipped polygon's corner: x, y, z first, then whatever the builder interpolates with them.
template <int N>
struct Corner {
  float e[N];
};

template <int N>
QR_MESH_STEP float Distance(const float* p, const Corner<N>& c) {
  float d = Mul(p[0], c.e[0]);
  d = Fma(p[1], c.e[1], d);
  d = Fma(p[2], c.e[2], d);
  return Fma(p[3], 1.0f, d);
}

// One Sutherland-Hodgman pass over every component; returns the new corner count.
template <int N>
QR_MESH_STEP uint32_t ClipPlane(const float* plane, const Corner<N>* in, uint32_t n,
                                Corner<N>* out) {
  float d[kMaxCorners];
  for (uint32_t i = 0; i < n; ++i) d[i] = Distance(plane, in[i]);
  uint32_t m = 0;
  uint32_t prev = n - 1;
  for (uint32_t i = 0; i < n; prev = i++) {
    const bool prev_out = FloatBits(d[prev]) >> 31;
    const bool cur_out = FloatBits(d[i]) >> 31;
    if (prev_out != cur_out && m < kMaxCorners) {
      const float inv = Reciprocal(C(d[i] - d[prev]));
      Corner<N>& c = out[m++];
      for (int k = 0; k < N; ++k) {
        const float a = Mul(in[prev].e[k], d[i]);
        c.e[k] = Mul(Fma(-in[i].e[k], d[prev], a), inv);
      }
    }
    if (!cur_out && m < kMaxCorners) out[m++] = in[i];
  }
  return m;
}

}  // namespace title::build_steps
