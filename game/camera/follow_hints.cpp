// The follow positioner under the current camera node's record: the record's windows for the field
// of view, pitch, yaw and distance (timed over its blend time), its mode switches and fixed camera
// point, the return to the defaults when the camera leaves it, a keyed flyby that takes the camera
// over while it runs, and the sway that tilts an orientation after the target's facing.
#include "game/camera/camera_nodes.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/spline_cameras.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

using namespace follow_mode;
using follow_state::kStartTransition;
using follow_state::kSnap;
using follow_state::kPlaced;
using follow_state::kLongBlend;
using follow_state::kBlendFromStart;
using blender_flag::kAlternate;
using blender_flag::kEased;

// These two are indexes for CameraTuningAngle, not angles. Entries lie 8 bytes apart, so 4 and 7
// differ by 24 bytes, as the two addresses show.
constexpr u32 kPitchHomeAngle = 7;  // tuning angle 0x30A9D8: 15 degrees
constexpr u32 kRightAngle = 4;      // tuning angle 0x30A9C0: 90 degrees
// 10 x 10430.378 cut to a whole number. It is more than a full turn of 65536 units, so as a yaw
// window it sets no practical limit.
constexpr s32 kYawReturn = 104303;  // 10 radians
constexpr f32 kRadiansPerUnit = 9.58738e-5f;
constexpr f32 kUnitsPerRadian = 10430.378f;
constexpr f32 kFlybyShare = 0.05f;
// Either bit means a blend has already put its own rates in the blenders. Code that saves a rate
// must find both clear, or it would save the temporary rate as the real one.
constexpr u32 kRatesPending = follow_state::kRatesRestorePending | follow_state::kRatesRestored;

// Takes a bit number, while SetBit below takes a ready mask.
bool Flag(const MainCamera* r, u32 bit) { return (r->camera_flags & (1u << bit)) != 0; }
void SetBit(u32* word, u32 bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }
s32 Word(const u32& w) { return static_cast<s32>(w); }

// A node whose record was refused on reading counts as a record of flags 0 and blend time 0.
const MainCamera* RecordOf(const CameraNode* node) {
  // One shared zero record stands in for a missing one, so callers can read flags without a null
  // test: each flag is off and each optional window is skipped.
  static const MainCamera kNone{};
  if (node == nullptr || node->camera == nullptr) return &kNone;
  return node->camera;
}

void Defaults(FollowCameraPositioner* p) { FUN_002749c8(p); }

// One value between the record's two by the target's group pull (angles through radians).
s32 PulledAngle(s32 low, s32 high, f32 m) {
  return FloatToInt((m * static_cast<f32>(high) * kRadiansPerUnit +
                     (1.0f - m) * static_cast<f32>(low) * kRadiansPerUnit) *
                    kUnitsPerRadian);
}

// The distance's rate that covers `gap` in `ticks`; a record of no blend time covers it in a
// second.
f32 DistanceRate(f32 gap, s32 ticks) {
  const f32 seconds = static_cast<f32>(ticks) * qr::guest::TimeToTicks();
  const f32 g = gm::Abs(gap);
  // The rate has no sign: a gap of -6 over 2 seconds gives 3. Zero ticks would divide by zero, so
  // the whole gap becomes the rate.
  return seconds > 0.0f ? g / seconds : g;
}

// An angle window from the record: single pulled value, or timed toward when restoring.
void AngleWindow(AngleBlender* b, s32 low, s32 high, bool single, f32 m, bool restoring,
                 s32 ticks) {
  if (single) {
    b->alternate_low = b->alternate_high = PulledAngle(low, high, m);
  } else {
    if (restoring) AngleBlenderTimeToward(b, &ticks, &low, &high);
    b->alternate_low = low;
    b->alternate_high = high;
  }
  b->flags |= kAlternate;
}

CameraSubtypeBase* PositionSubtype(const MainCamera* r) {
  return GuestPointer<CameraSubtypeBase>(r->position_subtype);
}

// What the record's windows share: the nearer blend-in, one pulled value (`m`) toward a target,
// and a restoring transition of `ticks`.
struct WindowTake {
  // `near` does nothing alone: the record must also allow it for the window in question, with flag
  // 18 for distance, 17 for pitch or 16 for yaw. Then its near value replaces both ends.
  bool near, single;
  f32 m;
  bool restoring;
  s32 ticks;
};

