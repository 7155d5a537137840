// The agents' target resolver: the world point that a designator (point and instance selectors) and
// a space give for a runner's agent, and the place a designator names. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct BehaviourRunner;
struct InstanceContext;

// The target resolver: writes to `out` the point a designator names for the runner's agent, the
// offset (null: none) added in the space's frame (spaces 0-7). Instance selector 251 names the
// focus object, 255 the agent itself with the point selector naming what (242 the player, 244 the
// running behaviour's argument, 246 the focus position, 247 and 248 the stored objects, 250 the
// route point, 251 the focus object, 252 the stored point, 253 the next key, 254 the current key,
// other values that key); any other value the running behaviour's receiver of that number. An
// empty receiver writes nothing; a designator that names nothing gives the space's base point.
// Also known as `ResolveTargetDesignator`.
void DesignatedPosition(Vector4* out, u32 space, BehaviourRunner* runner, const Vector4* offset,
                        u32 point, u32 instance);

struct ObjectPlace;
// The place of the instance a designator names (the space is not used): point selector 251 the
// focus object's; 255 the agent's own for instance selector 255, else that receiver's of the
// running behaviour; 0 for any other point selector, no focus object or an empty receiver.
ObjectPlace* FUN_0022e0b8(BehaviourRunner* runner, u32 space, u32 point, u32 instance);
