// Services of the attachments that are left out (listed as stand-ins; README, "does not do"): what
// they would compute is not known, so each does nothing and says nothing.
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/pending.h"

// The path-point link's retarget and offset: how the owner's link is found and what the refresh
// computes are not known, so a stuck body's link stays as it is.
QR_PENDING_STAND_IN(FUN_001968c0_n32);
void FUN_001968c0_n32(AttachmentNode*, InstanceContext*, InstanceContext*, f32, f32) {}
QR_PENDING_STAND_IN(FUN_00196958_n32);
void FUN_00196958_n32(AttachmentNode*, InstanceContext*, f32, f32) {}
