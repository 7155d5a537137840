// Object bodies meeting each other (body_pairs.h): the sized-body query of the two classes, the
// contact drag and touch mark every body contact ends with, and the contacts of two spheres, of a
// sized body with a hull body's owner hulls, of a sized shape with a placed hull and of two hull
// bodies.
#include "game/physics/body_pairs.h"

#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_response.h"
#include "game/physics/volume_planes.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"

using physics::Transformed;
using physics::Turned;

namespace {

// Resolves contacts between two object bodies. The pair operations FUN_00292ae0 and FUN_00292d40
// ask the other body through its class table whether it is sized, let TakesPair decide which side
// does the work, and pick the contact routine for the two shapes. Each contact slows both bodies,
// pushes them in opposite directions, gives the point and normal to FUN_0028c668 and marks the
// touch on both sides. FUN_0028f158 is the plain shape test, which leaves the response to its
// caller.
constexpr gm::FloatConstant kOtherShare{0x3F000347u};  // 0.50005

using TouchCallback = void (*)(u32, u32, u32);

// Sets w to 1 whatever v holds, so the result of Scaled or Unit does not keep the input's w.
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, 1.0f}; }
Vector4 Unit(const Vector4& v) { return Scaled(v, RSQRT_n32(&v, gm::kNormaliseEps)); }
void Push(DynamicBody* body, const Vector4& d) { FUN_0028dca8(body, &d); }
Vector4 Position(DynamicBody* body) { return *DynamicBodyPosition(body); }

// The owner placed at its body's matrix, whole or by position only, before a hull pair.
void PlaceOwnerAtBody(DynamicBody* body) {
  // A body without an owner has nothing to place.
  InstanceContext* owner = body->owner;
  if (owner == nullptr) return;
  const Matrix4x4& m = body->rigid.body_to_world;
  ObjectPlace* place = owner->place;
  if ((body->bits & kBodyPositionOnly) == 0) {
    SetPlaceMatrix(place, &m);
    CreateContextRef(owner);
    return;
  }
  Vector4& p = place->position;
  // An exact compare: an owner already at the body's position needs no new flags and no
  // CreateContextRef.
  if (m.m[12] == p.x && m.m[13] == p.y && m.m[14] == p.z) return;
  p = Vector4{m.m[12], m.m[13], m.m[14], m.m[15]};
  // Marks the position as the newer value and clears the opposite mark, so that the two never both
  // claim to be newer.
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  CreateContextRef(owner);
}

}  // namespace

s32 FUN_002924c0(DynamicBody*) { return 1; }
s32 FUN_002924c8(DynamicBody*) { return 0; }
s32 FUN_002924d8(DynamicBody*) { return 0; }

// Takes the body's drag off the length of each momentum once per contact, with no time step, so
// touching three hulls slows it three times.
void BodyContactDrag(DynamicBody* body) {
  RigidBody* rb = &body->rigid;
  const f32 k = body->drag;
  Vector4* momenta[2] = {&rb->momentum, &rb->angular_momentum};
  for (u32 i = 0; i < 2; ++i) {
    Vector4* m = momenta[i];
    const f32 length = physics::Length3(*m);
    if (!(length > physics::kStillLength)) continue;
    // Length 4 with drag 1 leaves a factor of 0.75; length 0.5 would go negative and is stopped at
    // 0.
    f32 s = length - k;
    if (s < 0.0f) s = 0.0f;
    s = s / length;
    if (s < 1.0f) {
      m->x = m->x * s;
      m->y = m->y * s;
      m->z = m->z * s;
    }
    if (i == 1) rb->flags |= kBodyMomentaNewer;
  }
}

// Sets the flag even when there is no callback. The callback word is the function's address, and
// it receives the other instance, the hull index and the body's own user word.
void BodyTouchMark(DynamicBody* body, InstanceContext* other, u32 hull) {
  body->rigid.flags |= kBodyTouchedOther;
  if (body->touch == 0) return;
  reinterpret_cast<TouchCallback>(static_cast<uintptr_t>(body->touch))(GuestAddress(other), hull,
                                                                      body->touch_user);
}

