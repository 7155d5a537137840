// Segment casts against static collision trees built in disk-data blocks: full and fast casts,
// node entry from inside, ties, the plane and edge tolerances, the fraction rules, trees that
// loop, go too deep or name what is not there, and the casts combined with the placement grid.
#include "game/core/disk_pool.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"
#include "game/world/segment_cast.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

constexpr u32 kWall = 0x10;  // the surface flag the casts below ask for

PackedTriangle Tri(u32 a, u32 b, u32 c, u32 surface) { return qt::PackTriangle(a, b, c, surface); }

CollisionNode Inner(Vector4 lo, Vector4 hi, s32 first, s32 second) {
  return CollisionNode{{lo.x, lo.y, lo.z}, first, {hi.x, hi.y, hi.z}, second};
}
constexpr Vector4 kFar{100, 100, 100, 1};
CollisionNode LeafNode(u32 leaf, Vector4 lo = Vector4{-100, -100, -100, 1}, Vector4 hi = kFar) {
  return CollisionNode{{lo.x, lo.y, lo.z}, ~static_cast<s32>(leaf), {hi.x, hi.y, hi.z}, 0};
}
CollisionNode Wide(s32 first, s32 second) { return Inner(P(-100, -100, -100), kFar, first, second); }

u8* Bytes(u32 n) {
  auto* b = static_cast<u8*>(MemoryAllocate(n));
  memset(b, 0, n);
  return b;
}

using Tree = qt::CollisionTree;

CollisionData* Build(const Tree& t) {
  CollisionData* data = qt::NewCollisionTree(t);
  CollisionSurfaceAt(1)->flags = kWall;
  CollisionSurfaceAt(2)->flags = kWall;
  CollisionSurfaceAt(3)->flags = 0x20;
  return data;
}

// Two walls: x = 5 (leaf 0: triangle 0 of surface 1, then triangle 1 of surface 2 in the same
// plane) and x = 8 (leaf 1: surface 3, not a wall), each leaf under a box around its wall.
const Vector4 kVertices[] = {P(5, -10, -10), P(5, 10, -10), P(5, 0, 20),  P(5, -10, 10),
                             P(5, 10, 10),   P(8, -10, -10), P(8, 10, -10), P(8, 0, 20)};
const PackedTriangle kTriangles[] = {Tri(0, 1, 2, 1), Tri(3, 4, 0, 2), Tri(5, 6, 7, 3)};
const CollisionLeaf kLeaves[] = {{2, 0}, {1, 2}};
const CollisionNode kWallNodes[] = {Inner(P(0, 0, 0), P(0, 0, 0), 1, 2),
                                    LeafNode(0, P(4, -10, -10), P(6, 10, 20)),
                                    LeafNode(1, P(7, -10, -10), P(9, 10, 20))};
CollisionData* Walls() { return Build(Tree{kWallNodes, 3, kLeaves, 2, kTriangles, 3, kVertices, 8}); }

// The walls' chunk with a placement grid holding one box-hulled instance, the crate, spanning
// x 2.25 .. 2.75 (met at 0.45 of the segment from the origin to the first wall).
wt::GridWorld WallsAndCrate() {
  wt::GridWorld w = wt::NewGridWorld();
  w.chunk->collision_data = GuestAddress(Walls());
  InstanceContext* crate = wt::NewPlaced(P(2.5f, 0, 0), P(1, 1, 1));
  qt::GiveBoxHull(crate, P(-0.25f, -1, -1), P(0.25f, 1, 1));
  qt::SortIntoChunk(w.chunk, crate);
  return w;
}
InstanceContext* Crate(const wt::GridWorld& w) {
  for (InstanceContext* head : w.grid->heads) {
    if (head != nullptr) return head;
  }
  return nullptr;
}

struct Cast {
  s32 answer;
  f32 fraction;
  Vector4 point;
  CollisionTriangle triangle;
};

Cast Full(CollisionData* data, Vector4 s, Vector4 e, u32 mask = kWall) {
  Cast c{};
  c.fraction = -7.0f;
  c.triangle.surface = 0xEEEE;
  c.answer = CheckCollision(data, &s, &e, mask, &c.fraction, &c.point, &c.triangle);
  return c;
}

