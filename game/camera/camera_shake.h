// The camera shake (CameraShake, one record at guest 0x3BDB30) and the pad rumble that goes with
// it: impulses from a world point push a damped offset in the camera's own axes, one Verlet step a
// view lets it ring out, and every impulse queues a 0.4 s rumble of the first pad whose strength
// follows the impulse. Nothing shakes while the record holds no camera reference. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct ReferenceRecord;

struct CameraShake {
  Vector4 offset;             // camera space; the positioner adds x, y, z
  Vector4 previous;           // +16 the offset of the previous step
  Vector4 pending;            // +32 impulses since the last step
  ReferenceRecord* camera;    // +48 counted reference to the camera's instance, or 0
  u32 words_34[3];
  Matrix4x4 to_camera;        // +64 inverse of the camera's placement, refreshed every step
  f32 max_offset;             // +128 length limit of the offset
  f32 spare_scale;            // +132 not read
  f32 damping;                // +136 share removed each step
};
static_assert(offsetof(CameraShake, camera) == 48);
static_assert(offsetof(CameraShake, to_camera) == 64);
static_assert(offsetof(CameraShake, damping) == 136);
static_assert(sizeof(CameraShake) == 140);

// The one record (guest 0x3BDB30).
CameraShake* TheCameraShake();
// Offsets (0, 0, 0, 1), no camera, identity matrix, maximum 1, spare 1, damping 0.1.
CameraShake* InitCameraShake(CameraShake* shake);
// An impulse from `point`: strength / (squared camera distance x falloff + 1) when falloff is
// above 0.0001, along the direction from the point with a random scatter of up to 0.2 an axis;
// and a rumble of that strength. Also called `ShakeFromPoint`.
void PushCameraShake(CameraShake* shake, const Vector4* point, f32 strength, f32 falloff);
// The same with a strength per camera axis and no scatter. Also called `ShakeFromPointDirected`.
void PushCameraShakeAxes(CameraShake* shake, const Vector4* point, f32 x, f32 y, f32 z,
                         f32 falloff);
// One integration step of the offset (the camera's placement refreshed first).
void StepCameraShake(CameraShake* shake);
// A 0.4 s rumble of the first pad at RumbleLevel(strength), sent as level x 128 + 33. Also called
// `RumblePads`.
void VibrateForShake(f32 strength);
// The pad rumble level of a shake or rumble strength: strength x 1024 truncated toward zero, held
// to 20..255 (NaN and out of range give 20).
u32 RumbleLevel(f32 strength);
