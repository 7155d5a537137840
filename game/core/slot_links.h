// The link-table markers of the game's slot pools (the renderer pool, the sound record pools): a
// slot's link entry is the next free slot, kFreeListEnd at the free list's end, or kSlotInUse.
#pragma once

#include "game/platform/module.h"

inline constexpr s16 kSlotInUse = -1;
inline constexpr s16 kFreeListEnd = -2;
