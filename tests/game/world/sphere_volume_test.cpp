// The sphere volume's answers on the unit sphere at the origin: points, spheres, segments in the
// three modes with their crossings, other volumes, contacts and moves.
#include "game/testkit/qtest.h"
#include "game/world/box_volume.h"
#include "game/world/sphere_volume.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// Passing a centre and a radius through the defaults gives the unit sphere at the origin. The
// other tests read the result back as base.sphere, with the centre in x to z and the radius in w,
// and as radius_squared.
SphereVolume Unit(Vector4 c = P(0, 0, 0), f32 r = 1.0f) {
  SphereVolume s;
  SphereVolumeConstruct(&s, &c, r);
  return s;
}

}  // namespace

QT_TEST(SphereVolume, PointsAndSpheres) {
  const SphereVolume s = Unit();
  const Vector4 points[3] = {P(0, 0, 0), P(1, 0, 0), P(1.5f, 0, 0)};
  // 1 is inside, 2 on the surface and 0 outside: (1, 0, 0) lies exactly at the radius and must not
  // count as inside.
  const s32 answers[3] = {1, 2, 0};
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(SphereVolumeTestPoint(&s, &points[i]), answers[i]);
  const Vector4 o = P(0, 0, 0), near = P(0.2f, 0, 0), far = P(3, 0, 0);
  QT_EXPECT_EQ(SphereVolumeTestSphere(&s, 1.0f, &o), 2);  // r - rs is 0: never inside
  // The centres are 0.2 apart, within 1 - 0.5 = 0.5, so the smaller sphere is wholly inside.
  // Below, a distance of 3 exceeds 1 + 1 and misses, but equals 1 + 2 and so touches.
  QT_EXPECT_EQ(SphereVolumeTestSphere(&s, 0.5f, &near), 1);
  QT_EXPECT_EQ(SphereVolumeTestSphere(&s, 1.0f, &far), 0);
  QT_EXPECT_EQ(SphereVolumeTestSphere(&s, 2.0f, &far), 2);
}

QT_TEST(SphereVolume, SegmentsByMode) {
  const SphereVolume s = Unit();
  struct Case {
    const char* label;
    Vector4 a, b;
    s32 mode, answer;
  };
  // Mode 0 extends the pair both ways as a line, 1 only forwards from the first point as a ray,
  // and 2 keeps to the segment. The pair from x = 1.5 to 2.5 therefore misses as a segment but
  // crosses the sphere as a line.
  const Case cases[] = {
      {"segment, both ends inside", P(-0.5f, 0, 0), P(0.5f, 0, 0), 2, 1},
      {"segment, start inside", P(0, 0, 0), P(2, 0, 0), 2, 2},
      {"segment 0.5 beyond along its line", P(1.5f, 0, 0), P(2.5f, 0, 0), 2, 0},
      {"the same as a line", P(1.5f, 0, 0), P(2.5f, 0, 0), 0, 2},
      {"ray leading away", P(2, 0, 0), P(3, 0, 0), 1, 0},
      {"ray leading towards", P(2, 0, 0), P(1, 0, 0), 1, 2},
      {"a line missing", P(-2, 1.5f, 0), P(2, 1.5f, 0), 0, 0},
      {"a degenerate segment inside", P(0.2f, 0, 0), P(0.2f, 0, 0), 2, 1},
  };
  for (const Case& k : cases) {
    const Vector4 seg[2] = {k.a, k.b};
    if (SphereVolumeTestSegment(&s, seg, k.mode) != k.answer) QT_FAIL(k.label);
  }
}

