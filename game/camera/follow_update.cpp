// The follow positioner's frame update: how the four blenders move this frame (input, automatic
// return, a transition toward a record's camera point, probe steering), the occlusion check, and
// the placement that eases the angles and distance at the follow rate.
#include "game/camera/camera_shake.h"
#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

using namespace follow_mode;
using follow_state::kStartTransition;
using follow_state::kTransitionRunning;
using follow_state::kSnap;
using follow_state::kPlaced;
using follow_state::kBlendFromStart;
using blender_flag::kActive;
using blender_flag::kAlternate;
using blender_flag::kAtFraction;
using blender_flag::kMoved;

constexpr Vector4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
constexpr u32 kPitchHomeAngle = 7;  // tuning angle 0x30A9D8: 15 degrees
constexpr u32 kOcclusionMask = 128;
// A squared distance, so close means nearer than 2 units.
constexpr f32 kCloseSquared = 4.0f;
constexpr f32 kParallelTolerance = 0.001f;

// Applied to a difference of angles it gives the short way round: from 32000 to -32000 the plain
// difference is -64000, which wraps to 1536.
s32 Wrap16(s32 v) { return static_cast<s16>(static_cast<u32>(v)); }
void SetFlag(u32* flags, u32 bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }

// Without a target the camera works around the origin, so callers need no null test of their own.
Vector4 PivotOf(const FollowCameraPositioner* p) {
  return p->target != nullptr ? p->target->look_at : kOrigin;
}

void EndTransition(FollowCameraPositioner* p) {
  p->state = (p->state & ~follow_state::kRatesRestorePending) | follow_state::kRatesRestored;
  RestoreFollowCameraRates(p);
}

// The view blender's own low value is passed as the value to return to.
bool StepView(FollowCameraPositioner* p, const TimeClock* event) {
  const s32 low = p->view.low;
  return AngleBlenderStep(&p->view, event, &low, true, (p->state & kSnap) != 0) != 0;
}

