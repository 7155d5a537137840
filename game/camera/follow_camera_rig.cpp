// The follow camera's rig: construction with its binds and parts, tracking mode, the tunings for
// the character's kind and its rides, and the small operations.
#include "game/camera/follow_camera_rig.h"

#include "game/camera/camera_tuning.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

using namespace follow_rig;
using blender_flag::kAlternate;
using blender_flag::kAutoReturn;
using blender_flag::kEased;

// The tuning globals (angle units) the rig reads.
constexpr u32 kPitchLow = 0x30A568;        // -45 degrees
constexpr u32 kPitchHigh = 0x30A570;       // 75
constexpr u32 kPitchHome = 0x30A578;       // 7
constexpr u32 kHalfTurn = 0x30A580;        // 180
constexpr u32 kRightAngle = 0x30A588;      // 90
constexpr u32 kTenDegrees = 0x30A590;
constexpr u32 kFiftyDegrees = 0x30A598;
constexpr u32 kTurnBase = 0x30A5A0;        // 25
constexpr u32 kTurnSpan = 0x30A5B0;        // 175
constexpr u32 kSlideYawRate = 0x30A5B8;    // 180
constexpr u32 kMechaView = 0x30A5C8;       // 60
constexpr u32 kMechaPitch = 0x30A5D0;      // 40
// The tuning vectors (0x30BB20 + 16 k).
constexpr u32 kOffsetLow = 1;    // (0, 1.5, 0)
constexpr u32 kOffsetHigh = 2;   // (0, 3.5, 0)
constexpr u32 kMechaOffset = 4;  // (0, 11, 0)
constexpr u32 kMechaKind = 5;
constexpr f32 kRestDistance = 8.5f;
constexpr f32 kDeadZone = 0.3f;

s32 Global(u32 address) { return *CameraTuningWord(address); }
// The factor converts seconds to ticks despite its name; follow_hints.cpp uses TimeToTicks for the
// way back. The fraction of a tick goes in FloatToInt.
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
// `k` counts whole vectors of 16 bytes, so kMechaOffset (4) lies 64 bytes in, at 0x30BB60.
Vector4 TuningVector(u32 k) { return GuestPointer<Vector4>(qr::guest::kCameraTuningVectors)[k]; }
void SetFlag(u32* flags, u32 bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }
// Writes both target offsets together, so a view change can't leave one of them from the previous
// view. Passing the same index twice makes the two equal.
void SetBothOffsets(FollowCameraRig* rig, u32 low, u32 high) {
  rig->target.offset_a = TuningVector(low);
  rig->target.offset_b = TuningVector(high);
}

// Fills the kNothing entry at +64, so a call through that slot does nothing.
void EmptyOperation(FollowCameraRig*) {}

}  // namespace

// Builds from the base outward. The table word moves from the pad rig's methods to the follow
// rig's before the parts are built, and the input, part links and tunings come last because they
// write into finished parts.
FollowCameraRig* ConstructFollowCameraRig(FollowCameraRig* rig) {
  ConstructCameraRig(&rig->base);
  rig->base.table = qr::guest::kPadCameraRigMethods;
  ButtonBindings::Construct(&rig->binds, 5, 3);
  rig->base.table = qr::guest::kFollowCameraRigMethods;
  InitCameraPointFollower(&rig->look_follower);
  InitCameraPointFollower(&rig->position_follower);
  FollowCameraTarget::Construct(&rig->target);
  const s32 pitch = Global(kPitchHome);
  ConstructFollowCameraPositioner(&rig->positioner, &pitch, kRestDistance);
  rig->turn_angle = 0;
  // Must be set before the tilts call below, which reads the yaw-return bit and adds kTracking: 4
  // becomes 4 | 8 = 12. Yaw and pitch return stay off in the state word.
  rig->state = kDistanceReturn;
  ButtonBindings* b = &rig->binds;
  // The arguments are action, pad axis and dead zone. Actions 3 and 4 get two axes each, and
  // action 2 gets none. The action numbers are the indexes of `analog` that FollowCameraRigReadPad
  // fills.
  ButtonBindings::AddAxis(b, 0, 2, kDeadZone);  // right stick across
  ButtonBindings::AddAxis(b, 1, 3, kDeadZone);  // right stick up
  ButtonBindings::AddAxis(b, 3, 1, kDeadZone);  // movement stick up
  ButtonBindings::AddAxis(b, 3, 5, kDeadZone);
  ButtonBindings::AddAxis(b, 4, 0, kDeadZone);  // movement stick across
  ButtonBindings::AddAxis(b, 4, 4, kDeadZone);
  // All four buttons feed digital action 0; actions 1 and 2 get no button here.
  const u32 buttons[] = {19, 20, 16, 17};
  for (const u32 button : buttons) ButtonBindings::AddButton(b, 0, button);
  FollowCameraRigClearInput(rig);
  FollowCameraRigRelinkParts(rig);
  FollowCameraRigSetTilts(rig, 1);
  return rig;
}

