// Recording fakes of the HUD's unbuilt services: the pickup effect and the lives count are
// recorded with their arguments.
#include "game/testkit/qtest.h"

#include "game/hud/hud_notices.h"
void FUN_0016ce38(RendererRelatedInGameController* hud, u32 code) {
  qt::NeighbourCall("FUN_0016ce38", 0, hud, code);
}
void FUN_00171138(RendererRelatedInGameController* hud, s32 n, u32 flag) {
  qt::NeighbourCall("FUN_00171138", 0, hud, n, flag);
}
