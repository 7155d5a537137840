// The hull builder: point merging, faces turned outward, edges, distinct directions and normals,
// packing (a box built face by face equals BuildBoxHull's), convexity, the triangle and pyramid
// builds, and the tables' capacities.
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"
#include "game/world/hull_builder.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// The order matters beyond the winding. Points are numbered as they are first added, and these
// faces bring in corners 0 to 3, then 4 and 5, then 6, then 7, so each point's number equals its
// corner number. The byte comparison with the box hull depends on that.
const u8 kBoxFaces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2},
                            {3, 2, 6, 7}, {3, 7, 4, 0}, {5, 4, 7, 6}};

// Corners 0 to 3 go round the low y side, x before z, and 4 to 7 repeat them at high y.
Vector4 BoxCorner(u32 i, const Vector4& lo, const Vector4& hi) {
  const bool x = i == 1 || i == 2 || i == 5 || i == 6, y = i >= 4,
             z = i == 2 || i == 3 || i == 6 || i == 7;
  return P(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z);
}

// The box's six faces through AddHullQuad, counter-clockwise or all reversed.
void AddBoxFaces(const Vector4& lo, const Vector4& hi, bool reversed) {
  for (const auto& f : kBoxFaces) {
    Vector4 c[4];
    for (u32 j = 0; j < 4; ++j) c[j] = BoxCorner(f[reversed ? 3 - j : j], lo, hi);
    AddHullQuad(&c[0], &c[1], &c[2], &c[3]);
  }
}

// Faces may come in any order, so each plane of a is looked up among all of b's. Equality is
// exact, except that 0 and -0 match. Equal planes in a would each count, even against a single one
// in b.
u32 PlanesMatched(const CollisionHull* a, const CollisionHull* b) {
  u32 matched = 0;
  for (u32 i = 0; i < a->face_count; ++i) {
    for (u32 j = 0; j < b->face_count; ++j) {
      const Vector4 &p = *HullPlane(a, i), &q = *HullPlane(b, j);
      if (p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w) {
        ++matched;
        break;
      }
    }
  }
  return matched;
}

// The recorded argument is an address, so the text is read when the lines are counted, not when
// they were printed.
u32 Lines(const char* prefix) {
  u32 n = 0;
  for (u32 i = 0; i < qt::Calls("orve_system_kputs"); ++i) {
    const char* line =
        GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", i, 0)));
    if (memcmp(line, prefix, strlen(prefix)) == 0) ++n;
  }
  return n;
}

}  // namespace

QT_TEST(HullBuilder, PointsWithinATenThousandthAreOne) {
  BeginHullBuild();
  QT_EXPECT_EQ(qr::guest::HullBuilderActive(), 1u);
  // The offsets are 0.00005 and 0.0002 on x, one on each side of the merging distance. A merged
  // point returns the number of the point already there.
  const Vector4 a = P(1, 2, 3), same = P(1.00005f, 2, 3), other = P(1.0002f, 2, 3);
  QT_EXPECT_EQ(AddHullPoint(&a), 0u);
  QT_EXPECT_EQ(AddHullPoint(&a), 0u);
  QT_EXPECT_EQ(AddHullPoint(&same), 0u);
  QT_EXPECT_EQ(qr::guest::HullBuilderPointCount(), 1);
  QT_EXPECT_EQ(AddHullPoint(&other), 1u);
  // A triangle with two corners as one adds its new third point but no face.
  const Vector4 third = P(0, 0, 0);
  AddHullTriangle(&a, &same, &third);
  // The three points are a, other and third; a and same both stand for point 0.
  QT_EXPECT_EQ(qr::guest::HullBuilderPointCount(), 3);
  QT_EXPECT_EQ(qr::guest::HullBuilderCounts()[0], 0);
  EndHullPoints();
  QT_EXPECT_EQ(qr::guest::HullBuilderActive(), 0u);
}

