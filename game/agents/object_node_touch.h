// How the rest of the game acts on an object node through its class table: a touch (from the
// contact responses and the collider pass), the contact response a script queued (the motion
// record at node +288), the launch set-up and the push away from another instance. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;

// A touch by `other` (0: none) at `point` with `velocity` (both null from the collider pass's
// notice: no impact): the contact response when there is an other, a noise for a physics-world
// body hit harder than a squared speed of 10, then the linked object record's answer (slot 7; 0
// without a record), which may veto the contact.
s32 FUN_0023d970(InstanceNodeType0* node, InstanceContext* other, const Vector4* point,
                 const Vector4* velocity);
// The queued motion record's response to `other`: a frozen body woken (and struck with the
// velocity) while the record runs, else the record started when it starts on touch; then its end.
void FUN_0023dcb0(InstanceNodeType0* node, InstanceContext* other, const Vector4* point,
                  const Vector4* velocity);
// The end of a contact response: `other` attached as a rider when the record asks and it
// qualifies, and sent the record's trigger message when the record asks.
void FUN_0023bd30(InstanceNodeType0* node, InstanceContext* other);
// Sets the node up for a launch with `velocity` under `gravity` (30.0 when negative): the rigid
// body's gravity scale, a body made first when the node has none (contact and motion mode 1, the
// collision radius from its hull's box), full-velocity motion, the Mover's velocity.
void FUN_0022f440_n32(InstanceNodeType0* node, const Vector4* velocity, f32 gravity);
// Pushes the node away from `other` by 4 x strength / (distance^2 + 4) along the direction from
// it, at its position, after the queued motion record's touch; nothing for a strength that is not
// above 0 or a node without a rigid body.
void FUN_00230428_n32(InstanceNodeType0* node, InstanceContext* other, f32 strength);
