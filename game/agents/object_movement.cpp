/*
 * Moves an object node's collider once per call and then closes the frame's contact state.
 * FUN_00230e58 is the entry: it runs FUN_0024bca0 on the collider record, recomputes the node's
 * box centre and folds the contact bits into the control word. FUN_0024bca0 either adds force to a
 * dynamic body or integrates the mover's velocity into the instance's place. The motion has to
 * come first, because it reads contact bits that the entry clears afterwards.
 */
#include "game/agents/object_movement.h"

#include "game/agents/agent_body.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_information.h"

namespace {

// ObjectRigidBody flags (+140).
constexpr u32 kKindShift = 8;                 // bits 8-9 the motion kind
constexpr u32 kFullVelocityKind = 2;
constexpr u32 kDamped = 0x2000;
constexpr u32 kSlowsOnImpact = 0x4000;
constexpr u32 kKinematic = 0x100 | 0x200 | 0x1000000;
constexpr u32 kContactBits = 0x80000 | 0x100000;
constexpr u32 kFrameContactBits = kContactBits | 0x200000;
constexpr u32 kReleaseAtRest = 0x400000;
constexpr u32 kFullVelocity = 0x1000000;
constexpr u32 kStopWhenStill = 0x2000000;
// Control word (+144).
constexpr u32 kPushShift = 11;                // bits 11-14 frames since the last push, up to 15
constexpr u32 kPushMask = 0xFu << kPushShift;
constexpr u32 kHadContact = 0x1000000;
constexpr u32 kFrameBits = 0x2 | 0x20 | kHadContact;
constexpr u32 kForceVolumesByte = 93;         // of the queued motion record: bit 6
// Object node flags (+136).
constexpr u32 kNodeMovedByCollider = 0x10;
constexpr u32 kNodeHoldsActivity = 0x800000;
constexpr u32 kContextAttached = 0x40;
// Compared with a squared length, so the limit is a speed of about 0.032.
constexpr gm::FloatConstant kStillSpeed{0x3A83126Fu};  // 0.001, squared
constexpr gm::FloatConstant kStillMove{0x3851B717u};   // 5e-5

f32& GravityScale(ObjectRigidBody* r) { return r->tuning[3]; }  // +164
f32& Damping(ObjectRigidBody* r) { return r->tuning[4]; }       // +168
f32& SlowDown(ObjectRigidBody* r) { return r->tuning[12]; }     // +200

f32 SpeedSquared(const Mover* m) { return gm::LengthSquared3(&m->velocity); }

}  // namespace

