// Recording fakes of the path-point link operations a stuck body calls (the floats as their bits).
#include "game/objects/attachment_ops.h"
#include "game/testkit/qtest.h"

void FUN_001968c0_n32(AttachmentNode* node, InstanceContext* owner, InstanceContext* other, f32 x, f32 y) {
  qt::NeighbourCall("FUN_001968c0_n32", 0, node, owner, other, __builtin_bit_cast(u32, x), __builtin_bit_cast(u32, y));
}
void FUN_00196958_n32(AttachmentNode* node, InstanceContext* owner, f32 x, f32 y) {
  qt::NeighbourCall("FUN_00196958_n32", 0, node, owner, __builtin_bit_cast(u32, x), __builtin_bit_cast(u32, y));
}
