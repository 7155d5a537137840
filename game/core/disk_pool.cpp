// The disk-data pool (see disk_pool.h).
#include "game/core/disk_pool.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/stdlib.h"
#include "game/libc/string.h"

// Hands out blocks of one memory pool by id, so that compaction can move the data without changing
// a caller's handle. Each block, free or in use, has a record in an address-ordered list; free
// ones also sit in size buckets. Allocation takes a block from the buckets and splits it, release
// puts it back and merges it with free neighbours. Compaction copies a block elsewhere and then
// repoints the id table. Deferred blocks go through a request queue, so their range is reused only
// after later calls of DiskProcessReleases. GetDiskManager_ must run first, since it builds these
// structures.
u32 qr_disk_refused_requests;

namespace {

constexpr u32 kStateMask = 0xFu;
constexpr u32 kCountShift = 4;
constexpr u32 kCountMask = 0x3FFu << kCountShift;
// Leaves out the count in bits 4-13, so handing a block out replaces its state and load flags but
// keeps whatever count it had.
constexpr u32 kHandedOutMask = 0x3C00Fu;  // bits 0-3 and 14-17
constexpr u32 kLowMask = 0x3FFFFu;        // bits 0-17
// Most bytes one call of FUN_00203168 copies, which bounds the cost of a single compaction step.
constexpr u32 kMoveStep = 32768;

inline DiskNode* Node(u32 address) { return GuestPointer<DiskNode>(address); }
inline u32 At(const DiskNode* node) { return GuestAddress(node); }
inline u32 State(const DiskNode* node) { return node->flags & kStateMask; }
inline void SetState(DiskNode* node, u32 state) {
  node->flags = (node->flags & ~kStateMask) | (state & kStateMask);
}
inline u32 Count(const DiskNode* node) { return (node->flags & kCountMask) >> kCountShift; }
inline void SetCount(DiskNode* node, u32 count) {
  node->flags = (node->flags & ~kCountMask) | ((count & 0x3FFu) << kCountShift);
}
// A block still waiting for its load stays put, because the address FUN_00205c70 gave for it must
// hold until FUN_00205c88 marks it loaded. Queued, due and already moving blocks fail the state
// test.
inline bool Movable(const DiskNode* node) {
  return State(node) == kDiskUsed &&
         !((node->flags & kDiskAwaitingLoad) != 0 && (node->flags & kDiskLoaded) == 0);
}
DiskManager* TheManager() { return reinterpret_cast<DiskManager*>(qr::guest::DiskManagerRecord()); }
DiskManager* ManagerOf(DiskMove* move) { return GuestPointer<DiskManager>(move->manager); }

// The node a handle names, or null for an id out of range or without a node.
DiskNode* NodeOf(DiskManager* manager, const s32* handle) {
  if (handle == nullptr) return nullptr;
  const s32 id = *handle;
  if (id < 0 || id >= static_cast<s32>(kDiskNodeIds)) return nullptr;
  return Node(manager->nodes[id]);
}

// Zeroed so that a fresh record has no links: FUN_002058b0 takes a zero bucket_previous to mean
// "head of the list or not listed". Null when the heap is exhausted, which callers must handle.
DiskNode* NewRecord() {
  DiskNode* node = QR_NEW(DiskNode, "NewRecord");
  if (node != nullptr) memset(node, 0, sizeof(DiskNode));
  return node;
}

// The lowest-address node of a bucket, or 0.
u32 LowestOf(DiskManager* manager, u32 bucket) {
  u32 lowest = 0;
  for (u32 n = manager->buckets[bucket]; n != 0; n = Node(n)->bucket_next) {
    if (lowest == 0 || Node(n)->data < Node(lowest)->data) lowest = n;
  }
  return lowest;
}

// Every bucket insertion ends here and FUN_002058b0 does the reverse, so free_blocks matches the
// number of listed nodes.
void NoteInserted(DiskManager* manager, DiskNode* node) {
  manager->free_blocks += 1;
  if (manager->lowest_free == 0 || node->data < Node(manager->lowest_free)->data)
    manager->lowest_free = At(node);
}

// Gives the node's id back to the free-id stack; the node keeps no id.
void ReleaseId(DiskManager* manager, DiskNode* node) {
  const s32 id = node->id;
  // ids_in_use is also the stack top. With 3 ids in use, giving back id 1 lowers it to 2 and
  // stores 1 in free_ids[2], so the next allocation gets id 1 again.
  if (id >= 0 && id < static_cast<s32>(kDiskNodeIds) && manager->ids_in_use > 0 &&
      manager->ids_in_use <= kDiskNodeIds) {
    manager->ids_in_use -= 1;
    manager->free_ids[manager->ids_in_use] = static_cast<s16>(id);
    // Clears the entry only if it still names this node; after a move the same id can belong to
    // another record.
    if (manager->nodes[id] == At(node)) manager->nodes[id] = 0;
  }
  node->id = -2;
}

// A node without an id becomes a free block: into its bucket, merged with free neighbours.
void MakeFree(DiskManager* manager, DiskNode* node, bool release_id) {
  SetState(node, kDiskFree);
  FUN_00205688(manager, node);
  // The id has to go back before the merge, because FUN_00203250 may deallocate this record when
  // the block below is free.
  if (release_id) ReleaseId(manager, node);
  FUN_00203250(manager, node);
}

// Links `node` after `after` in address order.
void LinkAfter(DiskNode* node, DiskNode* after) {
  // first_block needs no update here, since the new node always has one before it.
  node->previous = At(after);
  node->next = after->next;
  if (after->next != 0) Node(after->next)->previous = At(node);
  after->next = At(node);
}

// Takes the record out of the address list only; its bucket links are a separate matter and must
// be undone by FUN_002058b0.
void UnlinkAddress(DiskManager* manager, DiskNode* node) {
  if (node->previous != 0) Node(node->previous)->next = node->next;
  else if (manager->first_block == At(node)) manager->first_block = node->next;
  if (node->next != 0) Node(node->next)->previous = node->previous;
}

// Requests go in at the head. DiskProcessReleases relies on this: a request put back during its
// walk lands behind the walk and waits for the next call.
void QueueRequest(DiskManager* manager, DiskNode* node) {
  DiskRequest* request = QR_NEW(DiskRequest, "QueueRequest");
  if (request == nullptr) return;  // no heap left: the node stays reserved
  request->node = At(node);
  request->previous = 0;
  request->next = manager->requests;
  if (manager->requests != 0)
    GuestPointer<DiskRequest>(manager->requests)->previous = GuestAddress(request);
  manager->requests = GuestAddress(request);
  manager->request_count += 1;
}

// Keeps move->manager, which ManagerOf needs for the next move.
void ClearMove(DiskMove* move) {
  move->source = 0;
  move->target = 0;
  move->copied = 0;
  move->to_copy = 0;
  move->state = 0;
}

// The free block before the first movable node that has one, by address (and that node), or false.
bool FindAdjacent(DiskManager* manager, DiskNode** node_out) {
  for (u32 n = manager->first_block; n != 0; n = Node(n)->next) {
    DiskNode* node = Node(n);
    if (Movable(node) && node->previous != 0 && State(Node(node->previous)) == kDiskFree) {
      *node_out = node;
      return true;
    }
  }
  return false;
}

// One adjacent move: the node slides down into the free block before it.
u32 AdjacentMove(DiskManager* manager) {
  DiskNode* node;
  if (manager->move == 0 || !FindAdjacent(manager, &node)) return 0;
  DiskNode* hole = Node(node->previous);
  DiskMove* move = GuestPointer<DiskMove>(manager->move);
  if (move->state != 0) return 0;  // an incremental move is under way; it finishes first
  // The ranges do not overlap here, so the ordinary move path serves. A 256-byte hole at 0x1000
  // and a 128-byte node at 0x1100 give the node at 0x1000 and a 128-byte rest at 0x1080, which
  // joins the old range once that is freed.
  if (hole->size >= node->size) {
    FUN_00202cf0(move, node, hole);
    memmove(GuestPointer<void>(hole->data), GuestPointer<void>(node->data), node->size);
    FUN_00203098(move);
    return 1;
  }
  // The hole is smaller than the node: the data and the old range overlap. The hole's record takes
  // the node's place at the hole's address, and the node's record keeps only the range the moved
  // data left behind (the hole's size), freed at once or reserved as the old copy.
  const u32 hole_size = hole->size;
  const u32 start = hole->data;
  // Must come before hole->size changes, because the bucket to search is derived from the size.
  FUN_002058b0(manager, hole);
  // memmove is required: the destination starts below the source and runs into it.
  memmove(GuestPointer<void>(start), GuestPointer<void>(node->data), node->size);
  hole->size = node->size;
  // Carries over the count and load flags together with the state, so the hole's record now
  // describes the node in full.
  hole->flags = (hole->flags & ~kLowMask) | (node->flags & kLowMask);
  hole->id = node->id;
  if (node->id >= 0 && node->id < static_cast<s32>(kDiskNodeIds))
    manager->nodes[node->id] = At(hole);
  SetState(hole, kDiskUsed);
  node->id = -2;
  // With a 64-byte hole at 0x1000 and a 256-byte node at 0x1040, the data now fills 0x1000 to
  // 0x10FF and this record keeps 64 bytes at 0x1100. The order in the address list stays right
  // without relinking.
  node->data = start + hole->size;
  node->size = hole_size;
  if ((node->flags & kDiskDeferred) != 0) {
    FUN_00205968(manager, node, kDiskOldCopyQueued, 0);
  } else {
    node->flags &= ~kDiskDeferred;
    // The id is not released, since it now belongs to the hole's record.
    MakeFree(manager, node, false);
  }
  return 1;
}

}  // namespace

