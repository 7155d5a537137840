// Collision trees read from the test disc through reader storage 0 (tests/game/world/
// collision_sections.h): the root-leaf tree, face-touching boxes, 256 leaves in depth-first order,
// trees that loop or go too deep, counts and indices that do not fit, and the chunk's record.
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"
#include "tests/game/world/collision_sections.h"
#include "tests/game/world/world_shapes.h"

using world_test::Tree;
using wt::P;

namespace {

ChunkData* NewChunk() {
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  memset(chunk, 0, sizeof(ChunkData));
  return chunk;
}

ReaderStorage* Storage0() {
  return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
}

u32 SectionBytes(Tree tree) {
  static u8 scratch[world_test::kCollisionFileBytes];
  return world_test::WriteTree(tree, scratch);
}

// Reads the tree's section as the RM2 reader queues it (the file open on storage 0) into the
// chunk's collision data; `cut` bytes fewer than the section holds are announced.
CollisionData* ReadTree(Tree tree, ChunkData* chunk, u32 cut = 0) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  u32 holder = 0;
  ConstructCollisionHolder(&holder, ChunkDataCollision(chunk));
  auto* opener = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateSubItemsReader(opener, world_test::kCollisionFileName, nullptr, 0, 0, 4);
  AddItemReaderToReaderStorage(Storage0(), &opener->base, 0);
  const u32 offset = world_test::kTreeOffsets[static_cast<u32>(tree)];
  QueueCollisionSection(&holder, offset, SectionBytes(tree) - cut, "ROOM\x01");
  auto* closer = static_cast<CloseFileReader*>(MemoryAllocate(sizeof(CloseFileReader)));
  AddItemReaderToReaderStorage(Storage0(), &InitCloseFileReader(closer, nullptr)->base, 0);
  LoadQueuedSectionsIntoMemory_();
  return GuestPointer<CollisionData>(holder);
}

BoundingBox Box(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }

// The leaf list after the query, as a count and the first entries.
u32 Leaves(CollisionData* data, const BoundingBox& query, s32* first = nullptr, u32 room = 0) {
  QueryCollisionBox(data, &query);
  const s32 n = qr::guest::CollisionLeafCount();
  for (u32 i = 0; first != nullptr && i < room && i < static_cast<u32>(n); ++i) {
    first[i] = qr::guest::CollisionLeafList()[i];
  }
  return static_cast<u32>(n);
}

const char* LastLine() {
  const u32 n = qt::Calls("orve_system_kputs");
  return n == 0 ? ""
                : GuestPointer<const char>(
                      static_cast<u32>(qt::CallArg("orve_system_kputs", n - 1, 0)));
}

bool Contains(const char* text, const char* part) {
  const size_t n = strlen(part);
  for (; *text != 0; ++text) {
    if (strncmp(text, part, n) == 0) return true;
  }
  return false;
}

}  // namespace

