// A body's motion constraint: position pinned, kept on a line or in a plane; orientation held to a
// hinge and limited to an angle around a reference (rigid_body.h). The refresh applies it whenever
// the body moved or turned, so an integrated body is put back onto it every substep.
#include "game/core/math/angles.h"
#include "game/core/math/geometry.h"
#include "game/core/math/rotation.h"
#include "game/physics/body_math.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"

using physics::Dot3;
using physics::Dot4;

namespace {

// v = d (d . v) over x, y, z.
void OntoLine(Vector4* v, const Vector4& d) {
  // The result is a true projection only for a unit d: with a d of length 2 the vector would come
  // out 4 times too long. w is left to the caller.
  const f32 t = Dot3(d, *v);
  v->x = d.x * t;
  v->y = d.y * t;
  v->z = d.z * t;
}

// v = v - n (n . v) over x, y, z.
void IntoPlane(Vector4* v, const Vector4& n) {
  // Removes the part along n, so n must be unit length here too. With n = (0, 1, 0), the vector
  // (3, 4, 5) becomes (3, 0, 5).
  const f32 t = Dot3(n, *v);
  v->x = v->x - n.x * t;
  v->y = v->y - n.y * t;
  v->z = v->z - n.z * t;
}

// Scales w as well, which the quaternions below need when they are brought to unit length.
void Scale4(Vector4* v, f32 k) {
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
  v->w = v->w * k;
}

// Clearing the whole place mask first keeps pin, line and plane exclusive; bits outside the mask
// stay as they were.
void SetPlaceKind(BodyConstraint* c, u32 kind) {
  c->flags = (c->flags & ~kConstraintPlaceMask) | kind;
}

}  // namespace

// Puts the position back first, then takes the forbidden part out of the linear motion, then does
// the same for orientation and spin. Without the momentum steps the body would drive off the
// constraint again at the next integration.
void FUN_002897b0(RigidBody* body) {
  BodyConstraint* c = &body->constraint;
  FUN_00288c88(c, RigidBodyPosition(body));
  if ((c->flags & kConstraintPin) != 0) {
    body->momentum = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    body->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  } else if ((c->flags & kConstraintLine) != 0) {
    // OntoLine writes x, y and z only, so w is set here.
    body->momentum.w = 1.0f;
    body->velocity.w = 1.0f;
    OntoLine(&body->momentum, c->line_direction);
    OntoLine(&body->velocity, c->line_direction);
  } else if ((c->flags & kConstraintPlane) != 0) {
    IntoPlane(&body->momentum, c->plane);
    IntoPlane(&body->velocity, c->plane);
  }
  // The hinge and the angle limit are independent of the place kind, so this runs for a body
  // without a pin, line or plane too.
  FUN_00288f50(c, &body->orientation);
  if ((c->flags & kConstraintHinge) != 0) {
    body->angular_momentum.w = 1.0f;
    body->angular_velocity.w = 1.0f;
    OntoLine(&body->angular_momentum, c->hinge_world_axis);
    OntoLine(&body->angular_velocity, c->hinge_world_axis);
  }
}

// Moves a point to the nearest place the constraint allows; with no place kind set it stays where
// it is.
void FUN_00288c88(BodyConstraint* c, Vector4* p) {
  if ((c->flags & kConstraintPin) != 0) {
    gm::Copy4(p, &c->pin);
  } else if ((c->flags & kConstraintLine) != 0) {
    p->w = 1.0f;
    const Vector4& o = c->line_origin;
    const Vector4& d = c->line_direction;
    const Vector4 r{p->x - o.x, p->y - o.y, p->z - o.z, 1.0f};
    // Distance along the line from its origin. With origin (1, 0, 0), direction (0, 1, 0) and
    // point (3, 5, 2), t is 5 and the point lands on (1, 5, 0).
    const f32 t = Dot3(d, r);
    p->x = o.x + d.x * t;
    p->y = o.y + d.y * t;
    p->z = o.z + d.z * t;
  } else if ((c->flags & kConstraintPlane) != 0) {
    const Vector4& n = c->plane;
    // Signed distance from the plane, whose w is the offset. Plane (0, 1, 0, -2) and point (4, 5,
    // 6) give s = 3, so the point moves to (4, 2, 6).
    const f32 s = Dot3(n, *p) + n.w;
    p->x = p->x - n.x * s;
    p->y = p->y - n.y * s;
    p->z = p->z - n.z * s;
  }
}

