#pragma once
// The rule by which mixed sound is limited to [-1, 1]: a value of magnitude above 1.0 (infinities
// included) becomes 1.0 with its own sign; NaN passes unchanged.

#include <cmath>

namespace orvo::sound {

inline float UnitClamped(float v) { return std::fabs(v) > 1.0f ? std::copysign(1.0f, v) : v; }

inline void StoreUnitClamped(float* out, float v) { *out = UnitClamped(v); }

}  // namespace orvo::sound