Cast Fast(CollisionData* data, Vector4 s, Vector4 e, u32 mask = kWall) {
  Cast c{};
  c.fraction = -7.0f;
  c.answer = CheckCollision(data, &s, &e, mask, &c.fraction, &c.point, nullptr);
  return c;
}

}  // namespace

QT_TEST(SegmentCast, FullAndFastCastsFindTheNearestTakenWall) {
  CollisionData* data = Walls();
  struct Case {
    const char* label;
    Vector4 s, e;
    u32 mask;
    s32 answer;
    f32 fraction;
    bool full_only;  // the plane rules of the full cast; the fast cast follows the ray kernel's
  };
  const Case cases[] = {
      {"through the first wall", P(0, 0, 0), P(10, 0, 0), kWall, 1, 0.5f, false},
      {"from behind", P(10, 1, 1), P(0, 1, 1), kWall, 1, 0.5f, false},
      {"the second wall's surface asked", P(6, 0, 0), P(10, 0, 0), 0x20, 1, 0.5f, false},
      {"the second wall is not a wall", P(6, 0, 0), P(10, 0, 0), kWall, 0, 0, false},
      {"short of the wall", P(0, 0, 0), P(4.9f, 0, 0), kWall, 0, 0, false},
      {"in the wall's plane", P(5, 0, 0), P(5, 5, 5), kWall, 0, 0, true},
      {"ending on the wall's plane", P(0, 0, 0), P(5, 0, 0), kWall, 0, 0, true},
      {"above the walls", P(0, 30, 0), P(10, 30, 0), kWall, 0, 0, false},
  };
  for (const Case& k : cases) {
    const Cast full = Full(data, k.s, k.e, k.mask);
    const Cast fast = k.full_only ? full : Fast(data, k.s, k.e, k.mask);
    if (full.answer != k.answer || fast.answer != k.answer) QT_FAIL(k.label);
    if (k.answer == 0) {
      if (!(full.fraction > 1e29f) || (!k.full_only && fast.fraction != -7.0f)) QT_FAIL(k.label);
      continue;
    }
    if (qt::UlpDistance(full.fraction, k.fraction) > 1 || qt::UlpDistance(fast.fraction, k.fraction) > 1 ||
        full.point.w != 1.0f || fast.point.w != 1.0f || qt::UlpDistance(full.point.y, k.s.y) > 2) {
      QT_FAIL(k.label);
    }
  }
}

QT_TEST(SegmentCast, TiesEdgesAndNodeEntry) {
  CollisionData* data = Walls();
  // Triangles 0 and 1 of leaf 0 meet the segment at the same fraction: the full cast keeps the
  // earlier one.
  const Cast tie = Full(data, P(0, -2, 0), P(10, -2, 0));
  QT_ASSERT_EQ(tie.answer, 1);
  QT_EXPECT_EQ(tie.triangle.surface, 1u);
  QT_EXPECT_EQ(tie.triangle.points[2].z, 20.0f);
  const Cast fast_tie = Fast(data, P(0, -2, 0), P(10, -2, 0));
  QT_EXPECT_BITS(fast_tie.fraction, tie.fraction);
  // Exactly through triangle 0's edge from (5, -10, -10) to (5, 0, 20), where triangle 1 lies
  // too: triangle 0 counts (the earlier), a hundredth beyond the edge only triangle 1.
  const Cast edge = Full(data, P(0, -8, -4), P(10, -8, -4));
  QT_EXPECT_EQ(edge.answer, 1);
  QT_EXPECT_EQ(edge.triangle.surface, 1u);
  const Cast beyond = Full(data, P(0, -8.01f, -4), P(10, -8.01f, -4));
  QT_EXPECT_EQ(beyond.answer, 1);
  QT_EXPECT_EQ(beyond.triangle.surface, 2u);
  // A start inside a node's box enters at fraction 0 with the start as the point.
  const BoundingBox box{P(4, -10, -10), P(6, 10, 20)};
  const Vector4 s = P(5.5f, 0, 0), e = P(50, 0, 0);
  Vector4 entry;
  f32 fraction = -1;
  QT_EXPECT_EQ(CheckRayIsInsideVolume(&box, &s, &e, &entry, &fraction), 1);
  QT_EXPECT_EQ(fraction, 0.0f);
  QT_EXPECT_EQ(entry.x, 5.5f);
  const Vector4 graze_s = P(0, 10, 0), graze_e = P(10, 10, 0);  // along the top face's border
  QT_EXPECT_EQ(CheckRayIsInsideVolume(&box, &graze_s, &graze_e, &entry, &fraction), 0);
  QT_EXPECT_EQ(RayCrossesBox(&box, &graze_s, &graze_e), 0);
  const Vector4 in_s = P(0, 0, 0), in_e = P(4, 0, 0);  // ends on the face: inside, inclusive
  QT_EXPECT_EQ(RayCrossesBox(&box, &in_s, &in_e), 1);
}