// Undoes construction in reverse. The table word steps back to the pad rig's before the binds go,
// so it matches what is still built. The parts are embedded in the rig, so they get 2, with bit 0
// clear; the caller's flags reach only the base, which comes last.
void DestroyFollowCameraRig(FollowCameraRig* rig, u32 flags) {
  rig->base.table = qr::guest::kFollowCameraRigMethods;
  DestroyFollowCameraPositioner(&rig->positioner, 2);
  DestroyFollowCameraTarget(&rig->target, 2);
  DestroyCameraPointFollower(&rig->position_follower, 2);
  DestroyCameraPointFollower(&rig->look_follower, 2);
  rig->base.table = qr::guest::kPadCameraRigMethods;
  ButtonBindings::Destroy(&rig->binds, 2);
  DestroyCameraRig(&rig->base, flags);
}

// Both modes reset the blenders' flags, rates and delays; the windows, offsets and turn shares are
// reset only when tracking goes on. Turning it off therefore keeps whatever windows the last view
// or ride left.
void FollowCameraRigSetTilts(FollowCameraRig* rig, u32 on) {
  FollowCameraPositioner* p = &rig->positioner;
  SetFlag(&rig->state, kTracking, on != 0);
  FollowCameraPositionerSetTilts(p, on);
  // Dropping kAlternate on all four blenders takes them off the alternate windows that camera
  // records and the Tumblefray view install, and back to their own low and high.
  p->pitch.flags &= ~kAlternate;
  p->view.flags &= ~kAlternate;
  p->yaw.flags &= ~kAlternate;
  p->distance.flags &= ~kAlternate;
  FollowCameraTargetClearBox(&rig->target);
  // Auto-return is rebuilt from the rig's state word, not kept from the blender, and easing left
  // by a camera record goes. kYawReturn must therefore be right in `state` before this call.
  p->yaw.flags =
      (p->yaw.flags & ~(kAutoReturn | kEased)) | ((rig->state & kYawReturn) != 0 ? kAutoReturn : 0);
  // Tracking turns slowly, 10 degrees against 180, and waits 0.2 seconds before returning instead
  // of 1 second. Pitch is treated likewise: 50 degrees against 90, but with no delay at all.
  p->yaw.rate = on != 0 ? Global(kTenDegrees) : Global(kHalfTurn);
  p->pitch.return_delay = on != 0 ? 0 : Ticks(0.1f);
  p->pitch.rate = on != 0 ? Global(kFiftyDegrees) : Global(kRightAngle);
  p->yaw.return_delay = on != 0 ? Ticks(0.2f) : Ticks(1.0f);
  // Pitch auto-return follows the mode itself, not kPitchReturn, so this replaces what
  // FollowCameraRigRestoreDefaults wrote just before.
  SetFlag(&p->pitch.flags, kAutoReturn, on != 0);
  if (on == 0) return;
  FollowCameraPositionerResetTurnShare(p);
  FollowCameraPositionerResetOwnRate(p);
  p->distance.low = 2.0f;
  p->distance.high = 13.0f;
  // View low and high are the same word, so the window has no width and holds the view at the
  // game's current setting.
  p->view.high = p->view.low = static_cast<s32>(qr::guest::CameraViewWord());
  p->pitch.high = Global(kPitchHigh);
  p->pitch.low = Global(kPitchLow);
  SetBothOffsets(rig, kOffsetLow, kOffsetHigh);
  // Releases the mode bit that the ride views set, so ordinary tracking starts without it.
  p->mode &= ~follow_mode::Bit(16);
}

