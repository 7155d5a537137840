// Where a GS draw goes and how it is routed (DrawParams), and what a draw operation did
// (DrawOutcome). Plain value types filled by the native draw interface and the scene builders and
// read by the draw executor.
#pragma once

#include <cstdint>

#include "engine/render/backend_types.h"
#include "engine/render/cd_copy_policy.h"

namespace orvo::render {

enum DrawRoute : uint8_t { kRouteGs = 0, kRouteStencilStrip = 1, kRouteInvert = 2 };

// Bits of DrawParams::keep: leave a uniform group as the previous draw left it.
enum KeepBits : uint32_t {
  kKeepCt16q = 1u << 0,
  kKeepDither = 1u << 1,     // u_dthe, u_dimx_lo, u_dimx_hi
  kKeepDrawScale = 1u << 2,
  kKeepUvNative = 1u << 3,
  kKeepBlendSelectors = 1u << 4,
  kKeepZsrcScale = 1u << 5,
};

struct DrawParams {
  SurfaceId target = 0;          // colour target
  SurfaceId depth = 0;           // depth target bound with it
  SurfaceId copy_source = 0;     // receives the Cd copy for program-side blending and tests
  SurfaceId alt_target = 0;      // used instead of target when non-zero and use_alt is set
  SurfaceId clut_surface = 0;    // unit 2, indexed reads
  SurfaceId partner_surface = 0; // unit 3, indexed-read mode 5
  SurfaceId zsrc_surface = 0;    // unit 4, depth source
  uint32_t width = 0, height = 0;            // GS frame size: viewport and u_screen_size
  uint32_t clip_width = 0, clip_height = 0;  // clamps the draw and copy rectangles
  uint8_t scale = 0;             // physical pixels per GS pixel (0 and 1 both mean 1)
  uint8_t reserved = 0;          // producers set 1; carried
  uint8_t use_alt = 0;
  uint8_t copy_allowed = 0;      // the executor may take a frame copy
  CdCopyState* copy_state = nullptr;  // copy bookkeeping of the target; may be null
  uint8_t zsrc_on = 0;           // depth-test against zsrc_surface in the program
  uint8_t zsrc_scale = 0;        // numerator of the depth source's coordinate map
  uint8_t clear_depth = 0;       // clear depth to 0 before the draw
  uint8_t clear_colour = 0;      // with clear_depth: also colour to transparent black
  uint8_t route = 0;             // DrawRoute
  SurfaceId stencil_target = 0;  // whose stencil a strip-count draw counts into
  StencilState stencil;          // applied around the draw when enabled
  uint32_t keep = 0;             // KeepBits
};

// The result of a draw operation; all zero when nothing was drawn.
struct DrawOutcome {
  uint8_t drawn = 0;             // the draw reached the GPU
  uint8_t converted = 0;         // at least 3 vertices converted
  float tri_box[4] = {};         // min x, y, max x, y of the vertices forming whole triangles
  float all_box[4] = {};         // the same over all vertices
  uint8_t used_alt = 0;
  uint8_t copy_bound = 0;        // a frame copy is bound on unit 1 for this draw
  uint8_t copy_needed = 0;
  uint8_t rt_blend_route = 0;
  uint8_t wrap_blend_route = 0;
  uint8_t fbmsk16_partial = 0;
  uint8_t fbmsk16_merged = 0;    // partial mask and a copy bound
  uint32_t fbmsk16 = 0;          // the 16-bit mask
  uint8_t copy_taken = 0;        // this draw made a copy
  int32_t copy_rect[4] = {};     // x, y, w, h of the copied area, GS pixels
  uint32_t draw_rect[4] = {};    // x, y, w, h: all-vertex box rounded out, clipped; 0 when empty
};

}  // namespace orvo::render