QT_TEST(SegmentCast, TheFractionRulesAndMissingRecords) {
  CollisionData* data = Walls();
  f32 fraction = -7.0f;
  CollisionTriangle triangle;
  const Vector4 s = P(0, 30, 0), e = P(10, 30, 0);
  QT_EXPECT_EQ(CheckCollision(data, &s, &e, kWall, &fraction, nullptr, &triangle), 0);
  QT_EXPECT_BITS(fraction, 0x7149F2CAu);  // full cast: 1e30 for no hit
  fraction = -7.0f;
  QT_EXPECT_EQ(CheckCollision(data, &s, &e, kWall, &fraction, nullptr, nullptr), 0);
  QT_EXPECT_EQ(fraction, -7.0f);  // fast cast: untouched
  // Chunk 0, or a chunk without static collision: 0, nothing written.
  Vector4 point = P(1, 2, 3);
  const Vector4 a = P(0, 0, 0), b = P(10, 0, 0);
  QT_EXPECT_EQ(GetCollisionCheck(nullptr, &a, &b, kWall, &fraction, &point, &triangle), 0);
  QT_EXPECT_EQ(GetCollisionCheck(qt::NewRecord<ChunkData>(), &a, &b, kWall, &fraction, &point, &triangle), 0);
  QT_EXPECT_EQ(fraction, -7.0f);
  QT_EXPECT_EQ(point.x, 1.0f);
  // A record whose section was never read hits nothing.
  CollisionData unread;
  ConstructCollisionData(&unread);
  QT_EXPECT_EQ(Full(&unread, a, b).answer, 0);
  QT_EXPECT_EQ(Fast(&unread, a, b).answer, 0);
}

QT_TEST(SegmentCast, TreesThatLoopGoDeepOrNameWhatIsNotThere) {
  // Children that point back at the root and at themselves.
  const CollisionNode cyclic[2] = {Inner(P(0, 0, 0), P(0, 0, 0), 1, 0), Wide(1, 0)};
  const Vector4 a = P(0, 0, 0), b = P(10, 0, 0);
  CollisionData* loop = Build(Tree{cyclic, 2, kLeaves, 2, kTriangles, 3, kVertices, 8});
  QT_EXPECT_EQ(Full(loop, a, b).answer, 0);
  QT_EXPECT_EQ(Fast(loop, a, b).answer, 0);
  // A left spine deeper than the walk goes, ending in leaf 0.
  static CollisionNode deep[400];
  for (s32 i = 0; i < 399; ++i) deep[i] = Wide(i + 1, -1);
  deep[399] = LeafNode(0);
  CollisionData* spine = Build(Tree{deep, 400, kLeaves, 2, kTriangles, 3, kVertices, 8});
  QT_EXPECT_EQ(Full(spine, a, b).answer, 0);
  QT_EXPECT_EQ(Fast(spine, a, b).answer, 0);
  deep[200] = LeafNode(0);  // within reach
  spine = Build(Tree{deep, 400, kLeaves, 2, kTriangles, 3, kVertices, 8});
  QT_EXPECT_EQ(Full(spine, a, b).answer, 1);
  // A child past the nodes, a leaf past the leaves, a leaf range past the triangles and a vertex
  // past the vertices: skipped; the good leaf beside them still answers.
  const CollisionLeaf leaves[4] = {{2, 0}, {1, 1}, {1, 0}, {5, 1}};
  const PackedTriangle triangles[3] = {Tri(0, 1, 2, 1), Tri(3, 4, 900, 2), Tri(0, 1, 2, 1)};
  const CollisionNode bad[8] = {Inner(P(0, 0, 0), P(0, 0, 0), 1, 2),
                                Wide(77, 3),
                                Wide(4, 5),
                                LeafNode(9),  // past the leaves
                                LeafNode(1),  // a vertex past the vertices
                                Wide(6, 7),
                                LeafNode(3),  // a range past the triangles
                                LeafNode(2)};
  CollisionData* broken = Build(Tree{bad, 8, leaves, 4, triangles, 3, kVertices, 5});
  const Cast full = Full(broken, a, b);
  QT_EXPECT_EQ(full.answer, 1);
  QT_EXPECT_EQ(full.triangle.surface, 1u);
  QT_EXPECT_EQ(Fast(broken, a, b).answer, 1);
}

