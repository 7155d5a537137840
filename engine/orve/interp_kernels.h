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
static_assert(sizeof(ReprojectConstants) == 16 * sizeof(float));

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

// The cofactor inverse's determinant and unscaled entries (each to be multiplied by 1 / det), for
// T = double (the plain form) and for vectors of doubles (lane by lane, the same operations).
template <class T>
[[gnu::always_inline]] inline void InverseParts(const T* m, T& det, T* r) {
  const T a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
  const T a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
  const T a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
  const T a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];
  // 2x2 minors of rows 0-1 and of rows 2-3.
  const T s0 = a00 * a11 - a01 * a10, s1 = a00 * a12 - a02 * a10;
  const T s2 = a00 * a13 - a03 * a10, s3 = a01 * a12 - a02 * a11;
  const T s4 = a01 * a13 - a03 * a11, s5 = a02 * a13 - a03 * a12;
  const T c5 = a22 * a33 - a23 * a32, c4 = a21 * a33 - a23 * a31;
  const T c3 = a21 * a32 - a22 * a31, c2 = a20 * a33 - a23 * a30;
  const T c1 = a20 * a32 - a22 * a30, c0 = a20 * a31 - a21 * a30;
  det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  r[0] = a11 * c5 - a12 * c4 + a13 * c3, r[1] = -a01 * c5 + a02 * c4 - a03 * c3;
  r[2] = a31 * s5 - a32 * s4 + a33 * s3, r[3] = -a21 * s5 + a22 * s4 - a23 * s3;
  r[4] = -a10 * c5 + a12 * c2 - a13 * c1, r[5] = a00 * c5 - a02 * c2 + a03 * c1;
  r[6] = -a30 * s5 + a32 * s2 - a33 * s1, r[7] = a20 * s5 - a22 * s2 + a23 * s1;
  r[8] = a10 * c4 - a11 * c2 + a13 * c0, r[9] = -a00 * c4 + a01 * c2 - a03 * c0;
  r[10] = a30 * s4 - a31 * s2 + a33 * s0, r[11] = -a20 * s4 + a21 * s2 - a23 * s0;
  r[12] = -a10 * c3 + a11 * c1 - a12 * c0, r[13] = a00 * c3 - a01 * c1 + a02 * c0;
  r[14] = -a30 * s3 + a31 * s1 - a32 * s0, r[15] = a20 * s3 - a21 * s1 + a22 * s0;
}

// A rigid placement's maths: the matched older draw's and the newer draw's matrices (model to
// world then model to screen, 2 x 16 floats row-major) in, the blended model-to-world matrix `f`
// and the re-projection constants `k` out (FoldPlain's of the model-to-blended-screen matrix,
// with the picture's origin and scale). `f` is written from kUnprojectable on, `k` for kPlaced
// only, `turn` (the turn between the two rotations as the cosine of its half, TurnArgOfDot; its
// radians by TurnOfArg) for all but kUndecomposable. A placement may
// bring one of the older draws it carries (`carried_screen` its model-to-screen matrix, else
// null): for kPlaced, `carried_k` and `carried_ok` are then what a CarryLane of it and `f` gives.
enum class PlaceOutcome : uint8_t { kUndecomposable, kSnapped, kUnprojectable, kPlaced };
struct PlaceLane {
  const float* older;
  const float* newer;
  double* f;
  ReprojectConstants* k;
  const float* carried_screen = nullptr;  // the first carried draw's, or null
  ReprojectConstants* carried_k = nullptr;
  bool* carried_ok = nullptr;
};
constexpr int kPlaceLanes = 16;  // placements a batch holds at most
struct PlaceParams {
  double t;                         // the blend's fraction
  double snap_angle;                // in degrees
  const double* vp;                 // the blended view-projection
  float origin_x, origin_y, scale;  // as the re-projection's
};
using PlaceFn = void (*)(const PlaceLane* lanes, int n, const PlaceParams& p, double* turn,
                         PlaceOutcome* outcome);
// A carried draw: the older draw's model-to-screen matrix (16 floats) and its placement's `f`;
// out, the draw's re-projection constants `k` (those of its model-to-blended-screen matrix)
// unless the screen matrix has no inverse (`ok` false, `k` then holds nothing to use). Of the
// parameters it takes `vp` and the fold's.
struct CarryLane {
  const float* screen;
  const double* f;
  ReprojectConstants* k;
};
using CarryFn = void (*)(const CarryLane* lanes, int n, const PlaceParams& p, bool* ok);

// The per-vertex kernels (interp_vertices.cpp), each in a plain form and the form this CPU runs.
// Re-projects `count` vertices into `out` (screen pixels less the origin, depth clamped at 0, s, t
// and q divided by w unless q is 0). False at the first vertex whose w is not above 1e-6 or is
// infinite; `out` then holds partial results.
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

