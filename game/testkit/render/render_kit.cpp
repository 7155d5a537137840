#include "game/testkit/render/render_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/render/render_target.h"

namespace qt {

GameRendererController* NewRendererController() {
  auto* c = static_cast<GameRendererController*>(MemoryAllocate(sizeof(GameRendererController)));
  GameRendererController::ConstructBase(c);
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
  if (r != nullptr && main) {
    r->flags |= kRendererActive;
    qr::guest::MainRenderer() = GuestAddress(r);
  }
  return r;
}

}  // namespace qt
