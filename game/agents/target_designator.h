// The agents' target resolver: the world point (and the instance, where one is named) that a
// designator code, a receiver index and a space give for a runner's agent. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct BehaviourRunner;
struct InstanceContext;

// ResolveTargetDesignator: writes the point into `point` (left as it was when nothing, not even the
// space fallback, resolves) and answers the instance it resolved, 0 none. `offset` (null: none) is
// added in the space's frame; `flag` is passed on and not used.
InstanceContext* ResolveTargetDesignator(Vector4* point, u32 space, BehaviourRunner* runner,
                                         const Vector4* offset, u32 designator, u32 receiver,
                                         u32 flag);

struct ObjectPlace;
// The place of the instance a designator names (the space is not used): point selector 251 the
// focus object's; 255 the agent's own for instance selector 255, else that receiver's of the running
// behaviour; 0 for any other point selector, no focus object or an empty receiver.
ObjectPlace* FUN_0022e0b8(BehaviourRunner* runner, u32 space, u32 point, u32 instance);