QT_TEST(CollisionTree, TheChunkMakesItsRecordOnceEmptyAndUnloaded) {
  ChunkData* chunk = NewChunk();
  CollisionData* data = ChunkDataCollision(chunk);
  QT_ASSERT_TRUE(data != nullptr);
  QT_EXPECT_EQ(ChunkDataCollision(chunk), data);
  QT_EXPECT_EQ(chunk->collision_data, GuestAddress(data));
  QT_EXPECT_EQ(data->header_word, 3001u);
  QT_EXPECT_EQ(data->node_count + data->leaf_count + data->triangle_count + data->vertex_count, 0u);
  QT_EXPECT_EQ(data->nodes & data->leaves & data->triangles & data->vertices, -1);
  QT_EXPECT_EQ(data->nodes | data->leaves | data->triangles | data->vertices, -1);
  QT_EXPECT_EQ(data->loaded, 0u);
  // A record never read answers no leaf, whatever the box.
  qr::guest::CollisionLeafCount() = 7;
  QT_EXPECT_EQ(Leaves(data, Box(P(-1e9f, -1e9f, -1e9f), P(1e9f, 1e9f, 1e9f))), 0u);
  const u32 items = qt::HeapItemsInUse();
  DestroyCollisionData(data, 1);  // no handle to release; the record freed
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

QT_TEST(CollisionTree, TheRootLeafAnswersEveryBoxAndItsTriangleUnpacks) {
  ChunkData* chunk = NewChunk();
  CollisionData* data = ReadTree(Tree::kRootLeaf, chunk);
  QT_ASSERT_EQ(data->loaded, 1u);
  QT_EXPECT_EQ(data->node_count, 1u);
  QT_EXPECT_EQ(data->vertex_count, 3u);
  QT_ASSERT_TRUE(data->nodes >= 0 && data->leaves >= 0 && data->triangles >= 0 &&
                 data->vertices >= 0);
  s32 leaf = -1;
  QT_EXPECT_EQ(Leaves(data, Box(P(5000, 5000, 5000), P(5001, 5001, 5001)), &leaf, 1),
               1u);  // far away
  QT_EXPECT_EQ(leaf, 0);
  DiskManager* pool = GetDiskManager_();
  const auto* triangles =
      static_cast<const PackedTriangle*>(GetReadDiskDataPosition_(pool, &data->triangles));
  const auto* vertices =
      static_cast<const Vector4*>(GetReadDiskDataPosition_(pool, &data->vertices));
  QT_ASSERT_TRUE(triangles != nullptr && vertices != nullptr);
  CollisionTriangle t;
  t.second = 0xBEEF;
  QT_EXPECT_EQ(GetCollisionTriangleWithCoordinates(&t, triangles, vertices), &t);
  for (u32 k = 0; k < 3; ++k) QT_EXPECT_BITS(t.points[k].x, static_cast<f32>(k));
  QT_EXPECT_BITS(t.points[2].w, 1.0f);
  QT_EXPECT_EQ(t.surface, 5u);
  QT_EXPECT_EQ(t.second, 0xBEEFu);  // never written
  QT_EXPECT_EQ(GetCollisionSurface(triangles), CollisionSurfaceAt(5));
  // The checked forms: the leaf's range and the triangle's vertices against the counts.
  const auto* leaves =
      static_cast<const CollisionLeaf*>(GetReadDiskDataPosition_(pool, &data->leaves));
  u32 first = 9, count = 9;
  QT_EXPECT_TRUE(CollisionLeafTriangles(data, leaves, 0, &first, &count));
  QT_EXPECT_EQ(first + count, 1u);
  QT_EXPECT_FALSE(CollisionLeafTriangles(data, leaves, 1, &first, &count));  // past the leaves
  CollisionTriangle u;
  QT_EXPECT_TRUE(UnpackCollisionTriangle(data, triangles, vertices, 0, &u));
  QT_EXPECT_BITS(u.points[2].x, 2.0f);
  QT_EXPECT_FALSE(UnpackCollisionTriangle(data, triangles, vertices, 1, &u));  // past the triangles
  struct Case {
    const char* label;
    s32 count;
    u32 first, triangles, vertices;
    bool leaf_ok, triangle_ok;
  };
  const Case cases[] = {
      {"as read", 1, 0, 1, 3, true, true},
      {"a range past the triangles", 2, 0, 1, 3, false, true},
      {"a first index that wraps", 1, 0xFFFFFFFFu, 1, 3, false, true},
      {"an empty leaf anywhere", -4, 0xFFFFFFFFu, 1, 3, true, true},
      {"vertex 2 past the vertices", 1, 0, 1, 2, true, false},
  };
  for (const Case& c : cases) {
    CollisionData d = *data;
    CollisionLeaf l{c.count, c.first};
    d.triangle_count = c.triangles;
    d.vertex_count = c.vertices;
    if (CollisionLeafTriangles(&d, &l, 0, &first, &count) != c.leaf_ok) QT_FAIL(c.label);
    if (UnpackCollisionTriangle(&d, triangles, vertices, 0, &u) != c.triangle_ok) QT_FAIL(c.label);
  }
  // The chunk's teardown gives the four blocks back.
  const u32 ids = pool->ids_in_use;
  DestroyCollisionData(data, 1);
  QT_EXPECT_EQ(pool->ids_in_use, ids - 4);
}

QT_TEST(CollisionTree, BoxesThatTouchAFaceDescend) {
  CollisionData* data = ReadTree(Tree::kTwoLeaves, NewChunk());
  struct Case {
    const char* label;
    BoundingBox query;
    u32 count;
    s32 first;
  };
  const Case cases[] = {
      {"inside the first", Box(P(0.2f, 0.2f, 0.2f), P(0.5f, 0.5f, 0.5f)), 1, 0},
      {"touching the first's face x = 1", Box(P(1, 0, 0), P(1.5f, 1, 1)), 1, 0},
      {"touching the second's face x = 2", Box(P(1.5f, 0, 0), P(2, 1, 1)), 1, 1},
      {"from face to face: both, first child first", Box(P(1, 0, 0), P(2, 1, 1)), 2, 0},
      {"between them", Box(P(1.2f, 0, 0), P(1.8f, 1, 1)), 0, -1},
      {"above both", Box(P(0, 1.01f, 0), P(3, 2, 1)), 0, -1},
  };
  for (const Case& c : cases) {
    s32 first = -1;
    const u32 n = Leaves(data, c.query, &first, 1);
    if (n != c.count || (n != 0 && first != c.first)) QT_FAIL(c.label);
  }
}

QT_TEST(CollisionTree, TheListKeepsTheFirst256LeavesDepthFirst) {
  CollisionData* data = ReadTree(Tree::kManyLeaves, NewChunk());
  QT_ASSERT_EQ(data->leaf_count, world_test::kManyLeafCount);
  static s32 leaves[kMostCollisionLeaves];
  QT_ASSERT_EQ(Leaves(data, Box(P(0, 0, 0), P(1, 1, 1)), leaves, kMostCollisionLeaves),
               kMostCollisionLeaves);
  for (u32 i = 0; i < kMostCollisionLeaves; ++i) {
    if (leaves[i] != static_cast<s32>(i)) QT_FAIL("the leaves in depth-first order");
  }
  // Each query starts the list again.
  QT_EXPECT_EQ(Leaves(data, Box(P(5, 5, 5), P(6, 6, 6))), 0u);
}

QT_TEST(CollisionTree, LoopsAndDepthsEndTheWalk) {
  // Children that lead back to the root or to themselves: the walk stops after as many nodes as
  // the tree has. A spine deeper than the walk goes: it stops below 256 levels, leaf unreached.
  QT_EXPECT_EQ(Leaves(ReadTree(Tree::kCyclic, NewChunk()), Box(P(0, 0, 0), P(1, 1, 1))), 0u);
  CollisionData* deep = ReadTree(Tree::kDeep, NewChunk());
  QT_ASSERT_EQ(deep->node_count, world_test::kDeepNodes);
  QT_EXPECT_EQ(Leaves(deep, Box(P(0, 0, 0), P(1, 1, 1))), 0u);
  // A child past the nodes and a leaf past the leaves end their branches; the good leaf is kept.
  s32 leaf = -1;
  QT_EXPECT_EQ(
      Leaves(ReadTree(Tree::kBadIndices, NewChunk()), Box(P(0, 0, 0), P(1, 1, 1)), &leaf, 1), 1u);
  QT_EXPECT_EQ(leaf, 1);
}

QT_TEST(CollisionTree, CountsThatDoNotFitLeaveTheRecordEmpty) {
  struct Case {
    const char* label;
    Tree tree;
    u32 cut;  // bytes the announced section lacks
  };
  const Case cases[] = {
      {"32N wraps to 0 in 32 bits", Tree::kHugeCount, 0},
      {"one byte short of its arrays", Tree::kRootLeaf, 1},
  };
  for (const Case& c : cases) {
    const u32 lines = qt::Calls("orve_system_kputs");
    const u32 ids = GetDiskManager_()->ids_in_use;
    CollisionData* data = ReadTree(c.tree, NewChunk(), c.cut);
    if (data->loaded != 0 || data->node_count != 0 || data->nodes != -1 || data->vertices != -1) {
      QT_FAIL(c.label);
    }
    if (GetDiskManager_()->ids_in_use != ids) QT_FAIL(c.label);
    if (qt::Calls("orve_system_kputs") != lines + 1) QT_FAIL(c.label);
    // The line names the chunk, its outside bytes escaped.
    if (!Contains(LastLine(), "chunk \"ROOM\\x01\"")) QT_FAIL(c.label);
    if (Leaves(data, Box(P(0, 0, 0), P(1, 1, 1))) != 0) QT_FAIL(c.label);
  }
}

QT_TEST(CollisionTree, TheReaderAndTheHitHelpers) {
  // A holder without collision data queues nothing; the reader's table is the collision reader's.
  u32 none = 0;
  InitStreamSystem(9);
  InitReadersStorage(0);
  const u32 queued = Storage0()->count;
  QueueCollisionSection(&none, 0, 100, "ROOM");
  QT_EXPECT_EQ(Storage0()->count, queued);
  // Hits: three points copied, surface 0, then moved by a matrix.
  CollisionTriangle hit;
  hit.surface = 9;
  const Vector4 a = P(1, 0, 0), b = P(0, 1, 0), c = P(0, 0, 1);
  MakeCollisionHit(&hit, &a, &b, &c);
  QT_EXPECT_EQ(hit.surface, 0u);
  const Matrix4x4 m = wt::Translation(10, 0, 0);
  TransformCollisionHit(&hit, &m);
  QT_EXPECT_BITS(hit.points[0].x, 11.0f);
  QT_EXPECT_BITS(hit.points[2].x, 10.0f);
  QT_EXPECT_BITS(hit.points[2].z, 1.0f);
}
