// The joint maths' lane bodies (Interpolate, RotationBasis, MultiplyByParent, JointMatrix), in
// every form this
// processor runs (the processor's FMA, the fused step through double precision, every step
// normalised) and as the product calls them, against the routines' steps one scalar vector-unit
// step at a time (vu_steps.h), bit for bit, over inputs that reach every edge: zeros of both
// signs, denormals, the smallest and the largest floats, infinities, NaNs, and results that
// cancel to denormals; and the product's calls in every mode a caller may be in.
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "tests/engine/games/math/toward_zero_fixture.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using J = JointMath;
using vu::Difference;
using vu::MultiplyAdd;
using vu::Product;
using vu::Sum;

float Neg(float x) { return vu::Negate(x); }
bool SignSet(float x) { return FloatBits(x) >> 31; }

// The routines, one scalar step at a time.
J::Interpolation StepInterpolate(const Vec4& q0, const Vec4& q1_in, float t) {
  Vec4 q1 = q1_in;
  float c = Sum(Sum(Sum(Product(q0[0], q1[0]), Product(q0[1], q1[1])), Product(q0[2], q1[2])),
                Product(q0[3], q1[3]));
  if (SignSet(c)) {
    c = Product(c, -1.0f);
    for (float& k : q1) k = Product(k, -1.0f);
  }
  J::Interpolation r{};
  r.spherical = SignSet(Difference(c, BitsFloat(0x3F7FBE77u))) ? 1u : 0u;
  float w1;
  if (r.spherical) {
    const float theta = J::Arc(c).theta;
    const float inv = J::Reciprocal(J::Sine(theta).s);
    r.weight1 = Product(J::Sine(Product(t, theta)).s, inv);
    r.weight0 = Product(J::Sine(Product(Difference(1.0f, t), theta)).s, inv);
    w1 = r.weight1;
  } else {
    r.weight0 = Difference(1.0f, t);
    r.weight1 = t;
    w1 = VuNormalize(t);
  }
  for (int k = 0; k < 4; ++k) r.rotation[k] = MultiplyAdd(q1[k], w1, Product(q0[k], r.weight0));
  return r;
}

std::array<Vec4, 3> StepRotationBasis(const Vec4& q, const Vec4& k,
                                      const std::optional<Vec4>& s) {
  enum { X, Y, Z, W };
  const float sqrt2 = BitsFloat(0x3FB504F3u);
  Vec4 a;
  for (int i = 0; i < 4; ++i) a[i] = Product(q[i], sqrt2);
  auto square2 = [](float v) { return MultiplyAdd(v, v, Product(v, v)); };
  const float xx2 = square2(q[X]), yy2 = square2(q[Y]), zz2 = square2(q[Z]);
  const float yz_plus = MultiplyAdd(a[X], a[W], Product(a[Y], a[Z]));
  const float yz_minus = MultiplyAdd(Neg(a[X]), a[W], Product(a[Y], a[Z]));
  const float zx_plus = MultiplyAdd(a[Y], a[W], Product(a[Z], a[X]));
  const float zx_minus = MultiplyAdd(Neg(a[Y]), a[W], Product(a[Z], a[X]));
  const float xy_plus = MultiplyAdd(a[Z], a[W], Product(a[X], a[Y]));
  const float xy_minus = MultiplyAdd(Neg(a[Z]), a[W], Product(a[X], a[Y]));
  const float m00 = MultiplyAdd(-1.0f, zz2, Difference(1.0f, yy2));
  const float m11 = MultiplyAdd(-1.0f, zz2, Difference(1.0f, xx2));
  const float m22 = MultiplyAdd(-1.0f, yy2, Difference(1.0f, xx2));
  std::array<Vec4, 3> rows{Vec4{m00, xy_plus, Sum(0.0f, zx_minus), 0.0f},
                           Vec4{xy_minus, m11, yz_plus, 0.0f},
                           Vec4{zx_plus, Sum(0.0f, yz_minus), m22, 0.0f}};
  if (s) {
    for (int r = 0; r < 3; ++r) {
      for (float& v : rows[r]) v = Product(v, (*s)[r]);
    }
  }
  Mat4 divisors{};
  for (int c = 0; c < 3; ++c) divisors[c][c] = Sum(0.0f, J::Reciprocal(k[c]));
  std::array<Vec4, 3> out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float acc = Product(divisors[0][c], rows[r][0]);
      acc = MultiplyAdd(divisors[1][c], rows[r][1], acc);
      acc = MultiplyAdd(divisors[2][c], rows[r][2], acc);
      out[r][c] = MultiplyAdd(divisors[3][c], rows[r][3], acc);
    }
  }
  return out;
}

