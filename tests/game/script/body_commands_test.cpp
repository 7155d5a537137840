// The collision and physics-body commands on a kit agent: the rigid-body record made, kept, tuned
// and destroyed by SetCollisions (modes, the bits of steps 6-11 before a destruction, tuning value
// 2's two paths, the box radii), the logical radius, the guarded operations, the magnet settings
// and the magnet's pull, the queued motion records and the small node fields; and their parsers.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/script/commands/body_commands.h"

#include "game/agents/agent_body.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u32 kBodyGiven = 1u << 8;
constexpr u32 kColliderGiven = 1u << 9;
constexpr u8 kWord = 4;
constexpr u16 kKey = kTokenDesignatorKey;

u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }
f32 BodyFloat(const ObjectRigidBody* b, u32 offset) {
  return *GuestPointer<f32>(GuestAddress(b) + offset);
}

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceContext* context;
};
Scene Make() {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.context = s.agent->prototype.base.owner;
  return s;
}
template <u32 N>
u32 Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  return qt::RunFactoryCommand(s.runner, id, words, N);
}
u32 Run(Scene& s, u32 id) { return qt::RunFactoryCommand(s.runner, id, nullptr, 0); }
// The instance box (min, max) of the context.
void SetBox(Scene& s, const Vector4& min, const Vector4& max) {
  *GuestPointer<Vector4>(GuestAddress(s.context) + 64) = min;
  *GuestPointer<Vector4>(GuestAddress(s.context) + 80) = max;
}
DynamicBody* GiveDynamicBody(ObjectRigidBody* body) {
  auto* d = static_cast<DynamicBody*>(MemoryAllocate(sizeof(SizedBody)));
  memset(d, 0, sizeof(SizedBody));
  body->dynamic_body = GuestAddress(d);
  return d;
}

}  // namespace

QT_TEST(BodyCommands, SetCollisionsModes) {
  Scene s = Make();
  Run(s, 44, {{32, kBodyGiven | 1u}});
  ObjectRigidBody* body = s.agent->rigid_body;
  QT_ASSERT_TRUE(body != nullptr);
  QT_EXPECT_EQ(body->flags_f & 0xFFu, 1u);
  QT_EXPECT_EQ(body->owner_node, GuestAddress(s.agent));
  QT_EXPECT_EQ(body->flags_low, 0xFFFFFFFFu);
  QT_EXPECT_EQ(body->first_index, 0xFFFFu);
  QT_EXPECT_EQ(body->second_index, 255u);
  QT_EXPECT_EQ(body->flags_g & 0x7800u, 0x7800u);
  // Body mode 9 on a body that exists: its mode stays; collider mode 9 is applied.
  Run(s, 44, {{32, kBodyGiven | kColliderGiven | 9u | (9u << 4)}});
  QT_EXPECT_TRUE(s.agent->rigid_body == body);
  QT_EXPECT_EQ(body->flags_f & 0xFFu, 0x91u);
  // Both modes 0, both given: no body left.
  Run(s, 44, {{32, kBodyGiven | kColliderGiven}});
  QT_EXPECT_TRUE(s.agent->rigid_body == nullptr);
  // No body and no mode that makes one: only the radius.
  Scene t = Make();
  Run(t, 44, {{32, (1u << 10) | kColliderGiven}, {36, Fw(3.0f)}});
  QT_EXPECT_TRUE(t.agent->rigid_body == nullptr);
  QT_EXPECT_EQ(t.agent->radius, 3.0f);
}

// A body with both modes 0 (as GetOrCreateBody makes it) gets steps 6-11 and is then destroyed.
QT_TEST(BodyCommands, SetCollisionsDestroysAModelessBodyAfterItsBits) {
  Scene s = Make();
  ObjectRigidBody* body = GetOrCreateBody(s.agent);
  QT_ASSERT_TRUE(body != nullptr);
  s.agent->prototype.flags |= kAgentGravity;
  Run(s, 44, {{32, (1u << 31) | (1u << 25) | (1u << 29)}, {64, Fw(2.0f)}});
  QT_EXPECT_TRUE(s.agent->rigid_body == nullptr);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentGravity, 0u);  // the gravity step ran first
}

