// Contact lists: construction, the region test of the refresh, the blocks of eight, iteration, the
// segment cast's ties, release, and a refresh on a heap that refuses the blocks.
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/physics/contact_list.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "tests/game/physics/contact_fixture.h"

using ct::P;

namespace {

constexpr u32 kFloorFlags = 0x10;

// An owner standing in a chunk with the triangles (three points each).
InstanceContext* OwnerOn(const Vector4* points, u32 count) {
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkTriangles(chunk, points, count, kFloorFlags);
  auto* owner = qt::NewRecord<InstanceContext>();
  owner->chunk = chunk;
  return owner;
}

// `count` floor triangles in y = 0, triangle k moved k along x.
InstanceContext* OwnerOnTriangles(u32 count) {
  static Vector4 points[3 * 16];
  for (u32 k = 0; k < count; ++k) {
    const f32 x = static_cast<f32>(k);
    points[3 * k] = P(x, 0, -1);
    points[3 * k + 1] = P(x, 0, 1);
    points[3 * k + 2] = P(x + 1, 0, 0);
  }
  return OwnerOn(points, count);
}

BoundingBox Around(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }

}  // namespace

QT_TEST(ContactList, ConstructAndRefresh) {
  InstanceContext* owner = OwnerOnTriangles(9);
  auto* list = static_cast<ContactList*>(MemoryAllocate(sizeof(ContactList)));
  memset(list, 0xCC, sizeof(ContactList));  // the holder's block as the heap hands it out
  QT_EXPECT_EQ(ConstructCollisionCache(list, owner, kFloorFlags), list);
  QT_EXPECT_EQ(list->owner, GuestAddress(owner));
  const f32* region = &list->region_min.x;
  for (u32 k = 0; k < 8; ++k) {
    if (__builtin_bit_cast(u32, region[k]) != 0u) QT_FAIL("a region word is not 0");
  }
  QT_EXPECT_EQ(list->margin, 1.0f);
  QT_EXPECT_EQ(list->mask, kFloorFlags);
  QT_EXPECT_EQ(list->count, 0u);
  QT_EXPECT_EQ(list->cursor, 0xFFFFu);
  QT_EXPECT_EQ(list->current, 0u);
  QT_EXPECT_EQ(list->first, 0u);
  const BoundingBox origin = Around(P(0, 0, 0), P(0, 0, 0));
  QT_EXPECT_EQ(FUN_00293048(list, &origin), 0);  // the point at the origin lies in the empty region
  const BoundingBox box = Around(P(-1, -1, -1), P(10, 1, 1));
  QT_EXPECT_EQ(FUN_00293048(list, &box), 1);
  QT_EXPECT_EQ(list->count, 9u);
  QT_EXPECT_EQ(list->cursor, 9u);  // the fill leaves the cursor at the count, in the last block
  QT_EXPECT_EQ(list->current, GuestPointer<ContactBlock>(list->first)->next);
  QT_EXPECT_EQ(list->region_min.x, -2.0f);  // grown by the margin
  QT_EXPECT_EQ(list->region_max.x, 11.0f);
  const BoundingBox same = Around(list->region_min, list->region_max);
  QT_EXPECT_EQ(FUN_00293048(list, &same), 0);
  // Nine triangles take two blocks: the ninth is entry 0 of the second.
  const ContactBlock* first = GuestPointer<ContactBlock>(list->first);
  QT_ASSERT_NE(first->next, 0u);
  const ContactBlock* second = GuestPointer<ContactBlock>(first->next);
  QT_EXPECT_EQ(second->next, 0u);
  QT_EXPECT_EQ(second->triangles[0].points[0].x, 8.0f);
  QT_EXPECT_EQ(second->triangles[0].surface, static_cast<u16>(qt::kKitSurface));
  u32 seen = 0;
  for (CollisionTriangle* t = FUN_00293298(list); t != nullptr; t = FUN_002932c0(list)) {
    QT_EXPECT_EQ(t->points[0].x, static_cast<f32>(seen));
    seen += 1;
  }
  QT_EXPECT_EQ(seen, 9u);
  QT_EXPECT_EQ(list->cursor, 9u);
  FUN_00292fb8(list);
  QT_EXPECT_EQ(list->first, 0u);
  QT_EXPECT_EQ(list->count, 9u);  // the count is left
}

