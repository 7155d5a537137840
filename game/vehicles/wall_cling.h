// The wall-cling ride (RideKind 7): the character clings to a marked wall, slides down it slowly,
// moves sideways along it with the stick, and lets go when it lands on something or the wall in
// front of it ends. It has no physics body: it moves its own frame, resolves it against the level's
// collision and places the rider from it every frame. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_hull.h"

struct WallClingVehicle {
  VehicleBase base;         // rideFlags kMainRide, no partner
  u32 unused_216[2];
  Matrix4x4 slide_frame;    // +224 rows right, up, forward, position
  Vector4 slide_velocity;   // +288 units a second; w 1 after a reset
  CollisionHull slide_hull; // +304 the ride's box; owns its data block
  Vector4 wall_direction;   // +336 the forward axis turns to it (the wall's normal, set by the
                            // character)
};
static_assert(offsetof(WallClingVehicle, slide_frame) == 224);
static_assert(offsetof(WallClingVehicle, slide_velocity) == 288);
static_assert(offsetof(WallClingVehicle, slide_hull) == 304);
static_assert(offsetof(WallClingVehicle, wall_direction) == 336);
static_assert(sizeof(WallClingVehicle) == 352);

// The fields, an empty hull, then the reset's steps.
WallClingVehicle* ConstructWallClingVehicle(WallClingVehicle* ride, u32 rider);
// The frame from the rider's placement, velocity zero, the box hull built again, then ResetBase
// (which leaves the rider without a body).
void WallClingVehicleReset(WallClingVehicle* ride);
s32 WallClingVehicleComputeRiderPlacement(WallClingVehicle* ride);
void DestroyWallClingVehicle(WallClingVehicle* ride, u32 flags);
void WallClingVehiclePush(WallClingVehicle* ride, const Vector4* v, u32 turned);
s32 WallClingVehicleChangeChunk(WallClingVehicle* ride, ChunkData* from, const LinkView* event);
// One frame: move, resolve against the level, face the wall, place the rider; a landing (or the
// wall ending) ends the ride through the character, else the rider hears event 34.
void WallClingVehicleStep(WallClingVehicle* ride, f32 dt);
u32 WallClingVehicleGetRideKind(WallClingVehicle* ride);
s32 WallClingVehicleGetVelocity(WallClingVehicle* ride, Vector4* out);
void WallClingVehicleGetBounds(WallClingVehicle* ride, Vector4* min, Vector4* max);
s32 WallClingVehicleWantsBody(WallClingVehicle* ride);
// Gravity capped at 4.5 a second, and the speed along the right axis pulled towards 6 x the stick.
void WallClingVehicleIntegrate(WallClingVehicle* ride, f32 dt);
// Pushes the frame out of the level: 1 when pushed up by a floor or no wall lies 0.5 ahead.
s32 WallClingVehicleCollide(WallClingVehicle* ride, f32 dt);
// Turns the frame's forward axis onto wall_direction, its position kept.
void WallClingVehicleFaceWall(WallClingVehicle* ride);
