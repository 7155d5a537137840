// The character's mount of a new ride by type: the old ride left (its partner first), the new ride
// made with its controls, given the rider's box, position and start velocity and mounted, and the
// partner of a two-person ride seated beside it.
#include "game/agents/place_sync.h"
#include "game/camera/controls_handoff.h"
#include "game/character/character_agent.h"
#include "game/character/controls_node.h"
#include "game/character/coop_link.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/sound/controls_handler.h"
#include "game/vehicles/vehicle_base.h"

namespace {

constexpr f32 kLeastStartSpeed = 15.0f;
constexpr u32 kControlsNodeClass = 11;

u32* RideOf(u32 agent) { return GuestPointer<u32>(agent + rider_field::kRide); }

bool IsTwoPersonKind(u32 kind) { return kind == kRideFightingBall || kind == kRideSliding; }

bool IsRideType(u32 type) {
  return IsTwoPersonKind(type) || type == kRideHoverboard || type == kRideWrestling ||
         type == kRideWallCling;
}

ControlsNode* ControlsNodeOf(u32 agent) {
  InstanceContext* instance = RideAgentInstance(agent);
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<ControlsNode*>(GetGameNode_(&instance->nodes, kControlsNodeClass));
}

// The character's own velocity, or 15 along its forward axis when slower than that (a NaN speed
// counts as not slower).
Vector4 OnFootStartVelocity(u32 agent) {
  Vector4 v = *GuestPointer<Vector4>(agent + rider_field::kVelocity);
  const f32 speed = gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (speed < kLeastStartSpeed) {
    ObjectPlace* place = RideAgentInstance(agent)->place;
    RotateAndTranslate(place);
    const f32* forward = &place->matrix.m[8];
    v = Vector4{forward[0] * kLeastStartSpeed, forward[1] * kLeastStartSpeed,
                forward[2] * kLeastStartSpeed, forward[3]};
  }
  return v;
}

// The old ride's velocity (true) or nothing (false); the ride is left quietly (the partner of a
// two-person main ride first), which deletes it.
bool LeaveOldRide(u32 agent, Vector4* v) {
  auto* ride = GuestPointer<VehicleBase>(*RideOf(agent));
  const bool answered =
      CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, v) != 0;
  CharacterAgent_LeaveVehicle(agent, 1);
  // A ride the step-off left in place is deleted here, so the character never holds a freed one.
  if (const u32 left = *RideOf(agent)) {
    CallClassTableAt(GuestPointer<void>(left), VehicleBase::kTableWord, ride_slot::kDestroy, 3u);
    *RideOf(agent) = 0;
  }
  return answered;
}

// The ride's controls (20 bytes), with the hoverboard's flag; 0 when the heap refuses.
u32 NewRideControls(u32 flag) {
  auto* controls = static_cast<VehicleControls*>(
      QR_ALLOCATE(sizeof(VehicleControls), "SetPlayerVehicle controls"));
  if (controls == nullptr) return 0;
  memset(controls, 0, sizeof(VehicleControls));
  return GuestAddress(InitVehicleButtonBindings(controls, flag));
}

// The controls node of the character takes `controls` (0: none); a character without the node has
// the controls deleted.
void HandControls(u32 agent, u32 controls) {
  if (ControlsNode* node = ControlsNodeOf(agent)) {
    ReplaceControlsHandler(&node->base, controls);
  } else if (controls != 0) {
    CallClassTableAt(GuestPointer<void>(controls), ControlsHandler::kTableWord, kDestructorSlot,
                     3u);
  }
}

void SeatPartner(u32 passenger, u32 driver) {
  auto* seat = static_cast<PassengerVehicle*>(
      QR_ALLOCATE(sizeof(PassengerVehicle), "SetPlayerVehicle seat"));
  if (seat == nullptr) return;
  memset(seat, 0, sizeof(PassengerVehicle));
  CharacterAgent_TakeVehicle(
      passenger, GuestAddress(ConstructPassengerVehicle(seat, kRidePassenger, passenger, driver)));
}

}  // namespace

void SetPlayerVehicle(u32 agent, u32 type, u32 second, u32 flag) {
  CharacterAgent_Unlink(GuestPointer<PlayableCharacterContext>(agent));
  Vector4 v{};
  const bool had_ride = *RideOf(agent) != 0;
  // An old ride without a velocity hands over the character's as if it were on foot.
  if (!had_ride || !LeaveOldRide(agent, &v)) v = OnFootStartVelocity(agent);

  VehicleBase* ride = NewRideOfType(type, agent, second, flag);
  const u32 controls = IsRideType(type) ? NewRideControls(type == kRideHoverboard ? flag : 0) : 0;
  if (ride != nullptr) {
    InstanceContext* rider = RideAgentInstance(agent);
    Vector4 min{}, max{};
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetBounds, &min, &max);
    SetCollisionBox(&rider->collision, &min, &max, 1, 0);
    SyncPlacePosition(rider->place);
    const Vector4 at = rider->place->position;
    TeleportBody(ride, &at);
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kSetStartVelocity, &v);
    CharacterAgent_TakeVehicle(agent, GuestAddress(ride));
  }
  HandControls(agent, controls);
  if (second == 0) return;
  // The seat goes with a made two-person ride only: without the driver's ride nothing would ever
  // take the partner off it.
  if (ride != nullptr && IsTwoPersonKind(type)) SeatPartner(second, agent);
  if (ControlsNode* node = ControlsNodeOf(second)) {
    ReplaceControlsHandler(&node->base, 0);
    node->flags &= ~kControlsNodeHeld;
  }
}
