// The scene interpolator's inner loops in two forms: plain C++, and vector instructions chosen once
// for this CPU. Both give the same bits: each value goes through the same IEEE operations in the
// same order (no step is fused that the plain form does not fuse); the vector form only runs
// several of them at once. Pure functions; thread-safe.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/orve/draw.h"

namespace orvo::orve {

// Per-draw re-projection constants, folded once in double precision: for X / k, Y / k, z and w the
// factors of a vertex's x, y and z and the constant term.
struct ReprojectConstants {
  float x[4], y[4], z[4], w[4];
};

// The decomposition's rotation part shared by both forms: the rows' determinant sign (a mirror
// negates the third row and scale), then the quaternion before normalisation as four numerators
// over four denominators, which one form divides one by one and the other at once.
inline void QuaternionParts(double (&r)[3][3], double* s, double* num, double* den) {
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  if (det < 0.0) {
    s[2] = -s[2];
    for (int j = 0; j < 3; ++j) r[2][j] = -r[2][j];
  }
  const double a00 = r[0][0], a01 = r[0][1], a02 = r[0][2];
  const double a10 = r[1][0], a11 = r[1][1], a12 = r[1][2];
  const double a20 = r[2][0], a21 = r[2][1], a22 = r[2][2];
  const double trace = a00 + a11 + a22;
  int big = 3;  // the entry computed as k / 4
  double k;
  if (trace > 0.0) {
    k = 2.0 * std::sqrt(trace + 1.0);
    num[0] = a12 - a21, num[1] = a20 - a02, num[2] = a01 - a10;
  } else if (a00 > a11 && a00 > a22) {
    k = 2.0 * std::sqrt(1.0 + a00 - a11 - a22);
    big = 0, num[1] = a01 + a10, num[2] = a02 + a20, num[3] = a12 - a21;
  } else if (a11 > a22) {
    k = 2.0 * std::sqrt(1.0 + a11 - a00 - a22);
    big = 1, num[0] = a01 + a10, num[2] = a21 + a12, num[3] = a20 - a02;
  } else {
    k = 2.0 * std::sqrt(1.0 + a22 - a00 - a11);
    big = 2, num[0] = a02 + a20, num[1] = a21 + a12, num[3] = a01 - a10;
  }
  for (int i = 0; i < 4; ++i) den[i] = k;
  num[big] = k;
  den[big] = 4.0;
}

struct InterpKernels {
  // Row-major 4x4 products and inverses, as SceneInterpolator::Multiply4 and Invert4.
  void (*multiply4)(const double* a, const double* b, double* out);
  bool (*invert4)(const double* m, double* out);
  // Translation, rotation quaternion and scale of a row-major transform, as
  // SceneInterpolator::DecomposeTrs; when it returns false the outputs hold nothing to use.
  bool (*decompose)(const double* m, double* t, double* q, double* s);
  // Re-projects `count` vertices into `out` (screen pixels less the origin, depth clamped at 0, s,
  // t and q divided by w unless q is 0). False at the first vertex whose w is not above 1e-6 or is
  // infinite; `out` then holds partial results.
  bool (*reproject)(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k,
                    float origin_x, float origin_y, orve_draw_vertex* out);
};

// The re-projection's plain form and the vector form this CPU runs (interp_vertices.cpp).
using ReprojectFn = bool (*)(const orve_draw_vertex* in, uint32_t count,
                             const ReprojectConstants& k, float origin_x, float origin_y,
                             orve_draw_vertex* out);
bool ReprojectPlain(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k,
                    float origin_x, float origin_y, orve_draw_vertex* out);
ReprojectFn FastReproject();

// A rigid draw's re-projection constants from its row-major model-to-screen matrix `c`, the
// picture's origin and its scale (<= 0 reads as 1), in a plain form and the form this CPU runs.
using FoldFn = void (*)(const double* c, float origin_x, float origin_y, float scale,
                        ReprojectConstants* k);
void FoldPlain(const double* c, float origin_x, float origin_y, float scale, ReprojectConstants* k);
FoldFn FastFold();

// A rigid draw's constants and re-projection in one: FoldPlain, then ReprojectPlain. The form this
// CPU runs keeps the constants in registers; null where it has none (then the fold and the
// re-projection above run one after the other).
using ReprojectDrawFn = bool (*)(const orve_draw_vertex* in, uint32_t count, const double* c,
                                 float origin_x, float origin_y, float scale,
                                 orve_draw_vertex* out);
bool ReprojectDrawPlain(const orve_draw_vertex* in, uint32_t count, const double* c,
                        float origin_x, float origin_y, float scale, orve_draw_vertex* out);
ReprojectDrawFn FastReprojectDraw();

// A vertex run's blend: each vertex of `newer` with x, y and z moved from `older`'s by the
// fraction `t` (in double precision, rounded back to float); the rest as `newer` has it. Returns
// the largest distance along x or y between the two runs' vertices (NaNs left out), in a plain
// form and the form this CPU runs.
using BlendFn = double (*)(const orve_draw_vertex* older, const orve_draw_vertex* newer,
                           uint32_t count, double t, orve_draw_vertex* out);
double BlendPlain(const orve_draw_vertex* older, const orve_draw_vertex* newer, uint32_t count,
                  double t, orve_draw_vertex* out);
BlendFn FastBlend();

// Every form of each per-vertex kernel this CPU runs, the plain one first (for the tests).
std::vector<ReprojectFn> ReprojectForms();
std::vector<FoldFn> FoldForms();
std::vector<ReprojectDrawFn> ReprojectDrawForms();
std::vector<BlendFn> BlendForms();

const InterpKernels& PlainInterpKernels();
const InterpKernels& FastInterpKernels();  // the vector forms this CPU runs, else the plain ones

}  // namespace orvo::orve
