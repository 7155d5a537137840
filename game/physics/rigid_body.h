// The rigid body (an instance's node of class 5, and the base of every physics-world body): mass
// and principal inertia, momenta, orientation and position as the primary state; velocities,
// matrices and the world inverse inertia derived from them by the refresh; force and torque sums;
// and the motion constraint it carries. Forces, impulses, springs and damping; the constraint's
// setters; the direct state operations (freeze, wake, stop, velocity, place). Matrices act on row
// vectors (rows 0-2 the axes, row 3 the translation); the velocity of the body point at world arm r
// is v + r x w. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/game_node.h"

struct GameNode;
struct RigidBody;

inline constexpr u32 kRigidBodyClass = 5;

namespace rigid_body {
inline constexpr u32 kWorldToBody = 240;  // Matrix4x4 taking world points into body space
inline constexpr u32 kVelocity = 336;     // Vector4
}  // namespace rigid_body

// Bits of RigidBody::flags.
inline constexpr u32 kBodyMomentaNewer = 0x1;   // the linear velocity must be derived again
inline constexpr u32 kBodyPlaceChanged = 0x2;   // matrices, inertia and angular state likewise
inline constexpr u32 kBodyTouchedWorld = 0x4;   // this frame
inline constexpr u32 kBodyFrozen = 0x8;         // not stepped by the world
inline constexpr u32 kBodyTouchedOther = 0x10;  // a body or instance, this frame

// Bits of BodyConstraint::flags; pin, line and plane exclude each other.
inline constexpr u32 kConstraintHinge = 0x1;
inline constexpr u32 kConstraintPin = 0x10;
inline constexpr u32 kConstraintLine = 0x20;
inline constexpr u32 kConstraintPlane = 0x40;
inline constexpr u32 kConstraintPlaceMask = 0x70;
inline constexpr u32 kConstraintAngleLimit = 0x100;

// 180 bytes at RigidBody +544.
struct BodyConstraint {
  u32 flags;
  u8 unused_04[12];
  Vector4 hinge_body_axis;   // +16 u, in body axes
  Vector4 hinge_world_axis;  // +32 a, the axis momentum and angular velocity are projected onto
  f32 limit;                 // +48 radians
  u8 unused_34[12];
  Vector4 hinge_q1;         // +64 q1 and q2 span the orientations the hinge allows
  Vector4 hinge_q2;         // +80
  Vector4 limit_reference;  // +96 q0
  Vector4 pin;              // +112 world point
  Vector4 line_origin;      // +128
  Vector4 line_direction;   // +144 unit
  Vector4 plane;            // +160 normal and offset: n . p + d = 0
  RigidBody* body;          // +176 the body that holds the record
};
static_assert(offsetof(BodyConstraint, hinge_body_axis) == 16);
static_assert(offsetof(BodyConstraint, limit) == 48);
static_assert(offsetof(BodyConstraint, hinge_q1) == 64);
static_assert(offsetof(BodyConstraint, limit_reference) == 96);
static_assert(offsetof(BodyConstraint, pin) == 112);
static_assert(offsetof(BodyConstraint, plane) == 160);
static_assert(offsetof(BodyConstraint, body) == 176);
static_assert(sizeof(BodyConstraint) == 180);

