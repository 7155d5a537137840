// ObjectSpringBody: the spring rig a spring-hung object hangs (and the short-chain spring body of
// the character's loose pieces: the character code adds its animation-event operations to this
// class), 288 bytes, class table 0x2F35B0. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/physics/spring_rig.h"

struct ObjectSpringBody {
  SpringRig rig;
  SpringChain* chain;  // +272 its one chain, made with the body
  u32 unused[3];
};
static_assert(offsetof(ObjectSpringBody, chain) == 272);
static_assert(sizeof(ObjectSpringBody) == 288);

// A rig of 10 substeps bound to `owner` with one chain of one link (stiffness 10000, damping 100,
// points undamped) whose last point's mass is `weight`.
ObjectSpringBody* InitObjectSpringBody(ObjectSpringBody* body, InstanceContext* owner, f32 weight);
// With a point: the chain laid out evenly from it to `out`. Without: the chain's anchor
// pinned at `out` (released when null) and the points stepped under `gravity`. Then the pinned end
// follows the owner.
void StepObjectSpringBody(ObjectSpringBody* body, TimeClock* clock, const Vector4* gravity,
                          Vector4* out, const Vector4* point);
// The class's table again, the rig detached from the owner's animation and destroyed (freed on bit
// 0 of `flags`).
void DestroyObjectSpringBody(ObjectSpringBody* body, u32 flags);
