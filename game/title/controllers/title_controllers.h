// The title's four node controllers (joint aim, mask, spline, skate): their records as far as the
// built operations use them, their constructors and the operations of their class tables. An
// operation not built yet says so once per class and does nothing. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/title/controllers/node_controller.h"

struct GameString;
struct JointAimController;

inline constexpr u32 kJointAimControllerBytes = 544;
inline constexpr u32 kMaskControllerBytes = 1760;
inline constexpr u32 kSplineControllerBytes = 48;
inline constexpr u32 kSkateControllerBytes = 1008;

inline constexpr u32 kMaskTrailRecords = 14;
// Mask states (+12).
enum MaskState : u8 {
  kMaskInactive,
  kMaskArriving,
  kMaskLeaving,
  kMaskGotMask,
  kMaskGotBoostedMask,
  kMaskInvincible
};
// Mask flags (+13).
inline constexpr u8 kMaskCharacterFlag = 1u << 0;  // character types 1, 3 and 5
inline constexpr u8 kMaskWorn = 1u << 1;           // hung on the player
inline constexpr u8 kMaskIdCountShift = 2;         // bits 2-5 the count of ids
inline constexpr u8 kMaskIdCountMask = 0x3Cu;
inline constexpr u8 kMaskSuspended = 1u << 6;      // the game flow is in Title or Watching
inline constexpr u8 kMaskWasVisible = 1u << 7;     // the bound instance's visibility when it began
inline constexpr u32 kMaskIdSlots = 8;
struct MaskController {
  NodeController head;        // +0 kind 1, class table 0x002EE568
  u8 state;                   // +12 Inactive 0 .. Invincible 5
  u8 flags;                   // +13 bits 2-5 the count of ids in `trail_ids`
  u8 pad[2];
  u16 trail_ids[kMaskIdSlots];  // +16
  u8 trails[kMaskTrailRecords][112];  // +32 trail-arguments records
  s32 trail_handles[4];       // +1600 -1 none: the trails of records 2, 3 and 4
  u8 unused_650[32];
  u32 bound;                  // +1648 the InstanceContext it serves, 0 none
  f32 timer;                  // +1652 the state's 0 to 1
  f32 start_distance;         // +1656 of the current flight
  u32 unused_67c;
  Vector4 shoulder;           // +1664 in the bound instance's frame
  Vector4 leave_anchor;       // +1680 world
  Matrix4x4 wear;             // +1696 world: the bound instance's first exit point
};
static_assert(offsetof(MaskController, trail_ids) == 16);
static_assert(offsetof(MaskController, trails) == 32);
static_assert(offsetof(MaskController, trail_handles) == 1600);
static_assert(offsetof(MaskController, bound) == 1648);
static_assert(offsetof(MaskController, shoulder) == 1664);
static_assert(offsetof(MaskController, wear) == 1696);
static_assert(sizeof(MaskController) == kMaskControllerBytes);

struct SplineController {
  NodeController head;  // +0 kind 2, class table 0x002EE530
  u32 reserved;
  f32 values[3];        // +16 values 0 and 1, +24 the kept path distance
  f32 one;              // +28 1.0
  f32 speed_gain;       // +32
  f32 turn_rate;        // +36
  f32 kept_value;       // +40 the values command's sixth value; not read
  f32 tangent_drop;     // +44 taken from the tangent's y before the node turns along it
};
static_assert(offsetof(SplineController, values) == 16);
static_assert(offsetof(SplineController, tangent_drop) == 44);
static_assert(sizeof(SplineController) == kSplineControllerBytes);

inline constexpr u32 kSkateTrailRecords = 8;
inline constexpr u8 kSkatePaused = 1u << 0;        // the game flow is in Title or Watching
inline constexpr u8 kSkateRide = 1u << 1;          // riding on a surface
inline constexpr u8 kSkatePreviousRide = 1u << 2;  // kSkateRide of the frame before
inline constexpr u32 kSkateRideState = 3;          // the ride type whose surface flag is read
inline constexpr u32 kRideOnSurface = 552;         // u8 of that ride: non-zero while on a surface
inline constexpr u32 kSkateSoundSlots = 15;
struct SkateController {
  NodeController head;  // +0 kind 3, class table 0x002EE4B8
  u8 reserved_0c;
  u8 counts;            // +13 bits 0-3 trail ids, bits 4-7 sound ids
  u8 flags;             // +14 bit 0 paused, bit 1 ride flag, bit 2 its previous frame's value
  u8 pad;
  u16 trail_ids[kSkateTrailRecords];  // +16
  u16 sound_ids[kSkateSoundSlots];    // +32
  u16 pad_3e;
  u8 trails[kSkateTrailRecords][112];  // +64 trail-arguments records
  s32 words_3c0[8];     // +960 -1
  u32 surface;          // +992 surface record, 0 none
  u32 reserved_3e4;     // +996 cleared by Start
  u32 rest[2];
};
static_assert(offsetof(SkateController, sound_ids) == 32);
static_assert(offsetof(SkateController, trails) == 64);
static_assert(offsetof(SkateController, words_3c0) == 960);
static_assert(offsetof(SkateController, surface) == 992);
static_assert(sizeof(SkateController) == kSkateControllerBytes);

