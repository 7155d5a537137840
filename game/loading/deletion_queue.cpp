/*
 * Queues record addresses first in, first out in a fixed ring, so that their destruction can be
 * spread over many calls.
 */
#include "game/loading/deletion_queue.h"

bool PushDeletion(DeletionQueue* ring, u32 record) {
  if (ring->count >= kRingEntries) return false;
  // With head 766 and count 2 the new entry wraps to slot 1.
  ring->entries[(ring->head + ring->count) % kRingEntries] = record;
  ring->count = static_cast<u16>(ring->count + 1);
  return true;
}

s32 DeleteOldest(DeletionQueue* ring, void (*deleter)(void*)) {
  if (ring == nullptr || ring->count == 0) return 0;
  // A head past the ring (never written by this code) is taken modulo its size.
  const u32 record = ring->entries[ring->head % kRingEntries];
  // The entry still counts as pending while the deleter runs, so a push from inside it cannot
  // reuse this slot.
  if (record != 0) deleter(GuestPointer<void>(record));
  if (ring->count == 0) return 1;
  ring->count = static_cast<u16>(ring->count - 1);
  ring->head = static_cast<u16>(ring->head >= kRingEntries - 1 ? 0 : ring->head + 1);
  return 1;
}

void DrainDeletions(DeletionQueue* ring, void (*deleter)(void*)) {
  while (DeleteOldest(ring, deleter) != 0) {
  }
}
