// Stand-ins of the physics services until the physics is built (game/platform/pending.h): no
// contact set holds anything, no push moves a body.
#include "game/platform/pending.h"

#include "game/libc/string.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"

QR_PENDING_STAND_IN(InitContactList);
void InitContactList(ContactList* set, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(InitContactList);
  memset(set, 0, sizeof(ContactList));
}
QR_PENDING_STAND_IN(FreeContactBlocks);
void FreeContactBlocks(ContactList*, u32) { QR_NOT_BUILT_YET(FreeContactBlocks); }

// No push moves anything yet.
QR_PENDING_STAND_IN(FUN_0024c508);
void FUN_0024c508(ObjectRigidBody*, const Vector4*, const Vector4*) {
  QR_NOT_BUILT_YET(FUN_0024c508);
}
