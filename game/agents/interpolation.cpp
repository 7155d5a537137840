// Timed interpolation of a control packet (motion kind 5 and the timed turn of the move kinds): the
// linear, eased and profiled fractions, the step and its ending, and the two primitives that put a
// node at a position or a rotation.
#include "game/agents/interpolation.h"

#include "game/agents/motion_frame.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/packet_operands.h"
#include "game/script/script_records.h"

namespace {

// Turns elapsed time into a pose between the start and target of the node's move and turn records.
// Elapsed seconds times the mover's rate decide whether the motion is over; if so the exact target
// is used, otherwise a linear, eased or speed-profiled fraction picks the point between. The step
// functions return 1 when the motion has ended and 0 while it runs. Results reach the object
// through the two placement functions at the end, and the mover's done flags, velocity and the
// trajectory pose carry the rest. The records a packet's translate and rotate bits call for must
// exist beforehand.
constexpr gm::FloatConstant kNoPathFraction{0x49742400u};  // 1,000,000
constexpr u32 kAccelerationField = 20;
constexpr u32 kDecelerationField = 19;
// The runner's `pose` value with which a step writes the place itself; with other values the
// general step leaves the place alone and updates just the mover and, at the end, the trajectory
// pose.
constexpr u8 kPlacesItself = 255;

Mover* MoverOf(InstanceNodeType0* node) { return node->mover; }
TrajectoryPose* PoseOf(InstanceNodeType0* node) {
  return reinterpret_cast<TrajectoryPose*>(node->trajectory);
}
InstanceContext* Instance(InstanceNodeType0* node) { return AgentContext(node); }

// The place the node's motion applies to: its second place while flag bit 18 is set (none, or a
// packet whose steer mode is 7, leaves nothing to place), else its instance's.
ObjectPlace* MotionTarget(InstanceNodeType0* node, const ControlPacket* packet,
                          bool* own_instance) {
  *own_instance = false;
  // The second place never falls back to the instance's: with the flag set and no saved place the
  // result is null, and both placement functions then do nothing.
  if ((node->prototype.flags & kNodeMovesSecondPlace) != 0) {
    if (node->saved_place == nullptr) return nullptr;
    if (packet != nullptr && (packet->mode & kPacketSteerModeMask) == kPacketSteerKeepsSecondPlace)
      return nullptr;
    return node->saved_place;
  }
  *own_instance = true;
  return Instance(node)->place;
}

f32 Elapsed(InstanceNodeType0* node, const BehaviourRunner* runner) {
  const TimeClock* clock = GetContextClock(Instance(node));
  return static_cast<f32>(clock->time - runner->packet_start) * qr::guest::TimeToTicks();
}

// The two tests differ at exactly -1.0, which ends a move but lets a separate turn go on.
bool MoveFinished(f32 t) { return t >= 1.0f || t <= -1.0f; }
bool TurnFinished(f32 t) { return t >= 1.0f || t < -1.0f; }

f32 Eased(const ControlPacket* packet, f32 t) {
  // The eased curve 3t² - 2t³ starts and ends with zero slope: t = 0.25 gives 0.1875 - 0.03125 =
  // 0.15625, and t = 0.5 gives 0.5.
  if ((packet->mode & kPacketEaseMask) == kPacketEased)
    return (3.0f * t) * t - ((2.0f * t) * t) * t;
  return t;
}

Vector4 Slerp(const PacketTurnRecord* turn, f32 fraction) {
  Vector4 q;
  FUN_00187890_n32(&q, &turn->start, &turn->target, fraction);
  return q;
}

s32 Interpolate(InstanceNodeType0* node, BehaviourRunner* runner, ControlPacket* packet, u32 mode,
                f32 f) {
  if ((packet->mode & kPacketTranslates) != 0) {
    const PacketMoveRecord* move = node->move_record;
    const Vector4& s = move->start;
    const Vector4& g = move->target;
    // The velocity is set before the arrival test and whatever the mode, so it is also fresh on
    // the step that arrives and when the place is not written here.
    FUN_0020efb8_n32(MoverOf(node), move, f);
    const Vector4 p{s.x + (g.x - s.x) * f, s.y + (g.y - s.y) * f, s.z + (g.z - s.z) * f, 1.0f};
    if (runner->arrival_distance != 0.0f) {
      const Vector4 gap{p.x - g.x, p.y - g.y, p.z - g.z, 1.0f};
      // The squared gap is compared with the field as it stands, so a value of 4.0 ends the motion
      // closer than 2 units; 0 turns the test off. Arrival returns at once: this step writes
      // neither position nor rotation, and both done flags are set even if the turn was still
      // under way.
      if (gm::LengthSquared3(&gap) < runner->arrival_distance) {
        MoverOf(node)->flags |= kMoverMoveDone | kMoverTurnDone;
        return 1;
      }
    }
    if (mode == kPlacesItself) {
      node->prototype.flags |= kNodePlacedByMotion;
      FUN_0023ca10(node, packet, &p);
    }
  }
  if ((packet->mode & kPacketRotates) != 0) {
    const Vector4 q = Slerp(node->turn_record, f);
    if (mode == kPlacesItself) FUN_0023cbf8(node, packet, &q);
  }
  return 0;
}

void FinishInterpolation(InstanceNodeType0* node, ControlPacket* packet, u32 mode) {
  TrajectoryPose* pose = PoseOf(node);
  if ((packet->mode & kPacketTranslates) != 0) {
    // The stored target is written instead of an interpolated point, so a late frame with t past 1
    // cannot overshoot.
    const Vector4& goal = node->move_record->target;
    if (mode == kPlacesItself) FUN_0023ca10(node, packet, &goal);
    MoverOf(node)->flags |= kMoverMoveDone;
    if (pose != nullptr) pose->position = goal;
  }
  // Set even for a packet that does not rotate, whereas the move flag above needs the translate
  // bit.
  MoverOf(node)->flags |= kMoverTurnDone;
  if ((packet->mode & kPacketRotates) != 0) {
    const Vector4& goal = node->turn_record->target;
    if (mode == kPlacesItself) FUN_0023cbf8(node, packet, &goal);
    if (pose != nullptr) {
      pose->rotation = goal;
      // The Euler copy is refreshed only when the place was not written here; otherwise just the
      // quaternion of the pose changes.
      if (mode != kPlacesItself)
        FUN_0018ded0(&goal, &pose->euler[0], &pose->euler[1], &pose->euler[2]);
    }
  }
}

// The step at elapsed seconds `tau`: a finished motion ends; otherwise the fraction follows the
// profile while flag bit 25 is set (or `always_profile`), else the eased one.
s32 InterpolationStep(InstanceNodeType0* node, BehaviourRunner* runner, f32 tau,
                      bool always_profile) {
  ControlPacket* packet = runner->packet;
  const u32 mode = runner->pose;
  const f32 t = tau * MoverOf(node)->rate;
  const bool finished = MoveFinished(t);
  const bool profiled = always_profile || (node->prototype.flags & kAgentRamped) != 0;
  if (finished) {
    FinishInterpolation(node, packet, mode);
    return 1;
  }
  // The profile takes seconds because its ramps are lengths of time; the easing takes the scaled
  // fraction t.
  const f32 f = profiled ? FUN_00233768_n32(node, packet, tau) : Eased(packet, t);
  return Interpolate(node, runner, packet, mode, f);
}

}  // namespace

