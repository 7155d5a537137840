// The disk-data pool: one DiskManager at a fixed guest address over a pool of its own, holding the
// bulk data read from the disc in movable 64-byte-aligned blocks. The game keeps a node id (0 to
// 5,499; -1 none, -2 released) in a 32-bit handle word and asks for the data address each time.
// Blocks are compacted a bounded step at a time; releases of deferred nodes go through a queue.
// The bookkeeping records (DiskNode, DiskMove, DiskRequest) come from the game heap.
#pragma once

#include <stddef.h>

#include "game/core/layout.h"
#include "game/platform/module.h"

inline constexpr u32 kDiskNodeIds = 5500;
inline constexpr u32 kDiskBuckets = 16;

struct DiskNode {
  s32 id;              // 0..5,499 while it owns an id; -1 the set-up record; -2 otherwise
  u32 data;            // data address in the pool
  u32 size;            // a multiple of 64
  u32 bucket_previous;
  u32 bucket_next;
  u32 previous;        // by address
  u32 next;            // by address
  u32 flags;  // bits 0-3 state, 4-13 count, 14 read, 15 awaiting load, 16 loaded, 17 deferred
};
static_assert(sizeof(DiskNode) == 32);
static_assert(offsetof(DiskNode, flags) == 0x1C);

struct DiskMove {
  u32 source;
  u32 target;
  u32 copied;
  u32 to_copy;
  u32 state;    // 0 idle, 1 copying
  u32 manager;
};
static_assert(sizeof(DiskMove) == 24);

struct DiskRequest {
  u32 node;
  u32 previous;
  u32 next;
};
static_assert(sizeof(DiskRequest) == 12);

struct DiskManager {
  u32 pool_start;
  u32 pool_size;
  u32 lowest_free;            // a hint; nothing decides by it
  u32 buckets[kDiskBuckets];  // free nodes of each size bucket, smallest first
  u32 free_blocks;
  u32 first_block;
  u32 pool_end;
  u32 nodes[kDiskNodeIds];    // the DiskNode of each id
  s16 free_ids[kDiskNodeIds]; // from ids_in_use upward: the free ids
  u32 ids_in_use;
  u32 move;                   // the DiskMove
  u32 requests;               // first DiskRequest
  s32 request_count;
};
static_assert(sizeof(DiskManager) == 33104);
static_assert(offsetof(DiskManager, buckets) == 0x0C);
static_assert(offsetof(DiskManager, free_blocks) == 0x4C);
static_assert(offsetof(DiskManager, nodes) == 0x58);
static_assert(offsetof(DiskManager, free_ids) == 0x5648);
static_assert(offsetof(DiskManager, ids_in_use) == 0x8140);
static_assert(offsetof(DiskManager, request_count) == 0x814C);
static_assert(offsetof(DiskManager, nodes) == qr::core_layout::kDiskNodeTable);
static_assert(kDiskNodeIds == qr::core_layout::kDiskNodeIds);
static_assert(offsetof(DiskNode, data) == qr::core_layout::kDiskNodeData);
static_assert(offsetof(DiskNode, size) == qr::core_layout::kDiskNodeSize);

// Node states (flag bits 0-3).
enum DiskState : u32 {
  kDiskFree = 1,
  kDiskUsed = 2,
  kDiskMoveSource = 3,
  kDiskMoveTarget = 4,
  kDiskOldCopyQueued = 5,
  kDiskOldCopyDue = 6,
  kDiskReleaseQueued = 7,
  kDiskReleaseDue = 8,
};
inline constexpr u32 kDiskRead = 0x4000u;
inline constexpr u32 kDiskAwaitingLoad = 0x8000u;
inline constexpr u32 kDiskLoaded = 0x10000u;
inline constexpr u32 kDiskDeferred = 0x20000u;

// Requests that found no room or no free id: they get no node (module data, for diagnostics).
extern u32 qr_disk_refused_requests;

DiskManager* GetDiskManager_();
s32* GetDiskNodeIndex(s32* handle, DiskManager* manager, u32 size, u32 awaiting_load, u32 deferred);
void* GetReadDiskDataPosition_(DiskManager* manager, s32* handle);
void* FUN_00205c70(DiskManager* manager, s32* handle);
void FUN_00205c88(DiskManager* manager, s32* handle);
void DiskRelease(DiskManager* manager, s32* handle);
u32 IsDiskNodeLoaded_(DiskNode* node);
u32 GetReadTableIndex(u32 bytes);
u32 DiskCompactStep(DiskManager* manager, u32 flag);
void FUN_00203de0(DiskManager* manager);
void DiskProcessReleases(DiskManager* manager);
void FUN_00205d10();
void FUN_00205a28(DiskManager* manager);
void FUN_00205af8(DiskManager* manager, u32 flags);
void FUN_00182460();
void FUN_00203888(DiskManager* manager, u32 pool, u32 pool_bytes);
DiskNode* FUN_00203368(DiskManager* manager, u32 size);
void FUN_00205688(DiskManager* manager, DiskNode* node);
void FUN_00205750(DiskManager* manager, DiskNode* node);
void FUN_002057d0(DiskManager* manager, DiskNode* node, DiskNode* after);
void FUN_00205840(DiskManager* manager, DiskNode* node, DiskNode* before, u32* list_head);
void FUN_002058b0(DiskManager* manager, DiskNode* node);
DiskNode* FUN_00203250(DiskManager* manager, DiskNode* node);
void FUN_002039c0(DiskManager* manager, DiskNode* node);
void FUN_002035b8(DiskManager* manager, s32* handle);
void FUN_00203680(DiskManager* manager, s32* handle);
void FUN_00205968(DiskManager* manager, DiskNode* node, u32 state, s32 count);
u32 FUN_00202ed8(DiskMove* move);
void FUN_00202cf0(DiskMove* move, DiskNode* source, DiskNode* target);
void FUN_00203098(DiskMove* move);
u32 FUN_00203168(DiskMove* move);
