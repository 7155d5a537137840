/*
 * Evaluates one decal at its current age: position, interpolated key values, two half diagonals in
 * fixed point and a mask of the planes its bounding radius reaches. Everything but the decal
 * itself is read from an image of four-float rows, with planes in rows 0 to 7, a matrix in rows 8
 * to 11 and the keys at the decal's program row. The remaining life selects two neighbouring keys,
 * whose blended sizes then drive both the diagonals and the radius.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/decal_math.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {

using vu::Difference;
using vu::MultiplyAdd;
using vu::Product;
using vu::Sum;

namespace {

constexpr float kAxisScale = 1.0f / 32768.0f;  // 15 fraction bits

// acc - a * b rounded once (the routine's multiply-subtract), clamped.
float MultiplySubtract(float a, float b, float acc) {
  return VuNormalize(std::fmaf(-VuNormalize(a), VuNormalize(b), VuNormalize(acc)));
}

// The integer part of s toward zero; 2^31 or more saturates by its sign.
int32_t Truncate(float s) {
  if (std::fabs(s) >= 2147483648.0f) return s < 0 ? INT32_MIN : INT32_MAX;
  return int32_t(s);
}

// The blend between keys a and b by weight f: (a + 0) - a f + b f, the two steps fused.
float Blend(float a, float b, float f) {
  // Kept as two fused steps, since a + (b - a) * f would round differently. For a = 8, b = 16, f =
  // 0.25 it gives 8 - 2 + 4 = 10.
  const float acc = MultiplySubtract(a, f, Sum(a, 0.0f));
  return MultiplyAdd(b, f, acc);
}

}  // namespace

int32_t DecalMath::Ftoi(float value, float scale) {
  volatile float product = value * scale;
  const uint32_t bits = FloatBits(product);
  // A biased exponent of 158 means a magnitude of at least 2^31, which the cast below could not
  // hold; infinities and NaNs land here too.
  if (((bits >> 23) & 0xFF) >= 158) return (bits & 0x80000000u) ? INT32_MIN : INT32_MAX;
  return int32_t(float(product));
}

DecalMath::AgeResult DecalMath::Age(const float* image, uint32_t mode, const Decal& decal,
                                    bool fast, bool* taken) {
  (void)fast;
  if (taken != nullptr) *taken = false;
  RoundingGuard guard;
  // Row numbers wrap at 256, so the image must hold 1024 floats.
  const auto m = [image](uint32_t q, int lane) { return image[(q & 255) * 4 + lane]; };
  const bool transformed = mode == kTransformedMode;
  float p[3] = {VuNormalize(decal.place[0]), VuNormalize(decal.place[1]), VuNormalize(decal.place[2])};
  if (transformed) {
    float t[3];
    for (int i = 0; i < 3; ++i) {
      float r = Product(m(8, i), p[0]);
      r = MultiplyAdd(m(9, i), p[1], r);
      r = MultiplyAdd(m(10, i), p[2], r);
      t[i] = MultiplyAdd(m(11, i), 1.0f, r);
    }
    for (int i = 0; i < 3; ++i) p[i] = t[i];
  }
  const uint32_t program = decal.program & 0xFFFF;
  const float life = Product(m(program + 5, 3), decal.place[3]);
  // Life running from 1 down to 0 moves s from 0 to 3. At life 0.5, s is 1.5, so k = 1 and f =
  // 0.5: halfway between keys 1 and 2.
  const float s = Product(Difference(1.0f, life), 3.0f);
  const int32_t k = Truncate(s);
  const float f = Difference(s, VuNormalize(float(k)));
  const uint32_t key = program + uint32_t(k);
  const float size_x = Blend(m(key + 4, 0), m(key + 5, 0), f);
  const float size_z = Blend(m(key + 4, 2), m(key + 5, 2), f);
  AgeResult out{};
  float a1[4], a2[4];
  for (int i = 0; i < 4; ++i) {
    out.w1[i] = Ftoi(Blend(m(key, i), m(key + 1, i), f), 1.0f);
    a1[i] = Product(VuNormalize(float(decal.axis1[i]) * kAxisScale), size_x);
    a2[i] = Product(VuNormalize(float(decal.axis2[i]) * kAxisScale), size_z);
  }
  // Half the diagonal of the sized rectangle: sizes 6 and 8 give 3 and 4, hence radius 5.
  const float hx = Product(size_x, 0.5f), hz = Product(size_z, 0.5f);
  const float rr = Sum(Product(hx, hx), Product(hz, hz));
  const float radius = Sum(VuNormalize(std::sqrt(std::fabs(rr))), 0.0f);
  for (int i = 0; i < 4; ++i) {
    const float b = MultiplyAdd(a2[i], 0.5f, Product(a1[i], 0.5f));
    out.w3[i] = Ftoi(b, 4096.0f);
    // Lane 3 is skipped because the plane mask goes there.
    if (i < 3) out.w2[i] = Ftoi(MultiplyAdd(a2[i], 0.5f, Product(a1[i], -0.5f)), 4096.0f);
  }
  uint32_t code = 0;
  for (uint32_t g : {4u, 0u}) {
    for (int lane = 0; lane < 4; ++lane) {
      float d = Product(m(g + 3, lane), 1.0f);
      d = MultiplyAdd(m(g, lane), p[0], d);
      d = MultiplyAdd(m(g + 1, lane), p[1], d);
      d = MultiplyAdd(m(g + 2, lane), p[2], d);
      // Negative when the centre is less than one radius inside the plane, so a distance of 4 with
      // radius 5 sets the bit. Both plane groups share the same four bits.
      const float e = std::fmaf(-radius, 1.0f, d);  // its sign unclamped
      if (FloatBits(e) & 0x80000000u) code |= 0x80u >> lane;
    }
  }
  out.w2[3] = int32_t(code);
  // An untransformed decal passes its stored place through unnormalised, with 1.0 instead of the
  // radius in lane 3.
  for (int i = 0; i < 3; ++i) out.w0[i] = transformed ? p[i] : decal.place[i];
  out.w0[3] = transformed ? radius : 1.0f;
  return out;
}

}  // namespace title
