/*
 * Copies plain arrays of property values into lists on the game heap, which NewHolder then passes
 * on to build an instance holder.
 */
#include "game/testkit/instances/props_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

namespace qt {

namespace {
u32 Copy(PropValues v) {
  // An empty kind is stored as address 0 and its values pointer is not read, so it may be null.
  if (v.count == 0) return 0;
  void* block = MemoryAllocate(4 * v.count);
  memcpy(block, v.values, 4 * v.count);
  return GuestAddress(block);
}
}  // namespace

InstancePropsList* NewPropsList(PropValues flags, PropValues floats, PropValues ints,
                                u32 instance_flags) {
  InstancePropsList* list =
      static_cast<InstancePropsList*>(MemoryAllocate(sizeof(InstancePropsList)));
  // One byte per count: 2 flags, 3 floats and 1 int give 0x010302.
  list->header = (flags.count & 0xFF) | (floats.count & 0xFF) << 8 | (ints.count & 0xFF) << 16;
  list->instance_flags = instance_flags;
  list->flags = Copy(flags);
  list->flag_count = flags.count;
  list->floats = Copy(floats);
  list->float_count = floats.count;
  list->ints = Copy(ints);
  list->int_count = ints.count;
  list->table = qr::guest::kInstancePropsListMethods;
  return list;
}

InstancePropsHolderBase* NewHolder(u32 type, InstancePropsList* list) {
  return NewInstanceHolder(type, list);
}

}  // namespace qt
