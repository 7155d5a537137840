// RendererPool: the renderer controller's growable pool of numbered slots (grows by 10, never
// shrinks, slots never given back), and RendererWalk, the walk over its slots in use in slot order.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/slot_links.h"
#include "game/platform/module.h"

struct Renderer;


struct RendererPool {
  s16 capacity;       // slots
  s16 growth;         // 10
  s16 used;           // slots in use
  s16 first_free;     // -1 when made
  s16* links;         // per slot: kSlotInUse, else the next free slot (kFreeListEnd ends the list)
  Renderer** elements;
  u32 table;
};
static_assert(offsetof(RendererPool, links) == 8);
static_assert(offsetof(RendererPool, elements) == 12);
static_assert(sizeof(RendererPool) == 20);

void RendererPoolConstruct(RendererPool* pool);
void RendererPoolDestroy(RendererPool* pool, u32 flags);
// Adds `growth` slots (an odd capacity or growth is first raised by one). False, with the pool as
// it was, when the heap refuses the new arrays or the slot count would pass the s16 range.
[[nodiscard]] bool RendererPoolGrow(RendererPool* pool);
// The first free slot, growing the pool when it is full, with *value stored; -1 when it cannot
// grow.
s32 RendererPoolAdd(RendererPool* pool, Renderer* const* value);
// The same without storing a value.
s32 RendererPoolTake(RendererPool* pool);
// The element of the lowest slot in use; 0 when none is in use (or the pool has under two slots).
Renderer** RendererPoolFirst(RendererPool* pool);

struct RendererWalk {
  u32 table;
  s16 slot;     // the current slot
  s16 passed;   // renderers passed
  RendererPool* pool;

  // Starts a walk of the pool (the walk's own constructor).
  static RendererWalk* Construct(RendererWalk* walk, RendererPool* pool);
  static void First(RendererWalk* walk);
  static bool IsDone(const RendererWalk* walk);
  static Renderer** Current(const RendererWalk* walk);
  static void Next(RendererWalk* walk);
  static void Assign(RendererWalk* walk, const RendererWalk* other);
  static s32 Index(const RendererWalk* walk);
  static s32 Count(const RendererWalk* walk);
  static void Destroy(RendererWalk* walk, u32 flags);
  static void BaseDestroy(RendererWalk* walk, u32 flags);
};
static_assert(sizeof(RendererWalk) == 12);

// Calls fn(renderer) for every renderer of the pool in slot order.
template <typename F>
void ForEachRenderer(RendererPool* pool, F fn) {
  RendererWalk walk;
  RendererWalk::Construct(&walk, pool);
  for (RendererWalk::First(&walk); !RendererWalk::IsDone(&walk); RendererWalk::Next(&walk)) {
    fn(*RendererWalk::Current(&walk));
  }
  RendererWalk::Destroy(&walk, 2);
}
