// Stand-ins of the physics services until the physics is built (game/platform/pending.h): no body
// is moved or pushed.
#include "game/physics/rigid_body.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(PlaceBodyAtMatrix);
void PlaceBodyAtMatrix(RigidBody*, const Matrix4x4*) { QR_NOT_BUILT_YET(PlaceBodyAtMatrix); }

QR_PENDING_STAND_IN(DampBody);
void DampBody(RigidBody*, f32, f32) { QR_NOT_BUILT_YET(DampBody); }

QR_PENDING_STAND_IN(ApplySpringForce);
void ApplySpringForce(RigidBody*, const Vector4*, const Vector4*, s32, f32, f32, f32) {
  QR_NOT_BUILT_YET(ApplySpringForce);
}
