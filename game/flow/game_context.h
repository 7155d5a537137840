// The game context's services that other code calls (the title's context, built with the game
// flow's entry). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Tells the context that the current language changed (its texts and pictures follow).
// Also known as `GameContext::LanguageChanged`.
void FUN_001004c8(u32 context, u32 language);
