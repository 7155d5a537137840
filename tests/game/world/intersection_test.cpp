// Hull intersection and penetration: separation along an axis, hulls touching at their faces, the
// sphere's push out of a hull by face, edge and corner, and the ellipsoid's.
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "game/world/hull_builder.h"
#include "game/world/hull_intersection.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

QT_TEST(HullIntersection, SeparationAlongAnAxis) {
  const CollisionHull* hull = wt::BoxHull();  // [0, 1] along x
  const Vector4 x{1, 0, 0, 0};
  struct Case {
    f32 lo, hi;
    s32 separated;
    f32 overlap;
  };
  const Case cases[] = {
      {0.5f, 2, 0, -0.5f}, {-1, 0.25f, 0, 0.25f}, {0.2f, 0.4f, 0, -0.4f},
      {-1, 3, 0, -2},      {1.5f, 2, 1, 99},      {-3, -0.5f, 1, 99},
  };
  for (const Case& c : cases) {
    const Vector4 points[2] = {P(c.lo, 0, 0), P(c.hi, 0, 0)};
    f32 overlap = 99;
    QT_EXPECT_EQ(HullsSeparatedAlongAxis(hull, &x, points, 2, &overlap), c.separated);
    QT_EXPECT_NEAR(overlap, c.overlap, 1e-6f);
  }
  f32 overlap = 99;
  QT_EXPECT_EQ(HullsSeparatedAlongAxis(hull, &x, nullptr, 0, &overlap), 1);  // no points: empty
}

QT_TEST(HullIntersection, HullsTouchAtTheirFaces) {
  const CollisionHull* a = wt::BoxHull();
  const CollisionHull* b = wt::BoxHull();
  const Matrix4x4 id = wt::Identity();
  struct Case {
    f32 dx, dy;
    u8 touch;
  };
  const Case cases[] = {{1.0f, 0, 1}, {1.0001f, 0, 0}, {0.5f, 0.5f, 1}, {0, -1.0001f, 0}};
  const f32 a_at[2] = {0.0f, 5.0f};  // B is taken into A's frame through A's inverse
  for (f32 ax : a_at) {
    const Matrix4x4 place_a = wt::Translation(ax, 0, 0);
    for (const Case& c : cases) {
      const Matrix4x4 placed = wt::Translation(ax + c.dx, c.dy, 0);
      QT_EXPECT_EQ(HullsTouch(a, &place_a, b, &placed), c.touch);
    }
  }
  // Flat triangle hulls: an edge of the upright one passes through the flat one; lifted clear.
  CollisionHull t1, t2;
  const Vector4 ta[3] = {P(0, 0, 0), P(2, 0, 0), P(1, 2, 0)};
  const Vector4 tb[3] = {P(1, 1, -1), P(1, 1, 1), P(1, 3, 0.5f)};
  QT_ASSERT_EQ(BuildTriangleHull(InitHull(&t1), ta), 1);
  QT_ASSERT_EQ(BuildTriangleHull(InitHull(&t2), tb), 1);
  QT_EXPECT_EQ(HullsIntersect(&t1, &t2, &id), 1);
  const Matrix4x4 lifted = wt::Translation(0, 0, 5);
  QT_EXPECT_EQ(HullsIntersect(&t1, &t2, &lifted), 0);
}

// Two cubes whose edges cross: with B turned 45 degrees about x and then y and moved along
// (1, 1, 0), every face normal overlaps at 2.1 and only an edge-pair axis separates them.
QT_TEST(HullIntersection, EdgePairAxesSeparate) {
  const CollisionHull* a = wt::BoxHull(P(-1, -1, -1), P(1, 1, 1));
  const CollisionHull* b = wt::BoxHull(P(-1, -1, -1), P(1, 1, 1));
  const f32 c = gm::Bits(0x3F3504F3u);  // cos 45
  Matrix4x4 rel = wt::Identity();
  const f32 rows[9] = {c, 0, -c, 0.5f, c, 0.5f, 0.5f, -c, 0.5f};
  for (u32 r = 0; r < 3; ++r) {
    for (u32 k = 0; k < 3; ++k) rel.m[4 * r + k] = rows[3 * r + k];
  }
  struct Case {
    f32 along;
    s32 want;
  };
  const Case cases[] = {{1.9f, 1}, {2.1f, 0}, {2.2f, 0}};
  for (const Case& k : cases) {
    rel.m[12] = k.along;
    rel.m[13] = k.along;
    QT_EXPECT_EQ(HullsIntersect(a, b, &rel), k.want);
  }
}

