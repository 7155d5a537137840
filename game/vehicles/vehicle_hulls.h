// What the playable character's parts use of the rides' hull code. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BarrelBlock;

// Builds a barrel block's volume hull (+240) from its three dimensions (+32, +36, +40): twelve
// corners and ten quads, in the first (`form` 1) or the second (0) form.
void FUN_0015cd88(BarrelBlock* block, u32 form);
