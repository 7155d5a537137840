/*
 * Copies operands out of guest memory, computes boxes, scalar maths and joint transforms on the
 * host copies, and writes the results back at the end. The joint entries share one path: leave if
 * stubbed, load, compute through JointMath, store, and in some cases hand the operands to the
 * repeat census. One process-wide MathState, reached through S(), holds the switches read from the
 * environment and the ray, collision and particle-view records that the accessors hand out. Where
 * calls are counted, that happens before the stub and range checks, so the counts include calls
 * that wrote nothing.
 */
#include "hle/math/math_imports.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/base/env.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "hle/diag/prof.h"
#include "hle/gfx/scene_options.h"
#include "engine/base/notice.h"
#include "hle/math/math_state.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

using title::JointMath;
using title::Mat4;
using title::Vec4;

// The separate read flags are needed because "nothing set" is a valid outcome of reading the
// environment, so the values alone can't tell whether that has happened.
struct MathState {
  bool stubs_read = false;
  math::Stubs stubs;
  bool bbox_diag_read = false;
  std::string bbox_diag;
  math::RayRecords rays;
  math::CollisionRecords collision;
  math::ParticleViewRecords particle_views;
};

MathState& S() {
  static MathState state;
  return state;
}

using math::LoadGuest;
using math::StoreGuest;

using Seam = prof::SeamScope;

bool JointsStubbed() { return math::StubSwitches().joints; }

void Count(gfx::SeamCall call) { ++gfx::g_seamCalls[call]; }

// The vector unit's sine polynomial of one lane: the cosine of u.
float CosineLane(float u) {
  // The callers pass a non-negative u; the factor is negative, so nv is non-negative too and the
  // truncation below acts as a floor.
  const float v = u * title::BitsFloat(0xBE22F987u);
  const float nv = -v;
  // Truncation to a 32-bit integer; out of range (or NaN) gives the integer indefinite.
  const int32_t n = (nv > -2147483648.0f && nv < 2147483648.0f) ? int32_t(nv) : INT32_MIN;
  // f is the fraction of nv: nv = 2.75 gives n = 2, r = -2 and f = 0.75. The next line folds it
  // into z from -0.25 to 0.25, here |0.25| - 0.25 = 0; f = 0 gives 0.25 and f = 0.5 gives -0.25.
  const float r = -float(n);
  const float f = r - v;
  const float z = std::fabs(f + -0.5f) + -0.25f;
  const float z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
  // An odd polynomial in z, summed in the order z^3, z^7, z^5, z, z^9. Each step rounds, so
  // reordering the terms or splitting a fused multiply-add can change the last bits.
  float p = (z * title::BitsFloat(0xC2255DE0u)) * z2;
  const float q = (z * title::BitsFloat(0xC2992661u)) * z2;
  p = std::fmaf(z4, q, p);
  p = std::fmaf(z4, z * title::BitsFloat(0x42A33457u), p);
  p = std::fmaf(title::BitsFloat(0x40C90FDAu), z, p);
  p = std::fmaf(z8, z * title::BitsFloat(0x421ED7B7u), p);
  return p;
}

Mat4 Identity() { return title::MathLibrary::EvaluateIdentity(); }

}  // namespace

namespace math {

// Names are found by substring, so "joints,rays" raises two switches and no separator is required.
// Later changes to the environment go unnoticed until ResetForTesting.
const Stubs& StubSwitches() {
  MathState& s = S();
  if (!s.stubs_read) {
    s.stubs_read = true;
    const std::string value = orvo::env::Text("QR_MATH_STUB").value_or("");
    s.stubs.collision = value.find("collision") != std::string::npos;
    s.stubs.rays = value.find("rays") != std::string::npos;
    s.stubs.joints = value.find("joints") != std::string::npos;
  }
  return s.stubs;
}

RayRecords& Rays() { return S().rays; }
CollisionRecords& Collision() { return S().collision; }
ParticleViewRecords& ParticleViews() { return S().particle_views; }

// Also drops the ray, collision and particle-view records, so a paired call begun before the reset
// can't be finished after it.
void ResetForTesting() { S() = MathState{}; }

}  // namespace math

