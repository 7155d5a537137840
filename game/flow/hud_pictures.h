// The HUD's picture slots as the game flow loads and releases them (bank 0 to 2: bit 0 loading,
// bits 1-8 the picture loaded, bits 9-16 the picture wanted). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RendererRelatedInGameController;

// The bank's picture released; its loaded id becomes the bank's empty id.
// Also known as `RendererRelatedInGameController::ReleasePicture`.
void FUN_00170bd8(RendererRelatedInGameController* hud, u32 bank);
// The bank's wanted picture, when it is not the one loaded: the bank released, the picture's file
// (its path from the data image's folder and name texts and the language folder) queued on reader
// storage 1 with the bank's loading bit set, and loaded at once when `now`. A picture past its bank's
// names stands loaded with nothing shown; one whose path cannot be read stays loading, as a file
// the disc lacks does; without a storage or heap room the bank is left empty to try again.
// Also known as `RendererRelatedInGameController::LoadPicture`.
void FUN_00170d30(RendererRelatedInGameController* hud, u32 bank, u32 now);
