/*
 * Sets up and tears down layout instances, whose property list may be owned or borrowed;
 * owns_properties decides whether replacing the list or destroying the instance also destroys the
 * list.
 */
#include "game/instances/layout_instance.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_props.h"
#include "game/libc/string.h"

namespace {

constexpr s32 kIdRoom = 10;

void InitIds(IdArray* ids) {
  ids->ids = 0;
  ids->count = 0;
  ids->capacity = kIdRoom;
  ids->step = kIdRoom;
}

void FreeIds(IdArray* ids) {
  if (ids->ids != 0) MemoryDeallocate_(GuestPointer<void>(ids->ids));
  ids->ids = 0;
  ids->count = 0;
}

void DeleteOwnedList(LayoutInstance* r) {
  if (r->owns_properties != 0 && r->properties != nullptr) {
    // Bit 0 of 3 makes the list free itself as well as its arrays, so it must be a separate heap
    // block.
    CallClassTableAt(r->properties, InstancePropsList::kTableWord, kPropsListDestroySlot, 3u);
  }
  r->properties = nullptr;
  r->owns_properties = 0;
}

}  // namespace

LayoutInstance* InitGameInstance_(LayoutInstance* r) {
  memset(r, 0, sizeof(LayoutInstance));
  r->position.w = 1.0f;
  InitIds(&r->link_ids);
  InitIds(&r->key_ids);
  InitIds(&r->sub_path_ids);
  r->object_id = kNoLayoutId;
  r->slot_id = kNoLayoutId;
  r->starter_override = kNoLayoutId;
  return r;
}

void DestroyLayoutInstance(LayoutInstance* r, u32 flags) {
  DeleteOwnedList(r);
  FreeIds(&r->link_ids);
  FreeIds(&r->key_ids);
  FreeIds(&r->sub_path_ids);
  if ((flags & 1u) != 0) MemoryDeallocate_(r);
}

void CopyInstProps_(LayoutInstance* r, InstancePropsList* list) {
  // Ownership is reset to 0 here, so the new list is borrowed until owns_properties is set. Only
  // the pointer is stored, and passing the list already owned would free it first.
  DeleteOwnedList(r);
  r->properties = list;
}
