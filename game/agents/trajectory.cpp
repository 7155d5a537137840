// The trajectory: its record, starting a motion block on it, the per-frame controller of the cycle
// kind (three wave channels into a position offset or a rotation, with fades), the stuck-track
// reset and the node operations that run blocks on it.
#include "game/agents/trajectory.h"

#include "game/agents/agent_body.h"
#include "game/agents/agent_frame_steps.h"
#include "game/agents/motion_block.h"
#include "game/agents/node_effects.h"
#include "game/agents/object_node_parts.h"
#include "game/agents/packet_node.h"
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/agents/wobble.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/motion_records.h"
#include "game/objects/attachment_node.h"
#include "game/physics/body_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/script/agent_frames.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

// A full turn is 65536 units, so the factor is 65536 / (2 x pi); a quarter turn, 1.5708 radians,
// becomes 16384.
constexpr f32 kRadiansToUnits = 10430.378f;
constexpr u32 kKindCycle = 0;
constexpr u32 kModeRotation = 1u << 12;
constexpr u32 kModeFadeOut = 1u << 13;
// Same bit number as kModeFadeOut but tested in a different word: this one in the block's flags,
// that one in its mode.
constexpr u32 kFlagsInherited = 1u << 13;
constexpr u32 kFlagsRampIn = 1u << 7;
constexpr u8 kNoKeyPoint = 255;
constexpr u32 kKindVantage = 4;
constexpr u32 kBodyNoStuckTest = 1u << 15;  // block +92
constexpr f32 kStuckAfter = 1.5f;           // seconds after the start
constexpr f32 kStuckSpeed = 0.4f;           // squared motion below which a frame counts as slow
constexpr u32 kStuckFrames = 49;
constexpr u32 kAgentStickToContact = 1u << 14;  // node flags: set by a launch as a body

// The wave functions receive the motion block's own address, so the start of MotionBlock has to
// keep the layout WobbleBlock declares.
const WobbleBlock* Waves(const MotionBlock* block) {
  return reinterpret_cast<const WobbleBlock*>(block);
}
// Channels 0, 1 and 2 are bits 3, 4 and 5 of the flags (8, 16, 32). Bits 0-2 of the same word hold
// the reference mode that StartTrajectoryBlock copies into the state.
bool ChannelOn(const MotionBlock* block, u32 i) { return (block->flags & (1u << (3 + i))) != 0; }
f32 Seconds(s32 ticks) { return static_cast<f32>(ticks) * qr::guest::TimeToTicks(); }

// The trajectory of the reference a cycle follows: the focus object's (mode 1) or the attachment
// parent's (mode 2), when that instance's object node admits it (its class-table slot 15).
Trajectory* ReferenceTrajectory(InstanceNodeType0* node, u32 mode) {
  InstanceContext* reference = nullptr;
  if (mode == 1) {
    reference = AwakeFocus(&node->prototype);
  } else if (mode == 2) {
    GameNode* attachment = GetGameNode_(&AgentContext(node)->nodes, kAttachmentNodeClass);
    if (attachment != nullptr) reference = reinterpret_cast<AttachmentNode*>(attachment)->linked[0];
  }
  // A null at any link of this chain, the final trajectory included, makes StepCycleBlock leave
  // the three channels at 0 for the step.
  if (reference == nullptr) return nullptr;
  GameNode* object = reference->nodes.nodes[1];
  if (object == nullptr) return nullptr;
  if (CallClassTableAt(object, GameNode::kTableWord, agent_slot::kMayAct) == 0) return nullptr;
  return reinterpret_cast<InstanceNodeType0*>(object)->trajectory;
}

