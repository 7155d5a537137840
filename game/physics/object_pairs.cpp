// Object contacts of the collider pass (object_contacts.h): two objects as spheres or upright
// cylinders, an object against a sized physics-world body, an object against a placement's hulls.
#include "game/agents/agent_body.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"

using physics::Dot3;

namespace {

constexpr u32 kContextAttachable = 0x40;
constexpr u8 kSurfaceSendsMessage = 0x1;  // surface byte +9
// Entry 9 of the linked record's table as the surface message calls it: answering s32, where the
// record's entry (linked_record_slot::kDamage) answers nothing.
constexpr ClassSlot<9 * 8, s32(u32, u32, u32)> kSurfaceSlot{};
constexpr u32 kLimitReaction = 0x200000;   // G: the reaction no longer than the limit
constexpr u32 kReactionAlong = 0x400000;   // G: a reaction of the limit's length along r
constexpr gm::FloatConstant kKnockScale{0x3E99999Au};    // 0.3
constexpr gm::FloatConstant kReportedReaction{0x3C23D70Au};  // 0.01
constexpr gm::FloatConstant kHullPushShare{0x3F7D70A4u};     // 0.99

// Gives null when the record has no owner node, so callers can test the instance alone.
InstanceContext* ContextOf(const ObjectRigidBody* r) {
  const InstanceNodeType0* n = ObjectOwner(r);
  return n != nullptr ? n->prototype.base.owner : nullptr;
}
bool Fixed(const ObjectRigidBody* r) { return (r->flags_f & kObjectFixed) != 0; }
bool Cylinder(const ObjectRigidBody* r) {
  return (r->flags_f & kBodyModeMask) == kObjectCylinderMode;
}
f32 ReactionLimit(const ObjectRigidBody* r) { return r->tuning[9]; }   // +188

// Scales x, y and z and carries w through unchanged.
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, v.w}; }

// Either instance attachable (flag 0x40) and on the other's chain of attachment parents.
bool Attached(const InstanceContext* a, const InstanceContext* b) {
  return ((a->flags & kContextAttachable) != 0 && IsAttachedUnder(b, a) != 0) ||
         ((b->flags & kContextAttachable) != 0 && IsAttachedUnder(a, b) != 0);
}

// The surface message of `from`'s first hull surface, when it sends one, to `to`'s linked record.
void SendFirstSurface(InstanceContext* from, InstanceNodeType0* to) {
  // The message needs three things: a first hull surface, its message bit set, and a linked record
  // on the receiving node. If one is missing, nothing is sent.
  CollisionSurface* s = GetHullCollisionSurface(&from->collision, 0);
  if (s == nullptr || (*GuestPointer<u8>(GuestAddress(s) + 9) & kSurfaceSendsMessage) == 0) return;
  if (to == nullptr || to->prototype.linked_record == 0) return;
  CallClassTableAt(GuestPointer<void>(to->prototype.linked_record), linked_record_slot::kTableWord,
                   kSurfaceSlot, GuestAddress(s) + 64, GuestAddress(from), 0u);
}

// The knock of move v on A's node and the two surface messages.
void KnockAndTell(ObjectRigidBody* a, ObjectRigidBody* b, const Vector4& v) {
  // Here v is the vector last passed to MoveInstance: A's move when B is fixed, otherwise B's. The
  // knock goes to A's node alone, and A's node must exist.
  InstanceNodeType0* na = ObjectOwner(a);
  if (na->mover != nullptr) {
    const Vector4& u = na->mover->velocity;
    // The squared factor takes x and z only, so a purely vertical move gives no knock. For v = (1,
    // 0, 0) and a velocity of (2, 0, 0) the value is 1 * 2 * 0.3 * 2 = 1.2.
    FUN_0023de38_n32(na, (v.x * v.x + v.z * v.z) * Dot3(v, u) * kKnockScale * 2.0f);
  }
  SendFirstSurface(ContextOf(a), ObjectOwner(b));
  SendFirstSurface(ContextOf(b), na);
}

// v (x, y, z) no longer than `limit`.
void Limit(Vector4* v, f32 limit) {
  // A zero vector passes through untouched, and the division is reached only with l above the
  // limit, so for limits of zero or more l is not zero there.
  const f32 l = physics::Length3(*v);
  if (l > limit) {
    const f32 k = limit / l;
    v->x = v->x * k, v->y = v->y * k, v->z = v->z * k;
  }
}

}  // namespace

