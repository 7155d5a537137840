// The texture animation of a material pass: a 64-byte record per animating pass, read with the
// material and stepped with the frame; the graphics front reads the six values it leaves. Its
// keyframes come from disc or mods: a record without frames, rate or rows for its frames keeps no
// block and stays still. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/animation_data.h"
#include "game/platform/module.h"

struct Stream;

inline constexpr u32 kMaterialAnimationRunning = 1u << 21;

struct MaterialAnimation {
  u32 descriptor;  // bits 0-15 frames, 16-20 fps, 21 running
  AnimationDataInformation keys;
  u32 data;     // its AnimationData cursor (game heap), 0 none
  s32 start;    // tick the current pass started
  s32 last;     // tick of the last step
  s32 length;   // ticks of one pass
  s32 elapsed;  // ticks into the pass
  f32 fraction;
  f32 u_offset;  // channels 0-5
  f32 v_offset;
  f32 red;
  f32 green;
  f32 blue;
  f32 alpha;
};
static_assert(offsetof(MaterialAnimation, data) == 16);
static_assert(offsetof(MaterialAnimation, fraction) == 36);
static_assert(offsetof(MaterialAnimation, u_offset) == 40);
static_assert(offsetof(MaterialAnimation, alpha) == 60);
static_assert(sizeof(MaterialAnimation) == 64);

// Clears a fresh record (descriptor bits 21-31 kept); answers it.
MaterialAnimation* ClearMaterialAnimation(MaterialAnimation* animation);
// Reads the descriptor and the keyframes and makes the cursor; the pass length follows.
void ReadMaterialAnimation(MaterialAnimation* animation, Stream* stream);
void DestroyMaterialAnimation(MaterialAnimation* animation, u32 flags);
// Advances the animation by `seconds`: its six values follow.
void StepMaterialAnimation(MaterialAnimation* animation, f32 seconds);
// Advances to tick `*now` and evaluates the six values.
void AnimateShader(MaterialAnimation* animation, const s32* now);
// Clears its running bit, so that the next step starts a pass at tick 0; answers it.
MaterialAnimation* RestartMaterialAnimation(MaterialAnimation* animation);
bool SameMaterialAnimation(const MaterialAnimation* a, const MaterialAnimation* b);