// 736 bytes; class table 0x305608.
struct RigidBody {
  GameNode node;            // +0 owner instance, +20 class table
  u32 flags;                // +24 kBody* bits
  f32 mass;                 // +28
  f32 inverse_mass;         // +32
  f32 speed_limit;          // +36 per second
  f32 angular_speed_limit;  // +40 radians per second
  u32 unused_2c;
  Vector4 inertia;               // +48 principal (Ix, Iy, Iz, 1)
  Vector4 inverse_inertia;       // +64 in use; the refresh reads it
  Vector4 inverse_inertia_base;  // +80 copied to +64 at every integration
  f32 impact_scale;              // +96
  s32 substeps;                  // +100 per frame
  u8 unused_68[8];
  Vector4 momentum;          // +112 P
  Vector4 orientation;       // +128 q (x, y, z, w)
  Vector4 angular_momentum;  // +144 L
  u32 touched;               // +160 instance touched in the current instance pass
  u32 no_response;           // +164 instance against which no response is made
  u8 unused_a8[8];
  Matrix4x4 body_to_world;          // +176 W; row 3 (+224) the position
  Matrix4x4 world_to_body;          // +240
  Vector4 orientation_rate;         // +304 dq/dt
  Vector4 angular_velocity;         // +320 w
  Vector4 velocity;                 // +336 v
  Vector4 previous_velocity;        // +352 at the end of the last substep
  Matrix4x4 world_inverse_inertia;  // +368
  Vector4 recent_angular_impulse;   // +432 running average
  Vector4 frame_force;              // +448 applied in every substep, cleared after the frame
  Vector4 frame_torque;             // +464
  Vector4 substep_force;            // +480 applied by the next integration, cleared by it
  Vector4 substep_torque;           // +496
  Vector4 word_200;                 // +512 not used by the rigid-body operations
  f32 water_level;                  // +528
  f32 impulse_sum;                  // +532 lengths of this frame's impulses
  u8 unused_218[8];
  BodyConstraint constraint;  // +544
  u8 unused_2d4[12];
};
static_assert(offsetof(RigidBody, flags) == 24);
static_assert(offsetof(RigidBody, inertia) == 48);
static_assert(offsetof(RigidBody, impact_scale) == 96);
static_assert(offsetof(RigidBody, substeps) == 100);
static_assert(offsetof(RigidBody, momentum) == 112);
static_assert(offsetof(RigidBody, angular_momentum) == 144);
static_assert(offsetof(RigidBody, touched) == 160);
static_assert(offsetof(RigidBody, body_to_world) == 176);
static_assert(offsetof(RigidBody, world_to_body) == rigid_body::kWorldToBody);
static_assert(offsetof(RigidBody, orientation_rate) == 304);
static_assert(offsetof(RigidBody, velocity) == rigid_body::kVelocity);
static_assert(offsetof(RigidBody, world_inverse_inertia) == 368);
static_assert(offsetof(RigidBody, recent_angular_impulse) == 432);
static_assert(offsetof(RigidBody, frame_force) == 448);
static_assert(offsetof(RigidBody, substep_force) == 480);
static_assert(offsetof(RigidBody, word_200) == 512);
static_assert(offsetof(RigidBody, impulse_sum) == 532);
static_assert(offsetof(RigidBody, constraint) == 544);
static_assert(sizeof(RigidBody) == 736);

inline Vector4* RigidBodyVelocity(RigidBody* body) { return &body->velocity; }
inline Matrix4x4* RigidBodyMatrix(RigidBody* body) { return &body->world_to_body; }
inline Vector4* RigidBodyPosition(RigidBody* body) {
  return reinterpret_cast<Vector4*>(&body->body_to_world.m[12]);
}

// State, refresh and integration (rigid_body.cpp).
RigidBody* FUN_002898e8(RigidBody* body);  // constructor: defaults, identity matrices, refreshed
void FUN_00291ab0(RigidBody* body, u32 flags);  // destructor; bit 0 frees
// Derives what the dirty bits ask (velocity from P with the speed limit; then the constraint,
// matrices, world inverse inertia, angular velocity with its limit and the quaternion rate).
void FUN_00289368(RigidBody* body);
// v + arm x w at the body arm (turned by the body's matrix), the body refreshed first.
Vector4 ArmVelocity(RigidBody* body, const Vector4* arm);
// One substep of h seconds: displacement clamped to 0.5, forces and torques into the momenta,
// orientation advanced and renormalised, the substep sums cleared.
void FUN_0028a160_n32(RigidBody* body, f32 h);
// Mass and box inertia from full side lengths (each raised to a third of the others).
void FUN_00289e88_n32(RigidBody* body, f32 mass, f32 ex, f32 ey, f32 ez);
void FUN_00289b90(RigidBody* body, Matrix4x4* out);  // world inertia tensor
void FUN_00289c60(RigidBody* body, const Vector4* point,
                  Vector4* out);                                      // velocity of a world point
void FUN_00289d80(RigidBody* body, const Vector4* angular_velocity);  // w and the matching L
u32 FUN_00291878(RigidBody* body);                                    // node kind: 5
u32 FUN_00291880(RigidBody* body);                                    // 4873
s32 FUN_002918a0(RigidBody* body);                                    // 0
s32 FUN_00291aa8(RigidBody* body);                                    // 0

