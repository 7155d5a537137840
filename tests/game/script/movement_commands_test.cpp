// The movement and steering commands on a kit agent: rate moves along its own axes by the frame
// time, the strafe toward a designated point (its stop distance, its limit along the spawn X axis,
// no move without a step-time stamp), the move toward a designator, the character analog value
// clamped and the trajectory's amplitudes and phases under the agent check.
#include "game/agents/focus.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/script/commands/state_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u32 kFocusPoint = 252;

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceContext* context;
  TimeClock clock;
};

// The agent at (x, y, z) facing +z; its last update 900 ticks (0.1 s) before the clock's time.
Scene Make(f32 x, f32 y, f32 z) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.context = s.agent->prototype.base.owner;
  qt::SetPlacePosition(s.context, x, y, z);
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  s.clock.time = 10900;
  s.agent->prototype.base.stamp = 10000;
  return s;
}

u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }
u32 Speed(f32 v) {
  TaggedValue t = 0;
  InitTaggedFloat(&t, v);
  return t;
}
template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  qt::RunFactoryCommand(s.runner, id, words, N, &s.clock);
}
bool Moved(const Scene& s) { return (s.context->flags & kContextOnMovedList) != 0; }
Vector4 Here(const Scene& s) { return FUN_0019ab68(s.context->place)->position; }
Vector4 Forward(const Scene& s) {
  RotateAndTranslate(s.context->place);
  const f32* m = s.context->place->matrix.m;
  return Vector4{m[8], m[9], m[10], m[11]};
}

}  // namespace

QT_TEST(MovementCommands, RateMovesAlongTheAgentsOwnAxes) {
  Scene s = Make(1.0f, 0.0f, 0.0f);
  qr::guest::FrameSeconds() = 0.02f;
  Run(s, 14, {{12, Speed(2.0f)}});
  QT_EXPECT_NEAR(Here(s).z, 0.04f, 1e-7f);
  QT_EXPECT_EQ(Here(s).x, 1.0f);
  QT_EXPECT_TRUE(Moved(s));
  // Turned a quarter about Y, forward is +x.
  Scene t = Make(0.0f, 0.0f, 0.0f);
  s32 quarter = 16384;
  RotationFromYaw(&t.context->place->rotation, &quarter);
  t.context->place->flags |= kPlaceRotationNewer;
  Run(t, 14, {{12, Speed(2.0f)}});
  const f32 x = Here(t).x;
  QT_EXPECT_NEAR(x > 0.0f ? x : -x, 0.04f, 1e-6f);
  QT_EXPECT_NEAR(Here(t).z, 0.0f, 1e-6f);
  Scene u = Make(0.0f, 0.0f, 0.0f);
  Run(u, 16, {{12, Speed(3.0f)}});
  Run(u, 17, {{12, Speed(3.0f)}});
  QT_EXPECT_NEAR(Here(u).x, 0.0f, 1e-7f);
  Scene v = Make(0.0f, 0.0f, 0.0f);
  Run(v, 15, {{12, Speed(3.0f)}});  // backwards: nothing
  qr::guest::FrameSeconds() = 0.0f;  // a move within 5e-5: off the moved list
  Run(v, 14, {{12, Speed(3.0f)}});
  QT_EXPECT_FALSE(Moved(v));
  v.agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  Run(v, 61, {{12, 0}});
  QT_EXPECT_EQ(v.agent->mover->velocity.x, 0.0f);  // the mover stopped
  QT_EXPECT_EQ(v.agent->mover->velocity.z, 0.0f);
}