// The transition toward the record's camera point: the blend factor by the state's curve, then the
// angles and distance that point gives.
bool StepTransition(FollowCameraPositioner* p, const TimeClock* event) {
  const Vector4 pivot = PivotOf(p);
  // With no transition running, or one whose time is up, the factor stays 1 and the camera goes
  // fully to the point.
  f32 k = 1.0f;
  if ((p->state & kTransitionRunning) != 0) {
    const s32 elapsed = event->time - p->transition_start_time;
    const s32 remaining = p->transition_ticks - elapsed;
    if (remaining <= 0) {
      EndTransition(p);
    } else {
      // The curve number is held in bits 2 to 4 of the state: 2 is a cube that starts slowly (half
      // the time gives 0.125), other nonzero numbers use the frame time as the factor, and 0 is
      // linear.
      const u32 curve = (p->state >> 2) & 7u;
      const f32 share = static_cast<f32>(elapsed) / static_cast<f32>(p->transition_ticks);
      if (curve == 2) {
        k = share * share * share;
      } else if (curve != 0) {
        k = p->dt;
      } else if ((p->state & kBlendFromStart) != 0) {
        // A snap moves the start onto the goal, so later frames of this blend have no distance
        // left to cover.
        if ((p->state & kSnap) != 0) p->transition_start = p->hint_point;
        else k = static_cast<f32>(FloatToInt(9000.0f * share)) / 9000.0f;
      } else {
        // The factor is a share of the gap still open, which makes steady motion: with four equal
        // frames left it is 1/4, then 1/3, 1/2 and 1. The remaining ticks are converted to the
        // unit of dt first.
        k = p->dt / (static_cast<f32>(remaining) * qr::guest::TimeToTicks());
      }
    }
  }
  Vector4 c = p->hint_point;
  if ((p->state & kBlendFromStart) != 0) {
    const Vector4& s = p->transition_start;
    c = Vector4{s.x + k * (c.x - s.x), s.y + k * (c.y - s.y), s.z + k * (c.z - s.z), 1.0f};
  }
  // The vector runs from the camera point to the pivot, so the angles taken from it are those of
  // the view direction.
  const Vector4 d{pivot.x - c.x, pivot.y - c.y, pivot.z - c.z, 1.0f};
  const f32 distance = gm::Sqrt(gm::LengthSquared3(&d));
  s32 heading = 0, elevation = 0;
  FollowCameraHeadingOf(d, &heading, &elevation);
  if ((p->state & kSnap) != 0) {
    p->distance.target = distance;
    p->yaw.target = heading;
    p->pitch.target = elevation;
    const s32 low = p->view.low;
    AngleBlenderStep(&p->view, event, &low, true, true);
    return true;
  }
  // The point was already blended above, so the targets take its values outright and the offsets
  // are zeroed, lest the motion be counted twice.
  if ((p->state & kBlendFromStart) != 0) {
    p->distance.target = distance;
    p->yaw.target = heading;
    p->pitch.target = elevation;
    p->pitch.offset = p->yaw.offset = 0;
    p->distance.offset = 0.0f;
    return StepView(p, event);
  }
  // Here the goal is fixed and each active blender covers the share k of its own gap. Blenders
  // that the probes have taken over are inactive and keep the offset they were given.
  bool moved = false;
  if ((p->pitch.flags & kActive) != 0) {
    p->pitch.offset = FloatToInt(k * static_cast<f32>(Wrap16(elevation - p->pitch.target)));
    // The goal is passed as both ends of the window.
    AngleBlenderKeepWithin(&p->pitch, &elevation, &elevation);
    p->pitch.flags |= kMoved;
    moved = true;
  }
  if ((p->yaw.flags & kActive) != 0) {
    p->yaw.offset = FloatToInt(k * static_cast<f32>(Wrap16(heading - p->yaw.target)));
    AngleBlenderKeepWithin(&p->yaw, &heading, &heading);
    p->yaw.flags |= kMoved;
    moved = true;
  }
  if ((p->distance.flags & kActive) != 0) {
    p->distance.offset = k * (distance - p->distance.target);
    DistanceBlenderKeepWithin(&p->distance, distance, distance);
    p->distance.flags |= kMoved;
    moved = true;
  }
  // StepView stands first so that it runs even when another blender has already moved.
  return StepView(p, event) || moved;
}

// The difference is the squared length of the cross product, so the test bounds the tangent of the
// angle between the vectors by the tolerance. Opposite vectors pass, and so does one of zero
// length.
bool Parallel(const Vector4& a, const Vector4& b, f32 tolerance) {
  const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z;
  const f32 cross = gm::LengthSquared3(&a) * gm::LengthSquared3(&b) - dot * dot;
  return gm::Abs(cross) <= tolerance * tolerance * (dot * dot);
}

void AfterPlacement(FollowCameraPositioner* p) {
  CallClassTableAt(p, kPositionerTableWord, positioner_slot::kAfterPlacement, &p->base.position,
                   &p->base.orientation);
}

// The blenders' bookkeeping after the frame: input consumed, the time of the last input kept.
template <typename V>
void EndFrame(ValueBlender<V>* b, const TimeClock* event) {
  // A time of 0 means none was kept yet, so the first frame counts as input and later times are
  // measured from there.
  if ((b->flags & kMoved) != 0 || b->last_input_time == 0) b->last_input_time = event->time;
  b->push_weight = 0.0f;
  b->input = 0.0f;
}

template <typename V>
void OpenFrame(ValueBlender<V>* b) {
  b->offset = V{};
  // Activity is granted afresh each frame, because SteerByProbes may have withdrawn it in the last
  // one.
  b->flags = (b->flags | kActive) & ~kMoved;
}

}  // namespace

