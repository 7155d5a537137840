// A segment against the unit box hull placed at x = 10: entering through a face and past an
// edge, missing, starting inside or on a face, and the fraction without a hit detail.
#include "game/core/math/matrix.h"
#include "game/testkit/qtest.h"
#include "game/world/hull_ray_cast.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

struct Cast {
  s32 answer;
  f32 fraction;
  CollisionTriangle hit;
};

Cast CastAt(const CollisionHull* hull, Vector4 start, Vector4 end, bool detail = true) {
  const Matrix4x4 m = wt::Translation(10, 0, 0);
  Cast c;
  c.fraction = -7.0f;
  c.hit.surface = 0xEEEE;
  c.answer = HullRayCast(hull, &m, &start, &end, &c.fraction, detail ? &c.hit : nullptr);
  return c;
}

// The face of the hull whose plane has the normal, -1 when none.
s32 FaceWithNormal(const CollisionHull* hull, f32 x, f32 y, f32 z) {
  for (u32 k = 0; k < hull->face_count; ++k) {
    const Vector4* p = HullPlane(hull, k);
    if (p->x == x && p->y == y && p->z == z) return static_cast<s32>(k);
  }
  return -1;
}

}  // namespace

QT_TEST(HullCast, ASegmentEntersThroughTheNearFace) {
  CollisionHull* hull = wt::BoxHull();
  hull->surface = 7;
  const Cast c = CastAt(hull, P(9, 0.5f, 0.5f), P(12, 0.5f, 0.5f));
  QT_ASSERT_EQ(c.answer, 1);
  QT_EXPECT_LE(qt::UlpDistance(c.fraction, 1.0f / 3.0f), 1u);
  QT_EXPECT_EQ(c.hit.surface, 7u);
  for (const Vector4& p : c.hit.points) {
    QT_EXPECT_BITS(p.x, 10.0f);  // the face x = 0, placed
    QT_EXPECT_BITS(p.w, 1.0f);
  }
  // Without a hit detail only the fraction is written.
  const Cast bare = CastAt(hull, P(9, 0.5f, 0.5f), P(12, 0.5f, 0.5f), false);
  QT_EXPECT_EQ(bare.answer, 1);
  QT_EXPECT_BITS(bare.fraction, c.fraction);
  QT_EXPECT_EQ(bare.hit.surface, 0xEEEEu);
}

QT_TEST(HullCast, MissesWriteNothing) {
  const CollisionHull* hull = wt::BoxHull();
  struct Case {
    const char* label;
    Vector4 start, end;
  };
  const Case cases[] = {
      {"wholly above the top face", P(9, 2, 0.5f), P(12, 2, 0.5f)},
      {"starting inside, leaving", P(10.5f, 0.5f, 0.5f), P(13, 0.5f, 0.5f)},
      {"starting on the face, going in", P(10, 0.5f, 0.5f), P(10.8f, 0.5f, 0.5f)},
      {"within the tolerance of the face", P(10.00004f, 0.5f, 0.5f), P(10.8f, 0.5f, 0.5f)},
      {"passing beside it", P(9, 0.5f, 1.5f), P(12, 0.5f, 1.2f)},
      {"stopping short", P(8, 0.5f, 0.5f), P(9.9f, 0.5f, 0.5f)},
  };
  for (const Case& k : cases) {
    const Cast c = CastAt(hull, k.start, k.end);
    if (c.answer != 0 || __builtin_bit_cast(u32, c.fraction) != __builtin_bit_cast(u32, -7.0f) ||
        c.hit.surface != 0xEEEE) {
      QT_FAIL(k.label);
    }
  }
  CollisionHull none;
  InitHull(&none);
  QT_EXPECT_EQ(CastAt(&none, P(0, 0, 0), P(20, 0, 0)).answer, 0);  // no faces
}

// Which of the two faces the hit's three points lie on: 1 the face x = 0, 2 the face y = 0.
u32 FaceOfHit(const CollisionTriangle& hit) {
  bool on_left = true, on_bottom = true;
  for (const Vector4& p : hit.points) {
    on_left = on_left && p.x == 10.0f;
    on_bottom = on_bottom && p.y == 0.0f;
  }
  return on_left ? 1 : on_bottom ? 2 : 0;
}

QT_TEST(HullCast, PastAnEdgeTheLastPlaneThatMovedTheStartIsTheEnteredFace) {
  const CollisionHull* hull = wt::BoxHull();
  const s32 left = FaceWithNormal(hull, -1, 0, 0);
  const s32 bottom = FaceWithNormal(hull, 0, -1, 0);
  QT_ASSERT_TRUE(left >= 0 && bottom >= 0);
  // Outside both planes at the start, across x = 0 first, entering through y = 0 at t = 0.5.
  const Cast c = CastAt(hull, P(9, -3, 0.5f), P(12, 3, 0.5f));
  QT_ASSERT_EQ(c.answer, 1);
  QT_EXPECT_LE(qt::UlpDistance(c.fraction, 0.5f), 1u);
  QT_EXPECT_EQ(FaceOfHit(c.hit), 2u);
  // Exactly through the edge: the later plane finds the clipped start on itself and does not move
  // it, so the earlier of the two planes is the entered face.
  const Cast edge = CastAt(hull, P(9, -1, 0.5f), P(11, 1, 0.5f));
  QT_ASSERT_EQ(edge.answer, 1);
  QT_EXPECT_LE(qt::UlpDistance(edge.fraction, 0.5f), 1u);
  QT_EXPECT_EQ(FaceOfHit(edge.hit), left < bottom ? 1u : 2u);
}

QT_TEST(HullCast, RayPlaneIntersection) {
  const Vector4 plane{0, 1, 0, -2};  // y = 2
  const Vector4 a = P(1, 0, 3), b = P(1, 4, 3);
  Vector4 x{};
  QT_EXPECT_BITS(RayPlaneIntersection(&plane, &a, &b, &x), 0.5f);
  QT_EXPECT_BITS(x.y, 2.0f);
  QT_EXPECT_BITS(x.z, 3.0f);
  QT_EXPECT_BITS(x.w, 1.0f);
}