void FUN_002548d8_n32(u32, Vector4* v, f32 r) { Limit(v, r); }
void FUN_00254868_n32(u32, Vector4* v, f32 a, f32 b) { Limit(v, a < b ? a : b); }

s32 FUN_002498c8(ObjectRigidBody* a, const Vector4* sa, const Vector4* sb, ObjectRigidBody* b) {
  InstanceContext* ca = ContextOf(a);
  InstanceContext* cb = ContextOf(b);
  // This check covers the cylinder pair too, which relies on both instances being present and does
  // not test attachment itself.
  if (ca == nullptr || cb == nullptr || Attached(ca, cb)) return 0;
  if (Cylinder(a) || Cylinder(b)) return FUN_0024a078(a, sa, sb, b);
  // d runs from B's centre to A's, so a positive multiple moves A away and a negative one moves B
  // away.
  const Vector4 d{sa->x - sb->x, sa->y - sb->y, sa->z - sb->z, 1.0f};
  const f32 f = physics::Length3(d);
  // Spheres with the same centre have no direction to part along and count as not touching.
  if (!(f > 0.0f)) return 0;
  const f32 overlap = (sa->w + sb->w) - f;
  if (!(overlap > 0.0f)) return 0;
  // e is half the overlap long. With distance 4 and overlap 2, j is 0.25 and e has length 1; a
  // lone mover then goes 1 * 2/4 = 0.5, and two free objects go 1 * 0.25 = 0.25 each.
  const f32 j = overlap * 0.5f / f;
  const Vector4 e = Scaled(d, j);
  Vector4 v;
  if (Fixed(a)) {
    v = Scaled(e, -(overlap / f));
    Limit(&v, sb->w);
    MoveInstance(cb, &v);
  } else if (Fixed(b)) {
    v = Scaled(e, overlap / f);
    Limit(&v, sa->w);
    MoveInstance(ca, &v);
  } else {
    v = Scaled(e, j);
    Limit(&v, sa->w < sb->w ? sa->w : sb->w);
    MoveInstance(ca, &v);
    // Both objects get the same length in opposite directions, with the limit already set by the
    // smaller sphere.
    v.x = -v.x, v.y = -v.y, v.z = -v.z;
    MoveInstance(cb, &v);
  }
  KnockAndTell(a, b, v);
  return 1;
}

s32 FUN_0024a078(ObjectRigidBody* a, const Vector4* sa, const Vector4* sb, ObjectRigidBody* b) {
  // w serves as the half-height here. Spans that just meet still go on to the horizontal test.
  if (sb->y + sb->w < sa->y - sa->w || sa->y + sa->w < sb->y - sb->w) return 0;
  const f32 h = sa->x - sb->x, m = sa->z - sb->z;
  const f32 q = gm::Sqrt(h * h + m * m);
  // Each radius is w times the record's factor, so half-heights of 2 with factors of 0.5 give
  // radii of 1. With axes 1.6 apart the overlap v is 0.4, and two free objects each move 0.025.
  const f32 v = (sb->w * ObjectRadiusFactor(b) + sa->w * ObjectRadiusFactor(a)) - q;
  if (!(v > 0.0f)) return 0;
  // Unguarded divisions by q give 0 for their term: coincident axes are not moved apart.
  const f32 c = q > 0.0f ? v * 0.5f / q : 0.0f;
  const f32 share = q > 0.0f ? v / q : 0.0f;
  // The zero y keeps the move horizontal, which is also why the reversal for B below leaves y
  // alone.
  const Vector4 hm{c * h, 0.0f, c * m, 1.0f};
  Vector4 p;
  if (Fixed(a)) {
    p = Scaled(hm, -share);
    Limit(&p, sb->w);
    MoveInstance(ContextOf(b), &p);
  } else if (Fixed(b)) {
    p = Scaled(hm, share);
    Limit(&p, sa->w);
    MoveInstance(ContextOf(a), &p);
  } else {
    p = Scaled(hm, c);
    Limit(&p, sa->w < sb->w ? sa->w : sb->w);
    MoveInstance(ContextOf(a), &p);
    p.x = -p.x, p.z = -p.z;
    MoveInstance(ContextOf(b), &p);
  }
  // Reached for coincident axes as well: the move is then zero, but the surface messages still go
  // out and the result is 1.
  KnockAndTell(a, b, p);
  return 1;
}

