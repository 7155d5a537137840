// Camera targets: where a camera rig looks. CameraTarget is the base (its look-at point at +32 is
// the output); FollowCameraTarget (528 bytes, embedded in the follow camera's rig) looks at its
// subject's position with a smoothed height plus an offset turned with the subject, mixed between
// two offsets, pulled toward the instances inside the current camera node when its record asks,
// or at the point the record's look subtype supplies, blending offsets and point over the record's
// blend time when the record changes. Called through its class table (+100):
//   +8 destructor(flags)  +16 Reset()  +24 Update(clock)  +32 SetCameraNode(node) -> f32
//   +40 Relocate(argument, link) -> bool
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/main_camera.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"

struct CameraNode;
struct LinkView;
struct ObjectPlace;
struct ReferenceRecord;

// Bits of the follow target's flag word (+112).
namespace target_flag {
inline constexpr u32 kFollowRecord = 1u << 0;      // the output follows recordAim
inline constexpr u32 kTransition = 1u << 1;        // the next Update starts the blends
inline constexpr u32 kPointBlend = 1u << 2;
inline constexpr u32 kOverrideOffsets = 1u << 3;
inline constexpr u32 kGroupPull = 1u << 4;
inline constexpr u32 kNoHeightSmoothing = 1u << 5;
inline constexpr u32 kCurveMask = 0x1C0u;          // 0x80: cubic point blend
inline constexpr u32 kNoSubtype = 1u << 9;
inline constexpr u32 kOffsetBlend = 1u << 12;
inline constexpr u32 kChangeLater = 1u << 13;
inline constexpr u32 kBlockChange = 1u << 14;
inline constexpr u32 kUpdated = 1u << 15;
inline constexpr u32 kOffsetsReached = 1u << 16;
inline constexpr u32 kBlendWhenClose = 1u << 17;
inline constexpr u32 kOffsetUnturned = 1u << 18;
inline constexpr u32 kPreviousUnturned = 1u << 19;
inline constexpr u32 kOwnRecord = 1u << 20;
}  // namespace target_flag

struct CameraTarget {
  f32 group_pull;
  u32 words_04[3];
  Vector4 orientation;  // +16 quaternion of the subject
  Vector4 look_at;      // +32 the output
  u32 words_30[12];
  u8 ride_flag;         // +96
  u8 changed;           // +97
  u8 bytes_62[2];
  u32 table;            // +100
};
static_assert(offsetof(CameraTarget, look_at) == 32);
static_assert(offsetof(CameraTarget, ride_flag) == 96);
static_assert(offsetof(CameraTarget, table) == 100);

// Laid out over CameraTarget (its fields at the same offsets).
struct FollowCameraTarget {
  f32 group_pull;            // pull length / groupReach, 1 when cut to groupReach
  u32 words_04[3];
  Vector4 orientation;       // +16
  Vector4 look_at;           // +32
  Vector4 frame_orientation; // +48 measured this frame
  Vector4 frame_point;       // +64 measured this frame
  Vector4 motion;            // +80 written by the rig; not read here
  u8 ride_flag;              // +96
  u8 changed;                // +97
  u8 bytes_62[2];
  u32 table;                 // +100
  u32 words_68[2];
  u32 flags;                 // +112 target_flag bits
  ReferenceRecord* subject;  // +116 counted reference to the followed instance, or 0
  u32 tracked_matrix;        // +120 Matrix4x4 followed instead of the subject's placement, or 0
  CameraNode* camera_node;   // +124
  f32 group_weight;          // +128
  f32 group_reach;           // +132
  f32 floor_height;          // +136
  f32 smooth_height;         // +140
  f32 offset_mix;            // +144 0 offset A .. 1 offset B
  u32 words_94[3];
  Vector4 offset;            // +160
  Vector4 subject_aim;       // +176
  Vector4 record_aim;        // +192
  s32 blend_start;           // +208 ticks
  s32 blend_ticks;           // +212
  u32 words_d8[2];
  Vector4 transition_from;   // +224
  Vector4 offset_a;          // +240 defaults, written by the rig
  Vector4 offset_b;          // +256
  Vector4 override_a;        // +272
  Vector4 override_b;        // +288
  Vector4 from_a;            // +304
  Vector4 from_b;            // +320
  Vector4 mix_a;             // +336
  Vector4 mix_b;             // +352
  CameraNode* previous_node; // +368
  u32 words_174[3];
  MainCamera own_record;     // +384

  // Constructs the target (no subject, own record constructed, origin offsets) and resets it.
  static FollowCameraTarget* Construct(FollowCameraTarget* target);
};
static_assert(offsetof(FollowCameraTarget, frame_point) == 64);
static_assert(offsetof(FollowCameraTarget, table) == 100);
static_assert(offsetof(FollowCameraTarget, flags) == 112);
static_assert(offsetof(FollowCameraTarget, offset_mix) == 144);
static_assert(offsetof(FollowCameraTarget, offset) == 160);
static_assert(offsetof(FollowCameraTarget, blend_start) == 208);
static_assert(offsetof(FollowCameraTarget, transition_from) == 224);
static_assert(offsetof(FollowCameraTarget, mix_b) == 352);
static_assert(offsetof(FollowCameraTarget, previous_node) == 368);
static_assert(offsetof(FollowCameraTarget, own_record) == 384);
static_assert(sizeof(FollowCameraTarget) == 528);

CameraTarget* ConstructCameraTargetBase(CameraTarget* target);
// The base destructor: the base class table; bit 0 of `flags` frees the target.
void DestroyCameraTarget(CameraTarget* target, u32 flags);
// Destroys the own record (flags 2) and releases the subject; bit 0 of `flags` frees the target.
void DestroyFollowCameraTarget(FollowCameraTarget* target, u32 flags);
void ResetFollowCameraTarget(FollowCameraTarget* target);
void UpdateFollowCameraTarget(FollowCameraTarget* target, const TimeClock* clock);
// Applies the node's record (or none); answers the value the record's look subtype gave.
f32 FollowCameraTargetSetCameraNode(FollowCameraTarget* target, CameraNode* node);
f32 FollowCameraTargetTakeCamera(FollowCameraTarget* target, const MainCamera* record);
// The subject point of placement `place` with the group pull of the current node.
void FollowCameraTargetObjectPoint(FollowCameraTarget* target, const ObjectPlace* place,
                                   Vector4* out);
void FollowCameraTargetEaseHeight(FollowCameraTarget* target, const Vector4* point, Vector4* out,
                                  f32 dt);
// Carries the target's points through a link that passes attached instances; false (nothing
// moved) for another.
bool FollowCameraTargetRelocate(FollowCameraTarget* target, u32 argument, LinkView* link);
// The trigger cameras' values undone on the target: byte +97 set, the flags' trigger bits reset.
void FUN_0027c980(FollowCameraTarget* target);
void FollowCameraTargetSetBox(FollowCameraTarget* target, const Vector4* a, const Vector4* b);
void FollowCameraTargetClearBox(FollowCameraTarget* target);
// The height rule: smoothed height `h` against the subject height `ys`, offset height `y`, floor
// `floor` and the allowed rise.
f32 CameraTargetHeight(f32 h, f32 ys, f32 y, f32 floor, f32 rise);
