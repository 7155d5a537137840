// Packed colours (red bits 0-7, green 8-15, blue 16-23, alpha 24-31; 1.0 is 192 for red, green and
// blue and 128 for alpha; every channel truncated and kept modulo 256) and the chunk wave. The
// pure-virtual target is game/platform/vt_thunks.cpp's AbstractMethodCallException.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkWaveSample {
  f32 x;
  u32 unused0;
  f32 z;
  u32 unused1;
};

struct ChunkWave {
  f32 phase;      // seconds
  f32 tilt_cos;
  f32 tilt_sin;
  u32 unused;
  ChunkWaveSample samples[16];
};
static_assert(offsetof(ChunkWave, samples) == 16);
static_assert(sizeof(ChunkWave) == 272);

void ColourSet(u32* dst, f32 red, f32 green, f32 blue, f32 alpha);
void ColourScale(u32* colour, f32 factor);
void ColourTint(u32* colour, u32 other);
void ColourLerp(u32* dst, u32 a, u32 b, f32 t);
// A chunk's wind (ChunkData +472) advanced by the owner's first
// clock (the clock controller's, at +8).
void UpdateChunkWind(ChunkWave* wave, const void* owner);
void DestroyChunkWind(ChunkWave* wave, u32 flags);
