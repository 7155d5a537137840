// The module test kit's renderer set-up, through the rendering front's own operations: a renderer
// controller in G_GameRendererController (its base constructed, the game's class table) and the
// main renderer over a full-screen target, as the game's start-up makes them.
#pragma once

#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"

struct ChunkData;
struct InstanceContext;

namespace qt {

// A 32-byte controller from the game heap, stored in G_GameRendererController.
GameRendererController* NewRendererController();
// A renderer over a target at (x, y) of w x h in a screen of the same size, made by the
// controller's MakeRenderer; marked active and stored in G_Renderer_ when `main`.
Renderer* NewRenderer(GameRendererController* controller, s32 x, s32 y, s32 w, s32 h, bool main);

// A render view (constructed on the game heap) of a camera standing at (x, y, z) in `chunk`, its
// lens node made with the angle, near and far distances given, scale 1 and flags 0; the view's
// camera reference is a word of the heap holding the camera.
struct KitCameraView {
  RenderView* view;
  InstanceContext* camera;
  InstanceContext** holder;
  CameraLens* lens;
};
KitCameraView NewCameraView(ChunkData* chunk, f32 x, f32 y, f32 z, s32 angle, f32 near_distance,
                            f32 far_distance);

}  // namespace qt
