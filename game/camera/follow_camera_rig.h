// The follow camera's rig (FollowCameraRig, 1,792 bytes, inside the follow camera at +32, that is
// at +80 of the follow node): a camera rig (class table word +48) with the camera's pad binds,
// the input read from them, its own look and position followers, a FollowCameraTarget and a
// FollowCameraPositioner, retuned for the character's kind and its ride's states. Beyond the
// rig's class table entries (camera_rig.h):
//   +48 RestoreDefaults(agent)  +56 RelinkParts()  +64 nothing  +72 ReadPad(pad)
//   +80 Frame(event, agent)
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/camera_rig.h"
#include "game/camera/camera_target.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/point_follower.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/sound/button_bindings.h"

struct GamePad;
struct InstanceContext;

// Bits of the rig's state word (+80).
namespace follow_rig {
inline constexpr u32 kYawReturn = 1u << 0;       // auto-return enables given to the blenders
inline constexpr u32 kPitchReturn = 1u << 1;
inline constexpr u32 kDistanceReturn = 1u << 2;
inline constexpr u32 kTracking = 1u << 3;
inline constexpr u32 kRideStateShift = 4;        // bits 4-6: the ride's state last frame
inline constexpr u32 kRideStateMask = 7u << kRideStateShift;
inline constexpr u32 kLookInput = 1u << 8;
inline constexpr u32 kLookLatched = 1u << 9;
inline constexpr u32 kMoving = 1u << 10;
}  // namespace follow_rig

struct FollowCameraRig {
  CameraRig base;                     // table FollowCameraRigMethods
  ButtonBindings binds;               // +64 5 analog and 3 digital actions
  u32 reserved;
  u32 state;                          // +80 follow_rig bits
  f32 digital[3];                     // +84
  f32 analog[5];                      // +96 right stick across, up, (none), movement up, across
  u32 words_74[3];
  CameraPointFollower look_follower;  // +128
  CameraPointFollower position_follower;  // +176
  FollowCameraTarget target;          // +224
  FollowCameraPositioner positioner;  // +752
  s32 turn_angle;                     // +1776 the smoothed automatic turn
  u32 words_6f4[3];

  // The rig looks at `object` and re-aims (retail FUN_00143368).
  static void SetTarget(FollowCameraRig* rig, InstanceContext* object);
  // The rig's own reset, then its target, positioner and both followers (retail FUN_0015e4a8).
  static void Restart(FollowCameraRig* rig);
};
static_assert(offsetof(FollowCameraRig, binds) == 64);
static_assert(offsetof(FollowCameraRig, state) == 80);
static_assert(offsetof(FollowCameraRig, digital) == 84);
static_assert(offsetof(FollowCameraRig, analog) == 96);
static_assert(offsetof(FollowCameraRig, look_follower) == 128);
static_assert(offsetof(FollowCameraRig, position_follower) == 176);
static_assert(offsetof(FollowCameraRig, target) == 224);
static_assert(offsetof(FollowCameraRig, positioner) == 752);
static_assert(offsetof(FollowCameraRig, turn_angle) == 1776);
static_assert(sizeof(FollowCameraRig) == 1792);

// The follow rig's class-table entries after the rig's own (rig_parts.h), with their signatures.
namespace follow_rig_slot {
inline constexpr ClassSlot<48, void(u8*)> kRestoreDefaults{};  // (agent)
inline constexpr ClassSlot<64, void()> kNothing{};
inline constexpr ClassSlot<72, void(const GamePad*)> kReadPad{};
inline constexpr ClassSlot<80, void(const TimeClock*, u8*)> kFrame{};  // (event, agent)
inline constexpr ClassSlot<88, void(f32*, f32*)> kLookStick{};         // (yaw, pitch) out
}  // namespace follow_rig_slot

