// The hull body against the static world's triangles (body_pairs.h): each of its hulls refreshes
// the body's contact list around the hull's box; solid triangles the hull cuts push the body out by
// half the push (no budget) and answer with the immovable response; water triangles tell the object
// node and raise the remembered water level the buoyancy operation (class-table slot 11) lifts
// toward.
#include "game/core/math/geometry.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/volume_planes.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_query.h"

namespace {

constexpr u8 kSolidSurface = 0x40;  // surface byte +8; clear: water
constexpr s32 kNoWater = -1;

using StaticTouch = void (*)(const CollisionTriangle*, u32);

// A solid triangle: pushed out by half of u at once, then the immovable response at the contact
// point in the body's frame, then the contact drag.
void SolidTouch(HullBody* h, const Vector4& u, const Vector4& c, CollisionSurface* s) {
  DynamicBody* body = &h->base;
  const f32 k = RSQRT_n32(&u, gm::kNormaliseEps);
  const Vector4 n{u.x * k, u.y * k, u.z * k, 1.0f};
  FUN_0028db88(body, &u, 0);
  body->bits |= kBodyReportLanding;
  const Vector4 local = physics::Transformed(&body->rigid.world_to_body, c);
  FUN_0028c040(body, &local, &n, s, nullptr);
  BodyContactDrag(body);
}

}  // namespace

s32 FUN_0028f728(HullBody* h) {
  DynamicBody* body = &h->base;
  if ((body->bits & kBodyNoWorldContacts) != 0) return 0;
  RigidBody* rb = &body->rigid;
  InstanceContext* context = rb->node.owner;
  auto* node =
      context != nullptr
          ? reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&context->nodes, kObjectNodeClass))
          : nullptr;
  bool water = false;
  f32 height = 0.0f;  // the greatest water contact above the bottom of the instance's box
  for (s32 i = 0; i < h->hull_count; ++i) {
    ContactList* list = DynamicBodyCache(body);
    if (list == nullptr) break;  // refused: no triangle this substep, the next tries again
    const CollisionHull* hull = &h->hulls[i];
    BoundingBox box;
    GetHullBoundingBox(hull, &rb->body_to_world, &box);
    FUN_00289368(rb);
    FUN_00293048(list, &box);
    for (CollisionTriangle* t = FUN_00293298(list); t != nullptr; t = FUN_002932c0(list)) {
      BoundingBox tb;
      TriangleBox(&tb, &t->points[0], &t->points[1], &t->points[2]);
      if (!BoxesOverlap(&tb, &box)) continue;
      Vector4 plane;
      PlaneThroughTriangle(&plane, &t->points[0], &t->points[1], &t->points[2]);
      if (HullSideOfPlane(hull, &rb->body_to_world, &plane) != 0) continue;
      Vector4 u{}, c{};
      if (FUN_00283470(t, hull, &rb->body_to_world, &u, &c) == 0) continue;
      CollisionSurface* s = GetTriangleSurface(t);
      if ((s->flags & kSolidSurface) != 0) {
        SolidTouch(h, u, c, s);
      } else {
        OnRigidBodyTouchedWater(node, t, &c);
        water = true;
        if (!(body->buoyancy > 0.0f)) continue;
        const f32 above = context != nullptr ? c.y - WorldBox(&context->collision)->min.y : c.y;
        if (above > height) {
          height = above;
          rb->water_level = c.y;
        }
      }
      rb->flags |= kBodyTouchedWorld;
      if (body->static_touch != 0)
        reinterpret_cast<StaticTouch>(static_cast<uintptr_t>(body->static_touch))(
            t, body->static_touch_user);
    }
  }
  if (!water) {
    if (node != nullptr) node->water_state = kNoWater;
    if (body->buoyancy > 0.0f && context != nullptr &&
        WorldBox(&context->collision)->max.y < rb->water_level)
      CallClassTableAt(h, GameNode::kTableWord, body_slot::kBuoyancy, rb->water_level);
  } else if (height > 0.0f) {
    CallClassTableAt(h, GameNode::kTableWord, body_slot::kBuoyancy, rb->water_level);
  }
  return 1;
}

QR_RETAIL_PORT(0x0028F728, FUN_0028f728);
