// The wide-screen fit of a widget's place and size, and its scale source.
#include "game/core/math/vector.h"
#include "game/hud/widget.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"

// Without the fit flag the place is left as it is; with it, the widget's anchor takes part in the
// fit.
void Widget::FitPlace(Widget* w, s32 to_pixels, f32* place) {
  if (w->state & kWidgetFitToScreen)
    FitPlaceToScreen(to_pixels != 0, &w->anchor, reinterpret_cast<Vector2*>(place));
}
QR_RETAIL_PORT(0x0025A790, Widget::FitPlace);

void Widget::FitSize(Widget* w, s32 to_pixels, f32* size) {
  if (w->state & kWidgetFitToScreen)
    FitSizeToScreen(to_pixels != 0, reinterpret_cast<Vector2*>(size));
  if (w->scale_source != 0) {
    // Applied after the fit and whether or not the fit flag is set: 2 by 3 with k 0.5 becomes 1 by
    // 1.5.
    const f32 k = *GuestPointer<const f32>(w->scale_source + 16);
    size[0] = size[0] * k;
    size[1] = size[1] * k;
  }
}
QR_RETAIL_PORT(0x0025A7C0, Widget::FitSize);

