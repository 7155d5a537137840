// The rendering front's frames as the loading code asks for them. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Starts a render frame and ends it empty (the game renderer controller's operations 10 and 14):
// the screen shows nothing of the chunks being unloaded.
void RenderEmptyFrame();