// The distance window (flag 3): the record's pair, or its near value; timed toward when restoring.
void TakeDistanceWindow(FollowCameraPositioner* p, const MainCamera* r, const WindowTake& t) {
  DistanceBlender& d = p->distance;
  if (Flag(r, 3)) {
    f32 low = r->values[0], high = r->values[1];
    if (t.near && Flag(r, 18)) low = high = r->near_distance;
    if (t.single) {
      d.alternate_low = d.alternate_high = high * t.m + low * (1.0f - t.m);
    } else {
      if (t.restoring) {
        // The rate is saved before it is replaced, so it can be put back once the blend is over.
        d.saved_rate = d.rate;
        // Picks the smaller signed gap, which is the one to `low` when the pair is in order. For a
        // window of 4 to 6 and a target of 10 the gaps are -6 and -4; -6 is taken, and over 2
        // seconds the rate is 3.
        const f32 a = low - d.target, b = high - d.target;
        d.rate = DistanceRate(a < b ? a : b, t.ticks);
      }
      d.alternate_low = low;
      d.alternate_high = high;
    }
    d.flags |= kAlternate;
  } else {
    // Without the flag the blender returns to its own window; the alternate values stay but aren't
    // selected.
    d.flags &= ~kAlternate;
  }
}

// The hint point from the position subtype: at the measure (flag 0), else about the target's
// frame point or look point; a long blend ends here.
void TakeHintPoint(FollowCameraPositioner* p, const MainCamera* r, CameraTarget* target,
                   CameraSubtypeBase* position, f32 measure) {
  // With flag 0 off and no target, neither branch runs and the hint point keeps its last value,
  // but the long blend still ends.
  if (Flag(r, 0)) {
    CallClassTableAt(position, kSubtypeTableWord, kSubtypeAtParameterSlot, measure, &p->hint_point);
  } else if (target != nullptr) {
    // The cast requires the target passed in to be a FollowCameraTarget, because both points are
    // read from that type.
    auto* follow = reinterpret_cast<FollowCameraTarget*>(target);
    const Vector4* reference = r->look_subtype != 0 ? &follow->frame_point : &follow->look_at;
    CallClassTableAt(position, kSubtypeTableWord, kSubtypeAtSlot, reference, target,
                     &p->hint_point);
  }
  // FollowCameraTakeCamera has already used the long blend for its ticks by now, so clearing it
  // here affects later calls.
  p->state &= ~kLongBlend;
}

// Outside a steered follow (mode 7): the look and steering modes, the hint point, the pitch and
// yaw windows, an eased yaw, the idle rate and the transition a position subtype starts.
void TakeOwnWindows(FollowCameraPositioner* p, const MainCamera* r, CameraTarget* target,
                    f32 measure, const WindowTake& t, bool w) {
  CameraSubtypeBase* position = PositionSubtype(r);
  // The bits are cleared first so that a record without these features takes away what the
  // previous record set.
  p->mode &= ~(Bit(2) | Bit(7) | Bit(47));
  SetFollowMode(p, 47, Flag(r, 4));
  SetFollowMode(p, 2, r->look_subtype != 0);
  if (position != nullptr) TakeHintPoint(p, r, target, position, measure);
  if (Flag(r, 2)) {
    s32 low = Word(r->angles[2]), high = Word(r->angles[3]);
    if (t.near && Flag(r, 17)) low = high = Word(r->angles_2[2]);
    AngleWindow(&p->pitch, low, high, t.single, t.m, t.restoring, t.ticks);
  } else {
    p->pitch.flags &= ~kAlternate;
  }
  if (Flag(r, 6)) {
    s32 low = Word(r->angles[4]), high = Word(r->angles[5]);
    if (t.near && Flag(r, 16)) low = high = Word(r->angles_2[1]);
    AngleWindow(&p->yaw, low, high, t.single, t.m, t.restoring, t.ticks);
    // Equal ends fix the yaw, which is treated as an orbit placement and later turns on mode bit
    // 20. A pulled single value doesn't count, since it moves with the target's group pull.
    if (!t.single && low == high) p->base.rate_locked = 1;  // orbit placement
  } else {
    p->yaw.flags &= ~kAlternate;
  }
  // Must follow the yaw window: the record's own rate replaces the one a timed blend may just have
  // set.
  if (Flag(r, 15)) {
    p->yaw.flags |= kEased;
    p->yaw.rate = Word(r->angles_2[0]);
    p->mode |= Bit(10);
  }
  if (Flag(r, 12)) {
    p->idle_follow_rate = r->values[2];
    p->mode |= kIdleRate;
  }
  if (position != nullptr || p->base.rate_locked != 0) p->mode |= Bit(20);
  if (position != nullptr) {
    p->mode |= kTransition;
    // Once this bit is set, the next call no longer recomputes the ticks, so a running transition
    // keeps the length it started with.
    SetBit(&p->state, kStartTransition, w);
  }
}
}  // namespace

