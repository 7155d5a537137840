// The words of an agent's trajectory component (at agent +264) that the control packets write
// before the motion step runs: the pose the trajectory starts from, and the active motion record
// whose flags say whether the pose goes into the agent's placement. The agents' Trajectory extends
// this record with its controller's own words. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/instance_node.h"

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
  u32 reserved_3c;
  Vector4 last_position;    // +64 where the orientation step last saw the object
  Vector4 position;  // +80 the start position
  Vector4 rotation;  // +96 the start rotation, quaternion (x, y, z, w)
  s32 euler[3];      // +112 x, y, z in 16-bit angle units, one 32-bit word each
  u32 reserved_7c;
  Vector4 box_corner;       // +128 anchored body: the instance box's upper corner
  f32 measure;              // +144 4.0; cycle 1 / radius, the rolling turn rate; anchored body the
                            // squared distance beyond which the stuck test applies
  u32 words_94[3];
  Vector4 axes[3];          // +160 anchored body: the saved placement's X, Z and Y rows
  u32 best_candidate;       // +208 vantage search: the best path point, 0 none
  u32 reserved_d4;          // +212 0 when made, not read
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
// The body kinds start their rigid body (FUN_00238850, FUN_00240880, FUN_00240790) and the vantage
// search gathers its candidates (FUN_00240730).
// Also known as `FUN_00238370`.
s32 StartTrajectoryBlock(Trajectory* trajectory, MotionBlock* block, TimeClock* clock,
                         InstanceNodeType0* node);
// One step of the trajectory's current block. A cycle advances its enabled channels (or locks them
// to the reference's phases), writes the offset or the rotation by frame mode and fades: a fade-out
// past its duration ends the trajectory (freed, node +264 cleared); a ramp-in is not clamped. The
// body kinds (1-3, 5-7), given a dynamic body: the stuck test (49 slow frames more than 1.5 s after
// the start and farther than +144 from the played instance put the body back), the mover's
// velocities from the body, the turn toward the focus, the free and sized bodies' stick-to-contact
// step, the anchored body's corner springs and the spin. The vantage search rates one candidate.
// Also known as `FUN_00238ed8`.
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

struct ObjectRigidBody;
struct RigidBody;
// The body kinds' starts (body_kinds.cpp), each on the trajectory's current block: a new rigid body
// (none when the heap refuses, and then nothing more) in physics modes 9 (free) or 10, the node's
// mass (float property 0) with a unit box's inertia (free) or its instance box's, then the block's
// body parameters. The free and sized bodies clear the activity countdown (node +340); the anchored
// body (FUN_00238850) first takes its start rotation, box corner (+128), stuck distance
// (2 x |corner|)^2 and the place's X, Z and Y rows, and afterwards sets node flag bit 18, saves the
// place (+240) and clears the body's gravity flags unless its instance's node classes share a bit
// with the word at 0x30A120.
void FUN_00238850(Trajectory* trajectory, InstanceNodeType0* node);
void FUN_00240880(Trajectory* trajectory, InstanceNodeType0* node);
void FUN_00240790(Trajectory* trajectory, InstanceNodeType0* node);
// The current block's body parameters on `record`, each only when the block's value is not 0: body
// values +0, +16, +24, +28, gravity +12, mass +8, the spin tuning pair +20; the vector +48 under
// +108 bit 8; the dynamic body's impact scale (+68), substeps (+92 bits 11-13), buoyancy (+92 bit
// 19 with +36 above 0), flags 0x20 and 0x40 (bits 16, 17), its drive by mode (bits 6-9) along the
// drive vector turned into the world, the drive axes (bits 0-2; all three: body flag 0x40) with the
// speed +100 (bit 18), and bit 3 out of the collider lists.
void FUN_00238aa8(Trajectory* trajectory, ObjectRigidBody* record);
// The free and sized bodies' stick-to-contact step (node flag bit 14): touching another instance
// the body sticks to it (the remembered instance +280 with block +64, else any with +60: the
// path-point link retargeted, mass 3, body values 0.03 and 0.01); touching the world with +60 set
// the link's offsets are set; in the air the body is kept upright along the object's Z axis.
void FUN_0023bb70(Trajectory* trajectory, InstanceNodeType0* node);
// The anchored body's four corner springs toward the saved place (+240; none: nothing).
void AnchorBodySprings(Trajectory* trajectory, InstanceNodeType0* node, RigidBody* body);
// The vantage search (vantage_search.cpp). The start (block +0 type tag 1, else only the best
// cleared) drops the node's route and gathers the path points in the block's box around the
// agent; each step rates one (FUN_0023a600, 1 when the search is over).
void FUN_00240730(Trajectory* trajectory, InstanceNodeType0* node);
u32 FUN_00238708(Trajectory* trajectory, InstanceNodeType0* node);
s32 FUN_0023a600(Trajectory* trajectory, InstanceNodeType0* node);
// Retargets (FUN_00240a78_n32) or sets the offsets of (FUN_00240b68_n32) the path-point link by
// which a stuck body hangs on what it touched (prototype_operations.cpp).
void FUN_00240a78_n32(Trajectory* trajectory, InstanceNodeType0* node, InstanceContext* target,
                      f32 x);
void FUN_00240b68_n32(Trajectory* trajectory, InstanceNodeType0* holder, f32 x);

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
void PutBackStuckBody(Trajectory* trajectory, InstanceNodeType0* node, InstanceContext* instance,
                      DynamicBody* body);