// --- construction and set-up -------------------------------------------------------------------

DiskManager* GetDiskManager_() {
  DiskManager* manager = TheManager();
  if (qr::guest::DiskConstructed() == 0) {
    FUN_00205a28(manager);
    qr::guest::DiskConstructed() = 1;
    FUN_002c79e8(&FUN_00182460);
  }
  if (qr::guest::DiskSetUp() == 0) {
    // Set before the allocation, so a failed one is not tried again. The buckets then stay empty
    // and every request is refused.
    qr::guest::DiskSetUp() = 1;
    void* pool = Platform::Memory::AllocatePool(kDiskPoolSize);
    qr::guest::DiskPool() = GuestAddress(pool);
    if (pool != nullptr) FUN_00203888(manager, GuestAddress(pool), kDiskPoolSize);
  }
  return manager;
}

void FUN_00205a28(DiskManager* manager) {
  manager->pool_start = 0;
  manager->pool_size = 0;
  manager->lowest_free = 0;
  memset(manager->buckets, 0, sizeof(manager->buckets));
  manager->free_blocks = 0;
  manager->first_block = 0;
  manager->pool_end = 0;
  memset(manager->nodes, 0, sizeof(manager->nodes));
  // Ids are first handed out in ascending order from 0.
  for (u32 i = 0; i < kDiskNodeIds; ++i) manager->free_ids[i] = static_cast<s16>(i);
  manager->ids_in_use = 0;
  manager->requests = 0;
  manager->request_count = 0;
  DiskMove* move = QR_NEW(DiskMove, "FUN_00205a28");
  if (move != nullptr) {
    ClearMove(move);
    move->manager = GuestAddress(manager);
  }
  // Without a move record the pool still allocates and releases; AdjacentMove and DiskCompactStep
  // see the 0 and do nothing.
  manager->move = GuestAddress(move);
}

