// The scripted camera target's and positioner's timed moves.
#include "game/camera/game_camera_rig.h"
#include "game/camera/paths.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

using namespace scripted_flag;

constexpr Vector4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
// Angles count 65536 units to a full turn: 65536 x 9.58738e-5 is 2 pi.
constexpr f32 kUnitsToRadians = 9.58738e-5f;
constexpr f32 kRadiansToUnits = 10430.378f;
constexpr f32 kPathStart = 0.0001f;
constexpr f32 kNoLength = 2.5e-9f;

// Eases in and out: t = 0.25 gives 0.15625 and t = 0.5 gives 0.5. It does not clamp, and past 1 it
// falls again (1.5 gives 0).
f32 Smoothstep(f32 t) { return 3.0f * t * t - 2.0f * t * t * t; }

u32 TargetCurve(const ScriptedCameraTarget* t) { return (t->move_flags >> kTargetCurveShift) & 7u; }
u32 PositionerCurve(const ScriptedCameraPositioner* p) {
  return (p->move_flags >> kPositionerCurveShift) & 7u;
}

// Copying `end` into `start` as well makes the next move begin where this one finished.
void SnapTarget(ScriptedCameraTarget* t) {
  t->base.look_at = t->end;
  t->start = t->end;
}

// The point halfway from `point` to the path's point at `share` (the path's point itself at the
// start of the move).
void FollowPath(LayoutPath* path, Vector4* point, f32 share) {
  Vector4 on;
  PathPointAt(path, &on, share);
  if (share <= kPathStart) {
    *point = on;
    return;
  }
  // Each call closes half of the remaining gap, so the result depends on how often it is called: 8
  // units off becomes 4, then 2, while the path's point stands still.
  point->x = (point->x + on.x) * 0.5f;
  point->y = (point->y + on.y) * 0.5f;
  point->z = (point->z + on.z) * 0.5f;
}

// w is set to 1, not mixed. At s = 1 the sum a + s * (b - a) can miss b by a rounding step, so the
// updates copy `end` itself once a move is over.
void Mix(Vector4* out, const Vector4& a, const Vector4& b, f32 s) {
  out->w = 1.0f;
  out->x = a.x + s * (b.x - a.x);
  out->y = a.y + s * (b.y - a.y);
  out->z = a.z + s * (b.z - a.z);
}

// A ramp_start of 0 means the ramp has not begun; the first call records `now` and so answers 0.
s32 RampStart(ScriptedCameraPositioner* p, s32 now) {
  if (p->ramp_start == 0) p->ramp_start = now;
  return now - p->ramp_start;
}

void StartScriptedTarget(ScriptedCameraTarget* t) { ResetScriptedCameraTarget(t); }
void StartScriptedPositioner(ScriptedCameraPositioner* p, InstanceContext*, CameraTarget*) {
  ResetScriptedCameraPositioner(p);
}
void AdjustNothing(ScriptedCameraPositioner*, CameraNode*, CameraTarget*, f32) {}
bool HoldsNothing(CameraPositioner*) { return false; }

}  // namespace

// The share e / d of two clock times; d must not be 0. The share is turned into whole clock units
// and back, so it advances in steps of TimeToTicks().
f32 CameraTimeRatio(s32 e, s32 d) {
  const f32 k = qr::guest::TimeToTicks();
  const f32 r = (static_cast<f32>(e) * k) / (static_cast<f32>(d) * k);
  return static_cast<f32>(FloatToInt(r * qr::guest::TicksToTime())) * k;
}

ScriptedCameraTarget* ConstructScriptedCameraTarget(ScriptedCameraTarget* t) {
  ConstructCameraTargetBase(&t->base);
  t->base.table = qr::guest::kScriptedCameraTargetMethods;
  t->base.group_pull = 0.0f;
  t->base.orientation = t->base.look_at = t->start = t->end = kOrigin;
  t->base.ride_flag = 0;
  t->base.changed = 1;
  t->move_flags &= ~0xFu;
  t->path = nullptr;
  return t;
}