QT_TEST(HullIntersection, SphereInTheUnitBox) {
  const CollisionHull* hull = wt::BoxHull();
  const f32 r = 0.1f;
  struct Case {
    const char* label;
    Vector4 centre;
    s32 want;
    Vector4 push;
  };
  const f32 edge = (0.1f - 0.070710678f) * 0.70710678f;
  const f32 corner = (0.1f - 0.08660254f) * 0.57735027f;
  const Case cases[] = {
      {"inside: the first face wins", P(0.5f, 0.5f, 0.5f), 1, {0, -0.6f, 0, 1}},
      {"over the top face", P(0.5f, 1.05f, 0.5f), 1, {0, 0.05f, 0, 1}},
      {"beside the edge from point 5 to 6", P(1.05f, 1.05f, 0.5f), 1, {edge, edge, 0, 1}},
      {"beside the corner (1, 1, 1)", P(1.05f, 1.05f, 1.05f), 1, {corner, corner, corner, 1}},
      {"outside a face by more than r", P(1.2f, 0.5f, 0.5f), 0, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    Vector4 out{9, 9, 9, 9};
    if (SphereInHull(hull, &c.centre, &out, r) != c.want) QT_FAIL(c.label);
    const f32 d[4] = {out.x - c.push.x, out.y - c.push.y, out.z - c.push.z, out.w - c.push.w};
    for (f32 e : d) {
      if (gm::Abs(e) > 2e-6f) QT_FAIL(c.label);
    }
  }
  CollisionHull none;
  InitHull(&none);
  Vector4 out{9, 9, 9, 9};
  QT_EXPECT_EQ(SphereInHull(&none, &cases[0].centre, &out, r), 0);  // no faces: no push
  QT_EXPECT_EQ(out.x, 9.0f);
  QT_EXPECT_EQ(SphereInHull(hull, &cases[0].centre, &out, 0.0f), 1);  // radius 0, centre inside
}

QT_TEST(HullIntersection, EllipsoidOfUnitRadiiIsTheSphere) {
  f32* origin = reinterpret_cast<f32*>(qr::guest::DefaultBbox());
  origin[3] = 1.0f;
  const CollisionHull* hull = wt::BoxHull(P(0.5f, -1, -1), P(2, 1, 1));
  const Matrix4x4 id = wt::Identity();
  const Vector4 radii{1, 1, 1, 1}, centre = P(0, 0, 0);
  Vector4 push, normal, sphere;
  QT_ASSERT_EQ(EllipsoidTouchesHull(hull, &id, &radii, &id, &push, &normal), 1);
  QT_ASSERT_EQ(SphereInHull(hull, &centre, &sphere, 1.0f), 1);
  QT_EXPECT_EQ(push.x, sphere.x);
  QT_EXPECT_EQ(push.y, sphere.y);
  QT_EXPECT_EQ(push.x, -0.5f);  // out through the face at x = 0.5
  QT_EXPECT_EQ(normal.x, -1.0f);
  QT_EXPECT_EQ(normal.w, 1.0f);
  // Squashed along x to radius 0.25 it no longer reaches the face.
  const Vector4 thin{0.25f, 1, 1, 1};
  QT_EXPECT_EQ(EllipsoidTouchesHull(hull, &id, &thin, &id, &push, &normal), 0);
}
