// The target resolver: what each selector names, the spaces' base points and frames, the keys
// (253 advancing, key numbers bounded by the count), the stored-space instance of space 4 and the
// empty receiver that writes nothing.
#include "game/agents/focus.h"
#include "game/agents/target_designator.h"
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u32 kItself = 255;
constexpr u32 kNothing = 255;

// An agent at (1, 2, 3) turned a quarter turn about y (its x axis along -z), its placement at
// (5, 6, 7) unturned, another agent at (10, 0, 0) as receiver 2 of the running behaviour.
struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceContext* other;
  Scene() {
    agent = qt::NewBehaviourAgent();
    runner = qt::AgentRunner(agent, 0);
    InstanceContext* own = agent->prototype.base.owner;
    qt::SetPlacePosition(own, 1.0f, 2.0f, 3.0f);
    s32 quarter = 16384;
    RotationFromYaw(&own->place->rotation, &quarter);
    own->place->flags |= kPlaceRotationNewer;
    agent->prototype.current_placement->position = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    agent->prototype.current_placement->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    InstanceNodeType0* o = qt::NewBehaviourAgent();
    other = o->prototype.base.owner;
    qt::SetPlacePosition(other, 10.0f, 0.0f, 0.0f);
    auto* assignment = qt::NewRecord<BehaviourAssignment>();
    assignment->receivers[2] = other;
    runner->assignment = assignment;
  }
  // Keys at (k, 0, 100) for k below n.
  void GiveKeys(u32 n) {
    KeyPath* keys = qt::NewRecord<KeyPath>();
    InitKeyPath(keys);
    for (u32 k = 0; k < n; ++k) {
      auto* key = qt::NewRecord<Vector4>();
      *key = Vector4{static_cast<f32>(k), 0.0f, 100.0f, 7.0f};
      AddKey(keys, GuestAddress(key));
    }
    agent->key_path = keys;
  }
  Vector4 Resolve(u32 space, u32 point, u32 instance, const Vector4* offset = nullptr) {
    Vector4 out{-1.0f, -1.0f, -1.0f, -1.0f};
    DesignatedPosition(&out, space, runner, offset, point, instance);
    return out;
  }
};

bool Same(const Vector4& a, const Vector4& b) {
  const auto near = [](f32 x, f32 y) { return x - y < 1e-5f && y - x < 1e-5f; };
  return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z) && a.w == b.w;
}

}  // namespace