// The first update of a move records the time and uses share 0. A duration below 1 means no move,
// and look_at is held on `end`. A move along a path finishes on `end` too, whatever the path's
// last point is.
void UpdateScriptedCameraTarget(ScriptedCameraTarget* t, const TimeClock* clock) {
  const s32 now = clock->time;
  if (t->duration < 1) {
    SnapTarget(t);
    return;
  }
  f32 m = 0.0f;
  if ((t->move_flags & kTargetRunning) == 0) {
    t->move_flags |= kTargetRunning;
    t->start_time = now;
  } else {
    const s32 elapsed = now - t->start_time;
    if (elapsed >= t->duration) {
      t->duration = 0;
      t->move_flags &= ~kTargetRunning;
      SnapTarget(t);
      return;
    }
    m = CameraTimeRatio(elapsed, t->duration);
    if (TargetCurve(t) == kSmoothstep) m = Smoothstep(m);
    // The duration and the running bit stay as they are here, so a later update closes the move
    // through the elapsed test.
    if (m >= 1.0f) {
      SnapTarget(t);
      return;
    }
  }
  Vector4& point = t->base.look_at;
  if (t->path == nullptr) {
    Mix(&point, t->start, t->end, m);
    return;
  }
  FollowPath(t->path, &point, m);
  // The direction is added after the halving and so is part of the next update's starting point:
  // with a still path point and direction, look_at settles at the path's point plus twice the
  // direction.
  Vector4 direction;
  PathDirectionAt(t->path, &direction, m);
  point.x += direction.x;
  point.y += direction.y;
  point.z += direction.z;
}

// Not a plain query: like the update, it starts the move's clock on the first call and ends the
// move when the time is up. Whichever of the two runs first starts the move; after this one ends
// it, the next update snaps to `end`.
f32 ScriptedCameraTargetMoveShare(ScriptedCameraTarget* t, const TimeClock* clock) {
  if (t->duration <= 0) return 1.0f;
  const s32 now = clock->time;
  if ((t->move_flags & kTargetRunning) == 0) {
    t->move_flags |= kTargetRunning;
    t->start_time = now;
    return 0.0f;
  }
  const s32 elapsed = now - t->start_time;
  if (elapsed < t->duration) {
    const f32 m = CameraTimeRatio(elapsed, t->duration);
    return TargetCurve(t) == kSmoothstep ? Smoothstep(m) : m;
  }
  t->duration = 0;
  t->move_flags &= ~kTargetRunning;
  return 1.0f;
}

// Freezes the target where it is: with `end` at the present look_at and no duration, later updates
// snap to the same point.
void ScriptedCameraTarget::Stop(ScriptedCameraTarget* t) {
  t->start_time = 0;
  t->duration = 0;
  t->end = t->base.look_at;
  t->start = t->base.look_at;
  t->move_flags &= ~0xFu;
}
QR_RETAIL_PORT(0x0027CCF0, ScriptedCameraTarget::Stop);

void ResetScriptedCameraTarget(ScriptedCameraTarget* t) {
  t->base.group_pull = 0.0f;
  t->base.orientation = t->base.look_at = t->start = t->end = kOrigin;
  t->path = nullptr;
  t->move_flags &= ~0xFu;
}

ScriptedCameraPositioner* ConstructScriptedCameraPositioner(ScriptedCameraPositioner* p) {
  ConstructCameraPositioner(&p->base);
  p->base.table = qr::guest::kScriptedCameraPositionerMethods;
  p->base.spare = 0;
  p->base.field_of_view = kDefaultFieldOfView;
  p->base.follower_allowed = 1;
  p->base.orientation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  p->base.position = p->start = p->end = kOrigin;
  p->start_view = p->end_view = 0;
  p->start_time = p->ramp_start = 0;
  p->command_value = 0.0f;
  p->path = nullptr;
  p->move_flags &= ~0x3Fu;
  return p;
}