// Returns whether any blender moved. Mode 0 hands the whole frame to the transition and skips the
// ordinary steps; otherwise the order is pitch, yaw, distance, view.
bool FollowCameraStepBlenders(FollowCameraPositioner* p, const TimeClock* event) {
  p->distance.flags &= ~kAtFraction;
  if (HasFollowMode(p->mode, 0)) return StepTransition(p, event);
  // Rates changed for a timed period are put back here once that period has passed, since
  // StepTransition does not run in this mode.
  if ((p->state & follow_state::kRatesRestorePending) != 0 &&
      event->time - p->transition_start_time >= p->transition_ticks) {
    EndTransition(p);
  }
  FollowCameraPositionerEaseBackOff(p);
  const bool snap = (p->state & kSnap) != 0;
  s32 pitch = 0;
  // The pitch to return to is the tuned angle, held within the blender's limits; without kTilts it
  // is level, 0.
  if ((p->mode & kTilts) != 0) {
    pitch = *CameraTuningAngle(kPitchHomeAngle);
    if (pitch > p->pitch.high) pitch = p->pitch.high;
    else if (pitch < p->pitch.low) pitch = p->pitch.low;
  }
  const bool a = AngleBlenderStep(&p->pitch, event, &pitch, true, snap) != 0;
  s32 yaw = 0;
  FollowCameraPositionerTargetYaw(p, &yaw);
  const bool b = AngleBlenderStep(&p->yaw, event, &yaw, false, snap) != 0;
  // This must follow the pitch step, so that the distance uses this frame's pitch fraction and not
  // the last one's.
  if ((p->mode & kDistanceFollowsPitch) != 0) {
    p->distance.flags |= kAtFraction;
    p->distance.window_fraction = p->pitch.fraction;
  }
  const bool c = DistanceBlenderStep(&p->distance, event, 10.0f, true, snap) != 0;
  const bool r = StepView(p, event);
  // All four steps have run by now; calling them inside this expression would let one that moved
  // skip the others.
  return r || c || a || b;
}

// Compares the horizontal forward directions of target and camera. A dead zone of 0.1 is cut off
// and the rest stretched by 1 / 0.9, so a sine of 0.55 gives 0.5 and 1 gives 1. Facing is never
// positive: it is nonzero only when the two directions are more than a right angle apart. With no
// target or in modes 15, 16 and 19 both results are 0.
void FollowCameraMeasureFacing(FollowCameraPositioner* p) {
  f32 cosine = 0.0f, sine = 0.0f;
  if ((p->mode & (Bit(15) | Bit(16) | Bit(19))) == 0 && p->target != nullptr) {
    Matrix4x4 m;
    InitIdentityMatrix(&m);
    Rotate_(&m, &p->target->orientation);
    const Vector4 a{m.m[8], 0.0f, m.m[10], 1.0f};
    InitIdentityMatrix(&m);
    Rotate_(&m, &p->base.orientation);
    const Vector4 b{m.m[8], 0.0f, m.m[10], 1.0f};
    s32 phi = 0;
    FUN_00188670(&phi, &b, &a, 1);
    cosine = Cos16(phi);
    sine = Sin16(phi);
  }
  constexpr f32 kScale = 1.1111112f;
  p->facing = cosine < -0.1f ? (cosine + 0.1f) * kScale : 0.0f;
  if (sine > 0.1f) p->side = (sine - 0.1f) * kScale;
  else if (sine < -0.1f) p->side = (sine + 0.1f) * kScale;
  else p->side = 0.0f;
}

