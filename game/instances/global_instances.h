// The global instance lists that a game reset refreshes. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Refreshes the global instance lists after a reset. Also known as `UpdateGlobalInstances`.
void FUN_00199720();
