/*
 * Runs the parts of a camera rig through a frame and moves them when the camera passes through a
 * chunk link. CameraRigUpdate works in a fixed order: the target finds the look point, its
 * follower eases it, the positioner places the camera from the target, and the second follower
 * eases that position. CameraRigGetView then reads the result from the positioner. The camera node
 * in `subject` may supply a record whose settings steer both followers, unless kNoHints is set.
 * The CameraRig functions are the base behaviour, while the Rig functions dispatch through the
 * class table and so reach a derived rig's versions.
 */
#include "game/camera/camera_rig.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/camera_shake.h"
#include "game/camera/main_camera.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

using namespace rig_flag;

// Null has two causes, no subject or a subject without a record, and the followers treat them
// alike.
const MainCamera* HintOf(const CameraRig* rig) {
  return rig->subject != nullptr ? rig->subject->camera : nullptr;
}

// Step 3-4 of Update: the look follower.
void FollowLook(CameraRig* rig, const TimeClock* clock) {
  CameraTarget* t = rig->target;
  CameraPointFollower* f = rig->look_follower;
  // Without smoothing, or when the target reports no change, the follower is snapped rather than
  // advanced, and its mode and rate are left alone.
  if ((rig->flags & kSmoothing) == 0 || t->changed == 0) {
    if (f != nullptr) FollowerSnap(f, &t->orientation, &t->look_at);
    return;
  }
  if (f == nullptr) return;
  // The advance comes before the mode and rate are chosen, so a hint that appears this frame
  // shapes the easing from the next advance on.
  FollowerAdvance(f, clock, &t->orientation, &t->look_at);
  if ((rig->flags & kNoHints) != 0) {
    FollowerResetMode(f);
    return;
  }
  const MainCamera* hint = HintOf(rig);
  FollowerSetMode(f,
                  hint != nullptr ? GuestPointer<CameraSubtypeBase>(hint->look_subtype) : nullptr);
  // A subtype and a rate are separate hints: the record may give a mode yet leave this bit clear,
  // and then FollowerResetMode runs after FollowerSetMode.
  if (hint != nullptr && (hint->camera_flags & kRecordLookRate) != 0) {
    FollowerSetRate(f, hint->values[3]);
  } else {
    FollowerResetMode(f);
  }
}

// Steps 8-9 of Update: the position follower.
void FollowPosition(CameraRig* rig, const TimeClock* clock) {
  CameraPositioner* p = rig->positioner;
  CameraPointFollower* f = rig->position_follower;
  if ((rig->flags & kSmoothing) == 0 || p->follower_allowed == 0) {
    if (f != nullptr) FollowerSnap(f, &p->orientation, &p->position);
    return;
  }
  if (f == nullptr) return;
  // Unlike the hint settings below, the lock is settled before the advance and so applies to this
  // frame. A locked follower also skips the reset.
  if (p->rate_locked != 0) {
    FollowerSetLocked(f, 1);
  } else {
    FollowerSetLocked(f, 0);
    FollowerResetMode(f);
  }
  FollowerAdvance(f, clock, &p->orientation, &p->position);
  // Nothing needs resetting here for an unlocked follower, since that was done before the advance.
  if ((rig->flags & kNoHints) != 0) return;
  const MainCamera* hint = HintOf(rig);
  if (hint == nullptr) {
    FollowerSetMode(f, nullptr);
    FollowerResetMode(f);
    return;
  }
  FollowerSetMode(f, GuestPointer<CameraSubtypeBase>(hint->position_subtype));
  if ((hint->camera_flags & kRecordPositionRate) != 0) {
    FollowerSetRate(f, hint->values[2]);
  } else {
    FollowerResetMode(f);
  }
}

// Destroys and frees an owned part through its class table (destructor +8 at `table_word`).
void DropPart(CameraRig* rig, u32 owner_bit, u32* part, u32 table_word) {
  // A part the rig does not own is merely forgotten. The owner bit survives the drop, so a new
  // part stored in the same field counts as owned too. `table_word` is needed because followers,
  // targets and positioners keep their table at different offsets.
  if ((rig->flags & owner_bit) != 0 && *part != 0) {
    CallClassTableAt(GuestPointer<void>(*part), table_word, kDestructorSlot, 3u);
  }
  *part = 0;
}

// Lets DropPart treat the differently typed part fields alike; this relies on pointers being 32
// bits wide, as the layout asserts require.
u32* Word(void* field) { return static_cast<u32*>(field); }

}  // namespace

