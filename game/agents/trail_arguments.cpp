/*
 * Edits a raw 112-byte record through byte offsets: construction clears it and then writes its two
 * non-zero defaults, later calls replace the id, and the destructor releases the memory only on
 * request.
 */
#include "game/agents/trail_arguments.h"

#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

namespace {
constexpr u32 kTrailArgumentsMask = 34;  // u8
constexpr u8 kAllTrailParts = 63;
}  // namespace

void ConstructTrailArguments(void* record) {
  u8* bytes = static_cast<u8*>(record);
  // Clear first, because both defaults written below lie inside the cleared range.
  memset(bytes, 0, kTrailArgumentsBytes);
  *reinterpret_cast<u16*>(bytes + kTrailArgumentsSystem) = 0xFFFF;
  bytes[kTrailArgumentsMask] = kAllTrailParts;
}

void SetTrailSystem(void* record, u32 id) {
  *reinterpret_cast<u16*>(static_cast<u8*>(record) + kTrailArgumentsSystem) = static_cast<u16>(id);
}

void DestroyTrailArguments(void* record, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(record);
}

// Two plain records' deleting destructors have this body.
QR_RETAIL_PORT(0x0023EDA8, DestroyTrailArguments);
QR_RETAIL_PORT(0x0023F040, DestroyTrailArguments);
