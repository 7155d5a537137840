// Slot pools, the linked list, placed-link chains and the iterator classes over a fresh guest memory.
#include "game/core/containers.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace {

// How the game's node-lookup code takes a slot.
s16 TakeSlot(SlotPool* pool, u32 item) {
  while (pool->used >= pool->capacity) FUN_00100dc8(pool);
  // Growth has to come first, because it replaces the arrays: chain and items are turned into
  // pointers only once there is room. The chain entry of a free slot names the next free slot.
  const s16 slot = pool->first_free;
  s16* chain = GuestPointer<s16>(pool->chain);
  pool->first_free = chain[slot];
  // -1 marks a slot as handed out, as opposed to the -2 that ends the free chain.
  chain[slot] = -1;
  pool->used += 1;
  GuestPointer<u32>(pool->items)[slot] = item;
  return slot;
}

// The tests below pass the byte offsets of next (4) and previous (8) as numbers, so a change of
// field order or size must be matched there.
struct Placed {
  u32 value;
  u32 next;
  u32 previous;
};

}  // namespace

QT_TEST(SlotPool, GrowthEvensCapacityAndStep) {
  // Capacity 3 is evened to 4 and step 5 to 6, giving 4 + 6 = 10 slots. The new slots 4 to 9 are
  // chained in order and the search for a free slot starts at 4.
  SlotPool pool{3, 5, 0, 0, 0, 0};
  FUN_00100dc8(&pool);
  QT_EXPECT_EQ(pool.capacity, 10);
  QT_EXPECT_EQ(pool.step, 6);
  QT_EXPECT_EQ(pool.first_free, 4);
  const s16* chain = GuestPointer<s16>(pool.chain);
  for (s16 k = 4; k < 9; ++k) QT_EXPECT_EQ(chain[k], k + 1);
  // The slot that evened the capacity (3) was never handed out: it ends the free chain.
  QT_EXPECT_EQ(chain[9], 3);
  // -2 ends the free chain, which here runs 4, 5, 6, 7, 8, 9, 3.
  QT_EXPECT_EQ(chain[3], -2);
  QT_EXPECT_EQ(chain[0], -1);
}

QT_TEST(SlotPool, TakingFromAFullPoolGrowsItAndKeepsTheItems) {
  // The pool starts without any slots, so the first take already grows it to 2 and the third grows
  // it to 4.
  SlotPool pool{0, 2, 0, 0, 0, 0};
  for (u32 i = 0; i < 2; ++i) QT_EXPECT_EQ(TakeSlot(&pool, 100 + i), static_cast<s16>(i));
  QT_EXPECT_EQ(pool.capacity, 2);
  const u32 old_items = pool.items;
  QT_EXPECT_EQ(TakeSlot(&pool, 102), 2);
  QT_EXPECT_EQ(pool.capacity, 4);
  // Growth moves the items to another array, so a pointer taken before it must not be used
  // afterwards; the contents are carried over.
  QT_EXPECT_NE(pool.items, old_items);
  const u32* items = GuestPointer<u32>(pool.items);
  QT_EXPECT_EQ(items[0], 100u);
  QT_EXPECT_EQ(items[1], 101u);
  QT_EXPECT_EQ(items[2], 102u);
  // Many growths: every slot handed out once, the used count never past the capacity.
  for (u32 i = 3; i < 300; ++i) QT_ASSERT_EQ(TakeSlot(&pool, 100 + i), static_cast<s16>(i));
  QT_EXPECT_EQ(GuestPointer<u32>(pool.items)[299], 399u);
  QT_EXPECT_LE(pool.used, pool.capacity);
  SlotPool stuck{4, 0, 4, -2, 0, 0};
  FUN_00100f58(&stuck);  // a step of 0 cannot grow the pool
  QT_EXPECT_EQ(stuck.capacity, 4);
}

