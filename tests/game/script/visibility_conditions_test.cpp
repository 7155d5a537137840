// The line-of-sight and visibility conditions built by the factory over the world's casts, with the
// kit's static boxes, placed instances and camera: clear
// lines between eye points, view cones tested before any collision query (their pass value with
// a negative threshold too), key point cones, the camera's view volume with its edge inside and the
// camera's line ends, and being seen from the focus or agent reference 1 past their own hulls.
#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/testkit/fakes/world.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kSight = 128;
constexpr u32 kGround = 64;
constexpr f32 kSin30 = 0.5f, kCos30 = 0.8660254f;
constexpr f32 kSin70 = 0.9396926f, kCos70 = 0.34202015f;

void Wall(qt::SpatialScene& s, f32 y0, f32 y1, f32 z0, f32 z1, u32 flags = kSight) {
  qt::AddWorldBox(s.chunk, Vector4{-10, y0, z0, 1}, Vector4{10, y1, z1, 1}, flags);
}

// The static casts made (each loads the ray kernel once).
u32 Lines() { return qt::Calls("orve_math_set_ray"); }

}  // namespace

QT_TEST(VisibilityConditions, ClearLines) {
  struct Case {
    const char* label;
    u32 id;
    bool wall;
    f32 expected;
    u32 other_wall = 0;  // a wall of these surfaces between
  };
  const Case cases[] = {
      {"24 clear", 24, false, 1.0f},   {"24 blocked", 24, true, 0.0f},
      {"26 clear", 26, false, 1.0f},   {"26 blocked", 26, true, 0.0f},
      {"136 clear", 136, false, 1.0f}, {"136 blocked", 136, true, 0.0f},
      {"24, a wall of ground surfaces only", 24, false, 1.0f, kGround},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
    SetFocusObject(s.agent, qt::Instance(s.other));
    if (c.wall) Wall(s, 0.0f, 2.0f, 3.0f, 3.2f);
    if (c.other_wall != 0) Wall(s, 0.0f, 2.0f, 3.0f, 3.2f, c.other_wall);
    if (qt::CheckSpatial(s, c.id, 0.5f) != c.expected) QT_FAIL(c.label);
  }
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 24), 0.0f);  // no focus
  QT_EXPECT_EQ(qt::CheckSpatial(s, 26, 0.5f), 0.0f);
  QT_EXPECT_EQ(Lines(), 0u);
  // The line runs between eye points: a low wall under both (clear of the ray kernel's 0.1 edge
  // tolerance) does not block it.
  SetFocusPoint(s.agent, Vector4{0, 0, 6, 1});
  Wall(s, 0.0f, 0.65f, 3.0f, 3.2f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 24), 1.0f);
  QT_EXPECT_EQ(Lines(), 1u);
}

// Without what a condition looks at (a focus, a route node, a focus object, a reference) it fails.
QT_TEST(VisibilityConditions, NothingToSeeFails) {
  const u32 ids[] = {24, 25, 26, 28, 41, 44, 136, 149, 150};
  for (u32 id : ids) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
    qt::SetKeyPointPose(qt::Instance(s.agent), 7, Vector4{0, 0.8f, 0, 1}, Vector4{0, 0, 1, 1});
    if (qt::CheckSpatial(s, id, 0.5f, 7) != 0.0f) QT_FAIL("a condition with nothing to see");
  }
}

QT_TEST(VisibilityConditions, ViewConeBeforeTheLine) {
  struct Case {
    const char* label;
    f32 x, z;  // the focus point's direction
    f32 threshold;
    bool wall;
    f32 expected;
    u32 queries;
  };
  const Case cases[] = {
      {"30 degrees, clear", kSin30, kCos30, 0.5f, false, 1.0f, 1},
      {"70 degrees: outside, no query", kSin70, kCos70, 0.5f, false, 0.0f, 0},
      {"30 degrees behind a wall", kSin30, kCos30, 0.5f, true, 0.0f, 1},
      {"behind, T -0.2: outside", 0.0f, -1.0f, -0.2f, false, 0.0f, 0},
      {"70 degrees, T -0.2", kSin70, kCos70, -0.2f, false, -0.4f, 1},
  };
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 40, 1});
    SetFocusPoint(s.agent, Vector4{10.0f * c.x, 0.0f, 10.0f * c.z, 1.0f});
    if (c.wall) Wall(s, 0.0f, 2.0f, 4.0f, 4.2f);
    if (qt::CheckSpatial(s, 26, c.threshold) != c.expected) QT_FAIL(c.label);
    if (Lines() != c.queries) QT_FAIL(c.label);
  }
}