QT_TEST(BodyCommands, SetCollisionsTuning) {
  struct Row {
    const char* label;
    u32 setup;
    f32 value2;
    u32 control_bit;  // 0x2000000 expected or not
  };
  static const Row kRows[] = {
      {"bit 24 clear, -1.0", 0, -1.0f, 0x2000000u},
      {"bit 24 clear, 0.0", 0, 0.0f, 0},
      {"bit 24 set, -1.0", 1u << 24, -1.0f, 0},
  };
  for (const Row& r : kRows) {
    Scene s = Make();
    Run(s, 44, {{32, kBodyGiven | 1u | r.setup}, {44, Fw(r.value2)}});
    if ((s.agent->rigid_body->flags_g & 0x2000000u) != r.control_bit) QT_FAIL(r.label);
  }
  // Tuning value 2 forwards tuning value 1's number; 1, 3 and 4 reach the dynamic body.
  Scene s = Make();
  Run(s, 44, {{32, kBodyGiven | 1u}});
  DynamicBody* d = GiveDynamicBody(s.agent->rigid_body);
  Run(s, 44,
      {{32, (1u << 13) | (1u << 24) | (1u << 14) | (1u << 15) | (1u << 23) | (3u << 17)},
       {40, Fw(0.25f)},
       {44, Fw(7.0f)},
       {48, Fw(0.5f)},
       {52, Fw(0.75f)},
       {60, Fw(2.0f)}});
  ObjectRigidBody* body = s.agent->rigid_body;
  QT_EXPECT_EQ(BodyFloat(body, 172), 7.0f);
  QT_EXPECT_EQ(d->drag, 0.25f);
  QT_EXPECT_EQ(d->damping, 0.25f);
  QT_EXPECT_EQ(d->friction, 0.5f);
  QT_EXPECT_EQ(d->restitution, 0.75f);
  QT_EXPECT_EQ(d->spin_friction, 2.0f);
  QT_EXPECT_EQ(d->rolling_friction, 2.0f);
  QT_EXPECT_EQ(body->flags_f & 0x4000E000u, 0x4000E000u);
  QT_EXPECT_EQ(body->flags_f & 0x300u, 0u);  // bits 17-18 go to bits 8-9 only without one
}

QT_TEST(BodyCommands, SetCollisionsRadiusFromTheBox) {
  struct Row {
    const char* label;
    u32 setup;
    Vector4 max;
    f32 radius, own64;
  };
  static const Row kRows[] = {
      {"52 and 199: largest extent, +64 kept", (1u << 27) | (1u << 28), {2, 6, 4, 1}, 3.0f, 9.0f},
      {"199: half height, wider over it", 1u << 28, {2, 6, 4, 1}, 3.0f, 2.0f / 3.0f},
      {"199 on a flat box: 0, +64 kept", 1u << 28, {2, 0, 4, 1}, 0.0f, 9.0f},
  };
  for (const Row& r : kRows) {
    Scene s = Make();
    SetBox(s, Vector4{0, 0, 0, 1}, r.max);
    const qt::CommandWord words[] = {{32, r.setup}, {64, Fw(9.0f)}};
    ScriptCommand* command = qt::NewFactoryCommand(44, words, 2);
    qt::ExecuteCommand(command, s.runner);
    const f32 own64 = *GuestPointer<f32>(GuestAddress(command) + 64);
    qt::DestroyFactoryCommand(command);
    if (s.agent->radius != r.radius || qt::UlpDistance(own64, r.own64) > 1) QT_FAIL(r.label);
  }
}

// The radius record is rewritten from the box before the agent check stops the command.
QT_TEST(BodyCommands, SetLogicalRadius) {
  Scene s = Make();
  SetBox(s, Vector4{0, 0, 0, 1}, Vector4{2, 8, 4, 1});
  qt::SetReturn("AgentMayAct", 0);
  s.agent->radius = 5.0f;
  const qt::CommandWord words[] = {{12, 1u}, {16, Fw(1.0f)}};
  ScriptCommand* command = qt::NewFactoryCommand(40, words, 2);
  qt::ExecuteCommand(command, s.runner);
  QT_EXPECT_EQ(*GuestPointer<f32>(GuestAddress(command) + 16), 4.0f);
  QT_EXPECT_EQ(s.agent->radius, 5.0f);
  qt::DestroyFactoryCommand(command);
  qt::SetReturn("AgentMayAct", 1);
  Run(s, 40, {{12, 1u}, {16, Fw(1.0f)}});
  QT_EXPECT_EQ(s.agent->radius, 4.0f);
  Run(s, 40, {{12, 0u}, {16, Fw(1.5f)}});
  QT_EXPECT_EQ(s.agent->radius, 1.5f);
}

