// The object rigid body's small operations: leaving the chunk's lists, destruction, the physics
// reset, stopping the body, the tuning values, the saved space and the step clamp, and the two
// pushes by contact mode (object_rigid_body.h). Game fiber only.
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/contact_list.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/body_register.h"
#include "game/world/collision_information.h"

namespace {

using physics::OwnerOf;
using physics::ContextOf;
using physics::BodyOf;

// This bit is tested in flags_g, while the five kFlag bits below belong to flags_f.
constexpr u32 kControlSuspended = 1u << 10;
constexpr u32 kFlagRestitution = 1u << 15;
constexpr u32 kFlagDamping = 1u << 13;
constexpr u32 kFlagDrag = 1u << 30;
constexpr u32 kFlagFriction = 1u << 14;
constexpr u32 kFlagSavedSpace = 1u << 26;

// The offset counts bytes from the start of the record, so the tuning array at +152 is reached by
// position: 180 is tuning[7], since (180 - 152) / 4 = 7.
f32& Field(ObjectRigidBody* r, u32 offset) { return *GuestPointer<f32>(GuestAddress(r) + offset); }

Mover* MoverOf(const ObjectRigidBody* r) {
  InstanceNodeType0* node = OwnerOf(r);
  return node != nullptr ? node->mover : nullptr;
}

// Removal goes through the register the record is listed in (its +216), which the register checks
// by index: a record whose instance has since crossed into another chunk still leaves the list
// that holds it, and is never freed while listed.
void LeaveFirst(ObjectRigidBody* r) {
  if (r->first_index != kBodyNotInFirst && r->register_ != nullptr)
    BodyRegisterRemoveFirst(r->register_, r);
}
void LeaveSecond(ObjectRigidBody* r) {
  if (r->second_index != kBodyNotInSecond && r->register_ != nullptr)
    BodyRegisterRemoveSecond(r->register_, r);
}

u32 ContactMode(const ObjectRigidBody* r) { return r->flags_f & kBodyModeMask; }
bool MoverMode(u32 m) { return (m >= 1 && m <= 5) || m == 8; }
// Modes 0, 6, 7 and 12 to 15 satisfy neither this test nor MoverMode, which is how both pushes
// come to ignore them.
bool BodyMode(u32 m) { return m >= 9 && m <= 11; }

// A world point in the instance's frame: the rigid inverse of its up-to-date matrix applied to all
// four words.
Vector4 InInstanceFrame(InstanceContext* c, const Vector4* point) {
  // The matrix must be refreshed before it is copied. The inversion works on the copy, so the
  // place keeps its forward matrix.
  RotateAndTranslate(c->place);
  Matrix4x4 inverse = c->place->matrix;
  VuInvertRigidInPlace(&inverse);
  Vector4 local;
  MultiplyMatrixByVector(&inverse, point, &local);
  return local;
}

}  // namespace

void FUN_00254428(ObjectRigidBody* r) {
  // Whether there is a list to leave is decided by first_index and register_, not by the mode
  // bits, so a record that is in no list still gets its mode cleared.
  LeaveFirst(r);
  r->flags_f &= ~(kBodyModeMask | kBodyInContactList);
}

void FUN_002544f8(ObjectRigidBody* r) {
  if (r->contact_list != 0) {
    // Zeroing the address afterwards makes a repeated call skip the release, and a later reader
    // sees that the record has no list.
    FUN_00292f70(GuestPointer<ContactList>(r->contact_list), 3);
    r->contact_list = 0;
  }
  LeaveSecond(r);
  r->flags_f &= ~kColliderModeMask;
}

void FUN_00254030(ObjectRigidBody* r, u32 flags) {
  // All three calls read the record, so they come before the deallocation. Both mode fields are
  // already 0 when FUN_002545c8 runs. With bit 0 of the argument clear, the storage stays with the
  // caller.
  FUN_002544f8(r);
  FUN_00254428(r);
  FUN_002545c8(r);
  if ((flags & 1u) != 0) MemoryDeallocate_(r);
}

void ResetBody(ObjectRigidBody* r) {
  // A second call returns here without touching the lists. Unlike FUN_002544f8, this function
  // leaves contact_list and both mode fields as they are, so they survive the suspension.
  if ((r->flags_g & kControlSuspended) != 0) return;
  LeaveFirst(r);
  r->flags_g |= kControlSuspended;
  r->flags_f &= ~kBodyInContactList;
  LeaveSecond(r);
}

void FUN_002541b8(ObjectRigidBody* r) {
  if (DynamicBody* body = BodyOf(r)) FUN_00291bf0(&body->rigid);
}

void FUN_002542a0_n32(ObjectRigidBody* r, f32 value) {
  // The record takes the value even when there is no body, and the flag marks it as set. The three
  // setters below work the same way; InitObjectRigidBody clears all four flags again.
  Field(r, 180) = value;
  r->flags_f |= kFlagRestitution;
  if (DynamicBody* body = BodyOf(r)) SetColliderTuning1(body, value);
}

void FUN_002542e0_n32(ObjectRigidBody* r, f32 value) {
  Field(r, 168) = value;
  r->flags_f |= kFlagDamping;
  if (DynamicBody* body = BodyOf(r)) body->damping = value;
}

void FUN_00254310_n32(ObjectRigidBody* r, f32 value) {
  Field(r, 172) = value;
  r->flags_f |= kFlagDrag;
  if (DynamicBody* body = BodyOf(r)) body->drag = value;
}

void FUN_00254340_n32(ObjectRigidBody* r, f32 value) {
  Field(r, 176) = value;
  r->flags_f |= kFlagFriction;
  if (DynamicBody* body = BodyOf(r)) FUN_00292390_n32(body, value);
}

