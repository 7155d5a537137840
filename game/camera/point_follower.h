// CameraPointFollower (48 bytes, embedded in camera rigs and positioners): eases its own copy of a
// point toward the goal a part computed, a fraction a frame from a rate (per second), the frame's
// ticks and a curve, and writes the eased point back over the goal. A locked rate climbs by one a
// frame up to 100 so that the camera catches up. Called through its class table (+0):
//   +8 destructor(flags)  +16 Snap(first, goal)  +24 ResetMode()  +32 Advance(clock, first, goal)
//   +40 SetMode(subtype)  +48 SetRate(rate)  +56 SetLocked(bool)  +64 Relocate(argument, link)
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/clock.h"
#include "game/core/math/vector.h"

struct CameraSubtypeBase;
struct LinkView;

// Curves of the flag word (bits 0-3 current, 4-7 default); others do not move the point.
inline constexpr u32 kFollowJump = 0;
inline constexpr u32 kFollowLinear = 1;
inline constexpr u32 kFollowSquared = 2;
inline constexpr u32 kFollowSquareRoot = 3;
inline constexpr u32 kFollowRateLocked = 1u << 8;

struct CameraPointFollower {
  u32 table;
  u32 flags;          // +4 curves and kFollowRateLocked
  u32 words_08[2];
  Vector4 point;      // +16 the eased point
  f32 rate;           // +32 per second
  f32 default_rate;   // +36
  u32 words_28[2];
};
static_assert(offsetof(CameraPointFollower, point) == 16);
static_assert(offsetof(CameraPointFollower, rate) == 32);
static_assert(sizeof(CameraPointFollower) == 48);

// Constructor: both curves linear, unlocked, point (0, 0, 0, 1), rate and default rate 5.
CameraPointFollower* InitCameraPointFollower(CameraPointFollower* f);
// Destructor: the base class table; bit 0 of `flags` frees the follower.
void DestroyCameraPointFollower(CameraPointFollower* f, u32 flags);
// point := goal (the first vector is not read).
void PointFollowerSnap(CameraPointFollower* f, const Vector4* first, const Vector4* goal);
// Current curve := default curve; unless locked, rate := default rate.
void PointFollowerResetMode(CameraPointFollower* f);
// One frame of easing when the clock stepped (flags bit 0); the goal then holds the eased point.
void PointFollowerAdvance(CameraPointFollower* f, const TimeClock* clock, const Vector4* first,
                          Vector4* goal);
// Curve and rate from a subtype's follow mode (bits 0-1) and rate; defaults without one.
void PointFollowerSetMode(CameraPointFollower* f, const CameraSubtypeBase* subtype);
// x >= 0: linear at rate x (rate kept while locked); x < 0: jump.
void PointFollowerSetRate(CameraPointFollower* f, f32 rate);
void PointFollowerSetLocked(CameraPointFollower* f, u32 locked);
// When the link passes attached instances (its byte +2 bit 2): the point carried through it and
// true; else false and nothing moved.
bool PointFollowerRelocate(CameraPointFollower* f, u32 argument, LinkView* link);
