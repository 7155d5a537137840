// The collider-motion, launch and impulse commands on kit agents: the mover's previous velocity
// keeps the old current one, the ballistic launches (their degenerate flights and the relative
// height to a lower target), impulses on the agent and on the originator, the magnet pull on an
// agent's first frame, and the launch parsers.
#include "game/agents/agent_body.h"
#include "game/agents/focus.h"
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/body_commands.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u8 kWord = 4;
constexpr u16 kKey = kTokenDesignatorKey;

u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceContext* context;
};
Scene Make(bool body = true) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.context = s.agent->prototype.base.owner;
  if (body) GetOrCreateBody(s.agent);
  return s;
}
Vector4* Velocity(Scene& s) { return GuestPointer<Vector4>(GuestAddress(s.agent->mover) + 32); }
template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N], TimeClock* clock = nullptr) {
  qt::RunFactoryCommand(s.runner, id, words, N, clock);
}
bool Same(const Vector4& a, const Vector4& b) {
  return Fw(a.x) == Fw(b.x) && Fw(a.y) == Fw(b.y) && Fw(a.z) == Fw(b.z) && Fw(a.w) == Fw(b.w);
}

}  // namespace

QT_TEST(LaunchCommands, MoverKeepsThePreviousVelocity) {
  const Vector4 old{1.0f, 2.0f, 3.0f, 0.0f};
  struct Row {
    const char* label;
    u32 id;
    u32 offset, bits;
  };
  static const Row kRows[] = {
      {"70 with a velocity takes zero", 70, 12, 1u},
      {"72 without time, height or velocity", 72, 32, 0u},
  };
  for (const Row& r : kRows) {
    Scene s = Make();
    Velocity(s)[0] = old;
    const qt::CommandWord words[] = {{r.offset, r.bits}, {16, Fw(5.0f)}};
    qt::RunFactoryCommand(s.runner, r.id, words, 2);
    if (!Same(Velocity(s)[0], Vector4{0, 0, 0, 0}) || !Same(Velocity(s)[1], old)) QT_FAIL(r.label);
    if ((s.agent->rigid_body->flags_f & kBodyColliderMotion) == 0) QT_FAIL(r.label);
  }
  // Without a body nothing moves.
  Scene bare = Make(false);
  Velocity(bare)[0] = old;
  Run(bare, 70, {{12, 1u}});
  QT_EXPECT_TRUE(Same(Velocity(bare)[0], old));
  Scene s = Make();
  s.agent->rigid_body->flags_f |= kBodyColliderMotion | kBodyColliderMotionKeep;
  Run(s, 71, {{12, 0u}});
  QT_EXPECT_EQ(s.agent->rigid_body->flags_f & (3u << 24), 0u);
}

QT_TEST(LaunchCommands, BallisticVelocities) {
  const Vector4 from{0.0f, 0.0f, 0.0f, 1.0f};
  struct Row {
    const char* label;
    bool by_time;
    Vector4 to;
    f32 g, value;
    Vector4 expected;
  };
  const f32 inf = __builtin_inff();
  static const Row kRows[] = {
      {"time, straight up: no horizontal speed", true, {3e-5f, 10, 0, 7}, 10, 1, {0, 15, 0, 1}},
      {"time, across", true, {4, 0, 0, 7}, 10, 2, {2, 10, 0, 7}},
      {"time 0", true, {4, 0, 0, 7}, 10, 0, {0, 0, 0, 1}},
      {"time infinite", true, {4, 0, 0, 7}, 10, inf, {0, 0, 0, 1}},
      {"height, straight up", false, {0, 5, 0, 1}, 10, 5, {0, 10, 0, 1}},
      {"height, no gravity", false, {4, 0, 0, 1}, 0, 5, {0, 0, 0, 1}},
  };
  for (const Row& r : kRows) {
    Vector4 v{9, 9, 9, 9};
    if (r.by_time) {
      LaunchByTime(&from, &r.to, &v, r.g, r.value);
    } else {
      LaunchByHeight(&from, &r.to, &v, r.g, r.value);
    }
    if (qt::UlpDistance(v.x, r.expected.x) > 2 || qt::UlpDistance(v.y, r.expected.y) > 2 ||
        qt::UlpDistance(v.z, r.expected.z) > 2 || v.w != r.expected.w) {
      QT_FAIL(r.label);
    }
  }
  // Across by height: up at sqrt(2 g h), down the same, over 2 sqrt(2 h / g).
  Vector4 v{};
  const Vector4 to{4.0f, 0.0f, 0.0f, 1.0f};
  LaunchByHeight(&from, &to, &v, 10.0f, 5.0f);
  QT_EXPECT_NEAR(v.x, 2.0f, 1e-5f);
  QT_EXPECT_NEAR(v.y, 10.0f, 1e-5f);
}

