// The moving packet on the kit's agent: the per-frame step with the cutscene catch-up, the wait
// checks, stopping a packet while the other slot moves, the pose step, and a live behaviour whose
// packet moves its agent until the kit's motion frame finishes it.
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/script_objects.h"
#include "game/script/state_choice.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

using qt::KitPacket;
using qt::PacketScene;

constexpr u32 B(f32 v) { return __builtin_bit_cast(u32, v); }
constexpr u32 Kind(u32 k) { return k << kPacketMotionKindShift; }

// The scene's runner moves a packet of the mode (as the executor leaves it).
void Moving(PacketScene& s, u32 mode) {
  s.r->packet = KitPacket(mode).Build();
  s.r->flags |= kRunnerMotionRunning;
}

bool Finished(const BehaviourRunner* r, const ControlPacket* packet) {
  return r->packet == nullptr && r->previous == packet &&
         (r->flags & (kRunnerMotionRunning | kRunnerMotionFinished)) == kRunnerMotionFinished;
}

// A runner of `agent` in `slot` whose level `depth` was in `state` at its last evaluation and is in
// `now` (the levels above it somewhere else).
BehaviourRunner* RunnerThatWasIn(Agent* agent, u32 slot, u32 depth, ScriptState* state, ScriptState* now) {
  BehaviourRunner* r = ConstructScriptCall(qt::NewRecord<BehaviourRunner>(), &agent->prototype.base, slot);
  for (u32 i = 1; i <= depth; ++i) r->levels[i] = ConstructExecutionState(qt::NewRecord<ExecutionState>());
  r->levels[depth]->previous = state;
  r->levels[depth]->current = now;
  agent->runners[slot] = r;
  return r;
}

}  // namespace

QT_TEST(PacketMotion, TheStepRunsTheFrameOrTheCatchUp) {
  // The packet began 3 frames (one tick each) ago and 1 frame was accounted for: a catch-up replays
  // frame 2 and stores 3 with bit 31. With the Mover's move and turn done a frame finishes.
  constexpr s32 kSkipped = static_cast<s32>(0x80000000u);
  struct Row {
    const char* label;
    u32 mode;
    bool skipping, body, mover, done;
    s32 catch_up_after;
    bool finished;
  };
  static const Row rows[] = {
      {"kind 9 under a skip: the replayed frame finishes it", Kind(9), true, false, true, true, kSkipped | 3, true},
      {"kind 9 under a skip: no replayed frame finishes, nor the frame", Kind(9), true, false, true, false,
       kSkipped | 3, false},
      {"kind 9 with a rigid body: the frame alone", Kind(9), true, true, true, true, kSkipped | 1, true},
      {"kind 1 under a skip: the frame alone", Kind(1), true, false, true, true, kSkipped | 1, true},
      {"kind 4 without a skip: the frame alone", Kind(4), false, false, true, false, kSkipped | 1, false},
      {"no motion kind under a skip: a frame without motion", 0, true, false, true, true, kSkipped | 1, false},
      {"no Mover: nothing to move, finished at once", Kind(1), false, false, false, false, kSkipped | 1, true},
  };
  for (const Row& row : rows) {
    qt::AgentParts parts;
    parts.mover = row.mover;
    PacketScene s(parts);
    if (row.body) s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    if (s.agent->mover != nullptr) s.agent->mover->flags = (row.done ? 3 : 0) | 4;
    if (row.skipping) qt::SkipDrives(&s.agent->prototype.base);
    else qt::NoSkip();
    Moving(s, row.mode);
    s.clock->delta = 1;
    s.r->packet_start = s.clock->time - 3;
    s.r->catch_up = kSkipped | 1;
    ControlPacket* packet = s.r->packet;
    StepControlPacketMotion(s.r, s.clock);
    QT_EXPECT_EQ(s.r->catch_up, row.catch_up_after);
    QT_EXPECT_EQ(Finished(s.r, packet), row.finished);
    if (s.agent->mover != nullptr) QT_EXPECT_EQ(s.agent->mover->flags, row.finished ? 4u : (row.done ? 7u : 4u));
  }
}