// The channel values turned by a matrix's rotation rows.
Vector4 Rotated(const Vector4& ch, const Matrix4x4& m) {
  // Row-vector product: (1, 0, 0) comes out as m[0], m[1], m[2]. The translation row is left out,
  // and w is 0 because the result is a direction.
  return Vector4{ch.x * m.m[0] + ch.y * m.m[4] + ch.z * m.m[8],
                 ch.x * m.m[1] + ch.y * m.m[5] + ch.z * m.m[9],
                 ch.x * m.m[2] + ch.y * m.m[6] + ch.z * m.m[10], 0.0f};
}
// The w comes from the first operand and is not summed, so a position with w 1.0 stays a position
// after a turned offset is added.
Vector4 Plus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w};
}

// The offset of the channel values by frame mode, when the block has no key point. Frame mode 4
// turns them by the frame in which the agent sees its stored-space instance (+172) and adds the
// start position; without a stored-space instance it is the default.
void PositionOutput(Trajectory* t, InstanceNodeType0* node, const MotionBlock* block,
                    const Vector4& ch) {
  const Vector4 plain{ch.x, ch.y, ch.z, 1.0f};
  // With a key point the frame mode is not consulted: the channel values are stored unturned.
  if (block->key_point != kNoKeyPoint) {
    t->pose.cycle_offset = plain;
    return;
  }
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  switch (block->mode & 7u) {
    case 1: {
      // The quaternion's matrix is multiplied onto the one given: start from the identity.
      Matrix4x4 m;
      InitIdentityMatrix(&m);
      FUN_0018d7b0(&m, &node->prototype.current_placement->rotation);
      t->pose.cycle_offset = Plus(origin, Rotated(ch, m));
      return;
    }
    case 2: {
      ObjectPlace* place = AgentContext(node)->place;
      // Keep this call ahead of the read of place->matrix; the other reads of a place's matrix in
      // these functions follow the same order.
      RotateAndTranslate(place);
      t->pose.cycle_offset = Plus(origin, Rotated(ch, place->matrix));
      return;
    }
    case 4:
      if (InstanceContext* target = node->tracked_target) {
        Matrix4x4 frame;
        InitIdentityMatrix(&frame);
        FUN_0022e2d0(AgentContext(node), target, &frame);
        t->pose.cycle_offset = Plus(t->pose.position, Rotated(ch, frame));
        return;
      }
      break;
    case 7:
      if (ObjectPlace* saved = node->saved_place) {
        RotateAndTranslate(saved);
        // Unlike the other modes this adds to the offset already stored, so it builds up from step
        // to step: a turned value of 0.1 on x in three successive steps moves the offset by 0.3.
        t->pose.cycle_offset = Plus(t->pose.cycle_offset, Rotated(ch, saved->matrix));
        return;
      }
      break;
    default:
      break;
  }
  // Reached by the remaining frame modes, and by modes 4 and 7 when their instance or saved place
  // is null.
  t->pose.cycle_offset = plain;
}

// Writes one of two outputs and leaves the other as it was: the three angles for frame modes 1, 2
// and 7 without a key point, otherwise the quaternion. Code that reads the result has to choose
// the field by the same test.
void RotationOutput(Trajectory* t, const MotionBlock* block, const Vector4& ch) {
  const u32 frame_mode = block->mode & 7u;
  if (block->key_point == kNoKeyPoint && (frame_mode == 1 || frame_mode == 2 || frame_mode == 7)) {
    t->pose.cycle_angles[0] = FloatToInt(ch.x * kRadiansToUnits);
    t->pose.cycle_angles[1] = FloatToInt(ch.y * kRadiansToUnits);
    t->pose.cycle_angles[2] = FloatToInt(ch.z * kRadiansToUnits);
    return;
  }
  const s32 x = FloatToInt(ch.x * kRadiansToUnits);
  const s32 y = FloatToInt(ch.y * kRadiansToUnits);
  const s32 z = FloatToInt(ch.z * kRadiansToUnits);
  GetRotationXYZ(&t->pose.cycle_rotation, &x, &y, &z);
}