void FUN_0024bca0(ObjectRigidBody* r, TimeClock* clock, Vector4* out) {
  auto* n = GuestPointer<InstanceNodeType0>(r->owner_node);
  n->prototype.flags |= kNodeMovedByCollider;
  auto* body = GuestPointer<DynamicBody>(r->dynamic_body);
  // A dynamic body that is not frozen leaves through this branch without its mover being
  // integrated; a missing or frozen one falls through to the kinematic path.
  if (body != nullptr && (body->rigid.flags & kBodyFrozen) == 0) {
    if ((clock->flags & kClockRunning) == 0) return;
    const u32 queued = n->queued_motion;
    if (queued != 0 && (*GuestPointer<u8>(queued + kForceVolumesByte) & 0x40) != 0) FUN_002480c0(r);
    // Multiplying by the mass makes the fall independent of it: scale 2 and mass 3 lower the force
    // by 6, an acceleration of 2.
    if ((r->flags_f & kBodyGravity) != 0)
      body->rigid.frame_force.y = body->rigid.frame_force.y - GravityScale(r) * body->rigid.mass;
    return;
  }
  if ((r->flags_f & kKinematic) == 0) return;
  u32 pushed = (r->flags_g & kPushMask) >> kPushShift;
  // The count stops at 15, the most its four bits hold, so it cannot spill into the next bit.
  if (pushed < 15) pushed += 1;
  r->flags_g = (r->flags_g & ~kPushMask) | pushed << kPushShift;
  Mover* mover = n->mover;
  if (mover == nullptr) return;
  // Stopping takes a full push count plus either a contact or near stillness.
  if ((r->flags_f & kStopWhenStill) != 0 && pushed == 15 &&
      ((r->flags_f & kContactBits) != 0 || SpeedSquared(mover) < kStillSpeed)) {
    if (out != nullptr) *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    r->flags_f &= ~(kFullVelocity | kStopWhenStill);
    return;
  }
  const u32 last = n->prototype.base.stamp;
  // A stamp of 0 means no elapsed time, so nothing moves. The unsigned subtraction survives a
  // clock wrap: time 5 after stamp 0xFFFFFFFE gives 7.
  const f32 t = last == 0
                    ? 0.0f
                    : qr::guest::TimeToTicks() *
                          static_cast<f32>(static_cast<s32>(static_cast<u32>(clock->time) - last));
  mover->previous_velocity = mover->velocity;
  if ((r->flags_f & kBodyGravity) == 0) return;
  Vector4& v = mover->velocity;
  v.y = v.y - t * GravityScale(r);
  if ((r->flags_f & kDamped) != 0) {
    const f32 k = 1.0f - Damping(r);
    v.x = v.x * k, v.y = v.y * k, v.z = v.z * k;
  }
  if ((r->flags_f & kSlowsOnImpact) != 0 && (r->flags_f & kContactBits) != 0 &&
      SlowDown(r) > 0.0f) {
    if (SlowDown(r) > 1.0f) SlowDown(r) = 1.0f;
    const f32 k = 1.0f - SlowDown(r);
    v.x = v.x * k, v.y = v.y * k, v.z = v.z * k;
  }
  // The impact value is spent here whether or not it was used, so one hit cannot brake later
  // steps.
  SlowDown(r) = 0.0f;
  const bool limited = (r->flags_f & kColliderModeMask) != 0;
  const f32 most = n->radius;
  Vector4 d;
  if (((r->flags_f >> kKindShift) & 3u) == kFullVelocityKind || (r->flags_f & kFullVelocity) != 0) {
    d = Vector4{t * v.x, t * v.y, t * v.z, 1.0f};
    const f32 l = physics::Length3(d);
    // The step is limited to the node's radius, not the velocity: radius 2 and length 5 give
    // factor 0.4 and keep the direction.
    if (limited && most < l) {
      const f32 k = most / l;
      d.x = d.x * k, d.y = d.y * k, d.z = d.z * k;
    }
  } else {
    d = Vector4{0.0f, t * v.y, 0.0f, 1.0f};
    if (limited && most < gm::Abs(d.y)) d.y = d.y * (most / gm::Abs(d.y));
  }
  InstanceContext* c = n->prototype.base.owner;
  if ((gm::Abs(d.x) > kStillMove || gm::Abs(d.y) > kStillMove || gm::Abs(d.z) > kStillMove) &&
      c != nullptr && c->place != nullptr) {
    ObjectPlace* place = c->place;
    // When the matrix holds the newer translation it is copied first, or the step would be added
    // to an old position. Clearing the bit afterwards keeps the next step from overwriting the
    // result.
    if ((place->flags & kPlaceTranslationNewer) != 0) {
      place->position = Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14],
                                place->matrix.m[15]};
    }
    place->position.x = place->position.x + d.x;
    place->position.y = place->position.y + d.y;
    place->position.z = place->position.z + d.z;
    place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
    CreateContextRef(c);
  }
  if (out != nullptr) *out = Vector4{d.x, d.y, d.z, v.w};
}

void FUN_0023df20(InstanceNodeType0* node) {
  ObjectRigidBody* r = node->rigid_body;
  if (r == nullptr || (r->flags_f & 0x100000) == 0) return;
  if (node->mover != nullptr && SpeedSquared(node->mover) < kStillSpeed) ClearCollisionBody(node);
}

void FUN_00230e58(InstanceNodeType0* node, TimeClock* clock) {
  ObjectRigidBody* r = node->rigid_body;
  InstanceContext* c = node->prototype.base.owner;
  if (r != nullptr) {
    if ((r->flags_f & (kDamped | kBodyGravity | kFullVelocity)) != 0 && c != nullptr &&
        (c->flags & kContextAttached) == 0) {
      FUN_0024bca0(r, clock, nullptr);
      r = node->rigid_body;
    }
    if (c != nullptr) {
      const BoundingBox* box = WorldBox(&c->collision);
      Vector4& centre = node->prototype.box_centre;
      centre.x = box->min.x + (box->max.x - box->min.x) * 0.5f;
      centre.y = box->min.y + (box->max.y - box->min.y) * 0.5f;
      centre.z = box->min.z + (box->max.z - box->min.z) * 0.5f;
      centre.w = box->max.w;
    }
    if (r != nullptr) {
      // The old flags are kept because the contact bits are cleared before they are summed up.
      // kHadContact is itself one of kFrameBits, so it has to be set after that clear.
      const u32 old = r->flags_f;
      r->flags_f &= ~kFrameContactBits;
      r->flags_g &= ~kFrameBits;
      if ((old & kContactBits) != 0) r->flags_g |= kHadContact;
      if ((r->flags_f & kReleaseAtRest) != 0) FUN_0023df20(node);
    }
  }
  if ((node->prototype.flags & kNodeHoldsActivity) == 0) {
    const u32 countdown = node->sense_word & 0xFFu;
    // Testing for 0 first keeps the subtraction from borrowing out of the low byte: 0x0103 becomes
    // 0x0102, and 0x0100 stays.
    if (countdown > 0) node->sense_word = (node->sense_word & ~0xFFu) | (countdown - 1u);
  }
}

QR_RETAIL_PORT(0x00230E58, FUN_00230e58);
QR_RETAIL_PORT(0x0024BCA0, FUN_0024bca0);
QR_RETAIL_PORT(0x0023DF20, FUN_0023df20);
