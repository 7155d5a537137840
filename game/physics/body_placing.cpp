// Placing a body directly (contact_response.h): a new centre offset, at its instance's place with
// or without the instance's motion, and carried through a chunk link or put back at its owner's
// stored point.
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"

using physics::Turned;

namespace {

// Moves a body outright instead of through forces, and keeps the values that depend on its place
// in agreement. The position is part of body_to_world, so a path that edits it rebuilds
// world_to_body at once, sets kBodyPlaceChanged, or does both. Where a velocity is the source,
// momentum is derived from it and kBodyMomentaNewer is cleared before the refresh; where the
// momenta are the source, that flag is set instead.
constexpr u32 kLinkCarries = 0x40000;  // byte +2 bit 0x4 of the link's flags
constexpr gm::FloatConstant kPutBackShare{0x3F4CCCCDu};  // 0.8

void SetRow3(Matrix4x4* m, const Vector4& v) {
  m->m[12] = v.x;
  m->m[13] = v.y;
  m->m[14] = v.z;
  m->m[15] = v.w;
}

// The angular velocity of the turn R over dt seconds: axis x angle x (-1 / dt).
Vector4 TurnRate(const Matrix4x4* r, f32 dt) {
  // The quaternion is split into an axis and an angle in integer units, hence the kUnitsToRadians
  // factor. A turn of 0.1 radians over 0.05 seconds gives k = -20 and a rate of -2 along the axis.
  Vector4 q, axis;
  GetRotationVec_(&q, r);
  s32 units = 0;
  FUN_001872e0(&q, &axis, &units, 0);
  const f32 k = dt != 0.0f ? -1.0f / dt : 0.0f;
  const f32 rate = static_cast<f32>(units) * gm::kUnitsToRadians * k;
  return Vector4{axis.x * rate, axis.y * rate, axis.z * rate, 1.0f};
}

// The instance's motion of this frame from its movement node.
void TakeMotion(RigidBody* rb, MovementNode* mover) {
  const Matrix4x4* s = GetStartMatrix(mover);
  const Matrix4x4* c = GetCurrentMatrix(mover);
  const f32 dt = GetStep(mover);
  rb->velocity.w = 1.0f;
  rb->momentum.w = 1.0f;
  rb->flags &= ~kBodyMomentaNewer;
  // A zero step yields zero velocity instead of a division by zero. Moving 0.5 in x over 0.02
  // seconds gives k = 50 and velocity 25; a mass of 2 makes the momentum 50.
  const f32 k = dt != 0.0f ? 1.0f / dt : 0.0f;
  rb->velocity.x = (c->m[12] - s->m[12]) * k;
  rb->velocity.y = (c->m[13] - s->m[13]) * k;
  rb->velocity.z = (c->m[14] - s->m[14]) * k;
  rb->momentum.x = rb->velocity.x * rb->mass;
  rb->momentum.y = rb->velocity.y * rb->mass;
  rb->momentum.z = rb->velocity.z * rb->mass;
  FUN_00289368(rb);
  // The inversion works in place, so it runs on a copy and the node's start matrix survives. Start
  // inverse times current leaves just the turn made during the step.
  Matrix4x4 s_inverse = *s;
  VuInvertRigidInPlace(&s_inverse);
  Matrix4x4 r;
  MultiplyMatrices(&s_inverse, c, &r);
  const Vector4 w = TurnRate(&r, dt);
  FUN_00289d80(rb, &w);
}

}  // namespace

void FUN_0028bf48(DynamicBody* body, const Vector4* offset) {
  RigidBody* rb = &body->rigid;
  const Vector4& old = body->centre_offset;
  // Taken before centre_offset is overwritten, because old refers to that field. For an unturned
  // body, going from (0, 1, 0) to (0, 1.5, 0) raises the centre by 0.5, so the owner's origin
  // stays where it was.
  const Vector4 d{offset->x - old.x, offset->y - old.y, offset->z - old.z, 1.0f};
  const Vector4 dw = Turned(&rb->body_to_world, d);
  Vector4* position = RigidBodyPosition(rb);
  position->x = position->x + dw.x;
  position->y = position->y + dw.y;
  position->z = position->z + dw.z;
  RebuildWorldToBody(rb);
  body->centre_offset = *offset;
}

