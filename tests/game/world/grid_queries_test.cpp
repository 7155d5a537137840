// The placement-grid queries over instances sorted into a synthetic grid: the filter, a full array,
// appended calls, the skip pair, touching boxes, sphere modes, cylinders and a box over the whole
// grid.
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// Half extents for NewPlaced, which spans a box from -half to +half: an instance placed at x = 10
// covers 9.5 to 10.5.
const Vector4 kHalf = P(0.5f, 0.5f, 0.5f);

BoundingBox Box(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }

}  // namespace

// Each case is asked three ways, by the bare predicate, the box query and the walk over kinds, and
// all three must agree.
QT_TEST(GridQueries, TheFilterTakesFlagsAndKinds) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* c = wt::Sorted(w, P(1, 0, 1), kHalf, 0x4, 0x10 | 0x20);
  struct Case {
    const char* label;
    u32 flags, required, rejected, kinds;
    bool taken;
  };
  // The instance carries 0x10 and 0x20. Requiring 0x50 shares only 0x10 with it: enough while bit
  // 1 is clear, too little once bit 1 asks for all of them. With bit 1 clear and nothing required
  // there is no bit to share, so the instance is refused.
  const Case cases[] = {
      {"nothing required, bit 1 set", 2, 0, 1, 0x4, true},
      {"nothing required, bit 1 clear", 0, 0, 1, 0x4, false},
      {"one of the required bits", 0, 0x10 | 0x40, 1, 0x4, true},
      {"all required, one missing", 2, 0x10 | 0x40, 1, 0x4, false},
      {"all required, all there", 2, 0x10 | 0x20, 1, 0x4, true},
      {"a rejected bit", 2, 0, 0x20, 0x4, false},
      {"no kind in common", 2, 0, 1, 0x3, false},
  };
  // Overlaps the instance's box, 0.5 to 1.5 in x and z, so the filter alone decides each case.
  const BoundingBox around = Box(P(0, 0, 0), P(2, 2, 2));
  for (const Case& k : cases) {
    u32 found[4];
    // A new query per case, because the count and the overflow bit carry over from call to call.
    PlacementQuery q = wt::NewQuery(found, 4);
    q.words_12[kQueryFlags] = k.flags;
    q.words_12[kQueryRequired] = k.required;
    q.words_12[kQueryRejected] = k.rejected;
    if (QueryTakes(&q, c, k.kinds) != k.taken) QT_FAIL(k.label);
    if (QueryChunkInstances(w.chunk, &around, k.kinds, &q) != (k.taken ? 1u : 0u)) QT_FAIL(k.label);
    if (QueryChunkInstancesOfKinds(w.chunk, k.kinds, &q) != (k.taken ? 1u : 0u)) QT_FAIL(k.label);
  }
}

QT_TEST(GridQueries, AFullArrayOverflowsAndCallsAppend) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* a = wt::Sorted(w, P(1, 0, 1), kHalf);
  InstanceContext* b = wt::Sorted(w, P(20, 0, 20), kHalf);
  const BoundingBox near_a = Box(P(0, 0, 0), P(2, 2, 2));
  // Clear of the first instance, whose box ends at 1.5, and around the second, which spans 19.5 to
  // 20.5.
  const BoundingBox near_b = Box(P(19, 0, 19), P(21, 1, 21));
  u32 found[2] = {0, 0};
  // With no room a match is neither stored nor counted; the overflow bit is the only sign that
  // there was one.
  PlacementQuery none = wt::NewQuery(found, 0);
  QT_EXPECT_EQ(QueryChunkInstances(w.chunk, &near_a, 1, &none), 0u);
  QT_EXPECT_EQ(none.count, 0u);
  QT_EXPECT_EQ(none.words_12[kQueryFlags] & kQueryOverflowed, kQueryOverflowed);
  QT_EXPECT_EQ(found[0], 0u);
  PlacementQuery q = wt::NewQuery(found, 2);
  QT_EXPECT_EQ(QueryChunkInstances(w.chunk, &near_a, 1, &q), 1u);
  QT_EXPECT_EQ(QueryChunkInstances(w.chunk, &near_b, 1, &q), 1u);  // only its own
  QT_EXPECT_EQ(q.count, 2u);
  QT_EXPECT_EQ(found[0], GuestAddress(a));
  QT_EXPECT_EQ(found[1], GuestAddress(b));
  // Two results in room for two is full but not overflowed; the bit goes up only when a further
  // match finds no room, as in the next call.
  QT_EXPECT_EQ(q.words_12[kQueryFlags] & kQueryOverflowed, 0u);
  QT_EXPECT_EQ(QueryChunkInstances(w.chunk, &near_b, 1, &q), 0u);
  QT_EXPECT_EQ(q.words_12[kQueryFlags] & kQueryOverflowed, kQueryOverflowed);
  // A chunk without a grid answers 0.
  ChunkData* bare = qt::NewRecord<ChunkData>();
  // Centre x, y, z and then the radius, the layout both the sphere and the cylinder calls take.
  const f32 sphere[4] = {1, 0, 1, 5};
  QT_EXPECT_EQ(QueryChunkInstances(bare, &near_a, 1, &q) + QueryChunkInstancesOfKinds(bare, 1, &q) +
                   ChunkInstancesInSphere(bare, sphere, 1, &q, 0) +
                   ChunkInstancesInCylinder(bare, sphere, 1, &q, 2.0f),
               0u);
}

