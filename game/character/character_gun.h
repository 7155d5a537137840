// The playable character's gun counters that the title's script commands add to (the playable
// character's services; the gun is word +164 of the record at PlayableCharacter). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Ammunition (bits 13-19 of the gun's word +8) = the sum when below 100 (unsigned), else 99;
// answers whether it was below 100.
u32 FUN_0015f010(u32 gun, u32 rounds);
// The second count (bits 9-12 of the gun's word +8) = the sum when below 10 (unsigned), else 9.
void FUN_0015efb8(u32 gun, u32 count);
// Whether at most `ticks` clock ticks (signed) have passed since the gun part's last shot (its s32
// +20), by the clock of the part's instance.
bool WithinTicksOfMark(u32 gun, s32 ticks);