// Bit 0 of flags also frees the manager itself. FUN_00182460 passes 2, so the manager at its fixed
// address is left alone.
void FUN_00205af8(DiskManager* manager, u32 flags) {
  if (manager->move != 0) MemoryDeallocate2_(GuestPointer<void>(manager->move));
  manager->move = 0;
  if ((flags & 1) != 0) MemoryDeallocate2_(manager);
}

void FUN_00182460() { FUN_00205af8(TheManager(), 2); }

void FUN_00203888(DiskManager* manager, u32 pool, u32 pool_bytes) {
  // Start is rounded up and size down to 64. A pool of 0x1000 bytes at 0x1010 gives start 0x1040
  // and size 0xFC0, ending at 0x2000.
  manager->pool_start = (pool + 63u) & ~63u;
  manager->pool_size = (pool + pool_bytes - manager->pool_start) & ~63u;
  DiskNode* node = NewRecord();
  if (node == nullptr) return;
  node->id = -1;
  node->data = manager->pool_start;
  node->size = manager->pool_size;
  node->flags = kDiskRead | kDiskFree;
  // The whole pool begins as one free block; later blocks are split from it.
  FUN_00205688(manager, node);
  manager->lowest_free = At(node);
  manager->first_block = At(node);
  manager->pool_end = manager->pool_start + manager->pool_size;
}