// The count is taken as signed, so 0 and values from 0x80000000 up write nothing. The box starts
// as the first point twice, which lets one point give a valid box, and both w lanes keep that
// point's w.
void orve_vu0_points_box(uint32_t points, uint32_t count, uint32_t dst) {
  Seam seam(prof::kSeamBounds);
  const int32_t n = int32_t(count);
  if (n <= 0) return;
  uint8_t* out = GuestRange(dst, 32);
  const uint8_t* in = GuestRange(points, uint64_t(n) * 16);
  if (out == nullptr || in == nullptr) return;
  float box[8];
  std::memcpy(box, in, 16);
  std::memcpy(box + 4, in, 16);
  for (int32_t i = 1; i < n; ++i) {
    float p[4];
    std::memcpy(p, in + 16 * uint64_t(i), 16);
    for (int k = 0; k < 3; ++k) {
      box[k] = std::fmin(box[k], p[k]);
      box[4 + k] = std::fmax(box[4 + k], p[k]);
    }
  }
  box[7] = box[3];
  std::memcpy(out, box, sizeof box);
}

// Only x, y and z of the two corners are written; the words at dst + 12 and dst + 28 keep what
// they held.
void orve_vu0_triangle_bounds(uint32_t dst, uint32_t p0, uint32_t p1, uint32_t p2) {
  Seam seam(prof::kSeamBounds);
  Count(gfx::kTriangleBounds);
  uint8_t* out = GuestRange(dst, 32);
  Vec4 a, b, c;
  if (out == nullptr || !LoadGuest(p0, a) || !LoadGuest(p1, b) || !LoadGuest(p2, c)) return;
  for (int k = 0; k < 3; ++k) {
    const float lo = std::fmin(std::fmin(a[k], b[k]), c[k]);
    const float hi = std::fmax(std::fmax(a[k], b[k]), c[k]);
    std::memcpy(out + 4 * k, &lo, 4);
    std::memcpy(out + 16 + 4 * k, &hi, 4);
  }
}

void orve_vu0_get_bbox(uint32_t points, uint32_t count, uint32_t dst, uint32_t matrix) {
  Seam seam(prof::kSeamBounds);
  Count(gfx::kGetBbox);
  const int32_t n = int32_t(count);
  if (n > 0) gfx::g_seamCalls[gfx::kBboxPoints] += uint32_t(n);
  uint8_t* out = GuestRange(dst, 32);
  Mat4 m;
  if (n <= 0 || out == nullptr || !LoadGuest(matrix, m)) return;
  const uint8_t* in = GuestRange(points, uint64_t(n) * 16);
  if (in == nullptr) return;
  float box[8];
  for (int32_t i = 0; i < n; ++i) {
    float p[4], t[4];
    std::memcpy(p, in + 16 * uint64_t(i), 16);
    // Row-vector product with the translation in row 3, scaled by the point's own w. There is no
    // divide by the resulting w, and the brackets fix the order of rounding.
    for (int c = 0; c < 4; ++c) t[c] = ((p[0] * m[0][c] + p[1] * m[1][c]) + p[2] * m[2][c]) + p[3] * m[3][c];
    if (i == 0) {
      for (int k = 0; k < 3; ++k) box[k] = box[4 + k] = t[k];
      // Both w lanes come from the first transformed point; later points change only x, y and z.
      box[3] = box[7] = t[3];
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      box[k] = std::fmin(box[k], t[k]);
      box[4 + k] = std::fmax(box[4 + k], t[k]);
    }
  }
  std::memcpy(out, box, sizeof box);
  if (gfx::g_repeatCensus) {
    gfx::NoteRepeatWords(gfx::kGetBbox, &m, sizeof m, in, uint64_t(n) * 16, &count, 4);
  }
  MathState& s = S();
  if (!s.bbox_diag_read) {
    s.bbox_diag_read = true;
    s.bbox_diag = orvo::env::Text("QR_DIAG_BBOX").value_or("");
  }
  // The cheap test for "0x" spares the formatting when no address is listed. An address matches
  // only with eight digits, all upper or all lower case, such as 0x0012ABCD or 0x0012abcd.
  if (s.bbox_diag.find("0x") != std::string::npos) {
    char upper[16], lower[16];
    std::snprintf(upper, sizeof upper, "0x%08X", points);
    std::snprintf(lower, sizeof lower, "0x%08x", points);
    if (s.bbox_diag.find(upper) != std::string::npos || s.bbox_diag.find(lower) != std::string::npos) {
      orvo::notice::Diag("qr.math",
                         "get_bbox blob 0x%08X n %d matrix row3 (%.3f %.3f %.3f) -> box (%.3f %.3f "
                         "%.3f)-(%.3f %.3f %.3f)",
                         points, n, m[3][0], m[3][1], m[3][2], box[0], box[1], box[2], box[4], box[5],
                         box[6]);
    }
  }
}

