// The box volume's answers for points, spheres, boxes, other volumes and segments, its move, the
// face plane, the placed corners and the line and segment distances, on a box of half extent 1
// around the origin.
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "game/world/box_volume.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// Each call makes a fresh record, so a test can hold several boxes at once. The class table is set
// by hand because SetBox receives only the two corners, while the tests also reach the box through
// its base as a general volume.
BoxVolume* NewBox(Vector4 lo = P(-1, -1, -1), Vector4 hi = P(1, 1, 1)) {
  auto* box = qt::NewRecord<BoxVolume>();
  box->base.table = qr::guest::kBoxVolumeMethods;
  SetBox(box, &lo, &hi);
  return box;
}

// The base comes first so that a pointer to it is also a pointer to the whole record: OddType is
// called with the volume's address and finds the type word behind the base.
struct OddVolume {
  QueryVolume base;
  u32 type;
};
u32 OddType(OddVolume* v) { return v->type; }

}  // namespace

QT_TEST(BoxVolume, PointsAndSpheres) {
  const BoxVolume* box = NewBox();
  struct Point {
    const char* label;
    Vector4 p;
    s32 answer;
  };
  // The answers are 0 outside, 1 strictly inside and 2 on the surface. One coordinate beyond its
  // face is enough for 0, as y = -1.01 shows with x and z at the centre.
  const Point points[] = {
      {"centre", P(0, 0, 0), 1}, {"on a face", P(1, 0, 0), 2}, {"on a corner", P(-1, 1, -1), 2},
      {"outside", P(1.5f, 0, 0), 0}, {"outside on y only", P(0, -1.01f, 0), 0}};
  for (const Point& k : points) {
    if (BoxVolumeTestPoint(box, &k.p) != k.answer) QT_FAIL(k.label);
  }
  struct Sphere {
    const char* label;
    Vector4 c;
    f32 r;
    s32 answer;
  };
  // 2 means the sphere's surface reaches the box's. From (0.5, 0, 0) radius 0.7 gets to x = 1.2,
  // past the face at 1. Touching counts: (2, 0, 0) is 1 from the face, so radius 1 gives 2 and
  // 0.99 gives 0. Beyond an edge the true distance decides: (2, 2, 0) is about 1.414 from (1, 1,
  // 0), less than 1.5.
  const Sphere spheres[] = {
      {"inside, clear of the faces", P(0, 0, 0), 0.5f, 1},
      {"inside, poking through a face", P(0.5f, 0, 0), 0.7f, 2},
      {"outside, radius equal to the distance", P(2, 0, 0), 1.0f, 2},
      {"outside, short of the box", P(2, 0, 0), 0.99f, 0},
      {"beyond an edge", P(2, 2, 0), 1.5f, 2},
  };
  for (const Sphere& k : spheres) {
    if (BoxVolumeTestSphere(box, k.r, &k.c) != k.answer) QT_FAIL(k.label);
  }
  // The sphere of another volume, through the box's class table.
  SphereVolume s;
  const Vector4 c = P(0, 0, 0);
  SphereVolumeConstruct(&s, &c, 0.5f);
  QT_EXPECT_EQ(BoxVolumeTestSphereVolume(box, &s.base), 1);
}

