// The cutscene player's reset that a game reset makes (the player at guest VideoController).
// Game fiber only.
#pragma once

#include "game/platform/module.h"

// Stops and forgets what the cutscene player plays. Also known as `VideoController::Reset`.
void FUN_0029e5a0(u32 player);