// The counterpart of FUN_00288c88 for directions such as velocities: it uses neither the line's
// origin nor the plane's offset, since a direction has no place.
void FUN_00288e08(BodyConstraint* c, Vector4* v) {
  if ((c->flags & kConstraintPin) != 0) {
    *v = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  } else if ((c->flags & kConstraintLine) != 0) {
    v->w = 1.0f;
    OntoLine(v, c->line_direction);
  } else if ((c->flags & kConstraintPlane) != 0) {
    IntoPlane(v, c->plane);
  }
}

// Sets the hinge that holds body axis u on world axis a. The allowed orientations are kept as two
// quaternions that span them, so that FUN_00288f50 only has to project onto that span.
void FUN_00288950(BodyConstraint* c, const Vector4* u, const Vector4* a) {
  c->flags |= kConstraintHinge;
  gm::Copy4(&c->hinge_body_axis, u);
  gm::Copy4(&c->hinge_world_axis, a);
  Vector4 x = physics::Cross(*u, *a);
  // For unit axes the length of the cross product is the sine of the angle between them and the
  // dot product its cosine; FUN_0018cc18 gets both by pointer before q1 is built from them.
  f32 s = physics::Length3(x);
  f32 k = Dot3(*u, *a);
  FUN_0018cc18(&s, &k);
  const f32 inverse = RSQRT_n32(&x, gm::kNormaliseEps);
  const Vector4 n{x.x * inverse, x.y * inverse, x.z * inverse, 1.0f};
  Vector4 q1{s * n.x, s * n.y, s * n.z, k};
  const Vector4 turn = physics::Cross(q1, *u);
  // The quaternion product of q1 and (u, 0), which for a unit u is q1 combined with a half turn
  // about the hinge axis. In exact arithmetic it is perpendicular to q1.
  Vector4 q2{k * u->x + turn.x, k * u->y + turn.y, k * u->z + turn.z, -Dot3(q1, *u)};
  Scale4(&q1, FUN_0011c028_n32(&q1, 0.0f, gm::kLengthEps));
  Scale4(&q2, FUN_0011c028_n32(&q2, 0.0f, gm::kLengthEps));
  // The conjugates are stored, so x, y and z change sign and w does not.
  c->hinge_q1 = Vector4{-q1.x, -q1.y, -q1.z, q1.w};
  c->hinge_q2 = Vector4{-q2.x, -q2.y, -q2.z, q2.w};
}

// Replaces q by the closest orientation in the span of the two hinge quaternions, then applies the
// angle limit.
void FUN_00288f50(BodyConstraint* c, Vector4* q) {
  if ((c->flags & kConstraintHinge) != 0) {
    const Vector4& q1 = c->hinge_q1;
    const Vector4& q2 = c->hinge_q2;
    const f32 m = Dot4(q1, q2);
    // Solves for the weights e and b of q1 and q2, with m allowing for a pair that is not quite
    // perpendicular. When m is 0 they are just the two dot products: 0.6 and 0.6 give a squared
    // length of 0.72, which is then scaled to 1.
    const f32 b = (Dot4(*q, q2) - m * Dot4(*q, q1)) / (1.0f - m * m);
    const f32 e = Dot4(*q, q1) - m * b;
    Vector4 r{e * q1.x + b * q2.x, e * q1.y + b * q2.y, e * q1.z + b * q2.z, e * q1.w + b * q2.w};
    // A q almost perpendicular to both leaves next to nothing to normalise, so q1 is taken as a
    // valid hinge orientation instead.
    if (Dot4(r, r) > physics::kHingeSpanEps) {
      Scale4(&r, FUN_0011c028_n32(&r, 0.0f, gm::kLengthEps));
      *q = r;
    } else {
      *q = q1;
    }
  }
  // Runs after the hinge so that the angle is measured on the corrected orientation.
  if ((c->flags & kConstraintAngleLimit) != 0) FUN_00289190(c, q);
}

