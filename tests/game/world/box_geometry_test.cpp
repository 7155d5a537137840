// Box geometry helpers: fractions of a rectangle in space and back, the two box tests, and the push
// that separates a sphere from a box at its faces, edges and corners.
#include "game/world/box_geometry.h"

#include "game/testkit/qtest.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {
// The rectangle from (1, 0, 0) along x (length 4) and z (length 2).
ZoneRectangle Rectangle() {
  ZoneRectangle r = {};
  r.u = Vector4{1, 0, 0, 0};
  r.v = Vector4{0, 0, 1, 0};
  r.corner = P(1, 0, 0);
  r.length_u = 4;
  r.length_v = 2;
  return r;
}
}  // namespace

QT_TEST(BoxGeometry, FractionsOfARectangle) {
  const ZoneRectangle r = Rectangle();
  Vector4 out;
  f32 fu = -1, fv = -1;
  const Vector4 above = P(2, 7, 1.5f);
  QT_EXPECT_EQ(BoxFractionsOf(&r, &above, &out, &fu, &fv), 1);
  QT_EXPECT_EQ(out.x, 2.0f);
  QT_EXPECT_EQ(out.y, 0.0f);
  QT_EXPECT_EQ(out.z, 1.5f);
  QT_EXPECT_EQ(out.w, 1.0f);
  QT_EXPECT_EQ(fu, 0.25f);
  QT_EXPECT_EQ(fv, 0.75f);
  // Beyond the corner O + U·length U: the first edge finds it, the second is not strictly nearer.
  const Vector4 beyond = P(7, 0, -1);
  QT_EXPECT_EQ(BoxFractionsOf(&r, &beyond, &out, &fu, &fv), 0);
  QT_EXPECT_EQ(out.x, 5.0f);
  QT_EXPECT_EQ(out.z, 0.0f);
  QT_EXPECT_EQ(fu, 1.0f);
  QT_EXPECT_EQ(fv, 0.0f);
  const Vector4 side = P(0, 0, 1);  // nearest the fourth edge, O to O + V·length V
  QT_EXPECT_EQ(BoxFractionsOf(&r, &side, &out, &fu, &fv), 0);
  QT_EXPECT_EQ(fu, 0.0f);
  QT_EXPECT_EQ(fv, 0.5f);
  BoxPointAtFractions(&r, &out, 0.0f, 0.0f);
  QT_EXPECT_EQ(out.x, 1.0f);
  QT_EXPECT_EQ(out.z, 0.0f);
  BoxPointAtFractions(&r, &out, 1.0f, 1.0f);
  QT_EXPECT_EQ(out.x, 5.0f);
  QT_EXPECT_EQ(out.z, 2.0f);
  QT_EXPECT_EQ(out.w, 1.0f);
}

QT_TEST(BoxGeometry, BoxTests) {
  const BoundingBox b{P(0, 0, 0), P(1, 1, 1)};
  const BoundingBox inner{P(0, 0.5f, 0), P(1, 1, 0.5f)};
  QT_EXPECT_EQ(BoxInsideBox(&b, &b), 1);
  QT_EXPECT_EQ(BoxInsideBox(&inner, &b), 1);
  QT_EXPECT_EQ(BoxInsideBox(&b, &inner), 0);
  const Vector4 floor{0, 1, 0, 0}, through{0, 1, 0, -0.5f};
  QT_EXPECT_EQ(BoxInFrontOfPlane(&b, &floor), 1);  // touching with one face
  QT_EXPECT_EQ(BoxInFrontOfPlane(&b, &through), 0);
}

QT_TEST(BoxGeometry, SphereBoxPush) {
  const BoundingBox b{P(0, 0, 0), P(2, 2, 2)};
  struct Case {
    const char* label;
    Vector4 centre;
    f32 radius;
    s32 want;
    Vector4 push;
    f32 tolerance;
  };
  const Case cases[] = {
      {"r/2 below the minimum x face", P(-0.25f, 1, 1), 0.5f, 1, {-0.25f, 0, 0, 1}, 0},
      {"above the maximum y face", P(1, 2.25f, 1), 0.5f, 1, {0, 0.25f, 0, 1}, 0},
      {"exactly r from a face", P(1, 1, 2.5f), 0.5f, 1, {0, 0, 0, 1}, 0},
      {"beyond the grown box", P(1, 1, 2.6f), 0.5f, 0, {}, 0},
      {"near an edge", P(2.2f, 2.2f, 1), 0.5f, 1, {0.15355339f, 0.15355339f, 0, 1}, 1e-6f},
      {"exactly r from an edge", P(5, 6, 1), 5.0f, 0, {}, 0},
      {"near a corner",
       P(2.1f, 2.1f, 2.1f),
       0.5f,
       1,
       {0.18867513f, 0.18867513f, 0.18867513f, 1},
       1e-5f},
      {"exactly r from a corner", P(3, 4, 4), 3.0f, 0, {}, 0},
      {"middle: the x minimum face first", P(1, 1, 1), 0.5f, 1, {-1.5f, 0, 0, 1}, 0},
      {"inside, nearest the z maximum", P(1, 1, 1.9f), 0.5f, 1, {0, 0, 0.6f, 1}, 1e-6f},
  };
  for (const Case& c : cases) {
    Vector4 out{9, 9, 9, 9};
    const s32 got = SphereBoxPush(&b, &c.centre, &out, c.radius);
    if (got != c.want) QT_FAIL(c.label);
    if (got == 0) {
      if (out.x != 9.0f) QT_FAIL(c.label);  // untouched
      continue;
    }
    const f32 d[4] = {out.x - c.push.x, out.y - c.push.y, out.z - c.push.z, out.w - c.push.w};
    for (f32 e : d) {
      if (gm::Abs(e) > c.tolerance) QT_FAIL(c.label);
    }
  }
}
