// The ride record's shared set-up and the base operations of the ride class table.
#include "game/vehicles/vehicle_base.h"

#include "game/agents/place_sync.h"
#include "game/character/rides.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"
#include "game/world/node_registration.h"

namespace {

// Carries the behaviour that rides share, working on a ride record and on the body of its rider's
// instance. ResetBase is the set-up that a derived ride calls from its own reset; it calls back
// through the ride's class table for the choices that differ by ride. The remaining operations are
// defaults, placed in a class table at the end, and those that need a body do nothing or answer 0
// without one.
constexpr u32 kSizedBody = 1;
constexpr u32 kRidePlacementKinds = 0x1A030;  // placement kinds the ride body's queries meet

// Accepts a null body or an absent world, so callers can pass the result of RideBody unchecked.
void RemoveFromWorld(DynamicBody* body) {
  PhysicsWorld* world = GamePhysicsWorld();
  if (body != nullptr && world != nullptr) RemoveBodyFromTable(world, body);
}

}  // namespace

InstanceContext* RideAgentInstance(u32 agent) {
  return agent == 0 ? nullptr : GuestPointer<InstanceContext>(*GuestPointer<u32>(agent));
}

DynamicBody* RideBody(const VehicleBase* ride) {
  InstanceContext* rider = RideAgentInstance(ride->rider);
  if (rider == nullptr) return nullptr;
  return reinterpret_cast<DynamicBody*>(GetGameNode_(&rider->nodes, kRigidBodyClass));
}

// Needs a live rider and the ride's own class table already stored, since both calls below go
// through that table.
void ResetBase(VehicleBase* ride) {
  InstanceContext* rider = RideAgentInstance(ride->rider);
  RotateAndTranslate(rider->place);
  InitIdentityMatrix(&ride->exit_matrix);
  InitIdentityMatrix(&ride->rider_matrix);
  InitIdentityMatrix(&ride->partner_matrix);
  ride->ride_param = 0.0f;
  // The old body goes before a new one is made, because RideBody finds whatever body the rider has
  // at that moment.
  RemoveFromWorld(RideBody(ride));
  if (CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kWantsBody) != 0) {
    PhysicsWorld* world = GamePhysicsWorld();
    // A full world or heap makes no body: the ride then runs as one without a body.
    DynamicBody* body = world == nullptr ? nullptr : FUN_00290880(world, rider, kSizedBody);
    if (body != nullptr) {
      PlaceBodyAtMatrix(&body->rigid, &rider->place->matrix);
      body->placement_mask = kRidePlacementKinds;
      body->bits &= ~kBodyPlacesOwner;
    }
  }
  // Runs last so that the derived ride can replace the identity matrices; whatever frame it copies
  // from must be set before ResetBase is called.
  CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kComputeRiderPlacement);
}

void TeleportBody(VehicleBase* ride, const Vector4* position) {
  if (DynamicBody* body = RideBody(ride)) FUN_00291d08(&body->rigid, position);
}

void VehicleBaseReset(VehicleBase* ride) { RemoveFromWorld(RideBody(ride)); }

// The body is looked up through the rider word while the record still exists; with bit 0 set the
// ride pointer is dead on return.
void DestroyVehicleBase(VehicleBase* ride, u32 flags) {
  ride->table = qr::guest::kVehicleBaseMethods;
  RemoveFromWorld(RideBody(ride));
  if ((flags & 1u) != 0) MemoryDeallocate2_(ride);
}

// Turns v in place, so a caller holding a const vector passes a copy. With `turned` 0 the rider is
// not even read.
void TurnByRider(const VehicleBase* ride, u32 turned, Vector4* v) {
  if (turned == 0) return;
  ObjectPlace* place = RideAgentInstance(ride->rider)->place;
  RotateAndTranslate(place);
  TransformVector_(&place->matrix, v, v);
}

void VehicleBasePush(VehicleBase* ride, const Vector4* v, u32 turned) {
  DynamicBody* body = RideBody(ride);
  if (body == nullptr) return;
  Vector4 push = *v;
  TurnByRider(ride, turned, &push);
  // `now` refers to the live velocity, so the whole sum is built before it is set. A velocity of
  // (1, 0, 2) pushed by (0, 3, 0) becomes (1, 3, 2), with w kept.
  const Vector4& now = body->rigid.velocity;
  const Vector4 sum{now.x + push.x, now.y + push.y, now.z + push.z, now.w};
  SetLinearVelocity(&body->rigid, &sum);
}

void VehicleBaseApplyBlast(VehicleBase*, const Vector4*, u32, InstanceContext*) {}

// Answers 0 when the link lacks the flag or the partner is in another chunk than the rider, and 1
// at once without a partner. Otherwise the partner is moved across here and the answer is whether
// that move succeeded; the rider is not moved here.
s32 VehicleBaseChangeChunk(VehicleBase* ride, ChunkData*, const LinkView* event) {
  if ((event->flags & kLinkViewPassesAttached) == 0) return 0;
  if (ride->partner == 0) return 1;
  InstanceContext* partner = RideAgentInstance(ride->partner);
  InstanceContext* rider = RideAgentInstance(ride->rider);
  if (partner->chunk != rider->chunk) return 0;
  return MoveInstanceAcrossChunkLink(partner, const_cast<LinkView*>(event)) != nullptr ? 1 : 0;
}

// On a 0 answer `out` is left as the caller had it.
s32 VehicleBaseGetVelocity(VehicleBase* ride, Vector4* out) {
  DynamicBody* body = RideBody(ride);
  if (body == nullptr) return 0;
  *out = body->rigid.velocity;
  return 1;
}

s32 VehicleBaseKeepsGun(VehicleBase*) { return 0; }
void VehicleBaseSetStartVelocity(VehicleBase*, const Vector4*) {}
void VehicleBaseDraw(VehicleBase*) {}
s32 VehicleBaseAllowsCameraLook(VehicleBase*) { return 1; }
s32 VehicleBaseWantsBody(VehicleBase*) { return 1; }

void VehicleBaseGetFocusPoint(VehicleBase* ride, Vector4* out, f32* weight) {
  FUN_0013f430(ride->rider, out, weight);
}

void VehicleBaseDropPartner(VehicleBase* ride) { ride->partner = 0; }

// The ride's velocity for the character's motion queries: operation 9 through its class table.
void RideMotion(u32 ride, Vector4* out) {
  // The answer is dropped, so a caller should fill `out` beforehand if the ride may answer 0.
  CallClassTableAt(GuestPointer<void>(ride), VehicleBase::kTableWord, ride_slot::kGetVelocity, out);
}

namespace {
// ComputeRiderPlacement, Step, GetRideKind and GetBounds have no base entry, so each ride class
// has to supply them.
const ClassTableSlot kVehicleBaseSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &VehicleBaseReset),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyVehicleBase),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &VehicleBasePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &VehicleBaseChangeChunk),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &VehicleBaseGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &VehicleBaseKeepsGun),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &VehicleBaseSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &VehicleBaseDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &VehicleBaseAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &VehicleBaseWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &VehicleBaseGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
QR_CLASS_TABLE(VehicleBase, qr::guest::kVehicleBaseMethods, kVehicleBaseSlots);

// Two more rides' methods do nothing, as the base ride's draw.
QR_RETAIL_PORT(0x00161068, VehicleBaseDraw);
QR_RETAIL_PORT(0x001614C8, VehicleBaseDraw);
