// The launch of an agent's dynamic body: the velocity handed over and the spin about the place's
// first row by the second rate, else about its second row by the first, else none; the stop of
// the agent's movement; the ballistic launch velocities off the x axis and at their limits, and the
// user-message state's clear.
#include "game/agents/agent_body.h"
#include "game/agents/steering.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

RigidBody* GiveBody(Agent* agent) {
  auto* record = qt::NewRecord<ObjectRigidBody>();
  auto* body = qt::NewRecord<RigidBody>();
  body->mass = 1.0f;
  body->inverse_mass = 1.0f;
  body->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->inertia = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
  body->inverse_inertia = body->inertia;
  body->inverse_inertia_base = body->inertia;
  body->angular_velocity = Vector4{7.0f, 7.0f, 7.0f, 0.0f};
  body->frame_force = Vector4{1.0f, 2.0f, 3.0f, 0.0f};  // a frame's sums the launch clears
  body->frame_torque = Vector4{4.0f, 5.0f, 6.0f, 0.0f};
  record->dynamic_body = GuestAddress(body);
  agent->rigid_body = record;
  return body;
}

}  // namespace

QT_TEST(AgentLaunch, VelocityAndSpin) {
  struct Case {
    const char* label;
    f32 first, second;  // the spin rates
    Vector4 spin;       // the angular velocity afterwards
  };
  const Case cases[] = {
      {"the second rate wins", 3.0f, 2.0f, {2.0f, 0.0f, 0.0f, 0.0f}},
      {"the first alone", 3.0f, 0.0f, {0.0f, 3.0f, 0.0f, 0.0f}},
      {"no rate keeps the spin", 0.0f, 0.0f, {7.0f, 7.0f, 7.0f, 0.0f}},
  };
  const Vector4 v{1.0f, 4.0f, -2.0f, 1.0f};
  for (const Case& c : cases) {
    Agent* agent = qt::NewTestAgent();
    qt::NewAgentContext(nullptr, agent);
    RigidBody* body = GiveBody(agent);
    LaunchBody(agent, &v, c.first, c.second);
    const Vector4 w = body->angular_velocity;
    if (body->velocity.x != v.x || body->velocity.y != v.y || body->velocity.z != v.z) QT_FAIL(c.label);
    if (w.x != c.spin.x || w.y != c.spin.y || w.z != c.spin.z) QT_FAIL(c.label);
    const Vector4 f = body->frame_force, t = body->frame_torque;
    if (f.x != 0.0f || f.y != 0.0f || f.z != 0.0f || t.x != 0.0f || t.y != 0.0f || t.z != 0.0f)
      QT_FAIL(c.label);
  }
  // Without a dynamic body nothing happens.
  Agent* agent = qt::NewTestAgent();
  qt::NewAgentContext(nullptr, agent);
  agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
  LaunchBody(agent, &v, 1.0f, 1.0f);
  QT_EXPECT_EQ(agent->rigid_body->dynamic_body, 0u);
}

