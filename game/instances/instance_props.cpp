/*
 * Reads, frees and indexes the three value arrays of a property list. ReadArray and FreeArray
 * serve all three and keep one rule: an empty array has both address and count 0, and a filled one
 * has a block of count 32-bit words. Reading frees the old arrays first, so a list's fields must
 * be initialised before its first read. The getters check against the array counts, not the counts
 * packed in the header.
 */
#include "game/instances/instance_props.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"

namespace {

enum class ArrayKind { kWords, kFloats };

void FreeArray(u32* array, u32* count) {
  // Zeroing both words afterwards lets the same array be freed again without effect.
  if (*array != 0) MemoryDeallocate2_(GuestPointer<void>(*array));
  *array = 0;
  *count = 0;
}

// Reads one array (count, then values) into a fresh block. Answers false, with the array empty and
// the stream at its end, when the count needs more bytes than the stream has left.
bool ReadArray(Stream* stream, u32* array, u32* count, ArrayKind kind) {
  FreeArray(array, count);
  s32 read = 0;
  StreamReadInt(stream, &read);
  const u32 n = static_cast<u32>(read);
  if (n == 0) return true;
  // The product is widened to 64 bits because a count of 0x40000001 would wrap to 4 bytes in 32
  // bits and pass the test.
  if (u64{n} * 4 > StreamBytesLeft(stream)) {
    StreamSetEOF(stream);
    return false;
  }
  u32* values = static_cast<u32*>(QR_ALLOCATE(n * 4, "ReadArray"));
  // Array and count were zeroed at the top and are set only after the values are read, so this
  // exit also leaves an empty array.
  if (values == nullptr) return false;
  for (u32 i = 0; i < n; ++i) {
    if (kind == ArrayKind::kFloats) {
      StreamReadFloat(stream, reinterpret_cast<f32*>(&values[i]));
    } else {
      StreamReadUInt(stream, &values[i]);
    }
  }
  *array = GuestAddress(values);
  *count = n;
  return true;
}

u32 ValueAt(u32 array, u32 count, u32 i) {
  return i < count ? GuestPointer<const u32>(array)[i] : 0;
}

}  // namespace

InstancePropsList* InitInstanceProperties(InstancePropsList* list, Stream* stream) {
  list->header = 0;
  list->instance_flags = 0;
  list->flags = list->floats = list->ints = 0;
  list->flag_count = list->float_count = list->int_count = 0;
  list->table = qr::guest::kInstancePropsListMethods;
  ReadInstancePropertiesList(list, stream);
  return list;
}

void ReadInstancePropertiesList(InstancePropsList* list, Stream* stream) {
  StreamReadInt(stream, reinterpret_cast<s32*>(&list->header));
  StreamReadInt(stream, reinterpret_cast<s32*>(&list->instance_flags));
  // Once one array fails, the next count cannot be located in the stream, so the later arrays are
  // freed instead of read. That also keeps a reread list from holding old values.
  bool more = ReadArray(stream, &list->flags, &list->flag_count, ArrayKind::kWords);
  if (more) {
    more = ReadArray(stream, &list->floats, &list->float_count, ArrayKind::kFloats);
  } else {
    FreeArray(&list->floats, &list->float_count);
  }
  if (more) {
    ReadArray(stream, &list->ints, &list->int_count, ArrayKind::kWords);
  } else {
    FreeArray(&list->ints, &list->int_count);
  }
}

void FreeInstancePropsList_(InstancePropsList* list, u32 flags) {
  FreeArray(&list->ints, &list->int_count);
  FreeArray(&list->floats, &list->float_count);
  FreeArray(&list->flags, &list->flag_count);
  if ((flags & 1) != 0) MemoryDeallocate2_(list);
}

u32 GetListFlagPropAtIndex(const InstancePropsList* list, u32 i) {
  return ValueAt(list->flags, list->flag_count, i);
}

f32 GetListFloatPropAtIndex(const InstancePropsList* list, u32 i) {
  // The word's bits are reinterpreted, not converted: 0x3F800000 gives 1.0, and an index out of
  // range gives 0.0.
  return __builtin_bit_cast(f32, ValueAt(list->floats, list->float_count, i));
}

s32 GetIntegerPropAtIndex(const InstancePropsList* list, u32 i) {
  return static_cast<s32>(ValueAt(list->ints, list->int_count, i));
}

namespace {
const ClassTableSlot kInstancePropsListSlots[] = {
    QR_SLOT_METHOD(kPropsListDestroySlot, 0, &FreeInstancePropsList_),
};
}  // namespace
QR_CLASS_TABLE(InstancePropsList, qr::guest::kInstancePropsListMethods, kInstancePropsListSlots);
