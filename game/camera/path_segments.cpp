// One segment of a path: the basis, weights, points, derivatives, chord lengths and the
// forward-difference table.
#include "game/camera/paths.h"
#include "game/core/math/matrix.h"

namespace {

// The basis as stored: not exactly the thirds and sixths.
alignas(16) const u32 kBasisBits[16] = {
    0xBE2AAAA6u, 0x3EFFFFF9u, 0xBEFFFFF9u, 0x3E2AAAA6u,  // t³
    0x3EFFFFF9u, 0xBF7FFFF9u, 0x3EFFFFF9u, 0u,           // t²
    0xBEFFFFF9u, 0u,          0x3EFFFFF9u, 0u,           // t
    0x3E2AAAA6u, 0x3F2AAAA6u, 0x3E2AAAA6u, 0u,           // 1
};

// PathLengthIn and PathShareAtDistance both step by this, so lengths and distances are measured
// along the same chords.
constexpr gm::FloatConstant kSampleStep{0x3C23D70Au};  // 0.01
constexpr gm::FloatConstant kSixth{0x3E2AAAABu};       // 0.16666667

// A segment is shaped by four consecutive points starting at its own index, so points up to
// segment + 3 must exist; no bound is tested here.
const Vector4* SegmentPoints(const LayoutPath* path, s32 segment) {
  return GuestPointer<const Vector4>(path->points) + segment;
}

f32 Chord(const Vector4* a, const Vector4* b) { return gm::Sqrt(gm::DistanceSquared3(a, b)); }

}  // namespace

const Matrix4x4* PathBasis() { return reinterpret_cast<const Matrix4x4*>(kBasisBits); }

// These are uniform cubic B-spline weights: at t = 0 they are about 1/6, 2/3, 1/6 and 0, so the
// curve generally passes near its points and not through them.
void PathWeightsAt(Vector4* out, f32 t) {
  const f32 t2 = t * t;
  const Vector4 powers{t2 * t, t2, t, 1.0f};
  MultiplyMatrixByVector(PathBasis(), &powers, out);
}

void PathSegmentPoint(const LayoutPath* path, s32 segment, f32 t, Vector4* out) {
  Vector4 w;
  PathWeightsAt(&w, t);
  const f32* p = &SegmentPoints(path, segment)->x;
  f32 r[4];
  for (int c = 0; c < 4; ++c) {
    r[c] = ((w.x * p[c] + w.y * p[4 + c]) + w.z * p[8 + c]) + w.w * p[12 + c];
  }
  *out = Vector4{r[0], r[1], r[2], r[3]};
}

// Uses the derivatives of the weights, which sum to zero. At t = 0 they are -0.5, 0, 0.5 and 0,
// giving half the vector from the first point to the third. The result is not normalised.
void PathDerivative(const LayoutPath* path, Vector4* out, s32 segment, f32 t) {
  const f32 t2 = t * t;
  const f32 half = t2 * 0.5f;
  const f32 d[4] = {(t - half) - 0.5f, (t2 + half) - 2.0f * t, (t - (t2 + half)) + 0.5f, half};
  const f32* p = &SegmentPoints(path, segment)->x;
  f32 r[3];
  for (int c = 0; c < 3; ++c) {
    r[c] = ((d[0] * p[c] + d[1] * p[4 + c]) + d[2] * p[8 + c]) + d[3] * p[12 + c];
  }
  *out = Vector4{r[0], r[1], r[2], 1.0f};
}

void PathDirectionIn(const LayoutPath* path, Vector4* out, s32 segment, f32 t) {
  PathDerivative(path, out, segment, t);
  const f32 q = gm::LengthSquared3(out);
  // A derivative too short to normalise, as when the points coincide, gives a zero direction, so
  // callers can't count on unit length.
  if (q > gm::kNormaliseEps) {
    const f32 scale = 1.0f / gm::Sqrt(q);
    out->x *= scale;
    out->y *= scale;
    out->z *= scale;
  } else {
    out->x = out->y = out->z = 0.0f;
  }
}

f32 PathLengthIn(const LayoutPath* path, s32 segment, f32 t) {
  const f32 step = kSampleStep;
  if (t < 0.0f || t < step) return 0.0f;
  Vector4 previous;
  PathSegmentPoint(path, segment, 0.0f, &previous);
  f32 sum = 0.0f;
  for (f32 u = step; u <= t; u += step) {
    Vector4 p;
    PathSegmentPoint(path, segment, u, &p);
    sum += Chord(&p, &previous);
    previous = p;
  }
  return sum;
}

// Returns the first step at which the summed chords reach the distance, so the answer is rounded
// up to a step and a distance of 0 gives 0.01. A segment shorter than the distance gives 1.
f32 PathShareAtDistance(const LayoutPath* path, Vector4* out, s32 segment, f32 distance) {
  const f32 step = kSampleStep;
  PathSegmentPoint(path, segment, 0.0f, out);
  f32 sum = 0.0f;
  f32 t = step;
  Vector4 p;
  do {
    PathSegmentPoint(path, segment, t, &p);
    sum += Chord(&p, out);
    if (sum >= distance) break;
    *out = p;
    t += step;
  } while (t <= 1.0f);
  if (t < 1.0f) return t;
  *out = p;
  return 1.0f;
}

// Turns the four points into cubic coefficients a, b and k, then stores the value at t = 0 and its
// first, second and third differences for step h. For t² with h = 0.5 the rows are 0, 0.25, 0.5,
// 0. The scan must advance t by this same h.
void ForwardDifferences(const Vector4* points, Matrix4x4* table, f32 h) {
  const f32 sixth = kSixth;
  const f32 h2 = h * h;
  const f32 h3 = h2 * h;
  const f32* p = &points->x;
  f32* m = table->m;
  for (int c = 0; c < 3; ++c) {
    const f32 p0 = p[c], p1 = p[4 + c], p2 = p[8 + c], p3 = p[12 + c];
    const f32 a = (((-p0 + 3.0f * p1) - 3.0f * p2) + p3) * sixth;
    const f32 b = ((3.0f * p0 - 6.0f * p1) + 3.0f * p2) * sixth;
    const f32 k = (-3.0f * p0 + 3.0f * p2) * sixth;
    m[c] = ((p0 + 4.0f * p1) + p2) * sixth;
    m[4 + c] = (k * h + b * h2) + a * h3;
    m[8 + c] = 6.0f * a * h3 + 2.0f * b * h2;
    m[12 + c] = 6.0f * a * h3;
  }
  // The w entries are not differences and StepForwardDifferences leaves them alone, so each
  // scanned sample carries the second point's w.
  m[3] = points[1].w;
  m[7] = 1.0f;
  m[11] = 1.0f;
  m[15] = points[2].w;
}

void TransformVectorByRows(const Matrix4x4* m, const Vector4* v, Vector4* out) {
  // The input is copied first, so out may be the same vector as v. Its w scales the fourth row,
  // while the result's w is set to 1.
  const Vector4 in = *v;
  const f32* r = m->m;
  f32 o[3];
  for (int c = 0; c < 3; ++c) {
    o[c] = ((in.x * r[c] + in.y * r[4 + c]) + in.z * r[8 + c]) + in.w * r[12 + c];
  }
  *out = Vector4{o[0], o[1], o[2], 1.0f};
}
