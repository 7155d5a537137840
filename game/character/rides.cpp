/*
 * Moves a character between walking and riding, and answers questions about a character that may
 * be doing either. The vehicle word of its context decides: 0 means on foot, any other value is
 * the guest address of the ride. Getting on stores that address, frees the walking parts and ends
 * any fall; getting off places the character at the ride's exit matrix and then rebuilds its
 * parts. Characters and rides arrive as guest addresses and are turned into pointers on entry.
 */
#include "game/character/rides.h"

#include "game/agents/place_sync.h"
#include "game/agents/surface_reactions.h"
#include "game/camera/controls_handoff.h"
#include "game/character/character_parts.h"
#include "game/character/controls_node.h"
#include "game/character/coop_link.h"
#include "game/character/ground_touches.h"
#include "game/character/jump_controller.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/box_hull_cache.h"

namespace {

// Mode 3 alone does not prove that a character rides: FUN_0012e8e0 in spin_part.cpp also swaps it
// with 6 for a walking character. Test the vehicle word instead.
constexpr u32 kRidingMode = 3;
constexpr u32 kControlsNodeClass = 11;
constexpr u32 kMountedEvent = 74;
constexpr u32 kSteppedOffEvent = 75;
constexpr u32 kFallTracking = 0x20;       // body +20
constexpr u32 kNoFallDamage = 0x1000000;  // body +28
// The same value as kNoFallHeight in resets_falls.h. ClearFall makes the same three writes as
// CharacterAgent_ResetFall, so a change to one belongs in both.
constexpr f32 kNoFallPoint = -100000.0f;
constexpr f32 kFocusRaise = 1.0f;
constexpr f32 kFocusWeight = 0.9f;
constexpr u8 kNoSoundRange = 0;

PlayableCharacterContext* AgentOf(u32 agent) {
  return GuestPointer<PlayableCharacterContext>(agent);
}
// Null on foot, so callers test the result before using the ride.
VehicleBase* RideOf(const PlayableCharacterContext* a) {
  return a->vehicle != 0 ? GuestPointer<VehicleBase>(a->vehicle) : nullptr;
}
ControlsNode* ControlsNodeOf(PlayableCharacterContext* a) {
  return reinterpret_cast<ControlsNode*>(
      GetGameNode_(&a->common.base.owner->nodes, kControlsNodeClass));
}

// A riding character walks, jumps and spins with none of its parts: all but the gun (when the ride
// lets it keep it) are freed; the teardown of a step-off frees what is left.
void DropWalkingParts(PlayableCharacterContext* a, VehicleBase* ride) {
  MemoryDeallocate2_(a->crouch_part);
  FreeSubStatePart(a->sub_state_part);
  MemoryDeallocate2_(a->jump_part);
  // Zero means the ride does not let the character keep its gun. When it may, the pointer stays
  // and the gun lives on through the ride.
  if (CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kKeepsGun) == 0) {
    if (a->gun != nullptr) DestroyGun(a->gun);
    a->gun = nullptr;
  }
  MemoryDeallocate2_(a->spin_part);
  MemoryDeallocate2_(a->walk_part);
  FreeCollisionProfile(a->collision_profile);
  // The freed parts must read as null: the reset and the spin update decide by these pointers
  // whether a part exists, and would otherwise use freed memory.
  a->collision_profile = nullptr;
  a->spin_part = a->walk_part = nullptr;
  a->jump_part = nullptr;
  a->crouch_part = a->sub_state_part = nullptr;
}

// A mounted character no longer falls: no fall tracking, no fall damage, no fall reference point.
void ClearFall(PlayableCharacterContext* a) {
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  body->state &= ~kFallTracking;
  body->requests |= kNoFallDamage;
  a->fall_point = Vector4{0.0f, kNoFallPoint, 0.0f, 1.0f};
}

}  // namespace

// The ride address must name a made ride, as its class table is called without a null test. The
// fall is cleared and the ground let go, so the height left behind is not measured as a drop.
s32 CharacterAgent_TakeVehicle(u32 agent, u32 ride_address) {
  PlayableCharacterContext* a = AgentOf(agent);
  auto* ride = GuestPointer<VehicleBase>(ride_address);
  a->input.mask = 0;
  SetModeOf(a, kRidingMode);
  a->vehicle = ride_address;
  DropWalkingParts(a, ride);
  ExecuteEvent(&a->common.base, kMountedEvent, nullptr, 1, 0);
  if (ControlsNode* node = ControlsNodeOf(a)) node->flags &= ~kControlsNodeHeld;
  ClearFall(a);
  CharacterAgent_LetGoOfStanding(a);
  // The height offset goes in negated, 0.5 as -0.5. The answer is kept as this function's result
  // while the remembered offset is cleared.
  const s32 moved = FUN_00135438_n32(a, -a->height_offset);
  a->remembered_height_offset = 0.0f;
  return moved;
}

