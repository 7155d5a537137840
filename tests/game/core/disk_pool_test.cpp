// The disk-data pool over a fresh guest memory: set-up, sizes and ids, loading, releases at once and
// through the request queue, adjacent and incremental moves, cancellation and exhaustion.
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace {

// The handle indexes the node table without a range check, so it must name a node that still has
// its id. A deferred release keeps the id until the node is really freed.
DiskNode* NodeOf(DiskManager* m, s32 handle) { return GuestPointer<DiskNode>(m->nodes[handle]); }
// The state is in the low four bits of flags; the bits above hold separate marks such as
// kDiskRead, so states are compared only after masking.
u32 StateOf(DiskManager* m, s32 handle) { return NodeOf(m, handle)->flags & 0xF; }
// The pointer holds only until the next compaction step, so the tests ask again after each move.
u8* Data(DiskManager* m, s32* handle) { return static_cast<u8*>(FUN_00205c70(m, handle)); }

void Fill(u8* data, u32 bytes, u8 seed) {
  // Neighbouring bytes differ by 7, so misplaced copies show: data shifted by 64 bytes is off by
  // 448, which is 192 in a byte. The pattern repeats every 256 bytes.
  for (u32 i = 0; i < bytes; ++i) data[i] = static_cast<u8>(seed + i * 7);
}
bool Holds(const u8* data, u32 bytes, u8 seed) {
  for (u32 i = 0; i < bytes; ++i) {
    if (data[i] != static_cast<u8>(seed + i * 7)) return false;
  }
  return true;
}

// The blocks tile the pool in address order, no two free blocks touch, and the buckets hold
// exactly the free blocks.
bool Sound(DiskManager* m) {
  u32 at = m->pool_start;
  u32 free_blocks = 0;
  bool last_free = false;
  u32 previous = 0;
  for (u32 n = m->first_block; n != 0; n = GuestPointer<DiskNode>(n)->next) {
    const DiskNode* node = GuestPointer<DiskNode>(n);
    // Apart from the address, the backward link is checked too, since moves and merges have to
    // repair the list in both directions.
    if (node->data != at || node->previous != previous) return false;
    const bool is_free = (node->flags & 0xF) == kDiskFree;
    if (is_free && last_free) return false;
    if (is_free) free_blocks += 1;
    last_free = is_free;
    at += node->size;
    previous = n;
  }
  return at == m->pool_end && free_blocks == m->free_blocks;
}

// With awaiting set, the data cannot be read until FUN_00205c88 marks it; with deferred set, a
// release goes through the request queue. A refused request comes back as -1.
s32 Take(DiskManager* m, u32 bytes, u32 awaiting = 0, u32 deferred = 0) {
  s32 handle = -1;
  GetDiskNodeIndex(&handle, m, bytes, awaiting, deferred);
  return handle;
}

}  // namespace

QT_TEST(DiskSetUp, OneFreeBlockOverThePool) {
  DiskManager* m = GetDiskManager_();
  QT_EXPECT_EQ(GuestAddress(m), qr::guest::kDiskManagerRecord);
  QT_EXPECT_EQ(qr::guest::DiskConstructed(), 1u);
  QT_EXPECT_EQ(qr::guest::DiskSetUp(), 1u);
  const u32 pool = qr::guest::DiskPool();
  QT_EXPECT_EQ(pool, kPoolBreak + kHeapPoolSize);  // right after the game heap's pool
  // The start is rounded up and the size down to multiples of 64, so the pool consists of whole
  // 64-byte units and never reaches outside its memory.
  QT_EXPECT_EQ(m->pool_start, (pool + 63) & ~63u);
  QT_EXPECT_EQ(m->pool_size, (pool + kDiskPoolSize - m->pool_start) & ~63u);
  QT_EXPECT_LE(m->pool_end, 0x01FFD800u);
  QT_EXPECT_EQ(m->free_blocks, 1u);
  // One block spans the whole pool, so it belongs in the last bucket, which takes everything from
  // 262144 bytes up.
  QT_EXPECT_EQ(m->buckets[15], m->first_block);
  QT_EXPECT_EQ(m->lowest_free, m->first_block);
  const DiskNode* node = GuestPointer<DiskNode>(m->first_block);
  QT_EXPECT_EQ(node->id, -1);
  // The low four bits are 1, the free state; a node in use reads 0x4002 further down.
  QT_EXPECT_EQ(node->flags, 0x4001u);
  // The ids start in rising order, which is why the tests can expect handles 0, 1, 2 from a fresh
  // pool.
  QT_EXPECT_EQ(m->free_ids[0], 0);
  QT_EXPECT_EQ(m->free_ids[5499], 5499);
  const DiskMove* move = GuestPointer<DiskMove>(m->move);
  QT_ASSERT_TRUE(move != nullptr);
  QT_EXPECT_EQ(move->manager, GuestAddress(m));
  QT_EXPECT_EQ(move->state, 0u);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskBuckets, BySize) {
  // The sizes mostly come in pairs on either side of a boundary, such as 127 and 128. The step
  // from 1407 to 1408 goes from bucket 9 straight to 11.
  const u32 cases[][2] = {{0, 0},      {127, 0},    {128, 1},     {191, 1},     {192, 2},
                          {447, 4},    {448, 5},    {1151, 8},    {1152, 9},    {1407, 9},
                          {1408, 11},  {2943, 11},  {2944, 12},   {4491, 12},   {4492, 13},
                          {16383, 13}, {16384, 14}, {262143, 14}, {262144, 15}, {0xFFFFFFFFu, 15}};
  for (const auto& c : cases) QT_EXPECT_EQ(GetReadTableIndex(c[0]), c[1]);
}