QT_TEST(BoxVolume, BoxesVolumesAndMoves) {
  const BoxVolume* box = NewBox();
  QT_EXPECT_EQ(BoxVolumeTestBox(box, box), 2);  // not strictly inside itself
  QT_EXPECT_EQ(BoxVolumeTestBox(box, NewBox(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f))), 1);
  QT_EXPECT_EQ(BoxVolumeTestBox(box, NewBox(P(1.5f, 0, 0), P(2, 1, 1))), 0);
  QT_EXPECT_EQ(BoxVolumeTestVolume(box, &NewBox(P(0.5f, 0, 0), P(3, 1, 1))->base), 2);
  // A type the box cannot test, its bounding sphere overlapping: -1; far away: 0.
  auto* odd = qt::NewRecord<OddVolume>();
  // Only the type entry is given a method here, so the two answers below have to come from the
  // type and the bounding sphere alone.
  odd->base.table = qt::ClassTable::New(20).Entry(volume_slot::kType, &OddType).address();
  odd->type = 0x1602;
  odd->base.sphere = Vector4{0.5f, 0, 0, 1};
  // -1 is a third kind of answer, neither inside nor crossing. It is nonzero, so a caller that
  // only tests for nonzero takes it as contact.
  QT_EXPECT_EQ(BoxVolumeTestVolume(box, &odd->base), -1);
  odd->base.sphere.x = 50;
  QT_EXPECT_EQ(BoxVolumeTestVolume(box, &odd->base), 0);
  // Moved, not rotated: a quarter turn about y keeps the half extents.
  Matrix4x4 turn = wt::Identity();
  // The turn would swap the x and z extents if it were applied to them. The source's half extents
  // are 1, 1, 2 and its centre moves to (5, 6, 7): min.x is 5 - 1 = 4 and max.z is 7 + 2 = 9,
  // where a turned box would give 3 and 8.
  turn.m[0] = 0, turn.m[2] = -1, turn.m[8] = 1, turn.m[10] = 0;
  turn.m[12] = 5, turn.m[13] = 6, turn.m[14] = 7;
  // The destination starts with other extents, half.z being 0.5, so the checks pass only if the
  // move overwrites them.
  BoxVolume* dest = NewBox(P(0, 0, 0), P(4, 2, 1));
  QT_EXPECT_EQ(BoxVolumeTransformInto(NewBox(P(-1, -1, -2), P(1, 1, 2)), &turn, dest), 1);
  QT_EXPECT_EQ(dest->min.x, 4.0f);
  QT_EXPECT_EQ(dest->max.z, 9.0f);
  QT_EXPECT_EQ(dest->half.z, 2.0f);
  QT_EXPECT_EQ(dest->base.sphere.y, 6.0f);
  SphereVolume s;
  SphereVolumeConstruct(&s, &dest->min, 1.0f);
  // The cast hides a sphere volume behind a box pointer. The answer 0 shows that the destination's
  // own type is looked at, not the pointer's.
  QT_EXPECT_EQ(BoxVolumeTransformInto(box, &turn, reinterpret_cast<BoxVolume*>(&s)), 0);
  // A copy from the heap.
  BoxVolume* copy = BoxVolumeClone(dest);
  QT_ASSERT_NE(GuestAddress(copy), 0u);
  QT_EXPECT_EQ(copy->half.z, 2.0f);
  QT_EXPECT_EQ(VolumeType(copy), kBoxVolumeType);
}

QT_TEST(BoxVolume, SegmentsAgainstTheBox) {
  const BoxVolume* box = NewBox();
  struct Case {
    const char* label;
    Vector4 s, e;
    s32 answer;
  };
  // 1 needs both ends within the box, faces included; 2 means the segment meets it otherwise. The
  // last two cases have ends beyond different faces, so the crossing point must decide. From (0.5,
  // -3) to (3, 0.5), y = -1 is reached at x of about 1.93, outside the face; from (2, -3) to (-3,
  // 2.5) it is reached at about 0.18, on the face.
  const Case cases[] = {
      {"inside, faces included", P(-1, 0, 0), P(0.5f, 1, 0), 1},
      {"both ends beyond one face", P(2, 0, 0), P(3, 5, 0), 0},
      {"from inside out", P(0, 0, 0), P(3, 0, 0), 2},
      {"through from outside", P(-3, 0.5f, 0), P(3, 0.5f, 0), 2},
      {"past a corner", P(-3, 0, 2.5f), P(0, 0, 5.5f), 0},
      {"around a corner, missing", P(0.5f, -3, 0), P(3, 0.5f, 0), 0},
      {"around a corner, meeting a face", P(2, -3, 0), P(-3, 2.5f, 0), 2},
  };
  for (const Case& k : cases) {
    const Vector4 seg[2] = {k.s, k.e};
    if (BoxVolumeTestSegment(box, seg, 0) != k.answer) QT_FAIL(k.label);
  }
}

