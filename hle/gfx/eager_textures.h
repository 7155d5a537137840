// The eager textures' shared state (textures.h): pending textures between their load on the game
// thread, their decode on a build worker and their making on the render thread.
#pragma once

#include <array>
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hle/gfx/texture_decode.h"

struct orve_draw;

namespace qr::gfx {

// One loaded texture not made yet; shared by the maps, queues and jobs and freed with its last
// holder.
struct PendingTexture {
  enum State : int32_t { kQueued = 0, kDecoding = 1, kDecoded = 2, kFailed = 3 };
  uint32_t handle = 0;
  uint32_t address = 0;                              // the texture record's guest address
  orve_draw* device = nullptr;                       // the device the handle was reserved on
  std::array<uint8_t, kTextureHeaderBytes> header{};
  std::shared_ptr<const std::vector<uint8_t>> data;  // dropped once decoded
  DecodedTexture decoded;                            // published by the state's release store
  std::string error;
  fenv_t env{};                                      // the loading thread's
  int64_t load_ns = 0;
  std::atomic<int32_t> state{kQueued};

  // Moves the state from queued to decoding; false when another thread claimed it first.
  bool Claim() {
    int32_t expected = kQueued;
    return state.compare_exchange_strong(expected, kDecoding, std::memory_order_acq_rel);
  }
};
using PendingPtr = std::shared_ptr<PendingTexture>;

struct EagerTextures {
  bool on = true;
  bool first_draw_only = false;
  std::mutex mutex;
  // Guarded by `mutex`.
  std::unordered_map<uint32_t, PendingPtr> pending;  // by handle
  std::deque<uint32_t> ready;                        // handles decoded or failed, oldest first
  std::vector<PendingPtr> failures;
  // Counters (any thread).
  std::atomic<uint64_t> queued{0}, decoded_ahead{0}, decoded_at_draw{0}, draw_waits{0};
  std::atomic<uint64_t> draw_wait_us{0}, made_between{0}, made_at_draw{0}, dropped{0};
  std::atomic<uint64_t> failures_swept{0}, decode_us{0}, make_us{0}, age_us{0}, made{0};
};

// The process's eager state, made (and its switch read) on first use.
std::shared_ptr<EagerTextures> Eager();

// Adds `pending` to the pending map and queues its decode (nothing in first-draw-only mode).
void QueuePending(const std::shared_ptr<EagerTextures>& eager, const PendingPtr& pending);
// Removes the pending texture of `handle`, if any (counted as dropped).
void DropPending(EagerTextures& eager, uint32_t handle);
// Decodes under the loading thread's floating-point environment; state 2 or 3 afterwards.
void DecodePending(EagerTextures& eager, PendingTexture& pending);

// Uploads `decoded`'s mip levels to `handle` (magenta levels under QR_GFX_DIAG_MIP_TINT).
void SetLevels(orve_draw* device, uint32_t handle, const DecodedTexture& decoded);
// Reports a decode failure: "[qr.gfx] texture %#x: decode failed: %s (psm ...)".
void PrintDecodeFailure(uint32_t address, const TextureHeader& header, const std::string& error);

namespace testing {
// Forgets the eager state; the next use makes a new one and reads the switch again.
void ForgetEagerTextures();
}  // namespace testing

}  // namespace qr::gfx
