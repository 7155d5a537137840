/*
 * Keeps the point a camera looks at while it follows a subject, easing its height and blending
 * when the governing camera record changes. FollowCameraTargetSetCameraNode chooses the record,
 * FollowCameraTargetTakeCamera turns it into an aim and flag bits, and UpdateFollowCameraTarget
 * spends those bits to produce look_at. The two sides meet in the flags word, record_aim and the
 * saved blend start values. A record's subtype is asked with the subject_aim already stored, so it
 * sees the one left by the latest update or reset. ResetFollowCameraTarget puts all this into a
 * known state, and construction ends with it.
 */
#include "game/camera/camera_target.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/camera_rig.h"
#include "game/camera/camera_subtypes.h"
#include "game/camera/rig_parts.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/world/chunk_link.h"
#include "game/platform/ports.h"

namespace {

using namespace target_flag;

constexpr f32 kNoOffsetHeight = 5e-5f;
// Compared with a squared distance, so it stands for about 3.87 units.
constexpr f32 kCloseSquared = 15.0f;
constexpr f32 kRisePerSecond = 5.0f;
// Applied with AND: its zero bits are the ones that get cleared.
constexpr u32 kChangeClears = 0xFFE84DE0u;   // bits 0-4, 9, 12, 13, 15-18 and 20
constexpr u32 kChangeSets = 0x18000u;        // bits 15 and 16
constexpr u32 kCameraOptionTakeOver = 1u << 2;

constexpr Vector4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
// Same numbers as kOrigin, but used as a rotation that turns nothing rather than as a point.
constexpr Vector4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

bool Bit(u32 word, u32 bit) { return ((word >> bit) & 1u) != 0; }
// One bit carried to another position with all others 0, ready to be ORed in: bit 28 moved to 18
// gives 0x40000 or 0.
u32 Moved(u32 word, u32 from, u32 to) { return ((word >> from) & 1u) << to; }

// A missing subject and a subject without a place both give null, and callers treat them alike.
ObjectPlace* SubjectPlace(const FollowCameraTarget* t) {
  auto* subject = static_cast<InstanceContext*>(HolderTarget(&t->subject));
  return subject != nullptr ? subject->place : nullptr;
}

// A node's record; a node whose camera record was refused has none.
const MainCamera* RecordOf(const CameraNode* node) {
  return node != nullptr ? node->camera : nullptr;
}
// No record reads as flags 0, hence bit 5 clear, which ChangeNode takes as permission to blend.
u32 FlagsOf(const MainCamera* r) { return r != nullptr ? r->camera_flags : 0u; }

Vector4 Row3(const Matrix4x4& m) { return Vector4{m.m[12], m.m[13], m.m[14], m.m[15]}; }

void AddTurnedOffset(FollowCameraTarget* t, bool turned) {
  Vector4 o = t->offset;
  // Only the local copy is turned; t->offset stays in the subject's own axes for the next height
  // computation.
  if (turned) FUN_00187528(&t->orientation, &t->offset, &o, 0);
  t->subject_aim.x += o.x;
  t->subject_aim.y += o.y;
  t->subject_aim.z += o.z;
}

// The blend share after e of `ticks` ticks, in seconds as the clock converts them.
f32 BlendShare(s32 e, s32 ticks) {
  // Callers test e < ticks first, which keeps a blend of 0 ticks from dividing by zero. 15 of 60
  // ticks gives 0.25.
  const f32 k = qr::guest::TimeToTicks();
  return (k * static_cast<f32>(e)) / (k * static_cast<f32>(ticks));
}

// `v` holds the destination on entry and the blended value on return. w is left alone, so callers
// set it themselves.
void Blend(Vector4* v, const Vector4& from, f32 s) {
  v->x = from.x + s * (v->x - from.x);
  v->y = from.y + s * (v->y - from.y);
  v->z = from.z + s * (v->z - from.z);
}

bool SameXyz(const Vector4& a, const Vector4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Freezes the present mixed offsets as the blend's start. Without a record the blend lasts 0 ticks
// and is over at the next update.
void SaveTransition(FollowCameraTarget* t, const MainCamera* r) {
  t->from_b = t->mix_b;
  t->transition_from = t->look_at;
  t->from_a = t->mix_a;
  t->blend_ticks = FloatToInt((r != nullptr ? r->blend_seconds : 0.0f) * qr::guest::TicksToTime());
}

// Step 5 of Update: the blends a requested transition starts.
void StartTransition(FollowCameraTarget* t, const TimeClock* clock, const Vector4& previous) {
  t->blend_start = clock->time;
  u32 v = t->flags | kPointBlend;
  const f32 dx = t->record_aim.x - previous.x, dy = t->record_aim.y - previous.y,
            dz = t->record_aim.z - previous.z;
  // A near aim is not blended unless kBlendWhenClose asks for it: a gap of (3, 2, 1) is 14 squared
  // and adds no point blend, while (4, 0, 0) is 16 and does.
  if ((t->flags & kBlendWhenClose) == 0 && dx * dx + dy * dy + dz * dz < kCloseSquared)
    v = t->flags;
  const bool overrides = (v & kOverrideOffsets) != 0;
  const Vector4& a = overrides ? t->override_a : t->offset_a;
  const Vector4& b = overrides ? t->override_b : t->offset_b;
  // Exact comparison: if the offsets already equal their destination, there is nothing to blend
  // and they count as reached.
  t->flags = v | (SameXyz(t->mix_a, a) && SameXyz(t->mix_b, b) ? kOffsetsReached : kOffsetBlend);
}

void BlendOffsets(FollowCameraTarget* t, const TimeClock* clock) {
  const bool overrides = (t->flags & kOverrideOffsets) != 0;
  // The destination is loaded first, then pulled back toward the saved start while the blend runs.
  // When it ends, these values simply stand.
  t->mix_a = overrides ? t->override_a : t->offset_a;
  t->mix_b = overrides ? t->override_b : t->offset_b;
  if ((t->flags & kOffsetBlend) == 0) return;
  const s32 e = clock->time - t->blend_start;
  if (e < t->blend_ticks) {
    t->mix_a.w = t->mix_b.w = 1.0f;
    const f32 s = BlendShare(e, t->blend_ticks);
    Blend(&t->mix_a, t->from_a, s);
    Blend(&t->mix_b, t->from_b, s);
  } else {
    t->flags = (t->flags & ~kOffsetBlend) | kOffsetsReached;
  }
}

void Output(FollowCameraTarget* t, const TimeClock* clock, const Vector4& previous) {
  if ((t->flags & kPointBlend) == 0) {
    // Without a point blend the aim is taken directly: the record's while one is followed,
    // otherwise the subject's.
    t->look_at = (t->flags & kFollowRecord) != 0 ? t->record_aim : t->subject_aim;
    return;
  }
  const s32 e = clock->time - t->blend_start;
  if (e < t->blend_ticks) {
    f32 f = BlendShare(e, t->blend_ticks);
    // The cube makes a slow start: half the time covers an eighth.
    if ((t->flags & kCurveMask) == 0x80u) f = f * f * f;
    t->look_at = t->record_aim;
    // `previous` is the last update's look_at, not the blend's starting point, so each share
    // applies to the gap still left. From 10 away, shares of 0.1 and 0.2 leave 9 and then 7.2,
    // faster than a straight blend.
    Blend(&t->look_at, previous, f);
    t->look_at.w = 1.0f;
    return;
  }
  // kPointBlend is not cleared when the time is up, so later updates keep arriving here and take
  // the record's aim whole.
  t->look_at = t->record_aim;
  if (t->camera_node == nullptr) t->subject_aim = t->record_aim;
}

}  // namespace

f32 CameraTargetHeight(f32 h, f32 ys, f32 y, f32 floor, f32 rise) {
  if (h < floor) {
    // Below the floor, a subject standing higher than its offset lifts h at once; otherwise h
    // climbs by `rise` at most and stops at the floor.
    if (y > kNoOffsetHeight && h < ys - y) return ys - y;
    const f32 raised = h + rise;
    return raised < floor ? raised : floor;
  }
  const f32 top = ys + 0.1f;
  if (top < floor) return floor;
  // With practically no offset height the band has no width, so h goes straight to the subject's
  // height.
  if (h < top - y) return y < kNoOffsetHeight ? ys : top - y;
  if (top < h) return top;
  return h;
}

CameraTarget* ConstructCameraTargetBase(CameraTarget* target) {
  target->group_pull = 0.0f;
  target->orientation = kIdentity;
  target->look_at = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  target->look_at.w = 1.0f;
  target->ride_flag = 0;
  target->changed = 1;
  // A derived constructor replaces this table afterwards.
  target->table = qr::guest::kCameraTargetMethods;
  return target;
}

FollowCameraTarget* FollowCameraTarget::Construct(FollowCameraTarget* t) {
  ConstructCameraTargetBase(reinterpret_cast<CameraTarget*>(t));
  t->table = qr::guest::kFollowCameraTargetMethods;
  // Must precede the reset, which looks the subject up. The offsets below must precede it too,
  // since it averages them. With no subject yet, the reset takes its branch without a place.
  t->subject = nullptr;
  ConstructMainCamera(&t->own_record);
  t->ride_flag = 0;
  t->offset_a = t->offset_b = t->from_a = t->from_b = kOrigin;
  ResetFollowCameraTarget(t);
  return t;
}
QR_RETAIL_PORT(0x00277700, FollowCameraTarget::Construct);

void DestroyFollowCameraTarget(FollowCameraTarget* t, u32 flags) {
  t->table = qr::guest::kFollowCameraTargetMethods;
  DestroyMainCamera(&t->own_record, 2);
  // The counted reference is given up before the memory can be freed, and the pointer is nulled so
  // it cannot be dropped twice.
  RemoveReference(&t->subject);
  t->subject = nullptr;
  t->table = qr::guest::kCameraTargetMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(t);
}

void FollowCameraTargetObjectPoint(FollowCameraTarget* t, const ObjectPlace* place, Vector4* out) {
  const Vector4 p = Row3(place->matrix);
  *out = p;
  const CameraNode* node = t->camera_node;
  if (node == nullptr || (t->flags & kGroupPull) == 0) return;
  const u32 n = TriggerTargetCount(node->trigger.word);
  // The count comes from a packed word, so it is checked against the room of the targets array
  // before the loop indexes it.
  if (n == 0 || n > kTriggerNodeTargetRoom) return;
  Vector4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < n; ++i) {
    ObjectPlace* q = node->trigger.targets[i]->place;
    RotateAndTranslate(q);
    sum.x += q->position.x;
    sum.y += q->position.y;
    sum.z += q->position.z;
  }
  const f32 k = 1.0f / static_cast<f32>(n);
  // From the object toward the group's average position, scaled by the weight. With the average 10
  // away and a weight of 0.5 the pull is 5: a reach of 4 cuts it to 4 and sets group_pull to 1, a
  // reach of 10 leaves it and sets 0.5.
  Vector4 v{(sum.x * k - p.x) * t->group_weight, (sum.y * k - p.y) * t->group_weight,
            (sum.z * k - p.z) * t->group_weight, 0.0f};
  const f32 length = gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (t->group_reach < length) {
    const f32 s = t->group_reach / length;
    v.x *= s;
    v.y *= s;
    v.z *= s;
    t->group_pull = 1.0f;
  } else {
    // A reach of 0 with no pull is no pull (rather than 0/0).
    t->group_pull = length == 0.0f ? 0.0f : length / t->group_reach;
  }
  out->x += v.x;
  out->y += v.y;
  out->z += v.z;
}

