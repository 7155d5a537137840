// The hull body against the instances around it (body_pairs.h): other bodies through the pair
// operation, instances in hull collision through their hulls, and water volumes through the
// body's buoyancy operation (class-table slot 11).
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_math.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/volume_planes.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/box_volume.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kQueryRoom = 20;
constexpr u32 kHullCollision = 0x10;  // instance flags
constexpr u8 kSolidSurface = 0x40;
constexpr gm::FloatConstant kLeastDepth{0x3DCCCCCDu};   // 0.1
constexpr gm::FloatConstant kBuoyantDrag{0xBE99999Au};  // -0.3

// Tells whether p is to be left alone: it is attached directly to the owner, or it names the owner
// as its skip partner. A body without an owner skips nothing.
bool Skipped(const InstanceContext* owner, const InstanceContext* p) {
  return owner != nullptr &&
         (p->attachment_parent == owner || p->collision.skip_partner == GuestAddress(owner));
}

}  // namespace

// Tests every hull of the body against every hull of p, boxes first and the exact test after. The
// return value is 1 whether or not anything touched.
s32 FUN_0028fec0(HullBody* h, InstanceContext* p) {
  const s32 count = GetHullCount(&p->collision);
  RigidBody* rb = &h->base.rigid;
  bool touched = false;
  for (s32 i = 0; i < h->hull_count; ++i) {
    for (s32 j = 0; j < count; ++j) {
      PlaceInstanceAtCenter(&h->base);
      // The matrix is copied afresh for each pair, since the response to the pair before may have
      // pushed the body.
      const Matrix4x4 mh = rb->body_to_world;
      CollisionHull* other = nullptr;
      Matrix4x4 mp;
      GetInstanceHull(&p->collision, j, &other, &mp);
      if (other == nullptr) continue;
      BoundingBox a, b;
      GetHullBoundingBox(&h->hulls[i], &mh, &a);
      GetHullBoundingBox(other, &mp, &b);
      if (!BoxesOverlap(&a, &b)) continue;
      Vector4 u{}, c{};
      if (FUN_00282fd0(&h->hulls[i], &mh, other, &mp, &u, &c) == 0) continue;
      // The minus sign turns both the normal and the push against u. For u = (0, -2, 0), k is
      // about -0.5, n is (0, 1, 0) and push is (0, 2, 0).
      const f32 k = -RSQRT_n32(&u, gm::kNormaliseEps);
      const Vector4 n{u.x * k, u.y * k, u.z * k, 1.0f};
      const Vector4 push{-u.x, -u.y, -u.z, 1.0f};
      // An instance named in no_response gets no drag, response or push, yet the touch is still
      // marked and recorded below.
      if (GuestAddress(p) != rb->no_response) {
        BodyContactDrag(&h->base);
        const Vector4 local = physics::Transformed(&rb->world_to_body, c);
        CollisionSurface* surface = GetHullCollisionSurface(&p->collision, static_cast<u8>(j));
        if (FUN_0028cf90(&h->base, &local, &n, surface, p) != 0) FUN_0028db88(&h->base, &push, 1);
      }
      BodyTouchMark(&h->base, p, static_cast<u32>(j));
      touched = true;
    }
    if (touched) rb->touched = GuestAddress(p);
  }
  return 1;
}

// Adds a lift at each corner of the instance's box that lies under the level. Since each force
// acts at its own corner, a tilted body also gets a torque that depends on which corners are
// deeper.
void FUN_0028fb00_n32(HullBody* h, f32 level) {
  RigidBody* rb = &h->base.rigid;
  InstanceContext* context = rb->node.owner;
  if (context == nullptr) return;
  ObjectPlace* place = context->place;
  RotateAndTranslate(place);
  Vector4 corners[8];
  BoxCorners(LocalBox(&context->collision), corners, &place->matrix);
  for (const Vector4& p : corners) {
    const f32 depth = level - p.y;
    // A corner exactly at the least depth gets no lift; neither does one whose depth is not a
    // number.
    if (!(depth > kLeastDepth)) continue;
    FUN_00289368(rb);
    const Vector4* x = RigidBodyPosition(rb);
    const Vector4 r{p.x - x->x, p.y - x->y, p.z - x->z, 1.0f};
    const Vector4& w = rb->angular_velocity;
    const f32 s = rb->velocity.y + (w.x * r.z - w.z * r.x);
    // The lift grows with depth and mass, while the drag on the vertical speed s ignores mass.
    // With depth 2, mass 10, buoyancy 0.5 and s = 1 the force is 10 - 0.3 = 9.7.
    const Vector4 force{0.0f, depth * rb->mass * h->base.buoyancy + kBuoyantDrag * s, 0.0f, 1.0f};
    AddForceTo(rb, &force, &p, &rb->substep_force, &rb->substep_torque);
  }
}

// Gathers the instances around the body's hulls and sends each to one of three treatments. The
// hulls are built on the first call that finds none. The result is 0 on every path.
s32 FUN_0028fc50(HullBody* h) {
  InstanceContext* owner = h->base.owner;
  if (h->hulls == nullptr) FUN_0028f590(h, owner != nullptr ? &owner->collision : nullptr);
  if (h->hull_count < 1) return 0;
  RigidBody* rb = &h->base.rigid;
  BoundingBox box;
  // The first hull seeds the box and the others are merged into it, which is why a body without
  // hulls has to return before this point.
  GetHullBoundingBox(&h->hulls[0], &rb->body_to_world, &box);
  for (s32 i = 1; i < h->hull_count; ++i) {
    BoundingBox more;
    GetHullBoundingBox(&h->hulls[i], &rb->body_to_world, &more);
    MergeBBox(&box, &more);
  }
  u32 found[kQueryRoom];
  PlacementQuery query;
  InitGatherQuery(&query, found, kQueryRoom);
  if (owner != nullptr) SkipInQuery(&query, owner);
  if (owner != nullptr && owner->chunk != nullptr)
    QueryChunkInstances(owner->chunk, &box, h->base.placement_mask, &query);
  rb->touched = 0;
  // The count is cut to the size of found, so the loop stays inside the array even if the query
  // counts more instances than it had room for.
  const u32 count = query.count < kQueryRoom ? query.count : kQueryRoom;
  for (u32 i = 0; i < count; ++i) {
    InstanceContext* p = GuestPointer<InstanceContext>(found[i]);
    if (p == nullptr || Skipped(owner, p)) continue;
    // The order of the cases matters: an instance with a rigid body goes to the pair operation
    // even when its hull collision flag is set.
    if (GameNode* body = GetGameNode_(&p->nodes, kRigidBodyClass)) {
      CallClassTableAt(h, GameNode::kTableWord, body_slot::kPair, body);
    } else if ((p->flags & kHullCollision) != 0) {
      FUN_0028fec0(h, p);
    } else if (h->base.buoyancy > 0.0f) {
      // The first hull's surface decides for the whole volume. If its solid bit is clear, the top
      // of the instance's world box serves as the water level.
      CollisionSurface* s = GetHullCollisionSurface(&p->collision, 0);
      if (s != nullptr && (s->flags & kSolidSurface) == 0)
        CallClassTableAt(h, GameNode::kTableWord, body_slot::kBuoyancy,
                         WorldBox(&p->collision)->max.y);
    }
  }
  return 0;
}

QR_RETAIL_PORT(0x0028FEC0, FUN_0028fec0);
QR_RETAIL_PORT(0x0028FB00, FUN_0028fb00_n32);
QR_RETAIL_PORT(0x0028FC50, FUN_0028fc50);
