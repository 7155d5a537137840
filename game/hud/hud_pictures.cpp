// The HUD's picture banks as the loading code sees them: each bank's state word, its panels (the
// loading code's group items) and a panel's read of its picture from the loaded section.
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"

static_assert(kHudGroups == kHudPictureBanks);

u32* HudGroupStateWord(RendererRelatedInGameController* hud, u32 group) {
  return hud != nullptr && group < kHudPictureBanks ? &hud->pictures[group] : nullptr;
}

HudItem* HudGroupItem(RendererRelatedInGameController* hud, u32 group, u32 n) {
  if (hud == nullptr || group >= kHudPictureBanks || n >= kHudGroupItems[group]) return nullptr;
  Sprite2D* panel = group < 2 ? &hud->sprites[kHudBankPanelSprite[group]] : &hud->tiles[n];
  return reinterpret_cast<HudItem*>(panel);
}

// A panel reads itself (its texture and material ids and records) from the stream, as a sprite
// reads itself: the reading of the 2D layer's drawables.
void HudItemReadData(HudItem* item, Stream* stream) {
  Drawable2D::ReadMaterialFromStream(reinterpret_cast<Drawable2D*>(item), stream);
}
