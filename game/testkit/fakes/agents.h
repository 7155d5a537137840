// The kit's key point poses and sensed instances for module tests (game/testkit/fakes/agents.cpp):
// the agents' fake of GetKeyPointPose answers the pose a test set for an instance and key point
// (recorded as "GetKeyPointPose"), and no pose otherwise or above key point 62; the fake of the
// perception gathering answers the instances a test set. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

namespace qt {

inline constexpr u32 kKitKeyPointPoses = 8;

// Key point `index` of `instance` has its joint at `position` with Z row `direction`; past
// kKitKeyPointPoses poses nothing is added.
void SetKeyPointPose(InstanceContext* instance, u32 index, const Vector4& position,
                     const Vector4& direction);

// The instances the agents' fake of the perception gathering (FUN_002349c0, recorded as
// "SenseInstances") answers for every kind-0 perception, in this order; `count` 0 senses nothing.
// At most kKitSensedInstances are kept.
inline constexpr u32 kKitSensedInstances = 8;
void SetSensedInstances(InstanceContext* const* instances, u32 count);

}  // namespace qt
