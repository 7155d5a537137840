// The kit's sensed instances for module tests (game/testkit/fakes/agents.cpp): the agents' fake of
// the perception gathering answers the instances a test set. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

namespace qt {

// The instances the agents' fake of the perception gathering (FUN_002349c0, recorded as
// "SenseInstances") answers for every kind-0 perception, in this order; `count` 0 senses nothing.
// At most kKitSensedInstances are kept.
inline constexpr u32 kKitSensedInstances = 8;
void SetSensedInstances(InstanceContext* const* instances, u32 count);

}  // namespace qt
