// The HUD's reset that a game reset makes (the game controller's HUD pictures and time display).
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RendererRelatedInGameController;

// The three flat materials of the HUD's picture panels and its time display put back.
// Also known as `RendererRelatedInGameController::Reset`.
void FUN_00179f80(RendererRelatedInGameController* hud);
