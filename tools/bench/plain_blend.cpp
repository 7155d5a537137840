/*
 * Two independent linear passes, vertices then matrix floats; t is not clamped, so values outside
 * 0 to 1 extrapolate.
 */
#include "tools/bench/plain_blend.h"

namespace orvo::orve::bench {

void PlainBlend(const orve_draw_vertex* a, const orve_draw_vertex* b, orve_draw_vertex* out, size_t vertices,
                const float* ma, const float* mb, float* mout, size_t floats, float t) {
  for (size_t i = 0; i < vertices; ++i) {
    // The local copy brings b's other fields and lets out be a or b itself.
    orve_draw_vertex v = b[i];
    v.x = a[i].x + (b[i].x - a[i].x) * t;
    v.y = a[i].y + (b[i].y - a[i].y) * t;
    v.z = a[i].z + (b[i].z - a[i].z) * t;
    out[i] = v;
  }
  for (size_t i = 0; i < floats; ++i) mout[i] = ma[i] + (mb[i] - ma[i]) * t;
}

}  // namespace orvo::orve::bench
