// The four contact responses (contact_response.h): a body against the static world, a moving
// surface, another instance and another body, with the events they raise in the owners' object
// nodes (class-table slots 28 to 32).
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/movement_node.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"

using physics::Dot3;
using physics::Transformed;
using physics::Turned;

namespace {

constexpr u32 kContextTellsOwnNode = 0x8000;  // the instance's own node hears its body's touches
constexpr u32 kSurfaceSendsMessage = 0x1;     // surface byte +9
constexpr u32 kSurfaceMessageSent = 0x100000;             // ObjectRigidBody flags G
// Compared with a squared length, so a speed change above about 1.34 counts as a landing.
constexpr gm::FloatConstant kLandingChange{0x3FE66666u};  // 1.8: squared speed change
constexpr gm::FloatConstant kSlideSpeed{0x3C23D70Au};     // 0.01
constexpr gm::FloatConstant kScrapeShare{0x3E99999Au};    // 0.3

// Reads a coefficient at a byte offset in the surface, or gives `none` when there is no surface.
// The world response uses 16 for friction, 20 for restitution, 24 for rolling and 28 for spin.
f32 SurfaceFloat(const CollisionSurface* s, u32 offset, f32 none) {
  return s != nullptr ? *GuestPointer<f32>(GuestAddress(s) + offset) : none;
}
f32 Min(f32 a, f32 b) { return b < a ? b : a; }

ObjectNode* ObjectNodeOf(InstanceContext* context) {
  if (context == nullptr) return nullptr;
  return reinterpret_cast<ObjectNode*>(GetGameNode_(&context->nodes, kObjectNodeClass));
}

Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, 1.0f}; }
void ApplyAt(DynamicBody* body, const Vector4& impulse, const Vector4* p) {
  FUN_0028a518(&body->rigid, &impulse, p);
}

// The vector held to length `limit` when it is longer.
void Limit(Vector4* v, f32 limit) {
  // With a limit of 2, (3, 0, 4) of length 5 becomes (1.2, 0, 1.6). A limit of 0, as a separating
  // contact with j 0 gives, removes the friction altogether.
  if (!(limit < physics::Length3(*v))) return;
  const f32 u = RSQRT_n32(v, gm::kNormaliseEps) * limit;
  v->x = v->x * u;
  v->y = v->y * u;
  v->z = v->z * u;
}

// d less its part along n, as a unit vector (0 when too short).
Vector4 TangentOf(const Vector4& d, const Vector4* n) {
  // For d = (3, -2, 0) and n = (0, 1, 0) the part along n is -2, which leaves (3, 0, 0) and the
  // unit vector (1, 0, 0).
  const f32 along = Dot3(d, *n);
  Vector4 t{d.x - n->x * along, d.y - n->y * along, d.z - n->z * along, 1.0f};
  const f32 k = RSQRT_n32(&t, gm::kNormaliseEps);
  return Scaled(t, k);
}

Vector4 PointVelocity(DynamicBody* body, const Vector4* p) {
  return ArmVelocity(&body->rigid, p);
}

void StoreEventBit(DynamicBody* body, u32 bit, s32 result) {
  // Bit 0 of the node's answer alone decides, and a 0 there clears an event bit left from an
  // earlier contact.
  body->bits = (result & 1) != 0 ? body->bits | bit : body->bits & ~bit;
}

// The surface's message to the node's linked record, once the node has an object rigid body.
void SendSurfaceTouch(ObjectNode* node, CollisionSurface* s, DynamicBody* body) {
  // The rigid body is required up front because the sent flag is written into it at the end, also
  // when the node has no linked record.
  if (s == nullptr || node == nullptr || node->rigid_body == nullptr) return;
  if ((*GuestPointer<u8>(GuestAddress(s) + 9) & kSurfaceSendsMessage) == 0) return;
  const u32 linked = node->prototype.linked_record;
  if (linked != 0) {
    CallClassTableAt(GuestPointer<void>(linked), linked_record_slot::kTableWord,
                     linked_record_slot::kDamage, GuestPointer<const void>(GuestAddress(s) + 64),
                     body->rigid.node.owner, 0u);
  }
  node->rigid_body->flags_g |= kSurfaceMessageSent;
}