QT_TEST(VisibilityConditions, FocusObjectAndHeadCones) {
  // Id 25: the focus object's own forward axis; a focus point gives 0.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  SetFocusPoint(s.agent, Vector4{0, 0, 6, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 25, 0.5f), 0.0f);
  SetFocusObject(s.agent, qt::Instance(s.other));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 25, 0.5f), 0.0f);  // faces away
  qt::PlaceInstance(qt::Instance(s.other), Vector4{0, 0, 6, 1}, 0.0f, -1.0f, 0.5f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 25, 0.5f), 1.0f);

  // Ids 41 and 150 from the agent's key point, 44 from the focus object's.
  const Vector4 head{0, 0.8f, 0, 1}, ahead{0, 0, 1, 1};
  qt::SetKeyPointPose(qt::Instance(s.agent), 7, head, ahead);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 41, 0.5f, 7), 1.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 41, 0.5f, 8), 0.0f);   // no pose
  QT_EXPECT_EQ(qt::CheckSpatial(s, 150, 0.5f, 7), 0.0f);  // no reference
  s.agent->agent_ref1 = qt::Instance(s.other);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 150, 0.25f, 7), 0.5f);
  qt::SetKeyPointPose(qt::Instance(s.other), 1, Vector4{0, 0.8f, 6, 1}, Vector4{0, 0, -1, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 44, 0.5f, 1), 1.0f);
  Wall(s, 0.0f, 2.0f, 3.0f, 3.2f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 44, 0.5f, 1), 0.0f);
}

QT_TEST(VisibilityConditions, CameraView) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 10, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 37), 0.0f);  // no camera
  QT_EXPECT_EQ(qt::CheckSpatial(s, 38), 0.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 39), 0.0f);
  Matrix4x4 clip;
  InitIdentityMatrix(&clip);
  qt::SetWorldCamera(qt::Instance(s.other), clip);
  struct Case {
    const char* label;
    f32 x;  // the agent's box centre
    f32 inside;
  };
  const Case cases[] = {
      {"centre", 0.0f, 1.0f}, {"on the edge", 1.0f, 1.0f}, {"outside", 1.5f, 0.0f}};
  for (const Case& c : cases) {
    qt::PlaceInstance(qt::Instance(s.agent), Vector4{c.x, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
    if (qt::CheckSpatial(s, 37) != c.inside) QT_FAIL(c.label);
    if (qt::CheckSpatial(s, 39) != c.inside) QT_FAIL(c.label);
  }
  // A box low between them: the line from the agent's eye to the camera's unlifted position
  // crosses it; the camera's line to the box centre passes over it.
  qt::PlaceInstance(qt::Instance(s.agent), Vector4{0, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
  qt::AddWorldBox(s.chunk, Vector4{-1, 0.3f, 5.0f, 1}, Vector4{1, 0.5f, 5.2f, 1}, kSight);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 38), 0.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 39), 1.0f);
  qt::ClearCalls();
  qt::PlaceInstance(qt::Instance(s.agent), Vector4{1.5f, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 39), 0.0f);
  QT_EXPECT_EQ(Lines(), 0u);  // outside the view: no line
}

QT_TEST(VisibilityConditions, SeenFromFocusAndReference) {
  // The focus object stands in the world: its own hull does not hide the agent.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  qt::PlaceWorldInstance(s.chunk, qt::Instance(s.other), qt::kGameStartVisibilityKinds);
  SetFocusObject(s.agent, qt::Instance(s.other));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 136, 0.5f), 1.0f);
  s.agent->agent_ref1 = qt::Instance(s.other);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 149, 0.5f), 1.0f);
  // Another instance between them hides it (the focus object out of the world).
  s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
  SetFocusObject(s.agent, qt::Instance(s.other));
  s.agent->agent_ref1 = qt::Instance(s.other);
  InstanceNodeType0* between = qt::NewSpatialAgent(s.chunk, Vector4{0, 0, 3, 1});
  qt::PlaceWorldInstance(s.chunk, qt::Instance(between), qt::kGameStartVisibilityKinds);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 136, 0.5f), 0.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 149, 0.5f), 0.0f);
  // A removed reference: 0.0 and the word cleared, the focus flags untouched.
  qt::Instance(s.other)->flags |= kContextDormant;
  SetFocusPoint(s.agent, Vector4{0, 0, 6, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 149, 0.5f), 0.0f);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, kAgentFocusPosition);
}

// A script weighs the condition through the factory and the state choice: the body that needs the
// focus in sight is entered while it is seen, the fallback body once a wall hides it.
QT_TEST(VisibilityConditions, AScriptWeighsTheSight) {
  qt::RegisterBehaviourKit();
  const bool walls[] = {false, true};
  for (const bool wall : walls) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 6, 1});
    SetFocusObject(s.agent, qt::Instance(s.other));
    if (wall) Wall(s, 0.0f, 2.0f, 3.0f, 3.2f);
    qt::KitScriptWriter w;
    const u32 state = w.State();
    w.Body(state, qt::KitBody{.jump = 0, .condition = 26, .threshold = 0.5f, .tags = {1}});
    w.Body(state, qt::KitBody{.jump = 0, .measure = 0.1f, .tags = {2}});
    w.Load(1);
    qt::RunKitScript(s.agent, 1);
    if (qt::KitTagsRun() != (wall ? 2u : 1u)) QT_FAIL(wall ? "hidden" : "seen");
  }
}