s32 FUN_0028e798(SizedBody* a, SizedBody* b) {
  // Both positions are copied before the pushes, so the contact point and normal describe the
  // overlap as it was found.
  const Vector4 pa = Position(&a->base), pb = Position(&b->base);
  const Vector4 ab{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z, 1.0f};
  // Overlap depth. Radii of 1 and 1 with centres 1.5 apart give 0.5; spheres that just touch give
  // 0 and are no contact.
  const f32 d = a->size + b->size - physics::Length3(ab);
  if (!(d > 0.0f)) return 0;
  // Retail: the centre difference is not normalised, so the point lies rA x the distance from A.
  const Vector4 q{pa.x + a->size * ab.x, pa.y + a->size * ab.y, pa.z + a->size * ab.z, 1.0f};
  const Vector4 e = Unit(Vector4{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z, 1.0f});
  // e points from B to A. A is handed the whole depth and B about half of it the other way: for a
  // depth of 0.5, that is 0.5 and about -0.25.
  Push(&a->base, Scaled(e, d));
  Push(&b->base, Scaled(e, -kOtherShare * d));
  BodyContactDrag(&a->base);
  BodyContactDrag(&b->base);
  const Vector4 n{-e.x, -e.y, -e.z, 1.0f};
  FUN_0028c668(&a->base, &q, &n, &b->base);
  BodyTouchMark(&a->base, b->base.owner, 0);
  BodyTouchMark(&b->base, a->base.owner, 0);
  return 1;
}

// Tests a sized shape at ms against a hull at mh. On a hit, u is the separation in world space, m
// the unit normal and c the contact point in the shape's own space, which the caller must
// transform before using it in the world.
s32 FUN_0028f158(SizedBody* s, const Matrix4x4* ms, const Matrix4x4* mh, const CollisionHull* hull,
                 Vector4* u, Vector4* c, Vector4* m) {
  const f32 r = s->size;
  const Vector4 p{ms->m[12], ms->m[13], ms->m[14], 1.0f};
  BoundingBox around{p, p};
  GrowBox(&around, r);
  BoundingBox box;
  GetHullBoundingBox(hull, mh, &box);
  // A cheap test that spares the exact one; the outputs are untouched on this return.
  if (!BoxesOverlap(&around, &box)) return 0;
  Matrix4x4 ms_inverse = *ms;
  // The inverse brings the normal into the shape's space. For r = 2, no rotation and normal (0, 1,
  // 0), c is (0, -2, 0), the side facing the hull.
  VuInvertRigidInPlace(&ms_inverse);
  if (s->ellipsoid == 0) {
    Matrix4x4 mh_inverse = *mh;
    VuInvertRigidInPlace(&mh_inverse);
    // The sphere is tested in the hull's space, which needs only its centre moved because the
    // radius is the same in every direction.
    const Vector4 local = Transformed(&mh_inverse, p);
    Vector4 v{};
    if (SphereInHull(hull, &local, &v, r) == 0) return 0;
    *u = Turned(mh, v);
    *m = Unit(*u);
    *c = Scaled(Turned(&ms_inverse, *m), -r);
    return 1;
  }
  // The three half axes of the ellipsoid: size 2 with proportions 1, 0.5 and 1 gives 2, 1 and 2.
  const Vector4 e{r * s->proportions[0], r * s->proportions[1], r * s->proportions[2], 1.0f};
  if (EllipsoidTouchesHull(hull, ms, &e, mh, u, m) == 0) return 0;
  *c = Scaled(Unit(Turned(&ms_inverse, *u)), -r);
  return 1;
}

s32 FUN_0028edb0(SizedBody* s, HullBody* h) {
  InstanceContext* owner = h->base.owner;
  if (owner == nullptr) return 0;
  s32 touched = 0;
  for (s32 i = 0; i < GetHullCount(&owner->collision); ++i) {
    CollisionHull* hull = nullptr;
    Matrix4x4 unused;
    // Only the hull is taken from the instance. Its placement comes from the body's matrix below,
    // which is what the physics moves.
    GetInstanceHull(&owner->collision, i, &hull, &unused);
    if (hull == nullptr) continue;
    Vector4 u{}, c{}, m{};
    if (FUN_0028f158(s, &s->base.rigid.body_to_world, &h->base.rigid.body_to_world, hull, &u, &c,
                     &m) == 0) {
      continue;
    }
    BodyContactDrag(&s->base);
    BodyContactDrag(&h->base);
    Push(&s->base, u);
    Push(&h->base, Scaled(u, -kOtherShare));
    // Transforms c after the pushes, with the matrix as it then stands.
    const Vector4 q = Transformed(&s->base.rigid.body_to_world, c);
    const Vector4 n{-m.x, -m.y, -m.z, 1.0f};
    FUN_0028c668(&s->base, &q, &n, &h->base);
    // Each side is told the other's hull index; a sized body has no hulls, so the hull body gets
    // 0.
    BodyTouchMark(&s->base, owner, static_cast<u32>(i));
    BodyTouchMark(&h->base, s->base.owner, 0);
    touched = 1;
  }
  return touched;
}