QT_TEST(SegmentCast, StaticAndInstanceHitsCombine) {
  wt::GridWorld w = WallsAndCrate();
  InstanceContext* crate = Crate(w);
  u32 found[4];
  PlacementQuery q = wt::NewQuery(found, 4);
  const Vector4 s = P(0, 0, 0), e = P(10, 0, 0);
  f32 fraction = -7.0f;
  Vector4 point;
  QT_EXPECT_EQ(FinishSegmentCast(w.chunk, &s, &e, 1, 0.5f, &q, 1, &fraction, &point, nullptr), 1);
  QT_EXPECT_LE(qt::UlpDistance(fraction, 0.225f), 1u);
  QT_EXPECT_LE(qt::UlpDistance(point.x, 2.25f), 1u);
  QT_EXPECT_EQ(q.hit, crate);
  // An instance at half of the line shortened to a static hit at half: a quarter of the segment.
  InstanceContext* half_way = wt::NewPlaced(P(2.5f, 0, 4), P(1, 1, 1));
  qt::GiveBoxHull(half_way, P(0, -1, -1), P(0.5f, 1, 1));
  qt::SortIntoChunk(w.chunk, half_way);
  const Vector4 s4 = P(0, 0, 4), e4 = P(10, 0, 4);
  q = wt::NewQuery(found, 4);
  QT_EXPECT_EQ(FinishSegmentCast(w.chunk, &s4, &e4, 1, 0.5f, &q, 1, &fraction, &point, nullptr), 1);
  QT_EXPECT_LE(qt::UlpDistance(fraction, 0.25f), 2u);  // rounding toward zero: within an ulp or two
  QT_EXPECT_LE(qt::UlpDistance(point.x, 2.5f), 2u);
  QT_EXPECT_EQ(q.hit, half_way);
  // A static hit at the start: 0, the instances not asked.
  q = wt::NewQuery(found, 4);
  QT_EXPECT_EQ(FinishSegmentCast(w.chunk, &s, &e, 1, 0.0f, &q, 1, &fraction, &point, nullptr), 1);
  QT_EXPECT_EQ(fraction, 0.0f);
  QT_EXPECT_EQ(q.count, 0u);
  // Everything: the crate before the wall.
  q = wt::NewQuery(found, 4);
  CollisionTriangle triangle;
  QT_EXPECT_EQ(SegmentHitsAnything(w.chunk, &s, &e, kWall, &q, 1, &fraction, &point, &triangle), 1);
  QT_EXPECT_LE(qt::UlpDistance(fraction, 0.225f), 1u);
  // The instances alone, and past the crate nothing.
  q = wt::NewQuery(found, 4);
  QT_EXPECT_EQ(SegmentHitsInstances(w.chunk, &s, &e, &q, 1, &fraction, &point, nullptr), 1);
  QT_EXPECT_LE(qt::UlpDistance(fraction, 0.225f), 1u);
  const Vector4 past = P(3, 0, 0);
  q = wt::NewQuery(found, 4);
  QT_EXPECT_EQ(SegmentHitsInstances(w.chunk, &past, &e, &q, 1, &fraction, &point, nullptr), 0);
}

