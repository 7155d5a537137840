// Offsets in the game core's records that host code reads straight from guest memory (the
// end-of-run heap line, diagnostics). Host and module code share this header; heap.h and
// disk_pool.h check the records against it.
#pragma once

#include <stdint.h>

namespace qr::core_layout {

// HeapManager (at qr::guest::kHeapManagerRecord).
inline constexpr uint32_t kHeapFreeBytes = 0x14;
inline constexpr uint32_t kHeapUsedBytes = 0x18;
inline constexpr uint32_t kHeapPool = 0x1C;
inline constexpr uint32_t kHeapSize = 0x20;
inline constexpr uint32_t kHeapPeakUsed = 0x2C;
inline constexpr uint32_t kHeapReady = 0x30;       // 1 once the heap is started
inline constexpr uint32_t kHeapPageCount = 0x40;   // the AllocatorCache's page count
inline constexpr uint32_t kHeapFreePages = 0x64;   // the AllocatorCache's free pages

// DiskManager (at qr::guest::kDiskManagerRecord) and DiskNode.
inline constexpr uint32_t kDiskNodeTable = 0x58;   // u32 DiskNode address per id
inline constexpr uint32_t kDiskNodeIds = 5500;
inline constexpr uint32_t kDiskNodeData = 0x04;    // data address in the pool
inline constexpr uint32_t kDiskNodeSize = 0x08;

}  // namespace qr::core_layout