// Tries each hull of one body against each hull of the other, and a pair may meet at several of
// them.
s32 FUN_00290320(HullBody* a, HullBody* b) {
  for (s32 i = 0; i < a->hull_count; ++i) {
    for (s32 j = 0; j < b->hull_count; ++j) {
      // Copied afresh for each pair, so one pair's tests share the same matrices while later pairs
      // start from the bodies' current ones.
      const Matrix4x4 ma = a->base.rigid.body_to_world;
      const Matrix4x4 mb = b->base.rigid.body_to_world;
      PlaceOwnerAtBody(&a->base);
      PlaceOwnerAtBody(&b->base);
      const CollisionHull* hi = &a->hulls[i];
      const CollisionHull* hj = &b->hulls[j];
      BoundingBox box_i, box_j;
      GetHullBoundingBox(hi, &ma, &box_i);
      GetHullBoundingBox(hj, &mb, &box_j);
      if (!BoxesOverlap(&box_i, &box_j)) continue;
      Vector4 u{}, c{};
      if (FUN_00282fd0(hi, &ma, hj, &mb, &u, &c) == 0) continue;
      const Vector4 n = Unit(u);
      BodyContactDrag(&a->base);
      BodyContactDrag(&b->base);
      // u moves B away from A, so A gets its negative in full and B about half of it.
      Push(&a->base, Vector4{-u.x, -u.y, -u.z, 1.0f});
      Push(&b->base, Scaled(u, kOtherShare));
      FUN_0028c668(&a->base, &c, &n, &b->base);
      // The indices cross over: A hears which hull of B it met, and B which of A.
      BodyTouchMark(&a->base, b->base.owner, static_cast<u32>(j));
      BodyTouchMark(&b->base, a->base.owner, static_cast<u32>(i));
    }
  }
  // Returns 1 even when no hulls met, so the result does not tell whether there was contact.
  return 1;
}

namespace {

// Whether the body whose pair operation runs takes the pair with B.
bool TakesPair(const DynamicBody* a, const DynamicBody* b) {
  // When both bodies run their operation, only the one at the lower address does the work: 0x1000
  // takes the pair with 0x2000, and 0x2000 declines it. A frozen B is taken whatever its address.
  return GuestAddress(b) >= GuestAddress(a) || (b->rigid.flags & kBodyFrozen) != 0;
}

}  // namespace

s32 FUN_00292ae0(SizedBody* a, DynamicBody* b) {
  const bool sized = CallClassTableAt(b, GameNode::kTableWord, body_slot::kSizedQuery) != 0;
  // This must precede the casts' use below, or two bodies that both run would be resolved twice.
  if (!TakesPair(&a->base, b)) return 0;
  if (!sized) return FUN_0028edb0(a, reinterpret_cast<HullBody*>(b));
  auto* other = reinterpret_cast<SizedBody*>(b);
  // The sphere routine reads only the sizes, so one ellipsoid in the pair is enough to need the
  // other one.
  if (a->ellipsoid != 0 || other->ellipsoid != 0) return FUN_0028ea70(a, other);
  return FUN_0028e798(a, other);
}

s32 FUN_00292d40(HullBody* a, DynamicBody* b) {
  const bool sized = CallClassTableAt(b, GameNode::kTableWord, body_slot::kSizedQuery) != 0;
  if (!TakesPair(&a->base, b)) return 0;
  // The sized body goes first whichever side runs the operation, so the arguments are swapped
  // here.
  if (sized) return FUN_0028edb0(reinterpret_cast<SizedBody*>(b), a);
  FUN_00290320(a, reinterpret_cast<HullBody*>(b));
  return 1;
}

QR_RETAIL_PORT(0x00292AE0, FUN_00292ae0);
QR_RETAIL_PORT(0x00292D40, FUN_00292d40);
QR_RETAIL_PORT(0x002924C0, FUN_002924c0);
QR_RETAIL_PORT(0x002924C8, FUN_002924c8);
QR_RETAIL_PORT(0x002924D8, FUN_002924d8);
QR_RETAIL_PORT(0x0028E798, FUN_0028e798);
QR_RETAIL_PORT(0x0028F158, FUN_0028f158);
QR_RETAIL_PORT(0x0028EDB0, FUN_0028edb0);
QR_RETAIL_PORT(0x00290320, FUN_00290320);
