#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using J = JointMath;

float N(float x) { return VuNormalize(x); }
float Neg(float x) { return vu::Negate(x); }
float Abs(float x) { return BitsFloat(FloatBits(x) & 0x7FFFFFFFu); }

const float kMinusInvTwoPi = BitsFloat(0xBE22F987u);
const float kShifter = BitsFloat(0x4B400000u);
const float kHalfPi = BitsFloat(0x3FC90FDBu);
const float kSineShift = BitsFloat(0x3FC90FD8u);
const float kC7 = BitsFloat(0xC2992661u);
const float kC3 = BitsFloat(0xC2255DE0u);
const float kC5 = BitsFloat(0x42A33457u);
const float kC1 = BitsFloat(0x40C90FDAu);
const float kC9 = BitsFloat(0x421ED7B7u);
const float kSpherical = BitsFloat(0x3F7FBE77u);
const float kSqrt2 = BitsFloat(0x3FB504F3u);

using vu::TowardZero;

float Cosine(float v) { return J::Polynomial(J::Fold(v).u).s; }

// The routines' hot bodies on four lanes (vu_lanes.h): each lane takes the steps of the scalar
// form of the same name above, under rounding toward zero.
namespace L {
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
  static F4 Product(F4 a, F4 b) { return lanes::Product<kF>(a, b); }
  static F4 Sum(F4 a, F4 b) { return lanes::Sum<kF>(a, b); }
  static F4 Difference(F4 a, F4 b) { return lanes::Difference<kF>(a, b); }
  static F4 MultiplyAdd(F4 a, F4 b, F4 c) { return lanes::MultiplyAdd<kF>(a, b, c); }
};

// Lane k of x in every lane: a scalar step of the chain runs on a splat.
F4 Lane(F4 x, int k) { return Splat(x[k]); }

template <Form kF>
struct Bodies : Steps<kF> {
  using S = Steps<kF>;
  using S::Difference;
  using S::MultiplyAdd;
  using S::Product;
  using S::Sum;

  static F4 FoldU(F4 x) {
    const F4 a = Abs(x);
    const F4 t1 = Product(a, Splat(kMinusInvTwoPi));
    const F4 turns = MultiplyAdd(Splat(-1.0f), Splat(kShifter), t1);
    const F4 t3 = MultiplyAdd(Splat(1.0f), Splat(kShifter), turns);
    const F4 f = MultiplyAdd(Negate(a), Splat(kMinusInvTwoPi), t3);
    const F4 g = MultiplyAdd(Splat(-1.0f), Splat(0.5f), f);
    return Difference(Abs(g), Splat(0.25f));
  }

  static F4 Polynomial(F4 u) {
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

  static F4 Sine(F4 x) { return Polynomial(FoldU(Difference(x, Splat(kSineShift)))); }

  static F4 Arc(F4 x) {
    const F4 half_pi = Splat(kHalfPi), minus_half_pi = Negate(half_pi);
    const F4 s = Polynomial(FoldU(Difference(Product(x, half_pi), half_pi)));
    const F4 a = Difference(Product(x, minus_half_pi), minus_half_pi);
    const F4 b = Difference(Product(s, minus_half_pi), minus_half_pi);
    return Difference(Sum(a, a), b);
  }

  static J::Interpolation Interpolate(const Vec4& q0, const Vec4& q1_in, float t);
  static std::array<Vec4, 3> RotationBasis(const Vec4& q, const Vec4& k,
                                           const std::optional<Vec4>& s);
  static Mat4 MultiplyByParent(const Mat4& a, const Mat4& p);
};

template <Form kF>
J::Interpolation Bodies<kF>::Interpolate(const Vec4& q0, const Vec4& q1_in, float t) {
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
    // The three sines at once: of theta, t theta and (1 - t) theta.
    const F4 angles{theta[0], Product(nt, theta)[0],
                    Product(Difference(Splat(1.0f), nt), theta)[0], 0.0f};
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

template <Form kF>
std::array<Vec4, 3> Bodies<kF>::RotationBasis(const Vec4& q_in, const Vec4& k,
                                              const std::optional<Vec4>& s) {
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
  std::array<Vec4, 3> out;
  for (int r = 0; r < 3; ++r) {
    F4 acc = Product(d0, Lane(rows[r], 0));
    acc = MultiplyAdd(d1, Lane(rows[r], 1), acc);
    acc = MultiplyAdd(d2, Lane(rows[r], 2), acc);
    out[r] = ToVec4(MultiplyAdd(d3, Lane(rows[r], 3), acc));
  }
  return out;
}

template <Form kF>
Mat4 Bodies<kF>::MultiplyByParent(const Mat4& a, const Mat4& p) {
  const F4 p0 = Of(p[0]), p1 = Of(p[1]), p2 = Of(p[2]), p3 = Of(p[3]);
  Mat4 out;
  for (int r = 0; r < 4; ++r) {
    const F4 row = Of(a[r]);
    F4 acc = Product(p0, Lane(row, 0));
    acc = MultiplyAdd(p1, Lane(row, 1), acc);
    acc = MultiplyAdd(p2, Lane(row, 2), acc);
    out[r] = ToVec4(MultiplyAdd(p3, Lane(row, 3), acc));
  }
  out[3][3] = 1.0f;
  return out;
}

}  // namespace L

}  // namespace

