// The segment and hull questions on the placement grid, over instances with box hulls: every hit
// appended and the nearest kept across calls, misses that write nothing, and the two hull modes.
#include "game/testkit/qtest.h"
#include "game/world/collision_data.h"
#include "game/world/collision_hull.h"
#include "game/world/query_volume.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// Sorted with a box hull over its own box, the hull's surface `surface`.
InstanceContext* Hulled(const wt::GridWorld& w, Vector4 at, Vector4 lo, Vector4 hi, u16 surface) {
  InstanceContext* c = wt::NewPlaced(at, P(1, 1, 1));
  SetCollisionBox(&c->collision, &lo, &hi, 1, 1);
  GuestPointer<CollisionHull>(c->collision.box_hull)->surface = surface;
  c->chunk = w.chunk;
  SortIntoCells(&c->collision, w.root, w.grid, c);
  return c;
}

InstanceContext* Cube(const wt::GridWorld& w, Vector4 at, u16 surface) {
  return Hulled(w, at, P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f), surface);
}

}  // namespace

QT_TEST(SegmentQueries, EveryHitIsAppendedAndTheNearestKept) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* far = Cube(w, P(3, 0, 0), 9);
  InstanceContext* near = Cube(w, P(2, 0, 0), 7);  // newest: first in the chain
  QT_ASSERT_EQ(near->collision.grid_cell, far->collision.grid_cell);
  u32 found[4];
  PlacementQuery q = wt::NewQuery(found, 4);
  const Vector4 line[2] = {P(0, 0, 0), P(4, 0, 0)};
  CollisionTriangle hit;
  hit.surface = 0xEEEE;
  const f32 t = ChunkInstancesRayCast(w.chunk, line, 1, &q, &hit);
  QT_EXPECT_LE(qt::UlpDistance(t, 0.375f), 1u);
  QT_EXPECT_BITS(q.distance, t);
  QT_EXPECT_EQ(q.hit, near);
  QT_EXPECT_EQ(q.count, 2u);
  QT_EXPECT_EQ(found[0], GuestAddress(near));
  QT_EXPECT_EQ(found[1], GuestAddress(far));
  QT_EXPECT_EQ(hit.surface, 7u);
  QT_EXPECT_EQ(hit.points[0].x, 1.5f);
  // A segment that hits nothing: 1e30, the detail unwritten.
  PlacementQuery miss = wt::NewQuery(found, 4);
  const Vector4 past[2] = {P(0, 2, 0), P(4, 2, 0)};
  hit.surface = 0xEEEE;
  QT_EXPECT_BITS(ChunkInstancesRayCast(w.chunk, past, 1, &miss, &hit), 0x7149F2CAu);
  QT_EXPECT_EQ(miss.count, 0u);
  QT_EXPECT_EQ(hit.surface, 0xEEEEu);
  // No grid: 1e30.
  QT_EXPECT_BITS(ChunkInstancesRayCast(qt::NewRecord<ChunkData>(), line, 1, &miss, nullptr),
                 0x7149F2CAu);
}

QT_TEST(SegmentQueries, AnEarlierNearerHitStaysUntilBeaten) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* middle = Cube(w, P(10.5f, 0, 0), 5);  // entered at 0.5 of 0 .. 20
  InstanceContext* earlier = Cube(w, P(4.5f, 0, 0), 6);   // entered at 0.2
  InstanceContext* before = qt::NewContext(nullptr);
  u32 found[4];
  PlacementQuery q = wt::NewQuery(found, 4);
  q.distance = 0.3f;
  q.hit = before;
  CollisionTriangle hit;
  hit.surface = 0xEEEE;
  const Vector4 line[2] = {P(0, 0, 0), P(20, 0, 0)};
  earlier->nodes.classes = 2;  // out of this call's kinds
  QT_EXPECT_BITS(ChunkInstancesRayCast(w.chunk, line, 1, &q, &hit), 0.3f);
  QT_EXPECT_EQ(q.count, 1u);
  QT_EXPECT_EQ(found[0], GuestAddress(middle));
  QT_EXPECT_EQ(q.hit, before);
  QT_EXPECT_EQ(hit.surface, 0xEEEEu);
  earlier->nodes.classes = 1;
  const f32 t = ChunkInstancesRayCast(w.chunk, line, 1, &q, &hit);
  QT_EXPECT_LE(qt::UlpDistance(t, 0.2f), 1u);
  QT_EXPECT_EQ(q.hit, earlier);
  QT_EXPECT_EQ(hit.surface, 6u);
  QT_EXPECT_EQ(q.count, 3u);  // the middle one again, and the earlier one
}

QT_TEST(SegmentQueries, HullQueriesTouchOrHoldThePosition) {
  const wt::GridWorld w = wt::NewGridWorld();
  // Its position inside the query hull, its box mostly outside the hull's box.
  InstanceContext* leaning = Hulled(w, P(5, 0, 5), P(0, 0, 0), P(3, 3, 3), 1);
  InstanceContext* beside = Cube(w, P(7, 0, 5), 2);  // its box touches the hull's box face to face
  const CollisionHull* hull = wt::BoxHull(P(-1, -1, -1), P(1, 1, 1));
  const Matrix4x4 at = wt::Translation(5.5f, 0, 5.5f);
  u32 found[4];
  PlacementQuery inside = wt::NewQuery(found, 4);
  QT_EXPECT_EQ(ChunkInstancesInHull(w.chunk, hull, &at, 1, &inside, 1), 1u);
  QT_EXPECT_EQ(found[0], GuestAddress(leaning));
  QT_EXPECT_FALSE(wt::Holds(inside, beside));  // its position lies outside the hull
  PlacementQuery touching = wt::NewQuery(found, 4);
  QT_EXPECT_GE(ChunkInstancesInHull(w.chunk, hull, &at, 1, &touching, 0), 1u);
  QT_EXPECT_TRUE(wt::Holds(touching, leaning));
  // No hull: every filtered instance whose box touches the volume.
  BoxVolume volume;
  volume.base.table = qr::guest::kBoxVolumeMethods;
  GetHullBounds(hull, &at, &volume);
  PlacementQuery boxes = wt::NewQuery(found, 4);
  u32 appended = 0;
  for (s32 cell = 0; cell < static_cast<s32>(kGridCells); ++cell) {
    appended += CellListInHull(&boxes, w.grid->heads[cell], &volume, nullptr, &at, 1, 0);
  }
  QT_EXPECT_EQ(appended, 2u);
  // No grid: 0.
  QT_EXPECT_EQ(ChunkInstancesInHull(qt::NewRecord<ChunkData>(), hull, &at, 1, &boxes, 0), 0u);
}