// Distance covered under a speed profile, divided by the path length: speed rises to v over the
// first a seconds, holds, and falls to 0 over the last b seconds. With v = 2, d = 5, a = b = 1 and
// length 8, tau = 0.5 covers 0.25, tau = 3 covers 5 and tau = 4.5 covers 7.75, a fraction of about
// 0.97.
f32 FUN_00233768_n32(InstanceNodeType0* node, ControlPacket* packet, f32 tau) {
  const Mover* mover = MoverOf(node);
  const f32 d = mover->duration;
  const f32 v = mover->speed;
  const auto* holder = reinterpret_cast<const InstancePropsHolderBase*>(
      GuestPointer<void>(node->prototype.property_block));
  f32 a = 0.0f, b = 0.0f;
  const bool accelerates =
      GetFloatFromByteIndexInScriptControlPacket(packet, kAccelerationField, holder, &a) != 0;
  const bool decelerates =
      GetFloatFromByteIndexInScriptControlPacket(packet, kDecelerationField, holder, &b) != 0;
  // An operand the packet does not supply counts as no ramp, whatever the getter left in the
  // variable.
  if (!accelerates) a = 0.0f;
  if (!decelerates) b = 0.0f;
  a = ClampFloat(a, 0.0f, d);
  b = ClampFloat(b, 0.0f, d);
  // A phase of length 0 adds no distance: its division is never made.
  f32 s;
  // Tested first, so the rising ramp wins if the two ramps overlap.
  if (accelerates && a > 0.0f && tau < a) {
    s = ((v / a) * tau) * tau * 0.5f;
  } else if (decelerates && d - b < tau) {
    const f32 r = d - tau;
    const f32 ramp_up = accelerates ? 0.5f * v * a : 0.0f;
    const f32 ramp_down = b > 0.0f ? ((v / b) * r) * r * 0.5f : 0.0f;
    // Worked out from the end: the whole distance of cruise and both ramps, less what is still to
    // go in the r seconds left.
    s = (((d - a - b) * v + ramp_up) + 0.5f * v * b) - ramp_down;
  } else if (!accelerates) {
    s = v * tau;
  } else {
    // The cruise after a rising ramp, which itself covered half of v * a; with a = 0 this is
    // simply v * tau.
    s = (tau - a) * v + 0.5f * v * a;
  }
  const f32 length = node->move_record != nullptr ? node->move_record->ramp_amount : 0.0f;
  // Without a move record, or with a length near zero, there is nothing to divide by and the
  // constant is returned.
  if (gm::Abs(length) <= gm::kZeroComponent) return kNoPathFraction;
  return s / length;
}

