// The box-hull cache, the release of an owned hull, stored hulls read from model data (outside
// data: damaged blocks are dropped), and segment clipping against six planes.
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/box_hull_cache.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// A stored hull as model data holds it: the first 22 header bytes, the size, the block.
struct Stored {
  u8* bytes;
  u32 size;
};
Stored Store(const CollisionHull* hull, s32 claimed_size) {
  const u32 size = kStoredHullHeader + 4 + hull->data_size;
  u8* bytes = static_cast<u8*>(MemoryAllocate(size));
  memcpy(bytes, hull, kStoredHullHeader);
  memcpy(bytes + kStoredHullHeader, &claimed_size, 4);
  memcpy(bytes + kStoredHullHeader + 4, GuestPointer<void>(hull->data), hull->data_size);
  return Stored{bytes, size};
}

BinaryReader* ReaderOver(const Stored& s) {
  return CreateBinReader(static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader))), s.bytes,
                         s.size, 0, 1);
}

u32 LinesSaid() { return qt::Calls("orve_system_kputs"); }

}  // namespace

QT_TEST(BoxHullCache, OneHullPerBox) {
  BoxHullCache* cache = static_cast<BoxHullCache*>(MemoryAllocate(sizeof(BoxHullCache)));
  cache->count = 5;
  QT_EXPECT_EQ(ConstructBoxHullCache(cache), cache);
  QT_EXPECT_EQ(cache->count, 0);
  const Vector4 lo = P(0, 0, 0), hi = P(1, 2, 3);
  CollisionHull* first = BoxHullOf(cache, &lo, &hi);
  QT_ASSERT_NE(first, nullptr);
  QT_EXPECT_EQ(first->face_count, 6u);
  QT_EXPECT_EQ(HullVertex(first, 6)->z, 3.0f);
  QT_EXPECT_EQ(BoxHullOf(cache, &lo, &hi), first);
  const Vector4 lo_w{0, 0, 0, 7};  // w is not compared
  QT_EXPECT_EQ(BoxHullOf(cache, &lo_w, &hi), first);
  QT_EXPECT_EQ(cache->count, 1);
  for (u32 i = 1; i < kBoxHullCacheEntries; ++i) {
    const Vector4 h = P(1, 2, static_cast<f32>(3 + i));
    QT_EXPECT_NE(BoxHullOf(cache, &lo, &h), nullptr);
  }
  const u32 lines = LinesSaid();
  const Vector4 ninth = P(9, 9, 9);
  QT_EXPECT_EQ(BoxHullOf(cache, &lo, &ninth), nullptr);  // full: no hull, one line
  QT_EXPECT_EQ(cache->count, 8);
  QT_EXPECT_EQ(LinesSaid(), lines + 1);
  QT_EXPECT_EQ(BoxHullOf(cache, &lo, &hi), first);
}

QT_TEST(BoxHullCache, RefusedHeapMakesNoEntry) {
  BoxHullCache* cache =
      ConstructBoxHullCache(static_cast<BoxHullCache*>(MemoryAllocate(sizeof(BoxHullCache))));
  qt::ExhaustHeapCache();
  const Vector4 lo = P(0, 0, 0), hi = P(1, 1, 1);
  QT_EXPECT_EQ(BoxHullOf(cache, &lo, &hi), nullptr);
  QT_EXPECT_EQ(cache->count, 0);
}

