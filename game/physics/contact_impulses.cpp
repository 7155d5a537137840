// The contact impulses every response is built from, the velocity of a frame-carried point and the
// two position corrections (contact_response.h). Each float step rounds on its own in the order
// written.
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"

using physics::Cross;
using physics::Dot3;
using physics::Turned;

namespace {

constexpr gm::FloatConstant kPushBudget{0x3E4CCCCDu};  // 0.2

// Restitution that fades at low speed: with e 0.5 and s 1, a speed of 3 keeps 0.45 and a speed of
// 1 only 0.25. The early return for s 0 also avoids 0/0 at rest.
f32 Softened(f32 e, f32 v, f32 s) {
  if (s == 0.0f) return e;
  const f32 v2 = v * v;
  return e * v2 / (v2 + s);
}

// The vector scaled to `length` (0 for a direction too short to normalise).
void ScaleTo(Vector4* v, f32 length) {
  const f32 u = RSQRT_n32(v, gm::kNormaliseEps) * length;
  v->x = v->x * u;
  v->y = v->y * u;
  v->z = v->z * u;
}

// A zero time step gives rate 0, so the velocities built from it become zero instead of infinite.
f32 Reciprocal(f32 dt) { return dt != 0.0f ? 1.0f / dt : 0.0f; }

}  // namespace

// The change in normal velocity per unit impulse along n, the divisor of the impulses below. p is
// an arm in body axes, n a world direction; an arm parallel to n adds no rotation and leaves just
// the inverse mass.
f32 FUN_0028b0b8(RigidBody* body, const Vector4* p, const Vector4* n) {
  const Vector4 u = Turned(&body->world_to_body, *n);
  // The arm is crossed in body axes, then the result is turned to world axes for the world
  // inertia. Both cross products are in the reverse of the textbook order, so their signs cancel.
  const Vector4 c = Cross(u, *p);
  const Vector4 a = Turned(&body->world_inverse_inertia, Turned(&body->body_to_world, c));
  const Vector4 r = Turned(&body->body_to_world, *p);
  return body->inverse_mass + Dot3(*n, Cross(r, a));
}

// Impulse against a fixed surface, with n pointing away from it: a negative vn is approach. For vn
// -2, e 0.5, s 0 and a divisor of 0.5 the answer is 6; a separating point gets 0.
f32 FUN_0028b228_n32(RigidBody* body, const Vector4* p, const Vector4* n, f32 e, f32 s) {
  const f32 vn = Dot3(ArmVelocity(body, p), *n);
  e = Softened(e, vn, s);
  if (vn > 0.0f) return 0.0f;
  return -(1.0f + e) * vn / FUN_0028b0b8(body, p, n);
}

f32 FUN_0028b3c0_n32(RigidBody* a, const Vector4* pa, RigidBody* b, const Vector4* pb,
                     const Vector4* n, f32 e, f32 s) {
  const Vector4 va = ArmVelocity(a, pa);
  const Vector4 vb = ArmVelocity(b, pb);
  // Velocity of b relative to a, so n points from a to b and a negative vrel is closing. The
  // positive result acts along n on b and against n on a.
  const Vector4 d{vb.x - va.x, vb.y - va.y, vb.z - va.z, 1.0f};
  const f32 vrel = Dot3(d, *n);
  e = Softened(e, vrel, s);
  if (vrel > 0.0f) return 0.0f;
  return -(1.0f + e) * vrel / (FUN_0028b0b8(a, pa, n) + FUN_0028b0b8(b, pb, n));
}

// The surface moves at vs and the body stands where a stands in the pair above. n therefore points
// from the body to the surface, opposite to the fixed-surface case, and the result acts on the
// body against n.
f32 FUN_0028b690_n32(RigidBody* body, const Vector4* p, const Vector4* vs, const Vector4* n, f32 e,
                     f32 s) {
  const Vector4 vp = ArmVelocity(body, p);
  const Vector4 d{vs->x - vp.x, vs->y - vp.y, vs->z - vp.z, 1.0f};
  const f32 vrel = Dot3(d, *n);
  e = Softened(e, vrel, s);
  if (vrel > 0.0f) return 0.0f;
  return -(1.0f + e) * vrel / FUN_0028b0b8(body, p, n);
}

