// Float rules of game-module code. Every float-to-integer conversion goes through these helpers: a
// bare cast is not allowed (the module's own conversion instruction traps on NaN and overflow).
#pragma once

#include "game/platform/module.h"

// The console's conversion: truncation toward zero; NaN and values outside the s32 range give
// -2^31.
inline s32 FloatToInt(f32 value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<s32>(value);  // in range: the one cast allowed
}
