// The words of an agent's trajectory component (at agent +264) that the control packets write
// before the motion step runs: the pose the trajectory starts from. The agents' Trajectory extends
// this record with its controller's own words. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/agents/instance_node.h"
#include "game/core/math/vector.h"

struct TrajectoryPose {
  u32 words_00[20];  // the trajectory controller's
  Vector4 position;  // +80
  Vector4 rotation;  // +96 quaternion (x, y, z, w)
  s32 euler[3];      // +112 x, y, z in 16-bit angle units, one 32-bit word each
};
static_assert(offsetof(TrajectoryPose, position) == 80);
static_assert(offsetof(TrajectoryPose, rotation) == 96);
static_assert(offsetof(TrajectoryPose, euler) == 112);
static_assert(sizeof(TrajectoryPose) == 124);

// The agent builder's packet record words.
static_assert(offsetof(InstanceNodeType0, turn_record) == 252);