// Ends the trajectory: stopped, freed, and the node left without one.
void EndTrajectory(Trajectory* t, InstanceNodeType0* node) {
  // The order matters. StopTrajectory still reads the record and clears the candidate pointer
  // after freeing the list, so the destructor does not free it twice. Flags 3 has bit 0 set, which
  // frees the record itself, and the node's pointer is cleared last so that it does not dangle.
  StopTrajectory(t, node);
  DestroyTrajectoryRecord(t, 3);
  node->trajectory = nullptr;
}

// Computes the channel values, writes the output, then sets the amplitudes, so a fade worked out
// here shows in the next step. It answers 0 even when the fade-out has freed the trajectory, so a
// caller must not touch t afterwards.
s32 StepCycleBlock(Trajectory* t, TimeClock* clock, InstanceNodeType0* node, MotionBlock* block) {
  const u32 last = node->prototype.base.stamp;
  // A stamp of 0 counts as no earlier frame. Without this case the first step would take the whole
  // clock reading as elapsed time.
  const f32 e = last == 0 ? 0.0f : Seconds(clock->time - static_cast<s32>(last));
  f32 ch[3] = {0.0f, 0.0f, 0.0f};
  // The mode is read from the state, where the start stored it. Mode 0 runs the trajectory's own
  // phases, 1 and 2 borrow another's, and 3 to 7 leave the channels at 0.
  const u32 reference_mode = (t->state >> kTrajectoryStateReferenceShift) & 7u;
  if (reference_mode == 0) {
    for (u32 i = 0; i < 3; ++i) {
      if (ChannelOn(block, i)) ch[i] = StepCycle(e, t->amplitude[i], Waves(block), &t->phase[i], i);
    }
  } else if (reference_mode <= 2) {
    if (Trajectory* other = ReferenceTrajectory(node, reference_mode)) {
      FUN_0023aaa8(t, other, &ch[0], &ch[1], &ch[2]);
    }
  }
  const Vector4 values{ch[0], ch[1], ch[2], 1.0f};
  if ((block->mode & kModeRotation) != 0) {
    RotationOutput(t, block, values);
  } else {
    PositionOutput(t, node, block, values);
  }
  const f32 since = Seconds(clock->time - static_cast<s32>(t->start_time));
  if ((block->mode & kModeFadeOut) != 0) {
    if (since > block->duration) {
      // This frees t, so the return must follow at once; the amplitude loop below would write into
      // released memory.
      EndTrajectory(t, node);
      return 0;
    }
    // Linear, and always worked out from the block's amplitude rather than the current one, so
    // rounding does not pile up. Amplitude 2.0 at rate 0.5 is 0.5 after 3 seconds.
    for (u32 i = 0; i < 3; ++i) t->amplitude[i] = block->amplitude[i] - since * block->fade_rate;
  } else if ((block->flags & kFlagsRampIn) != 0) {
    // Not clamped: past the duration the factor falls again, negative beyond 1.5 durations.
    const f32 u = since / block->duration;
    // Smooth ramp with zero slope at both ends: a quarter of the way gives 0.15625, half gives
    // 0.5, the full duration 1.0.
    const f32 s = 3.0f * u * u - 2.0f * u * u * u;
    for (u32 i = 0; i < 3; ++i) t->amplitude[i] = s * block->amplitude[i];
  }
  return 0;
}

// The reference instance of the stuck test: the played instance (the record at the global's
// address holds it), none without one.
InstanceContext* ReferenceInstance() {
  const u32 record = qr::guest::PlayerContextRef();
  return record != 0 ? *GuestPointer<InstanceContext*>(record) : nullptr;
}

Vector4 PositionOf(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }

// The turn toward the focus: the target is the focus object's position or the node's stored point
// (else nothing); the body's torque gains rate x (target - body position) x the object's Z axis.
void TurnBodyTowardFocus(RigidBody* body, InstanceNodeType0* node, f32 rate) {
  const Vector4* target = nullptr;
  Vector4 focus;
  if (InstanceContext* f = AwakeFocus(&node->prototype)) {
    focus = PositionOf(f);
    target = &focus;
  } else if ((node->prototype.flags & kAgentFocusPosition) != 0) {
    target = &node->prototype.focus.position;
  }
  if (target == nullptr) return;
  InstanceContext* c = AgentContext(node);
  const f32* p = &body->body_to_world.m[12];
  const Vector4 d{target->x - p[0], target->y - p[1], target->z - p[2], 0.0f};
  RotateAndTranslate(c->place);
  const f32* z = &c->place->matrix.m[8];
  // Cross product of d and the Z axis, so the torque vanishes when the two are parallel, in either
  // sense. As d is not normalised, the torque grows with distance. With rate 2, d = (1, 0, 0) and
  // z = (0, 0, 1), only y changes, by -2.
  body->frame_torque.x += rate * (d.y * z[2] - d.z * z[1]);
  body->frame_torque.y += rate * (d.z * z[0] - d.x * z[2]);
  body->frame_torque.z += rate * (d.x * z[1] - d.y * z[0]);
}
// The body kinds' step: the stuck test, the motion-state record, the turn toward the focus, the
// free and sized bodies' stick-to-contact step, the anchored body's corner springs and the spin.
s32 StepBodyBlock(Trajectory* t, TimeClock* clock, InstanceNodeType0* node, MotionBlock* block) {
  ObjectRigidBody* record = node->rigid_body;
  if (record == nullptr || record->dynamic_body == 0) return 0;
  auto* body = GuestPointer<RigidBody>(record->dynamic_body);
  InstanceContext* c = AgentContext(node);
  // The block and body flag 0x08 can each rule the test out. Beyond that the body needs one of the
  // 0x14 bits, unless the trajectory is anchored.
  const bool tested = (block->response_word & kBodyNoStuckTest) == 0 &&
                      (body->flags & 0x08u) == 0 &&
                      ((body->flags & 0x14u) != 0 || (t->state & kTrajectoryStateAnchored) != 0);
  if (tested) {
    const Vector4 a = PositionOf(c);
    InstanceContext* reference = ReferenceInstance();
    // Without a played instance the distance becomes 0, which fails the comparison below for any
    // measure of 0 or more, so the body is not put back.
    const Vector4 r = reference != nullptr ? PositionOf(reference) : a;
    const Vector4 d{a.x - r.x, a.y - r.y, a.z - r.z, 0.0f};
    const f32 since = Seconds(clock->time - static_cast<s32>(t->start_time));
    // Both sides are squared: a measure of 4.0 means farther than 2 units. While either condition
    // fails the slow-frame count is neither raised nor cleared.
    if (gm::LengthSquared3(&d) > t->pose.measure && since > kStuckAfter) {
      // These are squared too: 0.4 stands for a speed of about 0.63, and both the linear and the
      // angular motion must be below it.
      const bool still = gm::LengthSquared3(&body->previous_velocity) < kStuckSpeed &&
                         gm::LengthSquared3(&body->angular_velocity) < kStuckSpeed;
      if (still) {
        // The count shares its word with the state bits, so it is masked out, raised and merged
        // back. The 49th slow frame puts the body back; one faster frame that passes the distance
        // and time conditions starts the count over.
        const u32 count = (t->state & kTrajectoryStateCounter) + 1;
        t->state = (t->state & ~kTrajectoryStateCounter) | (count & kTrajectoryStateCounter);
        if (count >= kStuckFrames) {
          PutBackStuckBody(t, node, c, reinterpret_cast<DynamicBody*>(body));
          // Leaves out the mover, torque, spring and spin work below for a body that has just been
          // put back.
          return 0;
        }
      } else {
        t->state &= ~kTrajectoryStateCounter;
      }
    }
  }
  if (Mover* mover = node->mover) {
    // Save the old velocity before it is overwritten, or the mover would lose the change between
    // the two frames.
    mover->previous_velocity = mover->velocity;
    mover->velocity = body->velocity;
  }
  if (block->turn_rate > 0.0f) TurnBodyTowardFocus(body, node, block->turn_rate);
  const u32 kind = MotionBlockKind(block);
  if ((kind == 2 || kind == 3) && (node->prototype.flags & kAgentStickToContact) != 0)
    FUN_0023bb70(t, node);
  if (kind == 1) AnchorBodySprings(t, node, body);
  const f32 spin = block->rate[1];
  // Bits 4-5 pick one of three spin calls, and 0 applies none. The same rate is passed for both
  // float arguments.
  switch ((block->response_word >> 4) & 3u) {
    case 1: FUN_00291f38_n32(body, spin, spin); break;
    case 2: FUN_00291fd0_n32(body, spin, spin); break;
    case 3: FUN_00292068_n32(body, spin, spin); break;
    default: break;
  }
  return 0;
}