QT_TEST(DiskAllocation, SizesRoundTo64AndIdsComeBackLastFreedFirst) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 1);
  s32 b = Take(m, 65);
  QT_EXPECT_EQ(a, 0);
  QT_EXPECT_EQ(b, 1);
  QT_EXPECT_EQ(NodeOf(m, a)->size, 64u);
  QT_EXPECT_EQ(NodeOf(m, b)->size, 128u);
  QT_EXPECT_EQ(NodeOf(m, a)->data, m->pool_start);
  QT_EXPECT_EQ(NodeOf(m, b)->data, m->pool_start + 64);
  QT_EXPECT_EQ(NodeOf(m, a)->flags, 0x4002u);
  QT_EXPECT_EQ(m->ids_in_use, 2u);
  DiskRelease(m, &a);
  QT_EXPECT_EQ(m->ids_in_use, 1u);
  // The id released last is handed out first, so 0 returns before the unused 2.
  QT_EXPECT_EQ(Take(m, 10), 0);
  QT_EXPECT_EQ(Take(m, 10), 2);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskAllocation, SmallestFittingBlockFirstEqualSizesInArrivalOrder) {
  DiskManager* m = GetDiskManager_();
  s32 h[7];
  // From the pool's start the blocks lie at 0, 256, 320, 512, 576, 768 and 832. The 64-byte blocks
  // stay in use and keep the freed ones from merging.
  const u32 sizes[] = {256, 64, 192, 64, 192, 64, 64};
  for (u32 i = 0; i < 7; ++i) h[i] = Take(m, sizes[i]);
  // Free 256, 192 and 192 blocks, each between used ones.
  DiskRelease(m, &h[0]);
  DiskRelease(m, &h[4]);
  // The upper 192 block is freed before the lower one, so arrival order and address order disagree
  // and the test can tell which of them decides.
  DiskRelease(m, &h[2]);
  const u32 at2 = m->pool_start + 256 + 64;
  const u32 at4 = at2 + 192 + 64;
  s32 x = Take(m, 150);  // bucket 2 holds both 192s: the one that entered first (h[4]'s)
  QT_EXPECT_EQ(NodeOf(m, x)->data, at4);
  s32 y = Take(m, 190);
  QT_EXPECT_EQ(NodeOf(m, y)->data, at2);
  // Both 192 blocks are gone by now, and 200 rounds up to 256, the size of the block at the pool's
  // start.
  s32 z = Take(m, 200);  // the 256 block, split
  QT_EXPECT_EQ(NodeOf(m, z)->data, m->pool_start);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskLoading, AwaitedNodesAreNotReadUntilMarked) {
  DiskManager* m = GetDiskManager_();
  s32 waiting = Take(m, 1000, 1);
  s32 ready = Take(m, 1000, 0);
  QT_EXPECT_EQ(GetReadDiskDataPosition_(m, &waiting), nullptr);
  QT_EXPECT_EQ(IsDiskNodeLoaded_(NodeOf(m, waiting)), 0u);
  // The address is available while the data is still awaited, so that it can be filled in; only
  // the reading call holds it back with null.
  QT_EXPECT_TRUE(FUN_00205c70(m, &waiting) != nullptr);
  QT_EXPECT_EQ(GetReadDiskDataPosition_(m, &ready), FUN_00205c70(m, &ready));
  FUN_00205c88(m, &waiting);
  QT_EXPECT_EQ(GetReadDiskDataPosition_(m, &waiting), FUN_00205c70(m, &waiting));
  QT_EXPECT_NE(NodeOf(m, waiting)->flags & kDiskRead, 0u);
  // Handles that name no node.
  s32 none = -1;
  s32 released = -2;
  // Ids run from 0 to 5499, so 5500 is the first one past the table. Looking up, marking or
  // releasing such handles must leave the pool as it was.
  s32 past = 5500;
  QT_EXPECT_EQ(GetReadDiskDataPosition_(m, &none), nullptr);
  QT_EXPECT_EQ(FUN_00205c70(m, &released), nullptr);
  QT_EXPECT_EQ(FUN_00205c70(m, &past), nullptr);
  DiskRelease(m, &past);
  FUN_00205c88(m, &none);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskRelease, ADeferredReleaseFreesAtTheSecondServicePass) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64, 0, 1);
  // The fence stays in use above a, so a's freed block cannot merge with the free space there and
  // node can still be inspected.
  s32 fence = Take(m, 64);
  DiskNode* node = NodeOf(m, a);
  DiskRelease(m, &a);
  QT_EXPECT_EQ(node->flags & 0xF, 7u);
  QT_EXPECT_EQ(m->request_count, 1);
  DiskProcessReleases(m);
  QT_EXPECT_EQ(node->flags & 0xF, 8u);
  // After the first pass the node is only in the next waiting state, and it keeps its id until the
  // second pass frees it.
  QT_EXPECT_EQ(m->ids_in_use, 2u);
  DiskProcessReleases(m);
  QT_EXPECT_EQ(node->flags & 0xF, kDiskFree);
  QT_EXPECT_EQ(node->id, -2);
  QT_EXPECT_EQ(m->ids_in_use, 1u);
  QT_EXPECT_EQ(m->request_count, 0);
  QT_EXPECT_EQ(m->requests, 0u);
  QT_EXPECT_EQ(StateOf(m, fence), kDiskUsed);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskRelease, ACountedRequestWaitsUntilItsCountWraps) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64, 0, 1);
  DiskNode* node = NodeOf(m, a);
  FUN_00205968(m, node, kDiskReleaseQueued, 1020);
  u32 passes = 0;
  while ((node->flags & 0xF) != kDiskFree && passes < 2000) {
    DiskProcessReleases(m);
    passes += 1;
  }
  // From 1020 the count needs 4 passes to wrap at 1024, and the usual two follow, which makes 6.
  // The limit of 2000 above stops a request that never completes.
  QT_EXPECT_EQ(passes, 1024u - 1020u + 2u);
}

