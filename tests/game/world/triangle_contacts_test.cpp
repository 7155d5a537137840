// Contact routines against static triangles: the sphere's face, edge and vertex regions with the
// face tolerance, the ellipsoid through the sphere, the surface's steering of a velocity, the
// least-overlap axis search and the hull check over a chunk.
#include "game/physics/contact_set.h"
#include "game/physics/volume_planes.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_surface.h"
#include "game/world/triangle_contacts.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// The triangle in y = 0 with its normal up: edge 0 along x = 0, edge 1 the diagonal x + z = 4,
// edge 2 along z = 0.
CollisionTriangle Floor() {
  CollisionTriangle t{};
  t.points[0] = P(0, 0, 0);
  t.points[1] = P(0, 0, 4);
  t.points[2] = P(4, 0, 0);
  return t;
}

}  // namespace

QT_TEST(SphereTouchesTriangle, RegionsByCase) {
  struct Case {
    const char* label;
    Vector4 centre;
    f32 radius;
    s32 touches;
    Vector4 out;
  };
  const f32 h = 0.35355338f;  // 0.5 / sqrt(2)
  const Case cases[] = {
      {"centre on the face", P(1, 0, 1), 0.5f, 1, P(1, -0.5f, 1)},
      {"centre in front of the face", P(1, 0.3f, 1), 0.5f, 1, P(1, -0.5f, 1)},
      {"beyond the radius in front", P(1, 0.6f, 1), 0.5f, 0, P(0, 0, 0)},
      {"side value 0.0005 is still the face", P(-0.0005f, 0.1f, 1), 0.5f, 1, P(-0.0005f, -0.5f, 1)},
      {"edge 0's region", P(-0.3f, 0, 2), 0.5f, 1, P(-0.5f, 0, 2)},
      {"too far from edge 0", P(-0.45f, 0.3f, 2), 0.5f, 0, P(0, 0, 0)},
      {"vertex 1's region", P(-0.2f, 0, 4.2f), 0.5f, 1, P(-h, 0, 4 + h)},
      {"vertex 0's region", P(-0.2f, 0, -0.2f), 0.5f, 1, P(-h, 0, -h)},
      {"outside the triangle's box", P(6, 0, 0), 0.5f, 0, P(0, 0, 0)},
  };
  const CollisionTriangle t = Floor();
  for (const Case& c : cases) {
    Vector4 out{};
    const s32 got = SphereTouchesTriangle(&t, &c.centre, &out, c.radius);
    if (got != c.touches) {
      QT_FAIL(c.label);
      continue;
    }
    if (got == 0) continue;
    if (gm::Abs(out.x - c.out.x) > 1e-5f || gm::Abs(out.y - c.out.y) > 1e-5f || gm::Abs(out.z - c.out.z) > 1e-5f) {
      QT_FAIL(c.label);
    }
    QT_EXPECT_EQ(SphereTouchesTriangle(&t, &c.centre, nullptr, c.radius), 1);  // no out needed
  }
}