// Forces, impulses, springs and damping (body_forces.cpp). Points named "body point" are offsets
// from the centre in the body's own axes.
void AddForceTo(RigidBody* body, const Vector4* force, const Vector4* point, Vector4* force_sum,
                Vector4* torque_sum);
void FUN_0028a760(RigidBody* body, const Vector4* force, const Vector4* point);  // frame sums
void FUN_0028a8a8(RigidBody* body, const Vector4* force, const Vector4* point);  // substep sums
void FUN_00292108(RigidBody* body, const Vector4* force, const Vector4* body_point);
// Impulse at a body point: P += J, L changes by J x p, the recent angular impulse and the impulse
// sum follow.
void FUN_0028a518(RigidBody* body, const Vector4* impulse, const Vector4* body_point);
// Spring from the body point `anchor` to the world point `target`; with `slack` a compressed spring
// does nothing.
void ApplySpringForce(RigidBody* body, const Vector4* target, const Vector4* anchor, s32 slack,
                      f32 rest, f32 stiffness, f32 damping);
// Vertical spring to the target's height and a horizontal one (scaled by `gain`) to its line.
void FUN_0028ad48_n32(RigidBody* body, const Vector4* target, const Vector4* anchor, f32 stiffness,
                      f32 damping, f32 gain);
// Momenta scaled by max(0, 1 - rate * dt * 60).
void DampBody(RigidBody* body, f32 rate, f32 dt);
// Linear momentum damped along row 0, 1 or 2 of the owner's placement matrix.
void FUN_00291f38_n32(RigidBody* body, f32 rate, f32 dt);
void FUN_00291fd0_n32(RigidBody* body, f32 rate, f32 dt);
void FUN_00292068_n32(RigidBody* body, f32 rate, f32 dt);
// Each momentum's length shortened by drag * dt, never reversed.
void FUN_00289fc0_n32(RigidBody* body, f32 drag, f32 dt);

// The constraint (body_constraint.cpp).
void FUN_002897b0(RigidBody* body);  // applied by the refresh
void FUN_00288c88(BodyConstraint* c, Vector4* point);
void FUN_00288e08(BodyConstraint* c, Vector4* direction);
void FUN_00288f50(BodyConstraint* c, Vector4* q);
void FUN_00289190(BodyConstraint* c, Vector4* q);
void FUN_00288950(BodyConstraint* c, const Vector4* body_axis, const Vector4* world_axis);
void FUN_002918c0(BodyConstraint* c, const Vector4* body_axis);
void FUN_00291910_n32(BodyConstraint* c, f32 limit);
void FUN_00291960(BodyConstraint* c);
void FUN_00291980(BodyConstraint* c, const Vector4* point);
void FUN_002919a0(BodyConstraint* c, const Vector4* direction);
void FUN_00291a38(BodyConstraint* c, const Vector4* normal);
void FUN_00291a78(BodyConstraint* c, const Vector4* plane);

// Direct state operations (body_state.cpp).
void FUN_00291ad8(RigidBody* body);  // freeze
void FUN_00291b60(RigidBody* body);  // wake (a body that is not frozen is left as it is)
void FUN_00291c40(RigidBody* body);  // refresh, then the frame sums cleared
void FUN_00291bf0(RigidBody* body);  // stop
// v = the velocity (kept even above the speed limit), P = m v, refreshed.
void SetLinearVelocity(RigidBody* body, const Vector4* velocity);
// Position from the matrix's row 3, orientation from its rotation part; transforms marked dirty.
void PlaceBodyAtMatrix(RigidBody* body, const Matrix4x4* matrix);
void FUN_00291de0(RigidBody* body, const Matrix4x4* matrix);  // orientation only
void FUN_00291d08(RigidBody* body, const Vector4* point);     // position, world-to-body at once
f32 FUN_00291800(const Vector4* v, f32* out);  // *out = |v|^2; the inverse length or 0
// The world-to-body matrix again from W's rows and the position (no refresh needed).
void RebuildWorldToBody(RigidBody* body);
