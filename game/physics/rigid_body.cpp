// The rigid body's state: construction, the refresh of its derived state, integration by one
// substep, mass and box inertia, the world inertia tensor and point velocities (rigid_body.h).
#include "game/physics/rigid_body.h"

#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/physics/body_math.h"
#include "game/platform/ports.h"

using physics::Cross;
using physics::Turned;

namespace {

constexpr gm::FloatConstant kDefaultInertia{0x3EC00000u};         // 0.375: a cube of side 1.5
constexpr gm::FloatConstant kDefaultInverseInertia{0x402AAAABu};  // 2.6666667
constexpr gm::FloatConstant kTwelfth{0x3DAAAAABu};                // 0.083333336

// Scales x, y, z of `v` to length `limit` when the limit squared is below its squared length.
bool LimitLength(Vector4* v, f32 limit) {
  if (!(limit * limit < gm::LengthSquared3(v))) return false;
  const f32 k = RSQRT_n32(v, gm::kNormaliseEps) * limit;
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
  return true;
}

// `out` = W^-1 with component j of rows 0-2 scaled by scale[j], times W.
void InertiaThroughFrame(const RigidBody* body, const Vector4& scale, Matrix4x4* out) {
  Matrix4x4 t = body->world_to_body;
  for (int row = 0; row < 3; ++row) {
    t.m[4 * row + 0] = t.m[4 * row + 0] * scale.x;
    t.m[4 * row + 1] = t.m[4 * row + 1] * scale.y;
    t.m[4 * row + 2] = t.m[4 * row + 2] * scale.z;
  }
  MultiplyMatrices(&t, &body->body_to_world, out);
}

void RefreshLinear(RigidBody* body) {
  Vector4& v = body->velocity;
  gm::Copy4(&v, &body->momentum);
  v.x = v.x * body->inverse_mass;
  v.y = v.y * body->inverse_mass;
  v.z = v.z * body->inverse_mass;
  if (LimitLength(&v, body->speed_limit)) {
    body->momentum.w = 1.0f;
    body->momentum.x = v.x * body->mass;
    body->momentum.y = v.y * body->mass;
    body->momentum.z = v.z * body->mass;
  }
  body->flags &= ~kBodyMomentaNewer;
}

void RefreshFrame(RigidBody* body) {
  // R = Rotate_ (q), W's rotation rows the rigid inverse of R (R's 3x3 transposed, column 3 zero),
  // W^-1 the rigid inverse of W: R's rows again and the position row turned by them and negated.
  // Written out here in the host rotation's and inversion's order of steps (two imports fewer in
  // every refresh).
  const Vector4& q = body->orientation;
  const f32 x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z, w2 = q.w + q.w;
  const f32 r[3][3] = {
      {(1.0f - q.y * y2) - q.z * z2, x2 * q.y + q.z * w2, x2 * q.z - q.y * w2},
      {x2 * q.y - q.z * w2, (1.0f - q.x * x2) - q.z * z2, y2 * q.z + q.x * w2},
      {x2 * q.z + q.y * w2, y2 * q.z - q.x * w2, (1.0f - q.x * x2) - q.y * y2}};
  Matrix4x4& w = body->body_to_world;
  Matrix4x4& inverse = body->world_to_body;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      w.m[4 * i + j] = r[j][i];
      inverse.m[4 * i + j] = r[i][j];
    }
    w.m[4 * i + 3] = 0.0f;
    inverse.m[4 * i + 3] = 0.0f;
  }
  const f32 tx = w.m[12], ty = w.m[13], tz = w.m[14];
  for (int i = 0; i < 3; ++i) {
    inverse.m[12 + i] = ((w.m[4 * i + 1] * -ty) - w.m[4 * i + 0] * tx) - w.m[4 * i + 2] * tz;
  }
  inverse.m[15] = 1.0f;
  InertiaThroughFrame(body, body->inverse_inertia, &body->world_inverse_inertia);
}