QT_TEST(EllipsoidTouchesTriangle, ScalesIntoTheUnitSphere) {
  const CollisionTriangle t = Floor();
  const Matrix4x4 frame = wt::Translation(1, 0.8f, 1);
  Vector4 out{};
  // Radii 0.5 across, 1 up: the floor 0.8 below is touched, pushed to 1 below the face.
  QT_EXPECT_EQ(EllipsoidTouchesTriangle(&t, &frame, &out, 0.5f, 1.0f, 0.5f), 1);
  QT_EXPECT_NEAR(out.x, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(out.y, -1.0f, 1e-5f);
  QT_EXPECT_NEAR(out.z, 1.0f, 1e-5f);
  QT_EXPECT_EQ(EllipsoidTouchesTriangle(&t, &frame, &out, 1.0f, 0.5f, 1.0f), 0);  // too flat to reach
}

QT_TEST(AccelerateOnSurface, SteepGroundPushesDownhill) {
  struct Case {
    const char* label;
    Vector4 normal;
    f32 x;
  };
  // The default surface: slide 0.5, slope limit 0.5, acceleration 0.5, no flow; desired 1 along x.
  const Case cases[] = {{"normal y 0.4: steeper than the limit", {0.91651514f, 0.4f, 0, 1}, 0.5f},
                        {"normal y 0.6: walkable", {0.8f, 0.6f, 0, 1}, 0.25f}};
  CollisionSurface surface;
  InitCollisionSurface(&surface);
  for (const Case& c : cases) {
    Vector4 v{0, 3, 0, 1};
    const Vector4 desired{1, -2, 0, 1};
    AccelerateOnSurface(&surface, &v, &desired, &c.normal, 0.5f);
    if (gm::Abs(v.x - c.x) > 1e-5f || v.z != 0.0f || v.y != -2.0f) QT_FAIL(c.label);
  }
  // The flow is added to what the velocity approaches; a reached target stays.
  surface.vector = Vector4{0, 0, 0.1f, 1};
  Vector4 v{1, 0, 0, 1};
  const Vector4 desired{1, 0, 0, 1}, up{0, 1, 0, 1};
  AccelerateOnSurface(&surface, &v, &desired, &up, 1.0f);
  QT_EXPECT_NEAR(v.z, 0.1f, 1e-6f);
  QT_EXPECT_EQ(v.x, 1.0f);
}

QT_TEST(LeastOverlap, PicksTheSmallestPenetration) {
  // One group of four points: x in [-1, 0.25], y in [-2, 2], z in [0, 0].
  Vector4 points[4] = {P(-1, -2, 0), P(0.25f, 2, 0), P(0, 0, 0), P(-0.5f, 1, 0)};
  FUN_00293540(points, 1);
  const Vector4 axes[3] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  Vector4 axis{}, plane{};
  s32 index = -1;
  QT_EXPECT_EQ(LeastOverlap(points, 1, 0, axes, 2, &axis, &plane, &index), 1);
  QT_EXPECT_EQ(index, 1);  // x: 0.25 deep on its high side
  QT_EXPECT_EQ(axis.x, 0.25f);
  QT_EXPECT_EQ(plane.x, 1.0f);
  QT_EXPECT_EQ(plane.w, -0.25f);
  // A range of [0, 0] is not a separation: z is taken at once (depth 0).
  QT_EXPECT_EQ(LeastOverlap(points, 1, 0, axes, 3, &axis, &plane, &index), 1);
  QT_EXPECT_EQ(index, 2);
  const Vector4 twice[2] = {{1, 0, 0, 0}, {1, 0, 0, 0}};  // equal depths: the lower index stays
  QT_EXPECT_EQ(LeastOverlap(points, 1, 0, twice, 2, &axis, &plane, &index), 1);
  QT_EXPECT_EQ(index, 0);
  // The same points at z = 1: z separates them (the kernel projects x, y and z only).
  Vector4 lifted[4] = {P(-1, -2, 1), P(0.25f, 2, 1), P(0, 0, 1), P(-0.5f, 1, 1)};
  FUN_00293540(lifted, 1);
  QT_EXPECT_EQ(LeastOverlap(lifted, 1, 0, axes, 3, &axis, &plane, &index), 0);
}

QT_TEST(HullOverlaps, ChunkContactsAroundTheHull) {
  wt::GridWorld w = wt::NewGridWorld();
  s32 count = 7;
  Vector4 push{9, 9, 9, 9};
  CollisionHull* hull = wt::BoxHull(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  const Vector4 at = P(0, -0.25f, 0);
  QT_EXPECT_EQ(HullOverlaps(nullptr, hull, &at, 0, 0xFFFFFFFFu, 0, 0, nullptr, 0, &count, &push), 0);
  QT_EXPECT_EQ(count, 7);  // untouched without a chunk
  QT_EXPECT_EQ(push.x, 9.0f);
  qt::GiveChunkPlane(w.chunk, 1, 0.0f, 0x00100010u);
  QT_EXPECT_EQ(HullOverlaps(w.chunk, hull, &at, 0, 0xFFFFFFFFu, 0, 0, nullptr, 0, &count, &push), 1);
  QT_EXPECT_EQ(count, 0);
  QT_EXPECT_NEAR(push.y, 1.0f, 1e-5f);  // out upward, normalised
  QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 0u);
  const Vector4 above = P(0, 0.25f, 0);
  QT_EXPECT_EQ(HullOverlaps(w.chunk, hull, &above, 0, 0xFFFFFFFFu, 0, 0, nullptr, 0, &count, &push), 0);
  QT_EXPECT_EQ(push.y, 0.0f);
}
