// The words of an agent's trajectory component (at agent +264) that the control packets write
// before the motion step runs: the pose the trajectory starts from, and the active motion record
// whose flags say whether the pose goes into the agent's placement. The agents' Trajectory extends
// this record with its controller's own words. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/agents/instance_node.h"
#include "game/core/math/vector.h"

// The parts of the trajectory's active motion record the pose step reads.
struct TrajectoryMotion {
  u8 bytes_00[48];
  u8 pose_owner;     // +48 255: the trajectory's pose is applied to the placement
  u8 bytes_31[55];
  u32 flags;         // +104 kMotion* bits
};
static_assert(offsetof(TrajectoryMotion, pose_owner) == 48);
static_assert(offsetof(TrajectoryMotion, flags) == 104);

inline constexpr u32 kMotionRotationPose = 1u << 12;  // the pose is the rotation, else the position
inline constexpr u32 kMotionNoPose = 7u << 28;        // any of these: no pose step

struct TrajectoryPose {
  u32 words_00[20];  // the trajectory controller's
  Vector4 position;  // +80
  Vector4 rotation;  // +96 quaternion (x, y, z, w)
  s32 euler[3];      // +112 x, y, z in 16-bit angle units, one 32-bit word each
  u32 words_7c[25];  // the trajectory controller's
  TrajectoryMotion* active_motion;  // +224 null none
};
static_assert(offsetof(TrajectoryPose, position) == 80);
static_assert(offsetof(TrajectoryPose, rotation) == 96);
static_assert(offsetof(TrajectoryPose, euler) == 112);
static_assert(offsetof(TrajectoryPose, active_motion) == 224);
static_assert(sizeof(TrajectoryPose) == 228);

// The agent builder's packet record words.
static_assert(offsetof(InstanceNodeType0, turn_record) == 252);

struct Trajectory;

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
