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

// 40 level triangles over the hull, triangle k at 1.31 + k × `gap`.
void Layers(ChunkData* chunk, f32 gap) {
  static Vector4 points[3 * 40];
  static PackedTriangle triangles[40];
  for (u32 k = 0; k < 40; ++k) {
    const f32 y = 1.31f + gap * static_cast<f32>(k);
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
  struct Case {
    const char* label;
    f32 gap;
    f32 sweep;  // as left in the caller's vector
    s32 volumes;
  };
  const Case cases[] = {{"fewer than 32 at 60 % of the sweep", 0.02f, 0.6f, 30},
                        {"still full at 20 %: the last pass keeps 32", 0.001f, 0.2f, 32}};
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ConstructHullPlaneCache();
  for (const Case& c : cases) {
    ChunkData* chunk = qt::NewRecord<ChunkData>();
    Layers(chunk, c.gap);
    ContactSet* set = BeginContacts();
    const Vector4 at = P(0, 0, 0);
    Vector4 sweep = P(0, 1, 0);
    QT_EXPECT_EQ(FUN_00284978(set, chunk, &at, &sweep, hull), 0);
    if (gm::Abs(sweep.y - c.sweep) > 1e-6f || sweep.w != 1.0f || set->a.count != c.volumes) QT_FAIL(c.label);
    QT_EXPECT_NEAR(set->box_max.y, 1.3f + c.sweep, 1e-5f);  // the last pass's box
    EndContacts();
  }
  ContactSet* set = BeginContacts();
  Vector4 sweep = P(0, 1, 0);
  const Vector4 at = P(0, 0, 0);
  FUN_00284978(set, nullptr, &at, &sweep, hull);  // no chunk: nothing
  QT_EXPECT_EQ(set->a.count + set->b.count, 0);
}

QT_TEST(ContactGathering, PlacedHullsByInstance) {
  wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* solid = Placed(w, P(1, 0.5f, 0), 1, 0x10);
  InstanceContext* touch = Placed(w, P(-1, 0.5f, 0), 1, 0x08);
  InstanceContext* excluded = Placed(w, P(0, 0.5f, 1), 1, 0x10);
  Placed(w, P(0, 0.5f, -1), 1, 0x11);  // rejected by bit 0
  Placed(w, P(0, 1.5f, 0), 2, 0x10);   // another category
  Placed(w, P(0, 5, 0), 1, 0x10);      // out of reach
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  ContactSet* set = BeginContacts();
  const Vector4 at = P(0, 0, 0), sweep = P(0.5f, 0, 0.5f);
  const u32 category = 1;
  const u32 skip[1] = {GuestAddress(excluded)};
  QT_EXPECT_EQ(FUN_00284f40(set, w.chunk, &at, &sweep, &category, skip, 1, hull), 3);
  QT_ASSERT_EQ(set->a.count, 1);
  QT_ASSERT_EQ(set->b.count, 1);
  QT_EXPECT_EQ(set->a.volumes[0].owner, GuestAddress(solid));
  QT_EXPECT_EQ(set->a.volumes[0].kind, kVolumeHull);
  QT_EXPECT_EQ(set->a.volumes[0].hull_index, 0);
  QT_EXPECT_EQ(set->b.volumes[0].owner, GuestAddress(touch));
  // The solid box's volume: the moving hull's positions that overlap it.
  s32 r = -1;
  const Vector4 inside = P(0.6f, 0.5f, 0), outside = P(-0.2f, 0.5f, 0);
  QT_EXPECT_EQ(FUN_00288200_n32(&set->a.volumes[0], &inside, &r, 0.0f), 1);
  QT_EXPECT_EQ(FUN_00288200_n32(&set->a.volumes[0], &outside, &r, 0.0f), 0);
  EndContacts();
}
