/*
 * Classifies axis-aligned boxes against sets of planes and builds the matrices that a visible
 * model needs, in scalar steps whose order fixes the rounding. A box is reduced to centre and half
 * extent, the planes are carried into the model's space, and Classify returns two lane masks from
 * which Visibility derives the culled and clip results. The Link from LoadLink has to exist first,
 * since the eye distance and the matrices both come from it. CullingPlanes fills the Frustum from
 * six-plane sets, with separately rounded steps instead of fused ones.
 */
#include "engine/games/slus_20000_zorbi_velkorn/math/culling_math.h"

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/vu_steps.h"

namespace title {
namespace {

using CM = CullingMath;

using vu::Negate;
using vu::TowardZero;
float Abs(float x) { return BitsFloat(FloatBits(x) & 0x7FFFFFFFu); }

// Rows of a plane set: 0..2 the absolute normal, 3..6 the plane.
enum Row { kAbsA, kAbsB, kAbsC, kA, kB, kC, kD };

struct CentreExtent {
  Vec4 centre{};
  Vec4 extent{};
};

// The centre halves each corner before adding, so two large coordinates of one sign do not
// overflow on the way. Min -1 and max 3 give extent 2 and centre 1; lane 3 of both stays zero.
CentreExtent Halves(const CM::Box& box) {
  CentreExtent h;
  for (int k = 0; k < 3; ++k) {
    h.extent[k] = CM::Product(CM::Difference(box.max[k], box.min[k]), 0.5f);
    h.centre[k] = CM::MultiplyAdd(box.max[k], 0.5f, CM::Product(box.min[k], 0.5f));
  }
  return h;
}

// Yields m * base: a row vector taken through the result passes m first, then base.
Mat4 Rows(const Mat4& base, const Mat4& m) {
  Mat4 out;
  for (int r = 0; r < 4; ++r) CM::TransformInto(base, m[r], out[r]);
  return out;
}

// Sets no rounding mode of its own; both callers hold a TowardZero scope around it.
CM::BoxVisibility Visibility(const CM::Frustum& f, const CM::Link& link, const CM::Box& box,
                             const Mat4& m) {
  const CentreExtent h = Halves(box);
  const uint64_t depth = CM::Classify(CM::TransformPlanes(f.depth, m), h.centre, h.extent);
  const uint64_t sides = CM::Classify(CM::TransformPlanes(f.sides, m), h.centre, h.extent);
  CM::BoxVisibility r;
  r.distance = CM::Distance(link.eye, m[3]);
  // Being wholly outside one side plane culls the box, and so does being even partly beyond the
  // far plane (lane 1). The near plane culls only when the whole box is outside it.
  r.clip = CM::AllOut(sides) | (CM::AnyOut(depth) & CM::LaneBit(1));
  r.culled = r.clip | CM::AllOut(depth);
  if (r.culled == 0) {
    const uint64_t clip = CM::Classify(CM::TransformPlanes(f.clip, m), h.centre, h.extent);
    // A surviving box gets a fresh mask, while a culled one keeps the mask computed above. Depth
    // and clip planes share lane bits, so 0x80 can come from lane 0 of either set.
    r.clip = CM::AnyOut(depth) | CM::AnyOut(clip);
  }
  return r;
}

}  // namespace

float CullingMath::Finite(float x) { return VuNormalize(x); }
float CullingMath::Product(float a, float b) { return vu::Product(a, b); }
float CullingMath::Add(float a, float b) { return vu::Sum(a, b); }
float CullingMath::Difference(float a, float b) { return vu::Difference(a, b); }
float CullingMath::MultiplyAdd(float a, float b, float c) { return vu::MultiplyAdd(a, b, c); }

Vec4 CullingMath::Transform(const Mat4& m, const Vec4& v) {
  Vec4 out;
  for (int i = 0; i < 4; ++i) {
    float acc = Product(m[0][i], v[0]);
    acc = MultiplyAdd(m[1][i], v[1], acc);
    acc = MultiplyAdd(m[2][i], v[2], acc);
    out[i] = MultiplyAdd(m[3][i], v[3], acc);
  }
  return out;
}

// The same steps as Transform, written in place. v is read again after out[0] is stored, so out
// must not be the same vector as v, nor a row of m.
void CullingMath::TransformInto(const Mat4& m, const Vec4& v, Vec4& out) {
  for (int i = 0; i < 4; ++i) {
    float acc = Product(m[0][i], v[0]);
    acc = MultiplyAdd(m[1][i], v[1], acc);
    acc = MultiplyAdd(m[2][i], v[2], acc);
    out[i] = MultiplyAdd(m[3][i], v[3], acc);
  }
}

// The eye cannot go through Transform: that adds the translation last, and since each step rounds,
// the low bits could differ.
CullingMath::Link CullingMath::LoadLink(const View& view, const Mat4& a, const Mat4& b) {
  TowardZero mode;
  Link link;
  for (int r = 0; r < 4; ++r) {
    link.clip[r] = Transform(view.clip, a[r]);
    link.screen[r] = Transform(view.screen, a[r]);
  }
  for (int i = 0; i < 4; ++i) {
    // The translation enters first, times 1.0 (a denormal translation reads as zero).
    float acc = Product(b[3][i], 1.0f);
    acc = MultiplyAdd(b[0][i], view.eye[0], acc);
    acc = MultiplyAdd(b[1][i], view.eye[1], acc);
    link.eye[i] = MultiplyAdd(b[2][i], view.eye[2], acc);
  }
  return link;
}

uint32_t CullingMath::Distance(const Vec4& a, const Vec4& b) {
  TowardZero mode;
  const float dx = Difference(a[0], b[0]);
  const float dy = Difference(a[1], b[1]);
  const float dz = Difference(a[2], b[2]);
  // Each square is rounded on its own before the sums; fusing them could change the truncated
  // result.
  const float s = Add(Add(Product(dx, dx), Product(dy, dy)), Product(dz, dz));
  // Saturating first keeps the integer conversion in range. Offsets 3, 4, 0 give 25, and a sum
  // below 1 gives 0.
  if (s >= 2147483648.0f) return 0x7FFFFFFFu;
  return s > 0.0f ? static_cast<uint32_t>(s) : 0u;
}

CullingMath::ModelLoad CullingMath::LoadModel(const Link& link, const Mat4& m) {
  TowardZero mode;
  return ModelLoad{Rows(link.screen, m), Distance(link.eye, m[3])};
}

Mat4 CullingMath::ScreenMatrix(const Link& link, const Mat4& m) {
  TowardZero mode;
  return Rows(link.screen, m);
}

Mat4 CullingMath::ClipMatrix(const Link& link, const Mat4& m) {
  TowardZero mode;
  return Rows(link.clip, m);
}

// Per lane, d is the plane's value at the centre and r the most that the extent can add to or take
// from it, so d + r and d - r stand for the best and worst corners without visiting all eight.
uint64_t CullingMath::Classify(const PlaneColumns& c, const Vec4& center, const Vec4& extent) {
  uint32_t all_out = 0, any_out = 0;
  const auto& p = c.rows;
  for (int i = 0; i < 4; ++i) {
    float r = Product(p[kAbsA][i], extent[0]);
    r = MultiplyAdd(p[kAbsB][i], extent[1], r);
    r = MultiplyAdd(p[kAbsC][i], extent[2], r);
    float d = Product(p[kA][i], center[0]);
    d = MultiplyAdd(p[kB][i], center[1], d);
    d = MultiplyAdd(p[kC][i], center[2], d);
    d = MultiplyAdd(p[kD][i], 1.0f, d);
    // With d = 3 and r = 4 the values are 7 and -1: the box straddles the plane, so its lane is
    // set in any_out only. With d = -5 both are negative and all_out is set too.
    const bool s1 = FloatBits(MultiplyAdd(r, 1.0f, d)) >> 31;
    const bool s2 = FloatBits(MultiplyAdd(Negate(r), 1.0f, d)) >> 31;
    // The sign bits decide: -0 is outside, +0 inside.
    if (s1 && s2) all_out |= LaneBit(i);
    if (s1 || s2) any_out |= LaneBit(i);
  }
  return static_cast<uint64_t>(any_out) << 32 | all_out;
}

// Gives planes that accept a model-space point p exactly as the old ones accept p * m, up to
// rounding, so boxes need no transforming. For a translation of 10 along x, the plane x - 4
// becomes x + 6. Normals are not rescaled, which is harmless because r and d in Classify scale
// together.
CullingMath::PlaneColumns CullingMath::TransformPlanes(const PlaneColumns& c, const Mat4& m) {
  PlaneColumns out;
  const auto& p = c.rows;
  for (int i = 0; i < 4; ++i) {
    const float a = p[kA][i], b = p[kB][i], cc = p[kC][i], d = p[kD][i];
    float n[3];
    for (int k = 0; k < 3; ++k) {
      n[k] = MultiplyAdd(cc, m[k][2], MultiplyAdd(b, m[k][1], Product(a, m[k][0])));
    }
    const float dd = MultiplyAdd(d, 1.0f, MultiplyAdd(cc, m[3][2],
                                                      MultiplyAdd(b, m[3][1], Product(a, m[3][0]))));
    for (int k = 0; k < 3; ++k) {
      out.rows[kA + k][i] = n[k];
      out.rows[kAbsA + k][i] = Abs(n[k]);
    }
    out.rows[kD][i] = dd;
  }
  return out;
}

uint64_t CullingMath::ClassifyAt(const PlaneColumns& c, const Mat4& m, const Vec4& center,
                                 const Vec4& extent) {
  return Classify(TransformPlanes(c, m), center, extent);
}

// Box and planes must already share one space. The two results are merged lane by lane, so a set
// bit does not tell a side plane from a depth plane; f.clip is not consulted.
uint64_t CullingMath::TestBox(const Frustum& f, const Box& box) {
  TowardZero mode;
  const CentreExtent h = Halves(box);
  return Classify(f.sides, h.centre, h.extent) | Classify(f.depth, h.centre, h.extent);
}

CullingMath::BoxVisibility CullingMath::TestBoxAtVisibility(const Frustum& f, const Link& link,
                                                            const Box& box, const Mat4& m) {
  TowardZero mode;
  return Visibility(f, link, box, m);
}

// Matrices are built only when needed: none for a culled box, and the clip matrix only when the
// clip mask is nonzero.
CullingMath::BoxVisibility CullingMath::TestBoxAt(const Frustum& f, const Link& link,
                                                  const Box& box, const Mat4& m) {
  BoxVisibility r = TestBoxAtVisibility(f, link, box, m);
  if (r.culled != 0) return r;
  r.screen = ScreenMatrix(link, m);
  if (r.clip != 0) r.clip_matrix = ClipMatrix(link, m);
  return r;
}

CullingMath::BoxVisibility CullingMath::TestBoxAtReference(const Frustum& f, const Link& link,
                                                           const Box& box, const Mat4& m) {
  TowardZero mode;
  BoxVisibility r = Visibility(f, link, box, m);
  if (r.culled != 0) return r;
  Mat4 screen, clip;
  for (int row = 0; row < 4; ++row) screen[row] = Transform(link.screen, m[row]);
  r.screen = screen;
  if (r.clip != 0) {
    for (int row = 0; row < 4; ++row) clip[row] = Transform(link.clip, m[row]);
    r.clip_matrix = clip;
  }
  return r;
}

// Culling planes: clamped, unflushed, unfused, in the caller's rounding.

CullingPlanes::Plane CullingPlanes::Transform(const Plane& p, const Mat4& m) {
  // Goes the opposite way to TransformPlanes: the plane moves with m. If the rotated normal is (1,
  // 0, 0) and the translation is 10 along x, d = -4 becomes -14.
  const Vec4 n = MathLibrary::EvaluateRotation(m, p).out;
  auto mul = [](float a, float b) {
    // The volatile store forces the product to a rounded float, so the compiler cannot fuse it
    // with the following addition.
    volatile float r = ClampInfNan(a) * ClampInfNan(b);
    return ClampInfNan(r);
  };
  auto add = [](float a, float b) {
    volatile float r = a + b;
    return ClampInfNan(r);
  };
  const float t = add(add(mul(n[0], m[3][0]), mul(n[1], m[3][1])), mul(n[2], m[3][2]));
  volatile float d = ClampInfNan(p[3]) - t;
  return Plane{n[0], n[1], n[2], ClampInfNan(d)};
}

// Writes the normal and its absolute value together, because Classify reads both and expects them
// to agree.
void CullingPlanes::Column(CullingMath::PlaneColumns& columns, const Plane& p, int lane) {
  for (int k = 0; k < 4; ++k) columns.rows[kA + k][lane] = p[k];
  for (int k = 0; k < 3; ++k) columns.rows[kAbsA + k][lane] = Abs(p[k]);
}

CullingMath::PlaneColumns CullingPlanes::Sides(const PlaneSet& set, const Mat4* m) {
  CullingMath::PlaneColumns columns{};
  for (int k = 1; k <= 4; ++k) Column(columns, m ? Transform(set[k], *m) : set[k], k - 1);
  return columns;
}

CullingMath::Frustum CullingPlanes::InChunk(const PlaneSet& primary, const PlaneSet& far,
                                            const Mat4& m) {
  CullingMath::Frustum f{};
  f.sides = Sides(primary, &m);
  Column(f.depth, Transform(primary[0], m), 0);
  // Far has to sit in lane 1, the lane Visibility tests for it. Lanes 2 and 3 stay zero.
  Column(f.depth, Transform(primary[5], m), 1);
  f.clip = Sides(far, &m);
  return f;
}

CullingMath::Frustum CullingPlanes::ThroughPortal(const PlaneSet& primary, const PlaneSet& far,
                                                  const Mat4& m, const PlaneSet& portal) {
  CullingMath::Frustum f{};
  f.sides = Sides(portal, nullptr);
  // The far lane stays all zero. Under rounding toward zero its sums come out as +0, which counts
  // as inside, so it never culls or clips a box.
  Column(f.depth, Transform(primary[0], m), 0);
  f.clip = Sides(far, &m);
  return f;
}

}  // namespace title
