// The resource set's hook that registers the title's pickup and projectile code models into their
// slot tables after a code section has loaded. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameResourcesPrototype;

// Registers the set's code models of ids 0 to 199 into the title's slot tables: kind 18 into the
// projectile table, kind 17 into the pickup table, other kinds skipped; with `clear_first` both
// tables are emptied first.
void RegisterTitleCodeModels(GameResourcesPrototype* resources, u32 clear_first);