QT_TEST(PacketMotion, WaitTimesAndWaitStates) {
  ScriptState* const waited = qt::NewRecord<ScriptState>();
  ScriptState* const other = qt::NewRecord<ScriptState>();
  struct Row {
    const char* label;
    s32 wait_until;
    bool no_waits;   // mode bit 31
    u32 watch;       // 0 no wait state, 1 left at level 2, 2 still in it, 3 watched focus removed
    bool finished;
  };
  static const Row rows[] = {
      {"wait-until 0: no time-out", 0, false, 0, false},
      {"wait-until 100 at clock 100: finished", 100, false, 0, true},
      {"wait-until 101: not yet", 101, false, 0, false},
      {"wait-until 1, long past: finished", 1, false, 0, true},
      {"wait-until below 0: no time-out", -5, false, 0, false},
      {"mode bit 31 ignores the time", 100, true, 0, false},
      {"the watched agent's slot-1 runner left the state at level 2", 0, false, 1, true},
      {"mode bit 31 ignores the wait state", 0, true, 1, false},
      {"the watched agent is still in the state", 0, false, 2, false},
      {"a watched focus marked removed is dropped: nothing watched", 0, false, 3, false},
  };
  for (const Row& row : rows) {
    PacketScene s;
    Moving(s, row.no_waits ? kPacketNoWaits : 0);
    ControlPacket* packet = s.r->packet;
    s.r->wait_until = row.wait_until;
    if (row.watch != 0) {
      qt::AgentParts parts;
      parts.mover = false;
      Agent* watched = qt::NewTestAgent(parts);
      InstanceContext* c = qt::NewAgentContext(nullptr, watched);
      RunnerThatWasIn(watched, 0, 0, other, other);
      RunnerThatWasIn(watched, 1, 2, waited, row.watch == 2 ? waited : other);
      s.r->wait_state = waited;
      s.agent->prototype.focus.instance = c;
      s.agent->prototype.flags |= kAgentFocusInstance | kAgentFocusPosition;
      if (row.watch == 3) c->flags |= 1u;
    }
    CheckPacketWait(s.r, s.clock, 0, s.context);
    QT_EXPECT_EQ(Finished(s.r, packet), row.finished);
    if (!row.finished) QT_EXPECT_EQ(s.r->packet, packet);
    if (row.watch == 3) {
      QT_EXPECT_EQ(s.agent->prototype.focus.instance, nullptr);
      QT_EXPECT_EQ(s.agent->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition), 0u);
    }
  }

  // Without focus the agent's own instance is watched, through the motion step.
  PacketScene s;
  Moving(s, Kind(1));
  ControlPacket* packet = s.r->packet;
  s.r->wait_state = waited;
  RunnerThatWasIn(s.agent, 1, 0, waited, other);
  StepControlPacketMotion(s.r, s.clock);
  QT_EXPECT_TRUE(Finished(s.r, packet));
}

QT_TEST(PacketMotion, AnAgentLeftAStateInEitherSlot) {
  ScriptState* const waited = qt::NewRecord<ScriptState>();
  ScriptState* const other = qt::NewRecord<ScriptState>();
  struct Row {
    const char* label;
    u32 slot0, slot1;  // 0 no runner, 1 its level 1 left the state, 2 still in it
    s32 left;
  };
  static const Row rows[] = {
      {"slot 0 left it, no slot-1 runner", 1, 0, 1},
      {"slot 0 left it, slot 1 still in it", 1, 2, 1},
      {"slot 1 left it, slot 0 still in it", 2, 1, 1},
      {"slot 1 still in it, no slot-0 runner", 0, 2, 0},
      {"both still in it", 2, 2, 0},
  };
  for (const Row& row : rows) {
    qt::AgentParts parts;
    parts.mover = false;
    Agent* agent = qt::NewTestAgent(parts);
    const u32 runners[2] = {row.slot0, row.slot1};
    for (u32 slot = 0; slot < 2; ++slot) {
      if (runners[slot] != 0) RunnerThatWasIn(agent, slot, 1, waited, runners[slot] == 2 ? waited : other);
    }
    QT_EXPECT_EQ(AgentLeftState(agent, waited), row.left);
  }
}