void FollowCameraMoveToward(FollowCameraPositioner* p, const Vector4* pivot, const Vector4* desired,
                            u32 keep_angles) {
  const Vector4 goal = *desired;  // may be the position itself
  // The share of the gap closed this frame: a rate of 6 and a dt of 1/30 give 0.2. It is capped at
  // 1 so that a long frame cannot overshoot, and a snap closes the gap at once.
  f32 f = (HasFollowMode(p->mode, 17) ? p->idle_follow_rate : p->follow_rate) * p->dt;
  if (f > 1.0f || (p->state & kSnap) != 0) f = 1.0f;
  Vector4& position = p->base.position;
  // These modes aim straight at the pivot from the present position, then ease the position, or in
  // mode 14 leave it. They return before the shake and do not touch the blenders' previous values.
  if ((p->mode & (Bit(13) | Bit(14))) != 0) {
    Matrix4x4 look;
    const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
    FUN_00185df8(&look, &position, pivot, &up);
    GetRotationVec_(&p->base.orientation, &look);
    if (!HasFollowMode(p->mode, 14)) {
      position.x += f * (goal.x - position.x);
      position.y += f * (goal.y - position.y);
      position.z += f * (goal.z - position.z);
    }
    return;
  }
  s32 pitch = Wrap16(p->pitch.previous +
                     FloatToInt(f * static_cast<f32>(Wrap16(p->pitch.target - p->pitch.previous))));
  const s32 view_step = FloatToInt(f * static_cast<f32>(Wrap16(p->view.target - p->view.previous)));
  s32 yaw = Wrap16(p->yaw.previous +
                   FloatToInt(f * static_cast<f32>(Wrap16(p->yaw.target - p->yaw.previous))));
  f32 distance = 0.0f;
  // A rate-locked camera eases its angles and distance and is placed from them, so it swings round
  // the pivot on an arc. Otherwise the position eases in a straight line and the angles are read
  // back from it; a nonzero keep_angles forces that way.
  if (keep_angles == 0 && p->base.rate_locked != 0) {
    distance = p->distance.previous + f * (p->distance.target - p->distance.previous);
    const s32 roll = 0;
    Matrix4x4 m;
    MatrixFromAngles(&m, &pitch, &yaw, &roll);
    m.m[12] = pivot->x;
    m.m[13] = pivot->y;
    m.m[14] = pivot->z;
    m.m[15] = 1.0f;
    const Vector4 back{0.0f, 0.0f, -distance, 1.0f};
    MultiplyMatrixByVector(&m, &back, &position);
  } else {
    position.x += f * (goal.x - position.x);
    position.y += f * (goal.y - position.y);
    position.z += f * (goal.z - position.z);
    // Angles and distance are derived from the place actually reached, so the previous values
    // stored below agree with it.
    const Vector4 v{pivot->x - position.x, pivot->y - position.y, pivot->z - position.z, 1.0f};
    FollowCameraHeadingOf(v, &yaw, &pitch);
    distance = gm::Sqrt(gm::LengthSquared3(&v));
  }
  CameraShake* shake = TheCameraShake();
  StepCameraShake(shake);
  const Vector4 ahead{0.0f, 0.0f, distance, 1.0f};
  // The shake displaces the point looked at, not the camera: the turn from the plain to the shaken
  // direction is added to the orientation.
  const Vector4 shaken{shake->offset.x, shake->offset.y, shake->offset.z + distance, 1.0f};
  Vector4 turn{0.0f, 0.0f, 0.0f, 1.0f};
  // Nearly parallel directions define no dependable axis to turn about, so the identity turn is
  // kept.
  if (!Parallel(shaken, ahead, kParallelTolerance)) FUN_00187d78(&turn, &ahead, &shaken);
  Vector4 r;
  GetRotationXYZ(&r, &pitch, &yaw, &p->roll);
  Vector4 turned;
  RotateVecByVec(&turned, &r, &turn);
  // Copied because the blend writes its result over the orientation it starts from.
  const Vector4 from = p->base.orientation;
  FUN_00187890_n32(&p->base.orientation, &from, &turned, p->orientation_blend);
  AfterPlacement(p);
  // These become the starting values of the next frame's easing, so they hold what was reached and
  // not the targets.
  p->view.previous = Wrap16(p->view.previous + view_step);
  p->yaw.previous = yaw;
  p->distance.previous = distance;
  p->pitch.previous = pitch;
}

