/*
 * Builds, rereads and destroys instance templates; construction sets every field to an empty state
 * and then shares the reread path, whose read order differs from the order of the fields.
 */
#include "game/instances/instance_template.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

namespace {

constexpr u32 kTemplateIdRoom = 10;

// The template's starting id storage: ten 0xFFFF behind the 16-byte header; no ids when the heap
// refuses it.
void PresetIds(IdArray* ids) {
  ids->ids = 0;
  ids->count = 0;
  ids->capacity = kTemplateIdRoom;
  ids->step = kTemplateIdRoom;
  ids->ids = GuestAddress(NewPresetIds(kTemplateIdRoom));
}

}  // namespace

InstanceTemplate* ReadInstanceTemplate(InstanceTemplate* block, Stream* stream) {
  // The zeroed name and arrays matter to the reread, which frees any property arrays it finds.
  memset(block, 0, sizeof(InstanceTemplate));
  block->object_id = 0xFFFF;
  PresetIds(&block->ids);
  block->properties.table = qr::guest::kInstancePropsListMethods;
  RereadInstanceTemplate(block, stream);
  return block;
}

void RereadInstanceTemplate(InstanceTemplate* t, Stream* stream) {
  GetGameResourceName_(&t->name, stream);
  StreamReadShort(stream, &t->object_id);
  StreamReadByte(stream, &t->byte_c);
  StreamReadByte(stream, &t->byte_d);
  ReadTemplateIds(&t->ids, stream);
  StreamReadByte(stream, &t->byte_a);
  StreamReadByte(stream, &t->byte_b);
  ReadInstancePropertiesList(&t->properties, stream);
}

void DestroyInstanceTemplate(InstanceTemplate* t) {
  // Bit 0 is clear in 2, so only the arrays are freed; the list itself is embedded in the
  // template.
  FreeInstancePropsList_(&t->properties, 2);
  // The stored address points past the header, so the block's start lies kObjectArrayHeader bytes
  // before it.
  if (t->ids.ids != 0) MemoryDeallocate_(GuestPointer<void>(t->ids.ids - kObjectArrayHeader));
  t->ids.ids = 0;
  StringDelete(&t->name);
  MemoryDeallocate2_(t);
}
