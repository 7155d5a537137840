/*
 * Passes two maths calls straight to the host's imports.
 */
#include "game/platform/platform_math.h"

#include "game/platform/math_imports.h"

namespace Platform::Math {
// The import takes the output's guest address first, before the angles.
void SinCos(f32 a, f32 b, f32* out) { orve_math_sin_cos(GuestAddress(out), a, b); }
f32 DivideBySquareRoot(f32 a, f32 x) { return orve_math_divide_by_square_root(a, x); }
}  // namespace Platform::Math