void FUN_0028d6e0(DynamicBody* body, InstanceContext* instance, s32 take) {
  if (instance == nullptr) return;
  RigidBody* rb = &body->rigid;
  ObjectPlace* place = instance->place;
  RotateAndTranslate(place);
  // A copy, so that adding the offset leaves the instance's own matrix alone.
  Matrix4x4 m = place->matrix;
  const Vector4 offset = Turned(&m, body->centre_offset);
  m.m[12] = m.m[12] + offset.x;
  m.m[13] = m.m[13] + offset.y;
  m.m[14] = m.m[14] + offset.z;
  *RigidBodyPosition(rb) = Vector4{m.m[12], m.m[13], m.m[14], m.m[15]};
  Matrix4x4 turned;
  FUN_0018c588(&m, 3, &turned);
  GetRotationVec_(&rb->orientation, &turned);
  // Must precede TakeMotion, which clears kBodyMomentaNewer after writing the velocity. With take
  // 0 or no movement node the flag stays set and the momenta keep their values.
  rb->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
  if (take == 0) return;
  auto* mover = reinterpret_cast<MovementNode*>(GetGameNode_(&instance->nodes, kMovementNodeClass));
  if (mover != nullptr) TakeMotion(rb, mover);
}

s32 FUN_0028def0(DynamicBody* body, u32, const void* placement) {
  RigidBody* rb = &body->rigid;
  auto* link = const_cast<LinkView*>(static_cast<const LinkView*>(placement));
  if ((link->flags & kLinkCarries) != 0) {
    TransformVectorThroughLink(link, &rb->momentum, 0);
    TransformVectorThroughLink(link, &rb->angular_momentum, 0);
    Matrix4x4 r;
    Rotate_(&r, &rb->orientation);
    SetRow3(&r, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    // The stored quaternion belongs to the transposed rotation, so the matrix is inverted to the
    // object's own form for the link and inverted back before the quaternion is read.
    VuInvertRigidInPlace(&r);
    TransformThroughLink(link, &r, 1);
    VuInvertRigidInPlace(&r);
    GetRotationVec_(&rb->orientation, &r);
    Vector4 position = *RigidBodyPosition(rb);
    TransformVectorThroughLink(link, &position, 1);
    *RigidBodyPosition(rb) = position;
    RebuildWorldToBody(rb);
    rb->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
    return 1;
  }
  // The link does not carry: the body returns to its owner's stored point, or stays put without an
  // owner, and loses a fifth of its motion. Speed 10 becomes 8, then 6.4 if it is put back again.
  if (body->owner != nullptr) *RigidBodyPosition(rb) = body->owner->last_valid_position;
  RebuildWorldToBody(rb);
  rb->momentum.w = 1.0f;
  rb->velocity.x = rb->velocity.x * kPutBackShare;
  rb->velocity.y = rb->velocity.y * kPutBackShare;
  rb->velocity.z = rb->velocity.z * kPutBackShare;
  rb->flags &= ~kBodyMomentaNewer;
  rb->momentum.x = rb->velocity.x * rb->mass;
  rb->momentum.y = rb->velocity.y * rb->mass;
  rb->momentum.z = rb->velocity.z * rb->mass;
  FUN_00289368(rb);
  const Vector4 w{rb->angular_velocity.x * kPutBackShare, rb->angular_velocity.y * kPutBackShare,
                  rb->angular_velocity.z * kPutBackShare, 1.0f};
  FUN_00289d80(rb, &w);
  return 0;
}

QR_RETAIL_PORT(0x0028BF48, FUN_0028bf48);
QR_RETAIL_PORT(0x0028D6E0, FUN_0028d6e0);
QR_RETAIL_PORT(0x0028DEF0, FUN_0028def0);
