// HandlePool: 16-bit handles with a free list and one 32-bit word per handle (20 bytes: the core's
// SlotPool layout and the pool's class table). The game's stream service hands out its channels
// from one. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/containers.h"

struct HandlePool {
  static constexpr u32 kTableWord = 16;

  SlotPool pool;  // capacity, growth, used, free head (-2: none), links (-1: in use), words
  u32 table;      // HandlePool's class table
};
static_assert(offsetof(HandlePool, table) == HandlePool::kTableWord);
static_assert(sizeof(HandlePool) == 20);

// A pool of `handles` handles (made even), all free, growing by handles / 4 + 10 (made even).
HandlePool* InitHandlePool(HandlePool* pool, s32 handles);
// Frees the arrays; bit 0 of `flags` frees the pool.
void DestroyHandlePool(HandlePool* pool, u32 flags);
// Takes the first free handle, growing a full pool first; -1 when the pool cannot grow.
s16 HandlePoolAllocate(HandlePool* pool);
// The same, and keeps the word read at `word` for the handle.
s16 HandlePoolAllocateWith(HandlePool* pool, const u32* word);
// Gives a handle back (it is the next one handed out); a handle that is not in use changes nothing.
void HandlePoolFree(HandlePool* pool, s32 handle);
// Grows by the growth step (the core's slot-pool growth).
void HandlePoolGrow(HandlePool* pool);
// The word kept for a handle in use.
inline u32 HandlePoolWord(const HandlePool* pool, s32 handle) {
  return GuestPointer<u32>(pool->pool.items)[handle];
}
