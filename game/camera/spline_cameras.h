// The arena camera and the three spline cameras (camera_subtypes.h): BossCamera keeps the camera on
// the ray from an arena's centre through the subject with a limited swing; CameraSplineCamera
// follows a key spline by the nearest point with a lead and a pull read from its keys;
// SplineArmCamera stands 5 units off its spline along orientation keys; KeyedCamera travels its
// spline by itself at 20 units a second. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/camera/camera_subtypes.h"

struct TimeClock;

struct BossCamera {
  CameraSubtypeBase base;
  Matrix4x4 arena;          // +16 world to arena space
  Matrix4x4 back;           // +80 arena to world space
  f32 max_height;           // +144 inside while 0 < arena height < this
  f32 radius;               // +148 R
  f32 fixed_height;         // +152 height above the subject when not curved
  f32 reserved;             // +156 read with the three before it, not used
  u8 curved;                // +160 radius and height follow the subject's distance
  u8 bytes_161[3];
  f32 radius_pull;          // +164 share from the subject's distance toward R
  f32 centre_height;        // +168
  f32 edge_height;          // +172 at distance R
  f32 turn_speed;           // +176 sideways travel per evaluation; |x| <= 5e-5: no limit
  u32 words_180[3];
  Vector4 previous;         // +192 the last camera point in arena space
  u8 height_in_radius;      // +208
  u8 bytes_209[15];
};
static_assert(offsetof(BossCamera, max_height) == 144);
static_assert(offsetof(BossCamera, curved) == 160);
static_assert(offsetof(BossCamera, turn_speed) == 176);
static_assert(offsetof(BossCamera, previous) == 192);
static_assert(sizeof(BossCamera) == 224);

struct OrientationKey {
  Vector4 rotation;  // quaternion
  f32 time;          // +16 in [0, 1], decreasing with the index
  u32 words_20[3];
};
static_assert(sizeof(OrientationKey) == 32);

struct OrientationKeyList {
  u32 keys;      // OrientationKeys (an array allocation), 0 when none
  u16 count;     // +4
  u16 half_6;
  u16 growth_step;  // +8 64 when made; not read here
  u16 half_10;
  u8 ease;       // +12 nonzero: sine easing between keys
  u8 bytes_13[3];
};
static_assert(sizeof(OrientationKeyList) == 16);

struct CameraSplineCamera {
  CameraSubtypeBase base;
  u32 spline;        // +16 the owned HermiteSpline
  u16 spline_flags;  // +20 bit 0: the constant lead instead of the keys'
  u16 half_22;
};
static_assert(sizeof(CameraSplineCamera) == 24);

struct SplineArmCamera {
  CameraSubtypeBase base;
  OrientationKeyList keys;  // +16
  HermiteSpline spline;     // +32
};
static_assert(offsetof(SplineArmCamera, spline) == 32);
static_assert(sizeof(SplineArmCamera) == 112);

struct KeyedCamera {
  CameraSubtypeBase base;
  u32 spline;               // +16 the owned HermiteSpline
  OrientationKeyList keys;  // +20
  u8 running;               // +36
  u8 finished;              // +37
  u16 half_38;
  f32 progress;             // +40 share of the run
  f32 progress_rate;        // +44 share a second
  u32 words_48[3];
};
static_assert(offsetof(KeyedCamera, running) == 36);
static_assert(offsetof(KeyedCamera, progress) == 40);
static_assert(sizeof(KeyedCamera) == 60);

f32 BossCameraAt(BossCamera* c, const Vector4* reference, const void* target, Vector4* out);
// previous = p1 in arena space.
void BossCameraPrime(BossCamera* c, const Vector4* p1, const Vector4* p2, const Vector4* p3,
                     const Vector4* p4);
// Limits p's swing about the centre from the previous point (no limit for b = 0), then keeps p.
void BossCameraLimitTurn(BossCamera* c, Vector4* p, f32 b);
f32 BossCameraHeightCurve(BossCamera* c, const Vector4* v);
f32 BossCameraRadiusCurve(BossCamera* c, const Vector4* v);

// The lead at t: the constant one with spline flag bit 0, else interpolated between the keys
// that carry values around t (the constant lead where no key does).
f32 CameraSplineOffsetAt(CameraSplineCamera* c, f32 t);
// Moves `out` toward `s` by the pull at t (nothing past the spline's end).
void CameraSplinePointBetween(CameraSplineCamera* c, const Vector4* s, Vector4* out, f32 t);
f32 CameraSplineAt(CameraSplineCamera* c, const Vector4* reference, const void* target,
                   Vector4* out);
void CameraSplineAtParameter(CameraSplineCamera* c, f32 t, Vector4* out);
f32 SplineArmCameraAt(SplineArmCamera* c, const Vector4* reference, const void* target,
                      Vector4* out);
void SplineArmCameraAtParameter(SplineArmCamera* c, f32 t, Vector4* out);
// The orientation at t: key 0's at t >= 1, else the slerp between the keys whose times hold t;
// the nearest key's where none do (identity with no keys).
void RotationAt(Vector4* out, const OrientationKeyList* list, f32 t);
// 1 when the run had already ended (nothing written); else advances it and writes the point and
// the orientation, 0.
u32 KeyedCameraPlay(KeyedCamera* c, const TimeClock* clock, Vector4* point, Vector4* rotation);
// The lead and pull values of a packed key word.
f32 KeyOffset(const u32* word);
f32 KeyShare(const u32* word);
// (sin((x - 0.5)·k·pi) / sin(k·pi/2) + 1) / 2 through 16-bit angle sines.
f32 EaseInOut(const f32* strength, f32 x);
