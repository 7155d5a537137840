// The trajectory's body kinds: their starts (modes, the anchored body's saved placement, the
// activity countdown), the block's body parameters, the stick-to-contact step with its path-point
// link and the anchored body's corner springs.
#include "game/agents/agent_body.h"
#include "game/agents/motion_block.h"
#include "game/agents/node_operations.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

struct Scene {
  Agent* agent;
  InstanceContext* c;
  Trajectory* t;
  TimeClock clock;
};

// An agent of mass 2 at (1, 2, 3) in a chunk of a physics world, with a made trajectory, its
// instance box's upper corner (1, 2, 2).
Scene NewScene() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  qr::guest::TimeToTicks() = 1.0f;
  Scene s;
  s.agent = qt::NewTestAgent();
  s.c = qt::NewAgentContext(qt::NewTestChunk(), s.agent);
  qt::SetPlacePosition(s.c, 1.0f, 2.0f, 3.0f);
  reinterpret_cast<Vector4*>(s.c->collision.local_box)[1] = Vector4{1.0f, 2.0f, 2.0f, 1.0f};
  static const f32 mass[] = {2.0f};  // float property 0
  s.agent->prototype.property_block =
      GuestAddress(qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {mass, 1}, {nullptr, 0})));
  s.t = qt::GiveTrajectory(s.agent);
  s.clock = TimeClock{1, 10, 0};
  return s;
}

MotionBlock* Block(u32 kind, u32 body_word = 0) {
  auto* b = qt::NewRecord<MotionBlock>();
  b->mode = kind << 28;
  b->response_word = body_word;
  b->key_point = 0;  // the start pose is not taken
  return b;
}

// A rigid-body record of the scene's agent holding a fresh dynamic body, with `b` the active block.
struct BodyRecord {
  ObjectRigidBody* record;
  DynamicBody* d;
};
BodyRecord RecordWithBody(const Scene& s, MotionBlock* b) {
  s.t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(b);
  auto* record = qt::NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(record, s.agent);
  auto* d = qt::NewRecord<DynamicBody>();
  FUN_002898e8(&d->rigid);
  record->dynamic_body = GuestAddress(d);
  return {record, d};
}

u32 ContactMode(const ObjectRigidBody* r) { return r->flags_f & 0xFu; }
u32 MotionMode(const ObjectRigidBody* r) { return (r->flags_f >> 4) & 0xFu; }
DynamicBody* Dynamic(const Agent* a) {
  return a->rigid_body != nullptr && a->rigid_body->dynamic_body != 0
             ? GuestPointer<DynamicBody>(a->rigid_body->dynamic_body)
             : nullptr;
}
f32 F(u32 bits) { return __builtin_bit_cast(f32, bits); }
u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }
bool Near3(const Vector4& a, const Vector4& b) {
  const f32 d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
  for (f32 e : d) {
    if (e > 1e-5f || e < -1e-5f) return false;
  }
  return true;
}

}  // namespace

