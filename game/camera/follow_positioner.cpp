/*
 * Builds, resets and places the orbit camera that follows a target. Four blenders hold pitch,
 * field of view, yaw and distance; PlaceFor turns their targets and offsets into a point around a
 * pivot, while PlaceBehind works backwards and derives angles and distance from where the camera
 * stands. Start binds camera and target, replaces the contact list and ends in Reset, which places
 * the orbit afresh and looks for a clear spot if the view is blocked. The mode and state words
 * carry flags between calls, and masks decide which survive a reset. The contact list is owned
 * here, the target is not.
 */
#include "game/camera/follow_positioner.h"

#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/rig_parts.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/physics/contact_list.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

using namespace follow_mode;
using namespace follow_state;

constexpr Vector4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
// Compared with a squared length, so it stands for a motion of 0.00005.
constexpr f32 kNoMotion = 2.5e-9f;
constexpr u32 kContactsUserWord = 32;
constexpr u32 kOcclusionMask = 128;
constexpr u32 kPitchHomeAngle = 7;  // tuning angle 0x30A9D8: 15 degrees
// Pitch-driven distance, tilts, pushed contacts, the steering permission and the whole top 16 bits
// outlive a Reset, so whoever sets them must also clear them.
constexpr u64 kModeKeptByReset = Bit(1) | Bit(8) | Bit(33) | Bit(46) | 0xFFFF000000000000ull;
constexpr u64 kModeSetByReset = Bit(15) | Bit(38) | Bit(47);
constexpr u64 kModeTriggerValues = Bit(0) | Bit(2) | Bit(5) | Bit(9) | Bit(10) | Bit(12) | Bit(13) |
                                   Bit(14) | Bit(16) | Bit(17) | Bit(20) | Bit(21) | Bit(32);

// Brings a sum of angles back into -32768 to 32767: 40000 becomes -25536, the same direction.
s32 Wrap16(s32 v) { return static_cast<s16>(v); }

// What Reset (twice) and ClearTriggerValues put back: the rates, the primary limits, the state's
// transient bits, the rates of the controller and the follower.
void RestoreDefaults(FollowCameraPositioner* p) {
  RestoreFollowCameraRates(p);
  p->pitch.flags &= ~blender_flag::kAlternate;
  p->view.flags &= ~blender_flag::kAlternate;
  p->distance.flags &= ~blender_flag::kAlternate;
  // The clear covers the transition, snap and rate-restore bits, so kRatesRestored from an earlier
  // EndBlend is lost here too.
  p->state = (p->state & ~kDefaultsClear) | kPlaced;
  p->tuning_920 = 1.0f;
  p->idle_follow_rate = 6.0f;
  p->yaw.flags &= ~(blender_flag::kAlternate | blender_flag::kEased);
  p->base.rate_locked = 0;
  p->base.follower_allowed = 0;
}

Vector4 Towards(const Vector4& from, const Vector4& to) {
  return Vector4{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
}

void FreeContacts(FollowCameraPositioner* p) {
  if (p->contacts != nullptr) FUN_00292f70(p->contacts, 3);
  // The null lets both Start and the destructor call this without freeing a list twice.
  p->contacts = nullptr;
}

void NothingAfterPlacement(FollowCameraPositioner*, const Vector4*, const Vector4*) {}

}  // namespace

// The heading from x and z, then the elevation of the direction turned back by the heading.
void FollowCameraHeadingOf(const Vector4& d, s32* heading, s32* elevation) {
  s32 h = 0;
  FUN_0018cfc0(&h, &d);
  // Turning the direction back by its heading would leave x at 0 and the whole horizontal length
  // in z, so no matrix is needed: (3, 4, 4) becomes (0, 4, 5).
  const Vector4 turned{0.0f, d.y, gm::Sqrt(d.x * d.x + d.z * d.z), 1.0f};
  s32 e = 0;
  FUN_0018d028(&e, &turned);
  *heading = Wrap16(h);
  *elevation = Wrap16(e);
}

