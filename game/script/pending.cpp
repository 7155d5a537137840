// Stand-ins of the script system's services not built yet (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/script/agent_frames.h"

// No sight frames yet: the caller's frame stays as it made it.
QR_PENDING_STAND_IN(FUN_0022e2d0);
void FUN_0022e2d0(InstanceContext*, InstanceContext*, Matrix4x4*) { QR_NOT_BUILT_YET(FUN_0022e2d0); }

#include "game/script/model_animation.h"
// No model animations started yet: the model keeps what it plays.
QR_PENDING_STAND_IN(FUN_002124c0_n32);
void FUN_002124c0_n32(GameNode*, u32, u32, f32) { QR_NOT_BUILT_YET(FUN_002124c0_n32); }
