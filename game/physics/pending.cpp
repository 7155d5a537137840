// Stand-ins of the physics services until the physics is built (game/platform/pending.h): no
// contact set holds anything.
#include "game/platform/pending.h"

#include "game/libc/string.h"
#include "game/physics/contact_list.h"

QR_PENDING_STAND_IN(InitContactList);
void InitContactList(ContactList* set, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(InitContactList);
  memset(set, 0, sizeof(ContactList));
}
QR_PENDING_STAND_IN(FreeContactBlocks);
void FreeContactBlocks(ContactList*, u32) { QR_NOT_BUILT_YET(FreeContactBlocks); }