// Only the two targets change; the offsets and the distance stay, and callers that need them
// adjusted do so themselves.
void FollowCameraAimAlong(FollowCameraPositioner* p, const Vector4& d) {
  FollowCameraHeadingOf(d, &p->yaw.target, &p->pitch.target);
}

Vector4 FollowCameraRaisedTarget(const FollowCameraPositioner* p) {
  const Vector4 f = p->target != nullptr ? p->target->frame_point : kOrigin;
  return Vector4{f.x, f.y + 1.0f, f.z, 1.0f};
}

FollowCameraPositioner* ConstructFollowCameraPositioner(FollowCameraPositioner* p, const s32* pitch,
                                                        f32 distance) {
  ConstructCameraPositioner(&p->base);
  p->base.table = qr::guest::kFollowCameraPositionerMethods;
  p->camera = nullptr;
  p->target = nullptr;
  AngleBlenderConstruct(&p->pitch, pitch);
  AngleBlenderConstruct(&p->view, reinterpret_cast<const s32*>(&qr::guest::CameraViewWord()));
  const s32 zero = 0;
  AngleBlenderConstruct(&p->yaw, &zero);
  DistanceBlender& d = p->distance;
  d.home = d.low = d.high = d.alternate_low = d.alternate_high = distance;
  // The saved rate too: Reset restores every rate from it.
  d.rate = d.input_rate = d.saved_rate = 5.0f;
  d.scratch = 0.0f;
  DistanceBlenderReset(&d);
  p->controller_tuning = 1.0f;
  p->pitch_avoid_speed = p->yaw_avoid_speed = 32768;
  ConstructMainCamera(&p->own_record);
  p->orientation_blend = p->tuning_920 = 1.0f;
  p->dt = 0.0f;
  p->follow_rate = 6.0f;
  p->contacts = nullptr;
  p->spare_byte = 60;
  p->roll = 0;
  p->frozen = 0;
  for (Vector4& v : p->probe_offsets) v = kOrigin;
  // Even entries are 1 and odd ones -1, giving eight pairs of opposite sign.
  for (u32 k = 0; k < 16; ++k) p->probe_tuning[k] = (k & 1u) == 0 ? 1.0f : -1.0f;
  p->hint_point = kOrigin;
  p->view.flags |= blender_flag::kAutoReturn;
  p->mode = (p->mode & ~(kDistanceFollowsPitch | kContactsPushed)) | kProbeSteeringAllowed;
  d.low = d.high = distance;
  d.home = (distance + distance) * 0.5f;
  // Comes last because it reads the homes and saved rates set above. With the target still null it
  // returns before the view check.
  ResetFollowCameraPositioner(p);
  return p;
}
QR_RETAIL_PORT(
    0x00273738,
    ConstructFollowCameraPositioner);  // also known as `FollowCameraPositioner::Construct`

void DestroyFollowCameraPositioner(FollowCameraPositioner* p, u32 flags) {
  p->base.table = qr::guest::kFollowCameraPositionerMethods;
  FreeContacts(p);
  // The record is embedded, so it is destroyed in place; the caller's flags go to the base, which
  // comes last because it may free the memory.
  DestroyMainCamera(&p->own_record, 2);
  DestroyCameraPositioner(&p->base, flags);
}

void StartFollowCameraPositioner(FollowCameraPositioner* p, InstanceContext* camera,
                                 FollowCameraTarget* target) {
  p->camera = camera;
  p->target = target;
  FreeContacts(p);
  if (auto* list = static_cast<ContactList*>(
          QR_ALLOCATE(sizeof(ContactList), "FollowCameraPositioner::Start"))) {
    ConstructCollisionCache(list, camera, kContactsUserWord);
    p->contacts = list;
  }
  // Runs even when no list could be allocated. Camera and target must be bound by now, since the
  // placement and the view check use them.
  ResetFollowCameraPositioner(p);
}