// --- handles -----------------------------------------------------------------------------------

s32* GetDiskNodeIndex(s32* handle, DiskManager* manager, u32 size, u32 awaiting_load,
                      u32 deferred) {
  // Rounds up to 64, so 100 bytes take 128. Sizes above 0xFFFFFFC0 would wrap to 0 in the rounding
  // and are turned away first. FUN_00203368 counts its own refusals, so only this case is counted
  // below.
  DiskNode* node = size <= 0xFFFFFFC0u ? FUN_00203368(manager, (size + 63u) & ~63u) : nullptr;
  if (node == nullptr) {
    // No room or no free id: the caller's handle says "no node", so the data is never there.
    if (size > 0xFFFFFFC0u) qr_disk_refused_requests += 1;
    if (handle != nullptr) *handle = -1;
    return nullptr;
  }
  // FUN_00203368 hands the node out as readable. Clearing kDiskRead here makes
  // GetReadDiskDataPosition_ return null until FUN_00205c88 reports the load.
  if (awaiting_load != 0)
    node->flags =
        (node->flags & ~(kDiskRead | kDiskAwaitingLoad | kDiskLoaded)) | kDiskAwaitingLoad;
  node->flags = (node->flags & ~kDiskDeferred) | ((deferred & 1u) << 17);
  if (handle != nullptr) *handle = node->id;
  return handle;
}

// The address holds only until the next compaction or release, so ask again after either instead
// of storing it.
void* GetReadDiskDataPosition_(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  if (node == nullptr || IsDiskNodeLoaded_(node) == 0) return nullptr;
  node->flags |= kDiskRead;
  return GuestPointer<void>(node->data);
}

// Gives the address without the loaded test, so the block can be filled. While the node awaits its
// load it is not movable and the address stays valid.
void* FUN_00205c70(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  return node != nullptr ? GuestPointer<void>(node->data) : nullptr;
}

// From here on the data can be read and the block can be moved.
void FUN_00205c88(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  if (node != nullptr) node->flags = (node->flags & ~kDiskAwaitingLoad) | kDiskLoaded;
}

void DiskRelease(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  if (node == nullptr) return;
  if ((node->flags & kDiskDeferred) != 0) {
    FUN_00203680(manager, handle);
  } else {
    FUN_002035b8(manager, handle);
  }
}

// Once kDiskRead is set it decides alone; the load flags count only for a node that has not been
// read yet.
u32 IsDiskNodeLoaded_(DiskNode* node) {
  if (State(node) == 0) return 0;
  if ((node->flags & kDiskRead) != 0) return 1;
  return (node->flags & kDiskLoaded) != 0 && (node->flags & kDiskAwaitingLoad) == 0 ? 1 : 0;
}