// Works for either rider; partner_side adds clearing the pad of the partner's controls node. The
// placement comes first because the matrix may belong to the ride that the teardown deletes.
void StepOff(u32 agent, const Matrix4x4* at, u32 quiet, bool partner_side) {
  PlayableCharacterContext* a = AgentOf(agent);
  InstanceContext* instance = a->common.base.owner;
  if (ControlsNode* node = ControlsNodeOf(a)) {
    ReplaceControlsHandler(&node->base, 0);
    if (partner_side) node->pad = 0;
  }
  // A non-zero answer is followed by CreateContextRef, the same call FUN_0013c1a8 makes after it
  // changes a rotation.
  if (SetPlaceMatrix(instance->place, at) != 0) CreateContextRef(instance);
  // The teardown deletes the ride (the matrix `at` may lie in it: it is not read afterwards).
  TearDownParts(a, 0);
  BuildParts(a, 0);
  // Sent after the rebuild, so the script hears it with the new parts in place. Quiet suppresses
  // this event and nothing else.
  if (quiet == 0) ExecuteEvent(&a->common.base, kSteppedOffEvent, nullptr, 0, 0);
  ReleaseCollisionHull(&instance->collision);
}

// The partner gets off first: its address and the exit matrix are both read from this character's
// ride, which the second StepOff deletes. Both characters are placed at the same matrix. Unless
// this ride has the main flag, only the calling character gets off.
void CharacterAgent_LeaveVehicle(u32 agent, u32 quiet) {
  VehicleBase* ride = RideOf(AgentOf(agent));
  if (ride == nullptr) return;
  const u32 kind = CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind);
  const bool two_person = kind == kRideFightingBall || kind == kRideSliding;
  if (two_person && (ride->ride_flags & kMainRide) != 0 && ride->partner != 0 &&
      AgentOf(ride->partner)->vehicle != 0)
    StepOff(ride->partner, &ride->exit_matrix, quiet, true);
  StepOff(agent, &ride->exit_matrix, quiet, false);
}

void CharacterAgent_DrawOverlay(u32 agent) {
  if (VehicleBase* ride = RideOf(AgentOf(agent)))
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kDraw);
}

s32 FUN_0013fdc0(u32 agent, Vector4* out) {
  PlayableCharacterContext* a = AgentOf(agent);
  if (VehicleBase* ride = RideOf(a)) {
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, out);
    return 1;
  }
  CallAgentOp(&a->common.base, agent_op::kGetPoint, out);
  return 0;
}

void FUN_0013f430(u32 agent, Vector4* out, f32* weight) {
  PlayableCharacterContext* a = AgentOf(agent);
  // A character placed at y = 2.0 with a height offset of 0.5 gives a focus height of 2.0 + 0.5 +
  // 1.0 = 3.5; x and z stay those of the placement.
  ObjectPlace* place = a->common.base.owner->place;
  SyncPlacePosition(place);
  *out = place->position;
  out->y += a->height_offset;
  out->y += kFocusRaise;
  *weight = kFocusWeight;
}

void FUN_0013fad8_n32(u32 agent, f32 volume) {
  VehicleBase* ride = RideOf(AgentOf(agent));
  if (ride == nullptr || ride->partner == 0) return;
  // Reads the first word at the partner's address as its instance; a null instance leaves node
  // null and ends the call quietly.
  auto* partner = *GuestPointer<InstanceContext*>(ride->partner);
  auto* node =
      partner != nullptr
          ? reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&partner->nodes, kObjectNodeClass))
          : nullptr;
  if (node == nullptr || CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) == 0)
    return;
  // Compared as an unsigned byte, with 0 standing for no range.
  if (static_cast<u8>(node->sound_range) == kNoSoundRange) return;
  FUN_00230a28_n32(node, volume);
}

QR_RETAIL_PORT(0x0013B668, CharacterAgent_TakeVehicle);
QR_RETAIL_PORT(0x0013BC60, CharacterAgent_LeaveVehicle);
QR_RETAIL_PORT(0x0013FE28, CharacterAgent_DrawOverlay);
QR_RETAIL_PORT(0x0013FDC0, FUN_0013fdc0);
QR_RETAIL_PORT(0x0013F430, FUN_0013f430);
QR_RETAIL_PORT(0x0013FAD8, FUN_0013fad8_n32);
