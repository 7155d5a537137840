// The game core's ports of retail functions whose retail addresses are not known:
// they carry a name instead of an address and are not in the retail function list. The ports with
// an address, named or not, are registered in ports.cpp (QR_RETAIL_PORT, game/platform/ports.h).
#pragma once

#include "game/core/containers.h"
#include "game/core/disk_pool.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/libc/stdlib.h"

#define QR_CORE_NAMED_PORTS(PORT)                                                                  \
  PORT(GetHeapManager_) PORT(GetMemoryAddress) PORT(HeapAlloc_) PORT(MemoryAllocateAligned)        \
  PORT(FreeMemory) PORT(FreeHeap_) PORT(CacheAlloc_) PORT(FreeCache_) PORT(GetIndexBasedOnAllocSize) \
  PORT(AllocateMemory) PORT(GetAvailableAddress) PORT(FreeAddress) PORT(InitAllocatorCache)        \
  PORT(InitMemController_) PORT(CreateHeapManager_) PORT(InitHeapManager_)                         \
  PORT(Platform::Memory::AllocatePool) PORT(Platform::Memory::PoolSpace)                           \
  PORT(Platform::Memory::Synchronise) PORT(Platform::Memory::BeforeDeviceWrite)                    \
  PORT(GetDiskManager_) PORT(GetDiskNodeIndex) PORT(IsDiskNodeLoaded_) PORT(GetReadTableIndex)     \
  PORT(StoreInCacheChain) PORT(CopyToString) PORT(NumberToString) PORT(FloatToString_n32)          \
  PORT(NewString) PORT(ReverseStringConcatenation) PORT(ForwardToBackSlash) PORT(StringsNotEqual)  \
  PORT(StringLess) PORT(StringEqualToRB) PORT(ToLowerCase) PORT(sbrk)
