// Recycles the GL storage of plain RGBA8 textures: the device hands a destroyed texture in with
// a fence and takes it back for the next surface of exactly that size. At most 128 entries and
// 96 MiB after every Retire, evicting the one retired longest ago. Acquire never waits for the
// GPU: a texture the GPU may still read is handed out as busy. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gl/gl_state_cache.h"
#include "engine/gl/gpu_sync.h"

namespace orvo::render {

class GlTexturePool {
 public:
  static constexpr size_t kMaxEntries = 128;
  static constexpr uint64_t kMaxBytes = 96ull << 20;

  explicit GlTexturePool(GpuSync* sync = nullptr) : sync_(sync) {}

  // A pooled texture of exactly this size, or 0. `ready` says whether its fence had passed
  // (false: the GPU may still read it). A ready entry is preferred over a busy one.
  uint32_t Acquire(int32_t width, int32_t height, bool* ready);
  // Takes ownership; sizes outside 1..65535 are deleted at once.
  void Retire(uint32_t texture, int32_t width, int32_t height, GlStateCache& cache);
  // Deletes every texture and fence; the retire counter is kept.
  void DropAll(GlStateCache& cache);

  // The next smaller mip level: each output texel the rounded mean of its 2x2 (or 2x1, 1x2, 1x1)
  // source box; an odd last column or row is not read.
  static void BoxHalve(const uint8_t* source, int32_t width, int32_t height,
                       std::vector<uint8_t>* out, int32_t* out_width, int32_t* out_height);

  size_t size() const { return entries_.size(); }
  uint64_t bytes() const { return bytes_; }

 private:
  struct Entry {
    uint32_t texture;
    uint16_t width, height;
    GpuFence fence;
    uint64_t stamp;
  };
  GpuSync& Sync() { return sync_ ? *sync_ : GlGpuSync(); }
  void Remove(size_t index);

  GpuSync* sync_;
  std::vector<Entry> entries_;
  uint64_t bytes_ = 0;
  uint64_t retired_ = 0;
};

}  // namespace orvo::render