// SplineController::Frame (FUN_00118db8): the node's and the player's nearest points of the node's
// path; the node turns toward 6 units ahead along the path (the tangent's y less the drop), 0.3
// times as fast without the body's free vertical motion, its body relaxes its tilt, and its mover
// goes along the forward axis at base speed + dt x gain x (the points' distance - the kept
// distance). Nothing without a player, path or mover.
void SplineController_Frame(SplineController* controller, u32 pass);

// MaskController::Start (FUN_00121938): hides the owner, binds the instance its context's slot
// names (none for -1 or a slot past the table), sets the character flag from the bound character's
// type (1, 3, 5 set; 4 kept; others cleared) and the state Inactive. (Its retail answer, the type,
// has no reader: the class-table call takes none.)
void MaskController_Start(MaskController* controller);
// MaskController::FindCharacter: the binding step alone.
void MaskController_FindCharacter(MaskController* controller);
// MaskController::Frame (FUN_00116fe0): suspends (hides) the mask while the game flow is in Title
// or Watching and shows it again after unless it is Inactive, then steps its state by the current
// player's hit points and invincibility.
void MaskController_Frame(MaskController* controller, u32 pass);
// MaskController::Stop (FUN_001219c8): unless the owner context's flag 0x4 is set, unlinks the
// owner from the bound instance's holder node and removes the owner context (its entry 4).
void MaskController_Stop(MaskController* controller);
// Hides the owner: its particle trails destroyed, context flags 0x8 and 0x400 cleared.
void MaskController_Hide(MaskController* controller);
// MaskController::Describe (FUN_00116ea8): the kind's name, a separator, then the player's hit
// points in decimal, into `result`.
void MaskController_Describe(MaskController* controller, GameString* result);

// Constructors: (memory, owner node, kind) write the head, then their own fields; each answers the
// controller. JointAimController::Construct is the animation code's (game/animation/joint_aimer.h).
MaskController* MaskController_Construct(void* memory, u32 owner, u32 kind);        // FUN_00116cb8
SplineController* SplineController_Construct(void* memory, u32 owner, u32 kind);    // FUN_00121eb8
SkateController* SkateController_Construct(void* memory, u32 owner, u32 kind);      // FUN_00121f40

// Destroys: tear down the class's own members, then the base Destroy (bit 0 of `flags` frees).
void JointAimController_Destroy(JointAimController* controller, u32 flags);  // FUN_0011de78
// JointAimController::Restart (FUN_0011dec8): the aimer detached from the owner's model.
void JointAimController_Restart(JointAimController* controller);
void MaskController_Destroy(MaskController* controller, u32 flags);          // FUN_0011df88
void SplineController_Destroy(SplineController* controller, u32 flags);      // FUN_0011e038
void SkateController_Destroy(SkateController* controller, u32 flags);        // FUN_0011e108
// SkateController::Start (FUN_00122068): clears +996 and flag bits 1 and 2.
void SkateController_Start(SkateController* controller);
// SkateController::Frame (FUN_00119748): the previous ride flag := the ride flag; paused := the
// game flow is in Title or Watching. When not paused and the active character rides a type-3 ride,
// the ride flag := a surface is held and the ride is on it. Without a surface the owner's contact
// sound is stopped (node slot 44, when one plays) and both ride flags cleared.
void SkateController_Frame(SkateController* controller, u32 pass);
// Plays sound `slot` of the controller's sound list once at the owner (its chunk, the listener's
// voice kind, volume `second`, pitch factor `first`); nothing for slot 0xFFFF, a slot past the list
// or an empty entry.
void PlayCharacterSound(SkateController* controller, u32 slot, f32 first, f32 second);