// The spin's axis is a row of the place's matrix as the launch brings it up to date: a turned place
// whose rows have every word of x, y and z distinct, and a place turned back to the identity since
// its matrix was last made.
QT_TEST(AgentLaunch, SpinAboutATurnedPlace) {
  const Matrix4x4 turned = {{2.0f / 3, 1.0f / 3, 2.0f / 3, 0, 1.0f / 3, 2.0f / 3, -2.0f / 3, 0,
                             -2.0f / 3, 2.0f / 3, 1.0f / 3, 0, 0, 0, 0, 1}};
  struct Case {
    const char* label;
    f32 first, second;
    bool stale;     // the quaternion (the identity) is newer than the turned matrix
    Vector4 spin;
  };
  const Case cases[] = {
      {"the second rate about the first row", 0.0f, 3.0f, false, {2.0f, 1.0f, 2.0f, 0.0f}},
      {"the first rate about the second row", 3.0f, 0.0f, false, {1.0f, 2.0f, -2.0f, 0.0f}},
      {"the matrix made afresh first", 0.0f, 3.0f, true, {3.0f, 0.0f, 0.0f, 0.0f}},
  };
  const Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    Agent* agent = qt::NewTestAgent();
    qt::NewAgentContext(nullptr, agent);
    RigidBody* body = GiveBody(agent);
    ObjectPlace* place = AgentContext(agent)->place;
    place->matrix = turned;
    place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    place->flags = c.stale ? kPlaceRotationNewer : 0;
    LaunchBody(agent, &v, c.first, c.second);
    const Vector4 w = body->angular_velocity;
    if (__builtin_fabsf(w.x - c.spin.x) > 1e-6f || __builtin_fabsf(w.y - c.spin.y) > 1e-6f ||
        __builtin_fabsf(w.z - c.spin.z) > 1e-6f || w.w != c.spin.w) {  // the row's w word too
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(AgentLaunch, StopMoving) {
  Agent* agent = qt::NewTestAgent();
  qt::NewAgentContext(nullptr, agent);
  RigidBody* body = GiveBody(agent);
  agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  StopNodeMovement(agent);
  QT_EXPECT_EQ(agent->mover->velocity.x, 0.0f);
  QT_EXPECT_EQ(agent->mover->velocity.y, 0.0f);
  QT_EXPECT_EQ(body->angular_velocity.x, 0.0f);  // re-based, no turn left
}

// The two launch velocities from the origin: by height h (up at sqrt(2 g h), then down from h to
// the target, across at the horizontal distance over the whole flight, w 1) and by flight time t
// (across at distance / t, up at dy / t + g t / 2, w the target's). Targets off the x axis, above
// and below the start, a flight of less than a second, and one exactly 5e-5 across, which is near
// enough to go straight up: under the game's rounding toward zero the square root of x^2 is one
// step below x, so the target lies one step past 5e-5.
QT_TEST(AgentLaunch, BallisticVelocitiesOffTheAxisAndAtTheirLimits) {
  const Vector4 from{0.0f, 0.0f, 0.0f, 1.0f};
  struct Row {
    const char* label;
    bool by_time;
    Vector4 to;
    f32 g, value;
    Vector4 expected;
  };
  // The zero point as the game's start leaves it, (0, 0, 0, 1), then (1, 1, 1, 0): a flight too
  // short across takes its x and z words.
  u32* box = GuestPointer<u32>(qr::guest::kDefaultBbox);
  u32 kept[8];
  __builtin_memcpy(kept, box, sizeof(kept));
  const u32 start[8] = {0, 0, 0, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0};
  __builtin_memcpy(box, start, sizeof(start));
  const f32 near = 0x1.a36e30p-15f;  // 5e-5 and one step
  const Row kRows[] = {
      // up 1 s to 5, down 20 in 2 s: 3 s for (3, 4) across
      {"height, to a lower target off in z", false, {3, -15, 4, 1}, 10, 5, {1, 10, 4.0f / 3.0f, 1}},
      // up 1 s, down 2 in sqrt(0.4) s: 1.6324555 s for 4 across
      {"height, to a higher target", false, {4, 3, 0, 1}, 10, 5, {2.4502965f, 10, 0, 1}},
      {"height, a hop of 0.2 s", false, {1, 0, 0, 1}, 10, 0.05f, {5, 1, 0, 1}},
      {"height, exactly 5e-5 across", false, {near, 0, 0, 1}, 10, 5, {0, 10, 0, 1}},
      {"time, off in z", true, {3, 0, 4, 7}, 10, 2, {1.5f, 10, 2, 7}},
      {"time, exactly 5e-5 across", true, {near, 0, 0, 7}, 10, 1, {0, 5, 0, 1}},
  };
  for (const Row& r : kRows) {
    Vector4 v{9, 9, 9, 9};
    if (r.by_time) {
      LaunchByTime(&from, &r.to, &v, r.g, r.value);
    } else {
      LaunchByHeight(&from, &r.to, &v, r.g, r.value);
    }
    const Vector4& e = r.expected;
    if (__builtin_fabsf(v.x - e.x) > 1e-5f || __builtin_fabsf(v.y - e.y) > 1e-5f ||
        __builtin_fabsf(v.z - e.z) > 1e-5f || v.w != e.w) {
      QT_FAIL(r.label);
    }
  }
  __builtin_memcpy(box, kept, sizeof(kept));
}

// The body record is made over whatever the heap hands out: a block a freed record left dirty
// comes back zeroed but for what the record's construction sets; the clear frees it again.
QT_TEST(AgentBody, ABodyMadeOverADirtyBlockAndFreed) {
  Agent* agent = qt::NewTestAgent();
  void* dirty = MemoryAllocate(sizeof(ObjectRigidBody));
  QT_ASSERT_TRUE(dirty != nullptr);
  __builtin_memset(dirty, 0xCC, sizeof(ObjectRigidBody));
  MemoryDeallocate_(dirty);
  ObjectRigidBody* body = GetOrCreateBody(agent);
  QT_ASSERT_TRUE(body == dirty);  // the heap gives the freed block back
  QT_EXPECT_TRUE(agent->rigid_body == body);
  const u32* words = reinterpret_cast<const u32*>(body);
  for (u32 i = 0; i < 16; ++i) QT_EXPECT_EQ(words[i], 0u);        // +0, unused
  for (u32 i = 20; i < 32; ++i) QT_EXPECT_EQ(words[i], 0u);       // push, +96, carrier position
  QT_EXPECT_EQ(body->flags_f, 0u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(body, 164), 0u);  // no gravity scale
  ClearCollisionBody(agent);
  QT_EXPECT_TRUE(agent->rigid_body == nullptr);
  void* again = MemoryAllocate(sizeof(ObjectRigidBody));
  QT_EXPECT_TRUE(again == body);  // freed by the clear
  MemoryDeallocate_(again);
}

QT_TEST(AgentBody, ClearUserMessageStateOverStaleValues) {
  Agent* agent = qt::NewTestAgent();
  agent->prototype.user_message = 44;
  agent->prototype.user_message_data = 0x1234u;
  agent->prototype.user_message_tick = 9;
  ClearUserMessageState(agent);
  QT_EXPECT_EQ(agent->prototype.user_message, -1);
  QT_EXPECT_EQ(agent->prototype.user_message_data, 0u);
  QT_EXPECT_EQ(agent->prototype.user_message_tick, 0);
}