float JointMath::Float(uint32_t bits) { return BitsFloat(bits); }
float JointMath::Finite(float x) { return N(x); }
float JointMath::Product(float a, float b) { return vu::Product(a, b); }
float JointMath::Sum(float a, float b) { return vu::Sum(a, b); }
float JointMath::Difference(float a, float b) { return vu::Difference(a, b); }
float JointMath::MultiplyAdd(float a, float b, float c) { return vu::MultiplyAdd(a, b, c); }

float JointMath::Reciprocal(float x) {
  const float y = N(x);
  if ((FloatBits(y) & 0x7FFFFFFFu) == 0) return BitsFloat((FloatBits(y) & 0x80000000u) | kMaxFloatBits);
  volatile float r = 1.0f / y;
  return N(r);
}

float JointMath::ScalarSum(float a, float b) { return vu::ClampedSum(a, b); }
float JointMath::ScalarDifference(float a, float b) { return vu::ClampedDifference(a, b); }
float JointMath::ScalarProduct(float a, float b) { return vu::ClampedProduct(a, b); }

JointMath::FoldResult JointMath::Fold(float x) {
  const float a = Abs(N(x));
  const float t1 = Product(a, kMinusInvTwoPi);
  // Toward zero, adding and taking away 1.5 * 2^23 cuts the fraction off: t3 is minus the turns.
  const float turns = MultiplyAdd(-1.0f, kShifter, t1);
  const float t3 = MultiplyAdd(1.0f, kShifter, turns);
  const float f = MultiplyAdd(Neg(a), kMinusInvTwoPi, t3);
  const float g = MultiplyAdd(-1.0f, 0.5f, f);
  return FoldResult{Difference(Abs(g), 0.25f), 0.25f, f, turns};
}

JointMath::PolynomialResult JointMath::Polynomial(float u) {
  const float u2 = Product(u, u);
  const float u4 = Product(u2, u2);
  const float u8 = Product(u4, u4);
  const float p7 = Product(Product(u, kC7), u2);
  const float p3 = Product(Product(u, kC3), u2);
  float s = MultiplyAdd(p7, u4, p3);
  s = MultiplyAdd(Product(u, kC5), u4, s);
  s = MultiplyAdd(u, kC1, s);
  const float partial = s;
  s = MultiplyAdd(Product(u, kC9), u8, s);
  return PolynomialResult{s, u8, partial};
}

JointMath::SineResult JointMath::Sine(float x) {
  const FoldResult f = Fold(Difference(x, kSineShift));
  const PolynomialResult p = Polynomial(f.u);
  return SineResult{p.s, p.u8, p.partial, f.turns};
}

JointMath::ArcResult JointMath::Arc(float x) {
  const FoldResult f = Fold(Difference(Product(x, kHalfPi), kHalfPi));
  const float s = Polynomial(f.u).s;
  const float minus_half_pi = Neg(kHalfPi);
  const float a = Difference(Product(x, minus_half_pi), minus_half_pi);
  const float b = Difference(Product(s, minus_half_pi), minus_half_pi);
  return ArcResult{Difference(Sum(a, a), b), b, minus_half_pi, f.turns};
}

using Fast = L::Bodies<lanes::VuMode::kForm>;
using Normalising = L::Bodies<lanes::kNormalising>;

JointMath::Interpolation JointMath::Interpolate(const Vec4& q0, const Vec4& q1, float t) {
  lanes::VuMode mode;
  return Fast::Interpolate(q0, q1, t);
}