// A run of per-vertex work, in order: rigid draws re-projected (`k` set: the constants the draw
// is re-projected with) and vertex runs blended with their older runs of the same length (`k`
// null, `older` set).
struct VertexJob {
  const orve_draw_vertex* in;
  const orve_draw_vertex* older;
  const ReprojectConstants* k;
  uint64_t* start;  // out: where its vertices start, or kJobFailed
  uint32_t count;
};
constexpr uint64_t kJobFailed = ~0ull - 1;
struct VertexParams {
  float origin_x, origin_y, scale;  // as the re-projection's
  double t;                         // the blend's fraction
  double jump_limit;                // a run with a vertex moving further jumps
};
// Does the jobs one after another: each done one writes its vertices after those of the jobs done
// before it, from `out` on, and its start there, counted from `first`. A draw whose w fails, or a
// run that jumps (one vertex moving more than twice the run's mean step plus 4, or beyond the
// limit), writes none that count (its partial results lie where the next job's go) and gets
// kJobFailed. Returns the vertices written.
using MoveFn = uint64_t (*)(const VertexJob* jobs, uint32_t n, const VertexParams& p,
                            orve_draw_vertex* out, uint64_t first);
MoveFn FastMove();  // null where the CPU has no form of its own

struct InterpKernels {
  // Row-major 4x4 products and inverses, as SceneInterpolator::Multiply4 and Invert4.
  void (*multiply4)(const double* a, const double* b, double* out);
  bool (*invert4)(const double* m, double* out);
  // Translation, rotation quaternion and scale of a row-major transform, as
  // SceneInterpolator::DecomposeTrs; when it returns false the outputs hold nothing to use.
  bool (*decompose)(const double* m, double* t, double* q, double* s);
  ReprojectFn reproject;
  // Whole batches of placements and of carried draws; null: PlaceSteps and CarrySteps through
  // the kernels above.
  PlaceFn place;
  CarryFn carry;
  // A rigid draw's constants, its constants and re-projection in one (null: `fold`, then
  // `reproject`), and a vertex run's blend.
  FoldFn fold;
  ReprojectDrawFn reproject_draw;
  BlendFn blend;
  // A run of per-vertex jobs; null: MoveSteps through the kernels above.
  MoveFn move;
};

// The per-vertex jobs' plain form: one by one through the given kernels' re-projection and blend
// (interp_vertices.cpp).
uint64_t MoveSteps(const InterpKernels& k, const VertexJob* jobs, uint32_t n,
                   const VertexParams& p, orve_draw_vertex* out, uint64_t first);

// The placements' and carried draws' plain forms: step by step across the batch through the
// given kernels' products, inverses, decompositions and fold (interp_place.cpp).
void PlaceSteps(const InterpKernels& k, const PlaceLane* lanes, int n, const PlaceParams& p,
                double* turn, PlaceOutcome* outcome);
void CarrySteps(const InterpKernels& k, const CarryLane* lanes, int n, const PlaceParams& p,
                bool* ok);
// Whether the AVX-512 forms (lanes, re-projection, blends, vertex jobs) are chosen: the CPU has
// AVX-512 F, DQ and VL, and QR_ORVE_AVX512 does not begin with "0" (which keeps the AVX2 forms).
// The tests compare these forms with the plain ones wherever the CPU has them (interp_lanes.cpp).
bool Avx512Chosen();
// Their lanes forms, eight lanes of AVX-512 or four of AVX2, each lane the plain form's operations
// in order; null where the CPU lacks the instructions, and the AVX-512 ones unless Avx512Chosen
// (interp_lanes.cpp).
PlaceFn Avx512Place();
CarryFn Avx512Carry();
PlaceFn Avx2Place();
CarryFn Avx2Carry();

// Every form of SceneInterpolator::Multiply4 this CPU runs, the baseline one (the library's fma)
// first, for the tests (interp_math.cpp).
std::vector<void (*)(const double* a, const double* b, double* out)> Multiply4Forms();
// Every form of each per-vertex kernel this CPU runs, the plain one first (for the tests).
std::vector<ReprojectFn> ReprojectForms();
std::vector<FoldFn> FoldForms();
std::vector<ReprojectDrawFn> ReprojectDrawForms();
std::vector<BlendFn> BlendForms();
std::vector<MoveFn> MoveForms();  // the plain one: MoveSteps through PlainInterpKernels()

const InterpKernels& PlainInterpKernels();
const InterpKernels& FastInterpKernels();  // the vector forms this CPU runs, else the plain ones

}  // namespace orvo::orve
