// Forces and torques into a body's sums, impulses, the two spring forms, damping and contact drag
// (rigid_body.h). A force F at arm r adds F x r to a torque sum; an impulse J at arm r changes the
// angular momentum by J x r.
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_math.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"

using physics::Cross;
using physics::Transformed;
using physics::Turned;

namespace {

// Feeds forces into a body's frame or substep sums, and changes its momenta directly for impulses,
// damping and drag. The springs work out a force at an anchor and pass it to FUN_00292108, so they
// end up in the frame sums like other forces. FUN_00289368 is called before body_to_world is used
// to turn vectors out of body space. Code that writes momenta directly raises kBodyMomentaNewer to
// mark them as newer.
constexpr gm::FloatConstant kImpulseAverageNew{0x3E99999Au};  // 0.3
// The two weights add up to 1, so the recent angular impulse is a running average that fades by
// 0.7 with each impulse.
constexpr gm::FloatConstant kImpulseAverageOld{0x3F333333u};  // 0.7

// Leaves w of the sum alone, as Scale3 does.
void AddTo(Vector4* sum, const Vector4& v) {
  sum->x = sum->x + v.x;
  sum->y = sum->y + v.y;
  sum->z = sum->z + v.z;
}

void Scale3(Vector4* v, f32 k) {
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
}

// max(0, 1 - rate * dt * 60).
f32 DampingFactor(f32 rate, f32 dt) {
  // The rate is the fraction lost per sixtieth of a second: 0.1 over dt = 1/60 keeps 0.9. A rate
  // of 2 would give -1 and reverse the motion, hence the clamp to 0.
  const f32 f = 1.0f - (rate * dt) * 60.0f;
  return f < 0.0f ? 0.0f : f;
}

// A momentum's length shortened by k when it is longer than 5e-5; true when it was.
bool Shorten(Vector4* p, f32 k) {
  const f32 length = physics::Length3(*p);
  // Keeps the division below away from a length near zero; the negated test also turns away a NaN.
  if (!(length > physics::kStillLength)) return false;
  // Takes a fixed length off, whatever the speed: length 5 with k = 2 gives 0.6 and leaves 3,
  // while k = 6 stops it dead.
  f32 u = (length - k) / length;
  if (u < 0.0f) u = 0.0f;
  if (u < 1.0f) Scale3(p, u);
  return true;
}

// Works on the linear momentum along one axis of the owner's place. The row must be 0 to 2, and
// the body needs an owner with a place; RotateAndTranslate comes first because the axis is read
// from the place's matrix.
void AxisDamping(RigidBody* body, u32 row, f32 rate, f32 dt) {
  ObjectPlace* place = body->node.owner->place;
  RotateAndTranslate(place);
  const Vector4 axis{place->matrix.m[4 * row], place->matrix.m[4 * row + 1],
                     place->matrix.m[4 * row + 2], place->matrix.m[4 * row + 3]};
  FUN_0018e310_n32(&body->momentum, &axis, 1, DampingFactor(rate, dt));
  body->flags |= kBodyMomentaNewer;
}

}  // namespace

Vector4 ArmVelocity(RigidBody* body, const Vector4* anchor) {
  FUN_00289368(body);
  const Vector4 arm = Turned(&body->body_to_world, *anchor);
  // The arm comes first to match the F x r sign of the torques; swapped, the spin part would point
  // backwards. Arm (1, 0, 0) with angular velocity (0, 0, 2) gives (0, -2, 0).
  const Vector4 spin = Cross(arm, body->angular_velocity);
  return Vector4{body->velocity.x + spin.x, body->velocity.y + spin.y, body->velocity.z + spin.z,
                 1.0f};
}

// Force and point are in world space. Both go into body space, where the transformed point is the
// arm from the body's origin, and the results are turned back. Keep the order: world_to_body is
// read before FUN_00289368 and body_to_world after it.
void AddForceTo(RigidBody* body, const Vector4* force, const Vector4* point, Vector4* force_sum,
                Vector4* torque_sum) {
  const Vector4 fb = Turned(&body->world_to_body, *force);
  const Vector4 rb = Transformed(&body->world_to_body, *point);
  FUN_00289368(body);
  AddTo(force_sum, Turned(&body->body_to_world, fb));
  AddTo(torque_sum, Turned(&body->body_to_world, Cross(fb, rb)));
}

void FUN_0028a760(RigidBody* body, const Vector4* force, const Vector4* point) {
  AddForceTo(body, force, point, &body->frame_force, &body->frame_torque);
}

void FUN_0028a8a8(RigidBody* body, const Vector4* force, const Vector4* point) {
  AddForceTo(body, force, point, &body->substep_force, &body->substep_torque);
}

// Like FUN_0028a760, but the point is already in body space and serves directly as the arm.
void FUN_00292108(RigidBody* body, const Vector4* force, const Vector4* body_point) {
  const Vector4 fb = Turned(&body->world_to_body, *force);
  FUN_00289368(body);
  AddTo(&body->frame_force, Turned(&body->body_to_world, fb));
  AddTo(&body->frame_torque, Turned(&body->body_to_world, Cross(fb, *body_point)));
}