// Applies a record to the positioner. View and distance are taken in either mode; hint point,
// pitch and yaw only outside a steered follow. The blend length and the restoring flag are worked
// out first because each window uses them.
void FollowCameraTakeCamera(FollowCameraPositioner* p, const MainCamera* r, CameraTarget* target,
                            f32 measure) {
  CameraSubtypeBase* position = PositionSubtype(r);
  // While a flyby holds the camera, the record is not applied at all; the flyby is just moved on.
  if (p->frozen != 0) {
    if (position != nullptr) FollowCameraFollowKeyed(p, position);
    return;
  }
  SetBit(&p->state, kBlendFromStart, Flag(r, 29));
  // These bits are added and not taken away here, so a record without the flags leaves them as
  // they are.
  p->mode |= (Flag(r, 21) ? Bit(12) : 0) | (Flag(r, 20) ? Bit(13) : 0) |
             (Flag(r, 19) ? Bit(14) : 0) | (Flag(r, 30) ? Bit(20) : 0) |
             (Flag(r, 31) ? Bit(21) : 0);
  // FollowCameraPositionerAdjust stores the new node only after this call, so on a change
  // `hint_subject` still names the node being left.
  const MainCamera* previous =
      p->hint_subject != 0 ? RecordOf(GuestPointer<CameraNode>(p->hint_subject)) : nullptr;
  // `w` says whether to blend. Flag 5 on the record, or flag 24 on both records, means a cut; a
  // long blend overrides either one.
  bool w = !Flag(r, 5) && !(previous != nullptr && Flag(r, 24) && Flag(previous, 24));
  if ((p->state & kLongBlend) != 0) w = true;
  bool restoring = false;
  if ((p->state & kStartTransition) == 0 && w) {
    const f32 seconds = (p->state & kLongBlend) != 0 ? 2.0f : r->blend_seconds;
    p->transition_ticks = FloatToInt(seconds * qr::guest::TicksToTime());
    // Rates are timed only if no earlier blend has its rates in place, so the saved ones are not
    // overwritten.
    restoring = (p->state & kRatesPending) == 0;
  }
  const s32 ticks = p->transition_ticks;
  const bool near = MainCameraNearerBlendIn(r, &p->yaw.target);
  // A pulled value needs a target to supply the pull; without one the record's full window is
  // used.
  const bool single = Flag(r, 10) && target != nullptr;
  const f32 m = target != nullptr ? target->group_pull : 0.0f;
  const WindowTake take{near, single, m, restoring, ticks};
  if (Flag(r, 7)) {
    AngleWindow(&p->view, Word(r->angles[0]), Word(r->angles[1]), single, m, restoring, ticks);
  } else {
    p->view.flags &= ~kAlternate;
  }
  TakeDistanceWindow(p, r, take);
  SetFollowMode(p, 16, !Flag(r, 22));
  bool steering_off = Flag(r, 23);
  // In a steered follow, bit 1 of the camera options overrides flag 23 and keeps steering on.
  if (steering_off && HasFollowMode(p->mode, 7)) steering_off = (r->camera_options & 2u) == 0;
  SetFollowMode(p, 32, steering_off);
  if (!HasFollowMode(p->mode, 7)) TakeOwnWindows(p, r, target, measure, take, w);
  // Set after the windows have used `restoring`; from here on, later calls leave the saved rates
  // alone until the bits are cleared.
  if (w && (p->state & kRatesPending) == 0) p->state |= follow_state::kRatesRestorePending;
}

// Eases the blenders from the record being left toward the default view. A null or empty node
// reads as the zero record, which times no window.
void FollowCameraBlendBack(FollowCameraPositioner* p, CameraNode* previous, u32 schedule) {
  const MainCamera* r = RecordOf(previous);
  const bool long_blend = (p->state & kLongBlend) != 0;
  const f32 seconds = long_blend ? 2.0f : r->blend_seconds;
  // Keeps the earlier tick count if a transition has already started, or if the record cuts and no
  // long blend is running.
  if (!((p->state & kStartTransition) != 0 || (Flag(r, 5) && !long_blend))) {
    p->transition_ticks = FloatToInt(seconds * qr::guest::TicksToTime());
  }
  const s32 ticks = p->transition_ticks;
  const bool restoring = (p->state & kRatesPending) == 0;
  const bool position = r->position_subtype != 0;
  if (Flag(r, 7) && restoring) {
    const s32 v = static_cast<s32>(qr::guest::CameraViewWord());
    AngleBlenderTimeToward(&p->view, &ticks, &v, &v);
  }
  // Pitch heads for 15 degrees while tilts are on, otherwise for level.
  const s32 v = (p->mode & kTilts) != 0 ? *CameraTuningAngle(kPitchHomeAngle) : 0;
  if ((Flag(r, 2) || position) && restoring) AngleBlenderTimeToward(&p->pitch, &ticks, &v, &v);
  if (restoring && (Flag(r, 3) || position)) {
    p->distance.saved_rate = p->distance.rate;
    // Aims at a distance of 10: from 4, over 2 seconds, the rate is 3.
    p->distance.rate = DistanceRate(10.0f - p->distance.target, ticks);
  }
  if (restoring && (Flag(r, 6) || position))
    AngleBlenderTimeToward(&p->yaw, &ticks, &kYawReturn, &kYawReturn);
  // With `schedule` 0 the rates are changed but no restore is marked as pending.
  if (restoring && schedule != 0) p->state |= follow_state::kRatesRestorePending;
}

