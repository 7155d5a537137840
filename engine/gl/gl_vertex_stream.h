// The one streaming vertex buffer every GS draw reaches the GPU through: a 16 MiB ring that
// each draw appends to at the next stride-aligned offset without synchronisation, reallocated
// (orphaned) when it wraps, behind a fence so the CPU never runs more than one ring ahead of the
// GPU. A draw larger than the ring gets storage of its own. Also the vertex array of the GS
// programs' GpuVertex format and the draw-run brackets. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gl/gl_state_cache.h"
#include "engine/gl/gpu_sync.h"
#include "engine/render/vertex_convert.h"

namespace orvo::render {

class GlVertexStream {
 public:
  static constexpr uint64_t kRingBytes = 16u << 20;

  explicit GlVertexStream(GpuSync* sync = nullptr) : sync_(sync) {}

  // Makes the vertex array and the buffer name and declares the attributes; no storage yet.
  [[nodiscard]] bool Init(GlStateCache& cache);
  void Shutdown(GlStateCache& cache);
  void BindForDraw(GlStateCache& cache);
  void BindRawForDraw(GlStateCache& cache);
  // The index of the first vertex written. The ring must be bound (BindForDraw).
  uint64_t Upload(const GpuVertex* vertices, size_t count);
  // Index of the first element written, in units of `stride`; 0 for length 0.
  uint64_t UploadRaw(const void* bytes, uint64_t length, uint32_t stride);
  void BeginDrawRun() { run_open_ = true; }
  // Binds vertex array 0 and program 0 when a run is open.
  void EndDrawRun(GlStateCache& cache);

  uint32_t vertex_array() const { return vao_; }
  uint32_t buffer() const { return buffer_; }
  uint64_t write_offset() const { return offset_; }
  bool ring_allocated() const { return allocated_; }
  uint64_t generation() const { return generation_; }
  bool run_open() const { return run_open_; }

 private:
  GpuSync& Sync() { return sync_ ? *sync_ : GlGpuSync(); }
  void Reallocate(uint64_t bytes, const void* data);

  GpuSync* sync_;
  uint32_t vao_ = 0;
  uint32_t raw_vao_ = 0;
  uint32_t buffer_ = 0;
  uint64_t offset_ = 0;
  bool allocated_ = false;
  GpuFence fence_ = nullptr;
  uint64_t generation_ = 0;
  bool run_open_ = false;
};

}  // namespace orvo::render
