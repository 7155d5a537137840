// The controller's small services of its HUD: which menu stands shown.
#include "game/flow/flow_states.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/menu_widget.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/platform/ports.h"

namespace {
// The HUD's menus in the order they are asked.
constexpr u32 kMenus[] = {7124, 14096, 7444, 13112, 13284, 13456, 13628, 6804, 7804, 7976, 8296, 9356, 10012, 10332, 10800};
}  // namespace

MenuWidget* ShownMenu(RendererRelatedInGameController* hud) {
  for (u32 offset : kMenus) {
    auto* menu = HudWidget<MenuWidget>(hud, offset);
    if (WidgetEnteredState(reinterpret_cast<const Widget*>(menu)) == widget_state::kShown) return menu;
  }
  return nullptr;
}

bool AtExitPage(const MenuWidget* menu) {
  return menu != nullptr && (menu->flags & kMenuWidgetPollsExit) != 0 && menu->page == qr::guest::kMenuExitPage;
}

QR_RETAIL_PORT(0x001715A0, ShownMenu);

// The controller's frame hooks: the HUD's frame brackets and the renderer's view.
void ControllerBeginFrame(u8* controller) {
  WidgetController::BeginFrame(reinterpret_cast<WidgetController*>(ControllerHud(controller)));
}
void ControllerEndFrame(u8* controller) {
  WidgetController::EndFrame(reinterpret_cast<WidgetController*>(ControllerHud(controller)));
}
void ControllerSetView(u8* controller, u32 movie) {
  if (movie != 0) return;
  auto* renderer = GuestPointer<Renderer>(ControllerField<u32>(controller, 44));
  if (renderer != nullptr) SetRendererView(renderer, reinterpret_cast<RenderView*>(controller + 176));
}

QR_RETAIL_PORT(0x0017C1E0, ControllerBeginFrame);
QR_RETAIL_PORT(0x0017C228, ControllerEndFrame);
QR_RETAIL_PORT(0x0017C200, ControllerSetView);
