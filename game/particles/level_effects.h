// The level's particle systems and decal pool, set up when the default resource set loads (the
// particles subsystem's services). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Room for `count` particle systems for the level.
void InitParticleSystemsForLevel(u32 count);
// Empties the decal pool.
void ResetLevelDecals(void* pool);
