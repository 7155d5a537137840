// Recording fakes of the game flow's services: the background work reports nothing left unless the
// test answers otherwise.
#include "game/flow/background_work.h"
#include "game/testkit/qtest.h"

s32 RunBackgroundWork(u32 argument) {
  return static_cast<s32>(qt::NeighbourCall("RunBackgroundWork", 0, argument));
}

#include "game/flow/frame_hooks.h"
void DebugFrameRendered() { qt::NeighbourCall("DebugFrameRendered", 0); }