QT_TEST(ContactList, RegionTestByCase) {
  // Refreshed for (-1, -1, -1)..(10, 1, 1): the region is (-2, -2, -2)..(11, 2, 2).
  struct Case {
    const char* label;
    BoundingBox box;
    s32 refreshed;
  };
  const Case cases[] = {{"inside on every side", Around(P(-1.5f, -1.5f, -1.5f), P(10.5f, 1.5f, 1.5f)), 0},
                        {"out below x", Around(P(-2.5f, -1, -1), P(10, 1, 1)), 1},
                        {"out below y", Around(P(-1, -2.5f, -1), P(10, 1, 1)), 1},
                        {"out below z", Around(P(-1, -1, -2.5f), P(10, 1, 1)), 1},
                        {"out above x", Around(P(-1, -1, -1), P(11.5f, 1, 1)), 1},
                        {"out above y", Around(P(-1, -1, -1), P(10, 2.5f, 1)), 1},
                        {"out above z", Around(P(-1, -1, -1), P(10, 1, 2.5f)), 1}};
  InstanceContext* owner = OwnerOnTriangles(9);
  const BoundingBox first = Around(P(-1, -1, -1), P(10, 1, 1));
  for (const Case& c : cases) {
    ContactList* list = qt::NewRecord<ContactList>();
    ConstructCollisionCache(list, owner, kFloorFlags);
    QT_ASSERT_EQ(FUN_00293048(list, &first), 1);
    if (FUN_00293048(list, &c.box) != c.refreshed) QT_FAIL(c.label);
    FUN_00292fb8(list);
  }
}

QT_TEST(ContactList, EmptyAndOwnerless) {
  ContactList* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, qt::NewRecord<InstanceContext>(), kFloorFlags);  // no chunk
  const BoundingBox box = Around(P(-1, -1, -1), P(1, 1, 1));
  QT_EXPECT_EQ(FUN_00293048(list, &box), 1);
  QT_EXPECT_EQ(list->count, 0u);
  QT_EXPECT_EQ(FUN_00293298(list), nullptr);
  f32 t = 0;
  const Vector4 s = P(0, 1, 0), e = P(0, -1, 0);
  QT_EXPECT_EQ(FUN_00293140(list, &s, &e, &t, nullptr, nullptr), 0);
  QT_EXPECT_EQ(t, gm::kLargeFloat);
}

