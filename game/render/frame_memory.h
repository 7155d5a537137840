// The frame memory: a 480,000-byte arena from the game heap (made on first use) that hands out
// short-lived graphics memory by bumping a count, and beyond it heap blocks kept on an overflow
// list; everything handed out stays valid until the frame's end (SubmitBuckets) or a bucket reset
// (Platform::Graphics::ResetBuckets, platform.h), which free the overflow blocks and keep the
// arena.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

inline constexpr u32 kFrameArenaBytes = 480000;

// An overflow block: {block, next node}.
struct FrameOverflowNode {
  void* block;
  FrameOverflowNode* next;
};
static_assert(sizeof(FrameOverflowNode) == 8);

struct FrameArena {
  u8* base;                    // 0 until first use
  u32 used;                    // bytes, multiples of 16
  u32 peak;                    // the highest `used` seen, never reset
  u32 overflows;               // requests served from the heap, never reset
  FrameOverflowNode* overflow; // newest first
};

// The arena's state, for its readers (tests, diagnostics).
const FrameArena& FrameMemory();

namespace Platform::Graphics {
// count x size bytes rounded up to 16, from the arena while it has room, else from the heap on the
// overflow list. 0 when the heap refuses, or when the rounded size does not fit 32 bits.
void* AllocFrameMemory(u32 count, u32 size);
// The frame's end of the frame memory: used = 0; every overflow block and node freed, newest
// first. The flag is not used (the presents pass false, the interrupt present true).
void SubmitBuckets(bool flag);
}  // namespace Platform::Graphics
