// The passenger seat of a two-person ride: the second character's ride beside the driver's.
#include "game/character/rides.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/object_contexts.h"
#include "game/vehicles/vehicle_base.h"
#include "game/platform/ports.h"

// The seat is built in memory the caller provides, and just these five fields are written; the
// rest keep what that memory held. The driver is stored as the base's partner, and that is where
// PassengerVehicleGetFocusPoint looks for it later.
PassengerVehicle* ConstructPassengerVehicle(PassengerVehicle* seat, u32 kind, u32 passenger,
                                            u32 driver) {
  seat->base.ride_flags = 0;
  seat->base.rider = passenger;
  seat->base.partner = driver;
  // Kept per seat because PassengerVehicleGetRideKind answers this value, so the caller's choice
  // of kind decides how the seat identifies itself.
  seat->kind = kind;
  seat->base.table = qr::guest::kPassengerVehicleMethods;
  return seat;
}

s32 PassengerVehicleComputeRiderPlacement(PassengerVehicle*) { return 0; }

// The seat adds nothing of its own to release, so the base does the whole job and receives the
// flags unchanged.
void DestroyPassengerVehicle(PassengerVehicle* seat, u32 flags) {
  DestroyVehicleBase(&seat->base, flags);
}

// A push on the seat is dropped; nothing is handed on to the driver's ride.
void PassengerVehiclePush(PassengerVehicle*, const Vector4*, u32) {}

u32 PassengerVehicleGetRideKind(PassengerVehicle* seat) { return seat->kind; }

s32 PassengerVehicleKeepsGun(PassengerVehicle*) { return 0; }

// The answer depends on no field of the seat: a box from -1 to 1 on each axis, w 1. That is why
// the same function can also stand at other rides' addresses below.
void PassengerVehicleGetBounds(PassengerVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
  *max = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
}

// The passenger looks where the driver looks. The path runs from the driver's agent to its
// instance, to that instance's character node, to the agent word at +24 of the node. A break at
// any link gives agent 0, and the seat falls back to the base's own focus point, so `out` and
// `weight` are handed to one of the two calls either way.
void PassengerVehicleGetFocusPoint(PassengerVehicle* seat, Vector4* out, f32* weight) {
  InstanceContext* driver = RideAgentInstance(seat->base.partner);
  GameNode* node = driver == nullptr ? nullptr : GetGameNode_(&driver->nodes, kCharacterNodeClass);
  const u32 agent = node == nullptr ? 0 : *GuestPointer<u32>(GuestAddress(node) + 24);
  if (agent == 0) {
    VehicleBaseGetFocusPoint(&seat->base, out, weight);
    return;
  }
  FUN_0013f430(agent, out, weight);
}

namespace {
// Seven slots are the seat's own (placement, destroy, push, ride kind, gun, bounds, focus point);
// the other nine go straight to the base. A new override needs its entry changed here, since calls
// through the table reach just what is listed.
const ClassTableSlot kPassengerVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &VehicleBaseReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &PassengerVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyPassengerVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &PassengerVehiclePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &VehicleBaseChangeChunk),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &PassengerVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &VehicleBaseGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &PassengerVehicleKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &PassengerVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &VehicleBaseSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &VehicleBaseDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &VehicleBaseAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &VehicleBaseWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &PassengerVehicleGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
// Must name the same table address that ConstructPassengerVehicle writes into base.table, or a
// seat's calls would go through another table.
QR_CLASS_TABLE(PassengerVehicle, qr::guest::kPassengerVehicleMethods, kPassengerVehicleSlots);

QR_RETAIL_PORT(0x00161870, ConstructPassengerVehicle);
// Two more rides' box queries have the seat's body: the unit box.
QR_RETAIL_PORT(0x00161828, PassengerVehicleGetBounds);
QR_RETAIL_PORT(0x00161138, PassengerVehicleGetBounds);
