// The kit's key point poses for module tests (game/testkit/fakes/agents.cpp): the agents' fake of
// GetKeyPointPose answers the pose a test set for an instance and key point (recorded as
// "GetKeyPointPose"), and no pose otherwise or above key point 62. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

namespace qt {

inline constexpr u32 kKitKeyPointPoses = 8;

// Key point `index` of `instance` has its joint at `position` with Z row `direction`; past
// kKitKeyPointPoses poses nothing is added.
void SetKeyPointPose(InstanceContext* instance, u32 index, const Vector4& position,
                     const Vector4& direction);

}  // namespace qt
