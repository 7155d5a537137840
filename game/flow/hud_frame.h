// The HUD's frame as the flow steps it: the menu pulse, the fruit counter rolled up one fruit at a
// time, the counters and pickups, the widgets and the text line; and the screen models whose
// deletion waits one frame. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct RendererRelatedInGameController;
struct TimeClock;

// Empties both lists of screen models put off (the counters 0), as InitFreedMemory does.
void ClearFreedMemory();
// Deletes the screen models put off by the frame before, then the pending ones wait for the next
// call. Also known as `FUN_0015bc30`.
void ReleaseFreedMemory();
