// The limb push-out: points on a playable character's skeleton that reach into walls or objects
// its hull does not touch push the character back out, smoothed over the steps, before the step
// moves it. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct PlayableCharacterContext;

// Probes the limbs (unless the character is pad-controlled), gathers their pushes into the body's
// +64, smooths them into its +80 and writes to `out` the move (four floats) with the smoothed push
// over `dt` seconds added across: the part of the move against the push is removed, and the
// vertical part is never changed. Touched objects hear of the contact (operation 19); the last one
// is kept at +664.
void FUN_00138b00_n32(PlayableCharacterContext* agent, const Vector4* move, Vector4* out, f32 dt);