void RestoreFollowCameraRates(FollowCameraPositioner* p) {
  p->pitch.rate = p->pitch.saved_rate;
  p->view.rate = p->view.saved_rate;
  p->yaw.rate = p->yaw.saved_rate;
  p->distance.rate = p->distance.saved_rate;
}

void ResetFollowCameraPositioner(FollowCameraPositioner* p) {
  // Read again at each Reset, so a pitch home set earlier, the constructor's included, does not
  // last.
  p->pitch.home = *CameraTuningAngle(kPitchHomeAngle);
  FollowCameraPositionerEndBlend(p);
  AngleBlenderReset(&p->pitch);
  AngleBlenderReset(&p->view);
  // Written before the yaw blender's reset so that the reset finds the target's present heading as
  // its home.
  FollowCameraPositionerTargetYaw(p, &p->yaw.home);
  AngleBlenderReset(&p->yaw);
  p->hint_point = kOrigin;
  if ((p->mode & kDistanceFollowsPitch) != 0) {
    const f32 f = p->pitch.fraction;
    // A linear mix of the limits: low 4, high 8 and a pitch fraction of 0.25 give 8 * 0.25 + 4 *
    // 0.75 = 5.
    p->distance.home = p->distance.high * f + p->distance.low * (1.0f - f);
  }
  DistanceBlenderReset(&p->distance);
  p->probe_bits = 0;
  // The low 16 bits go, including the kRatesRestored that EndBlend has just set; RestoreDefaults
  // then sets kPlaced.
  p->state &= kKeptByReset;
  p->mode = (p->mode & kModeKeptByReset) | kModeSetByReset;
  const Vector4 pivot = p->target != nullptr ? p->target->look_at : kOrigin;
  Vector4 q;
  // With commit 0 the blender targets stay as the resets left them.
  FollowCameraPositionerPlaceFor(p, &pivot, &q, 0);
  p->base.position = p->target != nullptr ? q : kOrigin;
  p->hint_subject = 0;
  p->base.field_of_view = p->view.target;
  RestoreDefaults(p);
  p->sway_pitch = p->sway_yaw = 0;
  p->clearance = 0.4f;
  p->occlusion_start = 0;
  p->pull_back = 0.0f;
  p->sweep_radius = 0.4f;
  p->own_record.camera_flags = 16;
  RestoreDefaults(p);
  p->ignored_instance = 0;
  if (p->target == nullptr) return;
  const Vector4 raised = FollowCameraRaisedTarget(p);
  const Vector4 gap = Towards(p->base.position, raised);
  // Under 2 units (4 squared) with pushed contacts, the ray is skipped and the search for a clear
  // place runs at once. Otherwise an unobstructed ray ends the reset here.
  const bool close = (p->mode & kContactsPushed) != 0 && gm::LengthSquared3(&gap) < 4.0f;
  if (!close && !FollowCameraCastView(p, &raised, &p->base.position, 0, kOcclusionMask)) return;
  Vector4 clear;
  if (!FollowCameraFindClearPlace(p, &p->base.position, &raised, &clear, 0)) return;
  p->base.position = clear;
  // The blenders still describe the blocked orbit point, so angles and distance are derived again
  // from the new position.
  FollowCameraPositionerPlaceBehind(p);
}

bool FollowCameraPositionerHoldsOrientation(FollowCameraPositioner* p) {
  return (p->mode & kHold) != 0;
}