// Returns the rig to its on-foot tunings. A null agent, or one without a property holder, counts
// as kind 0 and gets the ordinary tunings.
void FollowCameraRigRestoreDefaults(FollowCameraRig* rig, u8* agent) {
  const auto* holder =
      agent != nullptr
          ? GuestPointer<InstancePropsHolderBase>(AgentWord(agent, agent_field::kHolder))
          : nullptr;
  const s32 kind = holder != nullptr ? GetInstanceIntProp(holder, 0) : 0;
  // The mecha view returns early: the auto-return flags, the tracking mode and the ride-state bits
  // stay as they were.
  if (kind == kMechaKind) {
    FollowCameraRigSetMechaView(rig);
    return;
  }
  FollowCameraPositioner* p = &rig->positioner;
  // The distance window is written here as well as in FollowCameraRigSetTilts, because that
  // function leaves it alone when tracking is off.
  p->distance.home = 7.5f;
  p->distance.low = 2.0f;
  p->distance.high = 13.0f;
  p->pitch.home = Global(kPitchHome);
  SetFlag(&p->distance.flags, kAutoReturn, (rig->state & kDistanceReturn) != 0);
  SetFlag(&p->pitch.flags, kAutoReturn, (rig->state & kPitchReturn) != 0);
  SetFlag(&p->yaw.flags, kAutoReturn, (rig->state & kYawReturn) != 0);
  // Reapplies the mode the rig is already in, normalised to 0 or 1. It runs after the flags above
  // and has the last word on yaw and pitch auto-return.
  FollowCameraRigSetTilts(rig, (rig->state & kTracking) != 0 ? 1u : 0u);
  // Forgets the ride state of the last frame: bits 4 to 6 read as 0 until they are written again.
  rig->state &= ~kRideStateMask;
}
QR_RETAIL_PORT(0x00142260,
               FollowCameraRigRestoreDefaults);  // also known as `FollowCameraRig::RestoreDefaults`

// Each window gets equal ends, which pins pitch at 40 degrees, distance at 12 and the view at 60
// degrees. Tracking, rates and flags are not touched.
void FollowCameraRigSetMechaView(FollowCameraRig* rig) {
  FollowCameraPositioner* p = &rig->positioner;
  p->pitch.high = p->pitch.low = Global(kMechaPitch);
  p->distance.low = p->distance.high = 12.0f;
  p->view.high = p->view.low = Global(kMechaView);
  SetBothOffsets(rig, kMechaOffset, kMechaOffset);
}

void FollowCameraRigSetTumblefrayView(FollowCameraRig* rig) {
  FollowCameraPositioner* p = &rig->positioner;
  rig->target.ride_flag = 1;
  // Sets the tracking bit directly instead of going through FollowCameraRigSetTilts, which would
  // also drop the alternate windows and clear mode bit 16. The positioner's own tilts call still
  // has to be made.
  rig->state |= kTracking;
  FollowCameraPositionerSetTilts(p, 1);
  p->pitch.return_delay = 0;
  // The ride's distance goes into the alternate window, pinned at 8, and kAlternate below selects
  // it. The rig's own 2 to 13 window survives for when the flag is dropped.
  p->distance.alternate_low = p->distance.alternate_high = 8.0f;
  p->yaw.rate = Global(kTenDegrees);
  p->pitch.rate = Global(kFiftyDegrees);
  p->yaw.flags |= 0x401u;
  p->pitch.flags |= kAutoReturn;
  p->mode |= follow_mode::Bit(16);
  p->distance.flags |= kAlternate;
  p->yaw.return_delay = Ticks(0.2f);
  FollowCameraPositionerResetTurnShare(p);
}

// Unlike the Tumblefray view, this overwrites the blenders' own windows. Clearing a flag won't
// bring the old ones back; FollowCameraRigSetTilts with tracking on, or the defaults, must write
// them again.
void FollowCameraRigSetScuffglideView(FollowCameraRig* rig) {
  FollowCameraPositioner* p = &rig->positioner;
  rig->target.ride_flag = 0;
  rig->state |= kTracking;
  FollowCameraPositionerSetTilts(p, 1);
  p->yaw.return_delay = 0;
  p->pitch.return_delay = 0;
  p->follow_rate = 25.0f;
  p->orientation_blend = 0.3f;
  p->yaw.rate = Global(kSlideYawRate);
  p->pitch.rate = Global(kFiftyDegrees);
  p->yaw.flags |= 0x401u;
  p->pitch.flags |= kAutoReturn;
  p->mode |= follow_mode::Bit(16);
  p->distance.low = p->distance.high = 2.3f;
  // Both offsets become one unit straight up, so the camera aims low, close to the ride.
  const Vector4 offset{0.0f, 1.0f, 0.0f, 1.0f};
  rig->target.offset_a = rig->target.offset_b = offset;
  // A full turn is 65536 units, so 20 degrees is 3640.9, cut to 3640; pitch low gets the same
  // value and pins the angle. The 80 degrees of the view come out as 14563 in the same way.
  p->pitch.high = 3640;  // 20 degrees
  p->view.low = p->view.high = 14563;  // 80 degrees
  p->pitch.low = 3640;
}

