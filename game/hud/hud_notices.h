// The HUD's shows that the title's script commands ask for (the HUD's services). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RendererRelatedInGameController;

// WidgetController::Show: starts the show of each element group of `groups` not already shown,
// with its two times in ticks.
void FUN_0025a378(RendererRelatedInGameController* hud, u64 groups, u32 ticks_a, u32 ticks_b);
// WidgetController::Hide: starts the hide of each element group of `groups` (all ones: every
// group) over `ticks`.
void FUN_0025a418(RendererRelatedInGameController* hud, u64 groups, u32 ticks, u32 word);
// A notice by code: 38, the collectible notice (it reads GameController +2288 and +2290).
void FUN_0016ce38(RendererRelatedInGameController* hud, u32 code);
// Lives = clamp(lives + n, 0, 100), then the lives counter is shown (the commands pass flag 0).
void FUN_00171138(RendererRelatedInGameController* hud, s32 n, u32 flag);
