// What an object's contacts do beyond the push-out: riding on a carrier, the touch exchanges with
// bodies and other objects, and the shared primitives of the object contact code (telling both
// sides, moving an instance, ending a world pass, the riding record's sticky surfaces)
// (object_rigid_body.h). Game fiber only.
#include "game/agents/agent_body.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/movement_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_events.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"

namespace {

using physics::OwnerOf;
using physics::ContextOf;

constexpr u32 kNodeRides = 0x40u;          // the owner node's flags: riding a carrier
constexpr u32 kContextTouchReports = 0x8000u;
constexpr u32 kObjectNodeKind = 1;
constexpr u32 kBodyNodeKind = 5;
constexpr u32 kShapeClamp = 0x200000u;     // control word: clamp the reaction to the limit
constexpr u32 kShapeScale = 0x400000u;     // control word: clear to scale by the limit
constexpr u32 kControlSurfaceReaction = 1u << 20;
constexpr u32 kFlagAirborneClock = 1u << 27;
// Entry 9 of the linked record's table as the surface reaction calls it: answering s32, where the
// record's entry (linked_record_slot::kDamage) answers nothing.
constexpr ClassSlot<9 * 8, s32(u8*, InstanceContext*, u32)> kSlotSurfaceReaction{};
constexpr f32 kUnitEps = 2.4999998e-9f;

f32& Field(void* r, u32 offset) { return *GuestPointer<f32>(GuestAddress(r) + offset); }
u8& Byte(void* r, u32 offset) { return *GuestPointer<u8>(GuestAddress(r) + offset); }

// The node's linked record (+132), whose class table is at its +64; null for none.
void* LinkedRecord(InstanceNodeType0* node) {
  return node->prototype.linked_record != 0 ? GuestPointer<void>(node->prototype.linked_record)
                                            : nullptr;
}
f32 ObjectMass(InstanceNodeType0* node) { return physics::LinkedRecordMass(node); }

bool Still(const Vector4& v) {
  return __builtin_fabsf(v.x) <= physics::kStillLength &&
         __builtin_fabsf(v.y) <= physics::kStillLength &&
         __builtin_fabsf(v.z) <= physics::kStillLength;
}

// The place's position brought up to date, moved by v and marked newer than the matrix.
void MovePosition(ObjectPlace* place, const Vector4& v) {
  // The update comes before the addition, or v would be added to an old position. Callers follow
  // up with CreateContextRef.
  FUN_0019ab68(place);
  place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  place->position.x += v.x;
  place->position.y += v.y;
  place->position.z += v.z;
}

// Works on a copy, so m is untouched. The rigid inverse holds only for a rotation plus a shift,
// without scale. A point (12, 0, 0) seen from an unturned frame at (10, 0, 0) comes out as (2, 0,
// 0).
Vector4 RigidInverseTimes(const Matrix4x4* m, const Vector4& v) {
  Matrix4x4 inverse = *m;
  VuInvertRigidInPlace(&inverse);
  return physics::Transformed(&inverse, v);
}

// The reaction r shaped by the limit L (+188) and the control word's shaping bits.
Vector4 Shape(const ObjectRigidBody* r, Vector4 v) {
  const f32 limit = *GuestPointer<f32>(GuestAddress(r) + 188);
  const f32 q = gm::LengthSquared3(&v);
  f32 k;
  // With a limit of 5, a length of 3 is kept and a length of 10 gets k = 0.5.
  if ((r->flags_g & kShapeClamp) != 0) {
    const f32 length = gm::Sqrt(q);
    k = length <= limit ? 1.0f : limit / length;
  } else if ((r->flags_g & kShapeScale) == 0) {
    k = limit;
  } else {
    // Here the result takes the limit as its length, whatever the input's was; a nearly zero
    // vector has no usable direction and becomes 0.
    k = q > kUnitEps ? limit / gm::Sqrt(q) : 0.0f;
  }
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}

// The owner's touch point: its world box centre with w 1.
Vector4 TouchPoint(InstanceNodeType0* node) {
  const Vector4& c = node->prototype.box_centre;
  return Vector4{c.x, c.y, c.z, 1.0f};
}

}  // namespace

