/*
 * Sets up renderer objects on the game heap for module tests and publishes the shared ones through
 * guest globals. A controller comes first, since a renderer is made by it from a target
 * description; only a renderer asked for as main reaches the main-renderer global. Camera views
 * need neither: they join a placed context, its lens node and a render view.
 */
#include "game/testkit/render/render_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/render/render_target.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"

namespace qt {

GameRendererController* NewRendererController() {
  auto* c = static_cast<GameRendererController*>(MemoryAllocate(sizeof(GameRendererController)));
  GameRendererController::ConstructBase(c);
  // Written after ConstructBase, so this table is the one that stays, whatever the base set.
  c->table = qr::guest::kGameRendererControllerMethods;
  c->offset_x = c->offset_y = 0.0f;
  qr::guest::GameRendererController() = GuestAddress(c);
  return c;
}

Renderer* NewRenderer(GameRendererController* c, s32 x, s32 y, s32 w, s32 h, bool main) {
  RenderTargetDescription d;
  RenderTargetDescription::Construct(&d, c);
  d.origin_x = x;
  d.origin_y = y;
  d.width = w;
  d.height = h;
  d.screen_width = w;
  d.screen_height = h;
  Renderer* r = GameRendererController::MakeRenderer(c, &d);
  RenderTargetDescription::Destroy(&d, 2);
  // A null renderer goes back to the caller with the main-renderer global untouched.
  if (r != nullptr && main) {
    r->flags |= kRendererActive;
    qr::guest::MainRenderer() = GuestAddress(r);
  }
  return r;
}

KitCameraView NewCameraView(ChunkData* chunk, f32 x, f32 y, f32 z, s32 angle, f32 near_distance,
                            f32 far_distance) {
  KitCameraView v;
  v.view = RenderView::Construct(static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView))));
  v.camera = NewPlacedContext(chunk, x, y, z);
  AddNodeToContext(v.camera, &NewRecordingNode(kCameraLensClass)->base);
  v.lens = CameraLensOf(v.camera);
  v.lens->flags = 0;
  v.lens->angle = angle;
  v.lens->scale = 1.0f;
  v.lens->near_distance = near_distance;
  v.lens->far_distance = far_distance;
  // One guest pointer wide. The view reaches its camera through this word, so the word must live
  // as long as the view.
  v.holder = static_cast<InstanceContext**>(MemoryAllocate(4));
  *v.holder = v.camera;
  v.view->camera = v.holder;
  return v;
}

}  // namespace qt
