// The sliding ride (RideKind 3): the rider stands on a second character, the partner, who slides
// over the ground like a board. It has no physics body of its own for the movement: it keeps its
// own frame, velocity and collision ellipsoid (half-axes 0.6, 0.6, 0.8 along right, up, forward),
// moves them in four fixed substeps a frame against the world triangles around it and the nearby
// instances, grinds along sharp ridges (rails), jumps, spins and flips on long drops, squashes on
// landing, lays two skid trails and keeps the rider's and partner's animation in step through
// agent events. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/physics/contact_list.h"
#include "game/vehicles/skid_marks.h"
#include "game/vehicles/vehicle_base.h"

struct CharacterSurfacePart;
struct CollisionHull;
struct CollisionTriangle;

// trickState values.
enum SlideTrick : s32 {
  kSlideRiding = 0,
  kSlideHalfSpin = 1,
  kSlideFlip = 2,
  kSlideTrickEnded = 3,
  kSlideTrickPause = 4,
  kSlideOnRail = 5,
  kSlideRailPause = 6,
};

// The events the ride sends to the rider and the partner.
enum SlidePose : s32 {
  kPoseLevel = 86,          // +1 hard left, +2 hard right, +3 facing backwards
  kPoseCrouch = 92,         // 93 crouching hard right, 94 crouching hard left
  kPoseTrickFinished = 95,
  kPoseHalfSpin = 96,
  kPoseFlip = 97,
  kPoseRail = 98,           // 99 facing backwards
  kPoseJump = 109,
  kPoseWallImpact = 110,
  kPoseNone = 111,
};

// Most world triangles one pass looks at (the first in list order), rail candidates and edges.
inline constexpr u32 kSlideContactRoom = 256;
inline constexpr u32 kSlideRailCandidates = 32;
inline constexpr u32 kSlideRailEdges = 30;

struct ScuffglideVehicle {
  VehicleBase base;            // rideFlags kMainRide (bit 2 freezes the ride), partner the board
  u32 unused_216[2];
  f32 radius_side;             // +224 ellipsoid half-axes along right, up, forward
  f32 radius_up;               // +228
  f32 radius_fore;             // +232
  f32 reach;                   // +236 margin of the query boxes; the follow camera reads it
  f32 gravity;                 // +240 units a second squared
  f32 seat_drop;               // +244 rider and partner sit this far below the centre
  u32 unused_248[2];
  Matrix4x4 ride_matrix;       // +256 rows right, up, forward, position
  f32 unused_320;              // +320 set by Reset, not read
  u32 unused_324[3];
  Vector4 velocity;            // +336
  Vector4 previous_velocity;   // +352 at the end of the previous substep
  Vector4 ground_normal_sum;   // +368 of the current world pass's solid contacts
  Vector4 up_target;           // +384 the frame's up row is turned onto it every substep
  u8 on_ground;                // +400
  u8 was_on_ground;            // +401
  u8 unused_402[2];
  s32 trick_state;             // +404 SlideTrick
  f32 trick_timer;             // +408 seconds in a pause state
  u8 crouch;                   // +412 read by a script condition
  u8 carve_left;               // +413 hard-steer latches
  u8 carve_right;              // +414
  u8 backwards;                // +415 toggled by every completed half spin
  f32 squash;                  // +416 -0.5..0.5
  f32 squash_speed;            // +420
  u32 unused_424[2];
  ContactList contacts;        // +432 owner the rider's instance, filter 16
  u32 ground_surface;          // +512 CollisionSurface of the most upward contact, 0 none
  f32 air_time;                // +516
  f32 spin_angle;              // +520 about the up row
  f32 flip_angle;              // +524 about the right row
  f32 spin_target;             // +528 a multiple of pi
  f32 flip_target;             // +532 a multiple of 2 pi
  u8 jumped;                   // +536
  u8 unused_537[3];
  s32 rider_pose;              // +540 the last pose event sent
  s32 partner_pose;            // +544
  f32 unused_548;              // +548 set to 1 by Reset, not read
  u8 on_rail;                  // +552
  u8 unused_553[7];
  Vector4 rail_start;          // +560
  Vector4 rail_end;            // +576
  u32 unused_592[2];
  f32 rail_cooldown;           // +600
  f32 unused_604;
  u8 normal_applied;           // +608
  u8 unused_609[3];
  f32 max_speed_crouched;      // +612 written by the ride command
  f32 max_speed;               // +616 written by the ride command
  f32 jump_cooldown;           // +620
  f32 jump_armed;              // +624 1 once the jump input was released
  u8 jumped_from_rail;         // +628
  u8 unused_629[11];
  SkidTrail first_trail;       // +640
  SkidTrail second_trail;      // +1120
  f32 clock_rate;              // +1600 copied from the rider's clock, not read
  u32 unused_1604[3];
};
static_assert(offsetof(ScuffglideVehicle, radius_side) == 224);
static_assert(offsetof(ScuffglideVehicle, reach) == 236);
static_assert(offsetof(ScuffglideVehicle, ride_matrix) == 256);
static_assert(offsetof(ScuffglideVehicle, velocity) == 336);
static_assert(offsetof(ScuffglideVehicle, up_target) == 384);
static_assert(offsetof(ScuffglideVehicle, on_ground) == 400);
static_assert(offsetof(ScuffglideVehicle, trick_state) == 404);
static_assert(offsetof(ScuffglideVehicle, crouch) == 412);
static_assert(offsetof(ScuffglideVehicle, squash) == 416);
static_assert(offsetof(ScuffglideVehicle, contacts) == 432);
static_assert(offsetof(ScuffglideVehicle, ground_surface) == 512);
static_assert(offsetof(ScuffglideVehicle, jumped) == 536);
static_assert(offsetof(ScuffglideVehicle, rider_pose) == 540);
static_assert(offsetof(ScuffglideVehicle, on_rail) == 552);
static_assert(offsetof(ScuffglideVehicle, rail_start) == 560);
static_assert(offsetof(ScuffglideVehicle, rail_cooldown) == 600);
static_assert(offsetof(ScuffglideVehicle, normal_applied) == 608);
static_assert(offsetof(ScuffglideVehicle, max_speed_crouched) == 612);
static_assert(offsetof(ScuffglideVehicle, max_speed) == 616);
static_assert(offsetof(ScuffglideVehicle, jumped_from_rail) == 628);
static_assert(offsetof(ScuffglideVehicle, first_trail) == 640);
static_assert(offsetof(ScuffglideVehicle, second_trail) == 1120);
static_assert(offsetof(ScuffglideVehicle, clock_rate) == 1600);
static_assert(sizeof(ScuffglideVehicle) == 1616);