void orve_math_sin_cos(uint32_t dst, float a, float b) {
  uint8_t* out = GuestRange(dst, 16);
  if (out == nullptr) return;
  const float shift = title::BitsFloat(0xBFC90FD8u);
  // Sines are cosines of the shifted angle. Cosine is even, so the absolute value loses nothing
  // and gives CosineLane the non-negative input it needs.
  const float v[4] = {CosineLane(std::fabs(a + shift)), CosineLane(std::fabs(a)),
                      CosineLane(std::fabs(b + shift)), CosineLane(std::fabs(b))};
  std::memcpy(out, v, sizeof v);
}

float orve_math_divide_by_square_root(float a, float b) {
  const float r = std::sqrt(std::fabs(b));
  // With b = 0, a = -3 gives the negative largest float instead of an infinity; b = -4 and a = 6
  // give 3. A NaN b fails this test and comes out as NaN.
  if (r == 0.0f) return title::BitsFloat((title::FloatBits(a) & 0x80000000u) | title::kMaxFloatBits);
  return a / r;
}

float orve_math_max(float a, float b) { return title::VuMax(a, b); }
float orve_math_min(float a, float b) { return title::VuMin(a, b); }

void orve_math_slerp_rotations(uint32_t q0, uint32_t q1, float t, uint32_t dst) {
  Seam seam(prof::kSeamJoints);
  if (JointsStubbed()) return;
  Vec4 a, b;
  // Both inputs are copied before the store, so dst may be the address of either one.
  if (!LoadGuest(q0, a) || !LoadGuest(q1, b)) return;
  StoreGuest(dst, JointMath::Interpolate(a, b, t).rotation);
}

void orve_math_euler_rotation(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t dst0,
                              uint32_t dst1) {
  Seam seam(prof::kSeamJoints);
  Count(gfx::kEulerRotation);
  if (JointsStubbed()) return;
  Vec4 in[4];
  if (!LoadGuest(a, in[0]) || !LoadGuest(b, in[1]) || !LoadGuest(c, in[2]) || !LoadGuest(d, in[3])) return;
  const JointMath::EulerResult r = JointMath::EulerRotation(in[0], in[1], in[2], in[3]);
  // The two stores are independent: a dst0 out of range doesn't keep the second result from being
  // written.
  StoreGuest(dst0, r.rotation);
  StoreGuest(dst1, r.second);
  if (gfx::g_repeatCensus) gfx::NoteRepeatWords(gfx::kEulerRotation, in, sizeof in, nullptr, 0, nullptr, 0);
}

