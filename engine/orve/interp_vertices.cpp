// Per-vertex work: rigid draws' vertices re-projected into screen pixels (the per-draw constants,
// and the per-vertex loop in a plain form and a vector form that give the same bits), and vertex
// runs blended vertex by vertex.
#include <algorithm>
#include <cmath>

#include "engine/orve/interp_kernels.h"
#include "engine/orve/scene_interpolator.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo::orve {

bool ReprojectPlain(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k,
                    float ox, float oy, orve_draw_vertex* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const orve_draw_vertex& v = in[i];
    const float w = v.x * k.x[3] + v.y * k.y[3] + v.z * k.z[3] + k.w[3];
    if (!(w > 0.000001f) || std::isinf(w)) return false;
    const float xk = v.x * k.x[0] + v.y * k.y[0] + v.z * k.z[0] + k.w[0];  // X / k
    const float yk = v.x * k.x[1] + v.y * k.y[1] + v.z * k.z[1] + k.w[1];  // Y / k
    const float z = v.x * k.x[2] + v.y * k.y[2] + v.z * k.z[2] + k.w[2];
    const float f = v.q != 0.0f ? 1.0f / w : 1.0f;
    orve_draw_vertex& o = out[i];
    o.x = xk / w - ox;
    o.y = yk / w - oy;
    o.z = std::max(z / w, 0.0f);
    o.s = v.s * f;
    o.t = v.t * f;
    o.colour = v.colour;
    o.q = v.q * f;
  }
  return true;
}

namespace {

#if defined(__x86_64__)

// One vertex per step: the four sums X / k, Y / k, z and w side by side, then one division
// gives X / kw, Y / kw, z / w and 1 / w.
bool ReprojectSse(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k, float ox,
                  float oy, orve_draw_vertex* out) {
  const __m128 kx = _mm_loadu_ps(k.x), ky = _mm_loadu_ps(k.y), kz = _mm_loadu_ps(k.z);
  const __m128 kw = _mm_loadu_ps(k.w);
  const __m128 origin = _mm_setr_ps(ox, oy, 0.0f, 0.0f);
  const __m128 one = _mm_set_ss(1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    const orve_draw_vertex& v = in[i];
    const __m128 sum = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), kx), _mm_mul_ps(_mm_set1_ps(v.y), ky)),
                   _mm_mul_ps(_mm_set1_ps(v.z), kz)),
        kw);
    const __m128 w = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3));
    const float ws = _mm_cvtss_f32(w);
    if (!(ws > 0.000001f) || std::isinf(ws)) return false;
    // [X/k, Y/k, z, 1]: lane 3 of the sum replaced by 1.
    const __m128 top = _mm_shuffle_ps(sum, _mm_shuffle_ps(sum, one, _MM_SHUFFLE(0, 0, 2, 2)),
                                      _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 q = _mm_div_ps(top, w);
    const __m128 moved = _mm_sub_ps(q, origin);
    alignas(16) float r[4];
    _mm_store_ps(r, moved);
    const float f = v.q != 0.0f ? r[3] : 1.0f;
    orve_draw_vertex& o = out[i];
    o.x = r[0];
    o.y = r[1];
    o.z = std::max(r[2], 0.0f);
    o.s = v.s * f;
    o.t = v.t * f;
    o.colour = v.colour;
    o.q = v.q * f;
  }
  return true;
}

#endif

}  // namespace

ReprojectFn FastReproject() {
#if defined(__x86_64__)
  return ReprojectSse;
#else
  return ReprojectPlain;
#endif
}

// Blends a vertex run with its older picture's run of the same length vertex by vertex, unless
// it jumps: one vertex moving much further than the run as a whole, or beyond the limit.
bool SceneInterpolator::BlendRun(const InterpItem& older, const InterpItem& item, double t,
                                 InterpOutput* own) {
  const orve_draw_vertex* pa = older.vertices;
  const orve_draw_vertex* pb = item.vertices;
  double most = 0.0, mean_x = 0.0, mean_y = 0.0;
  for (uint32_t v = 0; v < item.count; ++v) {
    const double dx = static_cast<double>(pb[v].x) - pa[v].x;
    const double dy = static_cast<double>(pb[v].y) - pa[v].y;
    most = std::max({most, std::fabs(dx), std::fabs(dy)});
    mean_x += dx;
    mean_y += dy;
  }
  const double m = std::hypot(mean_x / item.count, mean_y / item.count);
  if (most > options_.run_jump_limit || most > 2.0 * m + 4.0) {
    ++counters_.run_jumps;
    return false;
  }
  const size_t start = vertices_.size();
  vertices_.resize(start + item.count);
  orve_draw_vertex* blended = vertices_.data() + start;
  for (uint32_t v = 0; v < item.count; ++v) {
    orve_draw_vertex o = pb[v];
    o.x = static_cast<float>(pa[v].x + (static_cast<double>(pb[v].x) - pa[v].x) * t);
    o.y = static_cast<float>(pa[v].y + (static_cast<double>(pb[v].y) - pa[v].y) * t);
    o.z = static_cast<float>(pa[v].z + (static_cast<double>(pb[v].z) - pa[v].z) * t);
    blended[v] = o;
  }
  own->vertices = vertices_.data() + start;
  ++counters_.runs;
  return true;
}

bool SceneInterpolator::ReprojectRigid(const InterpItem& item, const double* c, float ox,
                                       float oy, float scale, uint64_t* start) {
  const size_t first = vertices_.size();
  vertices_.resize(first + item.count);
  const double k = scale > 0.0f ? scale : 1.0f;
  const double dox = ox, doy = oy;
  // Constant parts folded once in double precision; per-vertex work in single precision.
  // The four divisions by k are written as one loop so that they compile to paired divisions.
  const double num[4] = {c[8], c[12] + c[0] * k * dox + c[4] * k * doy, c[9],
                         c[13] + c[1] * k * dox + c[5] * k * doy};
  double by_k[4];
  for (int i = 0; i < 4; ++i) by_k[i] = num[i] / k;
  ReprojectConstants f;
  f.x[0] = static_cast<float>(c[0]), f.y[0] = static_cast<float>(c[4]);
  f.z[0] = static_cast<float>(by_k[0]);
  f.w[0] = static_cast<float>(by_k[1]);
  f.x[1] = static_cast<float>(c[1]), f.y[1] = static_cast<float>(c[5]);
  f.z[1] = static_cast<float>(by_k[2]);
  f.w[1] = static_cast<float>(by_k[3]);
  f.x[3] = static_cast<float>(k * c[3]), f.y[3] = static_cast<float>(k * c[7]);
  f.z[3] = static_cast<float>(c[11]);
  f.w[3] = static_cast<float>(c[15] + k * dox * c[3] + k * doy * c[7]);
  f.x[2] = static_cast<float>(k * c[2]), f.y[2] = static_cast<float>(k * c[6]);
  f.z[2] = static_cast<float>(c[10]);
  f.w[2] = static_cast<float>(c[14] + k * dox * c[2] + k * doy * c[6]);
  if (!kernels_->reproject(item.vertices, item.count, f, ox, oy, vertices_.data() + first)) {
    vertices_.resize(first);
    return false;
  }
  *start = first;
  return true;
}

}  // namespace orvo::orve
