// An object against the static triangles of its contact list (object_contacts.h): the soft kind
// eases its sphere out and moves the object by the total; the sphere and ellipsoid kinds resolve a
// running centre and hand the result to the world-contact finishing.
#include "game/character/triangle_plane.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"
#include "game/world/triangle_contacts.h"

namespace {

constexpr u8 kSolidSurface = 0x40;        // surface byte +8; clear: water
constexpr u32 kTakesSlowDown = 0x4000;    // F
constexpr u32 kEveryTriangle = 0x8000000; // F: whatever the velocity
constexpr u32 kNoSurface = 0xFFFF;
constexpr gm::FloatConstant kNoRise{0xC61C4000u};  // -10000

f32& SlowDownScale(ObjectRigidBody* r) {
  return r->tuning[6];
}  // +176, the blend factor of the soft kind
f32& SlowDown(ObjectRigidBody* r) { return r->tuning[12]; }          // +200

// A triangle the object moves away from is left alone unless every triangle is tested.
bool Faces(const ObjectRigidBody* r, const CollisionTriangle* t, const Vector4& velocity) {
  if ((r->flags_f & kEveryTriangle) != 0) return true;
  Vector4 plane;
  FUN_0013e4f8(t, &plane);
  return !(physics::Dot3(velocity, plane) < 0.0f);
}

// The sphere (radii 0) or the ellipsoid of radii (r x factor, r, r x factor) walked over the list.
s32 Resolve(ObjectRigidBody* r, const Vector4* s, bool ellipsoid) {
  InstanceNodeType0* n = ObjectOwner(r);
  Vector4 still{0.0f, 0.0f, 0.0f, 1.0f};
  Vector4* velocity = n->mover != nullptr ? &n->mover->velocity : &still;
  const Vector4 start{s->x, s->y, s->z, 1.0f};
  Vector4 c = start;
  Matrix4x4 frame;
  InitIdentityMatrix(&frame);
  f32 deepest = kNoRise;
  u32 surface = kNoSurface;
  s32 solid = 0, water = 0;
  ContactList* list = GuestPointer<ContactList>(r->contact_list);
  for (CollisionTriangle* t = list != nullptr ? FUN_00293298(list) : nullptr; t != nullptr;
       t = FUN_002932c0(list)) {
    if (!Faces(r, t, *velocity)) continue;
    Vector4 out{};
    s32 hit;
    if (ellipsoid) {
      frame.m[12] = c.x, frame.m[13] = c.y, frame.m[14] = c.z, frame.m[15] = 1.0f;
      const f32 wide = s->w * ObjectRadiusFactor(r);
      hit = EllipsoidTouchesTriangle(t, &frame, &out, wide, s->w, wide);
    } else {
      hit = SphereTouchesTriangle(t, &c, &out, s->w);
    }
    if (hit == 0) continue;
    CollisionSurface* cs = GetTriangleSurface(t);
    if ((cs->flags & kSolidSurface) != 0) {
      // c.y - c'.y as the original compares it: of several floors the one that lifted the centre
      // least keeps its surface id.
      const f32 rise = c.y - out.y;
      c = Vector4{out.x, out.y, out.z, 1.0f};
      if (deepest < rise) {
        deepest = rise;
        surface = cs->kind;
      }
      if ((r->flags_f & kTakesSlowDown) != 0) {
        const f32 k = SlowDownScale(r) * cs->physical[1];  // the surface's impact slow-down (+16)
        if (k > SlowDown(r)) SlowDown(r) = k;
      }
      solid = 1;
    } else {
      OnRigidBodyTouchedWater(n, t, &out);
      water = water + 1;
    }
  }
  return FinishWorldContacts(r, solid, water, surface, &start, &c, velocity);
}

}  // namespace

s32 FUN_0024a7b8(ObjectRigidBody* r, const Vector4* s) { return Resolve(r, s, false); }
s32 FUN_0024ac68(ObjectRigidBody* r, const Vector4* s) { return Resolve(r, s, true); }

s32 FUN_00249618(ObjectRigidBody* r, const Vector4* s) {
  ContactList* list = GuestPointer<ContactList>(r->contact_list);
  const f32 f = SlowDownScale(r);
  Vector4 c{s->x, s->y, s->z, 1.0f};
  bool touched = false;
  for (CollisionTriangle* t = list != nullptr ? FUN_00293298(list) : nullptr; t != nullptr;
       t = FUN_002932c0(list)) {
    Vector4 out{};
    if (SphereTouchesTriangle(t, &c, &out, s->w) == 0) continue;
    c.x = c.x - f * (c.x - out.x);
    c.y = c.y - f * (c.y - out.y);
    c.z = c.z - f * (c.z - out.z);
    touched = true;
  }
  if (!touched) return 0;
  const Vector4 v{c.x - s->x, c.y - s->y, c.z - s->z, 1.0f};
  InstanceNodeType0* n = ObjectOwner(r);
  if (n != nullptr && n->prototype.base.owner != nullptr) MoveInstance(n->prototype.base.owner, &v);
  return 1;
}

QR_RETAIL_PORT(0x0024A7B8, FUN_0024a7b8);
QR_RETAIL_PORT(0x0024AC68, FUN_0024ac68);
QR_RETAIL_PORT(0x00249618, FUN_00249618);