void FollowCameraPositionerPlaceFor(FollowCameraPositioner* p, const Vector4* pivot, Vector4* out,
                                    u32 commit) {
  const s32 a = Wrap16(p->pitch.target + p->pitch.offset);
  s32 b = Wrap16(p->yaw.target + p->yaw.offset);
  if ((p->mode & kYawBias) != 0) b += p->yaw_bias;
  const s32 c = 0;
  Matrix4x4 m;
  MatrixFromAngles(&m, &a, &b, &c);
  m.m[12] = pivot->x;
  m.m[13] = pivot->y;
  m.m[14] = pivot->z;
  m.m[15] = 1.0f;
  const f32 d = p->distance.target + p->distance.offset + p->pull_back;
  // The camera sits behind the pivot on the local z axis. With zero angles, a pivot at (0, 1, 0)
  // and d = 5, the result is (0, 1, -5).
  const Vector4 back{0.0f, 0.0f, -d, 1.0f};
  MultiplyMatrixByVector(&m, &back, out);
  // Only y is replaced, so the point may end up nearer to or farther from the pivot than d.
  if ((p->mode & kKeepHeight) != 0) out->y = p->base.position.y;
  if (commit == 0) return;
  p->view.target = Wrap16(p->view.target + p->view.offset);
  p->pitch.target = a;
  p->yaw.target = b;
  // pull_back is left out because d adds it anew in each placement. The offsets are not cleared,
  // so committing twice without zeroing them would count them twice.
  p->distance.target = p->distance.target + p->distance.offset;
}

void FollowCameraPositionerTargetYaw(FollowCameraPositioner* p, s32* out) {
  Matrix4x4 rotation;
  const FollowCameraTarget* t = p->target;
  if (t == nullptr) {
    InitIdentityMatrix(&rotation);
  } else if (t->ride_flag != 0) {
    // Height is dropped, so a ride going straight up counts as no motion and the last heading is
    // returned instead of one taken from a zero vector.
    const Vector4 v{t->motion.x, 0.0f, t->motion.z, t->motion.w};
    if (gm::LengthSquared3(&v) <= kNoMotion) {
      *out = p->last_heading;
      return;
    }
    const Vector4 ahead{0.0f, 0.0f, 1.0f, 1.0f};
    FUN_00185c10(&rotation, &ahead, &v);
  } else {
    InitIdentityMatrix(&rotation);
    Rotate_(&rotation, &t->orientation);
  }
  // The rotated z axis is the way the target faces; without a target the identity makes it +z.
  const Vector4 forward{rotation.m[8], rotation.m[9], rotation.m[10], 1.0f};
  s32 h = 0;
  FUN_0018cfc0(&h, &forward);
  *out = h;
  p->last_heading = h;
}

void FollowCameraPositionerPlaceBehind(FollowCameraPositioner* p) {
  if (p->target == nullptr) return;  // nothing to aim at before Start
  const Vector4 look = p->target->look_at;
  const Vector4 d = Towards(p->base.position, look);
  p->distance.target = gm::Sqrt(gm::LengthSquared3(&d));
  FollowCameraAimAlong(p, d);
  // The measured distance and angles are already totals, so offsets left in place would be added
  // again by the committing PlaceFor below.
  p->pitch.offset = p->yaw.offset = 0;
  p->distance.offset = 0.0f;
  FollowCameraPositionerPlaceFor(p, &look, &p->base.position, 1);
  FollowCameraMoveToward(p, &look, &p->base.position, 0);
}

bool FollowCameraPositionerRelocate(FollowCameraPositioner* p, u32 argument, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  TransformVectorThroughLink(link, &p->hint_point, 1);
  if (!CameraPositionerRelocate(&p->base, argument, link)) return false;
  // The move through the link changes the position, so the old angles no longer point at the
  // target. The distance target is kept.
  if (p->target != nullptr) FollowCameraAimAlong(p, Towards(p->base.position, p->target->look_at));
  return true;
}

void FUN_002749c8(FollowCameraPositioner* p) {
  // Lighter than Reset: position, hint point and the blenders' angle targets are not touched, so
  // the camera carries on from where it stands.
  p->mode = (p->mode & ~kModeTriggerValues) | kProbeSteeringRequested;
  RestoreDefaults(p);
}
QR_RETAIL_PORT(0x002749C8, FUN_002749c8);

void FollowCameraPositionerEndBlend(FollowCameraPositioner* p) {
  RestoreFollowCameraRates(p);
  p->state = (p->state & ~kRatesRestorePending) | kRatesRestored;
}