// Drives the spin towards wt by changing angular momentum, within limits that grow with the length
// of a. Angular velocity is read but not updated here.
void FUN_0028ba78_n32(RigidBody* body, const Vector4* a, const Vector4* wt, f32 ka, f32 kc) {
  Matrix4x4 tensor;
  FUN_00289b90(body, &tensor);
  const Vector4& w = body->angular_velocity;
  const Vector4 dl = Turned(&tensor, Vector4{wt->x - w.x, wt->y - w.y, wt->z - w.z, 1.0f});
  const f32 k = RSQRT_n32(a, gm::kNormaliseEps);
  const Vector4 unit{a->x * k, a->y * k, a->z * k, 1.0f};
  const f32 length = physics::Length3(*a);
  // The change is split into a part along a and the rest, since each has its own limit. With |a|
  // 10 and ka 0.1 the limit is 1: an axial part of 3 is cut to 1, one of 0.5 passes whole.
  const f32 along = Dot3(unit, dl);
  Vector4 axial{unit.x * along, unit.y * along, unit.z * along, 1.0f};
  Vector4 cross{dl.x - axial.x, dl.y - axial.y, dl.z - axial.z, 1.0f};
  const f32 axial_limit = ka * length;
  if (axial_limit < physics::Length3(axial)) ScaleTo(&axial, axial_limit);
  const f32 cross_limit = kc * length;
  if (cross_limit < physics::Length3(cross)) ScaleTo(&cross, cross_limit);
  Vector4& l = body->angular_momentum;
  l.x = l.x + (cross.x + axial.x);
  l.y = l.y + (cross.y + axial.y);
  l.z = l.z + (cross.z + axial.z);
}

void FUN_0028b878_n32(const Matrix4x4* s, const Matrix4x4* c, const Vector4* q, Vector4* linear,
                      Vector4* angular, f32 dt) {
  Matrix4x4 c_inverse = *c;
  VuInvertRigidInPlace(&c_inverse);
  // Takes q back into the frame c and out again through s, giving where the same carried point
  // lies under s. A point at x 5 that was at 4, with dt 0.5, moves at 2.
  const Vector4 q0 = physics::Transformed(s, physics::Transformed(&c_inverse, *q));
  const f32 k = Reciprocal(dt);
  *linear = Vector4{(q->x - q0.x) * k, (q->y - q0.y) * k, (q->z - q0.z) * k, 1.0f};
  Matrix4x4 s_inverse = *s;
  VuInvertRigidInPlace(&s_inverse);
  Matrix4x4 r;
  MultiplyMatrices(c, &s_inverse, &r);
  Vector4 rotation, axis;
  GetRotationVec_(&rotation, &r);
  s32 units = 0;
  FUN_001872e0(&rotation, &axis, &units, 0);
  const f32 rate = static_cast<f32>(units) * gm::kUnitsToRadians * -k;
  angular->x = axis.x * rate;
  angular->y = axis.y * rate;
  angular->z = axis.z * rate;
}

void FUN_0028dca8(DynamicBody* body, const Vector4* d) {
  // The whole step is recorded even when little or none of it is applied, so refused pushes use up
  // the budget too.
  Vector4& push = body->push;
  push.x = push.x + d->x;
  push.y = push.y + d->y;
  push.z = push.z + d->z;
  const f32 o = physics::Length3(push);
  Vector4 move = *d;
  if (o > kPushBudget) {
    // The part of the step still inside the budget. With 0.15 already pushed and 0.1 more in the
    // same direction, o is 0.25 and w 0.05, of which the body moves half, 0.025.
    const f32 w = physics::Length3(*d) - o + kPushBudget;
    if (!(w > 0.0f)) return;
    ScaleTo(&move, w);
  }
  Vector4* position = DynamicBodyPosition(body);
  position->x = position->x + 0.5f * move.x;
  position->y = position->y + 0.5f * move.y;
  position->z = position->z + 0.5f * move.z;
  // The inverse matrix must follow each position change, or the body's two matrices would
  // disagree.
  RebuildWorldToBody(&body->rigid);
}

void FUN_0028db88(DynamicBody* body, const Vector4* d, s32 limited) {
  const Vector4 h{0.5f * d->x, 0.5f * d->y, 0.5f * d->z, 1.0f};
  Vector4& sum = body->push_out_sum;
  sum.x = sum.x + h.x;
  sum.y = sum.y + h.y;
  sum.z = sum.z + h.z;
  // Adds lengths where push_out_sum adds vectors: halves of 0.05 up and 0.05 down leave a sum of 0
  // but a length of 0.1.
  body->push_out_length = body->push_out_length + physics::Length3(h);
  if (limited != 0) {
    // The limited path halves again, so within the budget a d of 0.1 moves the body 0.025, against
    // 0.05 on the direct path.
    FUN_0028dca8(body, &h);
    return;
  }
  Vector4* position = DynamicBodyPosition(body);
  position->x = position->x + h.x;
  position->y = position->y + h.y;
  position->z = position->z + h.z;
  RebuildWorldToBody(&body->rigid);
}

QR_RETAIL_PORT(0x0028B0B8, FUN_0028b0b8);
QR_RETAIL_PORT(0x0028B228, FUN_0028b228_n32);
QR_RETAIL_PORT(0x0028B3C0, FUN_0028b3c0_n32);
QR_RETAIL_PORT(0x0028B690, FUN_0028b690_n32);
QR_RETAIL_PORT(0x0028BA78, FUN_0028ba78_n32);
QR_RETAIL_PORT(0x0028B878, FUN_0028b878_n32);
QR_RETAIL_PORT(0x0028DCA8, FUN_0028dca8);
QR_RETAIL_PORT(0x0028DB88, FUN_0028db88);
