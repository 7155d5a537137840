/*
 * Fills a layout record from a stream in fixed field order, with the property list last.
 */
#include "game/instances/layout_instance_reader.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/instances/instance_props.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/stream.h"

LayoutInstance* InitInstance(LayoutInstance* record, Stream* stream) {
  InitGameInstance_(record);
  ReadInstance(record, stream);
  return record;
}

void ReadInstance(LayoutInstance* record, Stream* stream) {
  StreamReadBytes(stream, &record->position, sizeof(Vector4), 1);
  for (s32& angle : record->rotation) StreamReadUInt(stream, reinterpret_cast<u32*>(&angle));
  ReadIds(&record->link_ids, stream);
  ReadIds(&record->key_ids, stream);
  ReadIds(&record->sub_path_ids, stream);
  StreamReadShort(stream, &record->object_id);
  StreamReadShort(stream, &record->slot_id);
  StreamReadShort(stream, &record->starter_override);
  // Without memory for the list the record keeps the list and owned flag it had, and the stream
  // stays before the property data.
  auto* list = QR_NEW(InstancePropsList, "ReadInstance");
  if (list == nullptr) return;
  // CopyInstProps_ destroys a list the record owned before.
  CopyInstProps_(record, InitInstanceProperties(list, stream));
  // This must follow CopyInstProps_, which clears the flag; set earlier, it would be lost and the
  // new list never deleted with the record.
  record->owns_properties = 1;
}