CameraRig* ConstructCameraRig(CameraRig* rig) {
  rig->flags = 0;
  rig->subject = nullptr;
  rig->look_follower = rig->position_follower = nullptr;
  rig->target = nullptr;
  rig->positioner = nullptr;
  rig->table = qr::guest::kCameraRigMethods;
  return rig;
}

void CameraRigDropTargetFollower(CameraRig* rig) {
  DropPart(rig, kOwnsLookFollower, Word(&rig->look_follower), kFollowerTableWord);
}
void CameraRigDropCameraFollower(CameraRig* rig) {
  DropPart(rig, kOwnsPositionFollower, Word(&rig->position_follower), kFollowerTableWord);
}
void CameraRigDropTarget(CameraRig* rig) {
  DropPart(rig, kOwnsTarget, Word(&rig->target), kTargetTableWord);
}

void DestroyCameraRig(CameraRig* rig, u32 flags) {
  // The base table goes in first, so a call through the rig's table during teardown cannot reach a
  // derived rig's functions.
  rig->table = qr::guest::kCameraRigMethods;
  CameraRigDropTargetFollower(rig);
  CameraRigDropCameraFollower(rig);
  CameraRigDropTarget(rig);
  DropPart(rig, kOwnsPositioner, Word(&rig->positioner), kPositionerTableWord);
  if ((flags & 1u) != 0) MemoryDeallocate2_(rig);
}

void CameraRigStart(CameraRig* rig, InstanceContext* camera) {
  // The target starts first because the positioner's start is given it. Snapping each follower
  // right after its part starts keeps the first frames from easing in from an earlier place.
  if (CameraTarget* t = rig->target) {
    TargetStart(t);
    if (rig->look_follower != nullptr)
      FollowerSnap(rig->look_follower, &t->orientation, &t->look_at);
  }
  CameraPositioner* p = rig->positioner;
  if (p == nullptr) return;
  PositionerStart(p, camera, rig->target);
  if (rig->position_follower != nullptr)
    FollowerSnap(rig->position_follower, &p->orientation, &p->position);
}

void CameraRigUpdate(CameraRig* rig, const TimeClock* clock) {
  // Stays 0 when there is no target or hints are off; in the second case PositionerAdjust is
  // skipped as well, so the value goes unused.
  f32 measure = 0.0f;
  if (CameraTarget* t = rig->target) {
    TargetUpdate(t, clock);
    if ((rig->flags & kNoHints) == 0) measure = TargetSetCameraNode(t, rig->subject);
    FollowLook(rig, clock);
  }
  CameraPositioner* p = rig->positioner;
  if (p == nullptr) return;
  // The adjustment precedes the update so that the positioner computes this frame's place with the
  // subject's settings already applied. FollowPosition must come last, as it eases what the update
  // produced, and it relies on the null test above.
  if ((rig->flags & kNoHints) == 0) PositionerAdjust(p, rig->subject, rig->target, measure);
  PositionerUpdate(p, clock, rig->target);
  FollowPosition(rig, clock);
}

bool CameraRigRelocate(CameraRig* rig, u32 argument, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  bool result = true;
  if (rig->look_follower != nullptr)
    result = FollowerRelocate(rig->look_follower, argument, link) && result;
  if (rig->position_follower != nullptr) {
    result = FollowerRelocate(rig->position_follower, argument, link) && result;
  }
  if (rig->target != nullptr) result = TargetRelocate(rig->target, argument, link) && result;
  if (rig->positioner != nullptr)
    result = PositionerRelocate(rig->positioner, argument, link) && result;
  return result;
}

s32 CameraRigGetView(CameraRig* rig, const Matrix4x4* matrix, Vector4* orientation,
                     Vector4* position) {
  const CameraPositioner* p = rig->positioner;
  const s32 field_of_view = p != nullptr ? p->field_of_view : kDefaultFieldOfView;
  if (p != nullptr) {
    *orientation = p->orientation;
    *position = p->position;
  } else {
    // Without a positioner the camera's current matrix is the view, with elements 12 to 15 as its
    // position.
    GetRotationVec_(orientation, matrix);
    *position = Vector4{matrix->m[12], matrix->m[13], matrix->m[14], matrix->m[15]};
  }
  if (rig->target != nullptr) {
    // Stepping the shake is a side effect of asking for the view, so a second call in one frame
    // would advance the shake twice.
    StepCameraShake(TheCameraShake());
    // When the orientation is held, the last stored one replaces the output and is stored back
    // unchanged; otherwise the fresh one becomes the value to hold later. A rig without a target
    // neither reads nor updates it.
    if (p == nullptr || PositionerHoldsOrientation(rig->positioner))
      *orientation = rig->held_orientation;
    rig->held_orientation = *orientation;
  }
  return field_of_view;
}