// Acts on the momenta at once and not through the sums. The impulse is in world space, the point
// in body space.
void FUN_0028a518(RigidBody* body, const Vector4* impulse, const Vector4* body_point) {
  FUN_00289368(body);
  body->momentum.x = body->momentum.x + impulse->x;
  body->momentum.y = body->momentum.y + impulse->y;
  body->flags |= kBodyMomentaNewer;
  body->momentum.z = body->momentum.z + impulse->z;
  const Vector4 jb = Turned(&body->world_to_body, *impulse);
  // This is r x J, so subtracting it below adds J x r. With an identity matrix, r = (1, 0, 0) and
  // J = (0, 1, 0) give c = (0, 0, 1), and the angular momentum's z drops by 1.
  const Vector4 c = Turned(&body->body_to_world, Cross(*body_point, jb));
  Vector4& recent = body->recent_angular_impulse;
  recent.w = 1.0f;
  body->angular_momentum.x = body->angular_momentum.x - c.x;
  body->angular_momentum.y = body->angular_momentum.y - c.y;
  body->angular_momentum.z = body->angular_momentum.z - c.z;
  body->flags |= kBodyPlaceChanged;
  // The average holds c itself, opposite in sign to the change made. Starting from 0, two impulses
  // with c.z = 1 give 0.3 and then 0.51.
  recent.x = kImpulseAverageNew * c.x + kImpulseAverageOld * recent.x;
  recent.y = kImpulseAverageNew * c.y + kImpulseAverageOld * recent.y;
  recent.z = kImpulseAverageNew * c.z + kImpulseAverageOld * recent.z;
  // Adds lengths, so opposite impulses do not cancel here.
  body->impulse_sum = body->impulse_sum + physics::Length3(*impulse);
}

void ApplySpringForce(RigidBody* body, const Vector4* target, const Vector4* anchor, s32 slack,
                      f32 rest, f32 stiffness, f32 damping) {
  const Vector4 a = Transformed(&body->body_to_world, *anchor);
  Vector4 n{target->x - a.x, target->y - a.y, target->z - a.z, 1.0f};
  const f32 s = physics::Length3(n) - rest;
  // With slack set the spring acts like a rope and only pulls; a distance shorter than the rest
  // length adds no force.
  if (slack != 0 && s < 0.0f) return;
  Scale3(&n, RSQRT_n32(&n, gm::kNormaliseEps));
  const Vector4 va = ArmVelocity(body, anchor);
  // Positive f pulls toward the target, and anchor speed toward it reduces the pull. Distance 5,
  // rest 3 and stiffness 10 give 20 at rest; distance 2 without slack gives -10, a push away.
  const f32 f = s * stiffness - physics::Dot3(va, n) * damping;
  const Vector4 force{n.x * f, n.y * f, n.z * f, 1.0f};
  FUN_00292108(body, &force, anchor);
}

// A spring without a rest length that treats height and the horizontal plane separately, so that
// gain can soften or stiffen the horizontal part alone.
void FUN_0028ad48_n32(RigidBody* body, const Vector4* target, const Vector4* anchor, f32 stiffness,
                      f32 damping, f32 gain) {
  const Vector4 a = Transformed(&body->body_to_world, *anchor);
  const f32 dy = target->y - a.y;
  Vector4 n{target->x - a.x, 0.0f, target->z - a.z, 1.0f};
  const f32 d = physics::Length3(n);
  Scale3(&n, RSQRT_n32(&n, gm::kNormaliseEps));
  const Vector4 va = ArmVelocity(body, anchor);
  const f32 vertical = stiffness * dy - damping * va.y;
  // With stiffness 10, gain 0.5 and no speed, 4 units of horizontal distance give 20, as much as 2
  // units of height.
  const f32 horizontal = (gain * stiffness) * d - (gain * damping) * physics::Dot3(va, n);
  const Vector4 force{n.x * horizontal, vertical, n.z * horizontal, 1.0f};
  FUN_00292108(body, &force, anchor);
}

// Scales both momenta by one factor, so their directions stay the same.
void DampBody(RigidBody* body, f32 rate, f32 dt) {
  body->flags |= kBodyMomentaNewer;
  const f32 f = DampingFactor(rate, dt);
  Scale3(&body->momentum, f);
  Scale3(&body->angular_momentum, f);
}

void FUN_00291f38_n32(RigidBody* body, f32 rate, f32 dt) { AxisDamping(body, 0, rate, dt); }
void FUN_00291fd0_n32(RigidBody* body, f32 rate, f32 dt) { AxisDamping(body, 1, rate, dt); }
void FUN_00292068_n32(RigidBody* body, f32 rate, f32 dt) { AxisDamping(body, 2, rate, dt); }

// Drag takes the same length off each momentum per unit of time, so a slow body comes to a full
// stop, unlike with the proportional DampBody.
void FUN_00289fc0_n32(RigidBody* body, f32 drag, f32 dt) {
  const f32 k = drag * dt;
  Shorten(&body->momentum, k);
  if (Shorten(&body->angular_momentum, k)) body->flags |= kBodyMomentaNewer;
}

// ApplySpringForce and DampBody have their retail addresses only in this list; the other names
// carry theirs.
QR_RETAIL_PORT(0x0028A760, FUN_0028a760);
QR_RETAIL_PORT(0x0028A8A8, FUN_0028a8a8);
QR_RETAIL_PORT(0x00292108, FUN_00292108);
QR_RETAIL_PORT(0x0028A518, FUN_0028a518);
QR_RETAIL_PORT(0x0028A9F0, ApplySpringForce);
QR_RETAIL_PORT(0x0028AD48, FUN_0028ad48_n32);
QR_RETAIL_PORT(0x00291EA8, DampBody);
QR_RETAIL_PORT(0x00291F38, FUN_00291f38_n32);
QR_RETAIL_PORT(0x00291FD0, FUN_00291fd0_n32);
QR_RETAIL_PORT(0x00292068, FUN_00292068_n32);
QR_RETAIL_PORT(0x00289FC0, FUN_00289fc0_n32);
