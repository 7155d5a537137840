// Stand-ins of the HUD's set-up services until they are built (game/platform/pending.h).
#include "game/hud/panel_rings.h"
#include "game/hud/menu_widget.h"
#include "game/platform/pending.h"

// No rings are added: the ring widget draws nothing.
QR_PENDING_STAND_IN(AddPanelRings);
void AddPanelRings(const f32*, RingWidget*) { QR_NOT_BUILT_YET(AddPanelRings); }
// The entry is a plain item widget: it draws no summary.
QR_PENDING_STAND_IN(ConstructSaveSlotWidget);
void* ConstructSaveSlotWidget(void* widget, u32 page, u32 item, u32, u32, f32 anchor) {
  QR_NOT_BUILT_YET(ConstructSaveSlotWidget);
  return ItemWidget::Construct(static_cast<ItemWidget*>(widget), GuestPointer<MenuPage>(page),
                               GuestPointer<MenuItem>(item), anchor);
}
