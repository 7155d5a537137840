// Recording fakes of the physics services not built yet: the contact sets and the push.
#include "game/libc/string.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/qtest.h"

namespace {
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }
}  // namespace

void InitContactList(ContactList* set, InstanceContext* owner, u32 user_word) {
  qt::NeighbourCall("InitContactList", 0, set, owner, user_word);
  memset(set, 0, sizeof(ContactList));
}
void FreeContactBlocks(ContactList* set, u32 flags) { qt::NeighbourCall("FreeContactBlocks", 0, set, flags); }

// The push, recorded with the force and the point.
void FUN_0024c508(ObjectRigidBody* record, const Vector4* force, const Vector4* point) {
  qt::NeighbourCall("PushAtPoint", 0, record, F(force->x), F(force->y), F(force->z), F(point->x),
                    F(point->y), F(point->z), F(point->w));
}
