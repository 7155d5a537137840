#include "game/agents/trail_arguments.h"

#include "game/core/heap.h"
#include "game/libc/string.h"

namespace {
constexpr u32 kTrailArgumentsMask = 34;  // u8
constexpr u8 kAllTrailParts = 63;
}  // namespace

void ConstructTrailArguments(void* record) {
  u8* bytes = static_cast<u8*>(record);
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