QT_TEST(BodyCommands, GuardedOperationsAndMagnet) {
  Scene s = Make();
  Run(s, 127, {{12, Fw(2.0f)}});
  Run(s, 128);
  QT_EXPECT_TRUE(s.agent->rigid_body == nullptr);  // no body yet: nothing to reset
  Run(s, 130, {{12, Fw(1.5f)}, {16, Fw(4.0f)}, {20, 1u}, {24, 2u}});
  ObjectRigidBody* body = s.agent->rigid_body;
  QT_ASSERT_TRUE(body != nullptr);
  QT_EXPECT_EQ((body->flags_g >> 6) & 15u, 2u | (1u << 2));
  QT_EXPECT_EQ(BodyFloat(body, 156), 4.0f);
  Run(s, 127, {{12, Fw(2.0f)}});
  QT_EXPECT_EQ(BodyFloat(body, 164), 2.0f);
  QT_EXPECT_EQ(body->flags_f & kBodyGravity, kBodyGravity);
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentGravity, kAgentGravity);
  Run(s, 127, {{12, 0u}});
  QT_EXPECT_EQ(s.agent->prototype.flags & kAgentGravity, 0u);
  Run(s, 128);
  QT_EXPECT_EQ(body->flags_g & (1u << 10), 1u << 10);  // the reset suspends it
  Run(s, 129);
  Run(s, 84);
  QT_EXPECT_EQ(qt::Calls("AgentMotionStopped"), 1u);
  QT_EXPECT_EQ(body->flags_g & (1u << 10), 0u);  // activated
  qt::SetReturn("AgentMayAct", 0);
  body->flags_g |= 1u << 10;
  Run(s, 129);
  Run(s, 84);
  QT_EXPECT_EQ(qt::Calls("AgentMotionStopped"), 1u);
  QT_EXPECT_EQ(body->flags_g & (1u << 10), 1u << 10);

  // The pull on a point 3 to the right of the magnet: kinds 0 and 3 pull by the strength, 1 and 2
  // not at all; direction 2 gives none.
  struct Row {
    u32 kind, direction;
    f32 x;
  };
  static const Row kRows[] = {{0, 0, 4.0f}, {3, 0, 4.0f}, {1, 0, 0.0f}, {2, 0, 0.0f}, {0, 2, 0.0f}};
  qt::SetReturn("AgentMayAct", 1);
  for (const Row& r : kRows) {
    Run(s, 130, {{16, Fw(4.0f)}, {20, r.direction}, {24, r.kind}});
    const Vector4 point{3.0f, 0.0f, 0.0f, 1.0f};
    Vector4 pull{9, 9, 9, 9};
    MagnetPull(body, &point, &pull);
    QT_EXPECT_NEAR(pull.x, r.x, 1e-5f);
    QT_EXPECT_EQ(pull.w, 1.0f);
  }
}

QT_TEST(BodyCommands, MotionRecords) {
  Scene s = Make();
  // Never handed a record: nothing, not even the node bit.
  Run(s, 120);
  QT_EXPECT_TRUE(s.agent->trajectory == nullptr || CurrentBlock(s.agent->trajectory) == nullptr);
  QT_EXPECT_EQ(s.agent->prototype.flags & (1u << 9), 0u);
  Run(s, 159);
  Run(s, 161);
  QT_EXPECT_EQ(s.agent->queued_motion, 0u);
  // A SetContactSpringy record queued first stays; AttachMotionBlock writes its value into it.
  ScriptCommand* springy_command = qt::NewFactoryCommand(82, nullptr, 0);
  qt::ExecuteCommand(springy_command, s.runner);
  auto* springy = GuestPointer<u8>(GuestAddress(springy_command) + 12);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 132), GuestAddress(s.agent));
  Run(s, 158, {{12, 77u}});
  QT_EXPECT_EQ(s.agent->queued_motion, GuestAddress(springy));
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 120), 77u);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 108), 1u << 16);
  Run(s, 160);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 108), 0u);
  Run(s, 161);
  Run(s, 159);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 108), 0u);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(springy + 120), 0u);
  Run(s, 120);
  QT_ASSERT_TRUE(s.agent->trajectory != nullptr);
  QT_EXPECT_EQ(GuestAddress(CurrentBlock(s.agent->trajectory)), GuestAddress(springy));
  QT_EXPECT_EQ(s.agent->prototype.flags & (1u << 9), 1u << 9);
  s.agent->queued_motion = 0;
  qt::DestroyFactoryCommand(springy_command);
  // Without a queued record, AttachMotionBlock with value 0 queues its own and writes nothing.
  Scene t = Make();
  const qt::CommandWord zero[] = {{12, 0u}};
  ScriptCommand* block = qt::NewFactoryCommand(158, zero, 1);
  qt::ExecuteCommand(block, t.runner);
  QT_EXPECT_EQ(t.agent->queued_motion, GuestAddress(block) + 16);
  QT_EXPECT_EQ(t.context->flags & (1u << 15), 1u << 15);
  QT_EXPECT_EQ(*GuestPointer<u32>(GuestAddress(block) + 16 + 108), 0u);
  t.agent->queued_motion = 0;
  qt::DestroyFactoryCommand(block);
}