void FUN_00254380_n32(ObjectRigidBody* r, f32 value) {
  // Nothing is kept in the record here, so without a body the value is dropped. One value serves
  // as both parameters.
  if (DynamicBody* body = BodyOf(r)) FUN_00292398_n32(body, value, value);
}

void FUN_002543a8_n32(ObjectRigidBody* r, f32 mass) {
  DynamicBody* body = BodyOf(r);
  InstanceContext* c = ContextOf(r);
  if (body == nullptr || c == nullptr) return;
  // The box is passed as full side lengths, not half extents: an x range of -1 to 1 gives 2.
  const BoundingBox& box = *LocalBox(&c->collision);
  FUN_00289e88_n32(&body->rigid, mass, box.max.x - box.min.x, box.max.y - box.min.y,
                   box.max.z - box.min.z);
}

void FUN_002549b8_n32(ObjectRigidBody* r, f32 value) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  // A missing node or context skips only the saved place; the two fields and the flag are written
  // regardless.
  if (node != nullptr && c != nullptr) SaveSpaceRecord(node, c->place);
  Field(r, 192) = 0.0f;
  Field(r, 196) = value;
  r->flags_f |= kFlagSavedSpace;
}

void SaveSpaceRecord(InstanceNodeType0* node, const ObjectPlace* place) {
  // The node keeps one block for its lifetime here: the first save allocates it and later saves
  // overwrite it. A refused allocation leaves saved_place null, so the next call tries again.
  if (node->saved_place == nullptr) {
    auto* copy = static_cast<ObjectPlace*>(QR_ALLOCATE(sizeof(ObjectPlace), "SaveSpaceRecord"));
    if (copy == nullptr) return;
    node->saved_place = copy;
    AssignObjectPlace(copy, place);
    return;
  }
  CopyObjectPlace(node->saved_place, place);
}

void HoldRigidBodyMove(ObjectRigidBody* r, Vector4* v) {
  InstanceNodeType0* node = OwnerOf(r);
  if (node == nullptr) return;
  const f32 length = gm::Sqrt(gm::LengthSquared3(v));
  const f32 radius = node->radius;
  // Only a longer vector is scaled, so with a radius of 0 or more a zero vector never reaches the
  // division. With radius 2, (3, 0, 4) has length 5 and k 0.4, giving (1.2, 0, 1.6); w is
  // untouched.
  if (radius < length) {
    const f32 k = radius / length;
    v->x *= k;
    v->y *= k;
    v->z *= k;
  }
}

void PushRigidBody(ObjectRigidBody* r, const Vector4* change, const Vector4* point) {
  const u32 m = ContactMode(r);
  if (MoverMode(m)) {
    // The point plays no part in these modes, since the change goes straight to the velocity.
    // Without a mover the push is dropped and does not fall through to the body.
    if (Mover* mover = MoverOf(r)) {
      mover->velocity.x += change->x;
      mover->velocity.y += change->y;
      mover->velocity.z += change->z;
    }
    return;
  }
  DynamicBody* body = BodyOf(r);
  InstanceContext* c = ContextOf(r);
  if (!BodyMode(m) || body == nullptr || c == nullptr) return;
  const Vector4 local = InInstanceFrame(c, point);
  FUN_0028a518(&body->rigid, change, &local);
}

void PushAtPoint(ObjectRigidBody* r, const Vector4* force, const Vector4* point) {
  const u32 m = ContactMode(r);
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  if (MoverMode(m)) {
    Mover* mover = MoverOf(r);
    if (mover == nullptr || c == nullptr) return;
    // The node needs no null check of its own: ContextOf goes through the same owner node, so a
    // non-null context implies one.
    const u32 last = node->prototype.base.stamp;
    f32 t = 0.0f;
    // A stamp of 0 leaves t at 0, so the additions below change nothing. Otherwise a stamp of 100
    // and a clock time of 130 give 30 x TimeToTicks(), and a force of 10 over a t of 0.5 adds 5.
    if (last != 0) {
      const TimeClock* clock = GetContextClock(c);
      t = qr::guest::TimeToTicks() * static_cast<f32>(clock->time - static_cast<s32>(last));
    }
    mover->velocity.x += force->x * t;
    mover->velocity.y += force->y * t;
    mover->velocity.z += force->z * t;
    return;
  }
  DynamicBody* body = BodyOf(r);
  if (!BodyMode(m) || body == nullptr || c == nullptr) return;
  const Vector4 local = InInstanceFrame(c, point);
  FUN_00292108(&body->rigid, force, &local);
}

QR_RETAIL_PORT(0x00254428, FUN_00254428);
QR_RETAIL_PORT(0x002544F8, FUN_002544f8);
QR_RETAIL_PORT(0x00254030, FUN_00254030);
QR_RETAIL_PORT(0x00254088, ResetBody);
QR_RETAIL_PORT(0x002541B8, FUN_002541b8);
QR_RETAIL_PORT(0x002542A0, FUN_002542a0_n32);
QR_RETAIL_PORT(0x002542E0, FUN_002542e0_n32);
QR_RETAIL_PORT(0x00254310, FUN_00254310_n32);
QR_RETAIL_PORT(0x00254340, FUN_00254340_n32);
QR_RETAIL_PORT(0x00254380, FUN_00254380_n32);
QR_RETAIL_PORT(0x002543A8, FUN_002543a8_n32);
QR_RETAIL_PORT(0x002549B8, FUN_002549b8_n32);
QR_RETAIL_PORT(0x0023D8F8, SaveSpaceRecord);
QR_RETAIL_PORT(0x00254940, HoldRigidBodyMove);
QR_RETAIL_PORT(0x0024C3F0, PushRigidBody);
QR_RETAIL_PORT(0x0024C508, PushAtPoint);