void ResetFollowCameraTarget(FollowCameraTarget* t) {
  t->offset = t->offset_a;
  // Flags and node are cleared before FollowCameraTargetObjectPoint runs, so a reset takes the
  // object's plain position without any group pull.
  t->flags = 0;
  t->offset_mix = 0.5f;
  t->tracked_matrix = 0;
  t->camera_node = nullptr;
  t->offset.x = (t->offset_a.x + t->offset_b.x) * 0.5f;
  t->offset.y = (t->offset_a.y + t->offset_b.y) * 0.5f;
  t->offset.z = (t->offset_a.z + t->offset_b.z) * 0.5f;
  f32 floor = 0.0f;
  if (ObjectPlace* place = SubjectPlace(t)) {
    RotateAndTranslate(place);
    FollowCameraTargetObjectPoint(t, place, &t->look_at);
    GetRotationVec_(&t->orientation, &place->matrix);
    t->frame_orientation = t->orientation;
    t->frame_point = t->look_at;
    // With a rise of 0, a height below the old floor is not eased up toward it. The result then
    // becomes the new floor.
    const f32 h =
        CameraTargetHeight(place->matrix.m[13], t->look_at.y, t->offset.y, t->floor_height, 0.0f);
    t->smooth_height = h;
    t->subject_aim = Vector4{t->look_at.x, h, t->look_at.z, 1.0f};
    AddTurnedOffset(t, true);
    floor = h;
  } else {
    t->orientation = kIdentity;
    t->smooth_height = 0.0f;
    t->look_at = t->subject_aim = kOrigin;
    t->group_pull = 0.0f;
  }
  t->flags = 0x1C000u;
  t->floor_height = floor;
  t->own_record.camera_flags = 16;
  t->changed = 1;
  t->previous_node = nullptr;
  t->mix_a = t->mix_b = t->record_aim = kOrigin;
}

