// Interim bodies of the LayoutInstance operations whose owner (the instance factory's branch) is
// merged later; this file goes when it is.
#include "game/instances/layout_instance.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_props.h"
#include "game/libc/string.h"

namespace {
// Overwrites the address without freeing it, so it suits only a record that holds no id storage
// yet; a filled one goes through FreeIds first.
void EmptyIds(IdArray* ids) {
  ids->ids = 0;
  ids->count = 0;
  ids->capacity = 10;
  ids->step = 10;
}
void FreeIds(IdArray* ids) {
  if (ids->ids != 0) MemoryDeallocate_(GuestPointer<void>(ids->ids));
  ids->ids = 0;
}
// A borrowed list is only forgotten, while an owned one is deleted. Both fields are cleared either
// way, so a second call finds nothing to delete.
void DropOwned(LayoutInstance* record) {
  if (record->owns_properties != 0 && record->properties != nullptr) {
    CallClassTableAt<void>(record->properties, offsetof(InstancePropsList, table), kPropsListDestroySlot, u32{3});
  }
  record->properties = nullptr;
  record->owns_properties = 0;
}
}  // namespace

LayoutInstance* InitGameInstance_(LayoutInstance* record) {
  memset(record, 0, sizeof(LayoutInstance));
  record->position.w = 1.0f;
  EmptyIds(&record->link_ids);
  EmptyIds(&record->key_ids);
  EmptyIds(&record->sub_path_ids);
  // The memset left 0 here, which would read as a real id, so "none" has to be written explicitly.
  record->object_id = record->slot_id = record->starter_override = kNoLayoutId;
  return record;
}

void DestroyLayoutInstance(LayoutInstance* record, u32 flags) {
  DropOwned(record);
  FreeIds(&record->link_ids);
  FreeIds(&record->key_ids);
  FreeIds(&record->sub_path_ids);
  if ((flags & 1u) != 0) MemoryDeallocate2_(record);
}

void CopyInstProps_(LayoutInstance* record, InstancePropsList* list) {
  DropOwned(record);
  // DropOwned has left the owned flag at 0, so the list counts as borrowed until a caller sets the
  // flag, as ReadInstance does.
  record->properties = list;
}