void FollowCameraPositionerSetDistanceAndPitch(FollowCameraPositioner* p, const s32*,
                                               f32 distance) {
  // With equal limits the distance is the same at any pitch fraction, even while
  // kDistanceFollowsPitch is set. The pitch argument has no effect, as Reset loads the pitch home
  // from the tuning angle.
  p->distance.low = p->distance.high = p->distance.home = distance;
  ResetFollowCameraPositioner(p);
}

void FollowCameraPositionerSetTilts(FollowCameraPositioner* p, u32 on) {
  // Any nonzero value switches tilting on, and the bit survives Reset through kModeKeptByReset.
  p->mode = (p->mode & ~kTilts) | (on != 0 ? kTilts : 0);
}
void FollowCameraPositionerResetTurnShare(FollowCameraPositioner* p) {
  p->orientation_blend = 1.0f;
}
void FollowCameraPositionerResetOwnRate(FollowCameraPositioner* p) { p->follow_rate = 6.0f; }
// Clears bits 39 to 44, which include the four that FollowCameraProbe records.
void FollowCameraPositionerClearProbes(FollowCameraPositioner* p) { p->mode &= ~(u64{0x3F} << 39); }
// Clears the occlusion timer's bits 35 to 37 and leaves kTargetMoving, bit 38, alone.
void FollowCameraPositionerClearBlocked(FollowCameraPositioner* p) { p->mode &= ~(u64{7} << 35); }

void FollowCameraPositionerEaseBackOff(FollowCameraPositioner* p) {
  // Covers 5% of the remaining gap per call, whatever the frame time. With facing 0.5 the goal is
  // 1, so pull_back goes 0, 0.05, 0.0975. The absolute value makes both signs of facing pull back.
  p->pull_back += (gm::Abs(2.0f * p->facing) - p->pull_back) * 0.05f;
}

// Needs a target, since its motion is read without a null test.
void FollowCameraPositionerCheckTargetStill(FollowCameraPositioner* p) {
  const Vector4& v = p->target->motion;
  // Still means a motion of at most 0.01 (0.0001 squared). Mode bit 3 without bit 5 makes the
  // target count as moving regardless.
  const bool idle = gm::LengthSquared3(&v) <= 0.0001f && (p->mode & 0x28u) != 0x08u;
  if (!idle) {
    p->mode = (p->mode & ~(kIdleRate | kProbeSteeringOff | kIdle)) | kTargetMoving;
    return;
  }
  // A still target without pushed contacts, or with bit 7 set, leaves the mode as it was, so
  // kTargetMoving can stay on while nothing moves.
  if ((p->mode & kContactsPushed) != 0 && (p->mode & Bit(7)) == 0) {
    p->idle_follow_rate = 0.0f;
    p->mode = (p->mode & ~(Bit(7) | kTargetMoving)) | kIdleRate | kProbeSteeringOff | kIdle;
  }
}

void CameraPointFollowerSetRateVirtual(CameraPointFollower* f, f32 rate) {
  FollowerSetRate(f, rate);
}

namespace {
const ClassTableSlot kFollowCameraPositionerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyFollowCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kStart, 0, &StartFollowCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kUpdate, 0, &FollowCameraPositionerUpdate),
    QR_SLOT_METHOD(positioner_slot::kAdjust, 0, &FollowCameraPositionerAdjust),
    QR_SLOT_METHOD(positioner_slot::kRelocate, 0, &FollowCameraPositionerRelocate),
    QR_SLOT_METHOD(positioner_slot::kHoldsOrientation, 0, &FollowCameraPositionerHoldsOrientation),
    QR_SLOT_METHOD(positioner_slot::kAfterPlacement, 0, &NothingAfterPlacement),
    QR_SLOT_METHOD(follow_positioner_slot::kEndBlend, 0, &FollowCameraPositionerEndBlend),
};
}  // namespace
QR_CLASS_TABLE(FollowCameraPositioner, qr::guest::kFollowCameraPositionerMethods,
               kFollowCameraPositionerSlots);
