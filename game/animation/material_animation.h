// The texture animation of a material pass (the animation code's service): a 64-byte record per
// animating pass, read with the material and stepped with the frame; the graphics front reads the
// offsets and colour it leaves. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct Stream;

struct MaterialAnimation {
  u8 data0[16];
  u32 data;  // the animation's data block (game heap), 0 none
  u8 data20[20];
  f32 u_offset;
  f32 v_offset;
  f32 red;  // the colour, 1.0 full
  f32 green;
  f32 blue;
  f32 alpha;
};
static_assert(offsetof(MaterialAnimation, data) == 16);
static_assert(offsetof(MaterialAnimation, u_offset) == 40);
static_assert(offsetof(MaterialAnimation, alpha) == 60);
static_assert(sizeof(MaterialAnimation) == 64);

// Clears a fresh record.
void ClearMaterialAnimation(MaterialAnimation* animation);
// Reads the animation's data (keeping its block at +16) and its state from the stream.
void ReadMaterialAnimation(MaterialAnimation* animation, Stream* stream);
// Advances the animation by `seconds`: its offsets and colour follow.
void StepMaterialAnimation(MaterialAnimation* animation, f32 seconds);
// Clears its running bit, so that it starts again.
void RestartMaterialAnimation(MaterialAnimation* animation);