// The limits are exclusive: 1151 bytes give bucket 8 and 1152 give bucket 9. Sizes from 1408 to
// 2943 go to bucket 11, so bucket 10 stays empty. Insertion and removal both use this mapping, so
// a listed node's size must not change.
u32 GetReadTableIndex(u32 bytes) {
  struct Bound {
    u32 below;
    u32 bucket;
  };
  static const Bound kBounds[] = {{128, 0},   {192, 1},   {256, 2},    {320, 3},     {448, 4},
                                  {576, 5},   {768, 6},   {896, 7},    {1152, 8},    {1408, 9},
                                  {2944, 11}, {4492, 12}, {16384, 13}, {262144, 14}};
  for (const Bound& b : kBounds) {
    if (bytes < b.below) return b.bucket;
  }
  return 15;
}

// --- allocation --------------------------------------------------------------------------------

DiskNode* FUN_00203368(DiskManager* manager, u32 size) {
  DiskNode* found = nullptr;
  // Buckets cover rising size ranges and each list is sorted by size, so the first block that fits
  // is the smallest one in the pool that does.
  for (u32 b = GetReadTableIndex(size); b < kDiskBuckets && found == nullptr; ++b) {
    for (u32 n = manager->buckets[b]; n != 0; n = Node(n)->bucket_next) {
      if (Node(n)->size >= size) {
        found = Node(n);
        break;
      }
    }
  }
  if (found == nullptr) {
    qr_disk_refused_requests += 1;
    return nullptr;
  }
  // Every id in use: the 5,501st live node is refused rather than written past the id stack.
  if (manager->ids_in_use >= kDiskNodeIds) {
    qr_disk_refused_requests += 1;
    return nullptr;
  }
  const s32 id = manager->free_ids[manager->ids_in_use];
  if (id < 0 || id >= static_cast<s32>(kDiskNodeIds)) {
    qr_disk_refused_requests += 1;
    return nullptr;
  }
  DiskNode* rest = nullptr;
  if (found->size > size) {
    rest = NewRecord();  // without a record for the rest, the node keeps the whole block
  }
  // Taken out while found->size still has its old value, as the bucket lookup needs it.
  FUN_002058b0(manager, found);
  manager->ids_in_use += 1;
  found->id = id;
  manager->nodes[id] = At(found);
  found->flags = (found->flags & ~kHandedOutMask) | kDiskRead | kDiskUsed;
  if (rest != nullptr) {
    rest->id = -2;
    // The upper part stays free: 128 bytes out of a 512-byte block at 0x2000 leave 384 free at
    // 0x2080.
    rest->data = found->data + size;
    rest->size = found->size - size;
    rest->flags = kDiskRead | kDiskFree;
    found->size = size;
    FUN_00205688(manager, rest);
    LinkAfter(rest, found);
  }
  return found;
}

// --- buckets -----------------------------------------------------------------------------------

void FUN_00205688(DiskManager* manager, DiskNode* node) {
  u32* head = &manager->buckets[GetReadTableIndex(node->size)];
  DiskNode* last = nullptr;
  for (u32 n = *head; n != 0; n = Node(n)->bucket_next) {
    // The strict comparison places a node after others of equal size and keeps the list ascending,
    // which the allocation search depends on.
    if (Node(n)->size > node->size) {
      FUN_00205840(manager, node, Node(n), head);
      return;
    }
    last = Node(n);
  }
  if (last == nullptr) {
    FUN_00205750(manager, node);
  } else {
    FUN_002057d0(manager, node, last);
  }
}

void FUN_00205750(DiskManager* manager, DiskNode* node) {
  u32* head = &manager->buckets[GetReadTableIndex(node->size)];
  node->bucket_previous = 0;
  node->bucket_next = *head;
  if (*head != 0) Node(*head)->bucket_previous = At(node);
  *head = At(node);
  NoteInserted(manager, node);
}

void FUN_002057d0(DiskManager* manager, DiskNode* node, DiskNode* after) {
  node->bucket_previous = At(after);
  node->bucket_next = after->bucket_next;
  if (after->bucket_next != 0) Node(after->bucket_next)->bucket_previous = At(node);
  after->bucket_next = At(node);
  NoteInserted(manager, node);
}