// A start_time of 0 marks a move not yet begun, and the first call takes the present position and
// view as its start. A finished move sets it back to 0, so another call would begin a new move;
// the update avoids that by zeroing the duration at share 1.
f32 ScriptedCameraPositionerMoveShare(ScriptedCameraPositioner* p, const TimeClock* clock) {
  const s32 now = clock->time;
  if (p->start_time == 0) {
    p->start_time = now;
    p->start = p->base.position;
    p->start_view = p->base.field_of_view;
  }
  const s32 s = FloatToInt(static_cast<f32>(p->start_time) * qr::guest::TimeToTicks() *
                           qr::guest::TicksToTime());
  // The test is strict: an elapsed time equal to the duration still gets its share below.
  if (p->duration < now - s) {
    p->start_time = 0;
    return 1.0f;
  }
  const bool smooth = PositionerCurve(p) == kSmoothstep;
  f32 f;
  // Ramp A covers the first part of the move: under the linear curve, ramp_ticks 200 and duration
  // 1000 take f from 0 to 0.2. If the ramp began with the move, the plain branch carries on from
  // there.
  if ((p->move_flags & kRampA) != 0) {
    f32 r = CameraTimeRatio(RampStart(p, now), p->ramp_ticks);
    if (smooth) {
      r = Smoothstep(r);
      if ((p->move_flags & kRampB) != 0) r = 1.0f - r;
    }
    f = r * CameraTimeRatio(p->ramp_ticks, p->duration);
    if (r == 1.0f) {
      p->ramp_start = 0;
      p->move_flags &= ~kRampA;
    }
  } else if ((p->move_flags & kRampB) != 0) {
    f32 r = CameraTimeRatio(RampStart(p, now), p->ramp_ticks);
    if (smooth) r = 1.0f - Smoothstep(r);
    // Ramp B covers the last part: with the same numbers and the linear curve, f is 0.8 + r x 0.2.
    f = CameraTimeRatio(p->duration - p->ramp_ticks, p->duration) +
        r * CameraTimeRatio(p->ramp_ticks, p->duration);
    if (r == 1.0f) {
      p->ramp_start = 0;
      p->move_flags &= ~kRampB;
    }
  } else {
    f = CameraTimeRatio(now - s, p->duration);
    if (smooth) f = Smoothstep(f);
  }
  if (f == 1.0f) p->start_time = 0;
  return f;
}
QR_RETAIL_PORT(
    0x00278DA8,
    ScriptedCameraPositionerMoveShare);  // also known as `ScriptedCameraPositioner::MoveShare`

f32 ScriptedCameraPositionerLinearShare(ScriptedCameraPositioner* p, const TimeClock* clock) {
  const f32 f = CameraTimeRatio(clock->time - p->start_time, p->duration);
  return PositionerCurve(p) == kSmoothstep ? Smoothstep(f) : f;
}

f32 ScriptedCameraPositionerEaseShare(ScriptedCameraPositioner* p, const TimeClock* clock) {
  const f32 r = CameraTimeRatio(clock->time - p->ramp_start, p->ramp_ticks);
  if (PositionerCurve(p) != kSmoothstep) return r;
  return (p->move_flags & kRampB) != 0 ? 1.0f - Smoothstep(r) : Smoothstep(r);
}

// The turn toward the target is made on every update, so a standing camera still follows a moving
// target. With no target it looks at the origin.
void UpdateScriptedCameraPositioner(ScriptedCameraPositioner* p, const TimeClock* clock,
                                    CameraTarget* target) {
  const Vector4 look = target != nullptr ? target->look_at : kOrigin;
  Vector4& position = p->base.position;
  // The comparison is exact. While it holds, the view is not touched either, so a view change
  // needs a move to a different position.
  if (position.x == p->end.x && position.y == p->end.y && position.z == p->end.z) {
    // Already there: only the turn toward the target.
  } else if (p->duration < 1) {
    p->base.field_of_view = p->end_view;
    position = p->end;
    p->start = p->end;
    p->start_view = p->end_view;
  } else {
    // Called before `start` is read, since its first call fills `start` and start_view.
    const f32 f = ScriptedCameraPositionerMoveShare(p, clock);
    if (f <= 1.0f) {
      if (p->path != nullptr) {
        FollowPath(p->path, &position, f);
      } else {
        Mix(&position, p->start, p->end, f);
      }
      // The view goes through radians and back: from 8000 to 10000 at f = 0.25 gives about 8500.
      const f32 amount = f * static_cast<f32>(p->end_view - p->start_view) * kUnitsToRadians;
      p->base.field_of_view = p->start_view + FloatToInt(amount * kRadiansToUnits);
      // A straight line would cut in toward the subject: from (10, 0, 0) to (0, 0, 10) around the
      // origin, its middle is only 7.07 away. Pushing the point out along its direction to the
      // mixed distance, here 10, bends the line into an arc.
      if ((p->move_flags & kKeepDistance) != 0) {
        const f32 d0 = gm::Distance3(p->start, look), d1 = gm::Distance3(p->end, look);
        const f32 distance = (1.0f - f) * d0 + f * d1;
        Vector4 direction{position.x - look.x, position.y - look.y, position.z - look.z, 1.0f};
        const f32 k = RSQRT_n32(&direction, kNoLength);
        position.x = look.x + direction.x * k * distance;
        position.y = look.y + direction.y * k * distance;
        position.z = look.z + direction.z * k * distance;
        position.w = 1.0f;
      }
      // The next update then snaps the position exactly onto `end`, or finds it there already.
      if (f == 1.0f) p->duration = 0;
    }
  }
  ScriptedCameraPositionerLookAt(p, &look, &p->base.orientation, &position);
}