// A relative-height launch to a lower target adds minus zero: the same velocity as a plain one.
QT_TEST(LaunchCommands, RelativeHeightToALowerTarget) {
  const Vector4 target{4.0f, -3.0f, 0.0f, 1.0f};
  Vector4 seen[2];
  for (u32 relative = 0; relative < 2; ++relative) {
    Scene s = Make();
    *GuestPointer<f32>(GuestAddress(s.agent->rigid_body) + 164) = 10.0f;
    StoreFocusPosition(s.agent, target);  // named by point selector 246 of the agent itself
    Run(s, 72,
        {{32, (1u << 29) | (246u << 12) | (255u << 4)}, {36, relative != 0 ? 8u : 0u}, {68, Fw(5.0f)}});
    seen[relative] = Velocity(s)[0];
  }
  QT_EXPECT_TRUE(Same(seen[0], seen[1]));
  QT_EXPECT_GT(seen[0].x, 0.0f);
}

QT_TEST(LaunchCommands, ImpulseTargets) {
  // Code 255 with keyword 133: the originator, at its position, the impulse turned by the agent's
  // own place (a quarter turn about y). Both records in contact mode 1: the impulse goes into the
  // movers' velocities.
  Scene s = Make();
  Scene other = Make();
  s32 quarter = 16384;
  RotationFromYaw(&s.context->place->rotation, &quarter);
  s.context->place->flags |= kPlaceRotationNewer;
  s.runner->argument = other.context;
  s.agent->rigid_body->flags_f |= 1u;
  other.agent->rigid_body->flags_f |= 1u;
  const Vector4 still{0.0f, 0.0f, 0.0f, 1.0f};
  Velocity(s)[0] = still;
  Velocity(other)[0] = still;
  qt::ClearCalls();
  auto* queued = qt::NewRecord<MotionBlock>();
  other.agent->queued_motion = GuestAddress(queued);
  Run(s, 76, {{12, 255u | (1u << 10) | (1u << 12)}, {16, Fw(0.0f)}, {24, Fw(2.0f)}});
  const Vector4 pushed = Velocity(other)[0];
  QT_EXPECT_NEAR(pushed.x > 0.0f ? pushed.x : -pushed.x, 2.0f, 1e-5f);
  QT_EXPECT_NEAR(pushed.z, 0.0f, 1e-5f);
  QT_EXPECT_TRUE(Same(Velocity(s)[0], still));
  QT_ASSERT_TRUE(other.agent->trajectory != nullptr);  // the target's queued motion started
  QT_EXPECT_TRUE(CurrentBlock(other.agent->trajectory) == queued);
  // Code 255 alone: the agent itself.
  Run(s, 76, {{12, 255u | (1u << 12)}, {24, Fw(2.0f)}});
  const Vector4 own = Velocity(s)[0];
  QT_EXPECT_NEAR(gm::Sqrt(own.x * own.x + own.y * own.y + own.z * own.z), 2.0f, 1e-5f);
  // A non-finite impulse from the script pushes with zero.
  Run(s, 76, {{12, 255u | (1u << 12)}, {24, 0x7F800000u}});
  QT_EXPECT_TRUE(Same(Velocity(s)[0], own));
  // A designator that names nothing: nothing.
  Run(s, 76, {{12, 251u | (1u << 12)}, {24, Fw(2.0f)}});
  QT_EXPECT_TRUE(Same(Velocity(s)[0], own));
  QT_EXPECT_TRUE(Same(Velocity(other)[0], pushed));
}

