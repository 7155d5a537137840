// A body's state set outright: freeze and wake, stop, a velocity, a placement by matrix or point
// (rigid_body.h). Freeze and wake are the only writers of the frozen flag.
#include "game/agents/trajectory.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"

namespace {

// Sets parts of a rigid body's state directly and brings the dependent values along. Velocity
// changes pass through MomentumFromVelocity, which derives the momentum and refreshes the body.
// Placement by matrix marks the body with flags instead of rebuilding the inverse, while placement
// by point rebuilds it at once. Waking and FUN_00291c40 end by emptying the frame's force and
// torque sums.
constexpr u32 kContactResponse = 0x8000;  // owner flag: its object node takes contact responses

void ClearFrameSums(RigidBody* body) {
  physics::SetZeroPoint(&body->frame_force);
  physics::SetZeroPoint(&body->frame_torque);
}

// q = the orientation of M: its 3x3 part transposed, then the quaternion of that.
void OrientationOf(RigidBody* body, const Matrix4x4* m) {
  Matrix4x4 t;
  FUN_0018c588(m, 3, &t);
  GetRotationVec_(&body->orientation, &t);
}

// P = m v with P.w = 1, the velocity kept as it is, then the refresh.
void MomentumFromVelocity(RigidBody* body) {
  // The velocity is the source here, so the mark that the momenta are newer has to come off before
  // the refresh runs.
  body->flags &= ~kBodyMomentaNewer;
  body->momentum.w = 1.0f;
  body->momentum.x = body->mass * body->velocity.x;
  body->momentum.y = body->mass * body->velocity.y;
  body->momentum.z = body->mass * body->velocity.z;
  FUN_00289368(body);
}

}  // namespace

// Clears both momenta and the touched instance, then sets the frozen flag. The velocity fields and
// the force sums are not written here; waking deals with the sums.
void FUN_00291ad8(RigidBody* body) {
  body->momentum.x = 0.0f;
  body->momentum.y = 0.0f;
  body->momentum.z = 0.0f;
  body->angular_momentum.x = 0.0f;
  body->angular_momentum.y = 0.0f;
  body->angular_momentum.z = 0.0f;
  body->touched = 0;
  body->flags |= kBodyFrozen;
}

void FUN_00291b60(RigidBody* body) {
  // Waking a body that is not frozen changes nothing, so its collected forces survive a repeated
  // call. A frozen body needs an owner, whose flags are read next.
  if ((body->flags & kBodyFrozen) == 0) return;
  body->flags &= ~kBodyFrozen;
  InstanceContext* owner = body->node.owner;
  if ((owner->flags & kContactResponse) != 0) {
    GameNode* n = GetGameNode_(&owner->nodes, kObjectNodeClass);
    if (n != nullptr &&
        CallClassTableAt(n, GameNode::kTableWord, object_node_slot::kMotionActive) != 0) {
      FUN_0023a290(reinterpret_cast<InstanceNodeType0*>(n)->trajectory);
    }
  }
  FUN_00289368(body);
  // Forces summed before the wake are dropped, so they cannot act on the body afterwards.
  ClearFrameSums(body);
}

void FUN_00291c40(RigidBody* body) {
  FUN_00289368(body);
  ClearFrameSums(body);
}

// Stops the body without freezing it. The angular momentum is derived through the tensor from the
// zero angular velocity, and the linear momentum from the zero velocity, so both pairs agree.
void FUN_00291bf0(RigidBody* body) {
  body->angular_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix4x4 tensor;
  FUN_00289b90(body, &tensor);
  body->angular_momentum = physics::Turned(&tensor, body->angular_velocity);
  body->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  MomentumFromVelocity(body);
}

// Leaves the spin alone. With mass 2, a velocity of (3, 0, 0) gives a momentum of (6, 0, 0).
void SetLinearVelocity(RigidBody* body, const Vector4* velocity) {
  gm::Copy4(&body->velocity, velocity);
  MomentumFromVelocity(body);
}

void PlaceBodyAtMatrix(RigidBody* body, const Matrix4x4* m) {
  *RigidBodyPosition(body) = Vector4{m->m[12], m->m[13], m->m[14], m->m[15]};
  OrientationOf(body, m);
  body->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
}

// Takes the turn alone from the matrix; its translation row is ignored and the body keeps its
// position.
void FUN_00291de0(RigidBody* body, const Matrix4x4* m) {
  OrientationOf(body, m);
  body->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
}

// Must follow a direct write to the position, or the two matrices disagree. It inverts a copy, so
// body_to_world is unchanged, and expects a matrix of rotation and translation without scale.
void RebuildWorldToBody(RigidBody* body) {
  Matrix4x4& inverse = body->world_to_body;
  for (int k = 0; k < 16; ++k) inverse.m[k] = body->body_to_world.m[k];
  VuInvertRigidInPlace(&inverse);
}

void FUN_00291d08(RigidBody* body, const Vector4* point) {
  gm::Copy4(RigidBodyPosition(body), point);
  RebuildWorldToBody(body);
}

// Gives two results: the squared length in out and the reciprocal length as the answer. For (3, 4,
// 0) these are 25 and about 0.2.
f32 FUN_00291800(const Vector4* v, f32* out) {
  *out = gm::LengthSquared3(v);
  return RSQRT_n32(v, gm::kNormaliseEps);
}

QR_RETAIL_PORT(0x00291AD8, FUN_00291ad8);
QR_RETAIL_PORT(0x00291B60, FUN_00291b60);
QR_RETAIL_PORT(0x00291C40, FUN_00291c40);
QR_RETAIL_PORT(0x00291BF0, FUN_00291bf0);
QR_RETAIL_PORT(0x00291E28, SetLinearVelocity);
QR_RETAIL_PORT(0x00291CB8, PlaceBodyAtMatrix);
QR_RETAIL_PORT(0x00291DE0, FUN_00291de0);
QR_RETAIL_PORT(0x00291D08, FUN_00291d08);
QR_RETAIL_PORT(0x00291800, FUN_00291800);
