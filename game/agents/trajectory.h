// The words of an agent's trajectory component (at agent +264) that the control packets write
// before the motion step runs: the pose the trajectory starts from, and the active motion record
// whose flags say whether the pose goes into the agent's placement. The agents' Trajectory extends
// this record with its controller's own words. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/agents/instance_node.h"
#include "game/core/math/vector.h"

// The parts of the trajectory's active motion record (a MotionBlock, game/agents/motion_block.h)
// the pose step reads.
struct TrajectoryMotion {
  u8 bytes_00[48];
  u8 pose_owner;     // +48 255: the trajectory's pose is applied to the placement
  u8 bytes_31[55];
  u32 flags;         // +104 kMotion* bits
  u8 bytes_6c[28];
};
static_assert(offsetof(TrajectoryMotion, pose_owner) == 48);
static_assert(offsetof(TrajectoryMotion, flags) == 104);
static_assert(sizeof(TrajectoryMotion) == 136);

inline constexpr u32 kMotionRotationPose = 1u << 12;  // the pose is the rotation, else the position
inline constexpr u32 kMotionNoPose = 7u << 28;        // any of these: no pose step

struct TrajectoryPose {
  InstanceNodeType0* node;  // +0 the owning object node
  u32 words_04[3];
  Vector4 cycle_offset;     // +16 cycle kind: the position offset (w 1.0)
  Vector4 cycle_rotation;   // +32 cycle kind: the rotation (quaternion)
  s32 cycle_angles[3];      // +48 cycle kind: the rotation as three 16-bit angles
  u32 word_3c;
  Vector4 last_position;    // +64 where the orientation step last saw the object
  Vector4 position;  // +80 the start position
  Vector4 rotation;  // +96 the start rotation, quaternion (x, y, z, w)
  s32 euler[3];      // +112 x, y, z in 16-bit angle units, one 32-bit word each
  u32 word_7c;
  Vector4 box_corner;       // +128 anchored body: the instance box's upper corner
  f32 measure;              // +144 4.0; cycle 1 / radius, the rolling turn rate; anchored body the
                            // squared distance beyond which the stuck test applies
  u32 words_94[3];
  Vector4 axes[3];          // +160 anchored body: the saved placement's X, Z and Y rows
  u32 best_candidate;       // +208 vantage search: the best path point, 0 none
  u32 word_d4;              // +212
  u32 candidates;           // +216 vantage search: the owned candidate list
  f32 best_score;           // +220
  TrajectoryMotion* active_motion;  // +224 null none
};
static_assert(offsetof(TrajectoryPose, cycle_offset) == 16);
static_assert(offsetof(TrajectoryPose, cycle_angles) == 48);
static_assert(offsetof(TrajectoryPose, last_position) == 64);
static_assert(offsetof(TrajectoryPose, position) == 80);
static_assert(offsetof(TrajectoryPose, rotation) == 96);
static_assert(offsetof(TrajectoryPose, euler) == 112);
static_assert(offsetof(TrajectoryPose, box_corner) == 128);
static_assert(offsetof(TrajectoryPose, measure) == 144);
static_assert(offsetof(TrajectoryPose, axes) == 160);
static_assert(offsetof(TrajectoryPose, best_candidate) == 208);
static_assert(offsetof(TrajectoryPose, candidates) == 216);
static_assert(offsetof(TrajectoryPose, active_motion) == 224);
static_assert(sizeof(TrajectoryPose) == 228);

// The trajectory (272 bytes, node +264): the pose words, then the cycle channels and the timing.
struct Trajectory {
  TrajectoryPose pose;
  s32 phase[3];        // +228 channel phases, 16-bit angle units kept in the low 16 bits
  s32 start_phase[3];  // +240 the phases at the start
  f32 amplitude[3];    // +252 channel amplitudes, scaled by fades
  u32 state;           // +264 kTrajectory* and the per-kind counter in the low 16 bits
  u32 start_time;      // +268 the clock's ticks at the start
};
static_assert(offsetof(Trajectory, phase) == 228);
static_assert(offsetof(Trajectory, start_phase) == 240);
static_assert(offsetof(Trajectory, amplitude) == 252);
static_assert(offsetof(Trajectory, state) == 264);
static_assert(offsetof(Trajectory, start_time) == 268);
static_assert(sizeof(Trajectory) == 272);
inline constexpr u32 kTrajectoryStateCounter = 0xFFFFu;
inline constexpr u32 kTrajectoryStateStopped = 1u << 16;
inline constexpr u32 kTrajectoryStateAnchored = 1u << 17;
inline constexpr u32 kTrajectoryStateMade = 1u << 18;
inline constexpr u32 kTrajectoryStateReferenceShift = 20;  // bits 20-22: 0 own, 1 focus, 2 parent