void UpdateFollowCameraTarget(FollowCameraTarget* t, const TimeClock* clock) {
  // Saved before look_at is overwritten below; both StartTransition and Output measure from it.
  const Vector4 previous = t->look_at;
  ObjectPlace* place = SubjectPlace(t);
  if (place == nullptr) {
    t->orientation = kIdentity;
    t->look_at = t->subject_aim = kOrigin;
    t->group_pull = 0.0f;
    return;
  }
  // A change put off by ChangeNode is announced here, and only when an earlier update has finished
  // with kUpdated still set.
  if ((t->flags & (kChangeLater | kUpdated)) == (kChangeLater | kUpdated)) {
    t->changed = 1;
    t->flags &= ~kChangeLater;
  }
  // A tracked matrix replaces the subject's place as the source of point and rotation, and rules
  // out a group pull.
  if (t->tracked_matrix != 0) {
    const auto* m = GuestPointer<const Matrix4x4>(t->tracked_matrix);
    GetRotationVec_(&t->frame_orientation, m);
    t->frame_point = Row3(*m);
    t->group_pull = 0.0f;
  } else {
    RotateAndTranslate(place);
    FollowCameraTargetObjectPoint(t, place, &t->frame_point);
    GetRotationVec_(&t->frame_orientation, &place->matrix);
  }
  t->orientation = t->frame_orientation;
  t->look_at = t->frame_point;
  // Starts only when kTransition is the sole bit set among the four masked. It has to run before
  // BlendOffsets, which overwrites the old mix_a and mix_b that StartTransition compares.
  if ((t->flags & 0x11006u) == kTransition) StartTransition(t, clock, previous);
  BlendOffsets(t, clock);
  t->offset.x = t->mix_a.x + t->offset_mix * (t->mix_b.x - t->mix_a.x);
  t->offset.y = t->mix_a.y + t->offset_mix * (t->mix_b.y - t->mix_a.y);
  t->offset.z = t->mix_a.z + t->offset_mix * (t->mix_b.z - t->mix_a.z);
  t->offset.w = 1.0f;
  if ((t->flags & kNoHeightSmoothing) != 0) {
    t->subject_aim = t->frame_point;
  } else {
    // The tick count becomes seconds, so the climb does not depend on the step length: 0.02 s
    // allows 0.1.
    const f32 rise = kRisePerSecond * (static_cast<f32>(clock->delta) * qr::guest::TimeToTicks());
    t->smooth_height =
        CameraTargetHeight(t->smooth_height, t->look_at.y, t->offset.y, t->floor_height, rise);
    t->subject_aim = Vector4{t->look_at.x, t->smooth_height, t->look_at.z, 1.0f};
  }
  // An offset from a record that left it unturned stays unturned until the offset blend has
  // arrived, so its axes do not switch in mid-blend.
  const bool unturned = (t->flags & kOffsetUnturned) != 0 ||
                        (t->flags & (kOffsetsReached | kPreviousUnturned)) == kPreviousUnturned;
  AddTurnedOffset(t, !unturned);
  // With no subtype to supply an aim, the record's aim is the subject's. It has to be set before
  // Output reads it.
  if ((t->flags & kNoSubtype) != 0) t->record_aim = t->subject_aim;
  Output(t, clock, previous);
  t->flags |= kUpdated;
}

