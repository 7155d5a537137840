// The facing and head-direction conditions built by the factory on spatial kit agents: the eye
// lift at the far end, a focus object against a focus point, the forward dot in the ground plane,
// the side of the agent by variant, the camera both ways, the route node, agent reference 1 and
// key point poses (the target resolved before the pose; key point 63 refused).
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/script/key_path.h"
#include "game/testkit/fakes/world.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"

namespace {

constexpr f32 kHalf = 0.70710677f;
// The unit directions carry the inverse length's rounding (toward zero).
constexpr f32 kUlps = 1e-6f;

}  // namespace

QT_TEST(FacingConditions, FocusCosines) {
  struct Case {
    const char* label;
    u32 id;
    Vector4 focus;
    f32 expected;
  };
  const Case cases[] = {
      {"22: focus 0.8 below, ahead", 22, {0, -0.8f, 5, 1}, 1.0f},
      {"22: behind", 22, {0, -0.8f, -5, 1}, -1.0f},
      {"126: ahead and 1 up at 1", 126, {0, 1, 1, 1}, kHalf},
      {"128: +X side at 45 degrees", 128, {1, 0, 1, 1}, kHalf},
      {"129: +X side at 45 degrees", 129, {1, 0, 1, 1}, 0.0f},
      {"128: -X side at 45 degrees", 128, {-1, 0, 1, 1}, 0.0f},
      {"129: -X side at 45 degrees", 129, {-1, 0, 1, 1}, kHalf},
      {"128: on the Y-Z plane", 128, {0, 0, 3, 1}, 0.0f},
      {"129: on the Y-Z plane", 129, {0, 0, 3, 1}, 0.0f},
      {"22: at the agent's eye", 22, {0, -0.8f, 0, 1}, 0.0f},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 9, 1});
    SetFocusPoint(s.agent, c.focus);
    const f32 v = qt::CheckSpatial(s, c.id);
    if (!(v >= c.expected - kUlps && v <= c.expected + kUlps)) QT_FAIL(c.label);
  }
  // No focus: 0 for every class.
  const u32 ids[] = {22, 23, 126, 128, 129, 40, 43};
  for (u32 id : ids) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 9, 1});
    QT_EXPECT_EQ(qt::CheckSpatial(s, id), 0.0f);
  }
}

QT_TEST(FacingConditions, FocusObjectAndReference) {
  // Id 23 needs a focus object: a focus point in front reads 0.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 4, 1});
  SetFocusPoint(s.agent, Vector4{0, 0, 4, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 23), 0.0f);
  // The focus object faces back at the agent: its forward axis toward 0.8 above the agent.
  qt::PlaceInstance(qt::Instance(s.other), Vector4{0, 0.8f, 4, 1}, 0.0f, -1.0f, 0.5f);
  SetFocusObject(s.agent, qt::Instance(s.other));
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 23), 1.0f, kUlps);

  // Agent reference 1: the cosine to its eye point; removed, the word is cleared and reads 0.
  s = qt::NewSpatialScene(Vector4{0, -0.8f, 4, 1});
  s.agent->agent_ref1 = qt::Instance(s.other);
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 148), 1.0f, kUlps);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 130), 0.0f);  // on the Y-Z plane
  qt::PlaceInstance(qt::Instance(s.other), Vector4{-1, 0, 1, 1}, 0.0f, 1.0f, 0.5f);
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 131), kHalf, kUlps);
  qt::Instance(s.other)->flags |= kContextDormant;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 131), 0.0f);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 148), 0.0f);  // no reference: 0, as for the others
}

QT_TEST(FacingConditions, CameraAndRouteNode) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 35), 0.0f);  // no camera
  QT_EXPECT_EQ(qt::CheckSpatial(s, 36), 0.0f);
  // The camera straight ahead at the agent's height, facing back: id 35 has no eye lift.
  qt::PlaceInstance(qt::Instance(s.other), Vector4{0, 0, 6, 1}, 0.0f, -1.0f, 0.5f);
  Matrix4x4 clip;
  InitIdentityMatrix(&clip);
  qt::SetWorldCamera(qt::Instance(s.other), clip);
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 35), 1.0f, kUlps);
  const f32 toward_eye = 6.0f / __builtin_sqrtf(36.0f + 0.64f);
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 36), toward_eye, kUlps);

  // The current route node, raised by the eye lift; none without a route.
  QT_EXPECT_EQ(qt::CheckSpatial(s, 27), 0.0f);
  s.agent->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(s.agent->key_path);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 27), 0.0f);
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{5, -0.8f, 0}, {0, -0.8f, 5}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(graph, 2, points, links);
  const qt::RouteEntrySpec entries[] = {{2, 0}, {2, 1}};
  s.agent->key_path->route = qt::NewRoutePath(entries);
  s.agent->key_path->route_position = 1;
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 27), 1.0f, kUlps);
  s.agent->key_path->route_position = 0;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 27), 0.0f);
  s.agent->key_path->route_position = 2;  // past the route
  QT_EXPECT_EQ(qt::CheckSpatial(s, 27), 0.0f);
  // No node: 0, though the head has a pose.
  qt::SetKeyPointPose(qt::Instance(s.agent), 3, Vector4{0, 1, 0, 1}, Vector4{0, 0, 1, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 42, 0.0f, 3), 0.0f);
}

QT_TEST(FacingConditions, KeyPointPoses) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  SetFocusPoint(s.agent, Vector4{0, 0.2f, 6, 1});
  const Vector4 head{0, 1, 0, 1}, ahead{0, 0, 1, 1};
  qt::SetKeyPointPose(qt::Instance(s.agent), 5, head, ahead);
  qt::SetKeyPointPose(qt::Instance(s.agent), 63, head, ahead);
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 40, 0.0f, 5), 1.0f, kUlps);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 40, 0.0f, 63), 0.0f);  // no pose above key point 62
  QT_EXPECT_EQ(qt::CheckSpatial(s, 40, 0.0f, 4), 0.0f);  // no such key point
  // The focus object's head toward 0.8 above the agent.
  SetFocusObject(s.agent, qt::Instance(s.other));
  qt::SetKeyPointPose(qt::Instance(s.other), 2, Vector4{0, 0.8f, 6, 1}, Vector4{0, 0, -1, 1});
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 43, 0.0f, 2), 1.0f, kUlps);
  ClearFocus(s.agent);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 40, 0.0f, 5), 0.0f);  // no focus, though the head has a pose
}