// The factor is the speed over 50 (so that 50 gives the whole span under the game's rounding);
// above 50 it falls to 0.02 x the 200-degree turn in radians (the turn itself, not its truncated
// angle word, which would come out a unit short).
void FollowCameraRigTumblefrayYaw(FollowCameraRig* rig, f32 speed) {
  const f32 top = gm::Bits(0x405F66F3u);  // 200 degrees: 3.4906585 radians
  // Speed 25 gives 0.5 and a rate of 25 + 87.5 = 112.5 degrees; speed 50 gives 25 + 175 = 200.
  // Above 50 the factor is about 0.0698, for a rate near 37.2 degrees whatever the speed.
  const f32 factor = speed <= 50.0f ? speed / 50.0f : 0.02f * top;
  rig->positioner.yaw.rate =
      Global(kTurnBase) + FloatToInt(static_cast<f32>(Global(kTurnSpan)) * factor);
  rig->positioner.yaw.return_delay = Ticks(0.2f);
}

void FollowCameraRigTumblefrayFrame(FollowCameraRig* rig, u8* agent, f32 speed) {
  FollowCameraRigTumblefrayYaw(rig, speed);
  const u8* ride = GuestPointer<u8>(AgentWord(agent, agent_field::kRide));
  // Height above 0.8, read from the ride record; on foot it counts as 0, which takes the branch
  // that drops the alternate distance.
  const f32 h = ride != nullptr ? AgentFloat(ride, 236) - 0.8f : 0.0f;
  DistanceBlender& d = rig->positioner.distance;
  if (h > 0.0f) {
    d.flags |= kAlternate;
    // The box and the distance grow with the height: a reading of 1.8 gives h = 1, a box 3 units
    // up and a distance of 9. Just above the threshold the distance starts from 8, the value
    // FollowCameraRigSetTumblefrayView pins.
    const Vector4 box{0.0f, h + 2.0f, 0.0f, 1.0f};
    FollowCameraTargetSetBox(&rig->target, &box, &box);
    d.alternate_high = d.alternate_low = h + 8.0f;
  } else {
    d.flags &= ~kAlternate;
  }
  // Set again on each call because FollowCameraTakeCamera rewrites this bit from the camera
  // record's flag 22.
  rig->positioner.mode |= follow_mode::Bit(16);
}

void FollowCameraRigScuffglideFrame(FollowCameraRig* rig) {
  rig->positioner.mode |= follow_mode::Bit(16);
}

// Changes just the ride flag and one mode bit; windows, rates and delays carry over from the view
// before.
void FollowCameraRigSetHoverboardView(FollowCameraRig* rig) {
  rig->target.ride_flag = 1;
  rig->positioner.mode |= follow_mode::Bit(16);
}

// The base works through these four pointers, and they point into the rig itself. They hold only
// while the rig stays at its address, so a rig that is moved or copied needs this call again.
void FollowCameraRigRelinkParts(FollowCameraRig* rig) {
  rig->base.look_follower = &rig->look_follower;
  rig->base.position_follower = &rig->position_follower;
  rig->base.target = reinterpret_cast<CameraTarget*>(&rig->target);
  rig->base.positioner = &rig->positioner.base;
}

// Clears the values read from the pad, but not the look and moving bits of `state`.
void FollowCameraRigClearInput(FollowCameraRig* rig) {
  for (f32& v : rig->digital) v = 0.0f;
  for (f32& v : rig->analog) v = 0.0f;
  for (u32& w : rig->words_74) w = 0;
}

void FollowCameraRigLookStick(FollowCameraRig* rig, f32* x, f32* y) {
  *x = rig->analog[0];
  *y = rig->analog[1];
}

// Needs the binds made at construction. Index 2 is read like the others although construction
// binds no axis to it.
void FollowCameraRigReadPad(FollowCameraRig* rig, const GamePad* pad) {
  for (u32 k = 0; k < 5; ++k) rig->analog[k] = ButtonBindings::AxisValue(&rig->binds, pad, k);
  rig->digital[1] = ButtonBindings::Pressure(&rig->binds, pad, 1);
  rig->digital[0] = ButtonBindings::Pressure(&rig->binds, pad, 0);
  rig->digital[2] = ButtonBindings::Pressure(&rig->binds, pad, 2);
}

