/*
 * Sets up and changes joint entries, hooks a joint-motion part to an animator, resets and destroys
 * the look controller, and turns angles and adds gravity by limited steps. A swing entry is built
 * in one call that starts from the defaults, while the leg, tilt and scale setters write a few
 * fields and rely on an entry that already has its defaults. The driven joint stored in an entry
 * is later the key by which the part starts and stops listening. The look controller's
 * registration byte survives its reset and decides whether the destructor must unlink it.
 */
#include "game/character/part_operations.h"

#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/character/look_joints.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"

namespace {

constexpr u32 kGravityOn = 0x2;
constexpr u32 kOnGround = 0x4;
constexpr u8 kLinkCarriesEntries = 0x4;

// The w is forced to 1 whatever the stored vector holds, so callers get a position rather than a
// direction.
Vector4 Origin() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}

// The look controller's own class (no retail table is known for it): operation 1 its destructor,
// 2 and 3 joining and leaving the animation as a listener of its look joints, 4 the joint
// operation the joint transforms call for each of them.
const OwnClassEntry kLookControllerTable[5] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(kDestructorSlot, &FUN_0015eb68),
    QR_OWN_SLOT_METHOD(joint_listener_slot::kListen, &FUN_0015ebd8),
    QR_OWN_SLOT_METHOD(joint_listener_slot::kStopListening, &FUN_0015ecc0),
    QR_OWN_SLOT_METHOD(joint_controller_slot::kJoint, &FUN_001480b8)};

}  // namespace

u32 LookControllerTable() { return GuestAddress(kLookControllerTable); }

// Source and driven start at -1, which stands for no joint. The slots, components and seven values
// are not written here, so they hold whatever the memory held until the swing setup fills them.
JointEntry* FUN_0015f528(JointEntry* e) {
  e->sample = e->steps[0] = e->steps[1] = Origin();
  e->rotation[0] = e->rotation[1] = e->rotation[2] = 0;
  e->direction = Vector4{0.0f, 1.0f, 0.0f, 1.0f};  // the module's up vector
  e->kind = 0;
  e->speed = 0.0f;
  e->source = e->driven = -1;
  e->sampled = 0;
  return e;
}
JointEntry* FUN_0015f550(JointEntry* e) { return FUN_0015f528(e); }

// The defaults must come first: run later, they would put source and driven back to -1 and the
// kind back to 0.
JointEntry* FUN_0015f610_n32(JointEntry* e, s32 source, s32 driven, s32 first_slot, s32 second_slot,
                             s32 first_component, s32 second_component, f32 v0, f32 v1, f32 v2,
                             f32 v3, f32 v4, f32 v5, f32 v6) {
  FUN_0015f528(e);
  e->speed = 0.0f;
  e->slots[1] = second_slot;
  e->slots[0] = first_slot;
  const f32 values[7] = {v0, v1, v2, v3, v4, v5, v6};
  memcpy(e->values, values, sizeof(values));
  e->driven = driven;
  e->source = source;
  e->kind = 1;
  e->components[1] = second_component;
  e->components[0] = first_component;
  return e;
}
// Writes just the joint and the kind, so the vectors, rotation and speed must already have been
// set by a constructor.
JointEntry* FUN_0015f798(JointEntry* e, s32 joint) {
  e->driven = joint;
  e->kind = 2;
  return e;
}
JointEntry* FUN_0015f7a8_n32(JointEntry* e, s32 joint, f32 speed) {
  e->driven = joint;
  e->kind = 3;
  e->speed = speed;
  return e;
}
JointEntry* FUN_0015f7c0(JointEntry* e, s32 joint) {
  e->driven = joint;
  e->kind = 4;
  return e;
}
// The sample, rotation and direction stay; just the two step vectors go back to the origin.
JointEntry* FUN_0015f860(JointEntry* e) {
  e->steps[0] = e->steps[1] = Origin();
  return e;
}
// The four vectors go through the same link together, so that they stay in one space. The rotation
// words and joint numbers are left alone.
s32 FUN_0015f8d0(JointEntry* e, u32, LinkView* link) {
  if ((reinterpret_cast<const u8*>(link)[2] & kLinkCarriesEntries) == 0) return 0;
  TransformVectorThroughLink(link, &e->sample, 1);
  TransformVectorThroughLink(link, &e->steps[0], 0);
  TransformVectorThroughLink(link, &e->steps[1], 0);
  TransformVectorThroughLink(link, &e->direction, 0);
  return 1;
}

