// The game's three random generators: the C library's (seed in its state record), a masked
// minimal-standard generator (caller's seed word or the global one) and a 64-bit LCG giving floats.
#pragma once

#include "game/platform/module.h"

s32 GetRand();
s32 FUN_0018c788();
u32 GetRandom(s32 n);
s32 GetRandRange(s32 a, s32 b);
f32 GetRandFloat();
f32 FUN_0018c910(f32 x);
f32 FUN_0018c950(f32 a, f32 b);
f32 FUN_0018c880();
f32 GetRandFloat_(f32 x);
f32 FUN_0018c9a0(f32 a, f32 b);
s32 FUN_002c6b58(s32* seed);
f32 RandomFloat01(u64* seed);
