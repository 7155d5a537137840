// The game sound's per-frame update, which the render step runs while no movie plays. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

struct TimeClock;

void UpdateSound(bool paused, TimeClock* clock);