void RigStart(CameraRig* rig, InstanceContext* camera) {
  CallClassTableAt(rig, kRigTableWord, rig_slot::kStart, camera);
}
void RigUpdate(CameraRig* rig, const TimeClock* clock) {
  CallClassTableAt(rig, kRigTableWord, rig_slot::kUpdate, clock);
}
bool RigRelocate(CameraRig* rig, u32 argument, LinkView* link) {
  return CallClassTableAt(rig, kRigTableWord, rig_slot::kRelocate, argument, link);
}
s32 RigGetView(CameraRig* rig, const Matrix4x4* matrix, Vector4* orientation, Vector4* position) {
  return CallClassTableAt(rig, kRigTableWord, rig_slot::kGetView, matrix, orientation, position);
}
void RigDestroy(CameraRig* rig, u32 flags) {
  CallClassTableAt(rig, kRigTableWord, kDestructorSlot, flags);
}

CameraPositioner* ConstructCameraPositioner(CameraPositioner* p) {
  p->spare = 0;
  // Read from a guest word, not from kDefaultFieldOfView, which CameraRigGetView uses only when no
  // positioner exists.
  p->field_of_view = static_cast<s32>(qr::guest::CameraViewWord());
  p->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  p->position = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  p->follower_allowed = 1;
  p->table = qr::guest::kCameraPositionerMethods;
  return p;
}

void DestroyCameraPositioner(CameraPositioner* p, u32 flags) {
  p->table = qr::guest::kCameraPositionerMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(p);
}

void TurnThroughLink(LinkView* link, Vector4* orientation) {
  Matrix4x4 turned, rotation = link->transform;
  // Translation is cleared in both matrices so the product is a pure rotation; otherwise the
  // link's offset would mix into the matrix that is turned back into a quaternion.
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  Rotate_(&turned, orientation);
  turned.m[12] = turned.m[13] = turned.m[14] = 0.0f;
  turned.m[15] = 1.0f;
  MultiplyMatByMat(&turned, &rotation);
  GetRotationVec_(orientation, &turned);
}

bool CameraPositionerRelocate(CameraPositioner* p, u32, LinkView* link) {
  // Repeats the test in CameraRigRelocate, so a direct call through the positioner's table obeys
  // the same rule.
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  TurnThroughLink(link, &p->orientation);
  TransformVectorThroughLink(link, &p->position, 1);
  return true;
}

bool CameraTargetRelocate(CameraTarget* t, u32, LinkView* link) {
  // No link test here: reached through CameraRigRelocate, the link has already passed it.
  TurnThroughLink(link, &t->orientation);
  TransformVectorThroughLink(link, &t->look_at, 1);
  return true;
}

f32 CameraTargetNoMeasure(CameraTarget*, CameraNode*) { return 0.0f; }

namespace {
const ClassTableSlot kCameraRigSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraRig),
    QR_SLOT_METHOD(rig_slot::kStart, 0, &CameraRigStart),
    QR_SLOT_METHOD(rig_slot::kUpdate, 0, &CameraRigUpdate),
    QR_SLOT_METHOD(rig_slot::kRelocate, 0, &CameraRigRelocate),
    QR_SLOT_METHOD(rig_slot::kGetView, 0, &CameraRigGetView),
};
// The base supplies only these two; Start, Update, Adjust and HoldsOrientation get no entry from
// this table.
const ClassTableSlot kCameraPositionerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraPositioner),
    QR_SLOT_METHOD(positioner_slot::kRelocate, 0, &CameraPositionerRelocate),
};
}  // namespace
QR_CLASS_TABLE(CameraRig, qr::guest::kCameraRigMethods, kCameraRigSlots);
QR_CLASS_TABLE(CameraPositioner, qr::guest::kCameraPositionerMethods, kCameraPositionerSlots);

QR_RETAIL_PORT(0x0027B830, CameraRigDropTargetFollower);
QR_RETAIL_PORT(0x0027B888, CameraRigDropCameraFollower);
QR_RETAIL_PORT(0x0027B8E0, CameraRigDropTarget);