// The landing the world pass asked to hear of, when the impulse J changed the speed enough.
void ReportLanding(DynamicBody* body, ObjectNode* node, const Vector4* p, CollisionSurface* s,
                   const Vector4& j_vector) {
  RigidBody* rb = &body->rigid;
  if ((body->bits & kBodyReportLanding) != 0) {
    // Impulse times inverse mass is the change of velocity. At mass 2 an impulse of 3 gives 1.5,
    // squared 2.25, and is reported; 2.5 gives 1.25, squared 1.5625, and is not.
    const Vector4 dv = Scaled(j_vector, rb->inverse_mass);
    if (gm::LengthSquared3(&dv) > kLandingChange && node != nullptr) {
      const Vector4 q = Transformed(&rb->body_to_world, *p);
      StoreEventBit(
          body, kBodyLanded,
          CallClassTableAt(node, GameNode::kTableWord, contact_slot::kLanded, s, &q, &dv));
    }
  }
}

}  // namespace

s32 FUN_0028c040(DynamicBody* body, const Vector4* p, const Vector4* n, CollisionSurface* s,
                 Vector4* out) {
  RigidBody* rb = &body->rigid;
  const f32 e = body->restitution * SurfaceFloat(s, 20, 1.0f);
  // The size of the normal impulse, 0 when the contact separates. It also caps the friction below,
  // so it has to be found first.
  const f32 j = FUN_0028b228_n32(rb, p, n, e, body->softening);
  const Vector4 jv = Scaled(*n, j);
  ApplyAt(body, jv, p);
  const f32 mu = Min(SurfaceFloat(s, 16, body->friction), body->friction);
  if (out != nullptr) *out = Vector4{-jv.x, -jv.y, -jv.z, 1.0f};
  ObjectNode* node = ObjectNodeOf(body->owner);
  SendSurfaceTouch(node, s, body);
  // Taken after the normal impulse and before friction; this is the velocity the scrape and
  // hard-contact events are given.
  const Vector4 before = rb->velocity;
  // Must come before the events below: the landed bit it may store is what keeps a hard contact
  // from being raised as well.
  ReportLanding(body, node, p, s, jv);
  const Vector4 vp = PointVelocity(body, p);
  const f32 along = Dot3(vp, *n);
  Vector4 vt{vp.x - n->x * along, vp.y - n->y * along, vp.z - n->z * along, 1.0f};
  if (physics::Length3(vt) > kSlideSpeed) {
    // The negative factor turns t against the slide. To the impulse function the point then
    // approaches along t, and with restitution 0 the result is the impulse that would just stop
    // the slide. Holding it to mu times j gives sliding friction: with mu 0.5 and j 4 at most 2 is
    // applied.
    const f32 k = -RSQRT_n32(&vt, gm::kNormaliseEps);
    const Vector4 t = Scaled(vt, k);
    const f32 jt = FUN_0028b228_n32(rb, p, &t, 0.0f, 0.0f);
    Vector4 ft = Scaled(t, jt);
    Limit(&ft, mu * j);
    ApplyAt(body, ft, p);
  }
  const Vector4 q = Transformed(&rb->body_to_world, *p);
  // A sized body reports a scrape with 0.3 of the velocity; other bodies report a hard contact
  // with all of it, unless the landed bit is set.
  if (CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery) != 0) {
    const Vector4 scrape = Scaled(before, kScrapeShare);
    if (node != nullptr)
      StoreEventBit(
          body, kBodyScraped,
          CallClassTableAt(node, GameNode::kTableWord, contact_slot::kScraped, s, &q, &scrape));
  } else if ((body->bits & kBodyLanded) == 0 && node != nullptr) {
    StoreEventBit(
        body, kBodyHardContact,
        CallClassTableAt(node, GameNode::kTableWord, contact_slot::kHardContact, s, &q, &before));
  }
  // The static world does not turn, so the spin is pulled toward zero, and a harder normal impulse
  // allows a larger change. The spin coefficient goes along the normal, the rolling one across it.
  FUN_0028ba78_n32(rb, &jv, physics::ZeroPoint(),
                   SurfaceFloat(s, 28, 1.0f) * body->spin_friction,
                   SurfaceFloat(s, 24, 1.0f) * body->rolling_friction);
  return 1;
}

