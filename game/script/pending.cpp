// Stand-ins of the script system's services not built yet (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/script/agent_frames.h"

// No sight frames yet: the caller's frame stays as it made it.
QR_PENDING_STAND_IN(FUN_0022e2d0);
void FUN_0022e2d0(InstanceContext*, InstanceContext*, Matrix4x4*) { QR_NOT_BUILT_YET(FUN_0022e2d0); }