QT_TEST(HullBuilder, QuadsGiveBuildBoxHullsHull) {
  const Vector4 lo = P(2, 3, -4), hi = P(3, 4, -3);  // unit sides: the planes come out exact
  const bool windings[2] = {false, true};
  for (bool reversed : windings) {
    BeginHullBuild();
    AddBoxFaces(lo, hi, reversed);
    EndHullPoints();
    CollisionHull built;
    InitHull(&built);
    QT_ASSERT_EQ(FinishHullBuild(&built), 1);
    const CollisionHull* box = wt::BoxHull(lo, hi);
    QT_EXPECT_EQ(PlanesMatched(&built, box), 6u);
    if (reversed) {
      // The faces were turned outward: the lists are the box's reversed.
      QT_EXPECT_EQ(HullFaceList(&built, 0)[1], 3u);
      continue;
    }
    QT_EXPECT_EQ(memcmp(&built, box, 22), 0);  // counts and offsets
    QT_EXPECT_EQ(built.data_size, box->data_size);
    // The lists follow the vectors: 8 points, 6 planes, 3 directions and 3 normals are 20 vectors
    // of 16 bytes, 320 in all.
    QT_EXPECT_EQ(
        memcmp(GuestPointer<void>(built.data + 320), GuestPointer<void>(box->data + 320), 60), 0);
    for (u32 i = 0; i < 20; ++i) {  // points, planes, directions and normals, equal as numbers
      const f32* p = &HullVertex(&built, 0)->x + 4 * i;
      const f32* q = &HullVertex(box, 0)->x + 4 * i;
      // Compared as floats because a zero may carry either sign, which a byte comparison would
      // report as a difference.
      for (u32 k = 0; k < 4; ++k) {
        if (p[k] != q[k]) QT_FAIL("a vector differs from the box hull's");
      }
    }
  }
}

QT_TEST(HullBuilder, ConcaveSetIsRefused) {
  // An L-shaped prism: the inner corner's faces have points on both sides.
  const Vector4 floor[6] = {P(0, 0, 0), P(2, 0, 0), P(2, 0, 1), P(1, 0, 1), P(1, 0, 2), P(0, 0, 2)};
  BeginHullBuild();
  for (u32 i = 0; i < 6; ++i) {
    const Vector4 &a = floor[i], &b = floor[(i + 1) % 6];
    const Vector4 a1 = P(a.x, 1, a.z), b1 = P(b.x, 1, b.z);
    AddHullQuad(&a, &b, &b1, &a1);
  }
  EndHullPoints();
  CollisionHull hull;
  InitHull(&hull);
  QT_EXPECT_EQ(FinishHullBuild(&hull), 0);
  // A refused build leaves the hull as InitHull made it, with no data and no points.
  QT_EXPECT_EQ(hull.data, 0u);
  QT_EXPECT_EQ(hull.point_count, 0u);
}

QT_TEST(HullBuilder, TriangleHulls) {
  const Vector4 t[3] = {P(0, 0, 0), P(1, 0, 0), P(0, 0, 1)};
  CollisionHull hull;
  InitHull(&hull);
  QT_ASSERT_EQ(BuildTriangleHull(&hull, t), 1);
  QT_EXPECT_EQ(hull.point_count, 3u);
  QT_EXPECT_EQ(hull.edge_count, 3u);
  // The triangle is stored as two faces back to back over the same points and edges. Their normals
  // are opposite and count as one direction, hence two faces but one face normal.
  QT_EXPECT_EQ(hull.face_count, 2u);
  QT_EXPECT_EQ(hull.edge_direction_count, 3u);
  QT_EXPECT_EQ(hull.face_normal_count, 1u);
  QT_EXPECT_EQ(HullPlane(&hull, 0)->y, -1.0f);  // (b - a) x (c - a)
  QT_EXPECT_EQ(HullPlane(&hull, 1)->y, 1.0f);
  const Vector4 close[3] = {P(0, 0, 0), P(0.00005f, 0, 0), P(0, 0, 1)};
  CollisionHull flat;
  InitHull(&flat);
  // The first two corners merge, leaving two points and no face, yet the build succeeds. A result
  // of 1 therefore does not promise any face.
  QT_ASSERT_EQ(BuildTriangleHull(&flat, close), 1);
  QT_EXPECT_EQ(flat.point_count, 2u);
  QT_EXPECT_EQ(flat.face_count, 0u);
  const Vector4 anywhere = P(50, 50, 50);
  QT_EXPECT_EQ(IsPointInsideHull(&flat, &anywhere), 1);  // points only: holds every point
}

