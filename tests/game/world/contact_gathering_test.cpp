// Filling a contact set around a moving hull: the triangle gathering's shrinking sweep, and the
// placed hulls by their instances' flags, kinds and the excluded list, over a chunk's static
// collision and placement grid.
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_set.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_surface.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

constexpr u32 kSolidFloor = 0x00100010u;

// 40 level triangles over the hull at `base`, triangle k at 1.31 + k × `gap` above it.
void Layers(ChunkData* chunk, f32 gap, f32 base = 0.0f) {
  static Vector4 points[3 * 40];
  static PackedTriangle triangles[40];
  for (u32 k = 0; k < 40; ++k) {
    const f32 y = base + 1.31f + gap * static_cast<f32>(k);
    points[3 * k] = P(-5, y, -5);
    points[3 * k + 1] = P(-5, y, 5);
    points[3 * k + 2] = P(5, y, 0);
    triangles[k] = qt::PackTriangle(3 * k, 3 * k + 1, 3 * k + 2, 1);
  }
  const CollisionNode root{{0, 0, 0}, ~0, {0, 0, 0}, 0};
  const CollisionLeaf leaf{40, 0};
  CollisionSurfaceAt(1)->flags = kSolidFloor;
  chunk->collision_data =
      GuestAddress(qt::NewCollisionTree(qt::CollisionTree{&root, 1, &leaf, 1, triangles, 40, points, 120}));
}

InstanceContext* Placed(const wt::GridWorld& w, Vector4 at, u32 kinds, u32 flags) {
  InstanceContext* c = wt::NewPlaced(at, P(0.5f, 0.5f, 0.5f), kinds, flags);
  qt::GiveBoxHull(c, P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  qt::SortIntoChunk(w.chunk, c);
  return c;
}

}  // namespace

QT_TEST(ContactGathering, SweepShrinksWhileTheBufferFills) {
  // The moving hull spans (-0.5, 0, -0.5)..(0.5, 1, 0.5); placed at `at` with the sweep s × (0, 1, 0)
  // its box is grown by s and 0.3 on every side, so the layers up to 1.3 + s above it are gathered.
  struct Case {
    const char* label;
    f32 gap;
    Vector4 at;
    f32 sweep;  // as left in the caller's vector
    s32 volumes;
  };
  const Case cases[] = {{"fewer than 32 at once: the whole sweep", 0.04f, P(1, 0.5f, -1), 1.0f, 25},
                        {"full at 100 %, 27 at 80 %", 0.03f, P(-1, -2, 1), 0.8f, 27},
                        {"fewer than 32 at 60 % of the sweep", 0.02f, P(0, 0, 0), 0.6f, 30},
                        {"still full at 20 %: the last pass keeps 32", 0.001f, P(0, 0, 0), 0.2f, 32}};
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ConstructHullPlaneCache();
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewRecord<ChunkData>();
    Layers(chunk, c.gap, c.at.y);
    ContactSet* set = BeginContacts();
    Vector4 sweep = P(0, 1, 0);
    QT_EXPECT_EQ(GatherTriangleContacts(set, chunk, &c.at, &sweep, hull), 0);
    if (gm::Abs(sweep.y - c.sweep) > 1e-6f || sweep.w != 1.0f || set->a.count != c.volumes) QT_FAIL(c.label);
    // The last pass's box.
    const f32 grow = c.sweep + 0.3f;
    const f32 lo[3] = {c.at.x - 0.5f - grow, c.at.y - grow, c.at.z - 0.5f - grow};
    const f32 hi[3] = {c.at.x + 0.5f + grow, c.at.y + 1 + grow, c.at.z + 0.5f + grow};
    for (u32 k = 0; k < 3; ++k) {
      if (gm::Abs((&set->box_min.x)[k] - lo[k]) > 1e-5f || gm::Abs((&set->box_max.x)[k] - hi[k]) > 1e-5f)
        QT_FAIL(c.label);
    }
    EndContacts();
  }
  ContactSet* set = BeginContacts();
  Vector4 sweep = P(0, 1, 0);
  const Vector4 at = P(0, 0, 0);
  GatherTriangleContacts(set, nullptr, &at, &sweep, hull);  // no chunk: nothing
  QT_EXPECT_EQ(set->a.count + set->b.count, 0);
}

