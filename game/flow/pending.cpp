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

#include "game/flow/game_controller.h"
// No progress is kept yet: nothing is marked, no keyword names a gem.
QR_PENDING_STAND_IN(FUN_0017a2c0);
u32 FUN_0017a2c0(u32*) {
  QR_NOT_BUILT_YET(FUN_0017a2c0);
  return 0;
}
QR_PENDING_STAND_IN(FUN_0017a2e8);
u32 FUN_0017a2e8(u32*, s32) {
  QR_NOT_BUILT_YET(FUN_0017a2e8);
  return 0;
}
QR_PENDING_STAND_IN(FUN_0017a318);
s32 FUN_0017a318(u32) {
  QR_NOT_BUILT_YET(FUN_0017a318);
  return -1;
}
