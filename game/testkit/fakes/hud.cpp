// Recording fakes of the HUD's services: a kit HUD whose three group state words and items a test
// sets up (qt::KitHud); an item's read is recorded as "HudItemReadData" (item, stream, the byte at
// the stream's position), and the item reads four bytes, as an item that takes its data would.
#include "game/hud/hud_groups.h"
#include "game/testkit/loading/hud_kit.h"
#include "game/testkit/qtest.h"

u32* HudGroupStateWord(RendererRelatedInGameController* hud, u32 group) {
  qt::NeighbourCall("HudGroupStateWord", 0, hud, group);
  auto* kit = reinterpret_cast<qt::KitHud*>(hud);
  return group < kHudGroups ? &kit->state[group] : nullptr;
}

HudItem* HudGroupItem(RendererRelatedInGameController* hud, u32 group, u32 n) {
  auto* kit = reinterpret_cast<qt::KitHud*>(hud);
  if (group >= kHudGroups || n >= kHudGroupItems[group]) return nullptr;
  return reinterpret_cast<HudItem*>(&kit->items[qt::KitHudItemIndex(group, n)]);
}

void HudItemReadData(HudItem* item, Stream* stream) {
  u32 word = 0;
  StreamReadUInt(stream, &word);
  qt::NeighbourCall("HudItemReadData", 0, item, stream, word);
}


#include "game/hud/hud_notices.h"
void FUN_0016ce38(RendererRelatedInGameController* hud, u32 code) {
  qt::NeighbourCall("FUN_0016ce38", 0, hud, code);
}
void FUN_00171138(RendererRelatedInGameController* hud, s32 n, u32 flag) {
  qt::NeighbourCall("FUN_00171138", 0, hud, n, flag);
}
