#pragma once
// The joint maths' hot bodies on four lanes (vu_lanes.h), Interpolate, RotationBasis,
// MultiplyByParent and JointMatrix (the two before it in one), over a class of steps (Product,
// Sum, Difference, MultiplyAdd): each lane takes the steps of the scalar routine of the same name
// (joint_math.cpp), under rounding toward zero. Included by joint_math.cpp (the forms of
// vu_lanes.h) and by joint_math_fma.cpp (the same bodies with the processor's fused multiply-add,
// every function here built for FMA through QR_LANES_TARGET); everything here has internal
// linkage, so each file's instantiations stay its own. Internal to the joint maths.

#include <array>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"

// The instruction set every function here is built for: the including file's own, unless it
// defines this first (an attribute such as __attribute__((target("fma"))), which GCC and Clang
// both take on a function, where a target pragma is GCC's alone).
#ifndef QR_LANES_TARGET
#define QR_LANES_TARGET
#endif

namespace title {

namespace joint_lanes {
namespace {

using J = JointMath;
using namespace constants;

using lanes::Abs;
using lanes::F4;
using lanes::Form;
using lanes::Negate;
using lanes::Norm;
using lanes::Of;
using lanes::Reciprocal;
using lanes::SignSet;
using lanes::Splat;
using lanes::ToVec4;

// The steps of the chosen form, by their scalar names.
template <Form kF>
struct Steps {
  QR_LANES_TARGET static F4 Product(F4 a, F4 b) { return lanes::Product<kF>(a, b); }
  QR_LANES_TARGET static F4 Sum(F4 a, F4 b) { return lanes::Sum<kF>(a, b); }
  QR_LANES_TARGET static F4 Difference(F4 a, F4 b) { return lanes::Difference<kF>(a, b); }
  QR_LANES_TARGET static F4 MultiplyAdd(F4 a, F4 b, F4 c) {
    return lanes::MultiplyAdd<kF>(a, b, c);
  }
};

// Lane k of x in every lane: a scalar step of the chain runs on a splat.
QR_LANES_TARGET F4 Lane(F4 x, int k) { return Splat(x[k]); }

template <class S>
struct Bodies : S {
  using S::Difference;
  using S::MultiplyAdd;
  using S::Product;
  using S::Sum;

  QR_LANES_TARGET static F4 FoldU(F4 x) {
    const F4 a = Abs(x);
    const F4 t1 = Product(a, Splat(kMinusInvTwoPi));
    const F4 turns = MultiplyAdd(Splat(-1.0f), Splat(kShifter), t1);
    const F4 t3 = MultiplyAdd(Splat(1.0f), Splat(kShifter), turns);
    const F4 f = MultiplyAdd(Negate(a), Splat(kMinusInvTwoPi), t3);
    const F4 g = MultiplyAdd(Splat(-1.0f), Splat(0.5f), f);
    return Difference(Abs(g), Splat(0.25f));
  }

  QR_LANES_TARGET static F4 Polynomial(F4 u) {
    const F4 u2 = Product(u, u);
    const F4 u4 = Product(u2, u2);
    const F4 u8 = Product(u4, u4);
    const F4 p7 = Product(Product(u, Splat(kC7)), u2);
    const F4 p3 = Product(Product(u, Splat(kC3)), u2);
    F4 s = MultiplyAdd(p7, u4, p3);
    s = MultiplyAdd(Product(u, Splat(kC5)), u4, s);
    s = MultiplyAdd(u, Splat(kC1), s);
    return MultiplyAdd(Product(u, Splat(kC9)), u8, s);
  }

  QR_LANES_TARGET static F4 Sine(F4 x) {
    return Polynomial(FoldU(Difference(x, Splat(kSineShift))));
  }

  QR_LANES_TARGET static F4 Arc(F4 x) {
    const F4 half_pi = Splat(kHalfPi), minus_half_pi = Negate(half_pi);
    const F4 s = Polynomial(FoldU(Difference(Product(x, half_pi), half_pi)));
    const F4 a = Difference(Product(x, minus_half_pi), minus_half_pi);
    const F4 b = Difference(Product(s, minus_half_pi), minus_half_pi);
    return Difference(Sum(a, a), b);
  }

  // RotationBasis's rows, left in lanes.
  QR_LANES_TARGET static void BasisRows(const Vec4& q, const Vec4& k,
                                        const std::optional<Vec4>& s, F4 (&out)[3]);
  // A row times the matrix whose rows are m.
  QR_LANES_TARGET static F4 RowTimes(F4 row, const F4 (&m)[4]) {
    F4 acc = Product(m[0], Lane(row, 0));
    acc = MultiplyAdd(m[1], Lane(row, 1), acc);
    acc = MultiplyAdd(m[2], Lane(row, 2), acc);
    return MultiplyAdd(m[3], Lane(row, 3), acc);
  }

