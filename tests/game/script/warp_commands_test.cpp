// The warp and turn commands on a kit agent: a warp onto the point it stands on (off the moved
// list, the recorded position still written), face mode (turns, never moves), the stored point and its
// 1.5 lift, the moved agent of Cmd177, rotations in spaces 0, 2 and 7 and the roll removal, the
// rate turn (none for an operand that is not an angle) and the Euler snap.
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/state_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u32 kFace = 1u << 22;
constexpr u32 kPitch = 1u << 23;
constexpr u32 kStored = 1u << 24;
constexpr u32 kNone = 0xFFFF;  // receiver and designator bytes 255
constexpr u32 kNoReceiver = 0xFF00;  // receiver 0 of no running behaviour: nothing resolves

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceContext* context;
};

Scene Make(f32 x, f32 y, f32 z) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.context = s.agent->prototype.base.owner;
  qt::SetPlacePosition(s.context, x, y, z);
  return s;
}

u32 Fw(f32 v) { return __builtin_bit_cast(u32, v); }
template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  qt::RunFactoryCommand(s.runner, id, words, N);
}
bool Moved(const Scene& s) { return (s.context->flags & kContextOnMovedList) != 0; }
Vector4 Here(const Scene& s) { return FUN_0019ab68(s.context->place)->position; }
Vector4 AboutY(s32 units) {
  Vector4 q;
  RotationFromYaw(&q, &units);
  return q;
}
void Turned(Scene& s, const Vector4& q) {
  ObjectPlace* place = s.context->place;
  place->rotation = q;
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
}
void ExpectQuaternion(const Vector4& q, f32 x, f32 y, f32 z, f32 w) {
  QT_EXPECT_NEAR(q.x, x, 1e-4f);
  QT_EXPECT_NEAR(q.y, y, 1e-4f);
  QT_EXPECT_NEAR(q.z, z, 1e-4f);
  QT_EXPECT_NEAR(q.w, w, 1e-4f);
}

}  // namespace

QT_TEST(WarpCommands, PositionWarpByTheResolvedPoint) {
  Scene s = Make(1.0f, 2.0f, 3.0f);
  // Nothing named in space 2: the agent's own position.
  Run(s, 3, {{12, kNone | 2u << 16}});
  QT_EXPECT_FALSE(Moved(s));  // exactly equal: the place is left alone
  QT_EXPECT_EQ(s.agent->position_copy.z, 3.0f);
  // Receiver 3 of the running behaviour at (3, 5, 6), the offset (1, 0, 0) in space 0.
  auto* assignment = qt::NewRecord<BehaviourAssignment>();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  qt::SetPlacePosition(other->prototype.base.owner, 3.0f, 5.0f, 6.0f);
  assignment->receivers[3] = other->prototype.base.owner;
  s.runner->assignment = assignment;
  Run(s, 3, {{12, 0x1203u | 1u << 21}, {16, Fw(1.0f)}});
  s.runner->assignment = nullptr;
  QT_EXPECT_TRUE(Moved(s));
  QT_EXPECT_EQ(Here(s).y, 5.0f);
  QT_EXPECT_EQ(s.agent->position_copy.x, 4.0f);
}

// Facing +z, a target that does not resolve (an empty receiver) is one ahead: the facing is kept.
QT_TEST(WarpCommands, FaceModeTurnsAndNeverMoves) {
  Scene s = Make(1.0f, 0.0f, 0.0f);
  Run(s, 3, {{12, kNoReceiver | kFace}});
  ExpectQuaternion(s.context->place->rotation, 0.0f, 0.0f, 0.0f, 1.0f);
  QT_EXPECT_FALSE(Moved(s));
  QT_EXPECT_EQ(s.agent->position_copy.x, 0.0f);
  Run(s, 3, {{12, kNoReceiver | kFace | kPitch}});
  ExpectQuaternion(s.context->place->rotation, 0.0f, 0.0f, 0.0f, 1.0f);
  QT_EXPECT_EQ(Here(s).x, 1.0f);
}