QT_TEST(DiskRelease, OnePassServesSixteenRequestsFromTheHead) {
  DiskManager* m = GetDiskManager_();
  s32 h[20];
  for (s32& handle : h) handle = Take(m, 64, 0, 1);
  for (s32& handle : h) DiskRelease(m, &handle);
  QT_EXPECT_EQ(m->request_count, 20);
  DiskProcessReleases(m);
  // The 16 released last were nearest the head; each was queued again for its next pass.
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(StateOf(m, h[i]), 7u);
  for (u32 i = 4; i < 20; ++i) QT_EXPECT_EQ(StateOf(m, h[i]), 8u);
  // The 16 requests served were queued again, so the total is unchanged although their states
  // moved on.
  QT_EXPECT_EQ(m->request_count, 20);
  // This call runs the queue to its end and closes the holes, leaving one free block, where a
  // single service pass would have left requests waiting.
  FUN_00203de0(m);
  QT_EXPECT_EQ(m->request_count, 0);
  QT_EXPECT_EQ(m->ids_in_use, 0u);
  QT_EXPECT_EQ(m->free_blocks, 1u);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskMoves, AdjacentMovesSlideNodesDown) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 128);
  s32 b = Take(m, 128);
  s32 c = Take(m, 64);
  Fill(Data(m, &b), 128, 1);
  Fill(Data(m, &c), 64, 2);
  DiskRelease(m, &a);
  QT_EXPECT_EQ(DiskCompactStep(m, 1), 1u);
  // The data b held at offset 128 is now at 0, and its handle stays valid. The 128-byte hole has
  // moved to offset 128, just below c.
  QT_EXPECT_EQ(GetReadDiskDataPosition_(m, &b), GuestPointer<void>(m->pool_start));
  QT_EXPECT_TRUE(Holds(Data(m, &b), 128, 1));
  // The free space lies right after b now.
  const DiskNode* after = GuestPointer<DiskNode>(NodeOf(m, b)->next);
  QT_EXPECT_EQ(after->flags & 0xF, kDiskFree);
  QT_EXPECT_EQ(after->size, 128u);
  QT_EXPECT_TRUE(Sound(m));
  FUN_00203de0(m);
  QT_EXPECT_EQ(NodeOf(m, c)->data, m->pool_start + 128);
  QT_EXPECT_TRUE(Holds(Data(m, &c), 64, 2));
  QT_EXPECT_EQ(m->free_blocks, 1u);
  QT_EXPECT_EQ(DiskCompactStep(m, 1), 0u);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskMoves, AnAwaitedNodeIsNeverMoved) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64);
  s32 b = Take(m, 64, 1);
  DiskRelease(m, &a);
  // The awaited node b is the only one above the hole, so neither kind of step has anything to do
  // until it is marked.
  QT_EXPECT_EQ(DiskCompactStep(m, 1), 0u);
  QT_EXPECT_EQ(DiskCompactStep(m, 0), 0u);
  FUN_00205c88(m, &b);
  QT_EXPECT_EQ(DiskCompactStep(m, 1), 1u);
}

