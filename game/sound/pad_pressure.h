// How hard a pad button is pressed (the game pad controller's service; not built yet). Game fiber
// only.
#pragma once

#include "game/platform/module.h"

// The pressure of `button` (0-23) of the pad record `pad`, 0 to 1. The pad must not be 0.
f32 GetButtonPressure(u32 pad, u32 button);