// The first call for a carrier only stores where the object stands in the carrier's frame. Later
// calls put the object back at that stored place under the carrier's current matrix, add the
// carrier's turn and rework the mover's velocities.
void FUN_002490a8(ObjectRigidBody* r, MovementNode* carrier_node) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  InstanceContext* carrier = carrier_node->base.owner;
  if (c == nullptr || carrier == nullptr) return;
  ObjectPlace* place = c->place;
  FUN_0019ab68(place);
  if (carrier != r->carrier) {
    node->prototype.flags |= kNodeRides;
    r->carrier = carrier;
    RotateAndTranslate(carrier->place);
    r->carrier_position = RigidInverseTimes(&carrier->place->matrix, place->position);
    return;
  }
  const Vector4 o = place->position;
  // This is where the object would be if it were fixed to the carrier. With (0, 2, 0) stored and
  // the carrier unturned at (1, 0, 0) it is (1, 2, 0); from an old position (0, 2, 0) the move is
  // (1, 0, 0).
  const Vector4 n = physics::Transformed(GetCurrentMatrix(carrier_node), r->carrier_position);
  // Start inverse times current leaves just what the carrier did between the two matrices. Its yaw
  // is then read from one element through an arcsine, which covers at most a quarter turn each
  // way.
  Matrix4x4 start = *GetStartMatrix(carrier_node);
  VuInvertRigidInPlace(&start);
  Matrix4x4 delta;
  MultiplyMatrices(&start, GetCurrentMatrix(carrier_node), &delta);
  s32 angle = 0;
  ArcSin16_n32(&angle, delta.m[2]);
  const s32 turn = -angle;
  const Vector4 moved{n.x - o.x, n.y - o.y, n.z - o.z, 0.0f};
  if (!Still(moved)) {
    MovePosition(place, moved);
    CreateContextRef(c);
  }
  if (turn != 0) {
    // The yaw is applied to the stored rotation, so that must first be rebuilt when the matrix is
    // the newer of the two; otherwise turns made through the matrix would be lost.
    if ((place->flags & kPlaceMatrixNewer) != 0) {
      GetRotationVec_(&place->rotation, &place->matrix);
      place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
    }
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    Vector4 yaw;
    RotationFromYaw(&yaw, &turn);
    RotateVecByVec(&place->rotation, &yaw, &place->rotation);
    CreateContextRef(c);
  }
  Mover* mover = node->mover;
  if (mover == nullptr) return;
  // The carrier's displacement is multiplied by the step, not divided by it: the original's
  // behaviour, kept.
  const f32 t = qr::guest::TimeToTicks() * static_cast<f32>(GetContextClock(c)->delta);
  // q has to be saved first, since the next line overwrites previous_velocity and the new velocity
  // is built on the old value.
  const Vector4 q = mover->previous_velocity;
  mover->previous_velocity = Vector4{mover->velocity.x, mover->velocity.y, mover->velocity.z, q.w};
  mover->velocity = Vector4{q.x + moved.x * t, q.y + moved.y * t, q.z + moved.z * t, q.w};
}

// Stores point as the object's new place in the carrier's frame. FUN_002490a8 does not refresh
// that place for a carrier it already knows, so without this call it would pull the object back to
// the earlier one.
void FUN_002547a8(ObjectRigidBody* r, const Vector4* point) {
  if (r->carrier == nullptr) return;
  auto* movement =
      reinterpret_cast<MovementNode*>(GetGameNode_(&r->carrier->nodes, kMovementNodeClass));
  if (movement == nullptr) return;
  r->carrier_position = RigidInverseTimes(GetCurrentMatrix(movement), *point);
}

// Clearing the carrier makes the next FUN_002490a8 store a new place, and clearing both links lets
// TellTouched trade impacts with other objects again.
void FUN_00254788(ObjectRigidBody* r) {
  r->carrier = nullptr;
  r->support = 0;
  if (InstanceNodeType0* node = OwnerOf(r)) node->prototype.flags &= ~kNodeRides;
}

