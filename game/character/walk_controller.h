// The playable character's walking: the WalkController's walk states (held still, standing,
// turning in place, walking, running, sidestepping, airborne, the pose-9 mode, a speed blend), the
// frame's forward, side and turn-rate requests they claim, and the walk events. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct WalkController;

// Requests the blend state: from speed `start` to `end` over `ticks` (0: untimed, held until the
// next-state choice allows).
void FUN_00160420_n32(WalkController* w, s32 ticks, f32 start, f32 end);
