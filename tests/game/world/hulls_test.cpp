// Collision hulls on the unit box hull: containment with its tolerance, the side of a plane,
// support points and edges, copies, transforms, bounds and destruction.
#include "game/core/math/matrix.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"
#include "game/world/query_volume.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

QT_TEST(Hulls, InitThenDestroyFreesNothing) {
  CollisionHull hull;
  memset(&hull, 0xAB, sizeof hull);
  QT_EXPECT_EQ(InitHull(&hull), &hull);
  QT_EXPECT_EQ(hull.data, 0u);
  QT_EXPECT_EQ(hull.surface, 0u);
  const u32 items = qt::HeapItemsInUse();
  HullDestroy(&hull, 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  CollisionHull* owned = wt::BoxHull();
  HullDestroy(owned, 1);  // the block and the header
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(Hulls, PointsInsideTheUnitBox) {
  const CollisionHull* hull = wt::BoxHull();
  struct Case {
    const char* label;
    Vector4 point;
    s32 want;
  };
  const Case cases[] = {
      {"centre", P(0.5f, 0.5f, 0.5f), 1},
      {"within the tolerance", P(1.00004f, 0.5f, 0.5f), 1},
      {"corner", P(1, 1, 1), 1},
      {"past the tolerance", P(1.0001f, 0.5f, 0.5f), 0},
      {"below", P(0.5f, -0.001f, 0.5f), 0},
  };
  for (const Case& c : cases) {
    if (IsPointInsideHull(hull, &c.point) != c.want) QT_FAIL(c.label);
  }
  // The point is taken into the hull's frame first.
  const Matrix4x4 into = wt::Translation(-10, 0, 0);
  const Vector4 far = P(10.5f, 0.5f, 0.5f);
  QT_EXPECT_EQ(IsPointInsideHullAt(hull, &far, &into), 1);
  CollisionHull none;
  InitHull(&none);
  QT_EXPECT_EQ(IsPointInsideHull(&none, &far), 1);  // no faces: every point
}

QT_TEST(Hulls, SideOfAPlane) {
  const CollisionHull* hull = wt::BoxHull();
  const Matrix4x4 id = wt::Identity();
  struct Case {
    Vector4 plane;
    s32 want;
  };
  const Case cases[] = {
      {{0, 1, 0, 0}, 1},      // y = 0: the bottom corners count as in front
      {{0, 1, 0, -2}, -1},    // y = 2: all behind
      {{0, 1, 0, -0.5f}, 0},  // y = 0.5: straddled
  };
  for (const Case& c : cases) QT_EXPECT_EQ(HullSideOfPlane(hull, &id, &c.plane), c.want);
  CollisionHull none;
  InitHull(&none);
  QT_EXPECT_EQ(HullSideOfPlane(&none, &id, &cases[0].plane), -1);
}

QT_TEST(Hulls, SupportPointAndEdge) {
  const CollisionHull* hull = wt::BoxHull();
  const Matrix4x4 moved = wt::Translation(0, 0, 5);
  const Vector4 x{1, 0, 0, 0}, y{0, 1, 0, 0};
  Vector4 out{9, 9, 9, 9};
  HullSupportPoint(hull, &moved, &x, &out);  // point 1, the first with x = 1
  QT_EXPECT_EQ(out.x, 1.0f);
  QT_EXPECT_EQ(out.y, 0.0f);
  QT_EXPECT_EQ(out.z, 5.0f);
  QT_EXPECT_EQ(out.w, 1.0f);
  Vector4 a{9, 9, 9, 9}, b{9, 9, 9, 9};
  HullSupportEdge(hull, &moved, &y, &a, &b);  // edge (4, 5), the first top edge
  QT_EXPECT_EQ(a.x, 0.0f);
  QT_EXPECT_EQ(a.y, 1.0f);
  QT_EXPECT_EQ(a.z, 5.0f);
  QT_EXPECT_EQ(b.x, 1.0f);
  QT_EXPECT_EQ(b.y, 1.0f);
  CollisionHull none;
  InitHull(&none);
  HullSupportPoint(&none, &moved, &x, &out);
  HullSupportEdge(&none, &moved, &y, &a, &b);
  QT_EXPECT_EQ(out.x, 1.0f);  // untouched
  QT_EXPECT_EQ(a.x, 0.0f);
}

QT_TEST(Hulls, CopyIsIndependent) {
  CollisionHull* source = wt::BoxHull();
  source->surface = 7;
  CollisionHull copy;
  InitHull(&copy);
  HullCopy(&copy, source);
  QT_EXPECT_EQ(copy.surface, 7u);
  QT_EXPECT_EQ(copy.data_size, 380u);
  QT_EXPECT_NE(copy.data, source->data);
  QT_EXPECT_EQ(memcmp(GuestPointer<void>(copy.data), GuestPointer<void>(source->data), 380), 0);
  HullVertex(&copy, 6)->x = 40.0f;
  QT_EXPECT_EQ(HullVertex(source, 6)->x, 1.0f);
  // A refused block leaves the copy empty, never a header over address 0.
  qt::ExhaustHeapCache();
  CollisionHull refused;
  memset(&refused, 0xAB, sizeof refused);
  HullCopy(&refused, source);
  QT_EXPECT_EQ(refused.data, 0u);
  QT_EXPECT_EQ(refused.point_count, 0u);
}

QT_TEST(Hulls, TransformMovesPointsAndPlanesOnly) {
  CollisionHull* hull = wt::BoxHull();
  Matrix4x4 quarter = wt::Identity();  // a quarter turn about z: x goes to y
  quarter.m[0] = 0, quarter.m[1] = 1, quarter.m[4] = -1, quarter.m[5] = 0;
  quarter.m[12] = 3;
  TransformHull(hull, &quarter);
  const Vector4* p1 = HullVertex(hull, 1);  // (1, 0, 0) to (3, 1, 0)
  QT_EXPECT_EQ(p1->x, 3.0f);
  QT_EXPECT_EQ(p1->y, 1.0f);
  const Vector4* right = HullPlane(hull, 2);  // x = 1 becomes y = 1
  QT_EXPECT_EQ(right->x, 0.0f);
  QT_EXPECT_EQ(right->y, 1.0f);
  QT_EXPECT_EQ(right->w, -1.0f);
  const Vector4* normals = HullFaceNormals(hull);
  QT_EXPECT_EQ(normals[2].x, 1.0f);  // kept as they were
  QT_EXPECT_EQ(HullEdgeDirections(hull)[0].x, -1.0f);
  const Vector4 inside = P(2.5f, 0.5f, 0.5f);
  QT_EXPECT_EQ(IsPointInsideHull(hull, &inside), 1);
}

QT_TEST(Hulls, Bounds) {
  const CollisionHull* hull = wt::BoxHull(P(-1, 0, 2), P(1, 3, 4));
  const Matrix4x4 moved = wt::Translation(10, 0, 0);
  BoundingBox box;
  GetHullBoundingBox(hull, &moved, &box);
  QT_EXPECT_EQ(box.min.x, 9.0f);
  QT_EXPECT_EQ(box.max.y, 3.0f);
  QT_EXPECT_EQ(box.max.z, 4.0f);
  GetBBFromModelColData(hull, &box);
  QT_EXPECT_EQ(box.min.x, -1.0f);
  QT_EXPECT_EQ(box.max.w, 1.0f);
  BoxVolume volume;
  memset(&volume, 0, sizeof volume);
  GetHullBounds(hull, &moved, &volume);
  QT_EXPECT_EQ(volume.min.x, 9.0f);
  QT_EXPECT_EQ(volume.max.x, 11.0f);
  QT_EXPECT_EQ(volume.base.sphere.x, 10.0f);  // the derived centre and half extents
  QT_EXPECT_EQ(volume.half.y, 1.5f);
  // A hull without points has the empty box.
  CollisionHull none;
  InitHull(&none);
  GetHullBoundingBox(&none, &moved, &box);
  QT_EXPECT_BITS(box.min.x, 0x7149F2CAu);
  QT_EXPECT_BITS(box.max.x, 0xF149F2CAu);
  box.min.x = 0;
  GetBBFromModelColData(&none, &box);
  QT_EXPECT_BITS(box.min.x, 0x7149F2CAu);
}