  QR_LANES_TARGET static J::Interpolation Interpolate(const Vec4& q0, const Vec4& q1_in,
                                                      float t);
  QR_LANES_TARGET static std::array<Vec4, 3> RotationBasis(const Vec4& q, const Vec4& k,
                                                           const std::optional<Vec4>& s);
  QR_LANES_TARGET static Mat4 MultiplyByParent(const Mat4& a, const Mat4& p);
  QR_LANES_TARGET static Mat4 JointMatrix(const Vec4& q, const Vec4& k,
                                          const std::optional<Vec4>& s, const Vec4& place,
                                          const Mat4& p);
};

template <class S>
QR_LANES_TARGET J::Interpolation Bodies<S>::Interpolate(const Vec4& q0, const Vec4& q1_in,
                                                       float t) {
  const F4 a = Of(q0);
  F4 b = Of(q1_in);
  const F4 products = Product(a, b);
  F4 c = Sum(Sum(Sum(Lane(products, 0), Lane(products, 1)), Lane(products, 2)),
             Lane(products, 3));
  if (SignSet(c)[0] != 0) {  // the shorter arc: blend with -q1
    c = Product(c, Splat(-1.0f));
    b = Product(b, Splat(-1.0f));
  }
  J::Interpolation r{};
  r.spherical = SignSet(Difference(c, Splat(kSpherical)))[0] != 0 ? 1u : 0u;
  const F4 nt = Norm(Splat(t));
  F4 w0, w1;
  if (r.spherical) {
    const F4 theta = Arc(c);
    // The three sines at once: of theta, t theta and (1 - t) theta; theta again in the unused
    // lane, as the sine of 0 there would underflow, which costs the processor dearly when it
    // does not flush (lanes::InVuMode's first run).
    const F4 angles{theta[0], Product(nt, theta)[0],
                    Product(Difference(Splat(1.0f), nt), theta)[0], theta[0]};
    const F4 sines = Sine(angles);
    const F4 inv = Reciprocal(Lane(sines, 0));
    w1 = Product(Lane(sines, 1), inv);
    w0 = Product(Lane(sines, 2), inv);
    r.weight1 = w1[0];
  } else {
    w0 = Difference(Splat(1.0f), nt);
    w1 = nt;
    r.weight1 = t;  // its bits as given
  }
  r.weight0 = w0[0];
  r.rotation = ToVec4(MultiplyAdd(b, w1, Product(a, w0)));
  return r;
}

template <class S>
QR_LANES_TARGET void Bodies<S>::BasisRows(const Vec4& q_in, const Vec4& k,
                                          const std::optional<Vec4>& s, F4 (&out)[3]) {
  constexpr int X = 0, Y = 1, Z = 2, W = 3;
  const F4 q = Of(q_in);
  const F4 a = Product(q, Splat(kSqrt2));
  const F4 squares2 = MultiplyAdd(q, q, Product(q, q));  // xx2, yy2, zz2
  // yz, zx and xy: the products of a's other two lanes, then plus and minus a's own lane times w.
  const F4 cross = Product(F4{a[Y], a[Z], a[X], 0.0f}, F4{a[Z], a[X], a[Y], 0.0f});
  const F4 aw = Lane(a, W);
  const F4 plus = MultiplyAdd(a, aw, cross), minus = MultiplyAdd(Negate(a), aw, cross);
  const F4 diagonal = MultiplyAdd(
      Splat(-1.0f), F4{squares2[Z], squares2[Z], squares2[Y], 0.0f},
      Difference(Splat(1.0f), F4{squares2[Y], squares2[X], squares2[X], 0.0f}));
  const F4 zero_plus = Sum(Splat(0.0f), minus);  // zx_minus and yz_minus through 0 + x
  F4 rows[3] = {F4{diagonal[0], plus[Z], zero_plus[Y], 0.0f},
                F4{minus[Z], diagonal[1], plus[X], 0.0f},
                F4{plus[Y], zero_plus[X], diagonal[2], 0.0f}};
  if (s) {
    const F4 scale = Of(*s);
    for (int r = 0; r < 3; ++r) rows[r] = Product(rows[r], Lane(scale, r));
  }
  const F4 divisors = Sum(Splat(0.0f), Reciprocal(Of(k)));
  // Row c of the divisor matrix holds lane c of `divisors` in column c; row 3 is zero.
  const F4 d0{divisors[0], 0, 0, 0}, d1{0, divisors[1], 0, 0}, d2{0, 0, divisors[2], 0};
  const F4 d3{0, 0, 0, 0};
  const F4 d[4] = {d0, d1, d2, d3};
  for (int r = 0; r < 3; ++r) out[r] = RowTimes(rows[r], d);
}

template <class S>
QR_LANES_TARGET std::array<Vec4, 3> Bodies<S>::RotationBasis(const Vec4& q, const Vec4& k,
                                                              const std::optional<Vec4>& s) {
  F4 rows[3];
  BasisRows(q, k, s, rows);
  return {ToVec4(rows[0]), ToVec4(rows[1]), ToVec4(rows[2])};
}

template <class S>
QR_LANES_TARGET Mat4 Bodies<S>::MultiplyByParent(const Mat4& a, const Mat4& p) {
  const F4 parent[4] = {Of(p[0]), Of(p[1]), Of(p[2]), Of(p[3])};
  Mat4 out;
  for (int r = 0; r < 4; ++r) out[r] = ToVec4(RowTimes(Of(a[r]), parent));
  out[3][3] = 1.0f;
  return out;
}

// The rows between the two are normalised as MultiplyByParent normalises what it reads, so that
// a denormal row left by a run in the caller's mode is read as its flushed zero, as the two calls
// one after the other read it.
template <class S>
QR_LANES_TARGET Mat4 Bodies<S>::JointMatrix(const Vec4& q, const Vec4& k,
                                           const std::optional<Vec4>& s, const Vec4& place,
                                           const Mat4& p) {
  F4 rows[3];
  BasisRows(q, k, s, rows);
  const F4 parent[4] = {Of(p[0]), Of(p[1]), Of(p[2]), Of(p[3])};
  Mat4 out{ToVec4(RowTimes(Norm(rows[0]), parent)), ToVec4(RowTimes(Norm(rows[1]), parent)),
           ToVec4(RowTimes(Norm(rows[2]), parent)), ToVec4(RowTimes(Of(place), parent))};
  out[3][3] = 1.0f;
  return out;
}

}  // namespace
}  // namespace joint_lanes

}  // namespace title