QT_TEST(PacketMotion, StoppingMarksTheMoverDoneUnlessTheOtherSlotMoves) {
  struct Row {
    const char* label;
    u32 may_act;
    u32 mode;
    u32 other;  // 0 no runner, 1 a runner without packet, 2 moving a packet of kind 0, 3 of kind 1
    u32 mover_flags;
  };
  static const Row rows[] = {
      {"the other slot moves its own packet: flags as they were", 1, Kind(1), 3, 0},
      {"the other slot has no runner: move and turn done", 1, Kind(1), 0, 3},
      {"the other slot's runner has no packet", 1, Kind(1), 1, 3},
      {"the other slot's packet has no motion", 1, Kind(1), 2, 3},
      {"the agent answers no", 0, Kind(1), 0, 0},
      {"a packet without motion kind", 1, 0, 0, 0},
  };
  for (const Row& row : rows) {
    PacketScene s;
    qt::SetReturn("AgentMayAct", row.may_act);
    Moving(s, row.mode);
    ControlPacket* packet = s.r->packet;
    if (row.other != 0) {
      BehaviourRunner* o = ConstructScriptCall(qt::NewRecord<BehaviourRunner>(), &s.agent->prototype.base, 1);
      s.agent->runners[1] = o;
      if (row.other >= 2) o->packet = KitPacket(row.other == 3 ? Kind(1) : 0).Build();
    }
    QT_EXPECT_EQ(StopControlPacket(s.r), static_cast<s32>(row.may_act));
    QT_EXPECT_EQ(s.r->packet, nullptr);
    QT_EXPECT_EQ(s.r->previous, packet);
    QT_EXPECT_EQ(s.r->flags & (kRunnerMotionRunning | kRunnerMotionFinished), 0u);  // stopped, not finished
    QT_EXPECT_EQ(s.agent->mover->flags & 3u, row.mover_flags);
  }

  // Stopping the slot-1 runner looks at slot 0: moving its own packet, it keeps the flags.
  PacketScene s;
  qt::SetReturn("AgentMayAct", 1);
  Moving(s, Kind(1));
  BehaviourRunner* second = ConstructScriptCall(qt::NewRecord<BehaviourRunner>(), &s.agent->prototype.base, 1);
  s.agent->runners[1] = second;
  second->packet = KitPacket(Kind(1)).Build();
  StopControlPacket(second);
  QT_EXPECT_EQ(second->packet, nullptr);
  QT_EXPECT_EQ(s.agent->mover->flags & 3u, 0u);
}