namespace {
// The blenders' frames open; a placed snap ends, and a transition asked for starts here.
void OpenFrames(FollowCameraPositioner* p, const TimeClock* event) {
  OpenFrame(&p->pitch);
  OpenFrame(&p->view);
  OpenFrame(&p->yaw);
  OpenFrame(&p->distance);
  // A snap ends once a full update has placed the camera under it; until kPlaced is set it carries
  // over to the next frame.
  if ((p->state & (kSnap | kPlaced)) == (kSnap | kPlaced)) p->state &= ~kSnap;
  // The running flag keeps a standing request from restarting the clock and the start point every
  // frame.
  if ((p->state & (kStartTransition | follow_state::kRatesRestorePending)) != 0 &&
      (p->state & kTransitionRunning) == 0) {
    p->transition_start_time = event->time;
    p->transition_start = p->base.position;
    p->state = (p->state & ~follow_state::kRatesRestored) | kTransitionRunning;
  }
}

// A camera the view hides from its target (mode 37, not 20) searches for a clear place, at once
// when close or with mode 45, else when a cast finds the view blocked; true where it is moved there
// (to `s`), which snaps it.
bool MoveToClearPlace(FollowCameraPositioner* p, const Vector4& pivot, Vector4* s) {
  if (!HasFollowMode(p->mode, 37) || HasFollowMode(p->mode, 20)) return false;
  Vector4& position = p->base.position;
  const u32 detailed = HasFollowMode(p->mode, 34) ? 1u : 0u;
  bool search = HasFollowMode(p->mode, 45);
  if (!search) {
    const Vector4 raised = FollowCameraRaisedTarget(p);
    const Vector4 gap{position.x - raised.x, position.y - raised.y, position.z - raised.z, 0.0f};
    // Within 2 units the search starts without a cast, but only in mode 33 or 34; elsewhere the
    // cast decides.
    search = (HasFollowMode(p->mode, 33) || HasFollowMode(p->mode, 34)) &&
             gm::LengthSquared3(&gap) < kCloseSquared;
    if (!search) search = FollowCameraCastView(p, &raised, &position, detailed, kOcclusionMask);
  }
  if (search && FollowCameraFindClearPlace(p, &position, &pivot, s, detailed)) {
    p->base.follower_allowed = 0;
    // The search modes are dropped on success, so the camera is not moved again until they are set
    // anew. Clearing kPlaced below keeps the snap alive through this frame's placement.
    p->mode &= ~(Bit(35) | Bit(36) | Bit(37));
    p->state = (p->state | kSnap) & ~kPlaced;
    return true;
  }
  return false;
}

// A steered camera: the probes' rates push the blenders (each blender the probes leave alone
// moves on its own), then the probes, hulls and collision push the place `s`; true where these
// moved it.
bool SteerByProbes(FollowCameraPositioner* p, const TimeClock* event, const Vector4& pivot,
                   Vector4* s) {
  s32 pitch_speed = 0, yaw_speed = 0;
  f32 distance_speed = 0.0f;
  const u32 bits =
      FollowCameraProbeRates(p, &pivot, &pitch_speed, &yaw_speed, &distance_speed, 1);
  if (bits != 0) {
    AngleBlenderPush(&p->pitch, &pitch_speed, true, p->dt);
    AngleBlenderPush(&p->yaw, &yaw_speed, false, p->dt);
    DistanceBlender& d = p->distance;
    // The distance has no push call here, so its offset is set by hand as speed times frame time
    // and kept within whichever window is in use.
    if ((d.flags & kActive) != 0) {
      d.offset = distance_speed * p->dt;
      const bool alternate = (d.flags & kAlternate) != 0;
      DistanceBlenderKeepWithin(&d, alternate ? d.alternate_low : d.low,
                                alternate ? d.alternate_high : d.high);
      d.flags |= kMoved;
    }
  }
  // Bits 0 and 1 belong to the pitch, 2 and 3 to the yaw, 5 and 6 to the distance. With bits equal
  // to 4, the yaw alone is withheld from the step below.
  SetFlag(&p->pitch.flags, kActive, (bits & 3u) == 0);
  SetFlag(&p->yaw.flags, kActive, (bits & 12u) == 0);
  SetFlag(&p->distance.flags, kActive, (bits & 0x60u) == 0);
  // When no blender moved, the pushes are skipped and the caller places the camera in the ordinary
  // way.
  if (!FollowCameraStepBlenders(p, event)) return false;
  FollowCameraPushByProbes(p, event, &pivot);
  Vector4 q;
  FollowCameraPositionerPlaceFor(p, &pivot, &q, 0);
  const bool swept = FollowCameraPushOutOfHulls(p, &q, &p->base.position, s);
  // The push reads one place and writes another; starting the output as a copy keeps the swept
  // place if nothing is written.
  Vector4 v = *s;
  const bool pushed = FollowCameraPushOffCollision(p, s, &pivot, &v);
  *s = v;
  FollowCameraTimeBlocked(p, s, &pivot, event);
  return swept || pushed;
}

// The blenders' frames close.
void EndFrames(FollowCameraPositioner* p, const TimeClock* event) {
  EndFrame(&p->pitch, event);
  EndFrame(&p->view, event);
  EndFrame(&p->yaw, event);
  EndFrame(&p->distance, event);
}
}  // namespace