// Mode 0: |D| is the cube of the distance, so the agent stops within about 0.464 of the point.
QT_TEST(MovementCommands, StrafeTowardsTheFocusPoint) {
  struct Case {
    const char* label;
    f32 distance;
    bool steps;
  };
  const Case cases[] = {{"0.46 away ends", 0.46f, false}, {"0.47 away steps", 0.47f, true}};
  for (const Case& k : cases) {
    Scene s = Make(0.0f, 0.0f, 0.0f);
    SetFocusPoint(s.agent, Vector4{k.distance, 0.0f, 0.0f, 1.0f});
    Run(s, 150, {{12, kFocusPoint}, {16, Fw(1.0f)}, {20, 0}});
    if (Moved(s) != k.steps) QT_FAIL(k.label);
    if (k.steps && !(Here(s).x > 0.09f && Here(s).x < 0.11f)) QT_FAIL(k.label);  // 0.1 s at 1
  }
  Scene s = Make(0.0f, 0.0f, 0.0f);
  s.agent->prototype.base.stamp = 0;  // no step time: no move
  SetFocusPoint(s.agent, Vector4{5.0f, 0.0f, 0.0f, 1.0f});
  Run(s, 150, {{12, kFocusPoint | 1u << 12}, {16, Fw(1.0f)}, {20, 0}});
  QT_EXPECT_EQ(Here(s).x, 0.0f);  // bit 12 still faces the point, about the vertical
  const Vector4 f = Forward(s);
  QT_EXPECT_NEAR(f.x, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(f.z, 0.0f, 1e-5f);
}

// Mode 1: along the spawn rotation's X axis from the spawn point, within the limit.
QT_TEST(MovementCommands, StrafeLimitAlongTheSpawnAxis) {
  Scene s = Make(1.95f, 0.0f, 0.0f);
  s.agent->prototype.current_placement->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  s.agent->prototype.current_placement->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  SetFocusPoint(s.agent, Vector4{10.0f, 0.0f, 3.0f, 1.0f});
  Run(s, 150, {{12, kFocusPoint | 1u << 8}, {16, Fw(1.0f)}, {20, Fw(2.0f)}});
  QT_EXPECT_FALSE(Moved(s));  // 1.95 + 0.1 = 2.05 from the spawn point: refused
  QT_EXPECT_EQ(Here(s).x, 1.95f);
  Run(s, 150, {{12, kFocusPoint | 1u << 8}, {16, Fw(0.4f)}, {20, Fw(2.0f)}});
  QT_EXPECT_NEAR(Here(s).x, 1.99f, 1e-5f);  // along X only
  QT_EXPECT_EQ(Here(s).z, 0.0f);
}

QT_TEST(MovementCommands, MoveTowardsDesignator) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  StoreFocusPosition(s.agent, Vector4{0.0f, 3.0f, 4.0f, 1.0f});
  Run(s, 153, {{12, 246}, {20, Fw(5.0f)}});  // 0.5 along the unit direction
  QT_EXPECT_NEAR(Here(s).y, 0.3f, 1e-6f);
  QT_EXPECT_NEAR(Here(s).z, 0.4f, 1e-6f);
  const Vector4 f = Forward(s);  // faces the point, pitch included
  QT_EXPECT_NEAR(f.y, 0.6f, 1e-5f);
  QT_EXPECT_NEAR(f.z, 0.8f, 1e-5f);
  Scene t = Make(1.0f, 0.0f, 0.0f);
  t.agent->prototype.base.stamp = 0;
  Run(t, 153, {{12, 246}, {20, Fw(5.0f)}});
  QT_EXPECT_EQ(Here(t).x, 1.0f);  // turned toward the point, not moved
  QT_EXPECT_EQ(Here(t).z, 0.0f);
  // An unresolved designator heads for the origin; a removed reference 1 is cleared on the way.
  Scene u = Make(0.0f, 0.0f, 2.0f);
  Scene gone = Make(9.0f, 9.0f, 9.0f);
  gone.context->flags |= kContextDormant;
  u.agent->agent_ref1 = gone.context;
  Run(u, 153, {{12, 248}, {20, Fw(5.0f)}});
  QT_EXPECT_EQ(u.agent->agent_ref1, nullptr);
  QT_EXPECT_NEAR(Here(u).z, 1.5f, 1e-6f);
}

QT_TEST(MovementCommands, CharacterAnalogClamped) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  Run(s, 139, {{12, Fw(0.5f)}});  // no Agent record: nothing
  u8* record = qt::KitAgentRecord(s.agent);
  auto* presence = static_cast<f32*>(MemoryAllocate(16));
  memset(presence, 0, 16);
  *reinterpret_cast<u32*>(record + 16) = GuestAddress(presence);
  Run(s, 140, {{12, Fw(0.7f)}});
  Run(s, 140, {{12, Fw(0.7f)}});
  QT_EXPECT_EQ(presence[2], 1.0f);
  Run(s, 139, {{12, Fw(-3.0f)}});
  QT_EXPECT_EQ(presence[2], -1.0f);
}

QT_TEST(MovementCommands, TrajectoryCycleWords) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  auto* trajectory = static_cast<u8*>(MemoryAllocate(272));
  memset(trajectory, 0, 272);
  s.agent->trajectory = reinterpret_cast<Trajectory*>(trajectory);
  s32* phase = reinterpret_cast<s32*>(trajectory + 240);
  f32* amplitude = reinterpret_cast<f32*>(trajectory + 252);
  phase[1] = 16384;
  Run(s, 152, {{16, Speed(90.0f)}, {24, 2}});
  QT_EXPECT_EQ(phase[1], 32767);  // rounding toward zero
  Run(s, 148, {{12, Speed(0.5f)}, {20, Speed(2.0f)}, {24, 5}});
  QT_EXPECT_EQ(amplitude[0], 0.5f);
  QT_EXPECT_EQ(amplitude[1], 0.0f);
  QT_EXPECT_EQ(amplitude[2], 2.0f);
  qt::SetReturn("AgentMayAct", 0);  // the agent check says no
  Run(s, 148, {{12, Speed(0.25f)}, {24, 1}});
  QT_EXPECT_EQ(amplitude[0], 0.5f);
}