// Takes the turn from the reference to q as an axis and an angle, and rebuilds q from the
// reference with the angle clamped about that same axis.
void FUN_00289190(BodyConstraint* c, Vector4* q) {
  const Vector4& q0 = c->limit_reference;
  Vector4 inverse{-q0.x, -q0.y, -q0.z, q0.w};
  Scale4(&inverse, FUN_0011c028_n32(&inverse, 0.0f, gm::kLengthEps));
  Vector4 rel;
  RotateVecByVec(&rel, &inverse, q);
  Vector4 axis;
  s32 units = 0;
  FUN_001872e0(&rel, &axis, &units, 0);
  const f32 t = static_cast<f32>(units) * gm::kUnitsToRadians;
  const f32 limit = c->limit;
  // Inside the range q is left bit for bit as it was. The limit is in radians and must not be
  // negative, or no angle would pass; with 0.5, an angle of 0.8 becomes 0.5 and -0.8 becomes -0.5.
  if (-limit <= t && t <= limit) return;
  const f32 clamped = t < -limit ? -limit : limit;
  s32 clamped_units = 0;
  AngleFrom(&clamped_units, 0, clamped);
  Vector4 turn;
  FUN_0018df28(&turn, &axis, &clamped_units, 0);
  RotateVecByVec(q, &q0, &turn);
}

// Derives the world axis from the body's present matrix, so the hinge holds the axis where it
// points at this call.
void FUN_002918c0(BodyConstraint* c, const Vector4* u) {
  Vector4 a;
  TransformVector_(&c->body->body_to_world, u, &a);
  FUN_00288950(c, u, &a);
}

// The present orientation becomes the zero angle, so the call must come once the body stands in
// its reference pose.
void FUN_00291910_n32(BodyConstraint* c, f32 limit) {
  c->limit = limit;
  c->flags |= kConstraintAngleLimit;
  gm::Copy4(&c->limit_reference, &c->body->orientation);
}

void FUN_00291960(BodyConstraint* c) {
  SetPlaceKind(c, kConstraintPin);
  gm::Copy4(&c->pin, RigidBodyPosition(c->body));
}

void FUN_00291980(BodyConstraint* c, const Vector4* point) {
  SetPlaceKind(c, kConstraintPin);
  gm::Copy4(&c->pin, point);
}

// The line passes through the body's present position. The direction is normalised here because
// the projections rely on it.
void FUN_002919a0(BodyConstraint* c, const Vector4* d) {
  SetPlaceKind(c, kConstraintLine);
  gm::Copy4(&c->line_origin, RigidBodyPosition(c->body));
  const f32 k = RSQRT_n32(d, gm::kNormaliseEps);
  c->line_direction = Vector4{d->x * k, d->y * k, d->z * k, d->w};
}

void FUN_00291a38(BodyConstraint* c, const Vector4* normal) {
  FUN_0018d908(&c->plane, normal, RigidBodyPosition(c->body));
  SetPlaceKind(c, kConstraintPlane);
}

// Takes the plane as given, so the caller supplies a unit normal and a w that makes the dot
// product plus w zero on the plane.
void FUN_00291a78(BodyConstraint* c, const Vector4* plane) {
  SetPlaceKind(c, kConstraintPlane);
  gm::Copy4(&c->plane, plane);
}

QR_RETAIL_PORT(0x002897B0, FUN_002897b0);
QR_RETAIL_PORT(0x00288C88, FUN_00288c88);
QR_RETAIL_PORT(0x00288E08, FUN_00288e08);
QR_RETAIL_PORT(0x00288F50, FUN_00288f50);
QR_RETAIL_PORT(0x00289190, FUN_00289190);
QR_RETAIL_PORT(0x00288950, FUN_00288950);
QR_RETAIL_PORT(0x002918C0, FUN_002918c0);
QR_RETAIL_PORT(0x00291910, FUN_00291910_n32);
QR_RETAIL_PORT(0x00291960, FUN_00291960);
QR_RETAIL_PORT(0x00291980, FUN_00291980);
QR_RETAIL_PORT(0x002919A0, FUN_002919a0);
QR_RETAIL_PORT(0x00291A38, FUN_00291a38);
QR_RETAIL_PORT(0x00291A78, FUN_00291a78);