QT_TEST(SphereVolume, CrossingsAndTheFirstInsidePoint) {
  const SphereVolume s = Unit();
  struct Case {
    const char* label;
    Vector4 a, b;
    s32 mode;
    s32 answer;
    f32 crossing, first_inside;
  };
  // Crossings are fractions of the way from a to b. From x = -2 to 2 the length is 4 and the
  // sphere is entered at x = -1, so the fraction is 1 / 4. The two functions differ only for a
  // start inside that leaves the sphere: from the centre to x = 2 the surface is met at 0.5, while
  // the first inside point is the start, 0.
  const Case cases[] = {
      {"through: roots 0.25 and 0.75", P(-2, 0, 0), P(2, 0, 0), 2, 2, 0.25f, 0.25f},
      {"from the centre: the root -0.5 dropped", P(0, 0, 0), P(2, 0, 0), 2, 2, 0.5f, 0.0f},
      {"a line: the smaller root", P(-2, 0, 0), P(2, 0, 0), 0, 2, 0.25f, 0.25f},
      {"a degenerate segment inside", P(0.2f, 0, 0), P(0.2f, 0, 0), 2, 1, 0.0f, 0.0f},
      {"apart", P(2, 0, 0), P(3, 0, 0), 2, 0, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    const Vector4 seg[2] = {k.a, k.b};
    // No case expects -7, so an output left unwritten fails. This holds for the miss as well,
    // which has to write 0 to both.
    f32 out = -7.0f, first = -7.0f;
    const s32 r = SphereVolumeSegmentCrossing(&s, seg, k.mode, &out);
    const s32 f = SphereVolumeSegmentFirstInside(&s, seg, k.mode, &first);
    if (r != k.answer || f != k.answer || qt::UlpDistance(out, k.crossing) > 1 ||
        qt::UlpDistance(first, k.first_inside) > 1) {
      QT_FAIL(k.label);
    }
  }
}

QT_TEST(SphereVolume, VolumesContactsAndMoves) {
  const SphereVolume s = Unit();
  SphereVolume touching = Unit(P(2, 0, 0));
  // Just past the sum of the radii, 1 + 1 = 2, where the sphere before it still touches.
  SphereVolume apart = Unit(P(2.0001f, 0, 0));
  SphereVolume small = Unit(P(0.2f, 0, 0), 0.5f);
  QT_EXPECT_EQ(SphereVolumeTestVolume(&s, &touching.base), 2);
  QT_EXPECT_EQ(SphereVolumeTestVolume(&s, &apart.base), 0);
  // Inside, since 0.2 + 0.5 = 0.7 stays below the radius 1. The direct sphere-to-sphere call on
  // the next line has to agree with the general one.
  QT_EXPECT_EQ(SphereVolumeTestVolume(&s, &small.base), 1);
  QT_EXPECT_EQ(SphereVolumeTestSphereVolume(&s, &small.base), 1);
  // A box volume answers with its own sphere test (1: this sphere lies inside the box).
  BoxVolume box;
  // The table is set by hand because it is what marks this volume as a box when only its base is
  // passed on.
  box.base.table = qr::guest::kBoxVolumeMethods;
  const Vector4 lo = P(-3, -3, -3), hi = P(3, 3, 3);
  SetBox(&box, &lo, &hi);
  QT_EXPECT_EQ(SphereVolumeTestVolume(&s, &box.base), 1);
  // Contacts: against a sphere the centre difference, against a box its face plane.
  SphereContact contact{};
  QT_EXPECT_EQ(SphereVolumeContact(&touching, &s.base, &contact), 1);
  // The vector runs from the second sphere's centre to the first's, 2 - 0 on x. Swapping the
  // arguments would turn its sign.
  QT_EXPECT_EQ(contact.vector.x, 2.0f);
  QT_EXPECT_EQ(contact.vector.w, 1.0f);
  QT_EXPECT_EQ(contact.kind, kSphereContactSpheres);
  QT_EXPECT_EQ(SphereVolumeContact(&apart, &s.base, &contact), 0);
  // This sphere spans x from 2.5 to 4.5 and so reaches through the box's face at x = 3. The
  // expected plane (1, 0, 0, -3) is zero on that face and 0.5 at the sphere's centre, less than
  // its radius.
  SphereVolume beside = Unit(P(3.5f, 0, 0));
  QT_EXPECT_EQ(SphereVolumeContact(&beside, &box.base, &contact), 1);
  QT_EXPECT_EQ(contact.kind, kSphereContactBox);
  QT_EXPECT_EQ(contact.vector.x, 1.0f);
  QT_EXPECT_EQ(contact.vector.w, -3.0f);
  // Moves: a copy carried by the whole matrix, a move into another sphere by its translation.
  Matrix4x4 turn = wt::Identity();
  // A quarter turn about z with no translation. Applied to the centre (1, 0, 0) it would give x =
  // 0, so the x of 1 expected below can only come from leaving the rotation out.
  turn.m[0] = 0, turn.m[1] = 1, turn.m[4] = -1, turn.m[5] = 0;
  SphereVolume off = Unit(P(1, 0, 0), 0.5f);
  // Starts with another centre and radius, so both have to be overwritten for the checks to pass.
  SphereVolume dest = Unit(P(9, 9, 9));
  QT_EXPECT_EQ(SphereVolumeTransformInto(&off, &turn, &dest.base), 1);
  QT_EXPECT_EQ(dest.base.sphere.x, 1.0f);  // the rotation is not applied
  QT_EXPECT_EQ(dest.base.sphere.w, 0.5f);
  const Matrix4x4 shift = wt::Translation(1, 2, 3);
  SphereVolume* copy = SphereVolumeTransformedCopy(&off, &shift);
  QT_ASSERT_NE(GuestAddress(copy), 0u);
  QT_EXPECT_EQ(copy->base.sphere.x, 2.0f);
  QT_EXPECT_EQ(copy->base.sphere.z, 3.0f);
  QT_EXPECT_EQ(copy->base.sphere.w, 0.5f);
  // The squared radius is stored beside the radius, so a copy has to carry both: 0.5 * 0.5.
  QT_EXPECT_EQ(copy->radius_squared, 0.25f);
  // The destination is a box here, which a sphere cannot be moved into, so the answer is 0.
  QT_EXPECT_EQ(SphereVolumeTransformInto(&off, &shift, &box.base), 0);
}