// On the agent's first frame (stamp 0) the pull has zero strength, yet the body's collider-motion
// bits are set.
QT_TEST(LaunchCommands, MagnetPullOnTheFirstFrame) {
  Scene s = Make();
  Scene magnet = Make(false);
  s.agent->prototype.focus.instance = magnet.context;
  s.agent->prototype.flags |= kAgentFocusInstance;
  qt::SetPlacePosition(magnet.context, 5.0f, 0.0f, 0.0f);
  s.agent->rigid_body->flags_g |= kBodyContactBits;
  s.agent->rigid_body->flags_f |= 1u;  // contact mode 1: the force goes into the mover
  const Vector4 still{0.0f, 0.0f, 0.0f, 1.0f};
  Velocity(s)[0] = still;
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  TimeClock clock{};
  clock.time = 9000;
  GetContextClock(s.context)->time = 9000;
  s.agent->prototype.base.stamp = 0;
  qt::ClearCalls();
  Run(s, 131, {{12, 0u}}, &clock);
  QT_EXPECT_TRUE(magnet.agent->rigid_body != nullptr);
  QT_EXPECT_EQ(s.agent->rigid_body->flags_f & (3u << 24), 3u << 24);
  QT_EXPECT_EQ(s.agent->rigid_body->flags_g & kBodyContactBits, 0u);
  QT_EXPECT_TRUE(Same(Velocity(s)[0], still));
  // A later frame pulls toward the magnet by strength x step time (-1 along x), taken by the
  // mover over the half second since the node's last update.
  *GuestPointer<f32>(GuestAddress(magnet.agent->rigid_body) + 156) = 2.0f;
  s.agent->prototype.base.stamp = 4500;
  Run(s, 131, {{12, 0u}}, &clock);
  QT_EXPECT_NEAR(Velocity(s)[0].x, -0.5f, 1e-5f);
  QT_EXPECT_NEAR(Velocity(s)[0].z, 0.0f, 1e-5f);
}

QT_TEST(LaunchCommands, Parsers) {
  const qt::ParsedWordCase cases[] = {
      {"70 velocity and keyword 66",
       &Cmd70_ContinueColliderMotion_ParseTokens,
       {{74, 0, 0, Fw(1.0f)}, {kKey, kWord, 0, 66}},
       2,
       12,
       1u | (1u << 4)},
      {"72 an offset sets bit 21",
       &Cmd72_ColliderLaunchNow_ParseTokens,
       {{1, 0, 0, Fw(1.0f)}},
       1,
       32,
       1u << 21},
      {"72 a velocity clears it",
       &Cmd72_ColliderLaunchNow_ParseTokens,
       {{1, 0, 0, Fw(1.0f)}, {73, 0, 0, Fw(1.0f)}},
       2,
       32,
       1u << 20},
      {"72 relative height",
       &Cmd72_ColliderLaunchNow_ParseTokens,
       {{197, 0, 0, Fw(2.0f)}},
       1,
       36,
       1u << 3},
      {"72 tag 6: receiver index and, through the designator reader, the code",
       &Cmd72_ColliderLaunchNow_ParseTokens,
       {{6, 0, 0, 0x107}},
       1,
       32,
       (7u << 4) | (7u << 12)},
      {"193 height and relative",
       &Cmd193_LaunchAtTarget_ParseTokens,
       {{197, 0, 0, Fw(2.0f)}},
       1,
       32,
       (1u << 23) | (1u << 24)},
      {"76 seeds the impulse w", &Cmd76_ApplyImpulse_ParseTokens, {}, 0, 28, Fw(1.0f)},
      {"76 keywords 28, 69 then 68, 133",
       &Cmd76_ApplyImpulse_ParseTokens,
       {{kKey, kWord, 0, 28}, {kKey, kWord, 0, 69}, {kKey, kWord, 0, 133}},
       3,
       12,
       251u | (1u << 8) | (1u << 10)},
      {"168 edge strength given",
       &Cmd168_MoveInstancesInBox_ParseTokens,
       {{259, 0, 0, 5}},
       1,
       40,
       1u},
  };
  for (const qt::ParsedWordCase& c : cases) {
    if (qt::ParsedWord(c.parse, c.tokens, c.count, 96, c.offset) != c.expected) QT_FAIL(c.label);
  }
}
