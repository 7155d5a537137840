// What the two rolling rides share (the fighting ball and the wrestling ride): both are the rider's
// own sized body rolled by a downward push beside its centre, wobbled after hard impacts, and both
// place their two parties at the body's (squashed) matrix every frame. The event, placement and
// exclusion helpers serve the sliding ride too. Game fiber only.
#pragma once

#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/vehicles/vehicle_base.h"

struct CollisionTriangle;
struct DynamicBody;
struct GameNode;

// |v| of x, y and z, rounded step by step as gm::LengthSquared3 forms the square.
inline f32 RideLength(const Vector4& v) { return gm::Sqrt(gm::LengthSquared3(&v)); }

// Bits of the body's contact flags word (+24) that mean it touched something this frame.
inline constexpr u32 kRideTouching = 0x4 | 0x10;

// The squash wobble's fields of one ride (the two records keep them at different places).
struct RideSquash {
  Vector4* previous_velocity;
  Vector4* axis;       // unit impact direction in the body's frame, w 1
  f32* amount;         // 0 to 0.5
  Matrix4x4* matrix;   // applied in the body's frame to the placements
  Vector4* offset;     // added to the placements' translation, kept (0, 0, 0, 1)
  f32* phase;          // radians
};

// Velocity changes above 15 squash and shake the camera; above `axis_only_above` only the axis is
// turned to the impact (the fighting ball passes no limit: 3.4e38).
void RideWobble(DynamicBody* body, const RideSquash& s, f32 dt, f32 axis_only_above);
// Extra gravity: 35 x mass down on the body's force sum.
void RideExtraGravity(DynamicBody* body);
// The rolling drive's push for the stick m = (mx, mz): 10 x q x `strength` down at the body's
// position + 2 m, q from 1 (along the motion) to 1.5 (against it); answers d = m . the unit
// horizontal motion.
f32 RideRollingPush(DynamicBody* body, f32 mx, f32 mz, f32 strength);
// The air control: 8 x mass x the stick on the force sum.
void RideAirControl(DynamicBody* body, f32 mx, f32 mz);
// The rolling push of the creature or a behaviour: 10 x |p| down at the body's position + 2 p.
void RidePushToward(DynamicBody* body, const Vector4& p);
// The three placement matrices from the body's matrix: both parties at squash x body (+ offset),
// the exit upright along the mount's horizontal forward, at the ball's ground point.
void RidePlacement(VehicleBase* ride, DynamicBody* body, const Matrix4x4& squash,
                   const Vector4& offset, const Vector4& mount_forward, f32 radius);
// The rider's and (when there is one) the partner's instance set from the computed matrices, each
// put on the moved list when its placement changed.
void RidePlaceParties(VehicleBase* ride);
// The body turned between two rotations (quaternions) by `share` (held at 1 beyond it) eased as
// 3s^2 - 2s^3, and placed at `at`: the opening ball and the pinned creature.
void RideEaseBodyTurn(DynamicBody* body, const Vector4& from, const Vector4& to, f32 share,
                      Vector4 at);
// Whether o is one of the first n instances of the list (the instances a ride's touches skip).
bool RideExcludes(InstanceContext* const* list, u32 n, const InstanceContext* o);
// The rider's stick: move x (+252) and move z (+248).
f32 RideStickX(const VehicleBase* ride);
f32 RideStickZ(const VehicleBase* ride);
// Sends event `event` to an agent's scripts with `source` as the asking instance.
void RideEvent(u32 agent, u32 event, InstanceContext* source);
// The main node (node slot 1) of an agent's instance, null without one.
GameNode* RideMainNode(u32 agent);

// The body's tuning as both rides set it up: mass and inertia box, sphere of `radius`, collider
// values, the substep count 3, the owner not placed by the step, the contact mask 16, no damping
// and no contact drag.
void RideTuneBody(DynamicBody* body, f32 radius, f32 inertia, f32 restitution, f32 softness);

// The second body contact callback of both rides: takes the body's touch arguments (the other
// instance, the hull, the user word) and does nothing.
void IgnoreContactCallback(u32 other, u32 hull, u32 ride);

// The two rolling rides' ports of retail functions whose retail addresses no description of the
// game gives: they carry a name instead of an address (as QR_VEHICLES_NAMED_PORTS in ports.h).
#define QR_ROLLING_RIDES_NAMED_PORTS(PORT)                                                          \
  PORT(IgnoreContactCallback) PORT(TumblefrayVehicleReset)        \
  PORT(DestroyTumblefrayVehicle) PORT(TumblefrayVehicleComputeRiderPlacement)                      \
  PORT(TumblefrayVehicleChangeChunk) PORT(TumblefrayVehicleGetRideKind)                            \
  PORT(TumblefrayVehicleGetBounds) PORT(TumblefrayVehicleSetStartVelocity) PORT(TumblefrayVehicleDraw) \
  PORT(TumblefrayVehicleAllowsCameraLook) PORT(TumblefrayVehicleGetFocusPoint)                     \
  PORT(TumblefrayVehiclePlaceRiders) PORT(TumblefrayVehicleStickPush) PORT(TumblefrayVehicleDrag)   \
  PORT(TumblefrayVehicleSpinDrag) PORT(TumblefrayVehicleWobble) PORT(UpdateBallSize)               \
  PORT(TumblefrayVehicleGrowSnow) PORT(TumblefrayVehicleWearSnow) PORT(StickySurfaceCallback)      \
  PORT(TumblefrayVehicleStep) PORT(TumblefrayVehicleRollFrame) PORT(TumblefrayVehicleStoppedFrame) \
  PORT(TumblefrayVehicleSquashedFrame) PORT(TumblefrayVehicleStop) PORT(TumblefrayVehicleRoll)     \
  PORT(TumblefrayVehicleOnGround) PORT(TumblefrayVehiclePlaceSnowShell)                            \
  PORT(TumblefrayVehicleLaySkidMarks) PORT(TumblefrayVehicleHitInstances) \
  PORT(WrestleVehicleReset) PORT(DestroyWrestleVehicle) PORT(WrestleVehicleComputeRiderPlacement)  \
  PORT(WrestleVehicleChangeChunk) PORT(WrestleVehicleGetRideKind) PORT(WrestleVehicleGetBounds)    \
  PORT(WrestleVehicleSetStartVelocity) PORT(WrestleVehicleAllowsCameraLook)                        \
  PORT(WrestleVehicleWantsBody) PORT(WrestleVehicleRollFrame) PORT(WrestleVehicleStickPush)        \
  PORT(WrestleVehicleWobble) PORT(WrestleVehicleCreaturePush) PORT(WrestleVehicleTouchedSurface)   \
  PORT(WrestleVehicleStep) PORT(WrestleVehiclePinnedFrame)            \
  PORT(WrestleVehicleStepState) PORT(WrestleVehicleStartPin) PORT(WrestleVehicleStepTactic)        \
  PORT(WrestleVehicleHeadHome) PORT(PullToAnchor) PORT(Thrash) PORT(WrestleVehiclePressDown)