s32 FUN_0028cbb0(DynamicBody* body, const Vector4* q, const Vector4* n, const Vector4* vs,
                 const Vector4* ws, Vector4* out) {
  RigidBody* rb = &body->rigid;
  const Vector4 p = Transformed(&rb->world_to_body, *q);
  const f32 j = FUN_0028b690_n32(rb, &p, vs, n, body->restitution, body->softening);
  // Here n points into the surface, so the body receives the impulse against n, the reverse of
  // FUN_0028c040.
  const Vector4 jv = Scaled(*n, -j);
  ApplyAt(body, jv, &p);
  const f32 mu = Min(body->friction, 1.0f);
  if (out != nullptr) *out = Vector4{-jv.x, -jv.y, -jv.z, 1.0f};
  const Vector4 vp = PointVelocity(body, &p);
  // Sliding is measured relative to the surface, so a body riding along at the surface's own
  // velocity gets no friction. No speed threshold is needed, as a tangent too short to normalise
  // comes back as 0 and leaves no impulse.
  const Vector4 t = TangentOf(Vector4{vp.x - vs->x, vp.y - vs->y, vp.z - vs->z, 1.0f}, n);
  const f32 jt = FUN_0028b690_n32(rb, &p, vs, &t, 0.0f, 0.0f);
  Vector4 ft = Scaled(t, -jt);
  Limit(&ft, mu * j);
  ApplyAt(body, ft, &p);
  FUN_0028ba78_n32(rb, &ft, ws, Min(body->spin_friction, 1.0f), Min(body->rolling_friction, 1.0f));
  return 1;
}

namespace {

// Tells the other instance's node (which may veto) and the body's own node of the impulse I.
bool TellTouch(DynamicBody* body, InstanceContext* other, const Vector4* q,
               const Vector4& impulse) {
  ObjectNode* theirs = ObjectNodeOf(other);
  ObjectNode* ours = ObjectNodeOf(body->owner);
  // With no object node on the other side nobody can veto, and the touch is accepted.
  bool accepted = true;
  if (theirs != nullptr) {
    const Vector4 reported = Scaled(impulse, body->rigid.impact_scale);
    accepted = CallClassTableAt(theirs, GameNode::kTableWord, contact_slot::kTouched,
                                GuestAddress(body->owner), q, &reported) != 0;
  }
  if (ours != nullptr) {
    // The node gets a pointer to the body's live velocity and may change it. It is told even when
    // the other side has just refused, and its own answer to the second call below is ignored.
    CallClassTableAt(ours, GameNode::kTableWord, contact_slot::kTouchedOther, GuestAddress(other),
                     &body->rigid.velocity, &impulse);
    if (body->owner != nullptr && (body->owner->flags & kContextTellsOwnNode) != 0) {
      const Vector4 back{-impulse.x, -impulse.y, -impulse.z, 1.0f};
      CallClassTableAt(ours, GameNode::kTableWord, contact_slot::kTouched, GuestAddress(other), q,
                       &back);
    }
  }
  // Cleared before the response runs, so a touch on another instance is not also reported as a
  // landing by FUN_0028c040.
  body->bits &= ~kBodyReportLanding;
  return accepted;
}

}  // namespace

