// The distance, height and path measures built by the factory on spatial kit agents: each class's
// value with nothing to measure, the focus and reference measures, the squared axis measures,
// keys of the key path by parameter (the owner's for id 68, the loop wrap and the speed for id 70),
// route nodes by index, the gap to the nearest route point's circle, the spline distance to agent
// reference 1 with its clamp, and the key point of id 155.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/placement_store.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/key_path.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "tests/game/camera/camera_test.h"

namespace {

const Vector4 kFar{0, 0, 50, 1};  // where the scene's other agent stands out of the way

// The unit directions carry the inverse length's rounding (toward zero).
constexpr f32 kUlps = 1e-6f;

KeyPath* Keys(InstanceNodeType0* agent) {
  agent->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(agent->key_path);
  return agent->key_path;
}

void AddKeyAt(KeyPath* path, f32 x, f32 y, f32 z) {
  auto* key = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
  *key = Vector4{x, y, z, 1.0f};
  AddKey(path, GuestAddress(key));
}

}  // namespace

QT_TEST(DistanceConditions, NothingToMeasure) {
  struct Case {
    u32 id;
    f32 expected;
  };
  const Case cases[] = {{10, 0.0f},   {29, 0.0f},   {88, 1e30f}, {123, 1e30f}, {138, 0.0f},
                        {139, 0.0f},  {141, 0.0f},  {142, 0.0f}, {143, 0.0f},  {144, 0.0f},
                        {145, 0.0f},  {146, 0.0f},  {155, 0.0f}, {104, 1e30f}, {107, 1e30f},
                        {160, 1e30f}, {167, -1.0f}, {68, 0.0f},  {69, 0.0f},   {70, 0.0f},
                        {71, 0.0f}};
  for (const Case& c : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(kFar);
    if (qt::CheckSpatial(s, c.id) != c.expected) QT_FAIL("a class's value with nothing to measure");
  }
  // The agent check fails: the key measures read 0, the route measures 1e30.
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  Keys(s.agent);
  qt::SetReturn("AgentMayAct", 0);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 68), 0.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 104), 1e30f);
}

QT_TEST(DistanceConditions, FocusAndReference) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{3, 2, 4, 1});
  SetFocusObject(s.agent, qt::Instance(s.other));
  QT_EXPECT_EQ(qt::CheckSpatial(s, 10), 29.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 29), -2.0f);   // the focus 2 above the agent
  QT_EXPECT_EQ(qt::CheckSpatial(s, 141), 9.0f);   // the squared offset along X
  QT_EXPECT_EQ(qt::CheckSpatial(s, 142), 4.0f);   // along Y
  QT_EXPECT_EQ(qt::CheckSpatial(s, 143), 16.0f);  // along Z
  QT_EXPECT_EQ(qt::CheckSpatial(s, 138), 0.0f);   // a focus, no reference
  s.agent->agent_ref1 = qt::Instance(s.other);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 88), 29.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 123), 29.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 144), 9.0f);   // the reference's axes in turn: X
  QT_EXPECT_EQ(qt::CheckSpatial(s, 145), 4.0f);   // Y
  QT_EXPECT_EQ(qt::CheckSpatial(s, 146), 16.0f);  // Z
  SetFocusPoint(s.agent, Vector4{3, 2, 0, 1});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 138), 16.0f);
  s.agent->prototype.current_placement->position = Vector4{3, 2, 10, 1};
  QT_EXPECT_EQ(qt::CheckSpatial(s, 139), 100.0f);
  // Both removed: one call drops both.
  SetFocusObject(s.agent, qt::Instance(s.other));
  qt::Instance(s.other)->flags |= kContextDormant;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 138), 0.0f);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentFocusBits, 0u);
}

QT_TEST(DistanceConditions, KeysByParameter) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  KeyPath* path = Keys(s.agent);
  AddKeyAt(path, 0, 0, 3);
  AddKeyAt(path, 4, 0, 0);
  path->key = 0;
  struct Case {
    const char* label;
    u32 parameter;
    f32 expected;
  };
  const Case cases[] = {{"current (0)", 0, 9.0f},
                        {"current (255)", 255, 9.0f},
                        {"key 2", 2, 16.0f},
                        {"key 3 of 2", 3, 0.0f},
                        {"key 1", 1, 9.0f}};
  for (const Case& c : cases) {
    if (qt::CheckSpatial(s, 68, 0.0f, c.parameter) != c.expected) QT_FAIL(c.label);
  }
  path->key = 255;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 68), 0.0f);  // no current key

  // An agent with an owner measures to the owner's current key; id 70 keeps its own keys.
  InstanceNodeType0* owner = qt::NewSpatialAgent(nullptr, Vector4{0, 0, 0, 1});
  KeyPath* theirs = Keys(owner);
  AddKeyAt(theirs, 0, 0, 5);
  theirs->key = 0;
  s.agent->prototype.parent = &owner->prototype;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 68), 25.0f);
  path->key = 0;
  path->first_key = 0;
  path->last_key = 1;
  s.agent->mover->velocity = Vector4{2, 0, 0, 1};
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 70), 2.0f, 2 * kUlps);  // toward key 2 at (4, 0, 0)
}