QT_TEST(DiskMoves, AnAdjacentMoveIntoASmallerHoleKeepsThePoolSound) {
  for (u32 deferred = 0; deferred < 2; ++deferred) {
    // The second round uses the same pool, so the first has to end with one free block; otherwise
    // a would not land at the pool's start.
    DiskManager* m = GetDiskManager_();
    s32 a = Take(m, 64);
    s32 b = Take(m, 256, 0, deferred);
    s32 c = Take(m, 64);
    Fill(Data(m, &b), 256, 9);
    DiskRelease(m, &a);
    // Moving 256 bytes down by 64 makes the old and new places overlap by 192 bytes, so the copy
    // must not overwrite bytes it has yet to read.
    QT_EXPECT_EQ(DiskCompactStep(m, 1), 1u);
    QT_EXPECT_EQ(NodeOf(m, b)->data, m->pool_start);
    QT_EXPECT_TRUE(Holds(Data(m, &b), 256, 9));
    QT_EXPECT_TRUE(Sound(m));
    // No allocation may take the moved data: the next 64 bytes go where the hole's space is now.
    s32 d = Take(m, 64);
    // Without deferral the hole is reusable at once, right after b at offset 256. With deferral
    // that space stays reserved for a while, so d goes above c, at 384.
    QT_EXPECT_EQ(NodeOf(m, d)->data, deferred ? NodeOf(m, c)->data + 64 : m->pool_start + 256);
    FUN_00203de0(m);
    QT_EXPECT_TRUE(Holds(Data(m, &b), 256, 9));
    QT_EXPECT_TRUE(Sound(m));
    DiskRelease(m, &b);
    DiskRelease(m, &c);
    DiskRelease(m, &d);
    FUN_00203de0(m);
    QT_EXPECT_EQ(m->free_blocks, 1u);
    QT_EXPECT_TRUE(Sound(m));
  }
}