QT_TEST(LinkedList, IteratorsWalkBothWays) {
  LinkedList list{0, 0, 0, 0};
  for (u32 v = 1; v <= 3; ++v) ObjectBuilder_Add(&list, v);
  QT_EXPECT_EQ(list.count, 3u);
  QT_EXPECT_EQ(list.appends, 3u);
  ListIterator it{qr::guest::kListIteratorAMethods, GuestAddress(&list), 0};
  u32 seen[3];
  u32 n = 0;
  // This direction meets the newest value first. The end test gives 0 while the iterator stands on
  // a node, and n < 3 keeps a walk that fails to end from writing past seen.
  for (FUN_00204298(&it); FUN_002042a8(&it) == 0 && n < 3; FUN_002042b8(&it)) seen[n++] = *FUN_002042c8(&it);
  QT_EXPECT_EQ(n, 3u);
  QT_EXPECT_EQ(seen[0], 3u);
  QT_EXPECT_EQ(seen[2], 1u);
  n = 0;
  // The second set of functions walks the same list from the oldest value to the newest, using the
  // same iterator object.
  for (func_00205F08(&it); FUN_002041f0(&it) == 0 && n < 3; func_00205EF8(&it)) seen[n++] = *FUN_00204210(&it);
  QT_EXPECT_EQ(seen[0], 1u);
  QT_EXPECT_EQ(seen[1], 2u);
  QT_EXPECT_EQ(seen[2], 3u);
  ListIterator copy{0, 0, 0};
  func_00205F40(&it);
  // One start and one advance reach the middle of three nodes, so the copy must show 2 whichever
  // end the walk began at.
  func_00205F30(&it);
  QT_EXPECT_EQ(func_00205F18(&copy, &it), &copy);
  QT_EXPECT_EQ(*FUN_002b59f8(&copy), 2u);
  // Destructors store the class table; bit 0 frees the object.
  ListIterator* owned = static_cast<ListIterator*>(MemoryAllocate(sizeof(ListIterator)));
  const u32 free_pages = GetHeapManager_()->cache.free_pages;
  // With bit 0 clear the object stays allocated, which is why its methods field can still be read
  // on the next line. After the call with 1 it must not be touched.
  FUN_002b5968(owned, 0);
  QT_EXPECT_EQ(owned->methods, qr::guest::kListIteratorCMethods);
  FUN_002b5998(owned, 1);
  // One small object need not give back a whole page, so the count is only required not to fall.
  QT_EXPECT_GE(GetHeapManager_()->cache.free_pages, free_pages);
}

QT_TEST(PlacedChain, StoreAndUnlink) {
  // The leftover link values show that storing into an empty chain clears both links and does not
  // trust what the node held.
  Placed a{1, 0xAAAA, 0xBBBB};
  Placed b{2, 0, 0};
  u32 head = 0;
  // A link is passed as its byte offset plus one: previous at 8 becomes 9 and next at 4 becomes 5.
  const u32 prev1 = 8 + 1;
  const u32 next1 = 4 + 1;
  StoreInCacheChain(&a, &head, prev1, next1);
  QT_EXPECT_EQ(head, GuestAddress(&a));
  QT_EXPECT_EQ(a.next, 0u);
  QT_EXPECT_EQ(a.previous, 0u);
  StoreInCacheChain(&b, &head, prev1, next1);
  QT_EXPECT_EQ(head, GuestAddress(&b));
  QT_EXPECT_EQ(b.next, GuestAddress(&a));
  QT_EXPECT_EQ(a.previous, GuestAddress(&b));
  // Removing the head must do three things: advance head to a, clear a's link back to b, and clear
  // b's own links so that it can be stored again.
  FUN_00205f70(&b, &head, prev1, next1);
  QT_EXPECT_EQ(head, GuestAddress(&a));
  QT_EXPECT_EQ(a.previous, 0u);
  QT_EXPECT_EQ(b.next, 0u);
  FUN_00205f70(&a, &head, prev1, next1);  // the only node
  QT_EXPECT_EQ(head, 0u);
  QT_EXPECT_EQ(a.next, 0u);
  QT_EXPECT_EQ(a.previous, 0u);
}