f32 FollowCameraTargetTakeCamera(FollowCameraTarget* t, const MainCamera* r) {
  const u32 cf = r->camera_flags;
  // The mask clears bits 3, 4 and 18, which are then refilled from the record's bits 8, 9 and 28.
  t->flags = (t->flags & 0xFFFBFFE7u) | Moved(cf, 8, 3) | Moved(cf, 9, 4) | Moved(cf, 28, 18);
  f32 result = 0.0f;
  if (r->look_subtype != 0) {
    result = CallClassTableAt(GuestPointer<void>(r->look_subtype), kSubtypeTableWord,
                              kSubtypeAtSlot, &t->subject_aim, t, &t->record_aim);
  } else {
    t->flags |= kNoSubtype;
  }
  if ((t->flags & kOverrideOffsets) != 0) {
    t->override_a = r->offset_a;
    t->override_b = r->offset_b;
  }
  // Bit 5 of the record means a cut. Otherwise the start values are saved only while no transition
  // is pending, so repeated calls do not keep moving the blend's start. kTransition must therefore
  // be set after this test.
  if (!Bit(cf, 5) && (t->flags & kTransition) == 0) {
    SaveTransition(t, r);
    t->flags = (t->flags & ~(kOffsetsReached | kBlendWhenClose)) | Moved(cf, 25, 17);
  }
  t->flags =
      (t->flags & ~(kFollowRecord | kTransition)) | kFollowRecord | (Bit(cf, 5) ? 0u : kTransition);
  if ((t->flags & kGroupPull) != 0) {
    t->group_weight = r->group_weight;
    t->group_reach = r->group_reach;
  }
  return result;
}

