// The hoverboard (RideKind 5): the rider stands on a physics board that floats on four thrusters,
// is pushed along by the stick, rights itself, turns towards its travel and is damped by drag.
// Mode 1 keeps the rider's gun, can boost its hover height and feeds a flow value to the follow
// camera; mode 0 can tow an object on a line. The board object (the partner's instance) is placed
// with the ride every frame. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/vehicles/vehicle_base.h"

struct ReferenceRecord;

struct HoverboardVehicle {
  VehicleBase base;           // partner: the board's agent record (its first word its instance)
  u32 unused_216[2];
  f32 hit_timer;              // +224 1 after a blast or hard hit, falls 0.1 a second
  ReferenceRecord* tow;       // +228 the towed object's instance, or none
  u8 tow_armed;               // +232 1 once the tow button was released since the last change
  u8 board_mode;              // +233 0 or 1
  u8 unused_234[2];
  f32 hover_height;           // +236 3.5, or 24 while boosting (the follow camera reads it)
  f32 flow_value;             // +240 mode 1: handed to the rider's follow node
  u8 steer_to_forward;        // +244
  u8 tow_enabled;             // +245
  u8 boost_enabled;           // +246
  u8 unused_247;
  f32 box[3];                 // +248 the body's box proportions x, y, z
  u32 unused_260[3];
};
static_assert(offsetof(HoverboardVehicle, hit_timer) == 224);
static_assert(offsetof(HoverboardVehicle, tow) == 228);
static_assert(offsetof(HoverboardVehicle, board_mode) == 233);
static_assert(offsetof(HoverboardVehicle, hover_height) == 236);
static_assert(offsetof(HoverboardVehicle, steer_to_forward) == 244);
static_assert(offsetof(HoverboardVehicle, box) == 248);
static_assert(sizeof(HoverboardVehicle) == 272);

HoverboardVehicle* ConstructHoverboardVehicle(HoverboardVehicle* ride, u32 rider, u32 board,
                                              u32 mode);
// The mode's tuning, the hit and tow cleared, ResetBase, the board linked to the rider for queries,
// then the new body's mass, box and collider values.
void HoverboardVehicleReset(HoverboardVehicle* ride);
void HoverboardVehicleSetArmedHandling(HoverboardVehicle* ride);
void HoverboardVehicleSetUnarmedHandling(HoverboardVehicle* ride);
s32 HoverboardVehicleComputeRiderPlacement(HoverboardVehicle* ride);
void DestroyHoverboardVehicle(HoverboardVehicle* ride, u32 flags);
// A blast of strength blast.w above 0.1 from a source pushes and spins the board.
void HoverboardVehicleApplyBlast(HoverboardVehicle* ride, const Vector4* blast, u32 ignored,
                                 InstanceContext* source);
void HoverboardVehicleStep(HoverboardVehicle* ride, f32 dt);
u32 HoverboardVehicleGetRideKind(HoverboardVehicle* ride);
s32 HoverboardVehicleKeepsGun(HoverboardVehicle* ride);
void HoverboardVehicleGetBounds(HoverboardVehicle* ride, Vector4* min, Vector4* max);
// Thrust, hover, tilt, turn and drag on the ride body.
void HoverboardVehicleDrive(HoverboardVehicle* ride);
// The four thrusters' lift; answers the last corner's height error (-10 over nothing within 26).
f32 HoverboardVehicleHover(HoverboardVehicle* ride);
void HoverboardVehicleTilt(HoverboardVehicle* ride, const Vector4* lean, f32 error);
void HoverboardVehicleTurn(HoverboardVehicle* ride, const Vector4* lean);
// The tow line: pulls beyond 2.6; the tow button takes the nearest object below, or lets go.
void HoverboardVehicleTow(HoverboardVehicle* ride);
