// How many items a spawn hands out between two bounds. Game fiber only.
#pragma once

#include "game/platform/module.h"

// `low` when `high` - `low` is below 2, else low + a C-library random value modulo (high - low):
// `high` itself is never reached. The first argument is not read.
s32 GetInstanceAmountSpawn(u32 ignored, s32 low, s32 high);