// list_head must be the head of the bucket that holds `before`, because it is rewritten when
// `before` was first.
void FUN_00205840(DiskManager* manager, DiskNode* node, DiskNode* before, u32* list_head) {
  node->bucket_next = At(before);
  node->bucket_previous = before->bucket_previous;
  if (before->bucket_previous != 0) {
    Node(before->bucket_previous)->bucket_next = At(node);
  } else {
    *list_head = At(node);
  }
  before->bucket_previous = At(node);
  NoteInserted(manager, node);
}

// Call this before changing node->size. A node that is not listed is left untouched, free_blocks
// included.
void FUN_002058b0(DiskManager* manager, DiskNode* node) {
  const u32 bucket = GetReadTableIndex(node->size);
  u32* head = &manager->buckets[bucket];
  if (node->bucket_previous != 0) {
    Node(node->bucket_previous)->bucket_next = node->bucket_next;
  } else if (*head == At(node)) {
    *head = node->bucket_next;
  } else {
    return;  // not in its bucket
  }
  if (node->bucket_next != 0) Node(node->bucket_next)->bucket_previous = node->bucket_previous;
  node->bucket_previous = 0;
  node->bucket_next = 0;
  manager->free_blocks -= 1;
  // Looks only through the node's own bucket, so the result can be higher than the pool's true
  // lowest free block.
  if (manager->lowest_free == At(node)) manager->lowest_free = LowestOf(manager, bucket);
}

// Returns the surviving record. When the block below is free it absorbs this one and `node` is
// deallocated, so callers must not use their pointer afterwards. Free blocks of 64, 128 and 64
// bytes in a row become 192, then 256.
DiskNode* FUN_00203250(DiskManager* manager, DiskNode* node) {
  if (node->previous != 0 && State(Node(node->previous)) == kDiskFree) {
    DiskNode* before = Node(node->previous);
    // Both come out of their buckets before the size grows, and the survivor is put back under its
    // new size.
    FUN_002058b0(manager, before);
    FUN_002058b0(manager, node);
    before->size += node->size;
    FUN_00205688(manager, before);
    UnlinkAddress(manager, node);
    FUN_002039c0(manager, node);
    node = before;
  }
  if (node->next != 0 && State(Node(node->next)) == kDiskFree) {
    DiskNode* after = Node(node->next);
    FUN_002058b0(manager, node);
    FUN_002058b0(manager, after);
    node->size += after->size;
    FUN_00205688(manager, node);
    UnlinkAddress(manager, after);
    FUN_002039c0(manager, after);
  }
  return node;
}

void FUN_002039c0(DiskManager* manager, DiskNode* node) { MemoryDeallocate2_(node); }

// --- releases and requests ---------------------------------------------------------------------

void FUN_002035b8(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  if (node == nullptr) return;
  if (State(node) == kDiskUsed) {
    MakeFree(manager, node, true);
  } else if (State(node) == kDiskMoveSource && manager->move != 0) {
    DiskMove* move = GuestPointer<DiskMove>(manager->move);
    DiskNode* target = Node(move->target);
    // The target is still kDiskMoveTarget at this point, so this merge cannot absorb it and the
    // pointer stays good for the next line.
    MakeFree(manager, node, true);
    if (target != nullptr) MakeFree(manager, target, true);
    ClearMove(move);
  }
}

// The node keeps its id and table entry until the release falls due, so its handle still resolves
// meanwhile.
void FUN_00203680(DiskManager* manager, s32* handle) {
  DiskNode* node = NodeOf(manager, handle);
  if (node == nullptr) return;
  if (State(node) == kDiskUsed) {
    FUN_00205968(manager, node, kDiskReleaseQueued, 0);
  } else if (State(node) == kDiskMoveSource && manager->move != 0) {
    DiskMove* move = GuestPointer<DiskMove>(manager->move);
    // An unfinished copy is dropped: the id still names the source, so only the target has to be
    // given back.
    if (move->target != 0) MakeFree(manager, Node(move->target), true);
    ClearMove(move);
    FUN_00205968(manager, node, kDiskReleaseQueued, 0);
  }
}

