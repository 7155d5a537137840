// Resetting a game in place and warping to a named chunk. Warp names come from mods: a name is a
// chunk's name only (no folder separators, no longer than a save keeps). Game fiber only.
#pragma once

#include "game/platform/module.h"

// The chunks' clocks stopped, a pause requested, the clock speeds, the progress (by `kind`, as
// GameProgress::Reset), the HUD, the chunks' instances, the cutscene player, the sounds, the decals
// and particles, the deferred work and the chunks' persistent flags reset. Also known as
// `GameController::ResetGame` and `FUN_00172fc8`.
void GameController_ResetGame(u8* controller, u32 kind);
// Requests LoadingLevel entering chunk `name` (enter kind 2) with main character `type`, a new game
// from the title or the main menu; 0 (nothing changed) for an empty or unusable name or while a
// level loads. Also known as `GameController::WarpToChunk`.
u32 WarpToChunk(u8* controller, const char* name, u32 type);