// Construction (tracking on, state word 12, the default binds; none when the heap refuses the
// binds' tables) and destruction (bit 0 of `flags` frees the rig).
FollowCameraRig* ConstructFollowCameraRig(FollowCameraRig* rig);
void DestroyFollowCameraRig(FollowCameraRig* rig, u32 flags);
// Tracking mode on or off, with its tunings.
void FollowCameraRigSetTilts(FollowCameraRig* rig, u32 on);
// The character-kind tuning (kind 5: the mecha view).
void FollowCameraRigRestoreDefaults(FollowCameraRig* rig, u8* agent);
void FollowCameraRigSetMechaView(FollowCameraRig* rig);
void FollowCameraRigSetTumblefrayView(FollowCameraRig* rig);
void FollowCameraRigSetScuffglideView(FollowCameraRig* rig);
void FollowCameraRigTumblefrayYaw(FollowCameraRig* rig, f32 speed);
void FollowCameraRigTumblefrayFrame(FollowCameraRig* rig, u8* agent, f32 speed);
void FollowCameraRigScuffglideFrame(FollowCameraRig* rig);
void FollowCameraRigSetHoverboardView(FollowCameraRig* rig);
void FollowCameraRigRelinkParts(FollowCameraRig* rig);
void FollowCameraRigClearInput(FollowCameraRig* rig);
void FollowCameraRigLookStick(FollowCameraRig* rig, f32* x, f32* y);
void FollowCameraRigReadPad(FollowCameraRig* rig, const GamePad* pad);
// The target's subject := `object` (the reference released and taken only when it changes).
void FollowCameraTargetFollow(FollowCameraTarget* target, InstanceContext* object);

// The per-frame logic, before the rig's generic Update.
void FollowCameraRigFrame(FollowCameraRig* rig, const TimeClock* event, u8* agent);
void FollowCameraRigFollowRide(FollowCameraRig* rig, u8* agent);
void FollowCameraRigUpdateHolds(FollowCameraRig* rig);
void FollowCameraRigStepWalkYaw(FollowCameraRig* rig, u8* agent);
// Retunes the rig for the character (`character` its instance) and runs its first ride step.
void FollowCameraRigPrepare(FollowCameraRig* rig, InstanceContext* character);
bool FollowCameraRigCheckMoving(FollowCameraRig* rig, u8* agent);
void FollowCameraRigIgnoreLinked(FollowCameraRig* rig, u8* agent);
// The wanted automatic turn rate for a movement stick `a` angle units off straight ahead.
s32 FollowCameraWalkTurnRate(s32 a);

// The agent record's fields the camera reads (offsets of the character's CharacterAgent).
namespace agent_field {
inline constexpr u32 kHolder = 12;       // the property holder; integer property 0 the kind
inline constexpr u32 kRecord = 16;       // a record whose byte +20 bit 2 asks for full-rate turning
inline constexpr u32 kMode = 112;        // bit 14: the ride steps the character
inline constexpr u32 kCameraState = 113; // bit 6: special camera state
inline constexpr u32 kLink = 176;        // the partner link (+12 a counted reference)
inline constexpr u32 kRide = 184;        // the ride (0 on foot); its class table at ride +212
inline constexpr u32 kFloorHeight = 212; // f32
inline constexpr u32 kFacing = 768;      // f32 radians
}  // namespace agent_field
inline u32 AgentWord(const u8* agent, u32 offset) {
  return *reinterpret_cast<const u32*>(agent + offset);
}
inline f32 AgentFloat(const u8* agent, u32 offset) {
  return *reinterpret_cast<const f32*>(agent + offset);
}

// What a character's agent record gives the rig: its velocity (the ride's while it rides; true
// then), its ride's state, its kind and its partner's instance.
bool CharacterMovingVelocity(u8* agent, Vector4* out);
s32 CharacterRideState(u8* agent);
InstanceContext* CharacterPartnerInstance(u8* agent);


// The follow camera's option switches on its option word (the FollowCamera record at +48 of the
// follow node; `on` 0 or 1), each with the rig's matching flag.
void SetFollowCameraSmoothed(u32* options, u32 on);        // also known as `FUN_0015e890`
void SetFollowCameraSteers(u32* options, u32 on);          // also known as `FUN_0015e8c0`
void SetFollowCameraIgnoresTriggers(u32* options, u32 on);  // also known as `FUN_0015e910`
// Puts the follow camera's rig on the lens node of `camera` unless the follow camera is locked;
// the lens node's answer goes to +1824 of the follow camera. Also known as `FUN_0015e840`.
void PutFollowCameraOnLens(u32* options, InstanceContext* camera);
