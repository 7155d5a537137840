// The rides of the playable character: the record every ride starts with (VehicleBase), the 17
// operations of the ride class tables that the character, the cameras, the script conditions and
// the game flow call, the base behaviour of each, the shared set-up and the passenger seat of a
// two-person ride. A ride lives on the game heap, is held at its rider's CharacterAgent +184 and is
// driven only through its class table (the word at +212). The ride body is the rider instance's
// body node (slot 5), looked up at every use; the ride never owns it. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ChunkData;
struct DynamicBody;
struct InstanceContext;
struct LinkView;

// Bit 1 of rideFlags: the main ride of its rider (a passenger seat stores 0).
inline constexpr u32 kMainRide = 0x2;

// Ride kinds answered by GetRideKind.
enum RideKind : u32 {
  kRideFightingBall = 1,
  kRideSliding = 3,
  kRideHoverboard = 5,
  kRideWrestling = 6,
  kRideWallCling = 7,
  kRidePassenger = 8,
};

struct VehicleBase {
  static constexpr u32 kTableWord = 212;

  u32 ride_flags;           // +0 kMainRide
  u32 rider;                // +4 the riding CharacterAgent (its first word is its instance)
  u32 partner;              // +8 the second party (ride by ride), 0 none
  u32 unused_12;
  Matrix4x4 exit_matrix;  // +16 where the rider and a partner step off; the follow camera tracks it
  Matrix4x4 rider_matrix;   // +80 placement of the rider's instance
  Matrix4x4 partner_matrix; // +144 placement of the partner's instance
  f32 ride_param;           // +208 the derived rides'
  u32 table;                // +212 class table
};
static_assert(offsetof(VehicleBase, rider) == 4);
static_assert(offsetof(VehicleBase, exit_matrix) == 16);
static_assert(offsetof(VehicleBase, rider_matrix) == 80);
static_assert(offsetof(VehicleBase, partner_matrix) == 144);
static_assert(offsetof(VehicleBase, ride_param) == 208);
static_assert(offsetof(VehicleBase, table) == VehicleBase::kTableWord);
static_assert(sizeof(VehicleBase) == 216);

// Byte offsets of the ride operations in every ride class table.
namespace ride_slot {
inline constexpr ClassSlot<8, void()> kReset{};                   // ()
// () -> nonzero: the matrices were computed
inline constexpr ClassSlot<16, s32()> kComputeRiderPlacement{};
inline constexpr ClassSlot<24, void(u32)> kDestroy{};                // (flags) bit 0 frees
// (const Vector4* v, u32 turned)
inline constexpr ClassSlot<32, void(const Vector4*, u32)> kPush{};
// (const Vector4* blast, u32, InstanceContext* source)
inline constexpr ClassSlot<40, void(const Vector4*, u32, InstanceContext*)> kApplyBlast{};
// (ChunkData* from, const LinkView* event) -> agrees
inline constexpr ClassSlot<48, s32(ChunkData*, LinkView*)> kChangeChunk{};
inline constexpr ClassSlot<56, void(f32)> kStep{};                   // (f32 seconds)
inline constexpr ClassSlot<64, u32()> kGetRideKind{};            // () -> RideKind
// (Vector4* out) -> 1 when answered
inline constexpr ClassSlot<72, s32(Vector4*)> kGetVelocity{};
// () -> 0: the rider's gun is destroyed
inline constexpr ClassSlot<80, s32()> kKeepsGun{};
// (Vector4* min, Vector4* max)
inline constexpr ClassSlot<88, void(Vector4*, Vector4*)> kGetBounds{};
// (const Vector4* v)
inline constexpr ClassSlot<96, void(const Vector4*)> kSetStartVelocity{};
inline constexpr ClassSlot<104, void()> kDraw{};                  // ()
// () -> 0: the camera does not steer the look
inline constexpr ClassSlot<112, s32()> kAllowsCameraLook{};
// () -> nonzero: ResetBase makes a body
inline constexpr ClassSlot<120, s32()> kWantsBody{};
// (Vector4* out, f32* weight)
inline constexpr ClassSlot<128, void(Vector4*, f32*)> kGetFocusPoint{};
inline constexpr ClassSlot<136, void()> kDropPartner{};           // ()
}  // namespace ride_slot

