// Services of the script system that are left out (listed as stand-ins; README, "does not do"):
// what they would compute is not known, so each leaves its caller's answer and says nothing.
#include "game/platform/pending.h"
#include "game/script/agent_frames.h"

// The frame of the target as the agent sees it: which rows, sign and up vector it takes are not
// known, so the caller's frame stays as it made it.
QR_PENDING_STAND_IN(FUN_0022e2d0);
void FUN_0022e2d0(InstanceContext*, InstanceContext*, Matrix4x4*) {}
