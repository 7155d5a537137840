// What the loading code uses of the HUD (RendererRelatedInGameController): its three groups of HUD
// items whose data files are loaded on demand, each with a state word (bit 0 loading, bits 1-8
// the selection loaded, bits 9-16 the selection wanted), and the item operation that reads an
// item's data for the current selection. The HUD gives them their behaviour. Game fiber only.
#pragma once

#include "game/loading/stream.h"
#include "game/platform/module.h"

struct RendererRelatedInGameController;
struct HudItem;

inline constexpr u32 kHudGroups = 3;
inline constexpr u32 kHudGroupLoading = 1u << 0;
// Items by group: groups 0 and 1 have one each, group 2 eight.
inline constexpr u32 kHudGroupItems[kHudGroups] = {1, 1, 8};

// The state word of `group` (0 to 2), null when the HUD has none.
u32* HudGroupStateWord(RendererRelatedInGameController* hud, u32 group);
// Item `n` of `group` in the HUD's order, null when the HUD has none.
HudItem* HudGroupItem(RendererRelatedInGameController* hud, u32 group, u32 n);
// The item's operation 9: reads its data for the current selection from the stream; false when the
// stream did not hold the item's records whole (cut short, refused or no material for its id).
bool HudItemReadData(HudItem* item, Stream* stream);
