// The status service of an object node's agent record (word +24 of the node) that the title's
// script commands call (the game nodes and instances' services). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Starts the agent's invincibility: when its status flags (word +16 of the flag record at agent
// +16) lack bit 10, sets it, sets bits 4-7 of agent word +112 to 1 and stores at agent +120 a
// duration of 8 seconds (kind 1) or 2 seconds (kind 0) in clock ticks (other kinds: no duration);
// nothing when bit 10 is already set, or for a null agent or one without a flag record.
void FUN_0013f9a0(u32 agent, u32 kind);
