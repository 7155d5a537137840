#pragma once
// The host side of the game's world culling: eleven imports that keep a view, a link, a model and
// the frustum planes between calls, test boxes against them and hand back outcomes and matrices
// through the game's out records. Every guest record is checked whole before use: a record
// outside guest memory makes the entry do nothing (the clip-box entries write 63 and 63). Game
// thread only; the state lives for the process.

#include <cstdint>

namespace qr {

void orve_graphics_load_chunk_planes(uint32_t chunk_matrix);
void orve_graphics_load_portal_planes(uint32_t chunk_matrix, uint32_t portal_planes);
void orve_graphics_load_culling_view(uint32_t first, uint32_t second, uint32_t eye);
void orve_graphics_cull_load_link(uint32_t first, uint32_t second);
void orve_graphics_cull_load_model(uint32_t matrix);
void orve_graphics_cull_test_box(uint32_t box);
void orve_graphics_cull_test_box_at(uint32_t box, uint32_t matrix);
// Out record: u64 outcome (low half outside, high half clipped), u32 squared distance.
void orve_graphics_cull_result(uint32_t out);
// Destinations of 0 are skipped.
void orve_graphics_cull_matrices(uint32_t clip_destination, uint32_t screen_destination);
// Clip record: a matrix and a scale vector. Out record: the OR and the AND of the corner codes.
void orve_graphics_clip_box(uint32_t clip, uint32_t box, uint32_t out);
void orve_graphics_clip_box_at(uint32_t clip, uint32_t box, uint32_t out, uint32_t model);

namespace gfx {

// The culling's counts for the seams summary.
struct CullCounts {
  uint64_t box_tests = 0;
  uint64_t visible = 0;
  uint64_t clipped = 0;
  uint64_t screen_made = 0;
  uint64_t clip_made = 0;
  uint64_t read = 0;
  uint64_t model_loads = 0;
  uint64_t cell_tests = 0;
  uint64_t results = 0;
};
const CullCounts& CullingCounts();

// Makes the pending screen and clip matrices with the link they were tested under.
void FlushPendingCullMatrices();

// Once per process: a model wholly in view drawn under a chunk view (guest record `view`) whose
// clip matrix holds an infinity or a NaN.
void UnusedClipLine(uint32_t view);

void ResetCullingForTesting();

}  // namespace gfx
}  // namespace qr
