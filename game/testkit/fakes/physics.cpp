// Recording fakes of the physics services (floats recorded by their bits).
#include "game/physics/rigid_body.h"
#include "game/testkit/qtest.h"

namespace {
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }
}  // namespace

void PlaceBodyAtMatrix(RigidBody* body, const Matrix4x4* matrix) {
  qt::NeighbourCall("PlaceBodyAtMatrix", 0, body, matrix);
}

void DampBody(RigidBody* body, f32 rate, f32 step) { qt::NeighbourCall("DampBody", 0, body, F(rate), F(step)); }

void ApplySpringForce(RigidBody* body, const Vector4* anchor, const Vector4* local, s32 slack, f32 rest,
                      f32 stiffness, f32 damping) {
  qt::NeighbourCall("ApplySpringForce", 0, body, anchor, local, slack, F(rest), F(stiffness), F(damping));
}
