// GS vertex records to the GPU vertex format of the GS programs, with the screen boxes the draw
// executor scissors and copies by. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gs/draw_ir.h"

namespace orvo::render {

// 32 bytes: attribute 0 position (3 f32 at 0), 1 S, T, Q (3 f32 at 12), 2 colour (4 u8 at 24,
// normalised), 3 fog (u8 at 28, normalised).
struct GpuVertex {
  float x, y, z;
  float s, t, q;
  uint8_t rgba[4];
  uint8_t fog;
  uint8_t zero[3];
};
static_assert(sizeof(GpuVertex) == 32);

struct VertexConvert {
  enum UvMode : int32_t {
    kUntextured = 0,  // S = T = 0, Q = 1 (any mode but 1 and 2)
    kFixedUv = 1,     // S = U / 16, T = V / 16, Q = 1: the 12.4 texel coordinates
    kStq = 2,         // S = s * scale S, T = t * scale T, Q = q
  };

  // min x, min y, max x, max y.
  struct Bbox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  struct Result {
    Bbox tri_box;        // over the vertices forming whole triangles (the first n - n % 3)
    Bbox all_box;        // over all n
    bool converted = false;  // n >= 3
  };

  // Converts all `count` records into `out` (room for count vertices); the scales are the
  // texture's width and height. Count 0 gives an all-zero result.
  static Result Convert(const gs::VertexRec* records, size_t count, GpuVertex* out, int32_t mode,
                        int32_t scale_s, int32_t scale_t);
  // Converts records first..end-1 into the same places of `out`, widening `box` by each.
  static void ConvertRange(const gs::VertexRec* records, size_t first, size_t end, GpuVertex* out,
                           int32_t mode, float scale_s, float scale_t, Bbox* box);
};

}  // namespace orvo::render