QT_TEST(WarpCommands, StoredPoint) {
  Scene s = Make(1.0f, 2.0f, 3.0f);
  Run(s, 3, {{12, kNone | kStored}});  // (0, 0, 0): 1.5 up from where it stands
  QT_EXPECT_EQ(Here(s).y, 3.5f);
  QT_EXPECT_EQ(Here(s).x, 1.0f);
  s.agent->water_point = Vector4{0.0f, 0.0f, 0.0001f, 1.0f};  // a point
  Run(s, 3, {{12, kNone | kStored}});
  QT_EXPECT_EQ(Here(s).y, 0.0f);
  QT_EXPECT_EQ(Here(s).z, 0.0001f);
  s.agent->water_point = Vector4{5.0f, 0.0f, 0.0f, 1.0f};  // with an offset in its own axes
  Run(s, 3, {{12, kNone | kStored | 1u << 21}, {24, Fw(2.0f)}});
  QT_EXPECT_EQ(Here(s).x, 5.0f);
  QT_EXPECT_EQ(Here(s).z, 2.0f);
}

QT_TEST(WarpCommands, WarpAgentMovesTheNamedAgent) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  Scene other = Make(9.0f, 0.0f, 0.0f);
  Scene target = Make(3.0f, 4.0f, 5.0f);
  qt::Answer("AgentDesignatedInstance", GuestAddress(target.context));  // byte +16
  qt::Answer("AgentDesignatedInstance", GuestAddress(other.context));   // byte +15
  Run(s, 177, {{12, kNone | 248u << 24}, {16, 251}});
  QT_EXPECT_EQ(Here(other).y, 4.0f);
  QT_EXPECT_EQ(other.agent->position_copy.z, 5.0f);
  QT_EXPECT_EQ(Here(s).x, 0.0f);
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 1, 1), 248u);
  // The agent to move names nothing: nothing moves.
  qt::Answer("AgentDesignatedInstance", GuestAddress(target.context));
  qt::Answer("AgentDesignatedInstance", 0);
  Run(s, 177, {{12, kNone | 248u << 24}, {16, 251}});
  QT_EXPECT_FALSE(Moved(s));
  // No instance for the reference: the node's point for it (none here: the agent's own position).
  Run(s, 177, {{12, kNone | 255u << 24}, {16, 246}});
  QT_EXPECT_EQ(qt::Calls("AgentDesignatedPoint"), 1u);
  QT_EXPECT_EQ(Here(s).x, 0.0f);
}

QT_TEST(WarpCommands, RotationInSpaces) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  const Vector4 quarter = AboutY(16384);
  Turned(s, quarter);
  const u32 kIdentityW = Fw(1.0f);
  Run(s, 29, {{12, kNone | 2u << 16}, {28, kIdentityW}});  // space 2, none given: nothing
  QT_EXPECT_FALSE(Moved(s));
  ExpectQuaternion(s.context->place->rotation, quarter.x, quarter.y, quarter.z, quarter.w);
  Run(s, 29, {{12, kNone}, {28, kIdentityW}});  // space 0, none given: the identity
  QT_EXPECT_TRUE(Moved(s));
  ExpectQuaternion(s.context->place->rotation, 0.0f, 0.0f, 0.0f, 1.0f);
  const Vector4 eighth = AboutY(8192);
  Turned(s, quarter);
  Run(s, 29, {{12, kNone | 2u << 16 | 1u << 21}, {20, Fw(eighth.y)}, {28, Fw(eighth.w)}});
  const Vector4 three = AboutY(16384 + 8192);  // own rotation times the given one
  ExpectQuaternion(s.context->place->rotation, 0.0f, three.y, 0.0f, three.w);
  Run(s, 29, {{12, kNone | 7u << 16}, {28, kIdentityW}});  // space 7 without a linked place
  ExpectQuaternion(s.context->place->rotation, 0.0f, three.y, 0.0f, three.w);
}