QT_TEST(DistanceConditions, SpeedTowardsTheNextKey) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  KeyPath* path = Keys(s.agent);
  s.agent->mover->velocity = Vector4{0, 0, 1.5f, 1};
  QT_EXPECT_EQ(qt::CheckSpatial(s, 70), 0.0f);  // a key path without keys: no next key
  AddKeyAt(path, 0, 0, 3);
  AddKeyAt(path, 4, 0, 0);
  AddKeyAt(path, 0, 0, -3);
  path->key = 2;  // the loop range's last key: the next is its first
  path->first_key = 0;
  path->last_key = 2;
  s.agent->mover->velocity = Vector4{0, 0, 0, 1};
  QT_EXPECT_EQ(qt::CheckSpatial(s, 70), 0.0f);  // standing still
  s.agent->mover->velocity = Vector4{0, 0, 1.5f, 1};
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 71), 1.5f, kUlps);
  s.agent->mover->velocity = Vector4{0, 0, -1.5f, 1};
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 70), -1.5f, kUlps);  // moving away
  path->key = 255;                                        // 255 + 1 is key 0
  path->last_key = 2;
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 70), -1.5f, kUlps);
  // A physics body's velocity comes before the mover's.
  qt::GiveDynamicBody(s.agent, Vector4{0, 0, 4, 1}, Vector4{});
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 70), 4.0f, 4 * kUlps);
}

QT_TEST(DistanceConditions, RouteNodes) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  KeyPath* path = Keys(s.agent);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 104), 1e30f);  // no route
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 3}, {0, 0, 5}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  qt::AddRouteNetwork(graph, 1, points, links);
  const qt::RouteEntrySpec entries[] = {{1, 0}, {1, 1}};
  path->route = qt::NewRoutePath(entries);
  struct Case {
    u8 index;
    f32 current, previous;
  };
  const Case cases[] = {{1, 25.0f, 9.0f}, {0, 9.0f, 9.0f}, {2, 1e30f, 25.0f}, {255, 1e30f, 1e30f}};
  for (const Case& c : cases) {
    path->route_position = c.index;
    if (qt::CheckSpatial(s, 104) != c.current) QT_FAIL("id 104 by route node index");
    if (qt::CheckSpatial(s, 107) != c.previous) QT_FAIL("id 107 by route node index");
  }
  // A route cut short keeps its later entries: the index at the count names no node.
  path->route->count = 1;
  path->route_position = 1;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 104), 1e30f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 107), 9.0f);
}

QT_TEST(DistanceConditions, NearestRoutePointEdge) {
  ChunkManager* manager = qt::NewChunkManager();
  ChunkEntry* entry = nullptr;
  ChunkData* chunk = qt::NewLoadedChunk("zone", manager, &entry);
  qr::guest::ChunkManagerForConditions() = GuestAddress(manager);
  InstanceNodeType0* agent = qt::NewSpatialAgent(chunk, Vector4{0, 0, 0, 1});
  QT_EXPECT_EQ(qt::CheckFactoryCondition(agent, 160), 1e30f);  // no network
  const qt::RoutePointSpec points[] = {{10, 0, 0, 2.0f}, {4, 0, 0, 2.0f}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  entry->route_network = GuestAddress(qt::NewRouteNetwork(points, 2, links, 1));
  struct Case {
    const char* label;
    f32 x;
    f32 expected;
  };
  const Case cases[] = {{"on the edge", 2.0f, 0.0f},
                        {"1 inside", 3.0f, 1.0f},
                        {"1 outside", 1.0f, 1.0f},
                        {"at the centre", 4.0f, 4.0f}};
  for (const Case& c : cases) {
    qt::PlaceInstance(qt::Instance(agent), Vector4{c.x, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
    if (qt::CheckFactoryCondition(agent, 160) != c.expected) QT_FAIL(c.label);
  }
}

QT_TEST(DistanceConditions, SplineDistanceToAgentRef1) {
  static const f32 kLineX[] = {0, 1, 2, 3, 4, 5, 6};  // from x = 1 to x = 5, length 4
  static const f32 kLengths[] = {1, 2, 3, 4};
  static const f32 kSteps[] = {0.125f, 0.125f, 0.125f, 0.125f};
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{3, 0, 0, 1});
  KeyPath* path = Keys(s.agent);
  s.agent->agent_ref1 = qt::Instance(s.other);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 167), -1.0f);  // no spline path
  auto* line = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
  camera_test::FillPath(line, 7, kLineX, nullptr, kLengths, kSteps);
  AddSubPath(path, GuestAddress(line));
  path->parameter = 0.25f;
  QT_EXPECT_NEAR(qt::CheckSpatial(s, 167), 1.0f, 1e-3f);
  qt::PlaceInstance(qt::Instance(s.other), Vector4{10, 0, 0, 1}, 0.0f, 1.0f, 0.5f);
  const f32 beyond = qt::CheckSpatial(s, 167);  // beyond the end: the fraction never passes 1
  QT_EXPECT_LE(beyond, 3.0f);
  QT_EXPECT_GT(beyond, 2.5f);
  path->sub_path = 1;  // past the sub-paths
  QT_EXPECT_EQ(qt::CheckSpatial(s, 167), -1.0f);
  // Index 1 of two paths is read only below both the count byte and the array's count.
  AddSubPath(path, GuestAddress(line));
  QT_EXPECT_GT(qt::CheckSpatial(s, 167), 2.5f);
  path->sub_path_count = 1;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 167), -1.0f);
  path->sub_path_count = 2;
  path->sub_path_total = 1;
  QT_EXPECT_EQ(qt::CheckSpatial(s, 167), -1.0f);
}

QT_TEST(DistanceConditions, ExitPoint) {
  qt::SpatialScene s = qt::NewSpatialScene(kFar);
  SetFocusPoint(s.agent, Vector4{5, 0, 0, 1});
  qt::SetKeyPointPose(qt::Instance(s.agent), 2, Vector4{2, 0, 0, 1}, Vector4{0, 0, 1, 0});
  QT_EXPECT_EQ(qt::CheckSpatial(s, 155, 0.0f, 2), 9.0f);
  QT_EXPECT_EQ(qt::CheckSpatial(s, 155, 0.0f, 3), 0.0f);  // no such key point
}