QT_TEST(BoxVolume, FacePlanesAndCorners) {
  const BoxVolume* box = NewBox();
  struct Case {
    const char* label;
    Vector4 p;
    Vector4 plane;
  };
  const f32 r2 = 0.70710677f;
  // The face with the smallest gap gives the plane: at (1.6, -1.5, 0) the gaps are 0.6 on x and
  // 0.5 on y, so -y wins. Equal gaps share the normal: (2, 0, -2) has 1 on both x and z, and the
  // plane passes through the edge x = 1, z = -1, which makes w = -(r2 + r2).
  const Case cases[] = {
      {"beyond +x", P(3, 0.5f, 0), Vector4{1, 0, 0, -1}},
      {"beyond -y, nearer than x", P(1.6f, -1.5f, 0), Vector4{0, -1, 0, -1}},
      {"beyond a corner at equal gaps on x and z", P(2, 0, -2), Vector4{r2, 0, -r2, -2 * r2}},
      {"inside: the zero plane", P(0, 0, 0), Vector4{0, 0, 0, -0.0f}},
  };
  for (const Case& k : cases) {
    Vector4 plane;
    BoxFacePlane(box, &k.p, &plane);
    if (qt::UlpDistance(plane.x, k.plane.x) > 1 || qt::UlpDistance(plane.y, k.plane.y) > 1 ||
        qt::UlpDistance(plane.z, k.plane.z) > 1 || qt::UlpDistance(plane.w, k.plane.w) > 2) {
      QT_FAIL(k.label);
    }
  }
  const BoundingBox unit{P(0, 0, 0), P(1, 1, 1)};
  const Matrix4x4 id = wt::Identity();
  Vector4 corners[8];
  BoxCorners(&unit, corners, &id);
  // The lower four corners go round from the minimum, x before z, and corner i + 4 lies above
  // corner i.
  const f32 order[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                           {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  for (u32 i = 0; i < 8; ++i) {
    if (corners[i].x != order[i][0] || corners[i].y != order[i][1] || corners[i].z != order[i][2] ||
        corners[i].w != 1.0f) {
      QT_FAIL("corner out of order");
    }
  }
}

QT_TEST(BoxVolume, LineAndSegmentDistances) {
  const BoxVolume* box = NewBox();
  struct Case {
    const char* label;
    Vector4 s, e;
    bool segment;
    f32 distance, t;
  };
  // t is a fraction of the way from s to e, and the distance is squared. For the lines that move,
  // t is where x reaches the face they head for: -3 + 6t = 1 gives 2/3, also for the line through
  // the box, which had entered it earlier. The reflected line reaches x = -1 at the same t.
  // Segments clamp t to 0..1: the one from -5 to -3 would meet the box later, so t is 1 and the
  // distance (-3 + 1)² = 4.
  const Case cases[] = {
      {"a line through the box (no zero component)", P(-3, -2, -1), P(3, 2, 1), false, 0.0f,
       2.0f / 3.0f},
      {"a line above an edge (one zero component)", P(-3, -3, 3), P(3, 3, 3), false, 4.0f,
       2.0f / 3.0f},
      {"a line parallel to x (two zeros)", P(-3, 2, 0), P(3, 2, 0), false, 1.0f, 2.0f / 3.0f},
      {"a point (three zeros)", P(3, 0, 0), P(3, 0, 0), false, 4.0f, 0.0f},
      {"a segment pointing away", P(2, 0, 0), P(3, 0, 0), true, 1.0f, 0.0f},
      {"a segment stopping short", P(-5, 0, 0), P(-3, 0, 0), true, 4.0f, 1.0f},
      {"a reflected line", P(3, 3, 3), P(-3, -3, 3), false, 4.0f, 2.0f / 3.0f},
  };
  for (const Case& k : cases) {
    const Vector4 seg[2] = {k.s, k.e};
    f32 t = -1;
    Vector4 at;
    const f32 d = k.segment ? LocalSegmentBoxDistanceSquared(box, seg, &t, &at)
                            : LineBoxDistanceSquared(box, seg, &t, &at);
    if (qt::UlpDistance(d, k.distance) > 2 || qt::UlpDistance(t, k.t) > 2) QT_FAIL(k.label);
  }
  // World segments are made relative to the centre first.
  const BoxVolume* moved = NewBox(P(9, -1, -1), P(11, 1, 1));
  // The box's centre is (10, 0, 0), so the segment becomes 2 to 3 along x and its start is 1 from
  // the face. The null argument shows that the nearest point need not be asked for.
  const Vector4 seg[2] = {P(12, 0, 0), P(13, 0, 0)};
  f32 t = -1;
  QT_EXPECT_EQ(SegmentBoxDistanceSquared(moved, seg, &t, nullptr), 1.0f);
  QT_EXPECT_EQ(t, 0.0f);
  Vector4 at;
  const Vector4 p = P(0.5f, 3, -2);
  // Only coordinates outside the box add to the distance: x = 0.5 adds nothing, y adds (3 - 1)²
  // and z adds (-2 + 1)², together 5.
  QT_EXPECT_EQ(PointBoxDistanceSquared(box, &p, &at), 5.0f);
  QT_EXPECT_EQ(at.y, 1.0f);
  QT_EXPECT_EQ(at.z, -1.0f);
  const Vector4 lo = P(-1, -1, -1), hi = P(1, 1, 1), in = P(0.5f, 0, 0), out = P(2, 3, 0);
  // Face 0 is the one at x = 1: from x = 0.5 the distance is 0.5, squared 0.25. The nearest point
  // is kept within the face's rectangle, so (2, 3, 0) measures to (1, 1, 0) and gives 1 + 4.
  QT_EXPECT_EQ(FaceDistanceSquared(0, &in, &lo, &hi), 0.25f);
  QT_EXPECT_EQ(FaceDistanceSquared(0, &out, &lo, &hi), 5.0f);
}