QT_TEST(ArrayIterators, CountedStopsAtCountPointerArrayHasNoBound) {
  // The first word is the count and the elements follow it, so element 0 is the 10.
  u32 counted[4] = {3, 10, 20, 30};
  CountedArrayIterator c{0, 7, GuestAddress(counted)};
  FUN_0013e498(&c);
  QT_EXPECT_EQ(*FUN_0013e4b8(&c), 10u);
  // Five advances over three elements leave the index at 3, because this iterator does not step
  // beyond its count.
  for (u32 i = 0; i < 5; ++i) FUN_0013e4d0(&c);
  QT_EXPECT_EQ(c.index, 3u);
  QT_EXPECT_EQ(FUN_0013e4a0(&c), 1u);
  FUN_0013e438(&c, 0);
  QT_EXPECT_EQ(c.methods, qr::guest::kCountedIteratorMethods);

  u32 elements[3] = {5, 6, 7};
  PointerArray array{GuestAddress(elements), 3};
  ArrayIterator a{0, GuestAddress(&array), 9};
  FUN_001ac998(&a);
  QT_EXPECT_EQ(*FUN_001ac9e0(&a), 5u);
  FUN_001ac9d0(&a);
  FUN_001ac9d0(&a);
  FUN_001ac9d0(&a);
  QT_EXPECT_EQ(a.index, 3);
  // The end test answers 1 on either side of the array: at index 3 after stepping up, and at -1
  // after stepping down from the last element.
  QT_EXPECT_EQ(FUN_001ac9a0(&a), 1u);
  FUN_001ad110(&a);
  QT_EXPECT_EQ(*FUN_001ad128(&a), 7u);
  for (u32 i = 0; i < 3; ++i) FUN_001ad100(&a);
  QT_EXPECT_EQ(a.index, -1);
  QT_EXPECT_EQ(FUN_001ac9a0(&a), 1u);
  ArrayIterator b{0, 0, 0};
  QT_EXPECT_EQ(FUN_0019ab50(&b, &a), &b);
  QT_EXPECT_EQ(b.index, -1);
  PointerArray empty{0, 0};
  ArrayIterator e{0, GuestAddress(&empty), 0};
  // Starting from the last element of an empty array gives 0 - 1 = -1, so a downward walk is
  // finished before it reads anything.
  FUN_00191d18(&e);
  QT_EXPECT_EQ(e.index, -1);
  QT_EXPECT_EQ(FUN_00191418(&e), 1u);
  FUN_001916c0(&e, 0);
  QT_EXPECT_EQ(e.methods, qr::guest::kPhysicsIteratorCMethods);
}

QT_TEST(SmallRecords, RangeRecordAndDefaultBox) {
  // The nines make sure that all five words are written, including the final zero.
  u32 record[5] = {9, 9, 9, 9, 9};
  QT_EXPECT_EQ(FUN_00191520_n32(record, -4, 7, 2.5f), static_cast<void*>(record));
  QT_EXPECT_EQ(record[0], 0xFFFFFFFCu);
  QT_EXPECT_EQ(record[1], 7u);
  QT_EXPECT_EQ(record[2], 0x40200000u);
  QT_EXPECT_EQ(record[3], 0x447A0000u);  // 1000.0
  QT_EXPECT_EQ(record[4], 0u);
  f32* box = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  box[0] = 1.5f;
  box[1] = -2.0f;
  box[2] = 3.0f;
  box[3] = 9.0f;
  f32 target[16] = {};
  // The box values land at 8, 13 and 10 of the target, in the order x[0], x[1], x[2] of the box.
  // The fourth value, 9.0, must not be carried over: elements 11 and 15 hold 1.0.
  FUN_00191580(target);
  QT_EXPECT_BITS(target[8], 0x3FC00000u);
  QT_EXPECT_BITS(target[10], 0x40400000u);
  QT_EXPECT_BITS(target[11], 0x3F800000u);
  QT_EXPECT_BITS(target[13], 0xC0000000u);
  QT_EXPECT_BITS(target[15], 0x3F800000u);
  QT_EXPECT_EQ(FUN_002b5ac8(), 0u);
}
