// Stand-ins of the attachment services not built yet (game/platform/pending.h).
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/pending.h"

// No path-point links yet: a stuck body's link stays as it is.
QR_PENDING_STAND_IN(FUN_001968c0_n32);
void FUN_001968c0_n32(AttachmentNode*, InstanceContext*, InstanceContext*, f32, f32) {
  QR_NOT_BUILT_YET(FUN_001968c0_n32);
}
QR_PENDING_STAND_IN(FUN_00196958_n32);
void FUN_00196958_n32(AttachmentNode*, InstanceContext*, f32, f32) { QR_NOT_BUILT_YET(FUN_00196958_n32); }