// Chooses one of four courses and runs them in order, since one can lead into the next: kSame ends
// as kDone or turns into kChanged. kOwn applies the positioner's own record and is chosen by mode
// bit 11.
void FollowCameraPositionerAdjust(FollowCameraPositioner* p, CameraNode* s, CameraTarget* target,
                                  f32 measure) {
  const MainCamera* h = RecordOf(s);
  enum { kOwn, kSame, kChanged, kDone } step = kDone;
  if (s == nullptr) {
    // With no node, mode bit 11 selects the own record; otherwise there is work only if a node was
    // active before, and then the camera must leave it.
    step = HasFollowMode(p->mode, 11) ? kOwn : p->hint_subject == 0 ? kDone : kChanged;
  } else if ((h->camera_options & 4u) != 0) {
    // 16 is flag 4 alone. The own record is reduced to that flag and bit 11 is dropped, so the
    // node's record is used instead.
    p->own_record.camera_flags = 16;
    Defaults(p);
    p->mode &= ~Bit(11);
    step = kSame;
  } else {
    step = HasFollowMode(p->mode, 11) ? kOwn : kSame;
  }
  if (step == kSame) {
    SetFollowMode(p, 5, Flag(h, 11));
    p->mode &= ~Bit(11);
    if (Flag(h, 11)) {
      p->mode &= ~(Bit(7) | Bit(11));
    } else if (HasFollowMode(p->mode, 7) && HasFollowMode(p->mode, 6) &&
               !HasFollowMode(p->mode, 3)) {
      // Leaves the steered follow when bit 6 is on and bit 3 is off. The branch below enters it
      // when bit 3 is on, and both reload the defaults.
      p->mode &= ~(Bit(3) | Bit(5) | Bit(7) | Bit(11));
      Defaults(p);
    } else if (!HasFollowMode(p->mode, 7) && HasFollowMode(p->mode, 3)) {
      p->mode = (p->mode | Bit(7)) & ~(Bit(5) | Bit(11));
      Defaults(p);
    }
    // The same node as last time needs only its record applied again; another one goes through the
    // change below.
    if (p->hint_subject == GuestAddress(s)) {
      FollowCameraTakeCamera(p, h, target, measure);
      step = kDone;
    } else {
      step = kChanged;
    }
  }
  if (step == kChanged) {
    Defaults(p);
    if (s == nullptr) {
      // The old node must be read here, before the next line clears it.
      FollowCameraBlendBack(p, GuestPointer<CameraNode>(p->hint_subject), 1);
      p->hint_subject = 0;
    } else {
      const MainCamera* old =
          p->hint_subject != 0 ? RecordOf(GuestPointer<CameraNode>(p->hint_subject)) : nullptr;
      // Flag 5 or mode bit 15 makes the camera jump. The next line adds the case where the old and
      // new records both carry flag 24, the pair FollowCameraTakeCamera refuses to blend.
      SetBit(&p->state, kSnap, Flag(h, 5) || HasFollowMode(p->mode, 15));
      if (old != nullptr && Flag(old, 24) && Flag(h, 24)) p->state |= kSnap;
      p->state &= ~kPlaced;
      if (CameraSubtypeBase* position = PositionSubtype(h)) {
        const Vector4 point = target != nullptr ? target->look_at : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
        // The subtype is primed from the camera's present position before its type is tested. A
        // keyed camera sets `frozen`, so the take call below goes straight to the flyby.
        CallClassTableAt(position, kSubtypeTableWord, kSubtypePrimeSlot, &p->base.position, &point,
                         &p->base.position, &point);
        if (CallClassTableAt(position, kSubtypeTableWord, kSubtypeGetTypeSlot) == kKeyedCameraId)
          p->frozen = 1;
      }
      FollowCameraTakeCamera(p, h, target, measure);
    }
  }
  if (step == kOwn) FollowCameraTakeCamera(p, &p->own_record, target, measure);
  // Written last because the steps above compare against, or read from, the previous node.
  p->hint_subject = GuestAddress(s);
  SetFollowMode(p, 4, HasFollowMode(p->mode, 2));
}

