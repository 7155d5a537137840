// The barrel block's target: search, keep and drop (a gun's barrels and the sub-state part's block
// choose one target ahead of the character). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct BarrelBlock;
struct InstanceContext;
struct TimeClock;

// Searches the block's volume ahead of the character, scores the candidates and changes the target
// only after it has gone unconfirmed for 0.25 s; then the block's marker upkeep.
void FUN_0015d1c0(BarrelBlock* block, TimeClock* clock, InstanceContext* character,
                  InstanceContext* hand_tool);
// Confirms the current target while it still qualifies; then the marker upkeep.
void FUN_00161c98(BarrelBlock* block, TimeClock* clock, InstanceContext* character,
                  InstanceContext* hand_tool);
// Drops the target and hides the marker (clears its context's shown bit 0x400).
void FUN_0015d8a8(BarrelBlock* block);
// Candidate order: by score, ascending.
s32 func_00161C28(const void* a, const void* b);
