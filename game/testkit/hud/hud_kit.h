// The module test kit's HUD: the product's HUD record built on the game heap with the HUD module's
// statics, over a zeroed progress record, for tests of the HUD and of what shows its screens.
#pragma once

#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/hud/widget_kit.h"

namespace qt {

struct KitHud {
  RendererRelatedInGameController* hud;
  u32* progress;  // 164 bytes: counters, state, ... (GameProgress)
};

// The statics once, then a HUD built over a new progress record.
inline KitHud NewHud() {
  UseClockConstants();
  static bool statics = false;
  if (!statics) FUN_00178890(1, 0xFFFF);
  statics = true;
  auto* progress = static_cast<u32*>(ZeroedBlock(164));
  auto* hud = static_cast<RendererRelatedInGameController*>(ZeroedBlock(sizeof(RendererRelatedInGameController)));
  RendererRelatedInGameController::Construct(hud, 0, GuestAddress(progress));
  return KitHud{hud, progress};
}

// The widgets of group `g`'s chain, head first (at most `most`).
inline u32 GroupChain(RendererRelatedInGameController* hud, u32 g, u32* out, u32 most) {
  u32 n = 0;
  for (u32 w = hud->controller.heads[g]; w != 0 && n < most; w = GuestPointer<Widget>(w)->next) out[n++] = w;
  return n;
}

}  // namespace qt
