/*
 * Turns two bounds into the start and width GetRandRange takes.
 */
#include "game/flow/spawn_amount.h"

#include "game/core/math/random.h"

s32 GetInstanceAmountSpawn(u32, s32 low, s32 high) { return GetRandRange(low, high - low); }
