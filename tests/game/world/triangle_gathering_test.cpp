// Gathering static triangles that touch a box: the plane and edge tests, the gathered records, the
// capacity, and the move into the contact set's two lists by the surface's solid bit.
#include "game/physics/contact_set.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_surface.h"
#include "game/world/triangle_gathering.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

constexpr u32 kMask = 0x10;

BoundingBox Box(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }

// One leaf of `count` triangles, triangle k being `base` moved up by k × 0.001 (all inside the
// unit box's slab), of surface 1 with the flags.
CollisionData* Stack(u32 count, u32 flags) {
  static Vector4 points[3 * 40];
  static PackedTriangle triangles[40];
  for (u32 k = 0; k < count; ++k) {
    const f32 y = 0.5f + 0.001f * static_cast<f32>(k);
    points[3 * k] = P(-5, y, -5);
    points[3 * k + 1] = P(-5, y, 5);
    points[3 * k + 2] = P(5, y, 0);
    triangles[k] = qt::PackTriangle(3 * k, 3 * k + 1, 3 * k + 2, 1);
  }
  const CollisionNode root{{0, 0, 0}, ~0, {0, 0, 0}, 0};
  const CollisionLeaf leaf{static_cast<s32>(count), 0};
  CollisionSurfaceAt(1)->flags = flags;
  return qt::NewCollisionTree(qt::CollisionTree{&root, 1, &leaf, 1, triangles, count, points, 3 * count});
}

}  // namespace

QT_TEST(TriangleGathering, TouchTestsByCase) {
  struct Case {
    const char* label;
    Vector4 a, b, c;
    s32 touches;
  };
  const BoundingBox box = Box(P(0, 0, 0), P(1, 1, 1));
  const Case cases[] = {
      {"crossing the box", P(-5, 0.5f, -5), P(-5, 0.5f, 5), P(5, 0.5f, 0), 1},
      {"in the box's top face", P(-5, 1, -5), P(-5, 1, 5), P(5, 1, 0), 0},
      {"in the box's bottom face, facing into it", P(-5, 0, -5), P(-5, 0, 5), P(5, 0, 0), 1},
      {"above the box", P(-5, 2, -5), P(-5, 2, 5), P(5, 2, 0), 0},
      {"its plane crosses, the box beyond an edge", P(2, 0.5f, 0), P(2, 0.5f, 1), P(3, 0.5f, 0), 0},
      {"an edge's side plane through the box's face", P(1, 0.5f, -5), P(1, 0.5f, 5), P(5, 0.5f, 0), 0},
      {"an edge through the box", P(0.5f, 0.5f, -5), P(0.5f, 0.5f, 5), P(5, 0.5f, 0), 1},
      {"a small triangle inside the box", P(0.2f, 0.2f, 0.2f), P(0.2f, 0.8f, 0.2f), P(0.8f, 0.5f, 0.8f), 1},
  };
  for (const Case& c : cases) {
    const s32 got = TriangleTouchesBox(&c.a, &c.b, &c.c, &box);
    if (got != c.touches) QT_FAIL(c.label);
  }
}

QT_TEST(TriangleGathering, PlaneAndEdgeRules) {
  const BoundingBox box = Box(P(0, 0, 0), P(1, 1, 1));
  const Vector4 at_top{0, 1, 0, -1};     // y = 1: every corner at or below
  const Vector4 through{0, 1, 0, -0.5f};
  QT_EXPECT_EQ(PlaneCrossesBox(&box, &at_top), 0);
  QT_EXPECT_EQ(PlaneCrossesBox(&box, &through), 1);
  // A degenerate edge (a, b and a + n in a line) never rules the box out.
  const Vector4 a = P(5, 0, 0), b = P(5, 1, 0), c = P(6, 0, 0), n{0, 1, 0, 0};
  QT_EXPECT_EQ(OutsideEdge(&a, &b, &c, &n, &box), 0);
  // The edge x = 1 whose far side holds the whole box (touching counts as outside).
  const Vector4 e0 = P(1, 0.5f, -5), e1 = P(1, 0.5f, 5), e2 = P(5, 0.5f, 0);
  QT_EXPECT_EQ(OutsideEdge(&e0, &e1, &e2, &n, &box), 1);
}

QT_TEST(TriangleGathering, CapacityKeepsTheFirstInOrder) {
  CollisionData* data = Stack(40, kMask);
  const BoundingBox box = Box(P(0, 0, 0), P(1, 1, 1));
  CollisionTriangle* out = GatheredTriangles();
  QT_EXPECT_EQ(GatherBoxTriangles(data, &box, kMask, out, kGatheredTriangles), 32);
  for (s32 k = 0; k < 32; ++k) QT_EXPECT_EQ(out[k].points[0].y, 0.5f + 0.001f * static_cast<f32>(k));
  QT_EXPECT_EQ(out[0].surface, 1u);
  u32 words[8];
  QT_EXPECT_EQ(FUN_0027f648(data, &box, kMask, words, 8), 8);
  QT_EXPECT_EQ(GatherBoxTriangles(data, &box, 0x20, out, kGatheredTriangles), 0);  // mask misses
  QT_EXPECT_EQ(GatherBoxTriangles(nullptr, &box, kMask, out, kGatheredTriangles), 0);
}

QT_TEST(TriangleGathering, ListsBySolidBit) {
  struct Case {
    const char* label;
    u32 flags;
    s32 a, b;
  };
  const Case cases[] = {{"solid surface", 0x00100010u, 1, 0}, {"touch-only surface", 0x00000010u, 0, 1}};
  CollisionHull* hull = wt::BoxHull(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  for (const Case& c : cases) {
    CollisionData* data = Stack(1, c.flags);
    const BoundingBox box = Box(P(0, 0, 0), P(1, 1, 1));
    ContactSet* set = BeginContacts();
    set->b.volumes[0].owner = 0x1234;
    const s32 n = GatherBoxTriangles(data, &box, kMask, GatheredTriangles(), kGatheredTriangles);
    AddGatheredTriangles(set, n, hull);
    if (set->a.count != c.a || set->b.count != c.b) QT_FAIL(c.label);
    const VolumeList& list = c.a != 0 ? set->a : set->b;
    QT_EXPECT_EQ(list.triangles[0].points[2].x, 5.0f);
    QT_EXPECT_EQ(list.volumes[0].kind, kVolumeTriangle);
    QT_EXPECT_GT(list.volumes[0].plane_count, 0);
    if (c.b != 0) QT_EXPECT_EQ(set->b.volumes[0].owner, 0u);
    EndContacts();
  }
}
