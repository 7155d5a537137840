// The object node's touch, its queued contact response with its end (riders, the touch message),
// the launch set-up and the push away, on the kit's agent over the product's rigid-body records.
#include "game/agents/motion_block.h"
#include "game/agents/object_node_touch.h"
#include "game/agents/trajectory.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kAttachesRiders = 1u << 13;
constexpr u32 kStartsOnTouch = 1u << 14;
constexpr u32 kSendsTouchMessage = 1u << 16;
constexpr u32 kContextRides = 1u << 4;

// The answer of the linked object record's touch slot, with the other instance it was given.
InstanceContext* g_touched_by;
s32 LinkedTouched(void*, InstanceContext* other, const Vector4*, const Vector4*) {
  g_touched_by = other;
  return 7;
}

// The kit's agent in a chunk at the origin with a rigid body in contact mode 1 (velocity changes go
// to its Mover) and a linked object record whose touch slot answers 7.
struct Scene {
  ChunkData* chunk;
  Agent* agent;
  InstanceContext* self;
  Scene() {
    qt::InitInstanceFramework();
    qt::ClearCalls();
    chunk = qt::NewTestChunk();
    agent = qt::NewTestAgent();
    self = qt::NewAgentContext(chunk, agent);
    qt::SetPlacePosition(self, 0.0f, 0.0f, 0.0f);
    auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
    linked->table = qt::ClassTable::New(16).Entry(7 * 8, &LinkedTouched).address();
    agent->prototype.linked_record = GuestAddress(linked);
    g_touched_by = nullptr;
  }
  ObjectRigidBody* Body() {
    auto* body = qt::NewRecord<ObjectRigidBody>();
    InitObjectRigidBody(body, agent);
    body->flags_f |= 1;
    agent->rigid_body = body;
    return body;
  }
  // A physics-world body under the rigid body, frozen or not.
  DynamicBody* WorldBody(bool frozen) {
    if (agent->rigid_body == nullptr) Body();
    auto* b = qt::NewRecord<DynamicBody>();
    b->rigid.node.owner = self;
    b->rigid.flags = frozen ? kBodyFrozen : 0;
    agent->rigid_body->dynamic_body = GuestAddress(b);
    return b;
  }
  MotionBlock* Queue(u32 flags, bool running) {
    auto* record = qt::NewRecord<MotionBlock>();
    record->flags = flags;
    agent->queued_motion = GuestAddress(record);
    if (running) {
      auto* pose = reinterpret_cast<TrajectoryPose*>(qt::NewBlock(272));
      pose->active_motion = reinterpret_cast<TrajectoryMotion*>(record);
      agent->trajectory = reinterpret_cast<Trajectory*>(pose);
    }
    return record;
  }
  // Another instance standing in the chunk at x, hearing noises there.
  InstanceContext* Other(f32 x) { return qt::NewGatheredContext(chunk, x); }
  Vector4 Velocity() const { return agent->mover->velocity; }
};

}  // namespace

QT_TEST(ObjectNodeTouch, ATouchRespondsMakesNoiseAndAsksTheLinkedObject) {
  struct Case {
    const char* label;
    bool other, world_body;
    Vector4 velocity;
    bool responds, noise;
  };
  const Case cases[] = {
      {"no other: no response, still asked", false, true, {1.0f, 3.0f, 0.0f, 0.0f}, false, false},
      {"squared speed exactly 10: no noise", true, true, {1.0f, 3.0f, 0.0f, 0.0f}, true, false},
      {"squared speed above 10: a noise", true, true, {1.0f, 3.0f, 0.5f, 0.0f}, true, true},
      {"no physics-world body: no noise", true, false, {1.0f, 3.0f, 0.5f, 0.0f}, true, false},
  };
  for (const Case& c : cases) {
    Scene s;
    if (c.world_body) s.WorldBody(false);
    s.Queue(kStartsOnTouch, false);
    InstanceContext* hearer = s.Other(2.0f);
    const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    const s32 answer = FUN_0023d970(s.agent, c.other ? hearer : nullptr, &point, &c.velocity);
    if (answer != 7 || g_touched_by != (c.other ? hearer : nullptr)) QT_FAIL(c.label);
    if ((s.agent->trajectory != nullptr) != c.responds) QT_FAIL(c.label);  // the record followed
    if ((hearer->pending_messages != nullptr) != c.noise) QT_FAIL(c.label);
    if (c.noise) {
      auto* noise = static_cast<NoiseEvent*>(HolderTarget(&hearer->pending_messages->event));
      QT_EXPECT_EQ(noise->loudness, 1.0f);
    }
  }
  // The collider pass's notice has no point or velocity: no noise, no strike, still asked.
  {
    Scene s;
    s.WorldBody(true);
    s.Queue(0, true);
    InstanceContext* hearer = s.Other(2.0f);
    QT_EXPECT_EQ(FUN_0023d970(s.agent, hearer, nullptr, nullptr), 7);
    QT_EXPECT_EQ(hearer->pending_messages, nullptr);
    QT_EXPECT_EQ(s.Velocity().x, 0.0f);
  }
  // Without a linked object record nothing answers: 0.
  Scene s;
  s.agent->prototype.linked_record = 0;
  const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  QT_EXPECT_EQ(FUN_0023d970(s.agent, nullptr, &zero, &zero), 0);
}

