// The object rigid body's creation values and the magnet's pull: the parts of the record that the
// script commands make and read before the physics step runs it. Game fiber only.
#include "game/physics/object_rigid_body.h"

#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/platform/ports.h"

namespace {

// The modes in bits 0-7 and the tuning flags 13, 14, 15, 26 and 30 fall outside this mask, so
// creation clears them.
constexpr u32 kFlagsKept = (1u << 16) | (1u << 17) | (1u << 21) | (1u << 31);
constexpr u32 kControlSet = (1u << 0) | (0xFu << 11) | (1u << 19);
constexpr u32 kControlCleared = 0x3FFFFF8u;  // bits 3-25
constexpr u32 kMoverFloat = 36;
constexpr f32 kUnitEps = 2.4999998e-9f;

f32& Field(ObjectRigidBody* r, u32 offset) { return *GuestPointer<f32>(GuestAddress(r) + offset); }
u64& Word64(ObjectRigidBody* r, u32 offset) { return *GuestPointer<u64>(GuestAddress(r) + offset); }

// The magnet owner's place (0 without an owner node or context).
ObjectPlace* OwnerPlace(const ObjectRigidBody* magnet) {
  if (magnet->owner_node == 0) return nullptr;
  const auto* owner = GuestPointer<InstanceNodeType0>(magnet->owner_node);
  InstanceContext* context = owner->prototype.base.owner;
  return context != nullptr ? context->place : nullptr;
}

}  // namespace

void InitObjectRigidBody(ObjectRigidBody* r, InstanceNodeType0* owner) {
  r->owner_node = GuestAddress(owner);
  r->up = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  // One 64-bit store clears both carrier and support.
  Word64(r, 128) = 0;
  r->flags_low = 0xFFFFFFFFu;
  r->flags_f &= kFlagsKept;
  // Clearing comes first because bits 11-14 and 19 lie inside the cleared range. Bit 10 ends up 0,
  // so the record starts unsuspended.
  r->flags_g = (r->flags_g & ~kControlCleared) | kControlSet;
  // This also zeroes the strength at +156, so MagnetPull yields no pull until it is set.
  Word64(r, 152) = 0;
  Field(r, 160) = 1.0f;
  Field(r, 168) = 1.0f;
  Field(r, 176) = 1.0f;
  Field(r, 180) = 0.0f;
  Field(r, 188) = 1.0f;
  Word64(r, 196) = 0;
  const u32 mover = owner != nullptr ? GuestAddress(owner->mover) : 0;
  Field(r, 204) = mover != 0 ? *GuestPointer<f32>(mover + kMoverFloat) : 0.0f;
  // Contact list and body addresses are overwritten without being released, so a record already in
  // use must give them up beforehand.
  Word64(r, 208) = 0;
  r->register_ = nullptr;
  r->first_index = 0xFFFF;
  r->second_index = 255;
}
QR_RETAIL_PORT(0x002465A0, InitObjectRigidBody);

void MagnetPull(ObjectRigidBody* magnet, const Vector4* point, Vector4* out) {
  *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // The output has already been written by now, so it must not share storage with the point.
  ObjectPlace* place = OwnerPlace(magnet);
  const u32 kind = (magnet->flags_g >> 6) & 3u;
  const u32 direction = (magnet->flags_g >> 8) & 3u;
  if (place == nullptr || kind == 1 || kind == 2 || direction > 1) return;
  Vector4 d{};
  if (direction == 0) {
    // The direction runs from the owner to the point, so a positive strength yields a vector
    // leading away from the owner.
    const Vector4 from = FUN_0019ab68(place)->position;
    d = Vector4{point->x - from.x, point->y - from.y, point->z - from.z, 0.0f};
  } else {
    RotateAndTranslate(place);
    const f32* m = place->matrix.m;
    d = Vector4{m[8], m[9], m[10], 0.0f};
  }
  // Distance does not weaken the result: d of (3, 0, 4) gives u 0.2, and strength 10 makes it (6,
  // 0, 8).
  const f32 u = RSQRT_n32(&d, kUnitEps);
  const f32 strength = Field(magnet, 156);
  out->x = d.x * u * strength;
  out->y = d.y * u * strength;
  out->z = d.z * u * strength;
}
QR_RETAIL_PORT(0x0024C690, MagnetPull);