namespace {

// SetCameraNode's step 4: the node changed.
f32 ChangeNode(FollowCameraTarget* t, CameraNode* node, CameraNode* previous) {
  const u32 old = t->flags;
  t->changed = 1;
  const u32 f = t->flags & kChangeClears;
  t->flags = f | kChangeSets;
  if (node == nullptr) {
    const MainCamera* rp = RecordOf(previous);
    const u32 cf = FlagsOf(rp);
    u32 g;
    // Leaving for no node: the record being left decides between a cut and a blend, and supplies
    // the blend time.
    if (Bit(cf, 5)) {
      g = f | 0x18200u;
    } else {
      SaveTransition(t, rp);
      g = f | 0x8200u | Moved(cf, 25, 17);
    }
    g |= kFollowRecord | (Bit(cf, 5) ? 0u : kTransition);
    t->flags = (g & ~kPreviousUnturned) | Moved(cf, 28, 19);
    return 0.0f;
  }
  u32 later = 0;
  // A blocked change or a cutting record withholds `changed` for now; kChangeLater lets an update
  // raise it.
  if ((old & kBlockChange) != 0 || Bit(FlagsOf(RecordOf(node)), 5)) {
    t->changed = 0;
    later = kChangeLater;
  }
  // This mask spares bits 13 and 16, which kChangeClears removes, because it is applied after the
  // two ORs.
  t->flags = (f | kOffsetsReached | later) & 0xFFE16DE0u;
  if (previous != nullptr)
    t->flags = (t->flags & ~kPreviousUnturned) | Moved(FlagsOf(RecordOf(previous)), 28, 19);
  return -1.0f;  // go on to apply the node's record
}

}  // namespace