QT_TEST(PacketMotion, ThePoseGoesIntoThePlacementWhenItDiffers) {
  struct Row {
    const char* label;
    u32 motion_flags;
    u8 owner;
    Vector4 pose;  // position or rotation of the trajectory
    bool written;
  };
  const Row rows[] = {
      {"a position differing only in w: nothing written", 0, 255, {1, 2, 3, 5}, false},
      {"a position differing in x", 0, 255, {4, 2, 3, 5}, true},
      {"bits 28 to 30: no pose step", 1u << 29, 255, {4, 2, 3, 5}, false},
      {"the motion keeps the pose (byte 48 not 255)", 0, 3, {4, 2, 3, 5}, false},
      {"the same rotation: nothing written", kMotionRotationPose, 255, {0, 0, 0, 1}, false},
      {"a rotation differing in w alone", kMotionRotationPose, 255, {0, 0, 0, -1}, true},
  };
  for (const Row& row : rows) {
    PacketScene s;
    RotateAndTranslate(s.context->place);  // matrix and parts agree: no newer bits
    qt::ClearMovedContexts();
    TrajectoryPose* pose = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
    TrajectoryMotion* motion = qt::NewRecord<TrajectoryMotion>();
    motion->flags = row.motion_flags;
    motion->pose_owner = row.owner;
    pose->active_motion = motion;
    const bool rotation = (row.motion_flags & kMotionRotationPose) != 0;
    (rotation ? pose->rotation : pose->position) = row.pose;
    const ObjectPlace before = *s.context->place;
    ApplyTrajectoryPose(s.agent->trajectory, s.agent);
    const ObjectPlace* p = s.context->place;
    QT_EXPECT_EQ((s.context->flags & kContextOnMovedList) != 0, row.written);
    if (!row.written) {
      QT_EXPECT_EQ(memcmp(&before, p, sizeof(ObjectPlace)), 0);
    } else if (rotation) {
      QT_EXPECT_BITS(p->rotation.w, B(-1.0f));
      QT_EXPECT_EQ(p->flags & 0xFu, kPlaceRotationNewer);
    } else {
      QT_EXPECT_BITS(p->position.x, B(4.0f));
      QT_EXPECT_BITS(p->position.w, B(5.0f));  // all four components
      QT_EXPECT_EQ(p->flags & 0xFu, kPlacePositionNewer);
    }
  }

  // A stale matrix is read first: its translation equal to the pose leaves nothing to write.
  PacketScene s;
  RotateAndTranslate(s.context->place);
  qt::ClearMovedContexts();
  TrajectoryPose* pose = reinterpret_cast<TrajectoryPose*>(s.agent->trajectory);
  pose->active_motion = qt::NewRecord<TrajectoryMotion>();
  pose->active_motion->pose_owner = 255;
  pose->position = Vector4{6, 7, 8, 1};
  s.context->place->matrix.m[12] = 6;
  s.context->place->matrix.m[13] = 7;
  s.context->place->matrix.m[14] = 8;
  s.context->place->flags |= kPlaceTranslationNewer;
  ApplyTrajectoryPose(s.agent->trajectory, s.agent);
  QT_EXPECT_BITS(s.context->place->position.x, B(6.0f));
  QT_EXPECT_EQ(s.context->place->flags & 0xFu, 0u);
  QT_EXPECT_EQ(s.context->flags & kContextOnMovedList, 0u);

  // A rotation pose reads a stale matrix rotation first, and only a stale one: a pose equal to the
  // rotation the place holds once up to date leaves nothing to write.
  struct Stale {
    const char* label;
    u64 newer;       // the place's staleness bit over an identity matrix and a quarter turn about y
    Vector4 pose;    // the trajectory's rotation
    u32 rotation_y;  // bits, after
    u64 flags;       // the staleness bits, after
  };
  const Stale stale[] = {
      {"the matrix newer: its identity is the place's rotation, the pose's", kPlaceMatrixNewer, {0, 0, 0, 1}, B(0.0f), 0},
      {"the quaternion newer: its quarter turn is the pose's", kPlaceRotationNewer, {0, 0.70710677f, 0, 0.70710677f},
       B(0.70710677f), kPlaceRotationNewer},
  };
  for (const Stale& row : stale) {
    PacketScene t;
    RotateAndTranslate(t.context->place);
    qt::ClearMovedContexts();
    t.context->place->rotation = Vector4{0, 0.70710677f, 0, 0.70710677f};
    t.context->place->flags |= row.newer;
    TrajectoryPose* turned = reinterpret_cast<TrajectoryPose*>(t.agent->trajectory);
    turned->active_motion = qt::NewRecord<TrajectoryMotion>();
    turned->active_motion->flags = kMotionRotationPose;
    turned->active_motion->pose_owner = 255;
    turned->rotation = row.pose;
    ApplyTrajectoryPose(t.agent->trajectory, t.agent);
    QT_EXPECT_BITS(t.context->place->rotation.y, row.rotation_y);
    QT_EXPECT_EQ(t.context->place->flags & 0xFu, row.flags);
    QT_EXPECT_EQ(t.context->flags & kContextOnMovedList, 0u);
  }

  // An attached agent's rotation goes into its link; its placement stays.
  pose->active_motion->flags = kMotionRotationPose;
  pose->rotation = Vector4{0, 0.70710677f, 0, 0.70710677f};
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  AttachmentLink* link = AddObjectLink(AttachmentsOf(owner), owner, s.context);
  QT_ASSERT_TRUE(link != nullptr);
  s.context->attachment_parent = owner;
  const Vector4 rotation = s.context->place->rotation;
  ApplyTrajectoryPose(s.agent->trajectory, s.agent);
  QT_EXPECT_NEAR(link->relative_matrix.m[2], -1.0f, 1e-5f);  // row 0 of a quarter turn about y
  QT_EXPECT_NEAR(link->relative_matrix.m[8], 1.0f, 1e-5f);
  QT_EXPECT_BITS(s.context->place->rotation.w, B(rotation.w));
}

