// The per-frame motion of a runner's control packet: the turn and move steps the packet asks for,
// their completion at once while a cutscene skip ends its waits, facing the velocity or the
// travel, and the replay of the frames a skip jumped over.
#include "game/agents/motion_frame.h"

#include "game/agents/interpolation.h"
#include "game/agents/motion_kinds.h"
#include "game/agents/particle_set.h"
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/packet_targets.h"
#include "game/script/script_records.h"

namespace {

// A runner pose of 255 means the motion code puts the node in place directly; with another value
// the results here go only into the trajectory pose, if there is one.
constexpr u8 kPlacesItself = 255;
constexpr u32 kTimedInterpolation = 5;
constexpr u32 kMoverDone = kMoverMoveDone | kMoverTurnDone;
constexpr u32 kLandsAtIntegratedPoint = 1u << 7;
// The runner's catch_up word packs this flag in bit 31 with a frame number in the low 31 bits, so
// the number must be masked out before it is compared.
constexpr u32 kCatchUpSkipped = 0x80000000u;
constexpr u32 kCatchUpFrames = 0x7FFFFFFFu;
constexpr gm::FloatConstant kVerticalFacing{0x358637BDu};  // 1e-6

u32 MotionKind(u32 mode) { return (mode & kPacketMotionKindMask) >> kPacketMotionKindShift; }
TrajectoryPose* PoseOf(InstanceNodeType0* node) {
  return reinterpret_cast<TrajectoryPose*>(node->trajectory);
}
ObjectPlace* PlaceOf(InstanceNodeType0* node) { return AgentContext(node)->place; }

// A stamp of 0 counts as no earlier frame and gives 0 seconds, rather than the whole clock time as
// one step.
f32 FrameSeconds(const InstanceNodeType0* node, const TimeClock* clock) {
  const s32 last = static_cast<s32>(node->prototype.base.stamp);
  return last != 0 ? static_cast<f32>(clock->time - last) * qr::guest::TimeToTicks() : 0.0f;
}

// The node's frame-start position becomes its place's position.
void MarkFrameStart(InstanceNodeType0* node) {
  // The place's position can be out of date until it is synced, so the sync must come before the
  // copy.
  ObjectPlace* place = PlaceOf(node);
  SyncPlacePosition(place);
  node->position_copy = place->position;
}

// A move packet ends now: at its goal, pulled back by the arrival radius (the place itself when
// already inside it), or at the predicted landing point of a launch.
void CompleteSkippedMove(InstanceNodeType0* node, BehaviourRunner* runner, u32 mode) {
  ObjectPlace* place = PlaceOf(node);
  Mover* mover = node->mover;
  Vector4 g = node->move_record->target;
  const u32 kind = MotionKind(mode);
  // arrival_distance is a squared length, hence the root below. With the goal at x = 10, the place
  // at x = 0 and a value of 4, d is 10, l is 2, k is 0.2 and the move ends at x = 8. The d <= l
  // case also keeps a zero d out of the division.
  if (kind != kPacketKindLaunch && runner->arrival_distance > 0.0f) {
    const Vector4& p = place->position;
    const Vector4 back{p.x - g.x, p.y - g.y, p.z - g.z, 1.0f};
    const f32 d = gm::Sqrt(gm::LengthSquared3(&back));
    const f32 l = gm::Sqrt(runner->arrival_distance);
    if (d <= l) {
      g = p;
    } else {
      const f32 k = l / d;
      g.x = g.x + back.x * k;
      g.y = g.y + back.y * k;
      g.z = g.z + back.z * k;
    }
  } else if (kind == kPacketKindLaunch && (mode & kLandsAtIntegratedPoint) != 0) {
    SyncPlacePosition(place);
    g = place->position;
    const s32 now = GetContextClock(AgentContext(node))->time;
    const f32 r =
        mover->duration - static_cast<f32>(now - runner->packet_start) * qr::guest::TimeToTicks();
    // Carries the present position over the r seconds of flight left, with tuning[2] as the
    // downward acceleration. With r = 1, v.y = 5 and tuning[2] = 10, the height gains 5 and loses
    // 5. Once the duration has passed, the node ends where it is.
    if (r > 0.0f) {
      const Vector4& v = mover->velocity;
      g.x = g.x + r * v.x;
      g.z = g.z + r * v.z;
      g.y = (g.y + r * v.y) - ((r * r) * 0.5f) * node->flight_record->tuning[2];
    }
  }
  const bool places = runner->pose == kPlacesItself;
  if (places) FUN_0023ca10(node, runner->packet, &g);
  // Both bits are set, so TurnThenMove takes no further turn or move step in this frame.
  mover->flags |= kMoverDone;
  if (TrajectoryPose* pose = PoseOf(node)) pose->position = g;
  if (places && (mode & kPacketTranslates) != 0) MarkFrameStart(node);
}

// Motion kind 5: the timed interpolation, caught up with a skip's time while one drives the node.
void StepInterpolation(InstanceNodeType0* node, BehaviourRunner* runner) {
  // Stays true outside a skip and when the clock did not advance; only the catch-up count below
  // can turn it off.
  bool mark = true;
  if (!CutsceneSkips(&node->prototype.base)) {
    FUN_00232e30(node, runner);
  } else {
    const TimeClock* clock = GetContextClock(AgentContext(node));
    const s32 step = clock->delta;
    // Also keeps a zero step out of the division.
    if (step > 0) {
      const u32 k = static_cast<u32>(runner->catch_up);
      const s32 n = (clock->time - runner->packet_start) / step;
      // Records n + 1 and keeps bit 31 as it was. The old count k is still needed for the test
      // below.
      runner->catch_up = static_cast<s32>((k & kCatchUpSkipped) | static_cast<u32>(n + 1));
      const u32 counted = k & kCatchUpFrames;
      // During a skip the frame start moves only while the count lags. With n = 9, a stored 5
      // marks it and stores 10; in the next frame n = 10 finds 10 and does not mark.
      mark = counted != 0 && counted < static_cast<u32>(n);
    }
    StepSkippedInterpolation(node, runner);
  }
  const u32 mode = runner->packet->mode;
  if (mark && runner->pose == kPlacesItself && (mode & kPacketTranslates) != 0)
    MarkFrameStart(node);
}

// The timed turn, then the move step of the packet's kind.
void TurnThenMove(InstanceNodeType0* node, BehaviourRunner* runner, TimeClock* clock, u32 mode) {
  Mover* mover = node->mover;
  // The done bit is tested before the call, so a finished turn is not stepped again. Its end sets
  // the turn bit alone.
  if ((mode & kPacketRotates) != 0 && (mover->flags & kMoverTurnDone) == 0 &&
      FUN_00233500(node, runner) != 0) {
    mover->flags |= kMoverTurnDone;
    if (TrajectoryPose* pose = PoseOf(node)) {
      const Vector4& goal = node->turn_record->target;
      pose->rotation = goal;
      // The Euler angles are refreshed from the goal only when the runner does not place the node
      // itself; otherwise just the quaternion is stored.
      if (runner->pose != kPlacesItself)
        FUN_0018ded0(&goal, &pose->euler[0], &pose->euler[1], &pose->euler[2]);
    }
  }
  if ((mode & kPacketTranslates) != 0 && (mover->flags & kMoverMoveDone) == 0 &&
      FUN_00231050(node, runner, clock) != 0) {
    // The end of the move sets both bits, so it also ends a turn that is still running.
    mover->flags |= kMoverDone;
    if (TrajectoryPose* pose = PoseOf(node)) pose->position = node->move_record->target;
  }
}

// Turns the node to look along its mover's velocity; a vertical or zero velocity turns nothing.
// While the node's particle set holds an emitter of kind 5 the quaternion's change times the
// frame's seconds is kept in the mover.
void FaceVelocity(InstanceNodeType0* node, f32 dt) {
  Mover* mover = node->mover;
  Vector4 v = mover->velocity;
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  v.x = v.x * k;
  v.y = v.y * k;
  v.z = v.z * k;
  // Compares the squared horizontal part of the unit direction. (0.0005, 1, 0) gives 2.5e-7 and
  // returns; (0.01, 1, 0) gives 1e-4 and turns. Near the vertical the direction is almost parallel
  // to `up`, which leaves no usable heading for the look matrix.
  if (v.x * v.x + v.z * v.z <= kVerticalFacing) return;
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  Matrix4x4 look;
  FUN_001860b0(&look, &v, &up);
  Vector4 q;
  GetRotationVec_(&q, &look);
  InstanceContext* instance = AgentContext(node);
  ObjectPlace* place = instance->place;
  const auto* particles =
      node->particle_set != 0 ? GuestPointer<ParticleSet>(node->particle_set) : nullptr;
  SyncPlaceRotation(place);
  if (particles == nullptr || (particles->flags & kParticleSetHoldsKind5) == 0) {
    StoreInstanceRotation(instance, &q);
    return;
  }
  // Must be a copy: the store and sync below change the place's rotation, and a reference would
  // make every difference 0.
  const Vector4 q0 = place->rotation;
  StoreInstanceRotation(instance, &q);
  SyncPlaceRotation(place);
  const Vector4& now = place->rotation;
  f32* change = reinterpret_cast<f32*>(mover->motion_words);
  change[0] = dt * (now.x - q0.x);
  change[1] = dt * (now.y - q0.y);
  change[2] = dt * (now.z - q0.z);
  change[3] = dt * (now.w - q0.w);
}

}  // namespace