s32 FUN_0028cf90(DynamicBody* body, const Vector4* p, const Vector4* n, CollisionSurface* s,
                 InstanceContext* other) {
  RigidBody* rb = &body->rigid;
  const Vector4 q = Transformed(&rb->body_to_world, *p);
  auto* mover = other != nullptr ? reinterpret_cast<MovementNode*>(
                                       GetGameNode_(&other->nodes, kMovementNodeClass))
                                 : nullptr;
  if (mover == nullptr) {
    // This impulse is just for the report. After acceptance FUN_0028c040 works out its own from
    // the velocity as it then stands, so nothing has been applied to the body when a veto returns
    // 0.
    const f32 j = FUN_0028b228_n32(rb, p, n, body->restitution, body->softening);
    if (!TellTouch(body, other, &q, Scaled(*n, -j))) return 0;
    FUN_0028c040(body, p, n, s, nullptr);
    return 1;
  }
  Vector4 vs{}, ws{};
  FUN_0028b878_n32(GetStartMatrix(mover), GetCurrentMatrix(mover), &q, &vs, &ws, GetStep(mover));
  // The moving-surface functions want the normal from the body into the surface, so n is turned
  // round. The reported impulse then needs no minus sign and still points at the other instance.
  // This branch makes no use of `s`; the body's own coefficients apply.
  const Vector4 into{-n->x, -n->y, -n->z, n->w};
  const Vector4 pb = Transformed(&rb->world_to_body, q);
  const f32 j = FUN_0028b690_n32(rb, &pb, &vs, &into, body->restitution, body->softening);
  if (!TellTouch(body, other, &q, Scaled(into, j))) return 0;
  FUN_0028cbb0(body, &q, &into, &vs, &ws, nullptr);
  return 1;
}

s32 FUN_0028c668(DynamicBody* a, const Vector4* q, const Vector4* n, DynamicBody* b) {
  const Vector4 pa = Transformed(&a->rigid.world_to_body, *q);
  const Vector4 pb = Transformed(&b->rigid.world_to_body, *q);
  // The restitutions multiply, so 0.5 against 0.8 gives 0.4, while the softening is taken from A
  // alone.
  const f32 j = FUN_0028b3c0_n32(&a->rigid, &pa, &b->rigid, &pb, n, b->restitution * a->restitution,
                                 a->softening);
  ApplyAt(a, Scaled(*n, -j), &pa);
  const f32 mu = Min(b->friction, a->friction);
  InstanceContext* ca = a->rigid.node.owner;
  InstanceContext* cb = b->rigid.node.owner;
  // Each side hears of the impulse it receives itself: -j n for A, +j n for B. The answers are
  // ignored, so unlike in FUN_0028cf90 neither node can veto.
  if (ca != nullptr && (ca->flags & kContextTellsOwnNode) != 0) {
    if (ObjectNode* node = ObjectNodeOf(a->owner)) {
      const Vector4 i = Scaled(*n, -j);
      CallClassTableAt(node, GameNode::kTableWord, contact_slot::kTouched, GuestAddress(cb), q, &i);
    }
  }
  const Vector4 i = Scaled(*n, j);
  if (cb != nullptr && (cb->flags & kContextTellsOwnNode) != 0) {
    if (ObjectNode* node = ObjectNodeOf(cb))
      CallClassTableAt(node, GameNode::kTableWord, contact_slot::kTouched, GuestAddress(ca), q, &i);
  }
  ApplyAt(b, i, &pb);
  // Both normal impulses have to be in before these velocities are read, so that friction acts on
  // the sliding left after the impact.
  const Vector4 va = PointVelocity(a, &pa);
  const Vector4 vb = PointVelocity(b, &pb);
  const Vector4 t = TangentOf(Vector4{va.x - vb.x, va.y - vb.y, va.z - vb.z, 1.0f}, n);
  const f32 jt = FUN_0028b3c0_n32(&a->rigid, &pa, &b->rigid, &pb, &t, 0.0f, 0.0f);
  Vector4 ft = Scaled(t, -jt);
  Limit(&ft, mu * j);
  ApplyAt(a, ft, &pa);
  // The same friction impulse reversed, so the pair adds no momentum to the two bodies together.
  ApplyAt(b, Vector4{-ft.x, -ft.y, -ft.z, 1.0f}, &pb);
  return 1;
}

QR_RETAIL_PORT(0x0028C040, FUN_0028c040);
QR_RETAIL_PORT(0x0028CBB0, FUN_0028cbb0);
QR_RETAIL_PORT(0x0028CF90, FUN_0028cf90);
QR_RETAIL_PORT(0x0028C668, FUN_0028c668);
