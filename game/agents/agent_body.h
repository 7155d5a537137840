// What the script commands use of an agent's body and launch services: its rigid-body record
// (agent node +300) made, cleared and tuned, its queued motion, its launches (the ballistic
// velocities and the dynamic body's launch), its saved space and its user-message state, and the
// notice to the instances around it. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceNodeType0;
struct ObjectPlace;
struct ObjectRigidBody;

// The agent's rigid-body record: node +300, or a new 224-byte record (zeroed, then given the
// creation values) stored there; 0 when the heap refuses it.
ObjectRigidBody* GetOrCreateBody(InstanceNodeType0* agent);
// When the agent has a record: off its collider lists, its contact list freed, its physics-world
// body removed, the record freed and node +300 = 0. Also known as `FUN_0023e668`.
void ClearCollisionBody(InstanceNodeType0* agent);
// Raises the node's activity countdown (the low byte of +340) by 4, 3, 2 or 1 for a knock of
// squared size `x` above 6.4e-11, 1.6e-11, 4e-12 or 1e-12; a count that would pass 255 is kept.
void FUN_0023de38_n32(InstanceNodeType0* node, f32 x);
// Body +164 = g; a non-zero g sets body flags bit 17 and the owner node's flags bit 2, zero clears
// both. Also known as `FUN_002541e0_n32`.
void SetBodyGravityScale(ObjectRigidBody* record, f32 g);
// Clears body flags bits 24 and 25 (collider motion). Also known as `FUN_002546a0`.
void ClearColliderMotionBits(ObjectRigidBody* record);
// Clears the queued motion record and the contact response; stops the trajectory when it runs that
// record. Stand-in: nothing changes.
void ClearQueuedMotion(InstanceNodeType0* agent);
// On the record's dynamic body: accumulators cleared, linear velocity `velocity`; a non-zero spin X
// gives the angular velocity spin X x row 0 of the agent's place matrix, else a non-zero spin Y
// spin Y x row 1; nothing without a dynamic body. Also known as `FUN_00233d68_n32`.
void LaunchBody(InstanceNodeType0* agent, const Vector4* velocity, f32 spin_y, f32 spin_x);
// A fresh rigid-body record, the queued motion and trajectory cleared, `motion` (a 136-byte motion
// record) queued (node +288), context flags bit 15 and node flags bit 14 set, the body moving with
// `velocity`; a non-zero `second` spins it about row 0 of its matrix (levelled first when the
// record's +108 bit 10 asks), else a non-zero `first` about row 1. The node's remembered instance
// (+280) becomes the dynamic body's no-response instance.
void LaunchAgent(InstanceNodeType0* agent, void* motion, const Vector4* velocity, f32 first,
                 f32 second);
// User message none: node +142 = -1, +144 = 0, +148 = 0.
void ClearUserMessageState(InstanceNodeType0* agent);

// The launch velocity from `from` that peaks `height` above it and lands at `to` under gravity g:
// vertical speed sqrt(|2 g h|), flight time (vy + sqrt(|2 g (h - (to.y - from.y))|)) / g; the
// horizontal speed d / t along the horizontal direction; w 1.0. A horizontal distance of 5e-5 or
// less, or a flight time that is not a positive finite number, gives zero horizontal speed; a
// vertical speed that is not finite gives 0.
void LaunchByHeight(const Vector4* from, const Vector4* to, Vector4* velocity, f32 g, f32 height);
// The launch velocity that reaches `to` from `from` in `time` seconds under gravity g: x and z the
// horizontal distance over the time (zero within 5e-5, w 1.0, else w = to.w), y (0.5 g t^2 + dy) /
// t (0 when not finite). A time of 0 or less gives (0, 0, 0, 1).
void LaunchByTime(const Vector4* from, const Vector4* to, Vector4* velocity, f32 g, f32 time);