QT_TEST(SegmentCast, LineOfSightShortensTheMove) {
  wt::GridWorld w = WallsAndCrate();
  InstanceContext* crate = Crate(w);
  u32 found[4];
  const Vector4 s = P(0, 0, 0);
  // The wall alone: shortened to x = 5.
  Vector4 move = P(10, 0, 0);
  QT_EXPECT_EQ(LineOfSight(w.chunk, &s, &move, kWall, nullptr, 1), 1);
  QT_EXPECT_LE(qt::UlpDistance(move.x, 5.0f), 1u);
  // With a query: the crate first.
  PlacementQuery q = wt::NewQuery(found, 4);
  move = P(10, 0, 0);
  QT_EXPECT_EQ(LineOfSight(w.chunk, &s, &move, kWall, &q, 1), 1);
  QT_EXPECT_LE(qt::UlpDistance(move.x, 2.25f), 2u);
  QT_EXPECT_EQ(q.hit, crate);
  // A zero move answers 0 and resets the query, even from inside the crate.
  const Vector4 inside = P(2.5f, 0, 0);
  move = P(0.00005f, -0.00005f, 0);
  QT_EXPECT_EQ(LineOfSight(w.chunk, &inside, &move, kWall, &q, 1), 0);
  QT_EXPECT_EQ(q.count, 0u);
  QT_EXPECT_TRUE(q.hit == nullptr);
  QT_EXPECT_BITS(q.distance, 0x7149F2CAu);
  QT_EXPECT_EQ(move.x, 0.0f);
  QT_EXPECT_EQ(move.w, 1.0f);
  // Nothing in the way: the move stays.
  move = P(0, 0, 3);
  QT_EXPECT_EQ(LineOfSight(w.chunk, &s, &move, kWall, &q, 1), 0);
  QT_EXPECT_EQ(move.z, 3.0f);
  // Chunk 0: only the instances' part is skipped too.
  move = P(10, 0, 0);
  QT_EXPECT_EQ(LineOfSight(nullptr, &s, &move, kWall, &q, 1), 0);
}

QT_TEST(SegmentCast, CachedTrianglesAreCastInOrder) {
  wt::GridWorld w = wt::NewGridWorld();
  // A cache of 10 triangles over two blocks; the nearest is the 9th (in the second block).
  u8* cache = Bytes(72);
  u8* blocks[2] = {Bytes(16 + 8 * 64), Bytes(16 + 8 * 64)};
  *reinterpret_cast<u32*>(blocks[0]) = GuestAddress(blocks[1]);
  for (u32 k = 0; k < 10; ++k) {
    auto* t = reinterpret_cast<CollisionTriangle*>(blocks[k / 8] + 16 + 64 * (k % 8));
    const f32 x = k == 8 ? 3.0f : 6.0f + static_cast<f32>(k) * 0.1f;
    MakeCollisionHit(t, &kVertices[0], &kVertices[1], &kVertices[2]);
    for (Vector4& p : t->points) p.x = x;
    t->surface = static_cast<u16>(100 + k);
  }
  *reinterpret_cast<u16*>(cache + 56) = 10;
  *reinterpret_cast<u32*>(cache + 64) = GuestAddress(blocks[0]);
  const Vector4 s = P(0, 0, 0), e = P(10, 0, 0);
  f32 fraction = -7.0f;
  Vector4 point;
  CollisionTriangle triangle;
  QT_EXPECT_EQ(SegmentHitsTrianglesOrInstances(w.chunk, cache, &s, &e, nullptr, 1, &fraction, &point,
                                               &triangle),
               1);
  QT_EXPECT_LE(qt::UlpDistance(fraction, 0.3f), 1u);
  QT_EXPECT_EQ(triangle.surface, 108u);
  QT_EXPECT_EQ(*reinterpret_cast<u16*>(cache + 58), 10u);
}