QT_TEST(TargetResolver, SelectorsAndSpaces) {
  const Vector4 one_x{1.0f, 0.0f, 0.0f, 0.0f};
  struct Case {
    const char* label;
    u32 space, point, instance;
    const Vector4* offset;
    Vector4 expected;
  } cases[] = {
      {"nothing, space 0: the origin", 0, kNothing, kItself, nullptr, {0, 0, 0, 1}},
      {"nothing, space 1: the placement", 1, kNothing, kItself, nullptr, {5, 6, 7, 1}},
      {"nothing, space 2: the own position", 2, kNothing, kItself, nullptr, {1, 2, 3, 1}},
      {"nothing, space 2 with an offset in its axes", 2, kNothing, kItself, &one_x, {1, 2, 2, 1}},
      {"249 names nothing", 1, 249, kItself, nullptr, {5, 6, 7, 1}},
      {"receiver 2", 0, kNothing, 2, nullptr, {10, 0, 0, 1}},
      {"receiver 2, space 0 offset unrotated", 0, kNothing, 2, &one_x, {11, 0, 0, 1}},
      {"receiver 2, space 3: in its frame", 3, kNothing, 2, &one_x, {11, 0, 0, 1}},
      {"receiver 2, space 2: in the agent's frame", 2, kNothing, 2, &one_x, {10, 0, -1, 1}},
      {"no focus object: the space's base", 1, kNothing, 251, nullptr, {5, 6, 7, 1}},
      {"no player: the space's base", 1, 242, kItself, nullptr, {5, 6, 7, 1}},
      {"no stored object A", 2, 247, kItself, nullptr, {1, 2, 3, 1}},
      {"space 6: origin, no offset", 6, kNothing, kItself, &one_x, {0, 0, 0, 1}},
      {"space 5 without a carrier", 5, kNothing, kItself, &one_x, {0, 0, 0, 1}},
      {"space 7 without a saved place", 7, kNothing, kItself, &one_x, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Scene s;
    if (!Same(s.Resolve(c.space, c.point, c.instance, c.offset), c.expected)) QT_FAIL(c.label);
  }
}

// An offset is added along the space's own axes (its rows x, y and z scaled by the offset's x, y
// and z): the placement's turned a third of a turn about (1, 1, 1), the carrier and the saved
// place a quarter turn about z; the saved place read from its newer translation row; space 4 in
// the frame its stored instance is seen in.
QT_TEST(TargetResolver, OffsetsAlongTurnedAxes) {
  const Vector4 offset{1.0f, 2.0f, 4.0f, 0.0f};
  const Vector4 third{0.5f, 0.5f, 0.5f, 0.5f};
  const Vector4 quarter_z{0.0f, 0.0f, 0.70710678f, 0.70710678f};
  struct Case {
    const char* label;
    u32 space;
    bool sighted;  // the sight frame answered with the quarter turn about z
    Vector4 expected;
  } cases[] = {
      {"space 1: the placement's axes", 1, false, {5 + 4, 6 + 1, 7 + 2, 1}},
      {"space 5: the carrier's axes", 5, false, {10 - 2, 1, 4, 1}},
      {"space 7: the saved place's axes", 7, false, {3 - 2, 3 + 1, 3 + 4, 1}},
      {"space 4: the axes of the frame it is seen in", 4, true, {10 - 2, 1, 4, 1}},
      {"space 4: a sight frame left as made is unturned", 4, false, {10 + 1, 2, 4, 1}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.agent->prototype.current_placement->rotation = third;
    s.other->place->rotation = quarter_z;
    s.other->place->flags |= kPlaceRotationNewer;
    s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    s.agent->rigid_body->carrier = s.other;
    auto* saved = qt::NewRecord<ObjectPlace>();
    ConstructTransGeoPoint(saved);
    saved->rotation = quarter_z;
    saved->flags |= kPlaceRotationNewer;
    RotateAndTranslate(saved);
    saved->matrix.m[12] = saved->matrix.m[13] = saved->matrix.m[14] = 3.0f;
    saved->flags |= kPlaceTranslationNewer;
    s.agent->saved_place = saved;
    s.agent->tracked_target = s.other;
    if (c.sighted) {
      Matrix4x4 seen{};  // a quarter turn about z: x onto y, y onto -x
      seen.m[1] = 1.0f;
      seen.m[4] = -1.0f;
      seen.m[10] = 1.0f;
      seen.m[15] = 1.0f;
      qt::AnswerWith("FUN_0022e2d0", 0, 2, &seen, sizeof seen);
    }
    if (!Same(s.Resolve(c.space, kNothing, kItself, &offset), c.expected)) QT_FAIL(c.label);
  }
}

// A point that names no instance leaves space 3 without a frame: its offset is ignored.
QT_TEST(TargetResolver, PointsKeepTheirOwnW) {
  Scene s;
  const Vector4 offset{1.0f, 0.0f, 0.0f, 0.0f};
  StoreFocusPosition(s.agent, Vector4{4.0f, 5.0f, 6.0f, 0.5f});
  QT_EXPECT_TRUE(Same(s.Resolve(3, 246, kItself, &offset), Vector4{4, 5, 6, 0.5f}));
  QT_EXPECT_TRUE(Same(s.Resolve(0, 246, kItself, &offset), Vector4{5, 5, 6, 0.5f}));
  SetFocusPoint(s.agent, Vector4{8.0f, 0.0f, 0.0f, 2.0f});
  QT_EXPECT_TRUE(Same(s.Resolve(0, 252, kItself), Vector4{8, 0, 0, 2.0f}));
  SetFocusObject(s.agent, s.other);
  QT_EXPECT_TRUE(Same(s.Resolve(0, 251, kItself), Vector4{10, 0, 0, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(0, kNothing, 251), Vector4{10, 0, 0, 1}));
  qt::SetPlayedInstance(s.other);
  QT_EXPECT_TRUE(Same(s.Resolve(1, 242, kItself), Vector4{10, 0, 0, 1}));
  qt::SetPlayedInstance(nullptr);
  // A receiver whose translation row is newer is where that row says.
  RotateAndTranslate(s.other->place);
  s.other->place->matrix.m[12] = 20.0f;
  s.other->place->flags |= kPlaceTranslationNewer;
  QT_EXPECT_TRUE(Same(s.Resolve(0, kNothing, 2), Vector4{20, 0, 0, 1}));
  // Without the focus point's flag 252 names nothing.
  s.agent->prototype.flags &= ~kAgentFocusPosition;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 252, kItself), Vector4{5, 6, 7, 1}));
  // Without the focus position's flag 246 names nothing.
  s.agent->prototype.flags &= ~kAgentFocusPositionSet;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 246, kItself), Vector4{5, 6, 7, 1}));
}

