// Deletion rings: the records a resource table (or a graphics table) no longer needs, waiting to be
// destroyed a few per frame. A ring holds 767 record addresses after its u16 head and u16 count
// (3,072 bytes); a new entry goes to (head + count) mod 767, the oldest is taken at the head. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

inline constexpr u32 kRingEntries = 767;

struct DeletionQueue {
  u16 head;   // index of the oldest entry
  u16 count;  // pending entries
  u32 entries[kRingEntries];
};
static_assert(offsetof(DeletionQueue, count) == 2);
static_assert(offsetof(DeletionQueue, entries) == 4);
static_assert(sizeof(DeletionQueue) == 3072);

// Appends a record; false (nothing changed) when the ring already holds 767 entries.
bool PushDeletion(DeletionQueue* ring, u32 record);

// One step of a ring: when it holds entries, destroys the oldest one with `deleter` (an empty slot
// is passed over), reads head and count again (the deleter may have pushed), pops it and answers 1;
// 0 for an empty ring or a null one.
s32 DeleteOldest(DeletionQueue* ring, void (*deleter)(void*));

// Runs DeleteOldest until the ring is empty.
void DrainDeletions(DeletionQueue* ring, void (*deleter)(void*));