// The cast is unchecked, so the node passed must be an InstanceNodeType0.
f32 PacketInterpolationValue(GameNode* node, ControlPacket* packet, f32 seconds) {
  return FUN_00233768_n32(reinterpret_cast<InstanceNodeType0*>(node), packet, seconds);
}

f32 FUN_0020efb8_n32(Mover* mover, const PacketMoveRecord* move, f32 fraction) {
  Vector4 v = move->target;
  v.x = v.x - move->start.x;
  v.y = v.y - move->start.y;
  v.z = v.z - move->start.z;
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  // The slope of the eased curve: 0 at both ends and 1.5 at fraction 0.5. It scales a unit
  // direction, so the velocity depends on neither the path's length nor its duration.
  const f32 speed = 6.0f * (fraction - fraction * fraction);
  v.x = v.x * k * speed;
  v.y = v.y * k * speed;
  v.z = v.z * k * speed;
  mover->velocity = v;
  return v.x;
}

s32 FUN_00232e30(InstanceNodeType0* node, BehaviourRunner* runner) {
  node->prototype.flags |= kAgentInterpolated;
  return InterpolationStep(node, runner, Elapsed(node, runner), false);
}

// Takes the elapsed ticks from the caller instead of the clock, and unlike the clock-driven entry
// above does not set kAgentInterpolated.
s32 InterpolationFrame(InstanceNodeType0* node, BehaviourRunner* runner, s32 ticks) {
  return InterpolationStep(node, runner, static_cast<f32>(ticks) * qr::guest::TimeToTicks(), false);
}

// Follows the speed profile even when the node's ramp flag is clear.
s32 FUN_002331c0(InstanceNodeType0* node, BehaviourRunner* runner) {
  return InterpolationStep(node, runner, Elapsed(node, runner), true);
}

s32 FUN_00233668(InstanceNodeType0* node, BehaviourRunner* runner) {
  const f32 tau = Elapsed(node, runner);
  const f32 t = tau * MoverOf(node)->rate;
  if (TurnFinished(t)) {
    // The profiled turn writes the rotation whatever the runner's `pose` is, unlike the eased turn
    // below.
    FUN_0023cbf8(node, runner->packet, &node->turn_record->target);
    MoverOf(node)->flags |= kMoverTurnDone;
    return 1;
  }
  const Vector4 q = Slerp(node->turn_record, FUN_00233768_n32(node, runner->packet, tau));
  FUN_0023cbf8(node, runner->packet, &q);
  return 0;
}

s32 FUN_00233500(InstanceNodeType0* node, BehaviourRunner* runner) {
  // The ramp flag is checked before anything else, so a ramped turn bypasses the `pose` test here.
  if ((node->prototype.flags & kAgentRamped) != 0) return FUN_00233668(node, runner);
  const f32 t = Elapsed(node, runner) * MoverOf(node)->rate;
  const u32 mode = runner->pose;
  if (TurnFinished(t)) {
    if (mode == kPlacesItself) FUN_0023cbf8(node, runner->packet, &node->turn_record->target);
    MoverOf(node)->flags |= kMoverTurnDone;
    return 1;
  }
  const Vector4 q = Slerp(node->turn_record, Eased(runner->packet, t));
  if (mode == kPlacesItself) FUN_0023cbf8(node, runner->packet, &q);
  return 0;
}

void FUN_0023ca10(InstanceNodeType0* node, const ControlPacket* packet, const Vector4* position) {
  bool own = false;
  ObjectPlace* place = MotionTarget(node, packet, &own);
  if (place == nullptr) return;
  SyncPlacePosition(place);
  // CreateContextRef follows only if MoveTo reports nonzero and the place is the instance's own;
  // moving the second place never triggers it.
  if (place->MoveTo(position) && own) CreateContextRef(Instance(node));
}

void FUN_0023cbf8(InstanceNodeType0* node, const ControlPacket* packet, const Vector4* rotation) {
  bool own = false;
  ObjectPlace* place = MotionTarget(node, packet, &own);
  if (place == nullptr) return;
  // The rotation is synced before TurnTo, matching the order used for positions.
  SyncPlaceRotation(place);
  if (place->TurnTo(rotation) && own) CreateContextRef(Instance(node));
}

QR_RETAIL_PORT(0x00232E30, FUN_00232e30);
QR_RETAIL_PORT(0x002331C0, FUN_002331c0);
QR_RETAIL_PORT(0x00233768, FUN_00233768_n32);
QR_RETAIL_PORT(0x00233500, FUN_00233500);
QR_RETAIL_PORT(0x00233668, FUN_00233668);
QR_RETAIL_PORT(0x0020EFB8, FUN_0020efb8_n32);
QR_RETAIL_PORT(0x0023CA10, FUN_0023ca10);
QR_RETAIL_PORT(0x0023CBF8, FUN_0023cbf8);
