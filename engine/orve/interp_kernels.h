// The scene interpolator's inner loops in two forms: plain C++, and vector instructions chosen once
// for this CPU. Both give the same bits: each value goes through the same IEEE operations in the
// same order (no step is fused that the plain form does not fuse); the vector form only runs
// several of them at once. Pure functions; thread-safe.
#pragma once

#include <cstdint>

#include "engine/orve/draw.h"

namespace orvo::orve {

// Per-draw re-projection constants, folded once in double precision: for X / k, Y / k, z and w the
// factors of a vertex's x, y and z and the constant term.
struct ReprojectConstants {
  float x[4], y[4], z[4], w[4];
};

struct InterpKernels {
  // Row-major 4x4 products and inverses, as SceneInterpolator::Multiply4 and Invert4.
  void (*multiply4)(const double* a, const double* b, double* out);
  bool (*invert4)(const double* m, double* out);
  // Translation, rotation quaternion and scale of a row-major transform, as
  // SceneInterpolator::DecomposeTrs; the outputs are unspecified when it returns false.
  bool (*decompose)(const double* m, double* t, double* q, double* s);
  // Re-projects `count` vertices into `out` (screen pixels less the origin, depth clamped at 0, s,
  // t and q divided by w unless q is 0). False at the first vertex whose w is not above 1e-6 or is
  // infinite; `out` then holds partial results.
  bool (*reproject)(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k,
                    float origin_x, float origin_y, orve_draw_vertex* out);
};

const InterpKernels& PlainInterpKernels();
const InterpKernels& FastInterpKernels();  // the vector forms this CPU runs, else the plain ones

}  // namespace orvo::orve