QT_TEST(ContactGathering, OnceOverABox) {
  // The box's top at 2.3 holds 25 layers 0.04 apart, and the first 32 of those 0.001 apart (the
  // full row first: the 25 found after it leave 7 of its triangles in the buffer).
  struct Case {
    const char* label;
    f32 gap;
    bool full;
    s32 volumes;
  };
  const Case cases[] = {{"32 found: full, 32 kept", 0.001f, true, 32}, {"25 found: not full", 0.04f, false, 25}};
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ConstructHullPlaneCache();
  const BoundingBox box{P(-1, -0.5f, -2), P(1, 2.3f, 0.5f)};
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewRecord<ChunkData>();
    Layers(chunk, c.gap);
    ContactSet* set = BeginContacts();
    if (FUN_002847f0(set, chunk, &box, hull) != c.full || set->a.count != c.volumes || set->b.count != 0)
      QT_FAIL(c.label);
    for (u32 k = 0; k < 3; ++k) {
      if ((&set->box_min.x)[k] != (&box.min.x)[k] || (&set->box_max.x)[k] != (&box.max.x)[k]) QT_FAIL(c.label);
    }
    EndContacts();
  }
}

QT_TEST(ContactGathering, PlacedHullsByInstance) {
  wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* solid = Placed(w, P(1, 0.5f, 0), 1, 0x10);
  InstanceContext* touch = Placed(w, P(-1, 0.5f, 0), 1, 0x08);
  InstanceContext* excluded = Placed(w, P(0, 0.5f, 1), 1, 0x10);
  Placed(w, P(0, 0.5f, -1), 1, 0x11);  // rejected by bit 0
  Placed(w, P(-1, 0.5f, 1), 1, 0x02);  // neither 0x08 nor 0x10
  Placed(w, P(0, 1.5f, 0), 2, 0x10);   // another category
  Placed(w, P(0, 5, 0), 1, 0x10);      // out of reach
  // The reach: the moving hull's box grown by the sweep's 0.5 and by 0.1, x up to 1.1.
  InstanceContext* edge = Placed(w, P(1.55f, 0.5f, 0), 1, 0x08);  // from x = 1.05: in reach
  Placed(w, P(1.65f, 0.5f, 0), 1, 0x08);                          // from x = 1.15: beyond it
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ContactSet* set = BeginContacts();
  const Vector4 at = P(0, 0, 0), sweep = P(0.5f, 0, 0.5f);
  const u32 category = 1;
  const u32 skip[2] = {GuestAddress(excluded), GuestAddress(touch)};  // only the first is counted
  QT_EXPECT_EQ(GatherInstanceContacts(set, w.chunk, &at, &sweep, &category, skip, 1, hull), 4);
  QT_ASSERT_EQ(set->a.count, 1);
  QT_ASSERT_EQ(set->b.count, 2);
  QT_EXPECT_EQ(set->a.volumes[0].owner, GuestAddress(solid));
  QT_EXPECT_EQ(set->a.volumes[0].kind, kVolumeHull);
  QT_EXPECT_EQ(set->a.volumes[0].hull_index, 0);
  const u32 in_b[2] = {set->b.volumes[0].owner, set->b.volumes[1].owner};
  QT_EXPECT_TRUE((in_b[0] == GuestAddress(touch) && in_b[1] == GuestAddress(edge)) ||
                 (in_b[0] == GuestAddress(edge) && in_b[1] == GuestAddress(touch)));
  // The solid box's volume: the moving hull's positions that overlap it.
  s32 r = -1;
  const Vector4 inside = P(0.6f, 0.5f, 0), outside = P(-0.2f, 0.5f, 0);
  QT_EXPECT_EQ(PointInsidePlanes(&set->a.volumes[0], &inside, &r, 0.0f), 1);
  QT_EXPECT_EQ(PointInsidePlanes(&set->a.volumes[0], &outside, &r, 0.0f), 0);
  EndContacts();
}

QT_TEST(ContactGathering, SixtyFourInstancesAtMost) {
  // 66 touching boxes in reach: the query keeps 64, and list B its 32 volumes.
  wt::GridWorld w = wt::NewGridWorld();
  for (u32 k = 0; k < 66; ++k) Placed(w, P(0.01f * static_cast<f32>(k), 0.5f, 0), 1, 0x08);
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ContactSet* set = BeginContacts();
  const Vector4 at = P(0, 0, 0), sweep = P(0, 0, 0);
  const u32 category = 1;
  QT_EXPECT_EQ(GatherInstanceContacts(set, w.chunk, &at, &sweep, &category, nullptr, 0, hull), 64);
  QT_EXPECT_EQ(set->b.count, 32);
  QT_EXPECT_EQ(set->a.count, 0);
  EndContacts();
}
