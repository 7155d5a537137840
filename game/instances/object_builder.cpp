/*
 * Keeps one chain of builders, reached through a guest address in the guest map, and makes an
 * object by offering an id and kind to the builders in turn until one answers non-zero.
 */
#include "game/instances/object_builder.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"

ObjectBuilderList* ObjectBuilder_Construct(ObjectBuilderList* list) {
  memset(list, 0, sizeof *list);
  return list;
}

ObjectBuilderList* GetObjectBuilderList() {
  u32& registry = qr::guest::ObjectBuilder_();
  // The registry word stays 0 after a failed allocation, so the next call tries again.
  if (registry == 0) {
    auto* list = QR_NEW(ObjectBuilderList, "GetObjectBuilderList");
    if (list == nullptr) return nullptr;
    registry = GuestAddress(ObjectBuilder_Construct(list));
  }
  return GuestPointer<ObjectBuilderList>(registry);
}

bool RegisterObjectBuilder(ObjectBuilderList* list, ObjectBuilder* builder) {
  return ObjectBuilder_Add(list, GuestAddress(builder)) != nullptr;
}

u32 BuildObject(const ObjectBuilderList* list, u32 id, s32 kind) {
  for (u32 at = list->last; at != 0;) {
    const ObjectBuilderNode* node = GuestPointer<ObjectBuilderNode>(at);
    auto* builder = GuestPointer<ObjectBuilder>(node->value);
    const u32 made = CallClassTable(builder, kBuilderBuildSlot, id, kind);
    if (made != 0) return made;
    // The link is read only after the builder has declined, so the node must still be there when
    // the build call returns.
    at = node->previous;
  }
  return 0;
}

void DestroyScriptBuilderObject(ObjectBuilder* builder, u32 flags) { FUN_0018d2e8(builder, flags); }

QR_RETAIL_PORT(0x00101408, ObjectBuilder_Construct);
