// Recording fakes of the physics services not built yet: the contact sets.
#include "game/libc/string.h"
#include "game/physics/contact_list.h"
#include "game/testkit/qtest.h"

void InitContactList(ContactList* set, InstanceContext* owner, u32 user_word) {
  qt::NeighbourCall("InitContactList", 0, set, owner, user_word);
  memset(set, 0, sizeof(ContactList));
}
void FreeContactBlocks(ContactList* set, u32 flags) { qt::NeighbourCall("FreeContactBlocks", 0, set, flags); }
