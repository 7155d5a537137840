// Recording fakes of the HUD's set-up services: the rings' point by its bits and the ring widget;
// a save-slot entry is recorded (the widget, its item, controller and summary) and left as it is.
#include "game/hud/panel_rings.h"
#include "game/testkit/qtest.h"

void AddPanelRings(const f32* point, RingWidget* ring) {
  qt::NeighbourCall("AddPanelRings", 0, __builtin_bit_cast(u32, point[0]), __builtin_bit_cast(u32, point[1]), GuestAddress(ring));
}
void* ConstructSaveSlotWidget(void* widget, u32, u32 item, u32 controller, u32 summary, f32) {
  qt::NeighbourCall("ConstructSaveSlotWidget", 0, GuestAddress(widget), item, controller, summary);
  return widget;
}