QT_TEST(BodyKinds, Starts) {
  struct Case {
    const char* label;
    u32 kind;
    u32 body_word;
    u32 contact, motion;  // the record's two modes afterwards
    bool anchored;
  };
  const Case cases[] = {
      {"free body", 2, 0, 9, 9, false},
      {"free body: out of the lists at the end", 2, 1u << 3, 9, 0, false},
      {"sized body", 3, 0, 10, 10, false},
      {"sized body out of the lists", 3, 1u << 3, 10, 0, false},
      {"anchored body", 1, 0, 10, 10, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    ObjectRigidBody* old = qt::NewRecord<ObjectRigidBody>();
    InitObjectRigidBody(old, s.agent);
    qt::FieldAt<f32>(old, 184) = 5.0f;  // a size scale of the old body's own
    s.agent->rigid_body = old;
    s.agent->sense_word = 0x1FFu;
    StartTrajectoryBlock(s.t, Block(k.kind, k.body_word), &s.clock, s.agent);
    ObjectRigidBody* r = s.agent->rigid_body;
    if (r == nullptr) QT_FAIL(k.label);
    // The old body was cleared away: the new record keeps nothing of it.
    if (qt::FieldAt<f32>(r, 184) == 5.0f) QT_FAIL(k.label);
    QT_EXPECT_EQ(ContactMode(r), k.contact);
    QT_EXPECT_EQ(MotionMode(r), k.motion);
    DynamicBody* d = Dynamic(s.agent);
    if (d == nullptr) QT_FAIL(k.label);
    if (d->rigid.mass != 2.0f) QT_FAIL(k.label);
    if (((d->bits & 0x02u) != 0) != ((k.body_word & 8u) != 0)) QT_FAIL(k.label);
    const bool anchored_flag = (s.agent->prototype.flags & (1u << 18)) != 0;
    if (anchored_flag != k.anchored || (s.agent->saved_place != nullptr) != k.anchored) QT_FAIL(k.label);
    if (k.anchored) {
      // (2 x |(1, 2, 2)|)^2 and the corner; the state's anchored bit.
      if (s.t->pose.measure != 36.0f || s.t->pose.box_corner.z != 2.0f) QT_FAIL(k.label);
      if ((s.t->state & kTrajectoryStateAnchored) == 0) QT_FAIL(k.label);
      if (s.agent->sense_word != 0x1FFu) QT_FAIL(k.label);  // the countdown is kept
    } else if (s.agent->sense_word != 0x100u) {
      QT_FAIL(k.label);  // the countdown cleared, the rest of the word kept
    }
  }
}

QT_TEST(BodyKinds, FullHeapStartsNoBody) {
  Scene s = NewScene();
  MotionBlock* b = Block(2);
  qt::FillHeap();
  StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
  QT_EXPECT_EQ(s.agent->rigid_body, nullptr);
  StepTrajectory(s.t, &s.clock, s.agent);  // and the body step does nothing
}

// Each block word reaches its place, and only when it is not 0.
QT_TEST(BodyKinds, BodyParameters) {
  Scene s = NewScene();
  MotionBlock* b = Block(5);
  auto [record, d] = RecordWithBody(s, b);
  d->buoyancy = -1.0f;
  const f32 before_gravity = F(qt::FieldAt<u32>(record, 164));
  b->impact_scale = 0.5f;
  b->response_word = (3u << 11) | (1u << 16) | (1u << 19);
  b->kind_parameter = 0.0f;  // no buoyancy without a positive +36
  FUN_00238aa8(s.t, record);
  QT_EXPECT_EQ(F(qt::FieldAt<u32>(record, 164)), before_gravity);  // gravity 0: not applied
  QT_EXPECT_EQ(d->rigid.impact_scale, 0.5f);
  QT_EXPECT_EQ(d->rigid.substeps, 3);
  QT_EXPECT_EQ(d->rigid.flags & 0x60u, 0x20u);
  QT_EXPECT_EQ(d->buoyancy, -1.0f);
  QT_EXPECT_EQ(d->bits & 0x40u, 0u);
  b->amplitude[0] = 2.5f;
  b->kind_parameter = 0.75f;
  b->response_word = 7u | (1u << 17) | (1u << 19);
  FUN_00238aa8(s.t, record);
  QT_EXPECT_EQ(F(qt::FieldAt<u32>(record, 164)), 2.5f);
  QT_EXPECT_EQ(record->flags_f & kBodyGravity, kBodyGravity);
  QT_EXPECT_EQ(d->buoyancy, 0.75f);
  QT_EXPECT_EQ(d->rigid.flags & 0x40u, 0x40u);
  QT_EXPECT_EQ(d->bits & 0x40u, 0x40u);  // all three drive axes
}

// Touching another instance the body sticks to it through the path-point link; touching the world
// the link's offsets are set; in the air it is kept upright.
QT_TEST(BodyKinds, StickToContact) {
  struct Case {
    const char* label;
    u32 kind;
    u32 body_flags;
    bool touched_is_remembered;  // else another instance
    bool nothing_touched;        // the body's contact names no instance
    f32 first, second;  // block +60, +64
    u32 retargets, offsets;
    f32 x;              // the value passed on
    bool removed = false;  // the remembered instance is marked removed
  };
  const Case cases[] = {
      {"the remembered instance with +64", 2, 0x10, true, false, 1.0f, 2.0f, 1, 0, 2.0f},
      {"the remembered instance with +64 of 0.5", 2, 0x10, true, false, 1.0f, 0.5f, 1, 0, 0.5f},
      {"the remembered instance without +64: +60", 2, 0x10, true, false, 1.0f, 0.0f, 1, 0, 1.0f},
      {"the remembered instance removed: forgotten, +60", 2, 0x10, true, false, 1.0f, 2.0f, 1, 0, 1.0f, true},
      {"the world with +60 of 0.5", 2, 0x04, false, false, 0.5f, 0.0f, 0, 1, 0.5f},
      {"in the air: neither", 2, 0x00, false, false, 1.0f, 2.0f, 0, 0, 0.0f},
      {"another instance with +60", 2, 0x10, false, false, 1.0f, 2.0f, 1, 0, 1.0f},
      {"a sized body: another instance with +60", 3, 0x10, false, false, 1.0f, 2.0f, 1, 0, 1.0f},
      {"another instance without +60", 2, 0x10, false, false, 0.0f, 2.0f, 0, 0, 0.0f},
      {"no instance while none is remembered", 2, 0x10, false, true, 0.0f, 2.0f, 0, 0, 0.0f},
      {"the world with +60", 2, 0x04, false, false, 1.5f, 0.0f, 0, 1, 1.5f},
      {"the world without +60", 2, 0x04, false, false, 0.0f, 0.0f, 0, 0, 0.0f},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(k.kind), &s.clock, s.agent);
    MotionBlock* b = CurrentBlock(s.t);
    b->contact[0] = Bits(k.first);
    b->contact[1] = Bits(k.second);
    b->kind_parameter = 0.25f;
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    InstanceContext* other = k.nothing_touched ? nullptr : qt::NewContext(nullptr);
    if (k.touched_is_remembered) s.agent->agent_ref1 = other;
    if (k.removed) other->flags |= 1u;
    // The instance's skip partner: a touch of the world clears its +40.
    auto* partner = static_cast<f32*>(MemoryAllocate(64));
    QT_ASSERT_TRUE(partner != nullptr);
    partner[10] = 5.0f;
    partner[11] = 1.1f;  // the word after it is left alone
    s.c->collision.skip_partner = GuestAddress(partner);
    s.agent->prototype.flags |= 1u << 14;
    qt::ClearCalls();
    d->rigid.flags = (d->rigid.flags & ~0x1Fu) | k.body_flags;
    d->rigid.touched = GuestAddress(other);
    StepTrajectory(s.t, &s.clock, s.agent);
    if (qt::Calls("FUN_001968c0_n32") != k.retargets || qt::Calls("FUN_00196958_n32") != k.offsets) QT_FAIL(k.label);
    if (k.retargets != 0) {
      // Neither link flag: the touched instance owns the link toward the agent.
      if (qt::CallArg("FUN_001968c0_n32", 0, 1) != GuestAddress(other) ||
          qt::CallArg("FUN_001968c0_n32", 0, 2) != GuestAddress(s.c) ||
          F(static_cast<u32>(qt::CallArg("FUN_001968c0_n32", 0, 3))) != k.x ||
          F(static_cast<u32>(qt::CallArg("FUN_001968c0_n32", 0, 4))) != 0.25f)
        QT_FAIL(k.label);
      // The stuck body's size scale 3, damping 0.03 and drag 0.01.
      if (qt::FieldAt<f32>(s.agent->rigid_body, 184) != 3.0f || d->damping != 0.03f || d->drag != 0.01f)
        QT_FAIL(k.label);
    }
    if (partner[10] != (k.body_flags == 0x04 ? 0.0f : 5.0f) || partner[11] != 1.1f) QT_FAIL(k.label);
    if (k.offsets != 0 && F(static_cast<u32>(qt::CallArg("FUN_00196958_n32", 0, 2))) != k.x) QT_FAIL(k.label);
    const bool cleared = (s.agent->prototype.flags & (1u << 14)) == 0;
    if (cleared != (k.body_flags == 0x10 || (k.body_flags == 0x04 && k.first > 0.0f))) QT_FAIL(k.label);
  }
  // A world touch without a skip partner writes nowhere (not at guest address 40).
  {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(2), &s.clock, s.agent);
    CurrentBlock(s.t)->contact[0] = Bits(1.0f);
    s.c->collision.skip_partner = 0;
    s.agent->prototype.flags |= 1u << 14;
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    d->rigid.flags = (d->rigid.flags & ~0x1Fu) | 0x04u;
    const u32 word_at_40 = *GuestPointer<u32>(40);
    QT_ASSERT_NE(word_at_40, 0u);
    StepTrajectory(s.t, &s.clock, s.agent);
    QT_EXPECT_EQ(*GuestPointer<u32>(40), word_at_40);
  }
  // Without the node's flag bit 14 nothing sticks; nor does the anchored body with it.
  const bool anchored_cases[] = {false, true};
  for (const bool anchored : anchored_cases) {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(anchored ? 1 : 3), &s.clock, s.agent);
    CurrentBlock(s.t)->contact[0] = Bits(1.0f);
    if (anchored) s.agent->prototype.flags |= 1u << 14;
    Dynamic(s.agent)->rigid.flags |= 0x10u;
    Dynamic(s.agent)->rigid.touched = GuestAddress(qt::NewContext(nullptr));
    qt::ClearCalls();
    StepTrajectory(s.t, &s.clock, s.agent);
    QT_EXPECT_EQ(qt::Calls("FUN_001968c0_n32"), 0u);
  }
}