void FollowCameraFollowKeyed(FollowCameraPositioner* p, CameraSubtypeBase* flyby) {
  auto* keyed = reinterpret_cast<KeyedCamera*>(flyby);
  const auto* controller = GuestPointer<GameClockController>(qr::guest::GameClockController());
  if (controller == nullptr) return;
  const TimeClock* clock = &controller->clocks[0];
  // Until the flyby runs, its pose is written straight to the camera, so it starts exactly on the
  // path instead of closing in on it.
  if (keyed->running == 0) {
    KeyedCameraPlay(keyed, clock, &p->base.position, &p->base.orientation);
    return;
  }
  Vector4 point, rotation;
  // A nonzero result ends the flyby. The pose just read is dropped, the positioner is released,
  // and kSnap makes it jump to its next place.
  if (KeyedCameraPlay(keyed, clock, &point, &rotation) != 0) {
    keyed->running = 0;
    keyed->finished = 1;
    p->frozen = 0;
    p->state |= kSnap;
    return;
  }
  Vector4& position = p->base.position;
  // Each call closes 5 percent of the gap: 10 units off moves 0.5 and leaves 9.5. The share isn't
  // scaled by elapsed time, so the pace depends on how often this runs.
  position.x += (point.x - position.x) * kFlybyShare;
  position.y += (point.y - position.y) * kFlybyShare;
  position.z += (point.z - position.z) * kFlybyShare;
  // A copy, because the orientation is both an input and the output of the call below.
  const Vector4 from = p->base.orientation;
  FUN_00187890_n32(&p->base.orientation, &from, &rotation, kFlybyShare);
}

void FollowCameraTilt(FollowCameraPositioner* p, Vector4* q) {
  if ((p->mode & kTilts) == 0) return;
  f32 speed = 0.0f;
  if (p->target != nullptr) {
    const Vector4& v = p->target->motion;
    // Vertical motion is left out, so a fall or a jump doesn't count as speed.
    speed = gm::Sqrt(v.x * v.x + v.z * v.z);
  }
  const bool fast = speed > 3.0f;
  const f32 k1 = fast ? 0.2f : 0.05f, k2 = fast ? 0.25f : 0.12f;
  // The step is cut to whole angle units: 90 degrees is 16384, so a `dt` of 0.02 gives 327. Turned
  // into radians below, that is 0.031, the share of the error removed in this call.
  const f32 a =
      static_cast<f32>(FloatToInt(static_cast<f32>(*CameraTuningAngle(kRightAngle)) * p->dt));
  // The pitch sway heads for -k1 x `facing`. At speed, a `facing` of 0.5 asks for -0.1 radians,
  // which is an error of -1043 units from rest.
  s32 e = FloatToInt(kUnitsPerRadian *
                     (-static_cast<f32>(p->sway_pitch) * kRadiansPerUnit - k1 * p->facing));
  p->sway_pitch += FloatToInt(a * kRadiansPerUnit * static_cast<f32>(e));
  // The yaw sway works the same way but heads for +k2 x `side`, with the opposite sign.
  e = FloatToInt(kUnitsPerRadian *
                 (k2 * p->side - static_cast<f32>(p->sway_yaw) * kRadiansPerUnit));
  p->sway_yaw += FloatToInt(a * kRadiansPerUnit * static_cast<f32>(e));
  const s32 zero = 0;
  Vector4 about_y, about_x, turned;
  GetRotationXYZ(&about_y, &zero, &p->sway_yaw, &zero);
  GetRotationXYZ(&about_x, &p->sway_pitch, &zero, &zero);
  auto normalise = [](Vector4* v) {
    const f32 k = FUN_0011c028_n32(v, 0.0f, gm::kLengthEps);
    *v = Vector4{v->x * k, v->y * k, v->z * k, v->w * k};
  };
  // The yaw sway multiplies from the left and the pitch sway from the right. Rotations don't
  // commute, so swapping the operands would tilt about other axes. Rescaling after each product
  // keeps rounding from building up in `q`.
  RotateVecByVec(&turned, &about_y, q);
  normalise(&turned);
  RotateVecByVec(q, &turned, &about_x);
  normalise(q);
}
