// The game flow's per-frame background work (stream service upkeep, queued node and context
// deletion within its time budget), as the loading code drives it while it unloads everything.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

// One pass of the background work; nonzero while deferred work remains.
s32 RunBackgroundWork(u32 argument);
