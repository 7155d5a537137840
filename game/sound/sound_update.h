// The game sound's per-frame update, which the render step runs while no movie plays. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

struct TimeClock;

// Answers 0, or what the data image's pending music request gave.
s32 UpdateSound(bool paused, const TimeClock* clock);