// The flags are rewritten even if the rig already follows `object`, so calling it again with the
// same object still makes the camera re-aim.
void FollowCameraRig::SetTarget(FollowCameraRig* rig, InstanceContext* object) {
  FollowCameraTarget* t = &rig->target;
  t->changed = 0;
  t->flags = (t->flags & ~target_flag::kUpdated) | target_flag::kNoHeightSmoothing |
             target_flag::kChangeLater;
  FollowCameraTargetFollow(t, object);
  FollowCameraPositioner* p = &rig->positioner;
  p->base.follower_allowed = 0;
  p->mode |= follow_mode::kKeepHeight;
  // With kPlaced cleared, the positioner no longer counts as placed for the old subject.
  p->state = (p->state & ~follow_state::kPlaced) | (1u << 6);
}
QR_RETAIL_PORT(0x00143368, FollowCameraRig::SetTarget);

void FollowCameraTargetFollow(FollowCameraTarget* t, InstanceContext* object) {
  // A reference whose object is gone resolves to null. If `object` is null too, the stale
  // reference must still be released, so the early return also asks that `subject` itself be null.
  if (static_cast<InstanceContext*>(HolderTarget(&t->subject)) == object &&
      (object != nullptr || t->subject == nullptr)) {
    return;
  }
  RemoveReference(&t->subject);
  // Reached only when the subject really changes, so the release above can't take the last count
  // of the object being referenced here.
  t->subject = object != nullptr ? AddReference(object) : nullptr;
}

// Relinking goes through the class table and comes first, so the base's pointers are right before
// the parts are reset.
void FollowCameraRig::Restart(FollowCameraRig* rig) {
  CallClassTableAt(rig, kRigTableWord, rig_slot::kRelinkParts);
  ResetFollowCameraTarget(&rig->target);
  ResetFollowCameraPositioner(&rig->positioner);
  // The followers are seeded last, from the look point and position as the resets leave them.
  // Seeded earlier, they would start from the old points and drift across to the new ones.
  rig->look_follower.point = rig->target.look_at;
  rig->position_follower.point = rig->positioner.base.position;
}
QR_RETAIL_PORT(0x0015E4A8, FollowCameraRig::Restart);


namespace {
// The follow rig shares start, update, relocate and view with the pad rig and adds its own
// destructor, relinking and the entries from +48 on.
const ClassTableSlot kFollowCameraRigSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyFollowCameraRig),
    QR_SLOT_METHOD(rig_slot::kStart, 0, &CameraRigStart),
    QR_SLOT_METHOD(rig_slot::kUpdate, 0, &CameraRigUpdate),
    QR_SLOT_METHOD(rig_slot::kRelocate, 0, &CameraRigRelocate),
    QR_SLOT_METHOD(rig_slot::kGetView, 0, &CameraRigGetView),
    QR_SLOT_METHOD(follow_rig_slot::kRestoreDefaults, 0, &FollowCameraRigRestoreDefaults),
    QR_SLOT_METHOD(rig_slot::kRelinkParts, 0, &FollowCameraRigRelinkParts),
    QR_SLOT_METHOD(follow_rig_slot::kNothing, 0, &EmptyOperation),
    QR_SLOT_METHOD(follow_rig_slot::kReadPad, 0, &FollowCameraRigReadPad),
    QR_SLOT_METHOD(follow_rig_slot::kFrame, 0, &FollowCameraRigFrame),
    // The look controller reads the camera's look input through the active rig's entry at +88.
    QR_SLOT_METHOD(follow_rig_slot::kLookStick, 0, &FollowCameraRigLookStick),
};
// The pad rig's table: the base operations the rig's construction and destruction pass through.
const ClassTableSlot kPadCameraRigSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraRig),
    QR_SLOT_METHOD(rig_slot::kStart, 0, &CameraRigStart),
    QR_SLOT_METHOD(rig_slot::kUpdate, 0, &CameraRigUpdate),
    QR_SLOT_METHOD(rig_slot::kRelocate, 0, &CameraRigRelocate),
    QR_SLOT_METHOD(rig_slot::kGetView, 0, &CameraRigGetView),
};
}  // namespace
QR_CLASS_TABLE(FollowCameraRig, qr::guest::kFollowCameraRigMethods, kFollowCameraRigSlots);
// This table holds just the destructor and the generic steps. The entries special to the follow
// rig can't be called while the table word points here, during construction and destruction.
QR_CLASS_TABLE(PadCameraRig, qr::guest::kPadCameraRigMethods, kPadCameraRigSlots);
