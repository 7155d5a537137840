// The interpolator's maths: 4x4 matrices of doubles (row-major, row vectors, translation in row
// 3), translation/rotation/scale decomposition, quaternion slerp and camera blending.
#include <cmath>
#include <vector>

#include "engine/orve/interp_common.h"
#include "engine/orve/interp_kernels.h"
#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {

using namespace interp;

namespace {

double Dot4(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Scales q to unit length in place. The test is written as a negation so that a NaN length also
// fails it; zero or NaN input becomes the identity rotation (0, 0, 0, 1).
void Normalise4(double* q) {
  double len = std::sqrt(Dot4(q, q));
  if (!(len > 0.0)) {
    q[0] = q[1] = q[2] = 0.0;
    q[3] = 1.0;
    return;
  }
  for (int i = 0; i < 4; ++i) q[i] /= len;
}

}  // namespace

namespace {

// The product, written once and compiled twice: for the baseline CPU (std::fma is the library's
// fma) and for CPUs with FMA instructions. Both round each fused step once, so the results are
// the same bit for bit.
[[gnu::always_inline]] inline void Multiply4Body(const double* a, const double* b, double* out) {
  // Collected in a local first, so out may be the same array as a or b.
  double r[16];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      double acc = 0.0;
      for (int k = 0; k < 4; ++k) acc = std::fma(a[4 * row + k], b[4 * k + col], acc);
      r[4 * row + col] = acc;
    }
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void Multiply4Baseline(const double* a, const double* b, double* out) { Multiply4Body(a, b, out); }
#if defined(__x86_64__)
// The shared body is inlined here under the fma target, so this function may run only on a CPU
// that has passed the check in ChooseMultiply4.
[[gnu::target("fma")]] void Multiply4Fma(const double* a, const double* b, double* out) {
  Multiply4Body(a, b, out);
}
#endif

using Multiply4Fn = void (*)(const double*, const double*, double*);
Multiply4Fn ChooseMultiply4() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) return Multiply4Fma;
#endif
  return Multiply4Baseline;
}

}  // namespace

// The baseline form comes first; the FMA form follows only where this CPU would choose it, so the
// list holds one or two entries.
std::vector<void (*)(const double*, const double*, double*)> Multiply4Forms() {
  std::vector<Multiply4Fn> forms{Multiply4Baseline};
  if (ChooseMultiply4() != Multiply4Baseline) forms.push_back(ChooseMultiply4());
  return forms;
}

void SceneInterpolator::Multiply4(const double* a, const double* b, double* out) {
  // Chosen once, on the first call, and kept for the life of the process.
  static const Multiply4Fn multiply = ChooseMultiply4();
  multiply(a, b, out);
}

bool SceneInterpolator::Invert4(const double* m, double* out) {
  double det, r[16];
  InverseParts(m, det, r);
  const double ad = std::fabs(det);
  // The determinant grows with the cube of a uniform scale: at scale 1e-11 it is 1e-33 and the
  // matrix is refused. NaN and infinity are refused too, and out is left unwritten on failure.
  if (!std::isfinite(ad) || ad < 1e-30) return false;
  const double inv = 1.0 / det;
  for (int i = 0; i < 16; ++i) out[i] = r[i] * inv;
  return true;
}

// With row vectors, the length of each of the first three rows is that axis's scale, and dividing
// it out leaves the rotation. Shear has no place in the result. On false, t and part of s may
// already be written.
bool SceneInterpolator::DecomposeTrs(const double* m, double* t, double* q, double* s) {
  t[0] = m[12];
  t[1] = m[13];
  t[2] = m[14];
  double r[3][3];
  for (int i = 0; i < 3; ++i) {
    const double* row = m + 4 * i;
    s[i] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    if (!(s[i] > 1e-12) || !std::isfinite(s[i])) return false;
    for (int j = 0; j < 3; ++j) r[i][j] = row[j] / s[i];
  }
  double num[4], den[4];
  QuaternionParts(r, s, num, den);
  for (int i = 0; i < 4; ++i) q[i] = num[i] / den[i];
  Normalise4(q);
  return true;
}

