// Recording fakes of the services the trajectory's steps call that are not built yet: the
// path-point link operations of a stuck body (floats as their bits) and the sight frame of frame
// mode 4 (the frame a test answers with qt::AnswerWith, else left as the caller made it).
#include "game/core/math/vector.h"
#include "game/libc/string.h"
#include "game/objects/attachment_ops.h"
#include "game/script/agent_frames.h"
#include "game/testkit/qtest.h"

void FUN_001968c0_n32(AttachmentNode* node, InstanceContext* owner, InstanceContext* other, f32 x,
                      f32 y) {
  qt::NeighbourCall("FUN_001968c0_n32", 0, node, owner, other, __builtin_bit_cast(u32, x),
                    __builtin_bit_cast(u32, y));
}
void FUN_00196958_n32(AttachmentNode* node, InstanceContext* owner, f32 x, f32 y) {
  qt::NeighbourCall("FUN_00196958_n32", 0, node, owner, __builtin_bit_cast(u32, x),
                    __builtin_bit_cast(u32, y));
}
void FUN_0022e2d0(InstanceContext* agent, InstanceContext* target, Matrix4x4* out) {
  qt::NeighbourCall("FUN_0022e2d0", 0, agent, target, out);
}
