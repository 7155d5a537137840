// The HUD's picture slots as the game flow loads and releases them (bank 0 to 2: bit 0 loading,
// bits 1-8 the picture loaded, bits 9-16 the picture wanted). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RendererRelatedInGameController;

// The bank's picture released; its loaded id becomes the bank's empty id.
// Also known as `RendererRelatedInGameController::ReleasePicture`.
void FUN_00170bd8(RendererRelatedInGameController* hud, u32 bank);
// The bank's wanted picture loaded (at once when `now`).
// Also known as `RendererRelatedInGameController::LoadPicture`.
void FUN_00170d30(RendererRelatedInGameController* hud, u32 bank, u32 now);
