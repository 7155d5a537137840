// The global instance lists that a game reset refreshes. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Refreshes the global instance lists after a reset: the homeless contexts are flushed (restarted,
// each back in its chunk when its nodes put it there; game/instances/context_lists.h)
// (FUN_00199720).
void UpdateGlobalInstances();
