// The rendering front's frames as the loading code asks for them. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Starts a frame on the main renderer's target without clearing and ends it empty through the
// renderer controller's operations 10 (EndScene, false) and 14 (PresentFrameUnlessHeld, false): the
// screen shows nothing of the chunks being unloaded. Nothing without a renderer controller.
// Defined with the controller (renderer_controller.cpp).
void RenderEmptyFrame();
