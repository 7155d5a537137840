/*
 * Turns GS vertex records into GPU vertices one for one and measures their screen boxes in the
 * same pass. Convert runs ConvertRange first over the whole triangles and then over the leftover
 * vertices, with one box growing through both.
 */
#include "engine/render/vertex_convert.h"

#include <cstring>

namespace orvo::render {

// Writes out[i] from records[i], so out needs room up to end. The box is only widened, so the
// caller must seed it.
void VertexConvert::ConvertRange(const gs::VertexRec* records, size_t first, size_t end,
                                 GpuVertex* out, int32_t mode, float scale_s, float scale_t,
                                 Bbox* box) {
  for (size_t i = first; i < end; ++i) {
    const gs::VertexRec& r = records[i];
    GpuVertex& v = out[i];
    v.x = r.x, v.y = r.y, v.z = r.z;
    if (mode == kFixedUv) {
      // Fixed coordinates count sixteenths: u = 24 becomes 1.5. The scales are not applied in this
      // mode.
      v.s = float(r.u) * 0.0625f, v.t = float(r.v) * 0.0625f, v.q = 1.0f;
    } else if (mode == kStq) {
      v.s = r.s * scale_s, v.t = r.t * scale_t, v.q = r.q;
    } else {
      v.s = 0.0f, v.t = 0.0f, v.q = 1.0f;
    }
    std::memcpy(v.rgba, r.rgba, 4);
    v.fog = r.fog;
    v.zero[0] = v.zero[1] = v.zero[2] = 0;
    if (box->x0 > r.x) box->x0 = r.x;
    if (box->y0 > r.y) box->y0 = r.y;
    if (r.x > box->x1) box->x1 = r.x;
    if (r.y > box->y1) box->y1 = r.y;
  }
}

VertexConvert::Result VertexConvert::Convert(const gs::VertexRec* records, size_t count,
                                             GpuVertex* out, int32_t mode, int32_t scale_s,
                                             int32_t scale_t) {
  Result result;
  if (count == 0) return result;
  // Rounded down to a multiple of three: 7 vertices give 6.
  const size_t whole = count - count % 3;
  // Seeded from the first vertex, since a zero box would pull the origin in.
  Bbox box{records[0].x, records[0].y, records[0].x, records[0].y};
  const float ss = float(scale_s), st = float(scale_t);
  ConvertRange(records, 0, whole, out, mode, ss, st, &box);
  // Saved before the leftovers widen the box. With one or two vertices it is just the first
  // vertex's point.
  result.tri_box = box;
  ConvertRange(records, whole, count, out, mode, ss, st, &box);
  result.all_box = box;
  result.converted = count > 2;
  return result;
}

}  // namespace orvo::render