Mat4 StepMultiplyByParent(const Mat4& a, const Mat4& p) {
  Mat4 out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const float first = Product(p[0][c], a[r][0]);
      out[r][c] = MultiplyAdd(p[3][c], a[r][3],
                              MultiplyAdd(p[2][c], a[r][2], MultiplyAdd(p[1][c], a[r][1], first)));
    }
  }
  out[3][3] = 1.0f;
  return out;
}

// Values a rotation, a scale or a matrix entry may hold, edges first.
class Values {
 public:
  explicit Values(uint32_t seed) : rng_(seed) {}
  float Next() {
    static const uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu,
                                     0x00800000u, 0x80800000u, 0x00C00000u, 0x7F7FFFFFu,
                                     0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                     0x3F800000u, 0xBF800000u, 0x3F7FBE77u, 0x1F800000u};
    const uint32_t pick = rng_() % 8;
    if (pick == 0) return BitsFloat(edges[rng_() % 16]);
    if (pick == 1) return BitsFloat(rng_());  // any bits
    if (pick == 2) return BitsFloat((rng_() & 0x807FFFFFu) | (1u + rng_() % 12) << 23);  // tiny
    if (pick == 3) return BitsFloat((rng_() & 0x807FFFFFu) | (240u + rng_() % 14) << 23);  // huge
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng_);  // a rotation's range
  }
  Vec4 Vector() { return Vec4{Next(), Next(), Next(), Next()}; }
  // A unit rotation now and then, and one near another so that the blend is linear.
  Vec4 Rotation() {
    if (rng_() % 3 != 0) return Vector();
    Vec4 q{std::uniform_real_distribution<float>(-1, 1)(rng_), 0.5f, -0.25f, 0.8f};
    return q;
  }
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

bool SameBits(const Vec4& a, const Vec4& b) { return std::memcmp(a.data(), b.data(), 16) == 0; }

using joint_testing::Form;

// The routine in every form this processor runs, and as the product calls it (`product` runs
// first, with the processor's sticky exception flags clear, as they are left after a call).
template <typename Fn, typename Product>
auto Each(Fn fn, Product product) {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::vector<decltype(product())> out{product()};
  for (Form f : joint_testing::Forms()) out.push_back(fn(f));
  return out;
}

using JointLanes = TowardZeroTest;

TEST_F(JointLanes, InterpolateIsTheStepsBitForBit) {
  Values v(112);
  for (int i = 0; i < 200000; ++i) {
    const Vec4 q0 = v.Rotation();
    Vec4 q1 = v.Rotation();
    if (i % 5 == 0) q1 = q0;  // the linear path
    if (i % 7 == 0) q1 = Vec4{-q0[0], -q0[1], -q0[2], -q0[3]};  // the other arc
    const float t = i % 4 == 0 ? v.Next() : float(i % 9) / 8.0f;
    const J::Interpolation want = StepInterpolate(q0, q1, t);
    for (const J::Interpolation& got : Each([&](Form f) { return Interpolate(f, q0, q1, t); },
                                            [&] { return J::Interpolate(q0, q1, t); })) {
      ASSERT_TRUE(SameBits(got.rotation, want.rotation)) << i;
      ASSERT_EQ(FloatBits(got.weight0), FloatBits(want.weight0)) << i;
      ASSERT_EQ(FloatBits(got.weight1), FloatBits(want.weight1)) << i;
      ASSERT_EQ(got.spherical, want.spherical) << i;
    }
  }
}

