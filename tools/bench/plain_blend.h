// The interpolation benchmark's floor: a plain loop that only blends two pictures' vertex and
// matrix arrays at a fraction, no matching and no projection. In its own translation unit,
// compiled with its functions and loops aligned (tools/bench/CMakeLists.txt), so that its time
// does not move with the layout of the code around the benchmarks.
#pragma once

#include <cstddef>

#include "engine/orve/draw.h"

namespace orvo::orve::bench {

// out = a + (b - a) * t for x, y, z (every other field from b), then for the n matrix floats.
void PlainBlend(const orve_draw_vertex* a, const orve_draw_vertex* b, orve_draw_vertex* out, size_t vertices,
                const float* ma, const float* mb, float* mout, size_t floats, float t);

}  // namespace orvo::orve::bench
