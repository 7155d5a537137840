// A kit HUD for module tests of the HUD's loading hooks: three group state words and the ten HUD
// items of the three groups (1, 1 and 8), each item a word the fakes (game/testkit/fakes/hud.cpp)
// pass as the item.
#pragma once

#include "game/hud/hud_groups.h"
#include "game/platform/module.h"

namespace qt {

struct KitHud {
  u32 state[kHudGroups];
  u32 items[10];
};

inline u32 KitHudItemIndex(u32 group, u32 n) { return group == 0 ? 0 : group == 1 ? 1 : 2 + n; }

// A zeroed kit HUD on the game heap, as the HUD controller.
RendererRelatedInGameController* NewKitHud();
inline KitHud* KitHudOf(RendererRelatedInGameController* hud) { return reinterpret_cast<KitHud*>(hud); }

}  // namespace qt