QT_TEST(StoredHulls, ReleaseOfAnOwnedHull) {
  const u32 items = qt::HeapItemsInUse();
  u32 holder[2] = {0x1234, GuestAddress(wt::BoxHull())};
  ReleaseCollisionHull(holder);
  QT_EXPECT_EQ(holder[1], 0u);
  QT_EXPECT_EQ(holder[0], 0x1234u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  ReleaseCollisionHull(holder);  // nothing held: nothing done
}

QT_TEST(StoredHulls, ReadWithEveryPointMadeAPoint) {
  CollisionHull* source = wt::BoxHull(P(0, 0, 0), P(2, 2, 2));
  for (u32 i = 0; i < 8; ++i) HullVertex(source, i)->w = 0.0f;
  const Stored s = Store(source, static_cast<s32>(source->data_size));
  CollisionHull hull;
  InitHull(&hull);
  hull.surface = 9;
  ReadModelCollisionData(&hull, ReaderOver(s));
  QT_ASSERT_NE(hull.data, 0u);
  QT_EXPECT_EQ(hull.face_count, 6u);
  QT_EXPECT_EQ(hull.surface, 9u);  // not in the file
  QT_EXPECT_EQ(hull.data_size, 380u);
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(HullVertex(&hull, i)->w, 1.0f);
  const Vector4 inside = P(1.5f, 1.5f, 1.5f);
  QT_EXPECT_EQ(IsPointInsideHull(&hull, &inside), 1);
  // No points: the header, the size and the block are read and no w changes.
  CollisionHull empty;
  InitHull(&empty);
  const Stored none = Store(&empty, 0);
  CollisionHull read;
  InitHull(&read);
  BinaryReader* r = ReaderOver(none);
  ReadModelCollisionData(&read, r);
  QT_EXPECT_EQ(read.point_count, 0u);
  QT_EXPECT_EQ(read.data, 0u);  // an empty block is no block
  QT_EXPECT_EQ(LinesSaid(), 0u);
  QT_EXPECT_EQ(BinaryReaderGetReadAmount(r), none.size);
}

QT_TEST(StoredHulls, DamagedBlocksAreDropped) {
  const CollisionHull* source = wt::BoxHull();
  struct Damage {
    const char* label;
    u32 offset;  // into the stored bytes
    u32 bytes;
    u32 value;
  };
  const Damage damages[] = {
      {"negative size", 22, 4, 0xFFFFFFFFu},
      {"size past the reader", 22, 4, 381},
      {"65 points", 0, 2, 65},
      {"planes past the block", 10, 2, 300},
      {"edges past the block", 20, 2, 370},
      {"face table past the block", 16, 2, 378},
      {"a face list past the block", 26 + 320, 1, 200},
      {"a corner that is no point", 26 + 327, 1, 8},
      {"an edge end that is no point", 26 + 357, 1, 9},
      {"a face of two corners", 26 + 326, 1, 2},
  };
  for (const Damage& d : damages) {
    const Stored s = Store(source, static_cast<s32>(source->data_size));
    memcpy(s.bytes + d.offset, &d.value, d.bytes);
    CollisionHull hull;
    InitHull(&hull);
    const u32 blocks = qt::HeapBlocksInUse();
    BinaryReader* r = ReaderOver(s);
    const u32 before = qt::HeapItemsInUse();
    ReadModelCollisionData(&hull, r);
    if (hull.data != 0 || hull.point_count != 0 || hull.face_count != 0) QT_FAIL(d.label);
    if (qt::HeapItemsInUse() != before || qt::HeapBlocksInUse() != blocks) QT_FAIL(d.label);
  }
  QT_EXPECT_EQ(LinesSaid(), 1u);  // one line for all of them
}

// A unit box whose block carries `extra` more 16-byte rows after its own, its edge directions
// (header +6 and +12) or face normals (+8 and +14) moved there and counted to `count`: the hull
// tests try every pair of directions, so the counts are capped as the builder caps them (72
// directions, 64 normals) and a larger one drops the hull with the reader's line.
QT_TEST(StoredHulls, DirectionCountsAreCapped) {
  struct Case {
    const char* label;
    u32 count_at;   // header offset of the count
    u32 offset_at;  // and of its rows' offset
    u16 count;
    bool kept;
  };
  const Case cases[] = {
      {"72 edge directions", 6, 12, 72, true},   {"73 edge directions", 6, 12, 73, false},
      {"2,000 edge directions", 6, 12, 2000, false}, {"64 face normals", 8, 14, 64, true},
      {"65 face normals", 8, 14, 65, false},
  };
  const CollisionHull* source = wt::BoxHull();
  for (const Case& c : cases) {
    const u32 rows = c.count;
    const u32 block = source->data_size + 16 * rows;
    const u32 size = kStoredHullHeader + 4 + block;
    u8* bytes = static_cast<u8*>(MemoryAllocate(size));
    memcpy(bytes, source, kStoredHullHeader);
    memcpy(bytes + kStoredHullHeader, &block, 4);
    memcpy(bytes + kStoredHullHeader + 4, GuestPointer<void>(source->data), source->data_size);
    Vector4* extra = reinterpret_cast<Vector4*>(bytes + kStoredHullHeader + 4 + source->data_size);
    for (u32 i = 0; i < rows; ++i) extra[i] = Vector4{1, 0, 0, 1};
    const u16 at = static_cast<u16>(source->data_size);
    memcpy(bytes + c.offset_at, &at, 2);
    memcpy(bytes + c.count_at, &c.count, 2);
    CollisionHull hull;
    InitHull(&hull);
    ReadModelCollisionData(&hull, ReaderOver(Stored{bytes, size}));
    if ((hull.data != 0) != c.kept) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(LinesSaid(), 1u);  // the reader's one line
}

QT_TEST(SegmentClipping, SixPlanes) {
  // The planes of the box from (0, 0, 0) to (10, 10, 10), inside where d + n.p >= 0.
  const Vector4 planes[6] = {{1, 0, 0, 0},   {-1, 0, 0, 10}, {0, 1, 0, 0},
                             {0, -1, 0, 10}, {0, 0, 1, 0},   {0, 0, -1, 10}};
  struct Case {
    const char* label;
    Vector4 in[2];
    s32 want;
    Vector4 out[2];
  };
  const Case cases[] = {
      {"inside", {{1, 2, 3, 5}, {4, 5, 6, 7}}, 1, {{1, 2, 3, 5}, {4, 5, 6, 7}}},
      {"clipped at both ends", {{-2, 5, 5, 1}, {14, 5, 5, 1}}, 1, {{0, 5, 5, 1}, {10, 5, 5, 1}}},
      {"wholly behind one plane", {{-5, 5, 5, 1}, {-1, 5, 5, 1}}, 0, {}},
      // Moved by only a·|d| along the unnormalised difference d, not onto the plane.
      {"short: the difference as the direction",
       {{-0.00001f, 5, 5, 1}, {0.00001f, 5, 5, 1}},
       1,
       {{-0.0000099998f, 5, 5, 1}, {0.00001f, 5, 5, 1}}},
  };
  for (const Case& c : cases) {
    Vector4 out[2] = {};
    const s32 got = ClipSegmentToPlanes(planes, c.in, out);
    if (got != c.want) QT_FAIL(c.label);
    if (got == 0) continue;
    for (u32 e = 0; e < 2; ++e) {
      if (gm::Abs(out[e].x - c.out[e].x) > 1e-9f || out[e].y != c.out[e].y ||
          out[e].w != c.out[e].w) {
        QT_FAIL(c.label);
      }
    }
  }
}