// B must have an owner node, as its box centre and radius are read without a test.
s32 FUN_00254830(ObjectRigidBody* a, const Vector4* sa, ObjectRigidBody* b) {
  const InstanceNodeType0* n = ObjectOwner(b);
  const Vector4 sb{n->prototype.box_centre.x, n->prototype.box_centre.y, n->prototype.box_centre.z,
                   n->radius};
  return FUN_002498c8(a, sa, &sb, b);
}

// The body has to be a sized one, since its size is read through the cast. The object itself is
// not moved; the overlap is settled by moving the body, and the object answers with its velocity.
s32 FUN_00247ba0(ObjectRigidBody* record, const Vector4* s, RigidBody* body) {
  auto* sized = reinterpret_cast<SizedBody*>(body);
  const Vector4* x = RigidBodyPosition(body);
  const Vector4 d{x->x - s->x, x->y - s->y, x->z - s->z, 1.0f};
  const f32 dist = physics::Length3(d);
  const f32 reach = s->w + sized->size;
  if (!(dist < reach)) return 0;
  InstanceNodeType0* n = ObjectOwner(record);
  const u32 linked = n->prototype.linked_record;
  const f32 m1 = physics::LinkedRecordMass(n);
  const f32 sum = m1 + body->mass;
  // u is the object's share of the total mass: masses of 1 and 3 give 0.25. Two zero masses give 0
  // instead of a division by zero.
  const f32 u = sum != 0.0f ? m1 / sum : 0.0f;
  // The body moves by the overlap times u along d. With reach 5, distance 4 and u = 0.25, k is
  // 0.0625 and the body moves 0.25.
  const f32 k = dist > 0.0f ? (reach - dist) * u / dist : 0.0f;
  const Vector4 to{x->x + d.x * k, x->y + d.y * k, x->z + d.z * k, 1.0f};
  FUN_002923b8(&sized->base, &to);
  Mover* mover = n->mover;
  const Vector4 q = mover != nullptr ? mover->previous_velocity : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // Taken before the body is struck, so the slowing at the end uses the velocities from before the
  // contact.
  const Vector4 rel{q.x - body->velocity.x, q.y - body->velocity.y, q.z - body->velocity.z, q.w};
  Vector4 r = Scaled(rel, u);
  const Vector4 p{n->prototype.box_centre.x, n->prototype.box_centre.y, n->prototype.box_centre.z,
                  1.0f};
  // This is u times the object's velocity dotted with the relative velocity. An object without
  // velocity gives 0, so neither the strike nor the slowing runs, though the touch can still be
  // reported.
  const f32 approach = Dot3(q, r);
  if (approach > 0.0f) {
    const Vector4 local = physics::Transformed(&body->world_to_body, p);
    FUN_0028a518(body, &r, &local);
  }
  const f32 limit = ReactionLimit(record);
  const f32 rr = gm::LengthSquared3(&r);
  const f32 unit = rr > gm::kNormaliseEps ? 1.0f / gm::Sqrt(rr) : 0.0f;
  Vector4 react;
  // Three ways to size the reaction, the first winning if both bits are set. With a limit of 2, an
  // r of length 4 becomes 2 when capped, 8 when multiplied and 2 when set to the limit; an r of
  // length 1 becomes 1, 2 and 2.
  if ((record->flags_g & kLimitReaction) != 0) {
    react = rr > limit * limit ? Scaled(r, limit * unit) : r;
  } else if ((record->flags_g & kReactionAlong) == 0) {
    react = Scaled(r, limit);
  } else {
    react = Scaled(r, limit * unit);
  }
  // The comparison is between squares, so reactions longer than about 0.1 are reported.
  if (gm::LengthSquared3(&react) > kReportedReaction) {
    // Reversed because the report goes to the object, and r was the push on the body. Reusing r is
    // possible since the strike is already done.
    r = Vector4{-react.x, -react.y, -react.z, react.w};
    const u32 other = GuestAddress(body->node.owner);
    CallClassTableAt(n, GameNode::kTableWord, contact_slot::kTouched, other, &p, &r);
    if (linked != 0)
      CallClassTableAt(GuestPointer<void>(linked), linked_record_slot::kTableWord,
                       linked_record_slot::kImpact, GuestPointer<InstanceContext>(other), &p, &r);
  }
  if (approach > 0.0f && mover != nullptr) {
    // The object loses the share of the relative velocity that its own mass does not cover: 0.75
    // of it for masses 1 and 3.
    const f32 keep = 1.0f - u;
    mover->velocity.x = mover->velocity.x - keep * rel.x;
    mover->velocity.y = mover->velocity.y - keep * rel.y;
    mover->velocity.z = mover->velocity.z - keep * rel.z;
  }
  return 1;
}