// The approach velocity is split by mass. With an object of mass 1 and a body of mass 3, u is
// 0.25: an approach of 4 gives a reaction of 1 for the body and takes 3 off the mover.
void FUN_00248270(ObjectRigidBody* r, RigidBody* other) {
  InstanceNodeType0* node = OwnerOf(r);
  if (node == nullptr || node->mover == nullptr) return;
  Mover* mover = node->mover;
  const f32 m = ObjectMass(node);
  const f32 u = m / (m + other->mass);
  const Vector4 q = mover->previous_velocity;
  const Vector4 approach{q.x - other->velocity.x, q.y - other->velocity.y, q.z - other->velocity.z,
                         q.w};
  Vector4 reaction{u * approach.x, u * approach.y, u * approach.z, q.w};
  const Vector4 p = TouchPoint(node);
  const Vector4 local = RigidInverseTimes(&other->body_to_world, p);
  // This call comes before the shaping, so the limit affects only what the linked record is told
  // afterwards.
  FUN_0028a518(other, &reaction, &local);
  const Vector4 k = Shape(r, reaction);
  // The length is squared, so reactions shorter than about 0.03 go unreported. The mover's
  // velocity still changes below.
  if (gm::LengthSquared3(&k) > 0.001f) {
    reaction = Vector4{-k.x, -k.y, -k.z, k.w};
    if (void* record = LinkedRecord(node)) {
      CallClassTableAt(record, linked_record_slot::kTableWord, linked_record_slot::kImpact,
                       other->node.owner, &p, &reaction);
    }
  }
  const f32 kept = 1.0f - u;
  mover->velocity.x -= kept * approach.x;
  mover->velocity.y -= kept * approach.y;
  mover->velocity.z -= kept * approach.z;
}

void MoverVelocity(const InstanceNodeType0* node, Vector4* out) { *out = node->mover->velocity; }
QR_RETAIL_PORT(0x0023D8E0, MoverVelocity);

// No velocity is changed here: the linked records are told of the impact and react themselves. The
// answer is that of r's own record, or 0 when there is none or the impact is too weak.
s32 FUN_002485a0(ObjectRigidBody* r, InstanceContext* other) {
  auto* other_node =
      reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&other->nodes, kObjectNodeKind));
  InstanceNodeType0* node = OwnerOf(r);
  if (other_node == nullptr || node == nullptr || node->mover == nullptr) return 0;
  const Vector4 q = node->mover->previous_velocity;
  // The other side's velocity comes from its linked record if that answers, else from its mover,
  // and else stays 0, as for a fixed object.
  Vector4 w{0.0f, 0.0f, 0.0f, 1.0f};
  void* other_record = LinkedRecord(other_node);
  const s32 own = other_record != nullptr
                      ? CallClassTableAt(other_record, linked_record_slot::kTableWord,
                                         linked_record_slot::kGetPoint, &w)
                      : 0;
  if (own == 0 && other_node->mover != nullptr) MoverVelocity(other_node, &w);
  const f32 m = ObjectMass(node);
  Vector4 k = Shape(r, Vector4{m * (q.x - w.x), m * (q.y - w.y), m * (q.z - w.z), q.w});
  // The negated test also turns away a NaN, since no comparison with one holds.
  if (!(gm::LengthSquared3(&k) > 0.001f)) return 0;
  const Vector4 p = TouchPoint(node);
  if (other_record != nullptr) {
    CallClassTableAt(other_record, linked_record_slot::kTableWord, linked_record_slot::kImpact,
                     node->prototype.base.owner, &p, &k);
  }
  // The other side has been told k with this object's context; its own record now gets the
  // opposite vector and the other's context.
  k = Vector4{-k.x, -k.y, -k.z, k.w};
  void* record = LinkedRecord(node);
  return record != nullptr ? CallClassTableAt(record, linked_record_slot::kTableWord,
                                              linked_record_slot::kImpact, other, &p, &k)
                           : 0;
}

void TellTouched(ObjectRigidBody* r, InstanceContext* own, InstanceContext* other) {
  // Slot 27 of the object nodes' class table (their damage notice) with the other side, strength 0.
  if ((other->flags & kContextTouchReports) != 0) {
    if (GameNode* o = GetGameNode_(&other->nodes, kObjectNodeKind)) {
      CallClassTableAt(o, GameNode::kTableWord, agent_slot::kNotifyDamage, GuestAddress(own), 0.0f);
    }
  }
  // A rigid body is preferred when the other side has one. Between objects, impacts are skipped
  // while r is carried or supported, so resting on something is not reported as a blow.
  if (GameNode* body = GetGameNode_(&other->nodes, kBodyNodeKind)) {
    FUN_00248270(r, reinterpret_cast<RigidBody*>(body));
  } else if (r->carrier == nullptr && r->support == 0) {
    FUN_002485a0(r, other);
  }
  if ((own->flags & kContextTouchReports) != 0) {
    if (InstanceNodeType0* node = OwnerOf(r)) {
      CallClassTableAt(node, GameNode::kTableWord, agent_slot::kNotifyDamage, GuestAddress(other),
                       0.0f);
    }
  }
}

