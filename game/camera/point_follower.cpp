/*
 * Smooths a moving point by closing part of the gap to its goal on each clock step. Callers come
 * in through the class table registered at the end: SetMode, SetRate and ResetMode choose a curve
 * and a rate in the follower, and Advance turns rate and elapsed ticks into a share, bends it by
 * the curve and moves the stored point. The lock bit keeps those setters from changing the rate,
 * while curve changes still go through. Snap and Relocate move the stored point without easing.
 */
#include "game/camera/point_follower.h"

#include "game/camera/camera_subtypes.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/world/chunk_link.h"

namespace {

// Turns clock ticks into seconds: 150 ticks are 1/60 s, which at rate 5 gives a share of about
// 0.083.
constexpr f32 kSecondsPerTick = 1.0f / 9000.0f;
constexpr f32 kDefaultRate = 5.0f;

u32 CurrentCurve(const CameraPointFollower* f) { return f->flags & 0xFu; }
u32 DefaultCurve(const CameraPointFollower* f) { return (f->flags >> 4) & 0xFu; }
void SetCurve(CameraPointFollower* f, u32 curve) { f->flags = (f->flags & ~0xFu) | curve; }
bool Locked(const CameraPointFollower* f) { return (f->flags & kFollowRateLocked) != 0; }

void SetDefaults(CameraPointFollower* f) {
  SetCurve(f, DefaultCurve(f));
  if (!Locked(f)) f->rate = f->default_rate;
}

// Advance calls this only with d below 1. For d = 0.25 the shares are 0.25 linear, 0.0625 squared
// and 0.5 square root, so squared lags and square root hurries.
f32 CurveShare(u32 curve, f32 d) {
  switch (curve) {
    case kFollowJump: return 1.0f;
    case kFollowLinear: return d;
    case kFollowSquared: return d * d;
    case kFollowSquareRoot: return gm::Sqrt(d);
    default: return 0.0f;
  }
}

}  // namespace

CameraPointFollower* InitCameraPointFollower(CameraPointFollower* f) {
  f->table = qr::guest::kPointFollowerMethods;
  // 17 is 0x11: curve 1 (linear) in both the current and the default four bits, with the lock bit
  // clear.
  f->flags = 17;
  f->point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  f->rate = kDefaultRate;
  f->default_rate = kDefaultRate;
  return f;
}

void DestroyCameraPointFollower(CameraPointFollower* f, u32 flags) {
  f->table = qr::guest::kPointFollowerBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(f);
}

void PointFollowerSnap(CameraPointFollower* f, const Vector4*, const Vector4* goal) {
  f->point = *goal;
}

void PointFollowerResetMode(CameraPointFollower* f) { SetDefaults(f); }

void PointFollowerAdvance(CameraPointFollower* f, const TimeClock* clock, const Vector4*,
                          Vector4* goal) {
  // Without a clock step the goal is left as the caller computed it, and a locked rate does not
  // climb.
  if ((clock->flags & 1u) == 0) return;
  f32 d = f->rate;
  // The raised rate is stored, so it carries over to later frames: from 5 it takes 95 steps to
  // reach 100.
  if (Locked(f) && d < 100.0f) {
    d = d + 1.0f;
    f->rate = d;
  }
  d = d * (static_cast<f32>(clock->delta) * kSecondsPerTick);
  // Tested before the curve, so a large step lands exactly on the goal whatever the curve is and
  // cannot overshoot. At rate 100 that takes 90 ticks.
  if (d >= 1.0f) {
    f->point = *goal;
  } else {
    d = CurveShare(CurrentCurve(f), d);
    f->point.x += d * (goal->x - f->point.x);
    f->point.w = 1.0f;
    f->point.y += d * (goal->y - f->point.y);
    f->point.z += d * (goal->z - f->point.z);
  }
  *goal = f->point;
}

void PointFollowerSetMode(CameraPointFollower* f, const CameraSubtypeBase* subtype) {
  // No subtype counts as mode 1, the defaults. Mode 2 can therefore come only from a real subtype,
  // whose rate is read below.
  const u32 mode = subtype != nullptr ? subtype->follow_mode & 3u : 1u;
  if (mode == 2) {
    SetCurve(f, kFollowLinear);
    if (!Locked(f)) f->rate = subtype->follow_rate;
  } else if (mode == 1) {
    SetDefaults(f);
  } else {
    // Modes 0 and 3 end here; the rate is kept for a later change of curve.
    SetCurve(f, kFollowJump);
  }
}

void PointFollowerSetRate(CameraPointFollower* f, f32 rate) {
  // Zero is accepted and holds the point still; a NaN rate fails the test and jumps.
  if (rate >= 0.0f) {
    SetCurve(f, kFollowLinear);
    if (!Locked(f)) f->rate = rate;
  } else {
    SetCurve(f, kFollowJump);
  }
}

void PointFollowerSetLocked(CameraPointFollower* f, u32 locked) {
  // Only bit 0 of the argument counts, and shifted by 8 it lands on kFollowRateLocked. The rate
  // itself is not changed here.
  f->flags = (f->flags & ~kFollowRateLocked) | ((locked & 1u) << 8);
}

bool PointFollowerRelocate(CameraPointFollower* f, u32, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  // Carries the eased point across with the link, so the next Advance does not ease from its place
  // on the old side.
  TransformVectorThroughLink(link, &f->point, 1);
  return true;
}

namespace {
// Each function must match the signature declared for its slot in rig_parts.h, because the
// Follower wrappers reach it through this table.
const ClassTableSlot kPointFollowerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraPointFollower),
    QR_SLOT_METHOD(follower_slot::kSnap, 0, &PointFollowerSnap),
    QR_SLOT_METHOD(follower_slot::kResetMode, 0, &PointFollowerResetMode),
    QR_SLOT_METHOD(follower_slot::kAdvance, 0, &PointFollowerAdvance),
    QR_SLOT_METHOD(follower_slot::kSetMode, 0, &PointFollowerSetMode),
    QR_SLOT_METHOD(follower_slot::kSetRate, 0, &PointFollowerSetRate),
    QR_SLOT_METHOD(follower_slot::kSetLocked, 0, &PointFollowerSetLocked),
    QR_SLOT_METHOD(follower_slot::kRelocate, 0, &PointFollowerRelocate),
};
// Holds the destructor alone; DestroyCameraPointFollower switches a follower to this table.
const ClassTableSlot kPointFollowerBaseSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraPointFollower)};
}  // namespace
QR_CLASS_TABLE(CameraPointFollower, qr::guest::kPointFollowerMethods, kPointFollowerSlots);
QR_CLASS_TABLE(PointFollowerBase, qr::guest::kPointFollowerBaseMethods, kPointFollowerBaseSlots);
