#pragma once
// The scene record: the per-run counters of what the scene drawing did, which the summaries and
// the frame dumps print per picture. The renderer front owns it: its present counts the pictures
// handed over. Game thread.

#include <atomic>
#include <cstdint>

namespace qr::gfx {

struct Scene {
  uint64_t presents = 0;  // pictures handed over so far
  uint64_t culls = 0;
  uint64_t triangles = 0;
  uint64_t placed = 0;
  uint64_t sky = 0;
  uint64_t shadows = 0;
  uint64_t rigid = 0;
  uint64_t native_draws = 0;
  uint64_t decals_aged = 0;
  uint64_t decals_unclamped = 0;
  uint64_t materials_cached = 0;
  uint64_t materials_read = 0;
  uint64_t placements_in_short = 0;
  uint64_t material_slots_compared = 0;
  uint64_t placements_past_unused_clip = 0;
  uint64_t rigid_calls = 0;         // rigid model draws that reached the drawing
  uint64_t placed_calls = 0;        // placed model draws with readable records and a device
  uint64_t models_not_loaded = 0;   // instances whose model the store does not hold
  uint64_t extra_passes = 0;        // passes after the first drawn
};

Scene& TheScene();
// Triangles that deferred build jobs add from their threads, moved into the record at presents.
std::atomic<uint64_t>& DeferredTriangles();
// The graphics log switch (QR_GFX_LOG).
bool LogEnabled();

}  // namespace qr::gfx
