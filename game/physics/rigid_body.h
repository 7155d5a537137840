// What other subsystems use of a rigid body (an instance's node of class 5, or the body of an
// object node's physics record): the words they read and the operations that move and push it.
// The physics code gives the body its behaviour. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct GameNode;
struct RigidBody;

inline constexpr u32 kRigidBodyClass = 5;

namespace rigid_body {
inline constexpr u32 kWorldToBody = 240;  // Matrix4x4 taking world points into body space
inline constexpr u32 kVelocity = 336;     // Vector4
}  // namespace rigid_body

inline Vector4* RigidBodyVelocity(RigidBody* body) {
  return GuestPointer<Vector4>(GuestAddress(body) + rigid_body::kVelocity);
}
inline Matrix4x4* RigidBodyMatrix(RigidBody* body) {
  return GuestPointer<Matrix4x4>(GuestAddress(body) + rigid_body::kWorldToBody);
}

// Position from the matrix's translation row, orientation from its rotation part; the body's
// transforms are marked dirty.
void PlaceBodyAtMatrix(RigidBody* body, const Matrix4x4* matrix);
// Momenta scaled by max(0, 1 - rate * step * 60); wakes the body.
void DampBody(RigidBody* body, f32 rate, f32 step);
// A spring from the world point `anchor` to the body point `local` (p in world space): stretch =
// |anchor - p| - rest; with `slack` a compressed spring does nothing; else the force stretch *
// stiffness - (velocity of p . n) * damping along n = normalise(anchor - p) is applied at p.
void ApplySpringForce(RigidBody* body, const Vector4* anchor, const Vector4* local, s32 slack, f32 rest,
                      f32 stiffness, f32 damping);

// Stores the velocity of an instance's body node (class 5), wakes it and sets its momentum from
// its mass.
void SetLinearVelocity(GameNode* body, const Vector4* velocity);