// States 5 to 8 also queue a request; other states are just stored. A count of -1 keeps the
// present count.
void FUN_00205968(DiskManager* manager, DiskNode* node, u32 state, s32 count) {
  SetState(node, state);
  const u32 s = state & kStateMask;
  if (s >= kDiskOldCopyQueued && s <= kDiskReleaseDue) QueueRequest(manager, node);
  if (count != -1) SetCount(node, static_cast<u32>(count));
}

// Handles at most 16 requests a call, and a release needs two visits: one makes it due, the next
// frees it. With 20 waiting, the first call makes 16 due, the second frees those, and the last 4
// take two more calls.
void DiskProcessReleases(DiskManager* manager) {
  if (manager->request_count <= 0) return;
  const s32 n = manager->request_count < 16 ? manager->request_count : 16;
  // Taken off in advance; QueueRequest adds one back for each request that returns to the queue.
  manager->request_count -= n;
  u32 r = manager->requests;
  for (s32 i = 0; i < n && r != 0; ++i) {
    DiskRequest* request = GuestPointer<DiskRequest>(r);
    // Read before the request is deallocated below.
    r = request->next;
    if (request->previous != 0) {
      GuestPointer<DiskRequest>(request->previous)->next = request->next;
    } else if (manager->requests == GuestAddress(request)) {
      manager->requests = request->next;
    }
    if (request->next != 0) GuestPointer<DiskRequest>(request->next)->previous = request->previous;
    DiskNode* node = Node(request->node);
    MemoryDeallocate2_(request);
    if (node == nullptr) continue;
    switch (State(node)) {
      case kDiskOldCopyQueued:
      case kDiskReleaseQueued:
        if (Count(node) != 0) {
          // A non-zero count delays the step. SetCount keeps ten bits, so 1023 becomes 0 and the
          // following visit moves the state on.
          SetCount(node, Count(node) + 1);
        } else {
          SetState(node, State(node) + 1);
        }
        QueueRequest(manager, node);
        break;
      case kDiskOldCopyDue:
        // The id went to the new copy when the block moved, so only the range is freed here.
        MakeFree(manager, node, false);
        break;
      case kDiskReleaseDue:
        MakeFree(manager, node, true);
        break;
      default:
        break;
    }
  }
}

// --- compaction --------------------------------------------------------------------------------

u32 DiskCompactStep(DiskManager* manager, u32 flag) {
  if (flag != 0) return AdjacentMove(manager);
  if (manager->move == 0) return 0;
  return FUN_00203168(GuestPointer<DiskMove>(manager->move));
}

// Compacts until no adjacent move is possible and no request waits. Draining the queue frees old
// copies, which can open new holes, hence the outer loop. If an incremental move is under way it
// only drains the queue.
void FUN_00203de0(DiskManager* manager) {
  for (;;) {
    if (AdjacentMove(manager) != 0) {
      DiskProcessReleases(manager);
      continue;
    }
    if (manager->request_count <= 0) return;
    while (manager->request_count > 0) DiskProcessReleases(manager);
  }
}

void FUN_00205d10() {}

// Picks the next incremental move and only starts it; copying begins with the following step. It
// searches all buckets for the lowest free block instead of trusting lowest_free.
u32 FUN_00202ed8(DiskMove* move) {
  DiskManager* manager = ManagerOf(move);
  DiskNode* lowest = nullptr;
  for (u32 b = 0; b < kDiskBuckets; ++b) {
    for (u32 n = manager->buckets[b]; n != 0; n = Node(n)->bucket_next) {
      if (lowest == nullptr || Node(n)->data < lowest->data) lowest = Node(n);
    }
  }
  if (lowest == nullptr) return 0;
  DiskNode* node = Node(lowest->next);
  while (node != nullptr && !Movable(node)) node = Node(node->next);
  if (node == nullptr) return 0;
  if (lowest->size >= node->size) {
    FUN_00202cf0(move, node, lowest);
    return 1;
  }
  DiskNode* after = Node(lowest->next);
  if (after == nullptr || !Movable(after)) return 0;
  // The block after the hole is too big for it, so it goes up to a free block at a higher address.
  // A 64 KB hole followed by a 128 KB block becomes 192 KB once the old range is freed.
  for (u32 b = GetReadTableIndex(after->size); b < kDiskBuckets; ++b) {
    for (u32 n = manager->buckets[b]; n != 0; n = Node(n)->bucket_next) {
      DiskNode* home = Node(n);
      if (home->data >= after->data && home->size >= after->size) {
        FUN_00202cf0(move, after, home);
        return 1;
      }
    }
  }
  return 0;
}

