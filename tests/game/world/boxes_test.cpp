// Boxes: the empty box and merges, growing, the largest extent, strict containment, re-boxing under
// a matrix, and the host-computed boxes of triangles and point lists.
#include "game/core/math/matrix.h"
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {
BoundingBox Box(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }
void ExpectBox(const BoundingBox& b, const BoundingBox& want) {
  QT_EXPECT_EQ(b.min.x, want.min.x);
  QT_EXPECT_EQ(b.min.y, want.min.y);
  QT_EXPECT_EQ(b.min.z, want.min.z);
  QT_EXPECT_EQ(b.max.x, want.max.x);
  QT_EXPECT_EQ(b.max.y, want.max.y);
  QT_EXPECT_EQ(b.max.z, want.max.z);
}
}  // namespace

QT_TEST(Boxes, EmptyBoxAndMerges) {
  BoundingBox b;
  CreateDefaultBBox(&b);
  QT_EXPECT_BITS(b.min.x, 0x7149F2CAu);
  QT_EXPECT_BITS(b.max.z, 0xF149F2CAu);
  const BoundingBox other = Box(Vector4{-1, 2, -3, 7}, Vector4{4, 5, 6, 9});
  MergeBBox(&b, &other);
  ExpectBox(b, other);
  QT_EXPECT_EQ(b.min.w, 1.0f);  // w words untouched
  QT_EXPECT_EQ(b.max.w, 1.0f);
  const BoundingBox self = b;
  MergeBBox(&b, &self);
  ExpectBox(b, other);
  BoundingBox empty;
  CreateDefaultBBox(&empty);
  MergeBBox(&b, &empty);
  ExpectBox(b, other);
  const BoundingBox wider = Box(P(0, -4, 0), P(9, 0, 0));
  MergeBBox(&b, &wider);
  ExpectBox(b, Box(P(-1, -4, -3), P(9, 5, 6)));
}

QT_TEST(Boxes, GrowingAndExtents) {
  BoundingBox b = Box(P(0, 0, 0), P(1, 4, 2));
  QT_EXPECT_EQ(GetMaxCoordDistInBB(&b), 4.0f);
  const Vector4 sweep{0, -3, 2, 0};
  GrowBoxByVector(&b, &sweep);  // every side by 3
  ExpectBox(b, Box(P(-3, -3, -3), P(4, 7, 5)));
  GrowBox(&b, 0.5f);
  ExpectBox(b, Box(P(-3.5f, -3.5f, -3.5f), P(4.5f, 7.5f, 5.5f)));
  const BoundingBox square = Box(P(0, 0, 0), P(3, 3, 1));
  QT_EXPECT_EQ(GetMaxCoordDistInBB(&square), 3.0f);
  BoundingBox empty;
  CreateDefaultBBox(&empty);
  QT_EXPECT_BITS(GetMaxCoordDistInBB(&empty), 0xF1C9F2CAu);  // -2e30
}

QT_TEST(Boxes, StrictContainment) {
  const BoundingBox b = Box(P(0, 0, 0), P(2, 2, 2));
  struct Case {
    const char* label;
    Vector4 low, high;
    s32 want;
  };
  const Case cases[] = {
      {"inside", P(0.5f, 0.5f, 0.5f), P(1.5f, 1.5f, 1.5f), 1},
      {"point inside", P(1, 1, 1), P(1, 1, 1), 1},
      {"low on min x", P(0, 1, 1), P(1, 1, 1), 0},
      {"low on min z", P(1, 1, 0), P(1, 1, 1), 0},
      {"high on max y", P(1, 1, 1), P(1, 2, 1), 0},
      {"high past max z", P(1, 1, 1), P(1, 1, 3), 0},
  };
  for (const Case& c : cases) {
    if (BoxContainsRegion(&b, &c.low, &c.high) != c.want) QT_FAIL(c.label);
  }
}

QT_TEST(Boxes, ReboxingUnderAMatrix) {
  BoundingBox b = Box(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  const Matrix4x4 id = wt::Identity();
  CreateBBoxFromModelMatrix(&b, &id);
  ExpectBox(b, Box(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f)));
  QT_EXPECT_EQ(b.max.w, 1.0f);
  // A 45-degree turn about y: x and z reach half the diagonal, y is unchanged.
  Matrix4x4 turn = id;
  const f32 c = gm::Bits(0x3F3504F3u);  // cos 45 = sin 45
  turn.m[0] = c, turn.m[2] = -c, turn.m[8] = c, turn.m[10] = c;
  CreateBBoxFromModelMatrix(&b, &turn);
  QT_EXPECT_NEAR(b.max.x, 0.70710677f, 1e-6f);
  QT_EXPECT_NEAR(b.min.z, -0.70710677f, 1e-6f);
  QT_EXPECT_EQ(b.max.x, -b.min.x);
  QT_EXPECT_EQ(b.max.z, b.max.x);
  QT_EXPECT_EQ(b.min.y, -0.5f);
  QT_EXPECT_EQ(b.max.y, 0.5f);
  // The empty box is not kept empty: its corners move like any other point.
  BoundingBox empty;
  CreateDefaultBBox(&empty);
  const Matrix4x4 moved = wt::Translation(1, 0, 0);
  CreateBBoxFromModelMatrix(&empty, &moved);
  QT_EXPECT_TRUE(empty.min.x < empty.max.x);
}

QT_TEST(Boxes, TrianglesAndPointListsOnTheHost) {
  BoundingBox b = Box(Vector4{0, 0, 0, 5}, Vector4{0, 0, 0, 6});
  const Vector4 same = P(1, 2, 3);
  TriangleBox(&b, &same, &same, &same);
  ExpectBox(b, Box(same, same));
  QT_EXPECT_EQ(b.min.w, 5.0f);  // the w words are kept
  const Vector4 t[3] = {P(1, -2, 3), P(-4, 5, 0), P(2, 0, -6)};
  TriangleBox(&b, &t[0], &t[1], &t[2]);
  ExpectBox(b, Box(P(-4, -2, -6), P(2, 5, 3)));
  // Each point taken with its own w; both w words the first point's transformed w.
  const Vector4 points[2] = {Vector4{1, 0, 0, 1}, Vector4{0, 2, 0, 0}};
  const Matrix4x4 moved = wt::Translation(10, 0, 0);
  BoundingBox got = Box(P(9, 9, 9), P(9, 9, 9));
  GetBbox(points, 0, &got, &moved);
  QT_EXPECT_EQ(got.min.x, 9.0f);  // nothing written for no points
  GetBbox(points, 2, &got, &moved);
  ExpectBox(got, Box(P(0, 0, 0), P(11, 2, 0)));
  QT_EXPECT_EQ(got.max.w, 1.0f);
  PointsBox(points, 0x10002, &got);  // the count is 16 bits
  ExpectBox(got, Box(P(0, 0, 0), P(1, 2, 0)));
}
