// The sized body against the instances around it (body_pairs.h): other bodies through the pair
// operation, other instances through their collision hulls with the instance response.
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_math.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

// Finds the instances near a sized body and meets each one by kind. FUN_0028efd8 queries the
// owner's chunk with a box around the body, then sends instances that have a rigid body to the
// class's pair operation and the rest to FUN_0028f428, which tests their hulls one by one. The
// touched word is cleared at the start and then names the latest hull instance met.
constexpr u32 kQueryRoom = 20;

}  // namespace

s32 FUN_0028f428(SizedBody* s, InstanceContext* p) {
  const u8 count = static_cast<u8>(GetHullCount(&p->collision));
  if (count == 0) return 0;
  RigidBody* rb = &s->base.rigid;
  bool touched = false;
  for (u8 i = 0; i != count; ++i) {
    CollisionHull* hull = nullptr;
    Matrix4x4 mh;
    GetInstanceHull(&p->collision, i, &hull, &mh);
    if (hull == nullptr) continue;
    Vector4 u{}, c{}, m{};
    if (FUN_0028f158(s, &rb->body_to_world, &mh, hull, &u, &c, &m) == 0) continue;
    // The instance named in no_response gets neither drag nor response, yet it still counts as
    // touched and is reported.
    if (GuestAddress(p) != rb->no_response) {
      BodyContactDrag(&s->base);
      CollisionSurface* surface = GetHullCollisionSurface(&p->collision, i);
      // The separation u is applied only when the response call reports a nonzero result.
      if (FUN_0028cf90(&s->base, &c, &m, surface, p) != 0) FUN_0028db88(&s->base, &u, 1);
    }
    BodyTouchMark(&s->base, p, i);
    touched = true;
  }
  if (!touched) return 0;
  rb->touched = GuestAddress(p);
  return 1;
}

s32 FUN_0028efd8(SizedBody* s) {
  RigidBody* rb = &s->base.rigid;
  const Vector4* x = RigidBodyPosition(rb);
  // Starts as a single point at the body's position and grows by its size on every side.
  BoundingBox box{*x, *x};
  GrowBox(&box, s->size);
  u32 found[kQueryRoom];
  PlacementQuery query;
  InitInstanceQuery(&query, found);
  query.capacity = kQueryRoom;
  InstanceContext* owner = s->base.owner;
  if (owner != nullptr) SkipInQuery(&query, owner);
  const u32 n = owner != nullptr && owner->chunk != nullptr
                    ? QueryChunkInstances(owner->chunk, &box, s->base.placement_mask, &query)
                    : 0;
  rb->touched = 0;
  // The found count is the answer only if no instance is handled; otherwise the last one handled
  // decides. Three found and all skipped returns 3.
  s32 result = static_cast<s32>(n);
  // Keeps the loop inside the array of 20.
  const u32 count = query.count < kQueryRoom ? query.count : kQueryRoom;
  for (u32 i = 0; i < count; ++i) {
    InstanceContext* p = GuestPointer<InstanceContext>(found[i]);
    // Instances attached to the owner are passed over, so a body does not collide with what it
    // carries.
    if (p == nullptr || (owner != nullptr && p->attachment_parent == owner)) continue;
    GameNode* body = GetGameNode_(&p->nodes, kRigidBodyClass);
    result = body == nullptr ? FUN_0028f428(s, p)
                             : CallClassTableAt(s, GameNode::kTableWord, body_slot::kPair, body);
  }
  return result;
}

QR_RETAIL_PORT(0x0028F428, FUN_0028f428);
QR_RETAIL_PORT(0x0028EFD8, FUN_0028efd8);