// Answers 1 only when both the move and the turn bit are set. A runner without a mover, or with
// motion kind 0, still gets its trajectory pose applied, then answers 0.
s32 MotionFrame(BehaviourRunner* runner, TimeClock* clock) {
  InstanceNodeType0* node = RunnerAgent(runner);
  ObjectPlace* place = PlaceOf(node);
  SyncPlacePosition(place);
  // Copied before the trajectory pose and the motion steps, so the travel measured at the end
  // covers both.
  const Vector4 start = place->position;
  const f32 dt = FrameSeconds(node, clock);
  const u32 kind = MotionKind(runner->packet->mode);
  if (node->trajectory != nullptr) ApplyTrajectoryPose(node->trajectory, node);
  Mover* mover = node->mover;
  if (mover == nullptr || kind == 0) return 0;

  u32 mode = runner->packet->mode;
  const u32 steer = mode & kPacketTargetModeMask;
  if (((mode & kPacketTracks) != 0 || steer == 5 || steer == 6) && node->move_record != nullptr) {
    StepPacketWander(node->move_record, runner, node);
  }

  // The mode is read afresh after each stage that is handed the runner, since the packet may have
  // changed there.
  mode = runner->packet->mode;
  // Ends the move early only for a node with a rigid body whose packet replays skipped frames and
  // whose move is still open.
  if (CutsceneEndsWaits(&node->prototype.base) && PacketReplaysSkippedFrames(mode) &&
      node->rigid_body != nullptr && (mode & kPacketTranslates) != 0 &&
      (mover->flags & kMoverMoveDone) == 0) {
    CompleteSkippedMove(node, runner, mode);
  }

  if (kind == kTimedInterpolation) {
    StepInterpolation(node, runner);
  } else {
    TurnThenMove(node, runner, clock, mode);
  }

  mode = runner->packet->mode;
  // Facing the velocity takes precedence: the travel styles are looked at only when this bit is
  // clear.
  if ((mode & kPacketFacesVelocity) != 0) {
    FaceVelocity(node, dt);
  } else if (const u32 style = (mode & kPacketStyleMask) >> kPacketStyleShift;
             style == 1 || style == 2) {
    SyncPlacePosition(place);
    const Vector4& p = place->position;
    const Vector4 travel{p.x - start.x, p.y - start.y, p.z - start.z, p.w};
    if (style == 2) FUN_0022e8c8_n32(node, &travel, node->radius);
    else FUN_0022ea88_n32(node, &travel, node->radius);
  }
  return (mover->flags & kMoverDone) == kMoverDone ? 1 : 0;
}

