// Stand-ins of the HUD's services until the HUD is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/hud/hud_notices.h"
QR_PENDING_STAND_IN(FUN_0016ce38);
void FUN_0016ce38(RendererRelatedInGameController*, u32) { QR_NOT_BUILT_YET(FUN_0016ce38); }
QR_PENDING_STAND_IN(FUN_00171138);
void FUN_00171138(RendererRelatedInGameController*, s32, u32) { QR_NOT_BUILT_YET(FUN_00171138); }