// The start pose: an attached instance's link to its parent, else its place.
void TakeStartPose(Trajectory* t, InstanceNodeType0* node) {
  InstanceContext* c = AgentContext(node);
  if (c->attachment_parent != nullptr) {
    AttachmentLink* link = AttachmentOf(c->attachment_parent, c);
    // Without a link the pose keeps whatever it held. With one, position and rotation are relative
    // to the parent, not to the world.
    if (link == nullptr) return;
    const f32* row = &link->relative_matrix.m[12];
    t->pose.position = Vector4{row[0], row[1], row[2], row[3]};
    GetRotationVec_(&t->pose.rotation, &link->relative_matrix);
    return;
  }
  ObjectPlace* place = c->place;
  SyncPlacePosition(place);
  t->pose.position = place->position;
  SyncPlaceRotation(place);
  t->pose.rotation = place->rotation;
}

// A new trajectory of the node in `memory` (272 bytes; null, the heap refused, gives none).
Trajectory* AdoptTrajectory(InstanceNodeType0* node, void* memory) {
  // The zero fill has to precede the constructor, which sets only some of the words and builds the
  // state from the bits already there. The node is set afterwards because FUN_0023a290 reaches its
  // context through it.
  auto* t = ZeroFilled(static_cast<Trajectory*>(memory));
  if (t == nullptr) return nullptr;
  ConstructTrajectory(t);
  t->pose.node = node;
  node->trajectory = t;
  return t;
}

}  // namespace

void StopTrajectory(Trajectory* t, InstanceNodeType0* node) {
  t->state |= kTrajectoryStateStopped;
  const MotionBlock* block = CurrentBlock(t);
  // With no block the kind falls back to 0, so the collision body is left alone; only kinds 1 to 3
  // have theirs cleared.
  const u32 kind = block != nullptr ? MotionBlockKind(block) : 0u;
  if (kind >= 1 && kind <= 3) ClearCollisionBody(node);
  if (t->pose.candidates != 0) MemoryDeallocate_(GuestPointer<void>(t->pose.candidates));
  // Clearing the pointer lets a second stop, or the destructor that follows in EndTrajectory, skip
  // the list already freed.
  t->pose.candidates = 0;
}

// The candidate list goes whatever the flags say; bit 0 decides only whether the record itself is
// freed.
void DestroyTrajectoryRecord(Trajectory* t, u32 flags) {
  if (t->pose.candidates != 0) MemoryDeallocate_(GuestPointer<void>(t->pose.candidates));
  if ((flags & 1u) != 0) MemoryDeallocate_(t);
}

Trajectory* ConstructTrajectory(Trajectory* trajectory) {
  trajectory->pose.best_candidate = 0;
  trajectory->pose.measure = 4.0f;
  trajectory->pose.active_motion = nullptr;
  trajectory->pose.reserved_d4 = 0;
  trajectory->pose.candidates = 0;
  // The mask covers bits 16-18 and 20-22, and the counter in the low bits survives: 0x00730005
  // becomes 0x00040005.
  trajectory->state = (trajectory->state & ~0x770000u) | kTrajectoryStateMade;
  return trajectory;
}

