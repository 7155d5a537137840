// Stand-ins of the game flow's services until game flow is built (game/platform/pending.h).
#include "game/flow/background_work.h"
#include "game/platform/pending.h"

// Nothing is deferred yet: nothing remains.
QR_PENDING_STAND_IN(RunBackgroundWork);
s32 RunBackgroundWork(u32) {
  QR_NOT_BUILT_YET(RunBackgroundWork);
  return 0;
}

#include "game/flow/frame_hooks.h"
// No debug hook yet.
QR_PENDING_STAND_IN(DebugFrameRendered);
void DebugFrameRendered() { QR_NOT_BUILT_YET(DebugFrameRendered); }