Vec4 JointMath::Lerp(const Vec4& a, const Vec4& b, float t) {
  auto C = ClampInfNan;
  Vec4 out;
  for (int k = 0; k < 3; ++k) {
    volatile float plus_zero = C(a[k]) + 0.0f;  // -0 becomes +0
    volatile float ta = C(t) * C(a[k]);
    volatile float less = C(plus_zero) - C(ta);
    volatile float bt = C(b[k]) * C(t);
    volatile float sum = C(less) + C(bt);
    out[k] = C(sum);
  }
  out[3] = 1.0f;
  return out;
}

Vec4 JointMath::Turn(const Vec4& a, const Vec4& b) {
  TowardZero mode;
  enum { X, Y, Z, W };
  Vec4 r;
  r[X] = MultiplyAdd(Neg(b[Y]), a[Z], MultiplyAdd(b[X], a[W], MultiplyAdd(a[X], b[W], Product(a[Y], b[Z]))));
  r[Y] = MultiplyAdd(Neg(b[Z]), a[X], MultiplyAdd(b[Y], a[W], MultiplyAdd(a[Y], b[W], Product(a[Z], b[X]))));
  r[Z] = MultiplyAdd(Neg(b[X]), a[Y], MultiplyAdd(b[Z], a[W], MultiplyAdd(a[Z], b[W], Product(a[X], b[Y]))));
  r[W] = MultiplyAdd(-1.0f, Product(a[X], b[X]),
                     MultiplyAdd(-1.0f, Product(a[Y], b[Y]),
                                 Difference(Product(a[W], b[W]), Product(a[Z], b[Z]))));
  return r;
}

std::array<Vec4, 3> JointMath::RotationBasis(const Vec4& q, const Vec4& k,
                                             const std::optional<Vec4>& s) {
  lanes::VuMode mode;
  return Fast::RotationBasis(q, k, s);
}

Mat4 JointMath::MultiplyByParent(const Mat4& a, const Mat4& p) {
  lanes::VuMode mode;
  return Fast::MultiplyByParent(a, p);
}

JointMath::EulerResult JointMath::EulerRotation(const Vec4& a, const Vec4& b, const Vec4& c,
                                                const Vec4& d) {
  TowardZero mode;
  const float t = b[3];
  Vec4 e, h;
  EulerResult r{};
  for (int k = 0; k < 3; ++k) {
    e[k] = MultiplyAdd(b[k], t, MultiplyAdd(Neg(a[k]), t, Sum(a[k], 0.0f)));
    r.second[k] = MultiplyAdd(d[k], t, MultiplyAdd(Neg(c[k]), t, Sum(c[k], 0.0f)));
    h[k] = Product(e[k], 0.5f);
  }
  r.second[3] = 1.0f;
  const float sx = Cosine(Difference(h[0], kSineShift)), cx = Cosine(Sum(0.0f, h[0]));
  const float sz = Cosine(Difference(h[2], kSineShift)), cz = Cosine(Product(1.0f, h[2]));
  const float sy = Cosine(Difference(h[1], kSineShift)), cy = Cosine(Sum(0.0f, h[1]));
  const float a1 = Product(sx, sz), b1 = Product(cx, sz), c1 = Product(sx, cz), d1 = Product(cx, cz);
  const float zero = Difference(0.0f, 0.0f);
  r.rotation = {Difference(Product(c1, cy), Product(b1, sy)),
                Sum(zero, Sum(Product(a1, cy), Product(d1, sy))),
                Sum(zero, Difference(Product(b1, cy), Product(c1, sy))),
                Sum(zero, Sum(Product(d1, cy), Product(a1, sy)))};
  return r;
}

namespace joint_testing {

JointMath::Interpolation InterpolateNormalising(const Vec4& q0, const Vec4& q1, float t) {
  TowardZero mode;
  return Normalising::Interpolate(q0, q1, t);
}

std::array<Vec4, 3> RotationBasisNormalising(const Vec4& q, const Vec4& k,
                                             const std::optional<Vec4>& s) {
  TowardZero mode;
  return Normalising::RotationBasis(q, k, s);
}

Mat4 MultiplyByParentNormalising(const Mat4& a, const Mat4& p) {
  TowardZero mode;
  return Normalising::MultiplyByParent(a, p);
}

}  // namespace joint_testing

}  // namespace title
