// The wrestling ride (RideKind 6): the rider grapples a creature (the partner), both placed at the
// rider's own sized body, which the rider rolls with the stick while the creature fights back: it
// thrashes in random directions with rests between bouts, tires over five bouts, rolls itself
// over and rolls home when it strays. Holding it tipped up or down long enough pins it (events
// 103 and 105); the opposition of the two pushes is the rider's struggle value. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/vehicles/vehicle_base.h"

struct CollisionTriangle;
struct LinkView;

// States of pinState.
enum PinState : s32 {
  kPinFree = 0,
  kPinTippingUp = 1,
  kPinTippingDown = 2,
  kPinnedUp = 3,
  kPinnedDown = 4
};
// The creature's behaviours.
enum CreatureBehaviour : s32 {
  kCreatureChoose = 0,
  kCreatureGoHome = 1,
  kCreaturePullHome = 2,
  kCreatureThrash = 3,
  kCreatureRollOver = 4,
};
inline constexpr s32 kMostFatigue = 5;

struct WrestleVehicle {
  VehicleBase base;            // partner: the creature's agent
  u32 unused_216[2];
  s32 pin_state;               // +224 PinState
  s32 behaviour;               // +228 CreatureBehaviour
  f32 radius;                  // +232 0.8; the body's sphere
  f32 unused_236;              // +236 never written (zero from allocation); read as the ride height
  f32 pin_timer;               // +240 seconds in the current pin state
  f32 behaviour_timer;         // +244 seconds since the creature last started or ended a rest
  u32 unused_248[2];
  Vector4 mount_forward;       // +256 the rider's forward axis at the last Reset
  f32 unused_272;              // +272 set to 0 by Reset
  u32 unused_276[3];
  Vector4 previous_velocity;   // +288
  Vector4 squash_axis;         // +304
  f32 squash_amount;           // +320
  u32 unused_324[3];
  Vector4 anchor;              // +336 the creature's home: the rider's position at the last Reset
  Vector4 top_axis;            // +352 fixed in the body
  Vector4 bottom_axis;         // +368 the opposite axis
  Matrix4x4 squash_matrix;     // +384
  Vector4 squash_offset;       // +448 kept (0, 0, 0, 1)
  f32 squash_phase;            // +464
  u32 unused_468[3];
  Vector4 pin_position;        // +480 where the pinned body is held
  Vector4 pin_from_rotation;   // +496 the rider's orientation when the pin began
  Vector4 pin_to_rotation;     // +512 the pinned orientation
  Vector4 stick_direction;     // +528 this frame's grounded input (mx, 0, mz, 1), else (0, 0, 0, 1)
  Vector4 push_vector;         // +544 this frame's creature push, (0, 0, 0, 1) for none
  f32 thrash_x;                // +560
  f32 thrash_z;                // +564
  u8 resting;                  // +568 1 between bouts
  u8 unused_569[3];
  s32 fatigue;                 // +572 bouts thrashed so far, 0 to 5
  f32 rest_duration;           // +576 seconds of the current rest
  u32 unused_580[3];
};
static_assert(offsetof(WrestleVehicle, pin_state) == 224);
static_assert(offsetof(WrestleVehicle, radius) == 232);
static_assert(offsetof(WrestleVehicle, pin_timer) == 240);
static_assert(offsetof(WrestleVehicle, behaviour_timer) == 244);
static_assert(offsetof(WrestleVehicle, previous_velocity) == 288);
static_assert(offsetof(WrestleVehicle, anchor) == 336);
static_assert(offsetof(WrestleVehicle, bottom_axis) == 368);
static_assert(offsetof(WrestleVehicle, squash_matrix) == 384);
static_assert(offsetof(WrestleVehicle, squash_phase) == 464);
static_assert(offsetof(WrestleVehicle, pin_position) == 480);
static_assert(offsetof(WrestleVehicle, stick_direction) == 528);
static_assert(offsetof(WrestleVehicle, push_vector) == 544);
static_assert(offsetof(WrestleVehicle, resting) == 568);
static_assert(offsetof(WrestleVehicle, fatigue) == 572);
static_assert(offsetof(WrestleVehicle, rest_duration) == 576);
static_assert(sizeof(WrestleVehicle) == 592);

// Record, lifecycle and physics (wrestle.cpp). A ride whose rider got no body does not step and
// places nothing.
WrestleVehicle* ConstructWrestleVehicle(WrestleVehicle* ride, u32 rider, u32 creature);
void WrestleVehicleReset(WrestleVehicle* ride);
void DestroyWrestleVehicle(WrestleVehicle* ride, u32 flags);
s32 WrestleVehicleComputeRiderPlacement(WrestleVehicle* ride);
s32 WrestleVehicleChangeChunk(WrestleVehicle* ride, ChunkData* from, const LinkView* event);
u32 WrestleVehicleGetRideKind(WrestleVehicle* ride);
void WrestleVehicleGetBounds(WrestleVehicle* ride, Vector4* min, Vector4* max);
// The ride starts at rest whatever v is.
void WrestleVehicleSetStartVelocity(WrestleVehicle* ride, const Vector4* v);
s32 WrestleVehicleAllowsCameraLook(WrestleVehicle* ride);
s32 WrestleVehicleWantsBody(WrestleVehicle* ride);
// The free frame: gravity, the rider's drive, drag, wobble; event 11 falling faster than 40.
void WrestleVehicleRollFrame(WrestleVehicle* ride, f32 dt);
// As the fighting ball's drive, linear in the input and without the resistance factor.
void WrestleVehicleStickPush(WrestleVehicle* ride, s32 on_ground);
// The wrestling ride's wobble (its own TumblefrayVehicle::Wobble): changes above 43 only turn
// the squash axis.
void WrestleVehicleWobble(WrestleVehicle* ride, f32 dt);
// The creature's rolling push toward v (pushVector = v).
void WrestleVehicleCreaturePush(WrestleVehicle* ride, const Vector4* v);
// The rider hears the triangle's surface.
void WrestleVehicleTouchedSurface(WrestleVehicle* ride, const CollisionTriangle* triangle);
// The body's static contact callback: the rider hears the surface.
void ForwardSurfaceCallback(const CollisionTriangle* triangle, u32 ride);

// Pin states and the creature's behaviour (wrestle_step.cpp).
void WrestleVehicleStep(WrestleVehicle* ride, f32 dt);
// The body at the pinned pose of the current pinTimer; answers ComputeRiderPlacement.
s32 WrestleVehiclePinnedFrame(WrestleVehicle* ride);
void WrestleVehicleStepState(WrestleVehicle* ride);
void WrestleVehicleStartPin(WrestleVehicle* ride, const Vector4* up);
void WrestleVehicleStepTactic(WrestleVehicle* ride);
void WrestleVehicleHeadHome(WrestleVehicle* ride);
void PullToAnchor(WrestleVehicle* ride);
void Thrash(WrestleVehicle* ride);
void WrestleVehiclePressDown(WrestleVehicle* ride);
// The height of the top axis (and of the bottom axis) turned by the body: 1 pointing straight up.
f32 WrestleTippingHeight(WrestleVehicle* ride, const Vector4* axis);
// The struggle value of this frame's two pushes (0 to 1).
f32 WrestleStruggle(const WrestleVehicle* ride);