// 253 advances the key index before reading; keys are read with w 1; key numbers past the count
// (243 and 245 are key numbers too) name nothing.
QT_TEST(TargetResolver, Keys) {
  Scene s;
  s.GiveKeys(3);
  QT_EXPECT_TRUE(Same(s.Resolve(0, 254, kItself), Vector4{0, 0, 100, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(0, 253, kItself), Vector4{1, 0, 100, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(0, 253, kItself), Vector4{2, 0, 100, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(0, 253, kItself), Vector4{0, 0, 100, 1}));  // wrapped
  QT_EXPECT_EQ(s.agent->key_path->key, 0u);
  QT_EXPECT_TRUE(Same(s.Resolve(0, 2, kItself), Vector4{2, 0, 100, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(1, 3, kItself), Vector4{5, 6, 7, 1}));
  QT_EXPECT_TRUE(Same(s.Resolve(1, 243, kItself), Vector4{5, 6, 7, 1}));
  Scene many;
  many.GiveKeys(246);
  QT_EXPECT_TRUE(Same(many.Resolve(1, 243, kItself), Vector4{243, 0, 100, 1}));
  QT_EXPECT_TRUE(Same(many.Resolve(1, 245, kItself), Vector4{245, 0, 100, 1}));
  // An owner's keys are used by a node that hangs from one.
  Scene child;
  child.agent->prototype.parent = &many.agent->prototype;
  QT_EXPECT_TRUE(Same(child.Resolve(0, 254, kItself), Vector4{0, 0, 100, 1}));
}

// 250 names the route point at the key path's route position (x, y, z, w 1); no key path or no
// route names nothing.
QT_TEST(TargetResolver, RoutePoint) {
  Scene s;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 250, kItself), Vector4{5, 6, 7, 1}));
  s.GiveKeys(1);
  QT_EXPECT_TRUE(Same(s.Resolve(1, 250, kItself), Vector4{5, 6, 7, 1}));
  RouteGraph* graph = qt::NewRouteGraph();
  qt::AddRouteChain(graph, 3, 4);  // points (i, 0, 0)
  s.agent->key_path->route = qt::NewRoutePath({{3, 2}, {3, 1}});
  s.agent->key_path->route_position = 1;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 250, kItself), Vector4{1, 0, 0, 1}));
  s.agent->key_path->route_position = 0;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 250, kItself), Vector4{2, 0, 0, 1}));
  s.agent->key_path->route = nullptr;
}

// Space 4: the first call with an offset stores the designated instance as the stored-space
// instance; a later call keeps it even when the designator names another.
QT_TEST(TargetResolver, SpaceFourStoresTheDesignatedInstance) {
  Scene s;
  const Vector4 offset{0.0f, 1.0f, 0.0f, 0.0f};
  s.Resolve(4, kNothing, 2, &offset);
  QT_EXPECT_TRUE(s.agent->tracked_target == s.other);
  s.Resolve(4, kNothing, kItself, &offset);
  QT_EXPECT_TRUE(s.agent->tracked_target == s.other);
  // Nothing named: the stored-space instance's position is the base point.
  QT_EXPECT_TRUE(Same(s.Resolve(4, kNothing, kItself), Vector4{10, 0, 0, 1}));
}

// An empty receiver slot (or no running behaviour) writes nothing; a stored object A marked
// removed is dropped and names nothing.
QT_TEST(TargetResolver, EmptyReceiverAndRemovedStoredObjects) {
  Scene s;
  QT_EXPECT_TRUE(Same(s.Resolve(0, kNothing, 3), Vector4{-1, -1, -1, -1}));
  s.runner->assignment = nullptr;
  QT_EXPECT_TRUE(Same(s.Resolve(0, kNothing, 2), Vector4{-1, -1, -1, -1}));
  s.agent->agent_ref2 = s.other;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 247, kItself), Vector4{10, 0, 0, 1}));
  s.other->flags |= kContextDormant;
  QT_EXPECT_TRUE(Same(s.Resolve(1, 247, kItself), Vector4{5, 6, 7, 1}));
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
  s.other->flags &= ~kContextDormant;
}
