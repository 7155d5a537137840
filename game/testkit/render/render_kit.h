// The module test kit's renderer set-up, through the rendering front's own operations: a renderer
// controller in G_GameRendererController (its base constructed, the game's class table) and the
// main renderer over a full-screen target, as the game's start-up makes them.
#pragma once

#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"

namespace qt {

// A 32-byte controller from the game heap, stored in G_GameRendererController.
GameRendererController* NewRendererController();
// A renderer over a target at (x, y) of w x h in a screen of the same size, made by the
// controller's MakeRenderer; marked active and stored in G_Renderer_ when `main`.
Renderer* NewRenderer(GameRendererController* controller, s32 x, s32 y, s32 w, s32 h, bool main);

}  // namespace qt
