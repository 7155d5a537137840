// The HUD's picture banks as the loading code sees them: each bank's state word, its panels (the
// loading code's group items) and a panel's read of its picture from the loaded section; and a
// bank's release back to its empty picture.
#include "game/core/virtual_call.h"
#include "game/flow/hud_pictures.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/platform/ports.h"

namespace {
constexpr u32 kReleaseMaterialSlot = 32;  // class slot 4 of a panel
// The picture id a bank holds when it is empty.
constexpr u32 kEmptyPicture[kHudPictureBanks] = {1, 25, 12};
constexpr u32 kLoadedShift = 1, kIdMask = 0xFFu;
}  // namespace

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

void FUN_00170bd8(RendererRelatedInGameController* hud, u32 bank) {
  if (bank >= kHudPictureBanks) return;
  u32& word = hud->pictures[bank];
  if (((word >> kLoadedShift) & kIdMask) == kEmptyPicture[bank]) return;
  // The bank's panels: one HUD sprite for banks 0 and 1, the full-screen picture's tiles for 2.
  for (u32 n = 0; n < kHudGroupItems[bank]; ++n) {
    Sprite2D* panel = bank < 2 ? &hud->sprites[kHudBankPanelSprite[bank]] : &hud->tiles[n];
    CallClassTableAt<void>(panel, 12, kReleaseMaterialSlot);
  }
  word = (word & ~(kIdMask << kLoadedShift)) | (kEmptyPicture[bank] << kLoadedShift);
}

QR_RETAIL_PORT(0x00170BD8, FUN_00170bd8);