// Space 1 takes the spawn rotation, space 7 the linked place's; Cmd178 turns the agent it names.
QT_TEST(WarpCommands, RotationFromTheSpawnAndTheLinkedPlace) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  const Vector4 spawn = AboutY(8192);
  s.agent->prototype.current_placement->rotation = spawn;
  Run(s, 29, {{12, kNone | 1u << 16}});
  ExpectQuaternion(s.context->place->rotation, 0.0f, spawn.y, 0.0f, spawn.w);
  Scene linked = Make(0.0f, 0.0f, 0.0f);
  Turned(linked, AboutY(-4096));
  s.agent->saved_place = linked.context->place;
  Run(s, 29, {{12, kNone | 7u << 16}});
  const Vector4 back = AboutY(-4096);
  ExpectQuaternion(s.context->place->rotation, 0.0f, back.y, 0.0f, back.w);
  Scene other = Make(0.0f, 0.0f, 0.0f);
  const Vector4 quarter = AboutY(16384);
  other.agent->prototype.current_placement->rotation = quarter;
  qt::Answer("AgentDesignatedInstance", GuestAddress(other.context));
  Run(s, 178, {{12, kNone | 1u << 16}, {16, 248}});  // the named agent's own spawn rotation
  QT_EXPECT_TRUE(Moved(other));
  ExpectQuaternion(other.context->place->rotation, 0.0f, quarter.y, 0.0f, quarter.w);
  qt::Answer("AgentDesignatedInstance", 0);
  Turned(other, spawn);
  Run(s, 178, {{12, kNone}, {16, 248}, {44, Fw(1.0f)}});  // names nothing: nothing turns
  ExpectQuaternion(other.context->place->rotation, 0.0f, spawn.y, 0.0f, spawn.w);
}

QT_TEST(WarpCommands, RemoveRollKeepsTheForwardAxis) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  s32 roll = 5000;
  Vector4 q;
  FUN_0018de40(&q, &roll);
  Turned(s, q);
  Run(s, 29, {{12, kNone | 5u << 16 | 1u << 22}});  // space 5 turns nothing; the roll goes
  ExpectQuaternion(s.context->place->rotation, 0.0f, 0.0f, 0.0f, 1.0f);
}

QT_TEST(WarpCommands, RateTurn) {
  Scene s = Make(0.0f, 0.0f, 0.0f);
  qr::guest::FrameSeconds() = 0.5f;
  TaggedValue word = 0;
  InitTaggedFloat(&word, 90.0f);  // not an angle: a turn of 0
  Run(s, 18, {{12, word}});
  QT_EXPECT_FALSE(Moved(s));
  const s32 units = 16384;
  SetTaggedAngle(&word, &units);
  word = (word & ~kTaggedKindMask) | (kTaggedAngle << 1);
  Run(s, 18, {{12, word}});
  QT_EXPECT_TRUE(Moved(s));
  const Vector4 left = AboutY(-8192);  // half a second at a quarter turn a second, negated
  ExpectQuaternion(s.context->place->rotation, 0.0f, left.y, 0.0f, left.w);
}

QT_TEST(WarpCommands, SnapEulerAngles) {
  struct Case {
    const char* label;
    s32 angle;     // about Y, units
    f32 step;      // radians
    s32 expected;  // units after the snap
  };
  constexpr f32 kQuarter = 1.5707964f;
  const Case cases[] = {
      {"50 degrees to 90", 9102, kQuarter, 16384},
      {"40 degrees to 0", 7282, kQuarter, 0},
      {"-0.6 of a step to 0", -9830, kQuarter, 0},
  };
  for (const Case& k : cases) {
    Scene s = Make(0.0f, 0.0f, 0.0f);
    Turned(s, AboutY(k.angle));
    Run(s, 113, {{12, 2}, {20, Fw(k.step)}});
    const Vector4 want = AboutY(k.expected);
    const Vector4& q = s.context->place->rotation;
    if (!(q.y - want.y < 1e-3f && want.y - q.y < 1e-3f && q.w - want.w < 1e-3f &&
          want.w - q.w < 1e-3f)) {
      QT_FAIL(k.label);
    }
    if (!Moved(s)) QT_FAIL(k.label);
  }
  Scene s = Make(0.0f, 0.0f, 0.0f);
  Turned(s, AboutY(9102));
  const Vector4 before = s.context->place->rotation;
  Run(s, 113, {{12, 0}, {20, Fw(kQuarter)}});  // mask 0
  QT_EXPECT_FALSE(Moved(s));
  QT_EXPECT_EQ(s.context->place->rotation.y, before.y);
}