s32 FUN_00248bb8(ObjectRigidBody* record, const Vector4* s, const BoundingBox* box,
                 InstanceContext* other, CollisionInformation* collision) {
  InstanceNodeType0* n = ObjectOwner(record);
  InstanceContext* c = ContextOf(record);
  if (c == nullptr || Attached(c, other)) return 0;
  RotateAndTranslate(c->place);
  Matrix4x4 local = c->place->matrix;
  // The object's own rotation with the sphere's centre as origin. Neither this matrix nor centre
  // is refreshed after a push, so every hull is tested against the place the object had on entry.
  local.m[12] = s->x, local.m[13] = s->y, local.m[14] = s->z, local.m[15] = 1.0f;
  // The size comes from the box's top above the centre, not from s->w, so the query box has to fit
  // the sphere. It is the radius of a sphere or the half-height of the upright shape.
  const f32 h = box->max.y - s->y;
  const Vector4 centre{s->x, s->y, s->z, 1.0f};
  s32 touched = 0;
  for (s32 i = 0; i < GetHullCount(collision); ++i) {
    CollisionHull* hull = nullptr;
    Matrix4x4 m;
    GetInstanceHull(collision, i, &hull, &m);
    if (hull == nullptr) continue;
    BoundingBox hb;
    GetHullBoundingBox(hull, &m, &hb);
    if (!BoxesOverlap(&hb, box)) continue;
    Vector4 p{};
    if (Cylinder(record)) {
      const f32 wide = h * ObjectRadiusFactor(record);
      // A cylinder is tested as an ellipsoid: with h = 2 and a factor of 0.5 the radii are 1, 2
      // and 1.
      const Vector4 radii{wide, h, wide, 1.0f};
      Vector4 normal{};
      if (EllipsoidTouchesHull(hull, &local, &radii, &m, &p, &normal) == 0) continue;
    } else {
      // The sphere test works in the hull's own space, so the centre goes through the inverse
      // matrix, and the push found there is turned back to the world below.
      Matrix4x4 inverse = m;
      VuInvertRigidInPlace(&inverse);
      const Vector4 at = physics::Transformed(&inverse, centre);
      if (SphereInHull(hull, &at, &p, h) == 0) continue;
      p = physics::Turned(&m, p);
    }
    touched = 1;
    // A fixed object still counts as touched, but gets no push, no velocity response and no
    // surface message.
    if (Fixed(record)) continue;
    p = Scaled(p, kHullPushShare);
    MoveInstance(c, &p);
    Mover* mover = n->mover;
    if (mover != nullptr) {
      // The velocity is saved before the response, which is handed the live one to work on.
      mover->previous_velocity = mover->velocity;
      FUN_0024b168(record, other, &p, &mover->velocity);
    }
    CollisionSurface* surface = GetHullCollisionSurface(collision, static_cast<u8>(i));
    if (surface != nullptr &&
        (*GuestPointer<u8>(GuestAddress(surface) + 9) & kSurfaceSendsMessage) != 0 &&
        n->prototype.linked_record != 0)
      CallClassTableAt(GuestPointer<void>(n->prototype.linked_record),
                       linked_record_slot::kTableWord, kSurfaceSlot, GuestAddress(surface) + 64,
                       GuestAddress(other), 0u);
  }
  return touched;
}

QR_RETAIL_PORT(0x002498C8, FUN_002498c8);
QR_RETAIL_PORT(0x0024A078, FUN_0024a078);
QR_RETAIL_PORT(0x00254830, FUN_00254830);
QR_RETAIL_PORT(0x002548D8, FUN_002548d8_n32);
QR_RETAIL_PORT(0x00254868, FUN_00254868_n32);
QR_RETAIL_PORT(0x00247BA0, FUN_00247ba0);
QR_RETAIL_PORT(0x00248BB8, FUN_00248bb8);