TEST_F(JointLanes, RotationBasisAndMultiplyByParentAreTheStepsBitForBit) {
  Values v(2026);
  for (int i = 0; i < 200000; ++i) {
    const Vec4 q = v.Rotation(), k = v.Vector();
    const std::optional<Vec4> s = i % 2 == 0 ? std::optional<Vec4>(v.Vector()) : std::nullopt;
    const std::array<Vec4, 3> want = StepRotationBasis(q, k, s);
    for (const std::array<Vec4, 3>& got : Each([&](Form f) { return RotationBasis(f, q, k, s); },
                                               [&] { return J::RotationBasis(q, k, s); })) {
      for (int r = 0; r < 3; ++r) ASSERT_TRUE(SameBits(got[r], want[r])) << i << " row " << r;
    }
    Mat4 a, p;
    for (int r = 0; r < 4; ++r) {
      a[r] = v.Vector();
      p[r] = v.Vector();
    }
    if (i % 3 == 0) {  // rows that cancel to denormals: x * 1.5 min - x * min - x * min / 2
      p[0] = Vec4{BitsFloat(0x00C00000u), 1, 1, 1};
      p[1] = Vec4{BitsFloat(0x80800000u), 1, 1, 1};
      a[0] = Vec4{1, 1, 0.75f, 0};
    }
    const Mat4 want_m = StepMultiplyByParent(a, p);
    for (const Mat4& got : Each([&](Form f) { return MultiplyByParent(f, a, p); },
                                [&] { return J::MultiplyByParent(a, p); })) {
      for (int r = 0; r < 4; ++r) ASSERT_TRUE(SameBits(got[r], want_m[r])) << i << " row " << r;
    }
  }
}

Mat4 StepJointMatrix(const Vec4& q, const Vec4& k, const std::optional<Vec4>& s,
                     const Vec4& place, const Mat4& p) {
  const std::array<Vec4, 3> rows = StepRotationBasis(q, k, s);
  return StepMultiplyByParent(Mat4{rows[0], rows[1], rows[2], place}, p);
}

TEST_F(JointLanes, JointMatrixIsTheTwoRoutinesBitForBit) {
  Values v(4096);
  for (int i = 0; i < 100000; ++i) {
    const Vec4 q = v.Rotation(), k = v.Vector(), place = v.Vector();
    const std::optional<Vec4> s = i % 2 == 0 ? std::optional<Vec4>(v.Vector()) : std::nullopt;
    Mat4 p;
    for (Vec4& row : p) row = v.Vector();
    const Mat4 want = StepJointMatrix(q, k, s, place, p);
    for (const Mat4& got : Each([&](Form f) { return JointMatrix(f, q, k, s, place, p); },
                                [&] { return J::JointMatrix(q, k, s, place, p); })) {
      for (int r = 0; r < 4; ++r) ASSERT_TRUE(SameBits(got[r], want[r])) << i << " row " << r;
    }
  }
}

// The caller's modes the product's calls meet: the game thread's, the scopes' own, a host
// thread's, and the game thread's after earlier code read a denormal (its flag is still set).
enum class Caller { kTowardZero, kTowardZeroFlushing, kNearest, kTowardZeroFlagLeft };

void EnterMode(Caller caller) {
  std::fesetround(caller == Caller::kNearest ? FE_TONEAREST : FE_TOWARDZERO);
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__)
  if (caller == Caller::kTowardZeroFlushing) _mm_setcsr(_mm_getcsr() | 0x8000u);
#endif
  if (caller == Caller::kTowardZeroFlagLeft) {
    volatile float denormal = BitsFloat(0x00000003u);
    volatile float read = denormal * 2.0f;
    (void)read;
  }
}

// The rounding mode and, on x86, the flush-to-zero bit: what a caller's later steps depend on.
uint32_t CallerMode() {
#if defined(__x86_64__)
  return uint32_t(std::fegetround()) << 16 | (_mm_getcsr() & 0x8040u);
#else
  return uint32_t(std::fegetround());
#endif
}

// `call()` in each caller's mode gives `want` bit for bit and leaves the caller's mode as it was.
template <typename Call>
void ExpectInEveryCallersMode(const char* label, const Mat4& want, Call call) {
  for (Caller caller : {Caller::kTowardZero, Caller::kTowardZeroFlushing, Caller::kNearest,
                        Caller::kTowardZeroFlagLeft}) {
    EnterMode(caller);
    const uint32_t mode = CallerMode();
    const Mat4 got = call();
    const uint32_t after = CallerMode();
    std::fesetround(FE_TOWARDZERO);
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() & ~0x8000u);
#endif
    for (int r = 0; r < 4; ++r) {
      EXPECT_TRUE(SameBits(got[r], want[r]))
          << label << ", caller " << int(caller) << ", row " << r;
    }
    EXPECT_EQ(after, mode) << label << ", caller " << int(caller);
  }
}

