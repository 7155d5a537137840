/*
 * Hands out 16-byte-rounded blocks that live until the frame's end. AllocFrameMemory bumps through
 * one arena and turns to AllocOverflow when the arena is missing or too full. SubmitBuckets and
 * ResetBuckets both rewind the arena through EmptyFrameMemory, so pointers from before either call
 * must not be used after it.
 */
#include "game/render/frame_memory.h"

#include "game/core/checked_alloc.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"

namespace {

FrameArena g_arena = {};

// Frees every overflow block and node, newest first; the arena stays.
void EmptyFrameMemory() {
  g_arena.used = 0;
  FrameOverflowNode* node = g_arena.overflow;
  while (node != nullptr) {
    // Read before the node is freed, since the link lies inside it.
    FrameOverflowNode* next = node->next;
    if (node->block != nullptr) MemoryDeallocate2_(node->block);
    MemoryDeallocate2_(node);
    node = next;
  }
  g_arena.overflow = nullptr;
}

void* AllocOverflow(u32 bytes) {
  // Counted before the allocation, so a refused request counts too.
  ++g_arena.overflows;
  void* block = QR_ALLOCATE(bytes, "AllocFrameMemory");
  if (block == nullptr) return nullptr;
  auto* node = QR_NEW(FrameOverflowNode, "AllocFrameMemory");
  // A block no node records would never be freed: give it back and refuse the request.
  if (node == nullptr) {
    MemoryDeallocate2_(block);
    return nullptr;
  }
  node->block = block;
  node->next = g_arena.overflow;
  g_arena.overflow = node;
  return block;
}

}  // namespace

const FrameArena& FrameMemory() { return g_arena; }

void* Platform::Graphics::AllocFrameMemory(u32 count, u32 size) {
  // Worked out in 64 bits so that neither the product nor the rounding wraps: 3 x 10 gives 30,
  // rounded to 32.
  const u64 rounded = (static_cast<u64>(count) * size + 15) & ~u64{15};
  if (rounded > 0xFFFFFFFFu) return nullptr;
  const u32 bytes = static_cast<u32>(rounded);
  // A failed arena allocation leaves the base null, so the next request tries again.
  if (g_arena.base == nullptr) {
    g_arena.base = static_cast<u8*>(QR_ALLOCATE(kFrameArenaBytes, "AllocFrameMemory"));
  }
  if (g_arena.base == nullptr || u64{g_arena.used} + bytes > kFrameArenaBytes) {
    return AllocOverflow(bytes);
  }
  void* block = g_arena.base + g_arena.used;
  g_arena.used += bytes;
  if (g_arena.used > g_arena.peak) g_arena.peak = g_arena.used;
  return block;
}

void Platform::Graphics::SubmitBuckets(bool) { EmptyFrameMemory(); }

void Platform::Graphics::ResetBuckets(bool keep_persistent) {
  EmptyFrameMemory();
  orve_gfx2_frame_reset(keep_persistent ? 1 : 0);
}
