// Camera rigs: what a camera lens node runs once a game frame to make a picture. A rig is an
// assembly of four parts reached through their class tables: a target (where to look, table word
// +100), a positioner (where the camera stands, how it is turned and how wide it sees, table word
// +52) and two point followers that ease the target's point and the positioner's position (table
// word +0). CameraRig is the base of every rig (class table word +48):
//   +8 destructor(flags)  +16 Start(camera instance)  +24 Update(clock)
//   +32 Relocate(argument, link) -> bool  +40 GetView(matrix, orientation, position) -> field of
//   view
// CameraPositioner is the base of every positioner:
//   +8 destructor(flags)  +16 Start(camera instance, target)  +24 Update(clock, target)
//   +32 Adjust(subject, target, measure)  +40 Relocate(argument, link) -> bool
//   +48 HoldsOrientation() -> bool
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/camera_target.h"
#include "game/camera/point_follower.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"

struct CameraNode;
struct InstanceContext;
struct LinkView;

inline constexpr s32 kDefaultFieldOfView = 8192;  // 45 degrees

// Bits of the rig's flag word (+0); higher bits are the derived rigs'.
namespace rig_flag {
inline constexpr u32 kSmoothing = 1u << 0;  // the followers ease (else they copy)
inline constexpr u32 kNoHints = 1u << 1;    // no target measure, no Adjust, no hint settings
inline constexpr u32 kOwnsLookFollower = 1u << 2;
inline constexpr u32 kOwnsPositionFollower = 1u << 3;
inline constexpr u32 kOwnsTarget = 1u << 4;
inline constexpr u32 kOwnsPositioner = 1u << 5;
}  // namespace rig_flag

// Bits of a camera record's flag word that give the followers' rates.
inline constexpr u32 kRecordPositionRate = 1u << 12;  // rate at +104
inline constexpr u32 kRecordLookRate = 1u << 13;      // rate at +108

struct CameraPositioner {
  u32 spare;              // 0 at construction
  s32 field_of_view;      // +4 angle units
  u32 words_08[2];
  Vector4 orientation;    // +16 quaternion
  Vector4 position;       // +32
  u8 follower_allowed;    // +48 non-zero: the rig eases the position through its follower
  u8 rate_locked;         // +49 non-zero: the position follower's rate is locked
  u8 bytes_32[2];
  u32 table;              // +52
};
static_assert(offsetof(CameraPositioner, field_of_view) == 4);
static_assert(offsetof(CameraPositioner, orientation) == 16);
static_assert(offsetof(CameraPositioner, position) == 32);
static_assert(offsetof(CameraPositioner, follower_allowed) == 48);
static_assert(offsetof(CameraPositioner, table) == 52);
static_assert(sizeof(CameraPositioner) == 56);

struct CameraRig {
  u32 flags;                           // rig_flag bits
  CameraNode* subject;                 // +4 the camera node held, or 0
  CameraPointFollower* look_follower;  // +8
  CameraPointFollower* position_follower;  // +12
  CameraTarget* target;                // +16 a CameraTarget or derived, or 0
  CameraPositioner* positioner;        // +20 a CameraPositioner or derived, or 0
  u32 words_18[2];
  Vector4 held_orientation;            // +32 kept while the positioner holds its orientation
  u32 table;                           // +48
  u32 words_34[3];
};
static_assert(offsetof(CameraRig, subject) == 4);
static_assert(offsetof(CameraRig, positioner) == 20);
static_assert(offsetof(CameraRig, held_orientation) == 32);
static_assert(offsetof(CameraRig, table) == 48);
static_assert(sizeof(CameraRig) == 64);

// The base part: flags, subject and parts 0, the base class table.
CameraRig* ConstructCameraRig(CameraRig* rig);
// The base destructor: the base table, then each owned part (look follower, position follower,
// target, positioner) destroyed and freed; bit 0 of `flags` frees the rig.
void DestroyCameraRig(CameraRig* rig, u32 flags);
// The owned part destroyed and freed; the pointer 0 in every case (the owner bit is kept).
void CameraRigDropTargetFollower(CameraRig* rig);
void CameraRigDropCameraFollower(CameraRig* rig);
void CameraRigDropTarget(CameraRig* rig);
void CameraRigStart(CameraRig* rig, InstanceContext* camera);
void CameraRigUpdate(CameraRig* rig, const TimeClock* clock);
// False, nothing moved, when the link does not carry attached instances; else the AND of every
// present part's Relocate (all of them called).
bool CameraRigRelocate(CameraRig* rig, u32 argument, LinkView* link);
// The rig's view: field of view, orientation and position from the positioner (from `matrix` and
// the default field of view without one); with a target the shake steps and the held orientation
// is kept or taken.
s32 CameraRigGetView(CameraRig* rig, const Matrix4x4* matrix, Vector4* orientation,
                     Vector4* position);

// The rig's operations through its class table.
void RigStart(CameraRig* rig, InstanceContext* camera);
void RigUpdate(CameraRig* rig, const TimeClock* clock);
bool RigRelocate(CameraRig* rig, u32 argument, LinkView* link);
s32 RigGetView(CameraRig* rig, const Matrix4x4* matrix, Vector4* orientation, Vector4* position);
void RigDestroy(CameraRig* rig, u32 flags);

// The base positioner: spare 0, the default field of view word, identity, origin, follower allowed,
// the base class table.
CameraPositioner* ConstructCameraPositioner(CameraPositioner* positioner);
void DestroyCameraPositioner(CameraPositioner* positioner, u32 flags);
// False, nothing moved, when the link does not carry attached instances; else the orientation and
// the position carried through it.
bool CameraPositionerRelocate(CameraPositioner* positioner, u32 argument, LinkView* link);

// The base target's Relocate: the orientation and the point carried through the link whatever
// the link says; true.
bool CameraTargetRelocate(CameraTarget* target, u32 argument, LinkView* link);
// The base target's measure for the positioner: 0.
f32 CameraTargetNoMeasure(CameraTarget* target, CameraNode* node);
// The quaternion turned by the link's rotation (matrix product, back to a quaternion).
void TurnThroughLink(LinkView* link, Vector4* orientation);