QT_TEST(PacketMotion, ALiveBehaviourMovesItsAgentUntilThePacketFinishes) {
  qt::ClearCalls();
  qt::RegisterBehaviourKit();
  Agent* agent = qt::NewBehaviourAgent();
  InitMover(agent->mover);
  qt::SetPlacePosition(AgentContext(agent), 1, 2, 3);
  qt::KitClock(agent)->time = 100;
  qt::KitScriptWriter w;
  const u32 s0 = w.State(kStateOwnBody, true), s1 = w.State(0, false);
  // 10 units along +x at 5 a second, interpolated over time, the levels weighed again once the
  // packet is done; a clock unit is 0.25 s.
  qr::guest::TimeToTicks() = 0.25f;
  w.Packet(s0, KitPacket(kPacketTranslates | Kind(5) | 2).Float(2, 5.0f).Float(4, 10.0f).Float(6, 0.0f));
  w.Body(s0, qt::KitBody{.jump = static_cast<s32>(s1), .condition = 0, .tags = {4}});
  w.Body(s1, qt::KitBody{.measure = -1, .tags = {5}});
  MajorScript* script = w.Load(1);
  const qt::KitEntry entry{1, kConventionSelf};
  BehaviourRunner* r = qt::QueueKitBehaviour(agent, 0, qt::KitStarter(101, 50, &entry, 1));
  qt::UpdateKitAgent(agent);
  QT_ASSERT_EQ(r->flags & kRunnerMotionRunning, kRunnerMotionRunning);
  QT_ASSERT_TRUE(agent->move_record != nullptr);
  QT_EXPECT_BITS(agent->move_record->target.x, B(11.0f));
  QT_EXPECT_BITS(agent->mover->duration, B(2.0f));
  QT_EXPECT_BITS(agent->mover->velocity.x, B(5.0f));

  // Half way after a second; at the goal, the move and turn done, after two.
  qt::KitClock(agent)->time = 104;
  QT_EXPECT_EQ(qt::UpdateKitAgent(agent), 0u);  // still moving: the behaviour goes on
  QT_EXPECT_BITS(AgentContext(agent)->place->position.x, B(6.0f));
  QT_EXPECT_EQ(qt::Calls("KitExecute"), 0u);
  ControlPacket* packet = r->packet;
  QT_EXPECT_TRUE(packet != nullptr);
  qt::KitClock(agent)->time = 108;
  qt::UpdateKitAgent(agent);
  QT_EXPECT_BITS(AgentContext(agent)->place->position.x, B(11.0f));
  QT_EXPECT_EQ(r->previous, packet);
  QT_EXPECT_EQ(qt::Calls("KitExecute"), 1u);  // the own body ran on the finished packet
  QT_EXPECT_EQ(qt::CallArg("KitExecute", 0, 0), 4u);
  QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, s1));
}
