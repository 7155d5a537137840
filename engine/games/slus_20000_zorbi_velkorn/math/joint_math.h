#pragma once
// Console-exact forms of the game's VU0 joint routines: the vector unit's own sine and arc-cosine
// approximations (their departures from the true functions are what the game's animation was
// made with), spherical and linear blends of rotations, the product of two rotations, and the
// joint matrices built from them. Every operand and result is normalised as a vector-unit register
// reads it (`VuNormalize`) and every multiply-accumulate is one fused step; the scalar steps use
// the caller's rounding (toward zero on the game thread), while `Interpolate`, `Turn`,
// `RotationBasis`, `MultiplyByParent`, `JointMatrix` and `EulerRotation` set rounding toward zero
// themselves when another mode is in force and put it back. On x86 `Interpolate`, `RotationBasis`,
// `MultiplyByParent` and `JointMatrix` also flush denormal results: they first run in the
// caller's mode and keep that answer where it is the flushed one, else run again with the
// processor flushing for the while (lanes::InVuMode, vu_lanes.h, which clears the processor's
// sticky denormal flag).
//
// A rotation is a unit quaternion (x, y, z vector part, w scalar part). Matrices are row-vector,
// translation in row 3.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title {

class JointMath {
 public:
  struct Interpolation {
    Vec4 rotation;
    float weight0;
    float weight1;
    uint32_t spherical;
  };
  // (result, and what the vector unit's registers hold afterwards).
  struct FoldResult {
    float u, quarter, fraction, turns;
  };
  struct PolynomialResult {
    float s, u8, partial;
  };
  struct SineResult {
    float s, u8, partial, turns;
  };
  struct ArcResult {
    float theta, b, minus_half_pi, turns;
  };
  struct EulerResult {
    Vec4 rotation;
    Vec4 second;
  };

  static float Float(uint32_t bits);
  static float Finite(float x);
  static float Product(float a, float b);
  static float Sum(float a, float b);
  static float Difference(float a, float b);
  static float MultiplyAdd(float a, float b, float c);
  // A zero gives the largest float of its sign.
  static float Reciprocal(float x);
  // Clamped, not flushed (only the result lane of the vector unit's answer is kept).
  static float ScalarSum(float a, float b);
  static float ScalarDifference(float a, float b);
  static float ScalarProduct(float a, float b);

  // Range reduction to a quarter turn: Polynomial(Fold(x).u) approximates cos(x).
  static FoldResult Fold(float x);
  // sin(2 pi u) for |u| up to 0.25.
  static PolynomialResult Polynomial(float u);
  // sin(x) as cos(x - 1.5707958).
  static SineResult Sine(float x);
  // An arc-cosine for x in [-1, 1]: exact at -1, 0 and 1, departing between.
  static ArcResult Arc(float x);

  static Interpolation Interpolate(const Vec4& q0, const Vec4& q1, float t);
  // a + t (b - a) in x, y, z as the routine computes it (clamped, unflushed, unfused, caller's
  // rounding); w is 1.
  static Vec4 Lerp(const Vec4& a, const Vec4& b, float t);
  // The Hamilton product a (x) b: b applied first.
  static Vec4 Turn(const Vec4& a, const Vec4& b);

  // The rotation rows of q, each row r scaled by s's lane r when given, each column c divided by
  // k's lane c (a zero divides by the largest float's reciprocal: the column takes the largest).
  static std::array<Vec4, 3> RotationBasis(const Vec4& q, const Vec4& k, const std::optional<Vec4>& s);
  // A times P, with [3][3] set to 1.
  static Mat4 MultiplyByParent(const Mat4& a, const Mat4& p);
  // RotationBasis(q, k, s)'s rows with `place` as row 3, times P: bit for bit the two calls one
  // after the other, in one call (one check of the caller's mode for both).
  static Mat4 JointMatrix(const Vec4& q, const Vec4& k, const std::optional<Vec4>& s,
                          const Vec4& place, const Mat4& p);
  // Euler angles blended from A to B by t = B.w turned into the rotation z (x) y (x) x, and the
  // second vector blended from C to D (w 1).
  static EulerResult EulerRotation(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& d);
};

namespace joint_testing {
// The forms of Interpolate, RotationBasis, MultiplyByParent and JointMatrix, each run by the
// tests here:
// kFused (the processor's FMA with its flush-to-zero, chosen where the processor has both),
// kFlushing (flush-to-zero, the fused step through double precision: x86 without FMA) and
// kNormalising (every step normalised: processors whose results the scope cannot have flushed).
enum class Form { kNormalising, kFlushing, kFused };
// The forms this processor runs, kNormalising first.
std::vector<Form> Forms();
JointMath::Interpolation Interpolate(Form form, const Vec4& q0, const Vec4& q1, float t);
std::array<Vec4, 3> RotationBasis(Form form, const Vec4& q, const Vec4& k,
                                  const std::optional<Vec4>& s);
Mat4 MultiplyByParent(Form form, const Mat4& a, const Mat4& p);
Mat4 JointMatrix(Form form, const Vec4& q, const Vec4& k, const std::optional<Vec4>& s,
                 const Vec4& place, const Mat4& p);
}  // namespace joint_testing

}  // namespace title
