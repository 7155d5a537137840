// The sized body against the static world's triangles (contact_response.h): solid triangles push
// the sphere or ellipsoid out by half the overlap and answer with the immovable response; water
// triangles tell the object node and lift the body by buoyancy.
#include "game/core/math/matrix.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/body_pairs.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_surface.h"
#include "game/world/triangle_contacts.h"

using physics::Transformed;
using physics::Turned;

namespace {

constexpr u8 kSolidSurface = 0x40;  // surface byte +8; clear: water
constexpr gm::FloatConstant kBoxMargin{0x3C23D70Au};      // 0.01
constexpr gm::FloatConstant kBuoyantDrag{0xBE99999Au};    // -0.3
constexpr s32 kNoWater = -1;

using StaticTouch = void (*)(const CollisionTriangle*, u32);

struct Shape {
  f32 radius;
  bool ellipsoid;
  f32 stretch[3];
};

void Stretch(Vector4* v, const Shape& shape) {
  if (!shape.ellipsoid) return;
  v->x = v->x * shape.stretch[0];
  v->y = v->y * shape.stretch[1];
  v->z = v->z * shape.stretch[2];
}

// The triangle in the body's frame, squeezed to the unit sphere's space of an ellipsoid.
CollisionTriangle InBodySpace(DynamicBody* body, const CollisionTriangle* t, const Shape& shape) {
  CollisionTriangle copy = *t;
  for (Vector4& p : copy.points) {
    p = Transformed(&body->rigid.world_to_body, p);
    if (shape.ellipsoid) {
      p.x = p.x * (1.0f / shape.stretch[0]);
      p.y = p.y * (1.0f / shape.stretch[1]);
      p.z = p.z * (1.0f / shape.stretch[2]);
    }
  }
  return copy;
}

// A solid touch: pushed out by half the overlap, dragged, answered with the immovable response.
void SolidTouch(DynamicBody* body, Vector4 out, const Shape& shape, CollisionSurface* s) {
  RigidBody* rb = &body->rigid;
  const f32 k = RSQRT_n32(&out, gm::kNormaliseEps);
  Vector4 c{out.x * k * -shape.radius, out.y * k * -shape.radius, out.z * k * -shape.radius, 1.0f};
  Stretch(&out, shape);
  const Vector4 pw = Turned(&rb->body_to_world, out);
  const Vector4 half{0.5f * pw.x, 0.5f * pw.y, 0.5f * pw.z, 1.0f};
  Vector4* position = RigidBodyPosition(rb);
  position->x = position->x + half.x;
  position->y = position->y + half.y;
  position->z = position->z + half.z;
  body->push_out_sum.x = body->push_out_sum.x + half.x;
  body->push_out_sum.y = body->push_out_sum.y + half.y;
  body->push_out_sum.z = body->push_out_sum.z + half.z;
  body->push_out_length = body->push_out_length + physics::Length3(half);
  RebuildWorldToBody(rb);
  const f32 u = RSQRT_n32(&out, gm::kNormaliseEps);
  Vector4 nb{out.x * u, out.y * u, out.z * u, 1.0f};
  if (shape.ellipsoid) {
    nb.x = nb.x / shape.stretch[0];
    nb.y = nb.y / shape.stretch[1];
    nb.z = nb.z / shape.stretch[2];
    Stretch(&c, shape);
  }
  Vector4 nw = Turned(&rb->body_to_world, nb);
  const f32 v = RSQRT_n32(&nw, gm::kNormaliseEps);
  nw = Vector4{nw.x * v, nw.y * v, nw.z * v, 1.0f};
  BodyContactDrag(body);
  body->bits |= kBodyReportLanding;
  FUN_0028c040(body, &c, &nw, s, nullptr);
}

}  // namespace

s32 FUN_0028e140(DynamicBody* body) {
  if ((body->bits & kBodyNoWorldContacts) != 0) return 0;
  RigidBody* rb = &body->rigid;
  auto* sized = reinterpret_cast<SizedBody*>(body);
  InstanceContext* context = rb->node.owner;
  auto* node =
      context != nullptr
          ? reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&context->nodes, kObjectNodeClass))
          : nullptr;
  ContactList* list = DynamicBodyCache(body);
  FUN_00289368(rb);
  const Shape shape{sized->size, sized->ellipsoid != 0,
                    {sized->proportions[0], sized->proportions[1], sized->proportions[2]}};
  const Vector4* x = RigidBodyPosition(rb);
  const f32 r = shape.radius;
  BoundingBox box{{x->x - r, x->y - r, x->z - r, 1.0f}, {x->x + r, x->y + r, x->z + r, 1.0f}};
  GrowBox(&box, kBoxMargin);
  bool water = false;
  f32 lift = 0.0f;
  if (list != nullptr) {
    FUN_00293048(list, &box);
    const Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
    for (CollisionTriangle* t = FUN_00293298(list); t != nullptr; t = FUN_002932c0(list)) {
      const CollisionTriangle copy = InBodySpace(body, t, shape);
      Vector4 out{};
      if (SphereTouchesTriangle(&copy, &centre, &out, r) == 0) continue;
      CollisionSurface* s = GetTriangleSurface(&copy);
      if ((s->flags & kSolidSurface) != 0) {
        SolidTouch(body, out, shape, s);
      } else {
        OnRigidBodyTouchedWater(node, t, RigidBodyPosition(rb));
        if (body->buoyancy > 0.0f) {
          Stretch(&out, shape);
          const f32 y = Turned(&rb->body_to_world, out).y;
          if (y > lift) lift = y;
        }
        water = true;
      }
      rb->flags |= kBodyTouchedWorld;
      if (body->static_touch != 0)
        reinterpret_cast<StaticTouch>(static_cast<uintptr_t>(body->static_touch))(
            t, body->static_touch_user);
    }
  }
  if (!water) {
    if (node != nullptr) node->water_state = kNoWater;
  } else if (lift > 0.0f) {
    const Vector4 force{0.0f, lift * rb->mass * body->buoyancy + kBuoyantDrag * rb->velocity.y,
                        0.0f, 1.0f};
    AddForceTo(rb, &force, RigidBodyPosition(rb), &rb->substep_force, &rb->substep_torque);
  }
  return 1;
}

QR_RETAIL_PORT(0x0028E140, FUN_0028e140);
