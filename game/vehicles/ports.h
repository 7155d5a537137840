// The rides' ports of retail functions whose retail addresses are not known:
// they carry a name instead of an address and are not in the retail function list; the ride class
// tables reach them through the class-table installer.
#pragma once

#include "game/character/character_agent.h"
#include "game/vehicles/hoverboard.h"
#include "game/vehicles/skid_marks.h"
#include "game/vehicles/sliding_ride.h"
#include "game/vehicles/target_lock.h"
#include "game/vehicles/vehicle_base.h"
#include "game/vehicles/wall_cling.h"

// A list macro: it applies whatever PORT it is given to each name. ports.cpp passes one that turns
// PORT(LaySkidMark) into static_assert(sizeof(&LaySkidMark) == 4);, so a name that no header above
// declares, or an overloaded one, stops the build there. sizeof does not evaluate its operand, so
// the check proves a declaration and a 4-byte pointer, not that a body exists. The entries have no
// separators between them, so PORT has to supply its own semicolon. Each line but the last needs
// its closing backslash; when adding a line at the end, give the present last line one too.
#define QR_VEHICLES_NAMED_PORTS(PORT)                                                             \
  PORT(ResetBase) PORT(TeleportBody) PORT(VehicleBaseReset) PORT(DestroyVehicleBase)             \
  PORT(VehicleBasePush) PORT(VehicleBaseApplyBlast) PORT(VehicleBaseChangeChunk)                 \
  PORT(VehicleBaseGetVelocity) PORT(VehicleBaseKeepsGun) PORT(VehicleBaseSetStartVelocity)       \
  PORT(VehicleBaseDraw) PORT(VehicleBaseAllowsCameraLook) PORT(VehicleBaseWantsBody)             \
  PORT(VehicleBaseGetFocusPoint) PORT(VehicleBaseDropPartner)    \
  PORT(PassengerVehicleComputeRiderPlacement) PORT(DestroyPassengerVehicle)                      \
  PORT(PassengerVehiclePush) PORT(PassengerVehicleGetRideKind) PORT(PassengerVehicleKeepsGun)    \
  PORT(PassengerVehicleGetFocusPoint) PORT(ConstructSkidTrail)   \
  PORT(DestroySkidTrail) PORT(LaySkidMark) PORT(IdleSkidMarks) PORT(DrawSkidMarks)               \
  PORT(ClearSkidMarks) PORT(FreeSkidMark) PORT(ClipToTriangle)    \
  PORT(WallClingVehicleReset)                        \
  PORT(DestroyWallClingVehicle) PORT(WallClingVehiclePush) PORT(WallClingVehicleChangeChunk)     \
  PORT(WallClingVehicleStep) PORT(WallClingVehicleGetRideKind) \
  PORT(WallClingVehicleWantsBody) PORT(WallClingVehicleIntegrate) \
  PORT(WallClingVehicleCollide) PORT(WallClingVehicleFaceWall)   \
  PORT(HoverboardVehicleReset) PORT(HoverboardVehicleSetArmedHandling)                           \
  PORT(HoverboardVehicleSetUnarmedHandling) PORT(HoverboardVehicleComputeRiderPlacement)         \
  PORT(DestroyHoverboardVehicle) PORT(HoverboardVehicleApplyBlast) PORT(HoverboardVehicleStep)   \
  PORT(HoverboardVehicleGetRideKind) PORT(HoverboardVehicleKeepsGun)                             \
  PORT(HoverboardVehicleGetBounds) PORT(HoverboardVehicleDrive) PORT(HoverboardVehicleHover)     \
  PORT(HoverboardVehicleTilt) PORT(HoverboardVehicleTurn) PORT(HoverboardVehicleTow)             \
  PORT(ScuffglideVehicleReset)                                  \
  PORT(ScuffglideVehicleComputeRiderPlacement) PORT(DestroyScuffglideVehicle)                    \
  PORT(ScuffglideVehiclePush) PORT(ScuffglideVehicleChangeChunk) PORT(ScuffglideVehicleStep)     \
  PORT(ScuffglideVehicleGetRideKind) PORT(ScuffglideVehicleGetVelocity)                          \
  PORT(ScuffglideVehicleGetBounds) PORT(ScuffglideVehicleSetStartVelocity)                       \
  PORT(ScuffglideVehicleDraw) PORT(ScuffglideVehicleAllowsCameraLook)                            \
  PORT(ScuffglideVehicleCachedTriangles) PORT(ScuffglideVehicleSteer)                            \
  PORT(ScuffglideVehicleCollide) PORT(ScuffglideVehicleGroundResponse)                           \
  PORT(ScuffglideVehicleLimitSpeed) PORT(ScuffglideVehicleAlignUp)                               \
  PORT(ScuffglideVehicleFindRails) PORT(ScuffglideVehicleCollideInstances)                       \
  PORT(ScuffglideVehicleCollideHulls) PORT(ScuffglideVehicleTouchesHull)                         \
  PORT(ScuffglideVehicleTouchedHull) PORT(ScuffglideVehicleSuspension)                           \
  PORT(ScuffglideVehicleFallTime) PORT(ScuffglideVehicleTricks) PORT(ScuffglideVehicleJump)      \
  PORT(ScuffglideVehicleSendEvents) PORT(ScuffglideVehicleLaySkidMarks)                          \
  PORT(TargetLockCanTarget)                                                                      \
  PORT(SetPlayerVehicle)
