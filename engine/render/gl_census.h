// The back end's process-wide counters (uploads, vertex streaming, meshes, GPU draw calls, fast
// and full program draws, swap times): written by the render thread only, read by the renderer
// front for its statistics lines. Relaxed atomics, so a reader on another thread sees whole
// values; the single writer adds with a plain load and store.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvo::render {

struct GlCensus {
  using Counter = std::atomic<uint64_t>;
  Counter texture_uploads{0};
  Counter upload_bytes{0};
  Counter meshes_made{0};
  Counter mesh_bytes{0};
  Counter meshes_live{0};
  Counter mesh_lookups{0};
  Counter mesh_lookup_misses{0};
  Counter ring_allocations{0};     // vertex ring storage allocations
  Counter ring_allocated_bytes{0};
  Counter ring_streamed_bytes{0};
  Counter draw_calls{0};           // GL draw calls of the draw executor
  Counter fast_draws{0};           // draws that used the PS2 fast program or a variant of it
  Counter variant_draws{0};        // of those, the draws that used a variant
  Counter full_draws{0};           // draws that used the full GS program
  Counter present_to_swap_us{0};   // from the start of Present to the swap call, summed
  Counter swap_us_total{0};
  Counter swap_us_max{0};
  Counter swaps{0};
};

extern GlCensus g_gl_census;

// Adds on the writing thread.
inline void CensusAdd(GlCensus::Counter& counter, uint64_t n) {
  counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}
inline void CensusMax(GlCensus::Counter& counter, uint64_t n) {
  if (n > counter.load(std::memory_order_relaxed)) counter.store(n, std::memory_order_relaxed);
}

}  // namespace orvo::render
