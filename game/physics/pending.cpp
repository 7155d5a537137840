// Stand-ins of the physics services until the physics is built (game/platform/pending.h): no push
// moves a body.
#include "game/platform/pending.h"

#include "game/physics/object_rigid_body.h"

// No push moves anything yet.
QR_PENDING_STAND_IN(FUN_0024c508);
void FUN_0024c508(ObjectRigidBody*, const Vector4*, const Vector4*) {
  QR_NOT_BUILT_YET(FUN_0024c508);
}

QR_PENDING_STAND_IN(PushRigidBody);
void PushRigidBody(ObjectRigidBody*, const Vector4*, const Vector4*) { QR_NOT_BUILT_YET(PushRigidBody); }

QR_PENDING_STAND_IN(ApplyVelocityChange);
void ApplyVelocityChange(ObjectRigidBody*, const Vector4*, const Vector4*) {
  QR_NOT_BUILT_YET(ApplyVelocityChange);
}

// Nothing relaxes yet: the instance keeps its tilt.
QR_PENDING_STAND_IN(FUN_0024b808_n32);
void FUN_0024b808_n32(ObjectRigidBody*, Vector4*, f32) { QR_NOT_BUILT_YET(FUN_0024b808_n32); }

// No clamp yet: the step is taken as given.
QR_PENDING_STAND_IN(FUN_00254940);
void FUN_00254940(ObjectRigidBody*, Vector4*) { QR_NOT_BUILT_YET(FUN_00254940); }

#include "game/physics/collider_pass.h"
// No object of the chunk collides.
QR_PENDING_STAND_IN(FUN_002433e8);
void FUN_002433e8(ChunkBodyRegister*) { QR_NOT_BUILT_YET(FUN_002433e8); }
