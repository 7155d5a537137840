// The camera record of a placed camera (MainCamera, 144 bytes, no class table): what applies while
// that camera is the current one (blend time, offsets, angle limits, a group) and the two camera
// subtypes it owns, the look subtype the camera target aims at and the position subtype the
// positioner places the camera on. Records come from the chunks' camera sections (discs, mods):
// `ReadMainCamera` reads no further than its stream and refuses a record it cannot read whole.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct Stream;

inline constexpr u32 kCameraDescriptionBytes = 144;
inline constexpr u32 kNoSubtypeId = 3;       // a look or position type id that reads no subtype
inline constexpr u32 kMainCameraFixedBytes = 115;  // the stream record before its subtypes

struct MainCamera {
  u32 camera_flags;      // bits 1, 5, 8, 9, 25-28 (the follow camera, target and positioner)
  u16 camera_options;    // +4 bit 0 forced camera under option 6, bit 2 taken over
  u16 unused_06;
  u32 look_subtype;      // +8 CameraSubtypeBase or 0
  u32 position_subtype;  // +12 CameraSubtypeBase or 0
  f32 blend_seconds;     // +16
  u32 words_14[3];
  Vector4 offset_a;      // +32 the target's first offset
  Vector4 offset_b;      // +48 the target's second offset
  f32 group_reach;       // +64
  f32 group_weight;      // +68
  u32 angles[6];  // +72 16-bit angle units; +72/+76 a blended pair, +88 the first blend-in angle
  f32 values[4];         // +96 positioner values
  u32 angles_2[3];       // +112 +116 the second blend-in angle
  f32 near_distance;     // +124 both ends of the distance window when near (flag 18)
  u8 camera_group;       // +128 0 none
  u8 bytes_81[15];
};
static_assert(offsetof(MainCamera, look_subtype) == 8);
static_assert(offsetof(MainCamera, blend_seconds) == 16);
static_assert(offsetof(MainCamera, offset_a) == 32);
static_assert(offsetof(MainCamera, group_reach) == 64);
static_assert(offsetof(MainCamera, angles) == 72);
static_assert(offsetof(MainCamera, values) == 96);
static_assert(offsetof(MainCamera, angles_2) == 112);
static_assert(offsetof(MainCamera, near_distance) == 124);
static_assert(offsetof(MainCamera, camera_group) == 128);
static_assert(sizeof(MainCamera) == kCameraDescriptionBytes);

// The constructor: flags 16, blend time 1.0, no subtypes, options and group 0 (the rest as the
// memory held).
MainCamera* ConstructMainCamera(MainCamera* camera);
// The destructor: the look then the position subtype deleted through their class table (+8, flags
// 3) when present; bit 0 of `flags` frees the record (owners that embed it pass 2).
void DestroyMainCamera(MainCamera* camera, u32 flags);
// Constructs the record on the 144-byte `block` and reads it and its subtypes from the stream. A
// type id no builder answers (or whose subtype has no stream record), or a stream that ends inside
// the record, stops the read: what was built is deleted, the subtypes are 0 and the answer is false
// (one line said). Nothing is read past the stream's end.
[[nodiscard]] bool ReadMainCamera(void* block, Stream* stream);
// Whether `*angle` is at least as close (signed 16-bit differences) to the second blend-in angle
// (+116) as to the first (+88).
bool MainCameraNearerBlendIn(const MainCamera* camera, const s32* angle);