void orve_math_turn_rotation(uint32_t source, uint32_t in_out) {
  Seam seam(prof::kSeamJoints);
  if (JointsStubbed()) return;
  Vec4 a, b;
  if (!LoadGuest(source, a) || !LoadGuest(in_out, b)) return;
  StoreGuest(in_out, JointMath::Turn(a, b));
}

void orve_math_lerp(uint32_t a, uint32_t b, float t, uint32_t dst) {
  Seam seam(prof::kSeamJoints);
  Count(gfx::kLerp);
  if (JointsStubbed()) return;
  Vec4 va, vb;
  if (!LoadGuest(a, va) || !LoadGuest(b, vb)) return;
  StoreGuest(dst, JointMath::Lerp(va, vb, t));
  if (gfx::g_repeatCensus) gfx::NoteRepeatWords(gfx::kLerp, &va, 16, &vb, 16, &t, 4);
}

void orve_math_joint_matrix(uint32_t rotation, uint32_t scale, uint32_t axis, uint32_t translation,
                            uint32_t parent, uint32_t dst) {
  Seam seam(prof::kSeamJoints);
  Count(gfx::kJointMatrix);
  if (JointsStubbed()) return;
  // The census record: rotation, scale, axis, translation, parent, then which were given.
  struct {
    // Absent inputs stay zero, and the flags in given tell an absent vector from one that is all
    // zeros.
    Vec4 rotation{}, scale{}, axis{}, translation{};
    Mat4 parent{};
    float given[5] = {};
  } record;
  Mat4 m = Identity();
  Vec4 s{1, 1, 1, 1};
  std::optional<Vec4> row_scale;
  // Scale and axis count only with a rotation. An unreadable rotation ends the call with nothing
  // written, while the other inputs, if unreadable, are treated as absent.
  if (rotation != 0) {
    if (!LoadGuest(rotation, record.rotation)) return;
    record.given[0] = 1.0f;
    if (scale != 0 && LoadGuest(scale, record.scale)) {
      s = record.scale;
      record.given[1] = 1.0f;
    }
    if (axis != 0 && LoadGuest(axis, record.axis)) {
      row_scale = record.axis;
      record.given[2] = 1.0f;
    }
  }
  if (translation != 0 && LoadGuest(translation, record.translation)) {
    // Replaces the whole of row 3, including its w; without a translation the identity's row
    // stays.
    m[3] = record.translation;
    record.given[3] = 1.0f;
  }
  const bool parented = parent != 0 && LoadGuest(parent, record.parent);
  if (parented) record.given[4] = 1.0f;
  // A turned joint under a parent (the common one) takes one call for both steps.
  if (rotation != 0 && parented) {
    m = JointMath::JointMatrix(record.rotation, s, row_scale, m[3], record.parent);
  } else if (rotation != 0) {
    const std::array<Vec4, 3> rows = JointMath::RotationBasis(record.rotation, s, row_scale);
    // Only rows 0 to 2 are replaced, so the translation set above survives.
    for (int r = 0; r < 3; ++r) m[r] = rows[r];
  } else if (parented) {
    m = JointMath::MultiplyByParent(m, record.parent);
  }
  // Reached with all five inputs absent too, in which case dst receives the identity.
  StoreGuest(dst, m);
  if (gfx::g_repeatCensus) {
    gfx::NoteRepeatWords(gfx::kJointMatrix, &record, sizeof record, nullptr, 0, nullptr, 0);
  }
}

void orve_math_multiply_by_parent(uint32_t matrix, uint32_t parent, uint32_t dst) {
  Seam seam(prof::kSeamJoints);
  Count(gfx::kMultiplyByParent);
  if (JointsStubbed()) return;
  Mat4 a, p;
  if (!LoadGuest(matrix, a) || !LoadGuest(parent, p)) return;
  StoreGuest(dst, JointMath::MultiplyByParent(a, p));
  if (gfx::g_repeatCensus) gfx::NoteRepeatWords(gfx::kMultiplyByParent, &a, 64, &p, 64, nullptr, 0);
}

}  // namespace qr
