// The fighting ball (RideKind 1): the rider and a second character tumble inside one ball, the
// rider's own sized body rolled with the stick. The ball grows on sticky ground and melts
// elsewhere (its charge), wobbles after hard impacts, leaves two skid trails and touches the
// objects around it; lying still on the ground without input it opens (event 76) and closes again
// on input, a knock or after 8 s (event 77). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/vehicles/skid_marks.h"
#include "game/vehicles/vehicle_base.h"

struct CollisionTriangle;
struct LinkView;

// States of ballState.
enum BallState : s32 { kBallRolling = 0, kBallOpen = 1, kBallFlattened = 2 };

struct TumblefrayVehicle {
  VehicleBase base;            // partner: the second character (0 after DropPartner)
  u32 unused_216[2];
  s32 ball_state;              // +224 BallState
  u32 other_rider;             // +228 the second character as given; never cleared
  f32 radius;                  // +232 0.8 + max(0, charge - 0.4); the body's sphere
  f32 visual_scale;            // +236 charge + 0.6; the follow camera reads it as the ride height
  f32 charge;                  // +240 0 to 3
  u8 on_sticky_surface;        // +244 1 after a sticky contact since the last frame
  u8 unused_245[11];
  Vector4 mount_forward;       // +256 the rider's forward axis at the last Reset
  f32 unused_272;              // +272 set to 0 by Reset
  u32 unused_276[3];
  Vector4 previous_velocity;   // +288 the body's velocity at the last wobble
  Vector4 squash_axis;         // +304 last hard impact's direction, body frame, w 1
  f32 squash_amount;           // +320 0 to 0.5
  u32 unused_324[3];
  Matrix4x4 squash_matrix;     // +336 deformation of both placements in the body's frame
  Vector4 squash_offset;       // +400 kept (0, 0, 0, 1)
  f32 squash_phase;            // +416 radians
  f32 state_timer;             // +420 seconds at rest, open or flattened
  f32 melt_timer;              // +424 seconds the charge still melts
  u32 unused_428;
  Vector4 open_position;       // +432 where the open ball is held
  Vector4 open_from_rotation;  // +448 the rider's orientation when it opened
  Vector4 open_to_rotation;    // +464 the upright orientation it turns to
  SkidTrail first_trail;       // +480
  SkidTrail second_trail;      // +960
};
static_assert(offsetof(TumblefrayVehicle, ball_state) == 224);
static_assert(offsetof(TumblefrayVehicle, radius) == 232);
static_assert(offsetof(TumblefrayVehicle, visual_scale) == 236);
static_assert(offsetof(TumblefrayVehicle, charge) == 240);
static_assert(offsetof(TumblefrayVehicle, on_sticky_surface) == 244);
static_assert(offsetof(TumblefrayVehicle, mount_forward) == 256);
static_assert(offsetof(TumblefrayVehicle, previous_velocity) == 288);
static_assert(offsetof(TumblefrayVehicle, squash_amount) == 320);
static_assert(offsetof(TumblefrayVehicle, squash_matrix) == 336);
static_assert(offsetof(TumblefrayVehicle, squash_offset) == 400);
static_assert(offsetof(TumblefrayVehicle, squash_phase) == 416);
static_assert(offsetof(TumblefrayVehicle, melt_timer) == 424);
static_assert(offsetof(TumblefrayVehicle, open_position) == 432);
static_assert(offsetof(TumblefrayVehicle, open_to_rotation) == 464);
static_assert(offsetof(TumblefrayVehicle, first_trail) == 480);
static_assert(offsetof(TumblefrayVehicle, second_trail) == 960);
static_assert(sizeof(TumblefrayVehicle) == 1440);

// Record, lifecycle and class operations (tumblefray.cpp). A ball whose rider got no body (a full
// physics world or heap) does nothing that needs one: it places nothing and answers no focus.
TumblefrayVehicle* ConstructTumblefrayVehicle(TumblefrayVehicle* ride, u32 rider, u32 second);
void TumblefrayVehicleReset(TumblefrayVehicle* ride);
void DestroyTumblefrayVehicle(TumblefrayVehicle* ride, u32 flags);
s32 TumblefrayVehicleComputeRiderPlacement(TumblefrayVehicle* ride);
// Refuses a move that does not carry it; after a carried move turns previousVelocity into the new
// frame (so a crossing is not an impact) and agrees. The partner is not moved.
s32 TumblefrayVehicleChangeChunk(TumblefrayVehicle* ride, ChunkData* from, const LinkView* event);
u32 TumblefrayVehicleGetRideKind(TumblefrayVehicle* ride);
void TumblefrayVehicleGetBounds(TumblefrayVehicle* ride, Vector4* min, Vector4* max);
void TumblefrayVehicleSetStartVelocity(TumblefrayVehicle* ride, const Vector4* v);
void TumblefrayVehicleDraw(TumblefrayVehicle* ride);
s32 TumblefrayVehicleAllowsCameraLook(TumblefrayVehicle* ride);
// The ball's centre, weighted by its radius.
void TumblefrayVehicleGetFocusPoint(TumblefrayVehicle* ride, Vector4* out, f32* weight);
// Both parties placed at the computed matrices.
void TumblefrayVehiclePlaceRiders(TumblefrayVehicle* ride);

// Rolling, charge and squash (tumblefray.cpp).
// The grounded drive (stick pushes down beside the centre, resistance factor in the roll friction)
// or, with onGround 0, the air control.
void TumblefrayVehicleStickPush(TumblefrayVehicle* ride, s32 on_ground);
// Linear and angular drag on the ride body; they take the ride base, the wrestling ride uses them.
void TumblefrayVehicleDrag(VehicleBase* ride);
void TumblefrayVehicleSpinDrag(VehicleBase* ride);
void TumblefrayVehicleWobble(TumblefrayVehicle* ride, f32 dt);
// After every change of the charge: the charge capped at 3, radius and visual scale from it, the
// mass from `changed` (the value the change produced, before the cap).
void UpdateBallSize(TumblefrayVehicle* ride, f32 changed);
void TumblefrayVehicleGrowSnow(TumblefrayVehicle* ride, f32 amount);
void TumblefrayVehicleWearSnow(TumblefrayVehicle* ride, f32 amount);
// The body's static contact callback: the sticky-surface rule for one touched triangle.
void StickySurfaceCallback(const CollisionTriangle* triangle, u32 ride);

// Frame step, states, trails and touches (tumblefray_step.cpp).
void TumblefrayVehicleStep(TumblefrayVehicle* ride, f32 dt);
void TumblefrayVehicleRollFrame(TumblefrayVehicle* ride, f32 dt);
void TumblefrayVehicleStoppedFrame(TumblefrayVehicle* ride, f32 dt);
void TumblefrayVehicleSquashedFrame(TumblefrayVehicle* ride, f32 dt);
// Opens the ball: held where it lies, turning upright (with a random turn about the vertical).
void TumblefrayVehicleStop(TumblefrayVehicle* ride);
// Closes the ball at once.
void TumblefrayVehicleRoll(TumblefrayVehicle* ride);
// Whether ground lies within 0.1 under the ball's lowest point.
s32 TumblefrayVehicleOnGround(TumblefrayVehicle* ride);
void TumblefrayVehiclePlaceSnowShell(TumblefrayVehicle* ride, f32 dt);
void TumblefrayVehicleLaySkidMarks(TumblefrayVehicle* ride, s32 on_ground);
// Every hull of a nearby object the ball's sphere overlaps tells the rider (surface message,
// touch).
void TumblefrayVehicleHitInstances(TumblefrayVehicle* ride);
