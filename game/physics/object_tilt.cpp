// The object's up vector: the frame's tilt relaxation that turns and nudges the instance, and the
// velocity responses to a push out of a hull and to a contact normal that tilt it
// (object_rigid_body.h). Game fiber only.
#include "game/agents/agent_body.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"

namespace {

using physics::OwnerOf;

constexpr f32 kUnitEps = 2.4999998e-9f;
constexpr u32 kFrameContacts = (1u << 19) | (1u << 20);
constexpr u32 kOwnTiltRate = 1u << 29;
constexpr u32 kSlowDown = 0x4000u;
constexpr u32 kAlwaysRespond = 0x8000000u;
constexpr u32 kFloorThreshold = 0x10000000u;
constexpr u32 kControlFloor = 0x2u;
constexpr u32 kControlKeepNormals = 0x10u;
constexpr u32 kControlWall = 0x20u;
constexpr u32 kContextCarries = 0x4000u;

f32& Field(ObjectRigidBody* r, u32 offset) { return *GuestPointer<f32>(GuestAddress(r) + offset); }


// x, y and z scaled to unit length; a vector not longer than the threshold becomes 0.
void Normalise3(Vector4* v) {
  const f32 k = RSQRT_n32(v, kUnitEps);
  v->x *= k;
  v->y *= k;
  v->z *= k;
}

// Bits are compared, not values: 0.0 and -0.0 count as different, and RightRigidBody then stores
// the rotation again.
bool SameWords(const Vector4& a, const Vector4& b) {
  return __builtin_bit_cast(u32, a.x) == __builtin_bit_cast(u32, b.x) &&
         __builtin_bit_cast(u32, a.y) == __builtin_bit_cast(u32, b.y) &&
         __builtin_bit_cast(u32, a.z) == __builtin_bit_cast(u32, b.z) &&
         __builtin_bit_cast(u32, a.w) == __builtin_bit_cast(u32, b.w);
}

// The floor and wall marks of a unit normal, the slow-down started.
void ClassifyNormal(ObjectRigidBody* r, f32 ny) {
  // Started only from 0, so a slow-down that a struck surface has already set at +200 is not
  // overwritten.
  if ((r->flags_f & kSlowDown) != 0 && Field(r, 200) == 0.0f) Field(r, 200) = 0.8f;
  // A slope of up to about 45 degrees counts as floor, and a surface within about 17 degrees of
  // vertical as wall. Slopes between, and ceilings such as ny = -1, get no mark.
  if (ny > 0.7f) {
    r->flags_g |= kControlFloor;
  } else if (__builtin_fabsf(ny) < 0.3f) {
    r->flags_g |= kControlWall;
  }
}

// up += a x (n - up) for x, y, z with w 1.
void EaseUp(ObjectRigidBody* r, const Vector4& n, f32 a) {
  // The blend can be shorter than its ends: up (0, 1, 0) eased by 0.25 towards (1, 0, 0) gives
  // (0.25, 0.75, 0), length 0.79. Callers must normalise afterwards.
  Vector4& u = r->up;
  u.x = u.x + a * (n.x - u.x);
  u.y = u.y + a * (n.y - u.y);
  u.z = u.z + a * (n.z - u.z);
  u.w = 1.0f;
}

}  // namespace

void RightRigidBody(ObjectRigidBody* r, Vector4* out, f32 dt) {
  Vector4& up = r->up;
  // Righting waits until no contact bit is set and more than 0.2 has gathered at +192, the clock
  // that contact responses set back to 0.
  if ((r->flags_f & kFrameContacts) == 0 && Field(r, 192) > 0.2f) {
    const f32 rate = (r->flags_f & kOwnTiltRate) != 0 ? 1.5f * Field(r, 180) : 21.0f;
    // At a rate of 21 and a step of 1/60 the share is 0.35, so (1, 0, 0) becomes (0.65, 0.35, 0)
    // before it is normalised.
    const f32 a = rate * dt;
    up.w = 1.0f;
    up.x = up.x + a * (0.0f - up.x);
    up.y = up.y + a * (1.0f - up.y);
    up.z = up.z + a * (0.0f - up.z);
    Normalise3(&up);
  }
  *out = up;
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = node != nullptr ? node->prototype.base.owner : nullptr;
  if (c == nullptr) return;
  ObjectPlace* place = c->place;
  RotateAndTranslate(place);
  const Vector4 u{up.x, up.y, up.z, 0.0f};
  const Vector4 x{place->matrix.m[0], place->matrix.m[1], place->matrix.m[2], 0.0f};
  Matrix4x4 m;
  // For a unit u this is x with its part along u removed, so the instance keeps its heading while
  // its second row becomes up.
  const Vector4 row0 = physics::Cross(physics::Cross(u, x), u);
  const Vector4 row2 = physics::Cross(x, u);
  const f32 rows[16] = {row0.x, row0.y, row0.z, 1.0f, up.x, up.y, up.z, up.w,
                        row2.x, row2.y, row2.z, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < 16; ++i) m.m[i] = rows[i];
  Vector4 q;
  GetRotationVec_(&q, &m);
  // While the matrix is newer the stored rotation is stale. It is rebuilt first, or the comparison
  // below would be made against an old value.
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  if (!SameWords(q, place->rotation)) {
    place->rotation = q;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    CreateContextRef(c);
  }
  const Vector4 d{-0.07f * u.x, -0.07f * u.y, -0.07f * u.z, 0.0f};
  if (__builtin_fabsf(d.x) <= physics::kStillLength &&
      __builtin_fabsf(d.y) <= physics::kStillLength &&
      __builtin_fabsf(d.z) <= physics::kStillLength) {
    return;
  }
  FUN_0019ab68(place);
  place->position.x += d.x;
  place->position.y += d.y;
  place->position.z += d.z;
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  CreateContextRef(c);
}