// The motion block the trajectory follows (the active motion record read whole), null none.
struct MotionBlock;
inline MotionBlock* CurrentBlock(const Trajectory* trajectory) {
  return reinterpret_cast<MotionBlock*>(trajectory->pose.active_motion);
}

// The constructor of a trajectory its callers allocated zero-filled (and gave its node at +0): no
// block, no candidates, +144 4.0, the stopped, anchored and reference bits cleared, the made bit
// set. Also known as `FUN_00238318`.
Trajectory* ConstructTrajectory(Trajectory* trajectory);
struct TimeClock;
// Starts `block` on the trajectory: bit 13 of +108 and the flags +112 of the block it replaces are
// passed on (in the new block), the counter cleared, the start time the clock's; a cycle takes its
// amplitudes, its phases (each random within plus or minus its start phase when the block's bits
// 16-18 ask) and its reference mode; the start pose is taken without a key point (an attached
// instance's from its link to the parent); then the first step runs. Answers 0.
// The body kinds' physics starts and the vantage search are not built: those blocks only start.
// Also known as `FUN_00238370`.
s32 StartTrajectoryBlock(Trajectory* trajectory, MotionBlock* block, TimeClock* clock,
                         InstanceNodeType0* node);
// One step of the trajectory's current block. A cycle advances its enabled channels (or locks them
// to the reference's phases), writes the offset or the rotation by frame mode and fades: a fade-out
// past its duration ends the trajectory (freed, node +264 cleared); a ramp-in is not clamped. The
// body kinds (1-3, 5-7), given a dynamic body: the stuck test (49 slow frames more than 1.5 s after
// the start and farther than +144 from the played instance put the body back), the mover's
// velocities from the body, the turn toward the focus and the spin; their stick-to-contact step and
// corner springs, and the vantage search, are not built. Also known as `FUN_00238ed8`.
void StepTrajectory(Trajectory* trajectory, TimeClock* clock, InstanceNodeType0* node);
// The enabled channels' values at the other trajectory's phases plus this one's start phases, with
// this one's amplitudes, waves and sign rules.
void FUN_0023aaa8(Trajectory* trajectory, const Trajectory* other, f32* out0, f32* out1, f32* out2);

// Follows the current block of the cycle kind on the object's place: the channel offset moves it,
// facing turns it toward its travel (or by the per-axis step), channel rotations turn it in the
// block's frame mode; a block with a key point turns it toward the stored-space instance by at most
// 90 degrees (block +108 bit 9). Blocks of other kinds, and no block, leave it alone.
// Also known as `FUN_0023ae68`.
void StepAgentOrientation(Trajectory* trajectory, InstanceNodeType0* agent);

// The agent builder's packet record words.
static_assert(offsetof(InstanceNodeType0, turn_record) == 252);

// Puts an agent's trajectory back on its stuck-recovery track (turn state reset, heading again from
// its context's clock and rotation). Also reached when a frozen physics body of the agent wakes.
void FUN_0023a290(Trajectory* trajectory);

struct AttachmentLink;
struct DynamicBody;
// The link through which `attached` hangs on `holder` (of the holder's attachment node, its node of
// kind 6), null when there is no attachment node, no link list or no such link.
AttachmentLink* AttachmentOf(InstanceContext* holder, InstanceContext* attached);
// Ends a motion whose body got stuck: when the motion record asks for it (modes bit 14), the
// instance is put back at the node's second place (node flag bit 18; none: left alone) or at the
// trajectory's goal position and rotation, going on the moved list only where it changed; then the
// trajectory's counter (+264, 16 bits) is cleared, the node's operation 44 called, flag bit 18
// cleared and the body frozen.
void PutBackStuckBody(Trajectory* trajectory, InstanceNodeType0* node, InstanceContext* instance, DynamicBody* body);