// The position stays where it is, but the view jumps to its final value. `start` can be zeroed
// because MoveShare fills it again when start_time is 0.
void ScriptedCameraPositioner::Stop(ScriptedCameraPositioner* p) {
  p->start.x = p->start.y = p->start.z = 0.0f;
  p->start_time = 0;
  p->duration = 0;
  p->end = p->base.position;
  p->base.field_of_view = p->end_view;
  p->move_flags &= ~0x3Fu;
}
QR_RETAIL_PORT(0x0027CB48, ScriptedCameraPositioner::Stop);

// Position and `end` are equal afterwards, so updates only turn the camera until a new `end` is
// set.
void ResetScriptedCameraPositioner(ScriptedCameraPositioner* p) {
  p->base.spare = 0;
  p->base.orientation = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  p->base.position = p->start = p->end = kOrigin;
  p->start_view = p->end_view = 0;
  p->start_time = p->ramp_start = 0;
  p->path = nullptr;
  p->command_value = 0.0f;
  p->move_flags &= ~0x3Fu;
  p->base.field_of_view = kDefaultFieldOfView;
}

void ScriptedCameraPositionerLookAt(ScriptedCameraPositioner*, const Vector4* look,
                                    Vector4* orientation, const Vector4* eye) {
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  Matrix4x4 m;
  FUN_00185df8(&m, eye, look, &up);
  GetRotationVec_(orientation, &m);
}

namespace {
const ClassTableSlot kScriptedCameraTargetSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraTarget),
    QR_SLOT_METHOD(target_slot::kStart, 0, &StartScriptedTarget),
    QR_SLOT_METHOD(target_slot::kUpdate, 0, &UpdateScriptedCameraTarget),
    QR_SLOT_METHOD(target_slot::kSetCameraNode, 0, &CameraTargetNoMeasure),
    QR_SLOT_METHOD(target_slot::kRelocate, 0, &CameraTargetRelocate),
    QR_SLOT_METHOD(scripted_target_slot::kMoveShare, 0, &ScriptedCameraTargetMoveShare),
};
const ClassTableSlot kScriptedCameraPositionerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kStart, 0, &StartScriptedPositioner),
    QR_SLOT_METHOD(positioner_slot::kUpdate, 0, &UpdateScriptedCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kAdjust, 0, &AdjustNothing),
    QR_SLOT_METHOD(positioner_slot::kRelocate, 0, &CameraPositionerRelocate),
    QR_SLOT_METHOD(positioner_slot::kHoldsOrientation, 0, &HoldsNothing),
    // Entry 7 here looks from an eye at a point, with one more argument than the follow
    // positioner's method there (kAfterPlacement); only the follow positioner's is called.
    {positioner_slot::kAfterPlacement, 0, QR_CLASS_METHOD(&ScriptedCameraPositionerLookAt)},
};
}  // namespace
// The same address the constructor stores in base.table; the two must agree for calls through the
// table to arrive here.
QR_CLASS_TABLE(ScriptedCameraTarget, qr::guest::kScriptedCameraTargetMethods,
               kScriptedCameraTargetSlots);
QR_CLASS_TABLE(ScriptedCameraPositioner, qr::guest::kScriptedCameraPositionerMethods,
               kScriptedCameraPositionerSlots);
