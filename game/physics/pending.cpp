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

#include "game/physics/object_contacts.h"
// The object operations the collider pass calls: no one is told, nothing moves or answers.
QR_PENDING_STAND_IN(TellTouched);
void TellTouched(ObjectRigidBody*, InstanceContext*, InstanceContext*) { QR_NOT_BUILT_YET(TellTouched); }
QR_PENDING_STAND_IN(MoveInstance);
void MoveInstance(InstanceContext*, const Vector4*) { QR_NOT_BUILT_YET(MoveInstance); }
QR_PENDING_STAND_IN(FinishWorldContacts);
s32 FinishWorldContacts(ObjectRigidBody*, s32 solid, s32, u32, const Vector4*, Vector4*, Vector4*) {
  QR_NOT_BUILT_YET(FinishWorldContacts);
  return solid;
}
QR_PENDING_STAND_IN(FUN_002480c0);
void FUN_002480c0(ObjectRigidBody*) { QR_NOT_BUILT_YET(FUN_002480c0); }
QR_PENDING_STAND_IN(FUN_00248a68);
void FUN_00248a68(ObjectRigidBody*, const Vector4*, PlacementQuery*) { QR_NOT_BUILT_YET(FUN_00248a68); }
QR_PENDING_STAND_IN(FUN_0024b408_n32);
s32 FUN_0024b408_n32(ObjectRigidBody*, Vector4*, Vector4*, f32) {
  QR_NOT_BUILT_YET(FUN_0024b408_n32);
  return 0;
}
QR_PENDING_STAND_IN(FUN_0024b168);
s32 FUN_0024b168(ObjectRigidBody*, InstanceContext*, Vector4*, Vector4*) {
  QR_NOT_BUILT_YET(FUN_0024b168);
  return 1;
}
QR_PENDING_STAND_IN(FUN_002490a8);
void FUN_002490a8(ObjectRigidBody*, void*) { QR_NOT_BUILT_YET(FUN_002490a8); }
