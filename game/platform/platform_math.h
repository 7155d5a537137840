// The module's forwarders of the host maths imports, under the names the game's code calls.
#pragma once

#include "game/platform/module.h"

namespace Platform::Math {
// Writes sin a, cos a, sin b, cos b (angles in radians) to out[0..3].
void SinCos(f32 a, f32 b, f32* out);
// a / sqrt(|x|), or the largest float with a's sign when the root is 0.
f32 DivideBySquareRoot(f32 a, f32 x);
}  // namespace Platform::Math
