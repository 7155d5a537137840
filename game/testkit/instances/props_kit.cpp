#include "game/testkit/instances/props_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

namespace qt {

namespace {
u32 Copy(PropValues v) {
  if (v.count == 0) return 0;
  void* block = MemoryAllocate(4 * v.count);
  memcpy(block, v.values, 4 * v.count);
  return GuestAddress(block);
}
}  // namespace

InstancePropsList* NewPropsList(PropValues flags, PropValues floats, PropValues ints, u32 instance_flags) {
  InstancePropsList* list = static_cast<InstancePropsList*>(MemoryAllocate(sizeof(InstancePropsList)));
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
  void* room = MemoryAllocate(HolderShapeOf(type).size);
  switch (type) {
    case 0: return InitHolderType0(static_cast<InstancePropsHolderPlayableCharacter*>(room), list);
    case 1: return InitHolderType1(static_cast<InstancePropsHolderType1*>(room), list);
    case 2: return InitHolderType2(static_cast<InstancePropsHolderType2*>(room), list);
    case 3: return InitHolderType3(static_cast<InstancePropsHolderType3*>(room), list);
    case 4: return InitHolderType4(static_cast<InstancePropsHolderType4*>(room), list);
    case 5: return InitHolderType5(static_cast<InstancePropsHolderType5*>(room), list);
    case 6: return InitHolderType6(static_cast<InstancePropsHolderType6*>(room), list);
    case 7: return InitHolderType7(static_cast<InstancePropsHolderType7*>(room), list);
    default: return InitHolderType8(static_cast<InstancePropsHolderType8*>(room), list);
  }
}

}  // namespace qt
