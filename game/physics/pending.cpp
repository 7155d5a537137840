// Stand-ins of the physics services until the physics is built (game/platform/pending.h): no body
// is moved or pushed.
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/physics/spring_rig.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(PlaceBodyAtMatrix);
void PlaceBodyAtMatrix(RigidBody*, const Matrix4x4*) { QR_NOT_BUILT_YET(PlaceBodyAtMatrix); }

QR_PENDING_STAND_IN(DampBody);
void DampBody(RigidBody*, f32, f32) { QR_NOT_BUILT_YET(DampBody); }

QR_PENDING_STAND_IN(ApplySpringForce);
void ApplySpringForce(RigidBody*, const Vector4*, const Vector4*, s32, f32, f32, f32) {
  QR_NOT_BUILT_YET(ApplySpringForce);
}

QR_PENDING_STAND_IN(SetLinearVelocity);
void SetLinearVelocity(GameNode*, const Vector4*) { QR_NOT_BUILT_YET(SetLinearVelocity); }

// No spring rig simulates yet: records are made empty, nothing moves, destruction frees what it is
// asked to, and a chain's ends are the origin.
QR_PENDING_STAND_IN(InitSpringRig);
SpringRig* InitSpringRig(SpringRig* rig, u32, InstanceContext*) {
  QR_NOT_BUILT_YET(InitSpringRig);
  memset(rig, 0, sizeof(SpringRig));
  return rig;
}
QR_PENDING_STAND_IN(DestroySpringRig);
void DestroySpringRig(SpringRig* rig, u32 flags) {
  QR_NOT_BUILT_YET(DestroySpringRig);
  if ((flags & 1u) != 0) MemoryDeallocate_(rig);
}
QR_PENDING_STAND_IN(DetachSpringRig);
s32 DetachSpringRig(SpringRig*) {
  QR_NOT_BUILT_YET(DetachSpringRig);
  return 0;
}
QR_PENDING_STAND_IN(InitSpringPointList);
SpringChain* InitSpringPointList(SpringChain* block, u32, void*) {
  QR_NOT_BUILT_YET(InitSpringPointList);
  memset(block, 0, sizeof(SpringChain));
  return block;
}
QR_PENDING_STAND_IN(AppendSpringPoint);
void AppendSpringPoint(void*, SpringChain*) { QR_NOT_BUILT_YET(AppendSpringPoint); }
QR_PENDING_STAND_IN(SetSpringLinkValue);
void SetSpringLinkValue(void*, f32) { QR_NOT_BUILT_YET(SetSpringLinkValue); }
QR_PENDING_STAND_IN(SetSpringPointVector);
void SetSpringPointVector(SpringChain*, f32, f32) { QR_NOT_BUILT_YET(SetSpringPointVector); }
QR_PENDING_STAND_IN(LayOutSpringPoints);
void LayOutSpringPoints(SpringChain*, const Vector4*, Vector4*) { QR_NOT_BUILT_YET(LayOutSpringPoints); }
QR_PENDING_STAND_IN(PinSpringAnchor);
void PinSpringAnchor(SpringChain*, const Vector4*) { QR_NOT_BUILT_YET(PinSpringAnchor); }
QR_PENDING_STAND_IN(StepSpringBody);
void StepSpringBody(void*, TimeClock*, u32, const Vector4*) { QR_NOT_BUILT_YET(StepSpringBody); }
QR_PENDING_STAND_IN(FollowSpringOwner);
void FollowSpringOwner(SpringRig*, TimeClock*) { QR_NOT_BUILT_YET(FollowSpringOwner); }
QR_PENDING_STAND_IN(ReleaseSpringOwner);
void ReleaseSpringOwner(SpringRig*, u32) { QR_NOT_BUILT_YET(ReleaseSpringOwner); }
QR_PENDING_STAND_IN(SpringChainEnds);
void SpringChainEnds(const SpringChain*, Vector4* first, Vector4* last) {
  QR_NOT_BUILT_YET(SpringChainEnds);
  *first = *last = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

QR_PENDING_STAND_IN(InitContactList);
void InitContactList(ContactList* set, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(InitContactList);
  memset(set, 0, sizeof(ContactList));
}
QR_PENDING_STAND_IN(FreeContactBlocks);
void FreeContactBlocks(ContactList*, u32) { QR_NOT_BUILT_YET(FreeContactBlocks); }

// No body table yet: no body is made.
QR_PENDING_STAND_IN(CreateObjectBody);
DynamicBody* CreateObjectBody(u32, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(CreateObjectBody);
  return nullptr;
}
QR_PENDING_STAND_IN(RemoveBodyFromTable);
void RemoveBodyFromTable(u32, DynamicBody*) { QR_NOT_BUILT_YET(RemoveBodyFromTable); }
QR_PENDING_STAND_IN(SetBodyMassBox);
void SetBodyMassBox(DynamicBody*, f32, f32, f32, f32) { QR_NOT_BUILT_YET(SetBodyMassBox); }
QR_PENDING_STAND_IN(SetBodyLimits);
void SetBodyLimits(DynamicBody*, f32, f32) { QR_NOT_BUILT_YET(SetBodyLimits); }
QR_PENDING_STAND_IN(SetColliderTuning1);
void SetColliderTuning1(DynamicBody*, f32) { QR_NOT_BUILT_YET(SetColliderTuning1); }
QR_PENDING_STAND_IN(SetColliderTuning2);
void SetColliderTuning2(DynamicBody*, f32) { QR_NOT_BUILT_YET(SetColliderTuning2); }
QR_PENDING_STAND_IN(SetBodyCollider);
void SetBodyCollider(DynamicBody*, f32, u8) { QR_NOT_BUILT_YET(SetBodyCollider); }
QR_PENDING_STAND_IN(ApplyImpulseAt);
void ApplyImpulseAt(DynamicBody*, const Vector4*, const Vector4*) { QR_NOT_BUILT_YET(ApplyImpulseAt); }
// No body is ever made, so these are never reached with one.
QR_PENDING_STAND_IN(DynamicBodyPosition);
Vector4* DynamicBodyPosition(DynamicBody* body) {
  QR_NOT_BUILT_YET(DynamicBodyPosition);
  return reinterpret_cast<Vector4*>(body);
}
QR_PENDING_STAND_IN(DynamicBodyVelocity);
Vector4* DynamicBodyVelocity(DynamicBody* body) {
  QR_NOT_BUILT_YET(DynamicBodyVelocity);
  return reinterpret_cast<Vector4*>(body);
}
QR_PENDING_STAND_IN(DynamicBodyForce);
f32* DynamicBodyForce(DynamicBody* body) {
  QR_NOT_BUILT_YET(DynamicBodyForce);
  return reinterpret_cast<f32*>(body);
}

// No push moves anything yet.
QR_PENDING_STAND_IN(FUN_0024c508);
void FUN_0024c508(ObjectRigidBody*, const Vector4*, const Vector4*) {
  QR_NOT_BUILT_YET(FUN_0024c508);
}