QT_TEST(HullBuilder, PyramidCountsEitherWinding) {
  const Vector4 p[5] = {P(0, 1, 0), P(-1, 0, -1), P(1, 0, -1), P(1, 0, 1), P(-1, 0, 1)};
  // The apex stays first and only the base runs the other way.
  const Vector4 q[5] = {p[0], p[4], p[3], p[2], p[1]};
  CollisionHull a, b;
  InitHull(&a);
  InitHull(&b);
  QT_ASSERT_EQ(BuildPyramidHull(&a, p), 1);
  QT_ASSERT_EQ(BuildPyramidHull(&b, q), 1);
  QT_EXPECT_EQ(a.point_count, 5u);
  QT_EXPECT_EQ(a.face_count, 5u);
  QT_EXPECT_EQ(a.edge_count, 8u);
  // Parallel edges share a direction: the four base sides give two, and the four sloping edges one
  // each.
  QT_EXPECT_EQ(a.edge_direction_count, 6u);
  QT_EXPECT_EQ(a.face_normal_count, 5u);
  QT_EXPECT_EQ(PlanesMatched(&a, &b), 5u);
  // At height 0.75 the sloping sides have narrowed to 0.25 from the axis, so z = 0.5 is outside
  // although it is within the pyramid's overall extents.
  const Vector4 inside = P(0, 0.25f, 0), outside = P(0, 0.75f, 0.5f);
  QT_EXPECT_EQ(IsPointInsideHull(&a, &inside), 1);
  QT_EXPECT_EQ(IsPointInsideHull(&a, &outside), 0);
}

QT_TEST(HullBuilder, AdditionsPastTheTablesRefuseTheBuild) {
  struct Case {
    const char* label;
    u32 points;
    u32 faces;
  };
  // The first case goes one point past the 64 that fit. The second fills the point table exactly,
  // so the face additions are what go too far.
  const Case cases[] = {{"a 65th point", 65, 0}, {"a 65th face", 64, 65}};
  for (const Case& c : cases) {
    BeginHullBuild();
    for (u32 i = 0; i < c.points; ++i) {
      // Each point has its own x, a whole unit from the next, so none merge and the point count is
      // the number of additions.
      const Vector4 p = P(static_cast<f32>(i), static_cast<f32>(i * i), 0);
      AddHullPoint(&p);
    }
    // The remainder keeps every corner number at 61 or below, so the faces name only points that
    // exist.
    for (u32 f = 0; f < c.faces; ++f) AddHullTriangleFace(f % 60, f % 60 + 1, f % 60 + 2);
    // Read after the additions and before FinishHullBuild, so the comparison below watches what
    // finishing the build writes.
    const u8 guard = qr::guest::HullBuilderEdges()[144];  // the byte after the edge table
    CollisionHull hull;
    InitHull(&hull);
    if (FinishHullBuild(&hull) != 0) QT_FAIL(c.label);
    QT_EXPECT_EQ(hull.data, 0u);
    QT_EXPECT_EQ(qr::guest::HullBuilderPointCount() <= 64, true);
    QT_EXPECT_EQ(qr::guest::HullBuilderCounts()[0] <= 64, true);
    QT_EXPECT_EQ(qr::guest::HullBuilderEdges()[144], guard);
  }
  // The loop above refuses two builds, but the message is printed for only one of them.
  QT_EXPECT_EQ(Lines("[quillrun] hull builder:"), 1u);  // said once
  // Eleven faces of 24 corners need 275 bytes of packed lists, past the 256 a byte can address.
  BeginHullBuild();
  Vector4 ring[24];
  for (u32 i = 0; i < 24; ++i) ring[i] = P(static_cast<f32>(i), static_cast<f32>((i * 7) % 24), 0);
  u8 corners[24];
  for (u32 k = 0; k < 24; ++k) corners[k] = static_cast<u8>(AddHullPoint(&ring[k]));
  // The same face is added eleven times. With 24 points and 11 faces both tables have room to
  // spare, and the packed size is what refuses the build: 11 × 24 corner bytes plus one more per
  // face make 275, where ten faces would need 250.
  for (u32 f = 0; f < 11; ++f) AddHullFace(corners, 24);
  CollisionHull hull;
  InitHull(&hull);
  QT_EXPECT_EQ(FinishHullBuild(&hull), 0);
  QT_EXPECT_EQ(hull.data, 0u);
}