// Builds scale, then rotation, then translation; q must be of unit length. A quarter turn about z,
// q = (0, 0, 0.7071, 0.7071), with s[0] = 2 gives a first row of (0, 2, 0).
void SceneInterpolator::ComposeTrs(const double* t, const double* q, const double* s,
                                   double* out) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = s[0] * (1 - 2 * (y * y + z * z));
  out[1] = s[0] * 2 * (x * y + z * w);
  out[2] = s[0] * 2 * (x * z - y * w);
  out[3] = 0;
  out[4] = s[1] * 2 * (x * y - z * w);
  out[5] = s[1] * (1 - 2 * (x * x + z * z));
  out[6] = s[1] * 2 * (y * z + x * w);
  out[7] = 0;
  out[8] = s[2] * 2 * (x * z + y * w);
  out[9] = s[2] * 2 * (y * z - x * w);
  out[10] = s[2] * (1 - 2 * (x * x + y * y));
  out[11] = 0;
  out[12] = t[0];
  out[13] = t[1];
  out[14] = t[2];
  out[15] = 1;
}

void SceneInterpolator::Slerp(const double* q0, const double* q1, double t, double* out) {
  double b[4] = {q1[0], q1[1], q1[2], q1[3]};
  double d = Dot4(q0, b);
  // q and -q are the same rotation, so flipping one end makes the blend take the shorter way
  // round.
  if (d < 0.0) {
    for (double& v : b) v = -v;
    d = -d;
  }
  double w0, w1;
  // Near-equal rotations would divide by a sine close to zero, so they are blended linearly and
  // the final normalise restores unit length.
  if (d > 0.9995) {
    w0 = 1.0 - t;
    w1 = t;
  } else {
    double theta = std::acos(std::fmin(d, 1.0));
    double st = std::sin(theta);
    // At theta = 45 degrees and t = 0.5, both weights are 0.3827 / 0.7071 = 0.541.
    w0 = std::sin((1.0 - t) * theta) / st;
    w1 = std::sin(t * theta) / st;
  }
  for (int i = 0; i < 4; ++i) out[i] = w0 * q0[i] + w1 * b[i];
  Normalise4(out);
}

double SceneInterpolator::AngleDegrees(const double* q0, const double* q1) {
  return AngleDegreesOfDot(Dot4(q0, q1));
}

double SceneInterpolator::TurnArg(const double* q0, const double* q1) {
  return TurnArgOfDot(Dot4(q0, q1));
}

bool SceneInterpolator::InterpolateCamera(const InterpCamera& from, const InterpCamera& to,
                                          double t, const Options& options, double* view,
                                          double* projection, bool* snapped) {
  if (snapped != nullptr) *snapped = false;
  if (!from.valid || !to.valid) return false;
  double view_from[16], view_to[16], world_from[16], world_to[16];
  ToDoubles(from.view, view_from);
  ToDoubles(to.view, view_to);
  // Blending is done on the inverted views, where row 3 is the camera's world position. A view
  // matrix's own translation is mixed with its rotation, so blending that would bend the camera's
  // path.
  if (!Invert4(view_from, world_from) || !Invert4(view_to, world_to)) return false;
  double tf[3], qf[4], sf[3], tt[3], qt[4], st[3];
  if (!DecomposeTrs(world_from, tf, qf, sf) || !DecomposeTrs(world_to, tt, qt, st)) return false;
  const double move = std::sqrt((tt[0] - tf[0]) * (tt[0] - tf[0]) +
                                (tt[1] - tf[1]) * (tt[1] - tf[1]) +
                                (tt[2] - tf[2]) * (tt[2] - tf[2]));
  // A cut or a large jump takes the newer camera whole, whatever t is, and still counts as
  // success. Values exactly at a limit are blended.
  if (move > options.camera_snap_distance || AngleDegrees(qf, qt) > options.camera_snap_angle) {
    if (snapped != nullptr) *snapped = true;
    ToDoubles(to.view, view);
    ToDoubles(to.projection, projection);
    return true;
  }
  double tr[3], sc[3], q[4], world[16];
  for (int i = 0; i < 3; ++i) {
    tr[i] = tf[i] + (tt[i] - tf[i]) * t;
    sc[i] = sf[i] + (st[i] - sf[i]) * t;
  }
  Slerp(qf, qt, t, q);
  ComposeTrs(tr, q, sc, world);
  // On failure neither view nor projection has been written.
  if (!Invert4(world, view)) return false;
  for (int i = 0; i < 16; ++i) {
    const double p0 = from.projection[i], p1 = to.projection[i];
    // Blended element by element; an element equal in both cameras keeps its exact value.
    projection[i] = p0 + (p1 - p0) * t;
  }
  return true;
}

}  // namespace orvo::orve