// The part itself is the listener for each entry, not the entry. The low byte is what counts: an
// entry still at -1 is passed as joint 255.
void FUN_0015f370(JointMotionPart* p, u32 animator) {
  for (s32 i = 0; i < p->count; ++i) {
    AddJointController(GuestPointer<OgiAnimator>(animator),
                       static_cast<u32>(p->entries[i].driven) & 0xFFu, GuestAddress(p));
  }
}
// The joints are read from the entries again here, so count and driven must be the same as when
// listening began; otherwise the calls name other joints and the old ones stay registered.
void FUN_0015f3f0(JointMotionPart* p, u32 animator) {
  for (s32 i = 0; i < p->count; ++i) {
    RemoveJointController(GuestPointer<OgiAnimator>(animator),
                          static_cast<u32>(p->entries[i].driven) & 0xFFu, GuestAddress(p));
  }
}

// Table, owner and registration byte are not touched, so a controller that is listening can be
// reset and its destructor will still unregister it.
void FUN_00147380(LookController* l) {
  l->raised_yaw = l->raised_pitch = 0.0f;
  l->point = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  l->point.w = 1.0f;
  l->pitch = l->yaw = 0.0f;
  l->raised = 0;
  l->has_target = 0;
  l->inputs[0] = l->inputs[1] = 0.0f;
  l->pitch_speed = l->yaw_speed = 0.0f;
  memset(l->joints, 0, sizeof(l->joints));
  l->fixed = 0;
  l->head = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

// The own table is put back for the unlinking and the base table set after it, as a C++ destructor
// does on its way down to its base. The owner is read just when registered, so it must outlive the
// registration.
void FUN_0015eb68(LookController* l, u32 flags) {
  l->table = LookControllerTable();
  if (l->registered != 0) NotifyAnimatorUnlinked(GuestAddress(l), l->owner->common.base.owner);
  l->table = qr::guest::kJointHookMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(l);
}

// With x = 0.5 the limit is 0.8 radians: a difference of 2.0 is closed in steps of 0.8, 0.8 and
// 0.4, apart from rounding. x must not be negative, or the two clamps cross and the angle is moved
// by the limit whatever the difference.
void FUN_00147448_n32(s32* current, const s32* target, f32 x) {
  const f32 limit = Exact(1.6f) * x;
  for (u32 i = 0; i < 3; ++i) {
    // Subtracting as unsigned lets an overflow wrap instead of being undefined; the cast back to
    // signed gives the direction of the turn.
    f32 d = static_cast<f32>(
                static_cast<s32>(static_cast<u32>(target[i]) - static_cast<u32>(current[i]))) *
            gm::kUnitsToRadians;
    if (d < -limit) d = -limit;
    if (d > limit) d = limit;
    current[i] = static_cast<s32>(static_cast<u32>(current[i]) +
                                  static_cast<u32>(FloatToInt(d * gm::kRadiansToUnits)));
  }
}

void FUN_00140830_n32(PlayableCharacterContext* agent, f32 dt) {
  const auto* body =
      reinterpret_cast<const InstanceCreationHelperPlayableCharacter*>(agent->common.base.helper);
  // Both bits are tested at once: state 0x2 goes on, while 0x0, 0x4 and 0x6 return.
  if ((body->state & (kGravityOn | kOnGround)) != kGravityOn) return;
  // The word holds the bits of a float, so it is reinterpreted, not converted as a number.
  const f32 h = __builtin_bit_cast(f32, body->reserved) * dt;
  const Vector4& g = *GuestPointer<const Vector4>(qr::guest::kObjectDownVector);
  agent->velocity.x += h * g.x;
  agent->velocity.y += h * g.y;
  agent->velocity.z += h * g.z;
}

f32 FUN_0013f910(const PlayableCharacterContext* agent) { return agent->height_offset; }

QR_RETAIL_PORT(0x0015F528, FUN_0015f528);
QR_RETAIL_PORT(0x0015F550, FUN_0015f550);
QR_RETAIL_PORT(0x0015F610, FUN_0015f610_n32);
QR_RETAIL_PORT(0x0015F798, FUN_0015f798);
QR_RETAIL_PORT(0x0015F7A8, FUN_0015f7a8_n32);
QR_RETAIL_PORT(0x0015F7C0, FUN_0015f7c0);
QR_RETAIL_PORT(0x0015F860, FUN_0015f860);
QR_RETAIL_PORT(0x0015F8D0, FUN_0015f8d0);
QR_RETAIL_PORT(0x0015F370, FUN_0015f370);
QR_RETAIL_PORT(0x0015F3F0, FUN_0015f3f0);
QR_RETAIL_PORT(0x00147380, FUN_00147380);
QR_RETAIL_PORT(0x0015EB68, FUN_0015eb68);
QR_RETAIL_PORT(0x00147448, FUN_00147448_n32);
QR_RETAIL_PORT(0x00140830, FUN_00140830_n32);
QR_RETAIL_PORT(0x0013F910, FUN_0013f910);