QT_TEST(ObjectNodeTouch, TheQueuedContactResponse) {
  struct Case {
    const char* label;
    bool queued, running, frozen;
    u32 flags;
    f32 speed_x;
    bool starts, woken;
    f32 struck_x;
  };
  const Case cases[] = {
      {"no queued record: nothing", false, false, true, kStartsOnTouch, 2.0f, false, false, 0.0f},
      {"running, frozen: woken and struck", true, true, true, 0, 2.0f, false, true, 2.0f},
      {"running, frozen, a crawl: woken only", true, true, true, 0, 1e-4f, false, true, 0.0f},
      {"running, awake: nothing", true, true, false, 0, 2.0f, false, false, 0.0f},
      {"not running, starts on touch", true, false, true, kStartsOnTouch, 2.0f, true, false, 0.0f},
      {"not running, no start", true, false, true, 0, 2.0f, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    Scene s;
    DynamicBody* body = s.WorldBody(c.frozen);
    if (c.queued) s.Queue(c.flags, c.running);
    InstanceContext* other = s.Other(5.0f);
    const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 v{c.speed_x, 0.0f, 0.0f, 0.0f};
    Trajectory* before = s.agent->trajectory;
    FUN_0023dcb0(s.agent, other, &point, &v);
    if ((s.agent->trajectory != before) != c.starts) QT_FAIL(c.label);  // a trajectory made to follow it
    if (((body->rigid.flags & kBodyFrozen) == 0) != (c.woken || !c.frozen)) QT_FAIL(c.label);
    if (s.Velocity().x != c.struck_x) QT_FAIL(c.label);
  }
  // Either way the response ends with its end: the queued record's touch message reaches the other.
  struct End {
    const char* label;
    bool running;
  };
  const End ends[] = {{"running: woken, then the message", true}, {"not running: the message", false}};
  for (const End& c : ends) {
    Scene s;
    s.WorldBody(true);
    s.Queue(kSendsTouchMessage, c.running)->touch_message = 0x2345;
    InstanceContext* other = s.Other(5.0f);
    const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 v{2.0f, 0.0f, 0.0f, 0.0f};
    FUN_0023dcb0(s.agent, other, &point, &v);
    if (other->pending_messages == nullptr) QT_FAIL(c.label);
    else if (static_cast<EventCaller*>(HolderTarget(&other->pending_messages->event))->message_id != 0x2345u)
      QT_FAIL(c.label);
  }
}

QT_TEST(ObjectNodeTouch, TheEndOfAContactResponse) {
  // A rider is attached only when the record attaches riders, the other may ride and it qualifies
  // (its node classes share a bit with the record's class mask).
  struct Case {
    const char* label;
    u32 flags, other_flags;
    bool qualifies;
    bool attached;
  };
  const Case cases[] = {
      {"attaching a rider", kAttachesRiders, kContextRides, true, true},
      {"a rider that does not qualify", kAttachesRiders, kContextRides, false, false},
      {"an instance that may not ride", kAttachesRiders, 0, true, false},
      {"a record that attaches none", 0, kContextRides, true, false},
  };
  for (const Case& c : cases) {
    Scene s;
    MotionBlock* record = s.Queue(c.flags, false);
    record->owner = &s.agent->prototype.base;
    InstanceContext* other = qt::NewAgentContext(nullptr, qt::NewTestAgent());  // an agent may ride
    other->flags |= c.other_flags;
    record->class_mask = c.qualifies ? ~0u : 0u;
    FUN_0023bd30(s.agent, other);
    if ((other->attachment_parent == AgentContext(s.agent)) != c.attached) QT_FAIL(c.label);
    if (other->pending_messages != nullptr) QT_FAIL(c.label);
  }
  // The touch message: a trigger event with the record's message, sent by the node's instance.
  Scene s;
  s.Queue(kSendsTouchMessage, false)->touch_message = 0x1234;
  InstanceContext* other = s.Other(5.0f);
  FUN_0023bd30(s.agent, other);
  QT_ASSERT_NE(other->pending_messages, nullptr);
  auto* event = static_cast<EventCaller*>(HolderTarget(&other->pending_messages->event));
  QT_EXPECT_EQ(event->message_id, 0x1234u);
  QT_EXPECT_EQ(event->node_classes, kInstanceNodeClasses);
  QT_EXPECT_EQ(HolderTarget(&event->sender), static_cast<void*>(s.self));
}

QT_TEST(ObjectNodeTouch, TheLaunchSetUp) {
  struct Case {
    const char* label;
    bool has_body;
    f32 gravity, scale;
    u32 before = 0;  // the existing body's flag bits (+140) before the set-up
  };
  const Case cases[] = {
      {"a negative gravity is 30", true, -1.0f, 30.0f},
      {"a gravity of 0 stays", true, 0.0f, 0.0f},
      {"a new body", false, 5.0f, 5.0f},
      // Only the physics mode's two bits change: mode 3 becomes 2, bits 7 and 10 beside it stay.
      {"mode 3 between set bits", true, 1.0f, 1.0f, (1u << 7) | (3u << 8) | (1u << 10)},
  };
  for (const Case& c : cases) {
    Scene s;
    if (c.has_body) {
      s.Body();
      s.agent->rigid_body->flags_f |= c.before;
    }
    qt::GiveBoxHull(s.self, Vector4{-1.0f, -1.0f, -1.0f, 1.0f}, Vector4{1.0f, 3.0f, 1.0f, 1.0f});
    s.agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    const Vector4 v{4.0f, 5.0f, 6.0f, 1.0f};
    FUN_0022f440_n32(s.agent, &v, c.gravity);
    ObjectRigidBody* body = s.agent->rigid_body;
    QT_ASSERT_NE(body, nullptr);
    if (body->tuning[3] != c.scale) QT_FAIL(c.label);  // the gravity scale, +164
    if (((body->flags_f >> 8) & 3u) != 2u) QT_FAIL(c.label);
    if ((body->flags_f & 0x780u) != (((c.before & ~0x300u) | 0x200u) & 0x780u)) QT_FAIL(c.label);
    if (s.agent->mover->previous_velocity.y != 2.0f || s.agent->mover->velocity.y != 5.0f) QT_FAIL(c.label);
    // A new body gets contact and motion mode 1 and the hull box's largest extent as the radius;
    // an existing one keeps its modes and the radius stays.
    const u32 modes = (c.has_body ? 1u : 0x11u) | (c.before & 0xFFu);
    if ((body->flags_f & 0xFFu) != modes) QT_FAIL(c.label);
    if (s.agent->radius != (c.has_body ? 2.0f : 4.0f)) QT_FAIL(c.label);
  }
  // A new body is constructed as the node's own record, and its radius
  // is the largest extent of this instance's hull box, one launch after another.
  struct Hull {
    const char* label;
    Vector4 lo, hi;
    f32 radius;
  };
  const Hull hulls[] = {
      {"a box 6 deep", {-1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 5.0f, 1.0f}, 6.0f},
      {"a box 3 wide", {-1.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 1.0f, 1.0f, 1.0f}, 3.0f},
  };
  for (const Hull& c : hulls) {
    Scene s;
    qt::GiveBoxHull(s.self, c.lo, c.hi);
    const Vector4 v{4.0f, 5.0f, 6.0f, 1.0f};
    qt::FillFreeDataStack(0x40E00000u);  // 7.0 in every slot a box left unwritten would read
    FUN_0022f440_n32(s.agent, &v, 1.0f);
    ObjectRigidBody* body = s.agent->rigid_body;
    QT_ASSERT_NE(body, nullptr);
    if (body->owner_node != GuestAddress(s.agent) || body->up.y != 1.0f) QT_FAIL(c.label);
    if (s.agent->radius != c.radius) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectNodeTouch, ThePushAway) {
  // The node at the origin, the other instance at x; strength 1: 4 / (x^2 + 4) along the direction
  // from the other, as a velocity change of the Mover.
  struct Case {
    const char* label;
    f32 x, strength;
    bool body;
    f32 change_x;
  };
  const Case cases[] = {
      {"at distance 2: halved", 2.0f, 1.0f, true, -0.5f},
      {"at distance 0: no direction", 0.0f, 1.0f, true, 0.0f},
      {"a strength of 0", 2.0f, 0.0f, true, 0.0f},
      {"no rigid body", 2.0f, 1.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    Scene s;
    if (c.body) s.Body();
    InstanceContext* other = s.Other(c.x);
    s.agent->mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    FUN_00230428_n32(s.agent, other, c.strength);
    const Vector4 v = s.Velocity();
    if (v.x != c.change_x || v.y != 0.0f || v.z != 0.0f) QT_FAIL(c.label);
  }
  // A strength of 0 stops before the places are read: a newer matrix translation stays newer.
  {
    Scene s;
    s.Body();
    InstanceContext* other = s.Other(2.0f);
    other->place->matrix.m[12] = 2.0f;
    other->place->flags = (other->place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    FUN_00230428_n32(s.agent, other, 0.0f);
    QT_EXPECT_EQ(other->place->flags & kPlaceTranslationNewer, kPlaceTranslationNewer);
  }
  // A queued record that starts on touch starts before the push, and its end runs.
  Scene s;
  s.Body();
  s.Queue(kStartsOnTouch | kSendsTouchMessage, false);
  InstanceContext* other = s.Other(2.0f);
  FUN_00230428_n32(s.agent, other, 1.0f);
  QT_EXPECT_TRUE(s.agent->trajectory != nullptr);  // the record followed
  QT_EXPECT_NE(other->pending_messages, nullptr);
}

// The push runs from the other's place to the node's along each axis, and reads both places after
// bringing a newer matrix translation into their positions.
QT_TEST(ObjectNodeTouch, ThePushAwayAlongEachAxisFromSyncedPlaces) {
  struct Case {
    const char* label;
    Vector4 other_at;  // where the other stands
    bool own_stale, other_stale;  // the position stale behind a newer translation
    Vector4 change;
  };
  const Case cases[] = {
      {"the other above: pushed down", {0.0f, 2.0f, 0.0f, 1.0f}, false, false, {0.0f, -0.5f, 0.0f, 0.0f}},
      {"the other ahead: pushed back", {0.0f, 0.0f, 2.0f, 1.0f}, false, false, {0.0f, 0.0f, -0.5f, 0.0f}},
      {"the other below: pushed up", {0.0f, -2.0f, 0.0f, 1.0f}, false, false, {0.0f, 0.5f, 0.0f, 0.0f}},
      {"the other's newer translation", {2.0f, 0.0f, 0.0f, 1.0f}, false, true, {-0.5f, 0.0f, 0.0f, 0.0f}},
      {"the node's newer translation", {2.0f, 0.0f, 0.0f, 1.0f}, true, false, {-0.5f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Body();
    InstanceContext* other = s.Other(0.0f);
    qt::SetPlacePosition(other, c.other_at.x, c.other_at.y, c.other_at.z);
    // A stale position 9 beyond on x, the true place in the matrix's translation row, newer.
    const auto stale = [](ObjectPlace* place) {
      place->matrix.m[12] = place->position.x;
      place->matrix.m[13] = place->position.y;
      place->matrix.m[14] = place->position.z;
      place->matrix.m[15] = 1.0f;
      place->position.x += 9.0f;
      place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    };
    if (c.other_stale) stale(other->place);
    if (c.own_stale) stale(s.self->place);
    s.agent->mover->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    FUN_00230428_n32(s.agent, other, 1.0f);
    const Vector4 v = s.Velocity();
    if (v.x != c.change.x || v.y != c.change.y || v.z != c.change.z) QT_FAIL(c.label);
  }
}

// A touch's noise reaches 12 from the touched point.
QT_TEST(ObjectNodeTouch, TheNoiseReachesTwelve) {
  struct Case {
    const char* label;
    f32 x;  // where the hearer stands
    bool heard;
  } cases[] = {{"11.5 away", 11.5f, true}, {"12.5 away", 12.5f, false}};
  for (const Case& c : cases) {
    Scene s;
    s.WorldBody(false);
    s.Queue(kStartsOnTouch, false);
    InstanceContext* hearer = s.Other(c.x);
    const Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 velocity{1.0f, 3.0f, 0.5f, 0.0f};
    FUN_0023d970(s.agent, hearer, &point, &velocity);
    if ((hearer->pending_messages != nullptr) != c.heard) QT_FAIL(c.label);
  }
}