QT_TEST(GridQueries, TheSkipPairIsPassedOverByTheWalks) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* asker = wt::Sorted(w, P(1, 0, 1), kHalf);
  InstanceContext* partner = wt::Sorted(w, P(1.5f, 0, 1), kHalf);
  InstanceContext* other = wt::Sorted(w, P(1.2f, 0, 1.2f), kHalf);
  // Must be set before SkipInQuery, which copies the pair into the query.
  asker->collision.skip_partner = GuestAddress(partner);
  u32 found[8];
  PlacementQuery q = wt::NewQuery(found, 8);
  SkipInQuery(&q, asker);
  QT_EXPECT_EQ(q.skipped[0], GuestAddress(asker));
  QT_EXPECT_EQ(q.skipped[1], GuestAddress(partner));
  const BoundingBox around = Box(P(0, -1, 0), P(3, 1, 3));
  // All three positions lie within 0.4 of this centre, so only the skip pair can bring the answer
  // down to one.
  const f32 sphere[4] = {1.2f, 0, 1.2f, 3};
  struct Case {
    const char* label;
    u32 count;
  };
  // The calls run in the order listed while the table is filled, and all append to the same query,
  // hence the total of three below.
  const Case cases[] = {
      {"box", QueryChunkInstances(w.chunk, &around, 1, &q)},
      {"sphere", ChunkInstancesInSphere(w.chunk, sphere, 1, &q, 0)},
      {"cylinder", ChunkInstancesInCylinder(w.chunk, sphere, 1, &q, 4.0f)},
  };
  for (const Case& k : cases) {
    if (k.count != 1) QT_FAIL(k.label);
  }
  QT_EXPECT_EQ(q.count, 3u);
  for (u32 i = 0; i < q.count; ++i) QT_EXPECT_EQ(found[i], GuestAddress(other));
  // Every instance of the kinds, the skipped ones too.
  q.count = 0;
  // Only the count was reset: the skip pair is still in the query, and this walk ignores it.
  QT_EXPECT_EQ(QueryChunkInstancesOfKinds(w.chunk, 1, &q), 3u);
}

