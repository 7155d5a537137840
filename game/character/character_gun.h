// The playable character's gun counters (ammunition and a second count in the gun's word +8) that
// script commands add to, and the window since its last shot, on the gun's guest address (word +164
// of the character's PlayableCharacterContext, types 1 and 5). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Ammunition (bits 13-19 of the gun's word +8) = the sum when below 100 (compared unsigned), else
// 99; answers whether it was below 100.
u32 FUN_0015f010(u32 gun, u32 rounds);
// The second count (bits 9-12 of the gun's word +8) = the sum when below 10 (unsigned), else 9;
// answers whether it was below 10.
u32 FUN_0015efb8(u32 gun, u32 count);
// Spends `rounds` of ammunition: 1 and the rest when there were enough, else 0 and none left.
u32 FUN_0015ef58(u32 gun, u32 rounds);
// Whether at most `ticks` clock ticks (signed) have passed since the gun's last shot (its s32 +20),
// by the clock of the owner's instance.
bool WithinTicksOfMark(u32 gun, s32 ticks);
