/*
 * Works out joint rotations and matrices as the vector unit would, one float at a time or four
 * lanes at a time. The scalar chain runs from Fold's range reduction through Polynomial to Cosine,
 * Sine and Arc, and EulerRotation builds on it under its own rounding scope. The four routines
 * that have lane bodies take a function pointer from a table settled on first use, and run it
 * through lanes::InVuMode with a check that the answer holds no denormal. The joint_testing
 * entries pass over that table and run the form they are given under a scope they open themselves.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_lanes_body.h"

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_lanes.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using J = JointMath;
using namespace joint_lanes::constants;

float N(float x) { return VuNormalize(x); }
float Neg(float x) { return vu::Negate(x); }
float Abs(float x) { return BitsFloat(FloatBits(x) & 0x7FFFFFFFu); }


using vu::TowardZero;

float Cosine(float v) { return J::Polynomial(J::Fold(v).u).s; }


}  // namespace

float JointMath::Float(uint32_t bits) { return BitsFloat(bits); }
float JointMath::Finite(float x) { return N(x); }
float JointMath::Product(float a, float b) { return vu::Product(a, b); }
float JointMath::Sum(float a, float b) { return vu::Sum(a, b); }
float JointMath::Difference(float a, float b) { return vu::Difference(a, b); }
float JointMath::MultiplyAdd(float a, float b, float c) { return vu::MultiplyAdd(a, b, c); }

// The input is normalised before the zero test, so a value that normalises to zero takes the early
// return and never reaches the division. Masking off the sign bit makes +0 and -0 both match, and
// the sign is then put back on the largest float.
float JointMath::Reciprocal(float x) {
  const float y = N(x);
  if ((FloatBits(y) & 0x7FFFFFFFu) == 0) return BitsFloat((FloatBits(y) & 0x80000000u) | kMaxFloatBits);
  volatile float r = 1.0f / y;
  return N(r);
}

float JointMath::ScalarSum(float a, float b) { return vu::ClampedSum(a, b); }
float JointMath::ScalarDifference(float a, float b) { return vu::ClampedDifference(a, b); }
float JointMath::ScalarProduct(float a, float b) { return vu::ClampedProduct(a, b); }

// Returns u in [-0.25, 0.25] when rounding is toward zero. For x = 0 the fraction f is 0, g is
// -0.5 and u is 0.25, whose sine is 1; for x = pi, f is 0.5, g is 0 and u is -0.25, giving -1.
// Under rounding to nearest, 0.75 of a turn would count as a whole one, f would be -0.25 and u
// 0.5, outside Polynomial's range. The returned turns still carries the shifter: it is -(12582912
// + whole turns), not a plain count.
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

// Sums odd powers of u in the order 7, 3, 5, 1, 9. Each step rounds, so regrouping the terms can
// change the last bits. At u = 0.25 the sum before the ninth power (partial) is about 0.99985, and
// the last term brings s to about 1.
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

// With s close to sin(x pi/2), a is (pi/2)(1 - x), b is (pi/2)(1 - s), and the angle is 2a - b.
// For x = 0.5, a is about 0.785 and b about 0.460, so theta is about 1.111 where the true
// arc-cosine is 1.047.
JointMath::ArcResult JointMath::Arc(float x) {
  const FoldResult f = Fold(Difference(Product(x, kHalfPi), kHalfPi));
  const float s = Polynomial(f.u).s;
  const float minus_half_pi = Neg(kHalfPi);
  const float a = Difference(Product(x, minus_half_pi), minus_half_pi);
  const float b = Difference(Product(s, minus_half_pi), minus_half_pi);
  return ArcResult{Difference(Sum(a, a), b), b, minus_half_pi, f.turns};
}

using Flushing = joint_lanes::Bodies<joint_lanes::Steps<lanes::VuMode::kForm>>;
using Normalising = joint_lanes::Bodies<joint_lanes::Steps<lanes::kNormalising>>;

namespace {

// The flushing form's entries, for x86 without FMA and processors that do not flush.
[[gnu::noinline]] JointMath::Interpolation FlushingInterpolate(const Vec4& q0, const Vec4& q1,
                                                               float t) {
  return Flushing::Interpolate(q0, q1, t);
}
[[gnu::noinline]] std::array<Vec4, 3> FlushingRotationBasis(const Vec4& q, const Vec4& k,
                                                            const std::optional<Vec4>& s) {
  return Flushing::RotationBasis(q, k, s);
}
[[gnu::noinline]] Mat4 FlushingMultiplyByParent(const Mat4& a, const Mat4& p) {
  return Flushing::MultiplyByParent(a, p);
}
// The flatten attribute asks for the whole call tree, the basis rows and the four row products, to
// be inlined into this one function.
[[gnu::noinline, gnu::flatten]] Mat4 FlushingJointMatrix(const Vec4& q, const Vec4& k,
                                                          const std::optional<Vec4>& s,
                                                          const Vec4& place, const Mat4& p) {
  return Flushing::JointMatrix(q, k, s, place, p);
}

// The forms the product runs: the fused ones where the processor has FMA, else the flushing ones,
// each called through a pointer (lanes::InVuMode reads the control word around the call).
const joint_lanes::FusedForms& Chosen() {
  static const joint_lanes::FusedForms forms = [] {
    const joint_lanes::FusedForms& fused = joint_lanes::Fused();
    // One pointer stands for the whole table, because the fused forms are either all present or
    // all null.
    if (fused.interpolate != nullptr) return fused;
    return joint_lanes::FusedForms{FlushingInterpolate, FlushingRotationBasis,
                                   FlushingMultiplyByParent, FlushingJointMatrix};
  }();
  return forms;
}

// Gathers the denormal masks of every row, w lanes included, so a single denormal lane anywhere
// makes the answer false. `rows` must point to `count` consecutive vectors; a count of zero gives
// true.
bool NoDenormal(const Vec4* rows, int count) {
  lanes::I4 denormal{};
  for (int r = 0; r < count; ++r) denormal |= lanes::Denormals(rows[r]);
  return (denormal[0] | denormal[1] | denormal[2] | denormal[3]) == 0;
}

}  // namespace

JointMath::Interpolation JointMath::Interpolate(const Vec4& q0, const Vec4& q1, float t) {
  const auto form = Chosen().interpolate;
  // The form may run twice, so it must do nothing but compute its result. The two weights are
  // padded with zeros to be tested as one vector.
  return lanes::InVuMode([&] { return form(q0, q1, t); }, [](const Interpolation& r) {
    return lanes::NoDenormal(r.rotation) && lanes::NoDenormal(Vec4{r.weight0, r.weight1, 0, 0});
  });
}

// Computes a - t a + t b rather than a + t (b - a), which can round differently: for a = 2, b = 6,
// t = 0.25 it is 2 - 0.5 + 1.5 = 3. Each volatile stores its step as a separate float, which keeps
// a multiply and an add from being fused, and each operand is clamped again before use.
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
  // Unlike the three lanes above, w rounds all four products on their own before adding them, so
  // their low bits are lost earlier. Folding them into fused steps would change the result.
  r[W] = MultiplyAdd(-1.0f, Product(a[X], b[X]),
                     MultiplyAdd(-1.0f, Product(a[Y], b[Y]),
                                 Difference(Product(a[W], b[W]), Product(a[Z], b[Z]))));
  return r;
}

std::array<Vec4, 3> JointMath::RotationBasis(const Vec4& q, const Vec4& k,
                                             const std::optional<Vec4>& s) {
  const auto form = Chosen().rotation_basis;
  return lanes::InVuMode([&] { return form(q, k, s); }, [](const std::array<Vec4, 3>& rows) {
    return NoDenormal(rows.data(), 3);
  });
}

Mat4 JointMath::MultiplyByParent(const Mat4& a, const Mat4& p) {
  const auto form = Chosen().multiply_by_parent;
  return lanes::InVuMode([&] { return form(a, p); },
                         [](const Mat4& m) { return NoDenormal(m.data(), 4); });
}

// The w of `place` multiplies P's row 3, so it must be 1 for the parent's translation to be
// carried in full; 0 would drop it. The result's [3][3] is overwritten with 1 either way.
Mat4 JointMath::JointMatrix(const Vec4& q, const Vec4& k, const std::optional<Vec4>& s,
                            const Vec4& place, const Mat4& p) {
  const auto form = Chosen().joint_matrix;
  return lanes::InVuMode([&] { return form(q, k, s, place, p); },
                         [](const Mat4& m) { return NoDenormal(m.data(), 4); });
}

JointMath::EulerResult JointMath::EulerRotation(const Vec4& a, const Vec4& b, const Vec4& c,
                                                const Vec4& d) {
  TowardZero mode;
  const float t = b[3];
  Vec4 e, h;
  EulerResult r{};
  for (int k = 0; k < 3; ++k) {
    // The blend is a - a t + b t, with t taken from b's w lane, which is therefore not an angle.
    // For a = 1, b = 3, t = 0.5 it gives 2, and the half angle h is 1.
    e[k] = MultiplyAdd(b[k], t, MultiplyAdd(Neg(a[k]), t, Sum(a[k], 0.0f)));
    r.second[k] = MultiplyAdd(d[k], t, MultiplyAdd(Neg(c[k]), t, Sum(c[k], 0.0f)));
    h[k] = Product(e[k], 0.5f);
  }
  r.second[3] = 1.0f;
  // Shifting by kSineShift turns the cosine into a sine, so each pair is the sine and cosine of
  // one half angle.
  const float sx = Cosine(Difference(h[0], kSineShift)), cx = Cosine(Sum(0.0f, h[0]));
  const float sz = Cosine(Difference(h[2], kSineShift)), cz = Cosine(Product(1.0f, h[2]));
  const float sy = Cosine(Difference(h[1], kSineShift)), cy = Cosine(Sum(0.0f, h[1]));
  const float a1 = Product(sx, sz), b1 = Product(cx, sz), c1 = Product(sx, cz), d1 = Product(cx, cz);
  const float zero = Difference(0.0f, 0.0f);
  // Adding zero turns a -0 into +0 in y, z and w; x skips that step and can keep its -0. With only
  // an x angle the result is close to (sx, 0, 0, cx).
  r.rotation = {Difference(Product(c1, cy), Product(b1, sy)),
                Sum(zero, Sum(Product(a1, cy), Product(d1, sy))),
                Sum(zero, Difference(Product(b1, cy), Product(c1, sy))),
                Sum(zero, Sum(Product(d1, cy), Product(a1, sy)))};
  return r;
}

namespace joint_testing {

// A caller should take its form from this list: where the processor has no fused forms, asking for
// kFused would call a null pointer.
std::vector<Form> Forms() {
  std::vector<Form> forms{Form::kNormalising};
  if (lanes::VuMode::kForm == lanes::kFlushing) forms.push_back(Form::kFlushing);
  if (joint_lanes::Fused().interpolate != nullptr) forms.push_back(Form::kFused);
  return forms;
}

// The form's steps under its rounding scope: the normalising one under rounding toward zero
// alone, as where the scope cannot make the processor flush.
JointMath::Interpolation Interpolate(Form form, const Vec4& q0, const Vec4& q1, float t) {
  if (form == Form::kNormalising) {
    TowardZero mode;
    return Normalising::Interpolate(q0, q1, t);
  }
  lanes::VuMode mode;
  if (form == Form::kFused) return joint_lanes::Fused().interpolate(q0, q1, t);
  return Flushing::Interpolate(q0, q1, t);
}

std::array<Vec4, 3> RotationBasis(Form form, const Vec4& q, const Vec4& k,
                                  const std::optional<Vec4>& s) {
  // Each form runs once here, with its scope already open, so there is no denormal check and no
  // second run as in the JointMath entry.
  if (form == Form::kNormalising) {
    TowardZero mode;
    return Normalising::RotationBasis(q, k, s);
  }
  lanes::VuMode mode;
  if (form == Form::kFused) return joint_lanes::Fused().rotation_basis(q, k, s);
  return Flushing::RotationBasis(q, k, s);
}

Mat4 MultiplyByParent(Form form, const Mat4& a, const Mat4& p) {
  if (form == Form::kNormalising) {
    TowardZero mode;
    return Normalising::MultiplyByParent(a, p);
  }
  lanes::VuMode mode;
  if (form == Form::kFused) return joint_lanes::Fused().multiply_by_parent(a, p);
  return Flushing::MultiplyByParent(a, p);
}

Mat4 JointMatrix(Form form, const Vec4& q, const Vec4& k, const std::optional<Vec4>& s,
                 const Vec4& place, const Mat4& p) {
  if (form == Form::kNormalising) {
    TowardZero mode;
    return Normalising::JointMatrix(q, k, s, place, p);
  }
  // The scope must open before the form is called, and it lasts until the result has been
  // computed.
  lanes::VuMode mode;
  if (form == Form::kFused) return joint_lanes::Fused().joint_matrix(q, k, s, place, p);
  return Flushing::JointMatrix(q, k, s, place, p);
}

}  // namespace joint_testing

}  // namespace title