void FollowCameraPositionerUpdate(FollowCameraPositioner* p, const TimeClock* event,
                                  CameraTarget* target) {
  Vector4& position = p->base.position;
  // A frozen camera still records its position, so previous and present agree when it is released.
  if (p->frozen != 0) {
    p->previous_position = position;
    return;
  }
  p->dt = static_cast<f32>(event->delta) * qr::guest::TimeToTicks();
  // A held camera gets its own position as the goal. The blenders are not stepped and the target
  // passed in is not taken over; the one already stored serves as pivot.
  if ((p->mode & (kHold | Bit(14))) != 0) {
    const Vector4 pivot = PivotOf(p);
    const Vector4 here = position;
    FollowCameraMoveToward(p, &pivot, &here, 0);
    if (p->target != nullptr) FollowCameraPositionerCheckTargetStill(p);
    p->previous_position = position;
    return;
  }
  FollowCameraMeasureFacing(p);
  p->probe_bits = 0;
  p->target = reinterpret_cast<FollowCameraTarget*>(target);
  OpenFrames(p, event);
  const Vector4 pivot = PivotOf(p);
  Vector4 s = kOrigin;
  // This must come before the steering test: finding a clear place sets the snap, which rules out
  // steering, so the place in s is not overwritten.
  bool moved = MoveToClearPlace(p, pivot, &s);
  const bool steering = (HasFollowMode(p->mode, 7) || HasFollowMode(p->mode, 47)) &&
                        HasFollowMode(p->mode, 46) && (p->state & kSnap) == 0;
  if (!steering) {
    FollowCameraStepBlenders(p, event);
  } else {
    const bool steered = SteerByProbes(p, event, pivot, &s);
    moved = moved || steered;
  }
  // Input is cleared whichever path was taken, so a pad value acts for one full update only.
  EndFrames(p, event);
  if (!moved) {
    Vector4 q;
    FollowCameraPositionerPlaceFor(p, &pivot, &q, 1);
    FollowCameraMoveToward(p, &pivot, &q, 0);
  } else {
    const Vector4 point = PivotOf(p);
    // The blenders are aimed along the line from the place found to the pivot and their offsets
    // dropped, so the next frame continues from there and not from the place they had asked for.
    FollowCameraAimAlong(p, Vector4{point.x - s.x, point.y - s.y, point.z - s.z, 1.0f});
    p->pitch.offset = p->yaw.offset = 0;
    p->distance.offset = 0.0f;
    FollowCameraMoveToward(p, &pivot, &s, 1);
  }
  p->base.field_of_view = p->view.target;
  p->state |= kPlaced;
  // The one-time flag is used up by a full update; frozen and held frames return earlier and leave
  // it set.
  p->mode &= ~kNoFacingOnce;
  if (p->target != nullptr) FollowCameraPositionerCheckTargetStill(p);
  p->previous_position = position;
}
