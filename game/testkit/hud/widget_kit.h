// The module test kit's widgets: plain widgets of the product's base class put into a widget
// controller's group, so a test sees what Show and Hide did to the group (the pending state, the
// duration and the stay), and the clock constants of the data image the widgets' steps use.
#pragma once

#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/testkit/builders.h"

namespace qt {

// The data image's two clock constants (1/9000 and 9000.0).
inline void UseClockConstants() {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
}

// A new widget (base class, state New) made the head of `group`, or linked after `after`.
inline Widget* WatchGroup(void* controller, u32 group) {
  Widget* w = Widget::Construct(NewRecord<Widget>());
  WidgetController::SetWidget(static_cast<WidgetController*>(controller), static_cast<s32>(group),
                              w);
  return w;
}
inline Widget* LinkWidget(Widget* after) {
  Widget* w = Widget::Construct(NewRecord<Widget>());
  after->next = GuestAddress(w);
  return w;
}

// The state a widget waits to enter, 0xFF when none waits.
inline u32 PendingState(const Widget* w) {
  return (w->state & kWidgetPending) ? (w->state >> kWidgetPendingShift) & kWidgetStateMask : 0xFFu;
}

}  // namespace qt