QT_TEST(GridQueries, BoxesSpheresAndCylindersTestTheirShapes) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* c = wt::Sorted(w, P(10, 0, 10), kHalf);  // box 9.5 .. 10.5
  struct Case {
    const char* label;
    u32 expected;
    // Lambdas without captures convert to this plain pointer, so each case builds its own shape
    // and runs later against a fresh query.
    u32 (*ask)(ChunkData*, PlacementQuery*);
  };
  const Case cases[] = {
      {"a box touching face to face", 1,
       [](ChunkData* k, PlacementQuery* q) {
         const BoundingBox b = Box(P(10.5f, 0, 9), P(12, 1, 11));
         return QueryChunkInstances(k, &b, 1, q);
       }},
      {"a box just apart", 0,
       [](ChunkData* k, PlacementQuery* q) {
         const BoundingBox b = Box(P(10.51f, 0, 9), P(12, 1, 11));
         return QueryChunkInstances(k, &b, 1, q);
       }},
      {"sphere mode 0, the position on the surface", 0,
       [](ChunkData* k, PlacementQuery* q) {
         // Mode 0 measures to the instance's position, not its box: 12 - 10 equals the radius 2,
         // and the comparison is strict.
         const f32 s[4] = {12, 0, 10, 2};
         return ChunkInstancesInSphere(k, s, 1, q, 0);
       }},
      {"sphere mode 0, the position inside", 1,
       [](ChunkData* k, PlacementQuery* q) {
         const f32 s[4] = {11.9f, 0, 10, 2};
         return ChunkInstancesInSphere(k, s, 1, q, 0);
       }},
      {"sphere mode 1, the box touching the cube", 1,
       [](ChunkData* k, PlacementQuery* q) {
         // Mode 1 compares boxes: the cube around the sphere starts at 12.5 - 2 = 10.5, the
         // instance's right side. The position itself is 2.5 away, out of reach for mode 0.
         const f32 s[4] = {12.5f, 0, 10, 2};
         return ChunkInstancesInSphere(k, s, 1, q, 1);
       }},
      {"cylinder around the position", 1,
       [](ChunkData* k, PlacementQuery* q) {
         // The height is the full span, centred on y: 1 with height 2 covers 0 to 2, which
         // overlaps the box's -0.5 to 0.5. The position is 1 from the axis, inside the radius 1.5.
         const f32 s[4] = {10, 1, 11, 1.5f};
         return ChunkInstancesInCylinder(k, s, 1, q, 2.0f);
       }},
      {"cylinder whose span only touches the box", 0,
       [](ChunkData* k, PlacementQuery* q) {
         // The span 0.5 to 2.5 meets the box top at 0.5 exactly. Touching is not enough here,
         // unlike in the box query.
         const f32 s[4] = {10, 1.5f, 10, 1.5f};
         return ChunkInstancesInCylinder(k, s, 1, q, 2.0f);
       }},
      {"cylinder with the position on its rim", 0,
       [](ChunkData* k, PlacementQuery* q) {
         // The heights overlap, so the rim decides: distance 1 against radius 1 is outside.
         const f32 s[4] = {11, 0, 10, 1};
         return ChunkInstancesInCylinder(k, s, 1, q, 2.0f);
       }},
  };
  for (const Case& k : cases) {
    u32 found[2];
    PlacementQuery q = wt::NewQuery(found, 2);
    if (k.ask(w.chunk, &q) != k.expected) QT_FAIL(k.label);
  }
  (void)c;
}

QT_TEST(GridQueries, AWholeGridBoxFindsEachInstanceOnce) {
  const wt::GridWorld w = wt::NewGridWorld();
  // The half extents choose the level: 0.5, 2, 10 and 100 land in levels 0 to 3.
  InstanceContext* placed[6] = {
      wt::Sorted(w, P(1, 0, 1), kHalf),                 // level 0
      wt::Sorted(w, P(-77, 0, 301), kHalf),             // level 0, wrapped
      wt::Sorted(w, P(40, 0, -40), P(2, 1, 2)),         // level 1
      wt::Sorted(w, P(-500, 0, 700), P(10, 1, 10)),     // level 2
      wt::Sorted(w, P(5000, 0, 5000), P(100, 1, 100)),  // level 3
      wt::Sorted(w, P(0, 0, 0), P(100, 1, 100)),        // level 3
  };
  u32 found[16];
  PlacementQuery q = wt::NewQuery(found, 16);
  const BoundingBox all = Box(P(-1e5f, -10, -1e5f), P(1e5f, 10, 1e5f));
  // There is room for 16, so an instance reported twice would raise the count above six; with the
  // check below, each is present exactly once.
  QT_EXPECT_EQ(QueryChunkInstances(w.chunk, &all, 1, &q), 6u);
  for (InstanceContext* c : placed) QT_EXPECT_TRUE(wt::Holds(q, c));
  // Cell 768 comes last, newest first.
  QT_EXPECT_EQ(found[4], GuestAddress(placed[5]));
  // The two largest share that cell although they lie 5000 apart on each axis, and the one sorted
  // in later is met first.
  QT_EXPECT_EQ(found[5], GuestAddress(placed[4]));
}