// The target must be a listed free block at least as large as the source. Until FUN_00203098 runs,
// the id still names the source, so readers get the complete data.
void FUN_00202cf0(DiskMove* move, DiskNode* source, DiskNode* target) {
  DiskManager* manager = ManagerOf(move);
  move->source = At(source);
  SetState(source, kDiskMoveSource);
  move->copied = 0;
  move->to_copy = source->size;
  move->target = At(target);
  FUN_002058b0(manager, target);
  // The load and deferred flags go with the data, so the node behaves the same after the move.
  target->flags = (target->flags & ~kHandedOutMask) | kDiskRead | kDiskMoveTarget |
                  (source->flags & (kDiskAwaitingLoad | kDiskLoaded | kDiskDeferred));
  if (target->size > source->size) {
    DiskNode* rest = NewRecord();
    if (rest != nullptr) {
      rest->id = -2;
      rest->flags = kDiskRead | kDiskFree;
      rest->data = target->data + source->size;
      rest->size = target->size - source->size;
      target->size = source->size;
      FUN_00205688(manager, rest);
      LinkAfter(rest, target);
      // The target is no longer kDiskFree, so the rest can only join a free block above it.
      FUN_00203250(manager, rest);
    }
  }
  move->state = 1;
}

void FUN_00203098(DiskMove* move) {
  DiskManager* manager = ManagerOf(move);
  DiskNode* source = Node(move->source);
  DiskNode* target = Node(move->target);
  if (source != nullptr && target != nullptr) {
    const s32 id = source->id;
    target->id = id;
    SetState(target, kDiskUsed);
    // This is the moment the handle switches to the new address. It comes before the source is
    // freed, so the id never names a free block.
    if (id >= 0 && id < static_cast<s32>(kDiskNodeIds)) manager->nodes[id] = At(target);
    source->id = -2;
    if ((source->flags & kDiskDeferred) != 0) {
      // A deferred node's old range stays reserved until the queue has processed it, so it is not
      // overwritten straight away.
      FUN_00205968(manager, source, kDiskOldCopyQueued, 0);
    } else {
      source->flags &= ~kDiskDeferred;
      MakeFree(manager, source, false);
    }
  }
  ClearMove(move);
}

// An 81920-byte block takes four calls: one to start, then copies of 32768, 32768 and 16384 bytes,
// the last of which also completes the move.
u32 FUN_00203168(DiskMove* move) {
  if (move->state == 0) return FUN_00202ed8(move);
  DiskNode* source = Node(move->source);
  DiskNode* target = Node(move->target);
  // Testing copied against to_copy first keeps the unsigned subtraction below from wrapping.
  if (source == nullptr || target == nullptr || move->copied > move->to_copy) {
    ClearMove(move);
    return 0;
  }
  const u32 left = move->to_copy - move->copied;
  const u32 n = left < kMoveStep ? left : kMoveStep;
  memcpy(GuestPointer<void>(target->data + move->copied),
         GuestPointer<void>(source->data + move->copied), n);
  move->copied += n;
  // Counts incremental copies only; AdjacentMove does not add to it.
  qr::guest::DiskMovedBytes() += n;
  if (move->copied == move->to_copy) FUN_00203098(move);
  return 1;
}