void MoveInstance(InstanceContext* c, const Vector4* v) {
  if (Still(*v)) return;
  MovePosition(c->place, *v);
  CreateContextRef(c);
}

// end changes meaning on the way: it comes in as the resolved centre, becomes the displacement
// from start, and is then normalised by FUN_0024b408_n32 unless that returns early. solid is
// handed back unchanged.
s32 FinishWorldContacts(ObjectRigidBody* r, s32 solid, s32 water, u32 surface, const Vector4* start,
                        Vector4* end, Vector4* out) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  if (node == nullptr || c == nullptr) return solid;
  const f32 dt = qr::guest::TimeToTicks() * static_cast<f32>(GetContextClock(c)->delta);
  if (solid != 0) {
    node->surface_id = static_cast<s32>(surface);
    if (surface != kNoSurfaceId) {
      CollisionSurface* s = CollisionSurfaceAt(surface);
      void* reactor = LinkedRecord(node);
      if (*GuestPointer<u32>(GuestAddress(s) + 80) != 0) {
        r->flags_g |= kControlSurfaceReaction;
        if (reactor != nullptr) {
          CallClassTableAt(reactor, linked_record_slot::kTableWord, kSlotSurfaceReaction,
                           &s->damage[0], c, 0u);
        }
      }
    }
    // One hundredth of the push is held back: a centre lifted by 0.5 moves the instance by 0.495.
    end->x = (end->x - start->x) * 0.99f;
    end->y = (end->y - start->y) * 0.99f;
    end->z = (end->z - start->z) * 0.99f;
    // The move must come before the response, which uses end as the contact normal and normalises
    // it in place.
    MoveInstance(c, end);
    FUN_0024b408_n32(r, end, out, dt);
  } else if ((r->flags_f & kFlagAirborneClock) != 0) {
    // Time gathers only on calls without solid contact; RightRigidBody waits for it to pass 0.2.
    Field(r, 192) += dt;
  }
  if (water == 0) node->water_state = -1;
  return solid;
}

void ApplyStickySurface(void* ride, const CollisionTriangle* triangle) {
  CollisionSurface* s = GetTriangleSurface(triangle);
  if (s == nullptr) return;
  if ((Byte(s, 9) & 4u) != 0) Byte(ride, 244) = 1;
  // With +240 above 0, +424 is raised to at least 0.6 (0.2 becomes 0.6, 0.9 stays), the mark at
  // +244 is dropped and no message is sent.
  if ((Byte(s, 80) & 8u) != 0 && Field(ride, 240) > 0.0f) {
    const f32 held = Field(ride, 424);
    Field(ride, 424) = held > 0.6f ? held : 0.6f;
    Byte(ride, 244) = 0;
    return;
  }
  // The word at the ride's +4 is its context, which the message dispatches through its own +64:
  // a character context keeps its class table there.
  const u32 receiver = *GuestPointer<u32>(GuestAddress(ride) + 4);
  if (receiver != 0) SendSurfaceContactMessage(GuestPointer<void>(receiver), s);
  // Read after the message has gone out; a positive +424 cancels a mark set at the top.
  if (Field(ride, 424) > 0.0f) Byte(ride, 244) = 0;
}

QR_RETAIL_PORT(0x002490A8, FUN_002490a8);
QR_RETAIL_PORT(0x002547A8, FUN_002547a8);
QR_RETAIL_PORT(0x00254788, FUN_00254788);
QR_RETAIL_PORT(0x00248270, FUN_00248270);
QR_RETAIL_PORT(0x002485A0, FUN_002485a0);
QR_RETAIL_PORT(0x00160F60, ApplyStickySurface);