// False comes back only for a normal below the threshold at +184; an ignored contact gives true as
// well. Past the first test, n is left normalised.
bool FUN_0024b168(ObjectRigidBody* r, InstanceContext* other, Vector4* n, Vector4* v) {
  if ((r->flags_f & kAlwaysRespond) == 0 && physics::Dot3(*v, *n) >= 0.0f) return true;
  Normalise3(n);
  ClassifyNormal(r, n->y);
  if (n->y > 0.7f) {
    if (other != nullptr && (other->flags & kContextCarries) != 0) {
      if (GameNode* support = GetGameNode_(&other->nodes, 0)) r->support = GuestAddress(support);
    }
  }
  if ((r->flags_f & kFloorThreshold) != 0 && n->y < Field(r, 184)) {
    v->y = 0.0f;
    return false;
  }
  if ((r->flags_f & kAlwaysRespond) == 0 && (r->flags_g & kControlKeepNormals) == 0) return true;
  // Normals pointing against up are left out of the sum; +96 counts those that were added.
  if (physics::Dot3(*n, r->up) > -0.1f) {
    r->push.x += n->x;
    r->push.y += n->y;
    r->push.z += n->z;
    Field(r, 96) += 1.0f;
  }
  Field(r, 192) = 0.0f;
  return true;
}

s32 FUN_0024b408_n32(ObjectRigidBody* r, Vector4* n, Vector4* v, f32 dt) {
  if ((r->flags_f & kAlwaysRespond) == 0 && physics::Dot3(*v, *n) >= 0.0f) return 1;
  Normalise3(n);
  FUN_0018e420(v, n, 1);
  if (InstanceNodeType0* node = OwnerOf(r)) {
    // Only a tilted normal counts: a flat floor gives 0, while n (1, 0, 0) with n.v = -4 gives 0.3
    // x 5 = 1.5.
    FUN_0023de38_n32(node, (n->x * n->x + n->z * n->z) * 0.3f * (1.0f - physics::Dot3(*n, *v)));
  }
  ClassifyNormal(r, n->y);
  const bool floor_rule = (r->flags_f & kFloorThreshold) != 0;
  if (floor_rule && n->y < Field(r, 184)) v->y = 0.0f;
  if ((r->flags_f & kAlwaysRespond) != 0) {
    const f32 rate = (r->flags_f & kOwnTiltRate) != 0 ? Field(r, 180) : 6.0f;
    f32 a = rate * dt;
    if (a > 1.0f) a = 1.0f;
    EaseUp(r, *n, a);
    Normalise3(&r->up);
    // Tested on the eased up, not on n, so a single steep contact need not fail. This exit leaves
    // +192 as it was.
    if (floor_rule && r->up.y < Field(r, 184)) return 0;
    Field(r, 192) = 0.0f;
    return 1;
  }
  // With the bit set, up follows gradually, about 0.083 of the way at a step of 1/60; otherwise it
  // takes the normal at once.
  if ((r->flags_g & kControlKeepNormals) != 0) {
    EaseUp(r, *n, 5.0f * dt);
  } else {
    r->up = *n;
  }
  Normalise3(&r->up);
  return 1;
}

QR_RETAIL_PORT(0x0024B808, RightRigidBody);
QR_RETAIL_PORT(0x0024B168, FUN_0024b168);
QR_RETAIL_PORT(0x0024B408, FUN_0024b408_n32);
