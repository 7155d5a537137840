// Key point positions of an instance's animated model: the joint's world translation moved by an
// offset along the joint matrix's rows, the highest key point 62, and what names none.
#include "game/agents/key_points.h"
#include "game/animation/model_joints.h"
#include "game/core/math/vector.h"
#include "game/instances/instance_context.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(KeyPoints, PositionOfAKeyPoint) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 0.0f, 0.0f, 0.0f);
  // Key point 62 at (5, 6, 7) with its Z row along world x (rows 0 and 1 the identity's).
  qt::SetKeyPointPose(c, 62, Vector4{5.0f, 6.0f, 7.0f, 0.5f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f});
  Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
  QT_ASSERT_TRUE(KeyPointPosition(c, 62, &out, nullptr));
  QT_EXPECT_EQ(out.x, 5.0f);
  QT_EXPECT_EQ(out.y, 6.0f);
  QT_EXPECT_EQ(out.z, 7.0f);
  QT_EXPECT_EQ(out.w, 0.5f);
  const Vector4 offset{1.0f, 2.0f, 3.0f, 100.0f};  // x along row 0, y along row 1, z along row 2
  QT_ASSERT_TRUE(KeyPointPosition(c, 62, &out, &offset));
  QT_EXPECT_EQ(out.x, 5.0f + 1.0f + 3.0f);
  QT_EXPECT_EQ(out.y, 6.0f + 2.0f);
  QT_EXPECT_EQ(out.z, 7.0f);
  QT_EXPECT_EQ(out.w, 0.5f);  // the offset's w is not used

  // 63 names the instance itself, above it nothing; an empty entry and no model name nothing: the
  // output stays as it was.
  struct Case {
    const char* label;
    InstanceContext* instance;
    u32 index;
  } cases[] = {
      {"key point 63", c, 63},
      {"key point 318 (62 in its low byte)", c, 62 + 256},
      {"an empty entry", c, 3},
      {"no model", qt::NewPlacedContext(nullptr, 0.0f, 0.0f, 0.0f), 0},
  };
  for (const Case& k : cases) {
    Vector4 untouched{9.0f, 9.0f, 9.0f, 9.0f};
    if (KeyPointPosition(k.instance, k.index, &untouched, nullptr)) QT_FAIL(k.label);
    if (untouched.x != 9.0f || untouched.w != 9.0f) QT_FAIL(k.label);
  }
}

// A key point whose joint matrix is turned out of every axis: the offset goes along all three rows
// (x along row 0, y along row 1, z along row 2), and the pose is row 3 with the facing row 2, their
// w included.
QT_TEST(KeyPoints, TurnedJointMatrix) {
  InstanceContext* c = qt::NewPlacedContext(nullptr, 0.0f, 0.0f, 0.0f);
  qt::SetKeyPointPose(c, 62, Vector4{5.0f, 6.0f, 7.0f, 0.5f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f});
  Matrix4x4* m = JointWorldMatrix(ModelJointForSlot(c, 62));
  QT_ASSERT_TRUE(m != nullptr);
  const f32 rows[16] = {0.36f, 0.48f, -0.8f, 0.0f, -0.8f, 0.6f, 0.1f, 0.0f,
                        0.48f, 0.64f, 0.6f, 0.25f, 5.0f, 6.0f, 7.0f, 0.5f};
  for (u32 i = 0; i < 16; ++i) m->m[i] = rows[i];
  const Vector4 offset{1.0f, 2.0f, 3.0f, 100.0f};
  Vector4 out{};
  QT_ASSERT_TRUE(KeyPointPosition(c, 62, &out, &offset));
  QT_EXPECT_NEAR(out.x, 5.2f, 1e-5f);  // 5 + 0.36 - 1.6 + 1.44
  QT_EXPECT_NEAR(out.y, 9.6f, 1e-5f);  // 6 + 0.48 + 1.2 + 1.92
  QT_EXPECT_NEAR(out.z, 8.2f, 1e-5f);  // 7 - 0.8 + 0.2 + 1.8
  QT_EXPECT_EQ(out.w, 0.5f);
  Vector4 p{}, d{};
  QT_ASSERT_TRUE(GetKeyPointPose(c, 62 + 256, &p, &d));  // the index's low byte
  QT_EXPECT_EQ(p.x, 5.0f);
  QT_EXPECT_EQ(p.y, 6.0f);
  QT_EXPECT_EQ(p.z, 7.0f);
  QT_EXPECT_EQ(p.w, 0.5f);
  QT_EXPECT_EQ(d.x, 0.48f);
  QT_EXPECT_EQ(d.y, 0.64f);
  QT_EXPECT_EQ(d.z, 0.6f);
  QT_EXPECT_EQ(d.w, 0.25f);
  QT_EXPECT_FALSE(GetKeyPointPose(c, 63, &p, &d));
  // A key point below the highest is found as well.
  qt::SetKeyPointPose(c, 5, Vector4{1.0f, 2.0f, 3.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
  QT_ASSERT_TRUE(KeyPointPosition(c, 5, &out, nullptr));
  QT_EXPECT_EQ(out.y, 2.0f);
  QT_ASSERT_TRUE(GetKeyPointPose(c, 5, &p, &d));
  QT_EXPECT_EQ(p.z, 3.0f);
}
