// The object node's activity countdown (the low byte of its sense word, +340), raised by knocks.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceNodeType0;

// Raises the countdown by 4, 3, 2 or 1 for a knock of squared size x above 6.4e-11, 1.6e-11,
// 4e-12 or 1e-12, only when the byte stays at most 255. Stand-in until the agents' senses land.
void FUN_0023de38_n32(InstanceNodeType0* node, f32 x);