// Replays frames between the last one counted and the current one, n, which is itself not run.
// With a start of 1000, a step of 20 and a time of 1100, n is 5; a count of 2 replays frames 3 and
// 4 at times 1060 and 1080.
s32 CatchUpSkippedMove(BehaviourRunner* runner, TimeClock* clock) {
  const s32 step = clock->delta;
  if (step < 1) return 0;
  InstanceNodeType0* node = RunnerAgent(runner);
  const s32 base = runner->packet_start;
  const s32 n = (clock->time - base) / step;
  const u32 count = static_cast<u32>(runner->catch_up);
  // A word of 0 means nothing was counted yet: k becomes n - 1 and the loop does not run.
  const s32 k = count != 0 ? static_cast<s32>(count & kCatchUpFrames) : n - 1;
  s32 result = 0;
  for (s32 f = k + 1; f < n; ++f) {
    TimeClock* own = GetContextClock(AgentContext(node));
    const s32 given_time = clock->time;
    const s32 own_time = own->time;
    const u32 last = node->prototype.base.stamp;
    // Both clocks are moved, because the steps read time from the one passed in as well as from
    // the node's context.
    clock->time = base + f * step;
    own->time = base + f * step;
    // One step behind the replayed time, so FrameSeconds yields a single step, not the whole skip.
    node->prototype.base.stamp = static_cast<u32>(base + (f - 1) * step);
    result = MotionFrame(runner, clock);
    // Restored before the break below, so an early finish leaves the clocks and the stamp as they
    // were.
    clock->time = given_time;
    own->time = own_time;
    node->prototype.base.stamp = last;
    if (result != 0) break;
  }
  // Stores n even after an early finish, so the frames up to n are not replayed again.
  runner->catch_up = static_cast<s32>(static_cast<u32>(n) | kCatchUpSkipped);
  MarkFrameStart(node);
  return result;
}