QT_TEST(ContactList, CastKeepsTheFirstOfEqualHits) {
  // A small floor, a wider one in the same plane, and a higher one the segment meets first.
  const Vector4 points[9] = {P(0, 0, -1), P(0, 0, 1), P(1, 0, 0),  P(-1, 0, -1), P(-1, 0, 1),
                             P(2, 0, 0),  P(5, 0.5f, -1), P(5, 0.5f, 1), P(6, 0.5f, 0)};
  ContactList* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, OwnerOn(points, 3), kFloorFlags);
  const BoundingBox box = Around(P(-1, -1, -1), P(6, 1, 1));
  FUN_00293048(list, &box);
  QT_ASSERT_EQ(list->count, 3u);
  const Vector4 s = P(0.5f, 1, 0), e = P(0.5f, -1, 0);
  f32 t = 0;
  Vector4 hit{};
  CollisionTriangle tri{};
  QT_EXPECT_EQ(FUN_00293140(list, &s, &e, &t, &hit, &tri), 1);
  QT_EXPECT_NEAR(t, 0.5f, 1e-6f);
  QT_EXPECT_NEAR(hit.y, 0.0f, 1e-6f);
  QT_EXPECT_EQ(tri.points[0].x, 0.0f);  // both floors at 0.5: the first listed
  const Vector4 s2 = P(5.5f, 1, 0), e2 = P(5.5f, -1, 0);
  u8 out[56];
  memset(out, 0xCC, sizeof out);
  QT_EXPECT_EQ(FUN_00293140(list, &s2, &e2, &t, &hit, reinterpret_cast<CollisionTriangle*>(out)), 1);
  QT_EXPECT_NEAR(t, 0.25f, 1e-6f);
  QT_EXPECT_NEAR(hit.x, 5.5f, 1e-6f);
  QT_EXPECT_NEAR(hit.y, 0.5f, 1e-6f);
  // The listed triangle's 52 bytes (points and both u16), nothing past them.
  const ContactBlock* block = GuestPointer<ContactBlock>(list->first);
  QT_EXPECT_EQ(memcmp(out, &block->triangles[2], 52), 0);
  QT_EXPECT_EQ(out[52], 0xCC);
  // A list of one triangle is cast against.
  ContactList* one = qt::NewRecord<ContactList>();
  ConstructCollisionCache(one, OwnerOn(points + 6, 1), kFloorFlags);
  const BoundingBox around = Around(P(4, 0, -1), P(7, 1, 1));
  FUN_00293048(one, &around);
  QT_ASSERT_EQ(one->count, 1u);
  QT_EXPECT_EQ(FUN_00293140(one, &s2, &e2, &t, nullptr, nullptr), 1);
  QT_EXPECT_NEAR(t, 0.25f, 1e-6f);
}

QT_TEST(ContactList, RefusedBlocksLeaveItEmpty) {
  InstanceContext* owner = OwnerOnTriangles(9);
  ContactList* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, owner, kFloorFlags);
  const BoundingBox box = Around(P(-1, -1, -1), P(10, 1, 1));
  void* room = MemoryAllocate(sizeof(ContactBlock));  // handed back below: room for one block
  qt::FillHeap();
  QT_EXPECT_EQ(FUN_00293048(list, &box), 1);
  QT_EXPECT_EQ(list->count, 0u);
  QT_EXPECT_EQ(list->first, 0u);
  QT_EXPECT_EQ(FUN_00293298(list), nullptr);
  QT_EXPECT_EQ(FUN_00293048(list, &box), 1);  // tried again next time
  // The first of the two blocks given, the second refused: the first goes back.
  MemoryDeallocate2_(room);
  QT_EXPECT_EQ(FUN_00293048(list, &box), 1);
  QT_EXPECT_EQ(list->count, 0u);
  QT_EXPECT_EQ(list->first, 0u);
  QT_EXPECT_NE(MemoryAllocate(sizeof(ContactBlock)), nullptr);
}

QT_TEST(ContactList, ReleaseFreesTheChain) {
  // A block per eight triangles; a refresh hands the old chain back before it makes the new one.
  struct Case {
    const char* label;
    u32 triangles, blocks;
  };
  const Case cases[] = {{"eight triangles: one block", 8, 1}, {"nine: two", 9, 2}, {"sixteen: two", 16, 2}};
  for (const Case& c : cases) {
    InstanceContext* owner = OwnerOnTriangles(c.triangles);
    auto* list = static_cast<ContactList*>(MemoryAllocate(sizeof(ContactList)));
    ConstructCollisionCache(list, owner, kFloorFlags);
    const u32 before = qt::HeapItemsInUse();
    const BoundingBox box = Around(P(-1, -1, -1), P(16, 1, 1));
    FUN_00293048(list, &box);
    if (qt::HeapItemsInUse() - before != c.blocks || list->count != c.triangles) QT_FAIL(c.label);
    const BoundingBox moved = Around(P(-1, -1, -2.5f), P(16, 1, 1));  // out of the region below z
    QT_ASSERT_EQ(FUN_00293048(list, &moved), 1);
    if (qt::HeapItemsInUse() - before != c.blocks) QT_FAIL(c.label);
    FUN_00292f70(list, 1);
    if (before - qt::HeapItemsInUse() != 1u) QT_FAIL(c.label);  // the blocks and the list
  }
}