QT_TEST(BodyCommands, NodeFields) {
  Scene s = Make();
  s.agent->sense_word = 0xFFFFFFFFu;
  Run(s, 119);
  QT_EXPECT_EQ(s.agent->sense_word, 0xFFFFFF00u);
  // 0xFFFF with the flag clear: bit 8 cleared, the value bits kept.
  Run(s, 156, {{12, 0xFFFFu}});
  QT_EXPECT_EQ(s.agent->sense_word, 0xFFFFFE00u);
  // A value sets bit 8 even with the flag cleared (keyword 1).
  const u32 word = Run(s, 156, {{12, 0x0005u}});
  QT_EXPECT_EQ(word, 0x10005u);
  QT_EXPECT_EQ((s.agent->sense_word >> 10) & 0xFFFFu, 5u);
  QT_EXPECT_EQ(s.agent->sense_word & (1u << 8), 1u << 8);
  TaggedValue group = 0;
  InitTaggedInt(&group, 0x1203);
  Run(s, 208, {{12, group}});
  QT_EXPECT_EQ(s.agent->prototype.byte_8c, 3u);
}

QT_TEST(BodyCommands, Parsers) {
  const qt::ParsedWordCase cases[] = {
      {"44 body mode 49",
       &Cmd44_SetCollisions_ParseTokens,
       {{102, 0, 0, 49}},
       1,
       32,
       9u | kBodyGiven},
      {"44 collider mode 59 is no mode",
       &Cmd44_SetCollisions_ParseTokens,
       {{103, 0, 0, 59}},
       1,
       32,
       0},
      {"44 collider 141",
       &Cmd44_SetCollisions_ParseTokens,
       {{103, 0, 0, 141}},
       1,
       32,
       0x60u | kColliderGiven},
      {"44 tag 143 then an unknown keyword: bit 24 kept",
       &Cmd44_SetCollisions_ParseTokens,
       {{143, 0, 0, Fw(3.0f)}, {kKey, kWord, 0, 999}},
       2,
       32,
       1u << 24},
      {"44 ... and -1.0 at +44",
       &Cmd44_SetCollisions_ParseTokens,
       {{143, 0, 0, Fw(3.0f)}, {kKey, kWord, 0, 999}},
       2,
       44,
       Fw(-1.0f)},
      {"44 keywords 52 and 199, 64 over 63",
       &Cmd44_SetCollisions_ParseTokens,
       {{kKey, kWord, 0, 52}, {kKey, kWord, 0, 199}, {kKey, kWord, 0, 64}},
       3,
       32,
       (1u << 27) | (1u << 28) | (2u << 17)},
      {"44 keyword 209",
       &Cmd44_SetCollisions_ParseTokens,
       {{kKey, kWord, 0, 209}},
       1,
       32,
       1u << 31},
      {"44 tag 240", &Cmd44_SetCollisions_ParseTokens, {{240, 0, 0, Fw(2.0f)}}, 1, 68, Fw(2.0f)},
      {"44 cosine of 0 degrees",
       &Cmd44_SetCollisions_ParseTokens,
       {{135, 0, 0, 0}},
       1,
       56,
       Fw(1.0f)},
      {"40 keyword 52", &Cmd40_SetLogicalRadius_ParseTokens, {{kKey, kWord, 0, 52}}, 1, 12, 1u},
      {"198 z", &Cmd198_SetCollisionBoxSize_ParseTokens, {{232, 0, 0, 7}}, 1, 20, 7u},
      {"167 id, all, hull",
       &Cmd167_SetSurface_ParseTokens,
       {{69, 0, 0, 0x12345}, {kKey, kWord, 0, 62}, {258, 0, 0, 0x103}},
       3,
       12,
       0x2345u | (1u << 16) | (3u << 17)},
      {"130 direction 1, kind 2",
       &Cmd130_SetPhysicsSizes_ParseTokens,
       {{kKey, kWord, 0, 170}, {kKey, kWord, 0, 167}},
       2,
       20,
       1u},
      {"156 value, flag cleared",
       &Cmd156_SetNode150Fields_ParseTokens,
       {{109, 0, 0, 0x70009}, {kKey, kWord, 0, 1}},
       2,
       12,
       9u},
      {"82 marks the springy record", &Cmd82_SetContactSpringy_ParseTokens, {}, 0, 120, 1u << 14},
  };
  for (const qt::ParsedWordCase& c : cases) {
    if (qt::ParsedWord(c.parse, c.tokens, c.count, 160, c.offset) != c.expected) QT_FAIL(c.label);
  }
}