void RefreshAngular(RigidBody* body) {
  Vector4& w = body->angular_velocity;
  w = Turned(&body->world_inverse_inertia, body->angular_momentum);
  if (LimitLength(&w, body->angular_speed_limit)) {
    Matrix4x4 tensor;
    FUN_00289b90(body, &tensor);
    body->angular_momentum = Turned(&tensor, w);
  }
  body->flags &= ~kBodyPlaceChanged;
  const Vector4& q = body->orientation;
  Vector4& rate = body->orientation_rate;
  rate.x = 0.5f * ((w.x * q.w - w.y * q.z) + w.z * q.y);
  rate.y = 0.5f * ((w.y * q.w + w.x * q.z) - w.z * q.x);
  rate.z = 0.5f * ((w.z * q.w + w.y * q.x) - w.x * q.y);
  rate.w = 0.5f * ((-w.x * q.x - w.y * q.y) - w.z * q.z);
}

void AddScaled(Vector4* sum, const Vector4& a, const Vector4& b, f32 h) {
  sum->x = sum->x + a.x * h;
  sum->x = sum->x + b.x * h;
  sum->y = sum->y + a.y * h;
  sum->y = sum->y + b.y * h;
  sum->z = sum->z + a.z * h;
  sum->z = sum->z + b.z * h;
}

}  // namespace

RigidBody* FUN_002898e8(RigidBody* body) {
  InitGameNode_(&body->node);
  body->node.table = qr::guest::kRigidBodyMethods;
  body->flags = kBodyMomentaNewer | kBodyPlaceChanged;
  body->mass = 1.0f;
  body->inverse_mass = 1.0f;
  body->speed_limit = gm::kLargeFloat;
  body->angular_speed_limit = gm::kLargeFloat;
  body->inertia = Vector4{kDefaultInertia, kDefaultInertia, kDefaultInertia, 1.0f};
  body->inverse_inertia =
      Vector4{kDefaultInverseInertia, kDefaultInverseInertia, kDefaultInverseInertia, 1.0f};
  body->inverse_inertia_base = body->inverse_inertia;
  body->impact_scale = 1.0f;
  body->substeps = 1;
  body->momentum = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->angular_momentum = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->touched = 0;
  body->no_response = 0;
  InitIdentityMatrix(&body->body_to_world);
  InitIdentityMatrix(&body->world_to_body);
  body->orientation_rate = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  body->angular_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->previous_velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  for (f32& e : body->world_inverse_inertia.m) e = 0.0f;
  body->recent_angular_impulse = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->frame_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->frame_torque = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->substep_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->substep_torque = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->water_level = -gm::kLargeFloat;
  body->impulse_sum = 0.0f;
  body->constraint.flags = 0;
  body->constraint.body = body;
  FUN_00289368(body);
  return body;
}

void FUN_00291ab0(RigidBody* body, u32 flags) {
  body->node.table = qr::guest::kRigidBodyMethods;
  DestroyNode_(&body->node, flags);
}

void FUN_00289368(RigidBody* body) {
  if ((body->flags & kBodyMomentaNewer) != 0) RefreshLinear(body);
  if ((body->flags & kBodyPlaceChanged) == 0) return;
  if (body->constraint.flags != 0) FUN_002897b0(body);  // an empty constraint changes nothing
  RefreshFrame(body);
  RefreshAngular(body);
}

