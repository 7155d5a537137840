#include "game/camera/camera_shake.h"

#include "game/platform/float.h"

u32 RumbleLevel(f32 strength) {
  const s32 level = FloatToInt(strength * 1024.0f);
  return level < 20 ? 20u : level > 255 ? 255u : static_cast<u32>(level);
}