s32 StartTrajectoryBlock(Trajectory* t, MotionBlock* block, TimeClock* clock,
                         InstanceNodeType0* node) {
  // Read the old block before active_motion is replaced. The results are written into the caller's
  // block, so they pass on again when that block is replaced: an old class mask of 1 and a new one
  // of 4 give 5.
  if (const MotionBlock* old = CurrentBlock(t)) {
    if ((old->flags & kFlagsInherited) != 0) block->flags |= kFlagsInherited;
    block->class_mask |= old->class_mask;
  }
  t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(block);
  t->state &= ~kTrajectoryStateCounter;
  t->start_time = static_cast<u32>(clock->time);
  switch (MotionBlockKind(block)) {
    case kKindCycle:
      for (u32 i = 0; i < 3; ++i) {
        t->amplitude[i] = block->amplitude[i];
        f32 phase = block->phase[i];
        if ((block->mode & (1u << (16 + i))) != 0) phase = GetRandFloat_(phase);
        t->phase[i] = FloatToInt(phase * kRadiansToUnits);
        // This copy stays fixed while phase moves on; a cycle locked to another trajectory uses it
        // as its offset from that one's running phase.
        t->start_phase[i] = t->phase[i];
      }
      // Clear the three-bit field before merging, or an earlier cycle's mode would mix with the
      // new one. Flags ending in 2 give 0x00200000 here.
      t->state = (t->state & ~(7u << kTrajectoryStateReferenceShift)) |
                 ((block->flags & 7u) << kTrajectoryStateReferenceShift);
      t->pose.measure = 1.0f / node->radius;
      break;
    case 1:
      t->state |= kTrajectoryStateAnchored;
      FUN_00238850(t, node);
      break;
    case 2:
      FUN_00240880(t, node);
      break;
    case 3:
      FUN_00240790(t, node);
      break;
    case kKindVantage:
      FUN_00240730(t, node);
      break;
    default:
      break;
  }
  // The pose must be in place before the first step, since frame mode 4 adds its position to the
  // offset.
  if (block->key_point == kNoKeyPoint) TakeStartPose(t, node);
  // This step can already end the trajectory, for instance when a vantage search is over at once,
  // so t must not be used after it.
  StepTrajectory(t, clock, node);
  return 0;
}

void StepTrajectory(Trajectory* t, TimeClock* clock, InstanceNodeType0* node) {
  MotionBlock* block = CurrentBlock(t);
  if (block == nullptr) return;
  const u32 kind = MotionBlockKind(block);
  // Kind 0 goes to the cycle step, kind 4 to the vantage search, and the remaining kinds to the
  // body step. A vantage block whose type tag is not 1 does nothing per step.
  if (kind == kKindCycle) {
    StepCycleBlock(t, clock, node, block);
  } else if (kind != kKindVantage) {
    StepBodyBlock(t, clock, node, block);
  } else if ((block->type & 0x1Fu) == 1u && FUN_0023a600(t, node) == 1) {
    EndTrajectory(t, node);
  }
}

// Evaluates the waves without advancing either trajectory's phase. A disabled channel's output is
// not written, so the caller has to set the three values first, as StepCycleBlock does with zeros.
void FUN_0023aaa8(Trajectory* t, const Trajectory* other, f32* out0, f32* out1, f32* out2) {
  const MotionBlock* block = CurrentBlock(t);
  f32* out[3] = {out0, out1, out2};
  for (u32 i = 0; i < 3; ++i) {
    if (!ChannelOn(block, i)) continue;
    // The mask wraps the sum to one turn: 0xC000 + 0x8000 = 0x14000 becomes 0x4000, so three
    // quarters plus a half gives a quarter.
    const s32 phase =
        static_cast<s32>(static_cast<u32>(t->start_phase[i] + other->phase[i]) & 0xFFFFu);
    f32 value = 0.0f;
    if (i == 0) value = WobbleAxisValue(Waves(block), &phase, t->amplitude[i]);
    if (i == 1) value = WobbleAxisValueY(Waves(block), &phase, t->amplitude[i]);
    if (i == 2) value = WobbleAxisValueZ(Waves(block), &phase, t->amplitude[i]);
    *out[i] = value;
  }
}