TEST_F(JointLanes, ProductCallsFlushTheirStepsInEveryCallersMode) {
  const float min = BitsFloat(0x00800000u), min_and_half = BitsFloat(0x00C00000u);
  const Vec4 zero{0, 0, 0, 0};
  struct Case {
    const char* label;
    Mat4 a, p;
    uint32_t want00;  // the answer's [0][0]; a step not flushed would give another
  };
  const Case cases[] = {
      // 1.5 min - min = min / 2, exact (no flag): flushed, +0; not flushed, a denormal answer.
      {"a denormal in the answer", Mat4{Vec4{1, 0, 0, 1}, zero, zero, zero},
       Mat4{Vec4{min_and_half, 0, 0, 0}, zero, zero, Vec4{-min, 0, 0, 0}}, 0x00000000u},
      // min / 2 again, then added to -1: flushed, -1; not flushed, -0.99999994.
      {"a denormal read by the next step", Mat4{Vec4{1, 1, 0, 1}, zero, zero, zero},
       Mat4{Vec4{min_and_half, 0, 0, 0}, Vec4{-min, 0, 0, 0}, zero, Vec4{-1, 0, 0, 0}},
       0xBF800000u},
      {"no denormal", Mat4{Vec4{1, 1, 0, 1}, zero, zero, zero},
       Mat4{Vec4{2, 0, 0, 0}, Vec4{-1, 0, 0, 0}, zero, Vec4{0.5f, 0, 0, 0}}, 0x3FC00000u},
  };
  for (const Case& c : cases) {
    const Mat4 want = StepMultiplyByParent(c.a, c.p);
    ASSERT_EQ(FloatBits(want[0][0]), c.want00) << c.label;
    ExpectInEveryCallersMode(c.label, want, [&] { return J::MultiplyByParent(c.a, c.p); });
  }
}

// The one call's own boundaries: a row of the rotation's part that a run in the caller's mode
// leaves denormal (a divisor of 2^126 and a row scale of 0.5 make 2^-127) is read by the parent's
// part, which must read it as the flushed zero; and the place's row, whose last step alone may
// make a denormal (1.5 min - min), in the answer.
TEST_F(JointLanes, TheJointMatrixFlushesBetweenItsTwoPartsInEveryCallersMode) {
  const Vec4 identity{0, 0, 0, 1}, unit{1, 1, 1, 1}, origin{0, 0, 0, 1};
  const Vec4 big_divisor{BitsFloat(0x7E800000u), 1, 1, 1};  // 2^126
  Mat4 huge_parent = MathLibrary::EvaluateIdentity(), cancelling_parent = huge_parent;
  huge_parent[0] = Vec4{BitsFloat(0x71800000u), 1, 1, 1};  // 2^100: 2^-127 would give 2^-27
  cancelling_parent[0][0] = BitsFloat(0x00C00000u);
  cancelling_parent[3][0] = BitsFloat(0x80800000u);
  struct Case {
    const char* label;
    Vec4 k;
    std::optional<Vec4> s;
    Vec4 place;
    Mat4 p;
    int row;  // the row whose first entry is checked
    uint32_t want;
  };
  const Case cases[] = {
      {"a denormal row read by the parent's part", big_divisor, Vec4{0.5f, 1, 1, 1}, origin,
       huge_parent, 0, 0x00000000u},
      {"a denormal in the place's row of the answer", unit, std::nullopt, Vec4{1, 0, 0, 1},
       cancelling_parent, 3, 0x00000000u},
      {"no denormal", unit, Vec4{0.5f, 1, 1, 1}, Vec4{2, 0, 0, 1}, cancelling_parent, 3,
       0x01000000u},  // 3 min - min
  };
  for (const Case& c : cases) {
    const Mat4 want = StepJointMatrix(identity, c.k, c.s, c.place, c.p);
    ASSERT_EQ(FloatBits(want[c.row][0]), c.want) << c.label;
    ExpectInEveryCallersMode(c.label, want,
                             [&] { return J::JointMatrix(identity, c.k, c.s, c.place, c.p); });
  }
}

}  // namespace
}  // namespace title
