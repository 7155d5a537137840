// One steering step of an object toward a point (the motion code's), rotating it toward its travel
// direction; both factors are blend factors clamped to at most 1. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;

struct ObjectPlace;

// The title's homing step: the forward axis turned toward the point by `turn`, leaning toward it by
// `blend` (both at most 1), world up kept when `blend` is 0 (OrientTowardsPoint).
void SteerToward(InstanceContext* context, const Vector4* point, f32 turn, f32 blend);

// Turns the instance's forward axis toward `point` by `fraction` (at most 1), pitch included; a
// non-zero `lean` tilts the up axis toward the target, else `world_up` keeps world up (set) or the
// node's own up. Answers the turn measure, 1 - cos of the turn.
f32 OrientTowardsPoint(InstanceContext* instance, const Vector4* point, u32 world_up, f32 fraction,
                     f32 lean);
// Swings the instance's forward axis toward `point`: its horizontal components by `a`, its vertical
// one by `b` (both at most 1), the up axis kept perpendicular; never moves it. Answers 1 - cos of
// the turn, 0 (nothing turned) when the blended forward axis is vertical.
f32 FUN_0022d0e0_n32(InstanceContext* instance, const Vector4* point, f32 a, f32 b);
// Turns the instance about the vertical toward the point's horizontal direction by `fraction` (at
// most 1), banking by `bank_rate` within `bank_limit` degrees; nothing when already within a dot of
// 0.99999 or the point is straight above or below. Answers the turn measure.
f32 TurnTowardsPoint(InstanceContext* instance, const Vector4* point, f32 fraction, f32 bank_rate,
                     f32 bank_limit);
// Face-travel mode 1: rolls the node about its forward axis by |travel| x radius radians, the
// direction by the side the travel lies on; nothing when that truncates to 0 units.
void FUN_0022ea88_n32(InstanceNodeType0* node, const Vector4* travel, f32 radius);
// Face-travel mode 2: turns the node about the horizontal axis across the travel by |travel| x
// radius radians; nothing for travel of 0.001 or less.
void FUN_0022e8c8_n32(InstanceNodeType0* node, const Vector4* travel, f32 radius);
// Facing mode 3: turns the node about X, Y or Z (the first non-zero component of `axes`, made
// positive when `absolute` is non-zero) by that component x `degrees`, in whole 16-bit units;
// nothing for a turn that truncates to 0. The fourth argument is not read.
void FUN_0022ec40_n32(InstanceNodeType0* node, const Vector4* axes, u32 absolute, f32 spare,
                      f32 degrees);
// The matrix's rotation as a unit quaternion (0 when its length is not above 1e-10).
Vector4 UnitRotationOf(const Matrix4x4* matrix);
// Turns the place about X, then Y, then Z by the three 16-bit angles; 1 when any turn changed it.
s32 TurnAboutAxes(ObjectPlace* place, const s32* angles);
// Snaps Euler angle `axis` (0 x, 1 y, 2 z) of the instance's rotation to n x `step` radians, n the
// truncation of (step / 2 + angle) / step; the quaternion is rebuilt and newer, and the instance
// goes on the moved list even when nothing changed.
void SnapInstanceRotation(f32 step, InstanceContext* instance, u32 axis);
// The same about axis 0, 1 and 2 (instance, step): the forms the rotation command calls.
void SnapInstanceRotationX(InstanceContext* instance, f32 step);
void SnapInstanceRotationY(InstanceContext* instance, f32 step);
void SnapInstanceRotationZ(InstanceContext* instance, f32 step);
// Stops the agent's mover and re-bases a dynamic body of its rigid-body record at its transform.
// Also known as `FUN_0023e6d8`.
void StopNodeMovement(InstanceNodeType0* agent);
// Starts the agent's queued motion record (+288) on its trajectory unless that already runs it.
void FollowOwnMotionBlock(InstanceNodeType0* agent);


