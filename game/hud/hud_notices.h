// The HUD's shows that the title's script commands ask for (the HUD's services). Game fiber only.
#pragma once

#include "game/hud/hud_record.h"
#include "game/hud/widget_controller.h"
#include "game/platform/module.h"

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
// FUN_0016ce38 is RendererRelatedInGameController::PlayPickupEffect and FUN_00171138
// RendererRelatedInGameController::AddLives (game/hud/hud_record.h).