f32 FollowCameraTargetSetCameraNode(FollowCameraTarget* t, CameraNode* node) {
  CameraNode* previous = t->previous_node;
  const MainCamera* record = RecordOf(node);
  // Such a record resets the target's own record and flags before the choice below is made.
  if (record != nullptr && (record->camera_options & kCameraOptionTakeOver) != 0) {
    t->own_record.camera_flags = 16;
    t->changed = 1;
    t->flags = (t->flags & kChangeClears) | kChangeSets;
  }
  f32 result = 0.0f;
  if ((t->flags & kOwnRecord) != 0) {
    result = FollowCameraTargetTakeCamera(t, &t->own_record);
  } else if (node == previous || ChangeNode(t, node, previous) < 0.0f) {
    // A node whose record was refused applies nothing.
    if (record != nullptr) result = FollowCameraTargetTakeCamera(t, record);
  }
  // previous_node trails camera_node by one call, so a new node counts as changed on two calls in
  // a row before the comparison above finds it equal.
  t->previous_node = t->camera_node;
  t->camera_node = node;
  // The block covers this one call.
  t->flags &= ~kBlockChange;
  return result;
}

void FollowCameraTargetEaseHeight(FollowCameraTarget* t, const Vector4* point, Vector4* out,
                                  f32 dt) {
  // The same easing as in the update, for a point and time step given by the caller. It advances
  // the shared smooth_height but leaves look_at and subject_aim alone.
  t->smooth_height = CameraTargetHeight(t->smooth_height, point->y, t->offset.y, t->floor_height,
                                        kRisePerSecond * dt);
  *out = Vector4{point->x, t->smooth_height, point->z, 1.0f};
}

bool FollowCameraTargetRelocate(FollowCameraTarget* t, u32, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return false;
  // The two heights are single numbers, so each is carried through the link as a point on the y
  // axis and only its new y is kept.
  Vector4 floor{0.0f, t->floor_height, 0.0f, 1.0f}, smooth{0.0f, t->smooth_height, 0.0f, 1.0f};
  TransformVectorThroughLink(link, &floor, 1);
  TransformVectorThroughLink(link, &smooth, 1);
  t->floor_height = floor.y;
  t->smooth_height = smooth.y;
  TransformVectorThroughLink(link, &t->record_aim, 1);
  TurnThroughLink(link, &t->orientation);
  TransformVectorThroughLink(link, &t->look_at, 1);
  return true;
}

void FUN_0027c980(FollowCameraTarget* t) {
  t->changed = 1;
  // Clears the same bits as kChangeClears, except that bit 20 survives.
  t->flags = (t->flags & 0xFFF84DE0u) | kChangeSets;
}
QR_RETAIL_PORT(0x0027C980, FUN_0027c980);

// Takes effect at the next update. While the flag is set, FollowCameraTargetTakeCamera overwrites
// both vectors with the record's offsets.
void FollowCameraTargetSetBox(FollowCameraTarget* t, const Vector4* a, const Vector4* b) {
  t->override_a = *a;
  t->override_b = *b;
  t->flags |= kOverrideOffsets;
}

// The override vectors keep their values; the next update simply reads offset_a and offset_b
// again.
void FollowCameraTargetClearBox(FollowCameraTarget* t) { t->flags &= ~kOverrideOffsets; }

void DestroyCameraTarget(CameraTarget* target, u32 flags) {
  target->table = qr::guest::kCameraTargetMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(target);
}

namespace {
const ClassTableSlot kFollowCameraTargetSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyFollowCameraTarget),
    QR_SLOT_METHOD(target_slot::kStart, 0, &ResetFollowCameraTarget),
    QR_SLOT_METHOD(target_slot::kUpdate, 0, &UpdateFollowCameraTarget),
    QR_SLOT_METHOD(target_slot::kSetCameraNode, 0, &FollowCameraTargetSetCameraNode),
    QR_SLOT_METHOD(target_slot::kRelocate, 0, &FollowCameraTargetRelocate),
};
// The base target: the measure 0 and Relocate (Start and Update are every derived target's own).
const ClassTableSlot kCameraTargetSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyCameraTarget),
    QR_SLOT_METHOD(target_slot::kSetCameraNode, 0, &CameraTargetNoMeasure),
    QR_SLOT_METHOD(target_slot::kRelocate, 0, &CameraTargetRelocate)};
}  // namespace
QR_CLASS_TABLE(FollowCameraTarget, qr::guest::kFollowCameraTargetMethods, kFollowCameraTargetSlots);
QR_CLASS_TABLE(CameraTarget, qr::guest::kCameraTargetMethods, kCameraTargetSlots);