QT_TEST(DiskMoves, AnIncrementalMoveCopiesAStepAtATime) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64);
  s32 b = Take(m, 100000, 0, 1);
  s32 c = Take(m, 64);
  // 100000 rounds up to 100032, and the whole rounded size is filled because the move copies all
  // of it.
  Fill(Data(m, &b), 100032, 5);
  const u32 old = NodeOf(m, b)->data;
  DiskRelease(m, &a);
  QT_EXPECT_EQ(DiskCompactStep(m, 0), 1u);  // begins: the hole is too small, b goes above c
  const DiskMove* move = GuestPointer<DiskMove>(m->move);
  QT_EXPECT_EQ(move->state, 1u);
  QT_EXPECT_EQ(move->to_copy, 100032u);
  u32 steps = 0;
  // The first call only set the move up; each further call copies a part, and state leaves 1 with
  // the last one. The limit of 10 ends the loop if that never happens.
  while (move->state == 1 && steps < 10) {
    QT_EXPECT_EQ(DiskCompactStep(m, 0), 1u);
    steps += 1;
  }
  QT_EXPECT_EQ(steps, 4u);
  QT_EXPECT_EQ(qr::guest::DiskMovedBytes(), 100032u);
  u8* now = static_cast<u8*>(GetReadDiskDataPosition_(m, &b));
  QT_EXPECT_GT(GuestAddress(now), NodeOf(m, c)->data);
  QT_EXPECT_TRUE(Holds(now, 100032, 5));
  // The deferred node's old copy stays reserved for two service passes.
  const DiskNode* old_copy = GuestPointer<DiskNode>(GuestPointer<DiskNode>(m->first_block)->next);
  QT_EXPECT_EQ(old_copy->data, old);
  QT_EXPECT_EQ(old_copy->flags & 0xF, 5u);
  DiskProcessReleases(m);
  QT_EXPECT_EQ(old_copy->flags & 0xF, 6u);
  DiskProcessReleases(m);
  // Once the old copy is released it merges with the 64-byte hole below it, giving 100096 bytes.
  QT_EXPECT_EQ(GuestPointer<DiskNode>(m->first_block)->size, 64u + 100032u);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskMoves, ReleasingTheSourceCancelsTheMove) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64);
  s32 b = Take(m, 100000);
  s32 c = Take(m, 64);
  DiskRelease(m, &a);
  QT_EXPECT_EQ(DiskCompactStep(m, 0), 1u);
  QT_EXPECT_EQ(DiskCompactStep(m, 0), 1u);  // one step copied
  QT_EXPECT_EQ(StateOf(m, b), 3u);
  DiskRelease(m, &b);
  const DiskMove* move = GuestPointer<DiskMove>(m->move);
  // An immediate release of b in mid-move has to drop the half-filled target as well, or the move
  // would go on for a node that no longer exists.
  QT_EXPECT_EQ(move->state, 0u);
  QT_EXPECT_EQ(move->source, 0u);
  QT_EXPECT_EQ(m->ids_in_use, 1u);
  // The lower free block is a's hole merged with b's old place, and the upper one is the rest of
  // the pool with the target back in it.
  QT_EXPECT_EQ(m->free_blocks, 2u);  // below c and above it
  QT_EXPECT_EQ(StateOf(m, c), kDiskUsed);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskMoves, AQueuedReleaseOfTheSourceFreesTheTargetAtOnce) {
  DiskManager* m = GetDiskManager_();
  s32 a = Take(m, 64);
  s32 b = Take(m, 100000, 0, 1);
  s32 c = Take(m, 64);
  DiskRelease(m, &a);
  DiskCompactStep(m, 0);
  DiskCompactStep(m, 0);
  DiskRelease(m, &b);
  // The move has ended, but b still waits in the queue with its id, so its old place is not free
  // yet.
  QT_EXPECT_EQ(StateOf(m, b), 7u);
  QT_EXPECT_EQ(GuestPointer<DiskMove>(m->move)->state, 0u);
  FUN_00203de0(m);
  QT_EXPECT_EQ(m->ids_in_use, 1u);
  // With b gone after the queue has run, c slides down over the space of both a and b.
  QT_EXPECT_EQ(NodeOf(m, c)->data, m->pool_start);
  QT_EXPECT_EQ(m->free_blocks, 1u);
  QT_EXPECT_TRUE(Sound(m));
}

QT_TEST(DiskExhaustion, RequestsWithoutRoomOrIdsAreRefused) {
  DiskManager* m = GetDiskManager_();
  // The counter is compared with its value at the start, so refusals counted before this test do
  // not matter.
  const u32 refused = qr_disk_refused_requests;
  // The 7 shows that a refused request really writes -1 into the handle.
  s32 handle = 7;
  QT_EXPECT_EQ(GetDiskNodeIndex(&handle, m, m->pool_size + 1, 0, 0), nullptr);
  QT_EXPECT_EQ(handle, -1);
  // Rounding 0xFFFFFFF0 up to a multiple of 64 would wrap to 0 in 32 bits, so a request this large
  // must be refused and not treated as tiny.
  QT_EXPECT_EQ(GetDiskNodeIndex(&handle, m, 0xFFFFFFF0u, 0, 0), nullptr);
  QT_EXPECT_EQ(qr_disk_refused_requests, refused + 2);
  for (u32 i = 0; i < kDiskNodeIds; ++i) QT_ASSERT_EQ(Take(m, 64), static_cast<s32>(i));
  QT_EXPECT_EQ(Take(m, 64), -1);  // the 5,501st live node
  QT_EXPECT_EQ(m->ids_in_use, kDiskNodeIds);
  QT_EXPECT_EQ(qr_disk_refused_requests, refused + 3);
  s32 last = 5499;
  DiskRelease(m, &last);
  QT_EXPECT_EQ(Take(m, 64), 5499);
  QT_EXPECT_TRUE(Sound(m));
}
