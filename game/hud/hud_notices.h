// The HUD's shows that the title's script commands ask for (the HUD's services). Game fiber only.
#pragma once

#include "game/hud/widget_controller.h"
#include "game/platform/module.h"

struct RendererRelatedInGameController;

// FUN_0025a378 and FUN_0025a418 are WidgetController::Show and WidgetController::Hide
// (game/hud/widget_controller.h) on the HUD record, which begins with its widget controller: the
// groups of `groups` appear (or disappear) over `duration` ticks, then stay `stay` ticks.
inline void FUN_0025a378(RendererRelatedInGameController* hud, u64 groups, u32 duration, u32 stay) {
  WidgetController::Show(reinterpret_cast<WidgetController*>(hud), groups, static_cast<s32>(duration),
                         static_cast<s32>(stay));
}
inline void FUN_0025a418(RendererRelatedInGameController* hud, u64 groups, u32 duration, u32 stay) {
  WidgetController::Hide(reinterpret_cast<WidgetController*>(hud), groups, static_cast<s32>(duration),
                         static_cast<s32>(stay));
}
// A notice by code: 38, the collectible notice (it reads GameController +2288 and +2290).
void FUN_0016ce38(RendererRelatedInGameController* hud, u32 code);
// Lives = clamp(lives + n, 0, 100), then the lives counter is shown (the commands pass flag 0).
void FUN_00171138(RendererRelatedInGameController* hud, s32 n, u32 flag);
