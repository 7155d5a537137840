// The controller's small services of its HUD: which menu stands shown.
#include "game/flow/flow_states.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/menu_widget.h"
#include "game/hud/widget.h"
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