void FUN_0028a160_n32(RigidBody* body, f32 h) {
  FUN_00289368(body);
  Vector4 d{body->velocity.x * h, body->velocity.y * h, body->velocity.z * h, 1.0f};
  if (physics::kClampDisplacement * physics::kClampDisplacement < gm::LengthSquared3(&d)) {
    const f32 k = RSQRT_n32(&d, gm::kNormaliseEps) * physics::kClampDisplacement;
    d.x = d.x * k;
    d.y = d.y * k;
    d.z = d.z * k;
  }
  Vector4* x = RigidBodyPosition(body);
  x->x = x->x + d.x;
  x->y = x->y + d.y;
  x->z = x->z + d.z;
  AddScaled(&body->momentum, body->frame_force, body->substep_force, h);
  AddScaled(&body->angular_momentum, body->frame_torque, body->substep_torque, h);
  Vector4& q = body->orientation;
  const Vector4& rate = body->orientation_rate;
  q.x = q.x + rate.x * h;
  q.y = q.y + rate.y * h;
  q.z = q.z + rate.z * h;
  q.w = q.w + rate.w * h;
  gm::Copy4(&body->inverse_inertia, &body->inverse_inertia_base);
  const f32 k = FUN_0011c028_n32(&q, 0.0f, gm::kLengthEps);
  q.x = q.x * k;
  q.y = q.y * k;
  q.z = q.z * k;
  q.w = q.w * k;
  body->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
  FUN_00289368(body);
  body->substep_force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  body->substep_torque = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

void FUN_00289e88_n32(RigidBody* body, f32 mass, f32 ex, f32 ey, f32 ez) {
  auto raised = [](f32 side, f32 a, f32 b) {
    f32 r = side;
    if (r < a / 3.0f) r = a / 3.0f;
    if (r < b / 3.0f) r = b / 3.0f;
    return r;
  };
  const f32 ax = raised(ex, ey, ez), ay = raised(ey, ex, ez), az = raised(ez, ex, ey);
  const f32 k = mass * kTwelfth;
  const f32 ix = k * (ay * ay + az * az);
  const f32 iy = k * (ax * ax + az * az);
  const f32 iz = k * (ax * ax + ay * ay);
  body->mass = mass;
  body->inverse_mass = 1.0f / mass;
  body->inertia = Vector4{ix, iy, iz, 1.0f};
  body->inverse_inertia = Vector4{1.0f / ix, 1.0f / iy, 1.0f / iz, 1.0f};
  body->inverse_inertia_base = body->inverse_inertia;
  FUN_00289368(body);
}

void FUN_00289b90(RigidBody* body, Matrix4x4* out) {
  InertiaThroughFrame(body, body->inertia, out);
}

void FUN_00289c60(RigidBody* body, const Vector4* point, Vector4* out) {
  FUN_00289368(body);
  const Vector4* x = RigidBodyPosition(body);
  const Vector4 arm{point->x - x->x, point->y - x->y, point->z - x->z, 1.0f};
  const Vector4 spin = Cross(arm, body->angular_velocity);
  *out = Vector4{body->velocity.x + spin.x, body->velocity.y + spin.y, body->velocity.z + spin.z,
                 1.0f};
}

void FUN_00289d80(RigidBody* body, const Vector4* angular_velocity) {
  gm::Copy4(&body->angular_velocity, angular_velocity);
  Matrix4x4 tensor;
  FUN_00289b90(body, &tensor);
  body->angular_momentum = Turned(&tensor, body->angular_velocity);
}

u32 FUN_00291878(RigidBody*) { return kRigidBodyClass; }
u32 FUN_00291880(RigidBody*) { return 4873; }
s32 FUN_002918a0(RigidBody*) { return 0; }
s32 FUN_00291aa8(RigidBody*) { return 0; }

QR_RETAIL_PORT(0x002898E8, FUN_002898e8);
QR_RETAIL_PORT(0x00291AB0, FUN_00291ab0);
QR_RETAIL_PORT(0x00289368, FUN_00289368);
QR_RETAIL_PORT(0x0028A160, FUN_0028a160_n32);
QR_RETAIL_PORT(0x00289E88, FUN_00289e88_n32);
QR_RETAIL_PORT(0x00289B90, FUN_00289b90);
QR_RETAIL_PORT(0x00289C60, FUN_00289c60);
QR_RETAIL_PORT(0x00289D80, FUN_00289d80);
QR_RETAIL_PORT(0x00291878, FUN_00291878);
QR_RETAIL_PORT(0x00291880, FUN_00291880);
QR_RETAIL_PORT(0x002918A0, FUN_002918a0);
QR_RETAIL_PORT(0x00291AA8, FUN_00291aa8);
