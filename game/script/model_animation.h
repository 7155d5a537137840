// Starting an animation on an agent's model, as the character's resets ask for it. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

// Starts animation `animation` on the agent's model node (class 1) with `flag`, blending over
// `blend_seconds`. Stand-in (game/script/pending.cpp): nothing starts.
void FUN_002124c0_n32(GameNode* model_node, u32 animation, u32 flag, f32 blend_seconds);