// The fields of the rider's CharacterAgent a ride reads (the character code's words).
namespace rider_field {
inline constexpr u32 kVelocity = 96;       // Vector4
inline constexpr u32 kModeByte = 113;      // bit 6: special camera state
inline constexpr u32 kRide = 184;          // the ride, 0 on foot
inline constexpr u32 kHeightOffset = 632;  // f32
}  // namespace rider_field

// The rider's (or any agent's) instance: the agent's first word.
InstanceContext* RideAgentInstance(u32 agent);
// The ride body: the body node (slot 5) of the rider's instance, null without one.
DynamicBody* RideBody(const VehicleBase* ride);

// The shared set-up: the rider's placement brought up to date, the three matrices identity and
// rideParam 0; the rider's body taken out of the physics world; when WantsBody answers nonzero a
// new sized body placed at the rider (none when the world or the heap refuses); then
// ComputeRiderPlacement.
void ResetBase(VehicleBase* ride);
// Moves the ride body to `position`, its orientation kept; nothing without a body.
void TeleportBody(VehicleBase* ride, const Vector4* position);

// The base operations (the entries a ride class does not supply).
void VehicleBaseReset(VehicleBase* ride);
void DestroyVehicleBase(VehicleBase* ride, u32 flags);
// Pushes add v to the ride's velocity: turned by the rider's orientation when `turned` is nonzero
// (both callers mean the rider's frame: a launch's local flag and the ride command's rider), as
// given when 0.
void VehicleBasePush(VehicleBase* ride, const Vector4* v, u32 turned);
void VehicleBaseApplyBlast(VehicleBase* ride, const Vector4* blast, u32 ignored,
                           InstanceContext* source);
s32 VehicleBaseChangeChunk(VehicleBase* ride, ChunkData* from, const LinkView* event);
s32 VehicleBaseGetVelocity(VehicleBase* ride, Vector4* out);
s32 VehicleBaseKeepsGun(VehicleBase* ride);
void VehicleBaseSetStartVelocity(VehicleBase* ride, const Vector4* v);
void VehicleBaseDraw(VehicleBase* ride);
s32 VehicleBaseAllowsCameraLook(VehicleBase* ride);
s32 VehicleBaseWantsBody(VehicleBase* ride);
void VehicleBaseGetFocusPoint(VehicleBase* ride, Vector4* out, f32* weight);
void VehicleBaseDropPartner(VehicleBase* ride);

// v turned by the rider's orientation (its placement brought up to date) when `turned` is nonzero.
void TurnByRider(const VehicleBase* ride, u32 turned, Vector4* v);

// The new ride of a SetPlayerVehicle `type` on the game heap (its record zeroed first), constructed
// for the rider: 1 the fighting ball, 3 the sliding ride and 6 the wrestling ride (rider, second),
// 5 the hoverboard (rider, second, flag), 7 the wall-cling ride (rider). Null for any other type
// and when the heap refuses (ride_maker.cpp).
VehicleBase* NewRideOfType(u32 type, u32 rider, u32 second, u32 flag);

// The passenger seat of a two-person ride (RideKind 8): no body, no step, nothing placed from it.
struct PassengerVehicle {
  VehicleBase base;  // rideFlags 0, rider the passenger, partner the driver
  u32 unused_216[2];
  u32 kind;          // +224 always 8
  u32 unused_228[3];
};
static_assert(offsetof(PassengerVehicle, kind) == 224);
static_assert(sizeof(PassengerVehicle) == 240);

// Stores the fields and the class table; the matrices are not set and no body is made.
PassengerVehicle* ConstructPassengerVehicle(PassengerVehicle* seat, u32 kind, u32 passenger,
                                            u32 driver);
s32 PassengerVehicleComputeRiderPlacement(PassengerVehicle* seat);
void DestroyPassengerVehicle(PassengerVehicle* seat, u32 flags);
void PassengerVehiclePush(PassengerVehicle* seat, const Vector4* v, u32 turned);
u32 PassengerVehicleGetRideKind(PassengerVehicle* seat);
s32 PassengerVehicleKeepsGun(PassengerVehicle* seat);
void PassengerVehicleGetBounds(PassengerVehicle* seat, Vector4* min, Vector4* max);
// The driver's focus point; the base rule for the passenger when the driver's instance has no
// character node.
void PassengerVehicleGetFocusPoint(PassengerVehicle* seat, Vector4* out, f32* weight);