// The spin: block +92 bits 4-5 pick the body axis (1 first, 2 second, 3 third) whose momentum is
// damped by the factor 1 - 60 x rate x rate, the rate block +4.
QT_TEST(BodyKinds, SpinDampsOneAxis) {
  struct Case {
    const char* label;
    u32 axis;
    Vector4 momentum;  // from (1, 1, 1), the body unturned
  };
  const Case cases[] = {
      {"no spin", 0, {1.0f, 1.0f, 1.0f, 0.0f}},
      {"the first axis", 1, {0.4f, 1.0f, 1.0f, 0.0f}},
      {"the second axis", 2, {1.0f, 0.4f, 1.0f, 0.0f}},
      {"the third axis", 3, {1.0f, 1.0f, 0.4f, 0.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Block(2, k.axis << 4);
    b->rate[0] = 0.5f;
    b->rate[1] = 0.1f;
    b->rate[2] = 0.05f;
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    d->rigid.momentum = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
    StepTrajectory(s.t, &s.clock, s.agent);
    if (!Near3(d->rigid.momentum, k.momentum)) QT_FAIL(k.label);
  }
}

// The retarget clears the stick step's flag (node bit 14). Who owns the retargeted link: flag
// 0x800 the agent; 0x1000 the agent toward its remembered instance (forgotten when removed), else
// the touched instance; neither the touched instance.
QT_TEST(BodyKinds, RetargetLinkOwner) {
  struct Case {
    const char* label;
    u32 flags;
    bool remembered, removed;
    bool agent_owns;
  };
  const Case cases[] = {
      {"0x800", 0x800, false, false, true},
      {"0x1000 toward the remembered", 0x1000, true, false, true},
      {"0x1000 the remembered removed", 0x1000, true, true, false},
      {"0x1000 another", 0x1000, false, false, false},
      {"neither", 0, true, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Block(2);
    b->flags = k.flags;
    s.t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(b);
    InstanceContext* target = qt::NewContext(nullptr);
    if (k.remembered) s.agent->agent_ref1 = target;
    if (k.removed) target->flags |= 1u;
    s.agent->prototype.flags |= 1u << 14;  // the stick step's flag, which the retarget clears
    qt::ClearCalls();
    FUN_00240a78_n32(s.t, s.agent, target, 1.0f);
    if ((s.agent->prototype.flags & (1u << 14)) != 0) QT_FAIL(k.label);
    const u64 owner = qt::CallArg("FUN_001968c0_n32", 0, 1);
    const u64 other = qt::CallArg("FUN_001968c0_n32", 0, 2);
    const u64 own = GuestAddress(s.c);
    const u64 t = GuestAddress(target);
    if (k.agent_owns ? (owner != own || other != t) : (owner != t || other != own)) QT_FAIL(k.label);
    if (k.removed && s.agent->agent_ref1 != nullptr) QT_FAIL(k.label);
  }
}

// The anchored body is pulled back toward its start placement.
QT_TEST(BodyKinds, CornerSprings) {
  Scene s = NewScene();
  MotionBlock* b = Block(1);
  b->kind_parameter = 10.0f;  // stiffness
  b->fade_rate = 1.0f;  // the horizontal gain
  StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
  DynamicBody* d = Dynamic(s.agent);
  QT_ASSERT_NE(d, nullptr);
  d->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4 moved = *RigidBodyPosition(&d->rigid);
  moved.x += 1.0f;
  FUN_00291d08(&d->rigid, &moved);
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_TRUE(d->rigid.frame_force.x < -1.0f);
  // Without a saved place nothing pulls.
  d->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  s.agent->saved_place = nullptr;
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_EQ(d->rigid.frame_force.x, 0.0f);
}

// An agent launch runs its block (here a free body) on a fresh trajectory and sets the body moving:
// the second rate spins it about the place's row 0, else the first about row 1, else no spin; the
// remembered instance becomes the body's no-response instance, the record's gravity untouched.
QT_TEST(BodyKinds, AgentLaunch) {
  struct Case {
    const char* label;
    f32 first, second;
    Vector4 spin;
    bool remembered;
  };
  const Case cases[] = {
      {"the second rate wins", 3.0f, 2.0f, {2.0f, 0.0f, 0.0f, 0.0f}, true},
      {"the first alone", 3.0f, 0.0f, {0.0f, 3.0f, 0.0f, 0.0f}, false},
      {"no rate: no spin", 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false},
  };
  const Vector4 v{1.0f, 4.0f, -2.0f, 1.0f};
  for (const Case& k : cases) {
    Scene s = NewScene();
    InstanceContext* remembered = qt::NewContext(nullptr);
    if (k.remembered) s.agent->agent_ref1 = remembered;
    MotionBlock* b = Block(2);
    LaunchAgent(s.agent, b, &v, k.first, k.second);
    DynamicBody* d = Dynamic(s.agent);
    if (d == nullptr || s.agent->trajectory == nullptr || CurrentBlock(s.agent->trajectory) != b) QT_FAIL(k.label);
    if (s.agent->queued_motion != GuestAddress(b) || b->owner != &s.agent->prototype.base) QT_FAIL(k.label);
    if ((s.c->flags & 0x8000u) == 0 || (s.agent->prototype.flags & (1u << 14)) == 0) QT_FAIL(k.label);
    const Vector4 got = d->rigid.velocity;
    if (got.x != v.x || got.y != v.y || got.z != v.z) QT_FAIL(k.label);
    const Vector4 w = d->rigid.angular_velocity;
    if (w.x != k.spin.x || w.y != k.spin.y || w.z != k.spin.z) QT_FAIL(k.label);
    if (d->rigid.no_response != (k.remembered ? GuestAddress(remembered) : 0u)) QT_FAIL(k.label);
    if (qt::FieldAt<u32>(s.agent->rigid_body, 164) != 0u) QT_FAIL(k.label);  // gravity scale 0
  }
}

QT_TEST(BodyKinds, KnocksRaiseTheActivityCountdown) {
  // The thresholds are strict: a knock of exactly 6.4e-11 adds 3, one just above it 4.
  const f32 above = __builtin_bit_cast(f32, __builtin_bit_cast(u32, 6.4e-11f) + 1);
  struct Case {
    const char* label;
    f32 x;
    u32 before, after;
  } cases[] = {
      {"above 6.4e-11 adds 4", above, 0x12345600u, 0x12345604u},
      {"exactly 6.4e-11 adds 3", 6.4e-11f, 0x12345600u, 0x12345603u},
      {"exactly 1.6e-11 adds 2", 1.6e-11f, 0x10u, 0x12u},
      {"exactly 4e-12 adds 1", 4e-12f, 0x10u, 0x11u},
      {"exactly 1e-12 adds nothing", 1e-12f, 0x10u, 0x10u},
      {"a count of 251 reaches 255", above, 0xAB00FBu, 0xAB00FFu},
      {"a count of 252 would pass 255 and is kept", above, 0xAB00FCu, 0xAB00FCu},
      {"one added to an odd count, bit 8 set: only the count's byte changes", 4e-12f, 0x105u, 0x106u},
  };
  auto* node = static_cast<InstanceNodeType0*>(MemoryAllocate(sizeof(InstanceNodeType0)));
  QT_ASSERT_TRUE(node != nullptr);
  for (const auto& k : cases) {
    memset(node, 0, sizeof *node);
    node->sense_word = k.before;
    FUN_0023de38_n32(node, k.x);
    if (node->sense_word != k.after) QT_FAIL(k.label);
  }
}

// The drive: block +92 bits 6-9 pick what the body's drive holds, the vector +76 turned by the
// agent's matrix into the world (1 its place, 2 a line along the vector, 3 a plane across it, other
// values nothing); bits 0-2 the body axes it turns about (the last one set wins, all three the
// dynamic body's flag 0x40 instead), bit 18 then its angle limit from +100.
QT_TEST(BodyKinds, DriveModesAndAxes) {
  constexpr u32 kSpeed = 1u << 18;
  struct Case {
    const char* label;
    u32 word;
    u32 place_kind;  // the constraint's pin, line or plane bit, 0 none
    s32 axis;        // the hinge's body axis, -1 none
    bool all_axes, limit;
  };
  const Case cases[] = {
      {"mode 0: nothing", 0, 0, -1, false, false},
      {"mode 1 holds the place", 1u << 6, kConstraintPin, -1, false, false},
      {"mode 2 a line along the vector", 2u << 6, kConstraintLine, -1, false, false},
      {"mode 3 a plane across it", 3u << 6, kConstraintPlane, -1, false, false},
      {"mode 4 nothing", 4u << 6, 0, -1, false, false},
      {"mode 8 nothing", 8u << 6, 0, -1, false, false},
      {"axis x", 1u, 0, 0, false, false},
      {"axis y", 2u, 0, 1, false, false},
      {"axis z", 4u, 0, 2, false, false},
      {"x then y: y wins", 3u, 0, 1, false, false},
      {"y then z: z wins", 6u, 0, 2, false, false},
      {"axis x with its limit", 1u | kSpeed, 0, 0, false, true},
      {"all three: the flag, no limit", 7u | kSpeed, 0, -1, true, false},
      {"no axis: no limit either", kSpeed, 0, -1, false, false},
  };
  // Turned about an axis out of every plane so that each of the matrix's nine terms counts.
  const Vector4 turn{0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};
  const Vector4 local{1.0f, -2.0f, 0.5f, 0.0f};
  for (const Case& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Block(3);
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    if (d == nullptr) QT_FAIL(k.label);
    // The agent turned since its start: the drive takes the newer rotation.
    ObjectPlace* place = s.c->place;
    place->rotation = turn;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    b->response_word = k.word;
    b->response[0] = Bits(local.x);
    b->response[1] = Bits(local.y);
    b->response[2] = Bits(local.z);
    b->response[3] = Bits(0.625f);  // the vector's w, which the line keeps
    b->drive_speed = 0.75f;
    FUN_00238aa8(s.t, s.agent->rigid_body);
    const BodyConstraint& c = d->rigid.constraint;
    if ((c.flags & kConstraintPlaceMask) != k.place_kind) QT_FAIL(k.label);
    RotateAndTranslate(place);
    const f32* m = place->matrix.m;
    const Vector4 world{local.x * m[0] + local.y * m[4] + local.z * m[8],
                        local.x * m[1] + local.y * m[5] + local.z * m[9],
                        local.x * m[2] + local.y * m[6] + local.z * m[10], 0.0f};
    const f32 length = 2.2912878f;  // |local|: the turn keeps it
    if (k.place_kind == kConstraintPin && !Near3(c.pin, *RigidBodyPosition(&d->rigid))) QT_FAIL(k.label);
    if (k.place_kind == kConstraintLine &&
        (!Near3(c.line_direction, Vector4{world.x / length, world.y / length, world.z / length, 0.0f}) ||
         c.line_direction.w != 0.625f))
      QT_FAIL(k.label);
    if (k.place_kind == kConstraintPlane && !Near3(c.plane, world)) QT_FAIL(k.label);
    const bool hinge = (c.flags & kConstraintHinge) != 0;
    if (hinge != (k.axis >= 0)) QT_FAIL(k.label);
    if (k.axis >= 0) {
      const f32* u = &c.hinge_body_axis.x;
      for (s32 i = 0; i < 4; ++i) {
        if (u[i] != (i == k.axis || i == 3 ? 1.0f : 0.0f)) QT_FAIL(k.label);  // (axis, 1)
      }
    }
    if (((d->bits & 0x40u) != 0) != k.all_axes) QT_FAIL(k.label);
    const bool limit = (c.flags & kConstraintAngleLimit) != 0;
    if (limit != k.limit || (k.limit && c.limit != 0.75f)) QT_FAIL(k.label);
  }
}

// Each of the block's seven body values reaches its own setter, and a value of 0 none: the record's
// gravity (+164) and size scale (+184) and the dynamic body's damping, drag, friction, restitution
// and its two turning frictions, all left at a mark but the one the set value goes to.
QT_TEST(BodyKinds, EachBodyValueItsSetter) {
  enum Spot : u32 { kGravity, kScale, kDamping, kDrag, kFriction, kRestitution, kSpin, kRolling, kSpots };
  struct Case {
    const char* label;
    u32 offset;  // the block's byte
    u32 spots;   // the marks the value replaces
  };
  const Case cases[] = {
      {"nothing set", ~0u, 0},
      {"+0 the damping", 0, 1u << kDamping},
      {"+12 the gravity scale", 12, 1u << kGravity},
      {"+8 the size scale", 8, 1u << kScale},
      {"+16 the friction", 16, 1u << kFriction},
      {"+24 the restitution", 24, 1u << kRestitution},
      {"+20 both turning frictions", 20, (1u << kSpin) | (1u << kRolling)},
      {"+28 the drag", 28, 1u << kDrag},
  };
  constexpr f32 kMark = 7.0f;
  for (const Case& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Block(5);
    auto [record, d] = RecordWithBody(s, b);
    f32* spots[kSpots] = {&qt::FieldAt<f32>(record, 164), &qt::FieldAt<f32>(record, 184), &d->damping,
                          &d->drag, &d->friction, &d->restitution, &d->spin_friction, &d->rolling_friction};
    for (f32* p : spots) *p = kMark;
    if (k.offset != ~0u) qt::FieldAt<f32>(b, k.offset) = 0.5f;
    FUN_00238aa8(s.t, record);
    for (u32 i = 0; i < kSpots; ++i) {
      if (*spots[i] != ((k.spots >> i) & 1u ? 0.5f : kMark)) QT_FAIL(k.label);
    }
  }
}

// Block +108 bit 8 gives the body the vector (+48, +52, +56, 1) through its slot 17; without it the
// body is given none.
QT_TEST(BodyKinds, BlockVectorToTheBody) {
  const u32 flag_words[] = {1u << 8, (1u << 7) | (1u << 9)};
  for (const u32 flags : flag_words) {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(3), &s.clock, s.agent);
    MotionBlock* b = CurrentBlock(s.t);
    b->flags = flags;
    qt::FieldAt<f32>(b, 48) = 1.5f;
    qt::FieldAt<f32>(b, 52) = -2.0f;
    qt::FieldAt<f32>(b, 56) = 0.25f;
    qt::ClearCalls();
    FUN_00238aa8(s.t, s.agent->rigid_body);
    const bool given = (flags & (1u << 8)) != 0;
    QT_ASSERT_EQ(qt::Calls("BodyTakesVector"), given ? 1u : 0u);
    if (!given) continue;
    QT_EXPECT_EQ(qt::CallArg("BodyTakesVector", 0, 0), GuestAddress(Dynamic(s.agent)));
    const f32 expected[] = {1.5f, -2.0f, 0.25f, 1.0f};
    for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(F(static_cast<u32>(qt::CallArg("BodyTakesVector", 0, 1 + i))), expected[i]);
  }
}

// The block's body flags, each only with its own bit: +92 bit 19 the buoyancy +36 (when above 0),
// bit 16 the body's flag 0x20, bit 17 its flag 0x40.
QT_TEST(BodyKinds, BodyFlagsOnlyWithTheirBits) {
  struct Case {
    const char* label;
    u32 word;
    f32 buoyancy;  // block +36
    f32 expected_buoyancy;
    u32 flags;  // the body's 0x60
  };
  const Case cases[] = {
      {"no bit", 0, 0.75f, -1.0f, 0},
      {"bit 19", 1u << 19, 0.75f, 0.75f, 0},
      {"bit 19, +36 of 0", 1u << 19, 0.0f, -1.0f, 0},
      {"bit 16", 1u << 16, 0.75f, -1.0f, 0x20},
      {"bit 17", 1u << 17, 0.75f, -1.0f, 0x40},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Block(5, k.word);
    b->kind_parameter = k.buoyancy;
    auto [record, d] = RecordWithBody(s, b);
    d->buoyancy = -1.0f;
    FUN_00238aa8(s.t, record);
    if (d->buoyancy != k.expected_buoyancy || (d->rigid.flags & 0x60u) != k.flags) QT_FAIL(k.label);
  }
}

// In the air the body keeps the agent's Z axis, taken from the agent's newer rotation (or its
// matrix, normalised), with its Y axis world up made perpendicular to it.
QT_TEST(BodyKinds, InTheAirKeptUpright) {
  const bool scaled_cases[] = {false, true};
  for (const bool scaled : scaled_cases) {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(2), &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    ObjectPlace* place = s.c->place;
    place->rotation = Vector4{0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    Vector4 z{};
    if (scaled) {
      // The matrix up to date, its Z row twice the unit axis.
      RotateAndTranslate(place);
      z = Vector4{place->matrix.m[8], place->matrix.m[9], place->matrix.m[10], 0.0f};
      for (u32 i = 8; i < 11; ++i) place->matrix.m[i] *= 2.0f;
    }
    s.agent->prototype.flags |= 1u << 14;
    d->rigid.flags &= ~0x1Fu;
    StepTrajectory(s.t, &s.clock, s.agent);
    if (!scaled) {
      RotateAndTranslate(place);
      z = Vector4{place->matrix.m[8], place->matrix.m[9], place->matrix.m[10], 0.0f};
    }
    Matrix4x4 m{};
    Rotate_(&m, &d->rigid.orientation);
    // The body's orientation is the transpose of its matrix: its axes are the columns.
    QT_EXPECT_TRUE(Near3(Vector4{m.m[2], m.m[6], m.m[10], 0.0f}, z));
    const f32 y_dot_z = m.m[1] * z.x + m.m[5] * z.y + m.m[9] * z.z;
    QT_EXPECT_TRUE(y_dot_z < 1e-5f && y_dot_z > -1e-5f);
    QT_EXPECT_TRUE(m.m[5] > 0.0f);
    // The Y axis lies in the plane of world up and Z: no part along their cross product.
    const f32 side = m.m[1] * z.z - m.m[9] * z.x;
    QT_EXPECT_TRUE(side < 1e-5f && side > -1e-5f);
  }
}

// The anchored body keeps its gravity only when the instance's node classes share a bit with the
// word at 0x30A120 (0x9000 once the game has started); otherwise its held flags are cleared.
QT_TEST(BodyKinds, AnchoredKeepsGravityForItsClasses) {
  struct Case {
    const char* label;
    u32 word;     // the word at 0x30A120
    u32 classes;  // the instance's node classes
    bool kept;
  };
  const Case cases[] = {
      {"class bit 12 of 0x9000", 0x9000u, 0x1000u, true},
      {"class bit 15 of 0x9000", 0x9000u, 0x8004u, true},
      {"no shared class", 0x9000u, 0x0010u, false},
      {"the word not yet set", 0u, 0x1000u, false},
  };
  const u32 before = qr::guest::KindMask30A120();
  for (const Case& k : cases) {
    Scene s = NewScene();
    qr::guest::KindMask30A120() = k.word;
    s.c->nodes.classes = k.classes;
    MotionBlock* b = Block(1);
    b->amplitude[0] = 1.0f;  // a gravity scale: the body is given gravity
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    ObjectRigidBody* r = s.agent->rigid_body;
    if (r == nullptr) QT_FAIL(k.label);
    if (((r->flags_f & kBodyGravity) != 0) != k.kept) QT_FAIL(k.label);
  }
  qr::guest::KindMask30A120() = before;
}

// The corner springs take the saved place's axes brought up to date: its newer rotation, rows X,
// Z and Y in that order.
QT_TEST(BodyKinds, CornerSpringsTakeTheSavedNewerRotation) {
  Scene s = NewScene();
  StartTrajectoryBlock(s.t, Block(1), &s.clock, s.agent);
  ObjectPlace* saved = s.agent->saved_place;
  QT_ASSERT_NE(saved, nullptr);
  saved->rotation = Vector4{0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};
  saved->flags = (saved->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  StepTrajectory(s.t, &s.clock, s.agent);
  Matrix4x4 m{};
  Rotate_(&m, &saved->rotation);
  const u32 rows[3] = {0, 2, 1};
  for (u32 i = 0; i < 3; ++i) {
    const f32* r = &m.m[4 * rows[i]];
    QT_EXPECT_TRUE(Near3(s.t->pose.axes[i], Vector4{r[0], r[1], r[2], 0.0f}));
  }
}

// The corner springs' known answers. The anchored body's four springs join the body points
// (+-cx, cy, +-cz) to the saved place's matching points P + sx X + cy Y + sz Z, so at its start
// placement, however turned, the body is pulled nowhere. Raised by h the four pull it down by 4 k h
// (k the stiffness, block +36); moved along x by d they pull it back by 4 g k d (g the horizontal
// gain, block +40); rising at speed v they hold it back by 4 c v (c the damping, block +32).
QT_TEST(BodyKinds, CornerSpringsKnownAnswers) {
  enum Saved : u32 { kUpToDate, kRotationNewer, kTranslationNewer };
  struct Case {
    const char* label;
    Saved saved;
    Vector4 offset;  // the body moved from its start
    f32 rising;      // its upward speed
    Vector4 force;
    bool no_torque;  // the body's points turned with it: a vertical pull turns it too
  };
  const Case cases[] = {
      {"at its start placement: no pull", kUpToDate, {0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}, true},
      {"the saved place's newer rotation", kRotationNewer, {0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}, true},
      {"the saved place's newer translation", kTranslationNewer, {0, 0, 0, 0}, 0.0f, {0, 0, 0, 0}, true},
      {"raised by 0.5", kUpToDate, {0, 0.5f, 0, 0}, 0.0f, {0, -20.0f, 0, 0}, false},
      {"moved 1 along x", kUpToDate, {1.0f, 0, 0, 0}, 0.0f, {-10.0f, 0, 0, 0}, false},
      {"rising at speed 1", kUpToDate, {0, 0, 0, 0}, 1.0f, {0, -2.0f, 0, 0}, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    reinterpret_cast<Vector4*>(s.c->collision.local_box)[1] = Vector4{1.0f, 0.5f, 3.0f, 1.0f};
    ObjectPlace* place = s.c->place;
    place->rotation = Vector4{0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    MotionBlock* b = Block(1);
    b->kind_parameter = 10.0f;  // the stiffness
    b->phase[2] = 0.5f;         // the damping
    b->fade_rate = 0.25f;       // the horizontal gain
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    ObjectPlace* saved = s.agent->saved_place;
    if (d == nullptr || saved == nullptr) QT_FAIL(k.label);
    RotateAndTranslate(saved);
    if (k.saved == kRotationNewer) {
      for (u32 i = 0; i < 11; ++i) saved->matrix.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;  // stale
      saved->flags = (saved->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    }
    if (k.saved == kTranslationNewer) {
      saved->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};  // stale
      saved->flags = (saved->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    Vector4 moved = *RigidBodyPosition(&d->rigid);
    moved.x += k.offset.x;
    moved.y += k.offset.y;
    FUN_00291d08(&d->rigid, &moved);
    const Vector4 v{0.0f, k.rising, 0.0f, 0.0f};
    SetLinearVelocity(&d->rigid, &v);
    d->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    d->rigid.frame_torque = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    StepTrajectory(s.t, &s.clock, s.agent);
    const Vector4& f = d->rigid.frame_force;
    const Vector4& t = d->rigid.frame_torque;
    const f32 e[3] = {f.x - k.force.x, f.y - k.force.y, f.z - k.force.z};
    for (f32 x : e) {
      if (x > 1e-3f || x < -1e-3f) QT_FAIL(k.label);
    }
    if (k.no_torque) {
      const f32 r[3] = {t.x, t.y, t.z};
      for (f32 x : r) {
        if (x > 1e-3f || x < -1e-3f) QT_FAIL(k.label);
      }
    }
  }
}

// The start's inertia: the free body that of a unit box of its mass, whatever the instance's box;
// the sized and anchored bodies that of the instance's box, (1, 2, 2) less (-1, 0, -0.5).
QT_TEST(BodyKinds, StartInertia) {
  struct Case {
    const char* label;
    u32 kind;
    Vector4 extents;
  };
  const Case cases[] = {
      {"free body: a unit box", 2, {1.0f, 1.0f, 1.0f, 0.0f}},
      {"sized body: the instance's box", 3, {2.0f, 2.0f, 2.5f, 0.0f}},
      {"anchored body: the instance's box", 1, {2.0f, 2.0f, 2.5f, 0.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    reinterpret_cast<Vector4*>(s.c->collision.local_box)[0] = Vector4{-1.0f, 0.0f, -0.5f, 1.0f};
    StartTrajectoryBlock(s.t, Block(k.kind), &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    if (d == nullptr) QT_FAIL(k.label);
    RigidBody expected{};
    FUN_002898e8(&expected);
    FUN_00289e88_n32(&expected, 2.0f, k.extents.x, k.extents.y, k.extents.z);
    if (!Near3(d->rigid.inertia, expected.inertia)) QT_FAIL(k.label);
  }
}

// Every start applies the block's body values (here +68, the impact scale); the anchored body's
// start also records the place's rotation, brought up to date from a newer matrix.
QT_TEST(BodyKinds, StartsApplyTheBlockAndRecordTheRotation) {
  const u32 kinds[] = {1, 2, 3};
  const Vector4 turn{0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};
  for (const u32 kind : kinds) {
    Scene s = NewScene();
    ObjectPlace* place = s.c->place;
    place->rotation = turn;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    RotateAndTranslate(place);
    place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};  // stale: the matrix holds the turn
    place->flags |= kPlaceMatrixNewer;
    MotionBlock* b = Block(kind);
    b->impact_scale = 0.5f;
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    QT_EXPECT_EQ(d->rigid.impact_scale, 0.5f);
    if (kind != 1) continue;
    const Vector4& r = s.t->pose.rotation;
    QT_EXPECT_TRUE(Near3(r, turn) && r.w - turn.w < 1e-5f && turn.w - r.w < 1e-5f);
  }
}

// The anchored start sets the body's damping (+0) even when the block's is 0, as the setter marks
// it (record flags bit 13); the other starts leave an unset damping to the body's default.
QT_TEST(BodyKinds, AnchoredStartSetsTheDampingEvenAtZero) {
  const u32 kinds[] = {1, 3};
  for (const u32 kind : kinds) {
    Scene s = NewScene();
    MotionBlock* b = Block(kind);
    b->rate[0] = 0.0f;
    b->rate[1] = 0.1f;  // the spin rate, not the damping
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    ObjectRigidBody* r = s.agent->rigid_body;
    QT_ASSERT_NE(r, nullptr);
    const bool marked = (r->flags_f & (1u << 13)) != 0;
    QT_EXPECT_EQ(marked, kind == 1);
    if (kind == 1) QT_EXPECT_EQ(qt::FieldAt<f32>(r, 168), 0.0f);
    if (kind == 1) QT_EXPECT_EQ(Dynamic(s.agent)->damping, 0.0f);
  }
}

// Turned against its saved place the anchored body is turned back: each corner's spring pulls
// with g k (its place - the corner) across, so that a body yawed by t over an unturned place feels
// no force and a torque about y of size 4 g k sin t (cx^2 + cz^2); a corner (1, 0.5, 3), g 0.25, k
// 10 and a yaw of 1000 units give 4 x 2.5 x 0.095746 x 10.
QT_TEST(BodyKinds, CornerSpringsTurnTheBodyBack) {
  Scene s = NewScene();
  reinterpret_cast<Vector4*>(s.c->collision.local_box)[1] = Vector4{1.0f, 0.5f, 3.0f, 1.0f};
  MotionBlock* b = Block(1);
  b->kind_parameter = 10.0f;
  b->fade_rate = 0.25f;
  StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
  DynamicBody* d = Dynamic(s.agent);
  QT_ASSERT_NE(d, nullptr);
  const s32 yaw = 1000;
  Vector4 q;
  RotationFromYaw(&q, &yaw);
  Matrix4x4 m{};
  Rotate_(&m, &q);
  const Vector4 p = *RigidBodyPosition(&d->rigid);
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  m.m[15] = 1.0f;
  PlaceBodyAtMatrix(&d->rigid, &m);
  FUN_00289368(&d->rigid);  // its matrices brought up to date, as a physics step leaves them
  d->rigid.frame_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  d->rigid.frame_torque = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  StepTrajectory(s.t, &s.clock, s.agent);
  const Vector4& f = d->rigid.frame_force;
  const Vector4& t = d->rigid.frame_torque;
  QT_EXPECT_NEAR(f.x, 0.0f, 1e-3f);
  QT_EXPECT_NEAR(f.y, 0.0f, 1e-3f);
  QT_EXPECT_NEAR(f.z, 0.0f, 1e-3f);
  QT_EXPECT_NEAR(t.x, 0.0f, 1e-3f);
  QT_EXPECT_NEAR(t.z, 0.0f, 1e-3f);
  QT_EXPECT_NEAR(t.y < 0.0f ? -t.y : t.y, 9.5746f, 2e-3f);
}

// The body's turn about an axis of its instance's matrix (identity here): axis 0 or 1 damps the
// momentum along row 0, 2 along row 1, 3 along row 2; other axes and a node without a body nothing.
QT_TEST(BodyKinds, BodyTurnAboutAnAxisByNumber) {
  const struct {
    const char* label;
    u32 axis;
    s32 row;  // the momentum component changed, -1 none
  } cases[] = {{"axis 0", 0, 0}, {"axis 1", 1, 0}, {"axis 2", 2, 1}, {"axis 3", 3, 2}, {"axis 4", 4, -1}};
  for (const auto& k : cases) {
    Scene s = NewScene();
    StartTrajectoryBlock(s.t, Block(2), &s.clock, s.agent);
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    d->rigid.momentum = Vector4{1.0f, 1.0f, 1.0f, 0.0f};
    FUN_00240948_n32(0, s.agent, k.axis, 0.5f);
    const f32 m[3] = {d->rigid.momentum.x, d->rigid.momentum.y, d->rigid.momentum.z};
    for (s32 i = 0; i < 3; ++i) {
      if ((m[i] != 1.0f) != (i == k.row)) QT_FAIL(k.label);
    }
  }
  Scene s = NewScene();
  FUN_00240948_n32(0, s.agent, 0, 0.5f);  // no body: nothing to turn
  QT_EXPECT_EQ(Dynamic(s.agent), nullptr);
}

// A launch whose block asks for levelling (+108 bit 0x400) spins the body about the rows of the
// levelled matrix, whose forward row is the instance's and whose up row is world up made square to
// it, and stores its rotation: an instance rolled a quarter about its forward axis is set upright.
// Without the bit the rolled matrix's row 0 is the spin's axis and the rotation stays.
QT_TEST(BodyKinds, AgentLaunchLevelled) {
  const struct {
    const char* label;
    bool level;
    f32 wx, wy;  // |spin| along x and y
  } cases[] = {{"levelled", true, 2.0f, 0.0f}, {"not levelled", false, 0.0f, 2.0f}};
  const f32 h = 0.70710677f;
  const Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};
  for (const auto& k : cases) {
    Scene s = NewScene();
    ObjectPlace* place = s.c->place;
    place->rotation = Vector4{0.0f, 0.0f, h, h};
    place->flags |= kPlaceRotationNewer;
    MotionBlock* b = Block(2);
    if (k.level) b->flags |= 0x400u;
    LaunchAgent(s.agent, b, &v, 0.0f, 2.0f);
    DynamicBody* d = Dynamic(s.agent);
    QT_ASSERT_NE(d, nullptr);
    const Vector4 w = d->rigid.angular_velocity;
    if (!(__builtin_fabsf(__builtin_fabsf(w.x) - k.wx) < 1e-5f) ||
        !(__builtin_fabsf(__builtin_fabsf(w.y) - k.wy) < 1e-5f) || !(__builtin_fabsf(w.z) < 1e-5f))
      QT_FAIL(k.label);
    SyncPlaceRotation(place);
    const f32 roll = __builtin_fabsf(place->rotation.z);
    if (!(__builtin_fabsf(roll - (k.level ? 0.0f : h)) < 1e-5f)) QT_FAIL(k.label);
  }
}

// A launch tells the instance its own touches (context flag 0x8000) itself, also on a block whose
// start makes no dynamic body (a cycle), and sets no other context flag; it clears the old queued
// record, gives the node its object rigid body and runs the block on a fresh trajectory, the old
// one let go.
QT_TEST(BodyKinds, AgentLaunchOnABlockWithoutABody) {
  Scene s = NewScene();
  s.c->flags &= ~0x8000u;
  const u32 before = s.c->flags;
  s.t->state |= 0x80000000u;  // a mark only the old trajectory carries
  s.agent->queued_motion = GuestAddress(Block(0));  // an old queued record, flagged (bit 18)
  s.agent->prototype.flags |= 1u << 18;
  QT_ASSERT_TRUE(s.agent->rigid_body == nullptr);
  const Vector4 v{1.0f, 0.0f, 0.0f, 1.0f};
  MotionBlock* b = Block(0);
  LaunchAgent(s.agent, b, &v, 0.0f, 0.0f);
  QT_EXPECT_EQ(Dynamic(s.agent), nullptr);
  QT_EXPECT_EQ(s.c->flags ^ before, 0x8000u);
  QT_EXPECT_TRUE(s.agent->rigid_body != nullptr);
  QT_ASSERT_TRUE(s.agent->trajectory != nullptr);
  QT_EXPECT_TRUE(CurrentBlock(s.agent->trajectory) == b);
  QT_EXPECT_EQ(s.agent->trajectory->state & 0x80000000u, 0u);
  QT_EXPECT_EQ(s.agent->queued_motion, GuestAddress(b));
  QT_EXPECT_EQ(s.agent->prototype.flags & (1u << 18), 0u);  // the old record's queue cleared
}

// Levelling keeps the instance's forward row, pitch and all, and stands the up row square to it in
// the plane of world up: an instance looking along (0.8, 0.6, 0) and rolled a quarter ends with that
// forward row, up (-0.6, 0.8, 0) and its right row (0, 0, -1) as the spin's axis.
QT_TEST(BodyKinds, AgentLaunchLevelledKeepsTheForwardRow) {
  Scene s = NewScene();
  ObjectPlace* place = s.c->place;
  RotateAndTranslate(place);
  const f32 rows[3][3] = {{-0.6f, 0.8f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.8f, 0.6f, 0.0f}};
  for (u32 r = 0; r < 3; ++r) {
    for (u32 k = 0; k < 3; ++k) place->matrix.m[4 * r + k] = rows[r][k];
  }
  place->flags = (place->flags & ~kPlaceRotationNewer) | kPlaceMatrixNewer;
  MotionBlock* b = Block(2);
  b->flags |= 0x400u;
  const Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};
  LaunchAgent(s.agent, b, &v, 0.0f, 2.0f);
  DynamicBody* d = Dynamic(s.agent);
  QT_ASSERT_NE(d, nullptr);
  const Vector4 w = d->rigid.angular_velocity;
  QT_EXPECT_NEAR(w.x, 0.0f, 1e-5f);
  QT_EXPECT_NEAR(w.y, 0.0f, 1e-5f);
  QT_EXPECT_NEAR(__builtin_fabsf(w.z), 2.0f, 1e-5f);
  RotateAndTranslate(place);
  const f32 levelled[2][3] = {{-0.6f, 0.8f, 0.0f}, {0.8f, 0.6f, 0.0f}};  // rows 1 and 2
  for (u32 r = 0; r < 2; ++r) {
    for (u32 k = 0; k < 3; ++k) QT_EXPECT_NEAR(place->matrix.m[4 * (r + 1) + k], levelled[r][k], 1e-5f);
  }
  // The first rate alone spins about row 1: the levelled (-0.6, 0.8, 0), else the rolled (0, 0, 1).
  const struct {
    const char* label;
    bool level;
    Vector4 spin;
  } firsts[] = {{"levelled", true, {-1.2f, 1.6f, 0.0f, 0.0f}}, {"not levelled", false, {0.0f, 0.0f, 2.0f, 0.0f}}};
  for (const auto& k : firsts) {
    Scene f = NewScene();
    RotateAndTranslate(f.c->place);
    for (u32 r = 0; r < 3; ++r) {
      for (u32 i = 0; i < 3; ++i) f.c->place->matrix.m[4 * r + i] = rows[r][i];
    }
    f.c->place->flags = (f.c->place->flags & ~kPlaceRotationNewer) | kPlaceMatrixNewer;
    MotionBlock* fb = Block(2);
    if (k.level) fb->flags |= 0x400u;
    LaunchAgent(f.agent, fb, &v, 2.0f, 0.0f);
    DynamicBody* fd = Dynamic(f.agent);
    QT_ASSERT_NE(fd, nullptr);
    const Vector4 got = fd->rigid.angular_velocity;
    if (!(__builtin_fabsf(got.x - k.spin.x) < 1e-5f) || !(__builtin_fabsf(got.y - k.spin.y) < 1e-5f) ||
        !(__builtin_fabsf(got.z - k.spin.z) < 1e-5f))
      QT_FAIL(k.label);
  }
}