void FUN_0023a290(Trajectory* t) {
  if (t == nullptr) return;  // a woken body's object node without a trajectory
  InstanceContext* c = AgentContext(t->pose.node);
  // Count and start time are reset together, so the 1.5 second wait of the stuck test runs again
  // in full. The block, phases and amplitudes are kept.
  t->state &= ~kTrajectoryStateCounter;
  t->start_time = static_cast<u32>(GetContextClock(c)->time);
  ObjectPlace* place = c->place;
  SyncPlacePosition(place);
  // The pose comes from the place even for an attached instance, unlike in TakeStartPose, which
  // uses the link to the parent.
  t->pose.position = place->position;
  SyncPlaceRotation(place);
  t->pose.rotation = place->rotation;
}

void ObjectNodeFollowMotionBlock(InstanceNodeType0* node, MotionBlock* block, TimeClock* clock) {
  Trajectory* t = node->trajectory;
  // Blocks are compared by address, so repeated calls with the running block do not restart it,
  // and neither does changing that block's contents in place.
  if (t != nullptr && CurrentBlock(t) == block) return;
  // If the heap refuses, the node stays without a trajectory and the next call tries again.
  if (t == nullptr) t = AdoptTrajectory(node, QR_ALLOCATE(sizeof(Trajectory), "FUN_0023e308"));
  if (t != nullptr) StartTrajectoryBlock(t, block, clock, node);
}

// The motion pointer is untyped here but must point to a MotionBlock; the cast does not check it.
void RunNodeMotion(InstanceNodeType0* node, void* motion, TimeClock* clock) {
  ObjectNodeFollowMotionBlock(node, static_cast<MotionBlock*>(motion), clock);
}

void FollowOwnMotionBlock(InstanceNodeType0* node) {
  // Nothing queued leaves a running trajectory as it is. The queued word is not cleared after a
  // start, so the address comparison below is what prevents a restart on the next call.
  if (node->queued_motion == 0) return;
  auto* block = GuestPointer<MotionBlock>(node->queued_motion);
  Trajectory* t = node->trajectory;
  if (t != nullptr && CurrentBlock(t) == block) return;
  // The clock comes from the node's own context and is fetched only once a start is known to be
  // needed.
  TimeClock* clock = GetContextClock(AgentContext(node));
  if (t == nullptr) t = AdoptTrajectory(node, QR_ALLOCATE(sizeof(Trajectory), "FUN_0023ddd8"));
  if (t != nullptr) StartTrajectoryBlock(t, block, clock, node);
}

void FollowNodeOwnMotionBlock(GameNode* node) {
  // The cast is unchecked, so the node passed in has to be an InstanceNodeType0.
  FollowOwnMotionBlock(reinterpret_cast<InstanceNodeType0*>(node));
}

QR_RETAIL_PORT(0x002409B0, StopTrajectory);
QR_RETAIL_PORT(0x002406D8, DestroyTrajectoryRecord);
QR_RETAIL_PORT(0x00238318, ConstructTrajectory);
QR_RETAIL_PORT(0x00238370, StartTrajectoryBlock);
QR_RETAIL_PORT(0x00238ED8, StepTrajectory);
QR_RETAIL_PORT(0x0023AAA8, FUN_0023aaa8);
QR_RETAIL_PORT(0x0023A290, FUN_0023a290);
QR_RETAIL_PORT(0x0023A390, TurnBodyTowardFocus);
QR_RETAIL_PORT(0x0023E308, ObjectNodeFollowMotionBlock);
QR_RETAIL_PORT(0x0023DDD8, FollowOwnMotionBlock);
