// The camera's shake and the pads' rumble that scripts and effects ask for. `camera` is a camera
// holder record (the game camera's at GameCameraHolder). Game fiber only.
#pragma once

#include "game/core/math/vector.h"

// A shake of the camera and a pad rumble from `point`: strength / (squared distance to the camera
// x falloff + 1).
void ShakeFromPoint(u32 camera, const Vector4* point, f32 strength, f32 falloff);
// The same weighted by the direction from the camera.
void ShakeFromPointDirected(u32 camera, const Vector4* point, f32 first, f32 second, f32 third,
                            f32 falloff);
// A 0.4 s pad rumble at RumbleLevel (strength), sent as level x 128 + 33.
void RumblePads(f32 strength);
// The pad rumble level of a shake or rumble strength: strength x 1024 truncated toward zero, held
// to 20..255 (NaN and out of range give 20).
u32 RumbleLevel(f32 strength);
