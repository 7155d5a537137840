// Recording fakes of the game flow's services: the background work reports nothing left unless the
// test answers otherwise.
#include "game/flow/background_work.h"
#include "game/testkit/qtest.h"

s32 RunBackgroundWork(u32 argument) {
  return static_cast<s32>(qt::NeighbourCall("RunBackgroundWork", 0, argument));
}

#include "game/flow/frame_hooks.h"
void DebugFrameRendered() { qt::NeighbourCall("DebugFrameRendered", 0); }

#include "game/flow/game_controller.h"
// The progress marks as the game flow describes them, recorded with their arguments.
u32 FUN_0017a2c0(u32* progress) {
  qt::NeighbourCall("FUN_0017a2c0", 0, progress);
  if ((*progress & 0x100u) != 0) return 0;
  *progress |= 0x100u;
  return 1;
}
u32 FUN_0017a2e8(u32* progress, s32 kind) {
  qt::NeighbourCall("FUN_0017a2e8", 0, progress, kind);
  const u32 bit = 1u << (static_cast<u32>(kind) & 31u);
  if ((bit & 0xFFu) == 0 || (*progress & bit) != 0) return 0;
  *progress |= bit;
  return 1;
}
s32 FUN_0017a318(u32 keyword) {
  qt::NeighbourCall("FUN_0017a318", 0, keyword);
  return keyword - 648u <= 5u ? static_cast<s32>(keyword - 648u) : -1;
}
