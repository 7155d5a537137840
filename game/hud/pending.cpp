// Stand-ins of the HUD's services until the HUD is built (game/platform/pending.h): a HUD without
// groups, so a group's data file that arrives is read by no item.
#include "game/hud/hud_groups.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(HudGroupStateWord);
u32* HudGroupStateWord(RendererRelatedInGameController*, u32) {
  QR_NOT_BUILT_YET(HudGroupStateWord);
  return nullptr;
}

QR_PENDING_STAND_IN(HudGroupItem);
HudItem* HudGroupItem(RendererRelatedInGameController*, u32, u32) {
  QR_NOT_BUILT_YET(HudGroupItem);
  return nullptr;
}

QR_PENDING_STAND_IN(HudItemReadData);
void HudItemReadData(HudItem*, Stream*) { QR_NOT_BUILT_YET(HudItemReadData); }


#include "game/hud/hud_notices.h"
QR_PENDING_STAND_IN(FUN_0016ce38);
void FUN_0016ce38(RendererRelatedInGameController*, u32) { QR_NOT_BUILT_YET(FUN_0016ce38); }
QR_PENDING_STAND_IN(FUN_00171138);
void FUN_00171138(RendererRelatedInGameController*, s32, u32) { QR_NOT_BUILT_YET(FUN_00171138); }