// The fields, the contact list, both trails, then the reset (on a zeroed 1,616-byte block).
ScuffglideVehicle* ConstructScuffglideVehicle(ScuffglideVehicle* ride, u32 rider, u32 partner);
// The frame from the rider's placement raised by radiusUp, 10 x its forward axis as the velocity,
// every other field to its start value, the trails emptied, then ResetBase.
void ScuffglideVehicleReset(ScuffglideVehicle* ride);
// The rider's, the partner's (squashed, turned by the half spin) and the exit matrices; 1.
s32 ScuffglideVehicleComputeRiderPlacement(ScuffglideVehicle* ride);
void DestroyScuffglideVehicle(ScuffglideVehicle* ride, u32 flags);
// Adds v to the velocity, turned by the rider's orientation when `turned` is nonzero.
void ScuffglideVehiclePush(ScuffglideVehicle* ride, const Vector4* v, u32 turned);
s32 ScuffglideVehicleChangeChunk(ScuffglideVehicle* ride, ChunkData* from, const LinkView* event);
// Four substeps of dt / 4 (none while rideFlags bit 2 is set), the events and skid marks, then the
// rider and partner placed.
void ScuffglideVehicleStep(ScuffglideVehicle* ride, f32 dt);
u32 ScuffglideVehicleGetRideKind(ScuffglideVehicle* ride);
s32 ScuffglideVehicleGetVelocity(ScuffglideVehicle* ride, Vector4* out);
void ScuffglideVehicleGetBounds(ScuffglideVehicle* ride, Vector4* min, Vector4* max);
void ScuffglideVehicleSetStartVelocity(ScuffglideVehicle* ride, const Vector4* v);
void ScuffglideVehicleDraw(ScuffglideVehicle* ride);
s32 ScuffglideVehicleAllowsCameraLook(ScuffglideVehicle* ride);
// The addresses of the listed world triangles in list order; answers how many were written. `room`
// bounds the writes.
s32 ScuffglideVehicleCachedTriangles(ScuffglideVehicle* ride, u32* out, u32 room);

// Ground movement (one substep of h seconds each).
void ScuffglideVehicleSteer(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleCollide(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleGroundResponse(ScuffglideVehicle* ride, const Vector4* normal, f32 grip,
                                     f32 h);
void ScuffglideVehicleLimitSpeed(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleAlignUp(ScuffglideVehicle* ride, const Vector4* target);
// Rail edges among the n triangles (at most kSlideRailCandidates candidates, `room` edges): the
// number of edges written to e1 and e0.
s32 ScuffglideVehicleFindRails(ScuffglideVehicle* ride, CollisionTriangle* const* table, s32 n,
                               Vector4* e1, Vector4* e0, u32 room);

// Collision with other instances.
void ScuffglideVehicleCollideInstances(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleCollideHulls(ScuffglideVehicle* ride, InstanceContext* other, f32 h);
s32 ScuffglideVehicleTouchesHull(ScuffglideVehicle* ride, const Matrix4x4* placement,
                                 const Vector4* half_axes, const Matrix4x4* hull_matrix,
                                 CollisionHull* hull, Vector4* push, Vector4* point,
                                 Vector4* normal);
void ScuffglideVehicleTouchedHull(ScuffglideVehicle* ride, const Vector4* point,
                                  const Vector4* push, const Vector4* normal,
                                  InstanceContext* other, s32 solid_push, f32 h);

// Tricks, jumps, squash, poses and skid marks.
void ScuffglideVehicleSuspension(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleFallTime(ScuffglideVehicle* ride, f32* time, f32* drop);
void ScuffglideVehicleTricks(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleJump(ScuffglideVehicle* ride, f32 h);
void ScuffglideVehicleSendEvents(ScuffglideVehicle* ride, f32 dt);
void ScuffglideVehicleLaySkidMarks(ScuffglideVehicle* ride);

// Shared between the ride's files: the partner's surface-sound part (null without one).
CharacterSurfacePart* SlidePartnerSurfacePart(const ScuffglideVehicle* ride);
