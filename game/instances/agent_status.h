// The status service of an object node's agent record (word +24 of the node) that the title's
// script commands call (the game nodes and instances' services). Game fiber only.
#pragma once

#include "game/platform/module.h"

// When the status flags lack bit 10 (invincible): sets it, with a duration of 8 seconds (kind 1)
// or 2 seconds (kind 0); nothing when it is already set.
void FUN_0013f9a0(u32 agent, u32 kind);
