// The widget statics: the default colours, places and sizes the widget constructors read, and the
// menu exit page.
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/hud/widget.h"
#include "game/platform/ports.h"
#include "game/text2d/colours.h"

void InitWidgetStatics(u32 initialise, u32 priority) {
  // Does its work for the pair 1 and 0xFFFF alone, which is what WidgetStaticInit passes; other
  // values return before anything is written.
  if (initialise != 1 || priority != 0xFFFFu) return;
  GetColor(&qr::guest::WidgetDefaultColour(), 15);
  qr::guest::WidgetDefaultPlace()[0] = qr::guest::WidgetDefaultPlace()[1] = 0.5f;
  qr::guest::WidgetDefaultSize()[0] = qr::guest::WidgetDefaultSize()[1] = 1.0f;
  GetColor(&qr::guest::RectangleDefaultColour(), 15);
  qr::guest::RectangleDefaultFirst()[0] = qr::guest::RectangleDefaultFirst()[1] = 0.0f;
  qr::guest::RectangleDefaultSecond()[0] = qr::guest::RectangleDefaultSecond()[1] = 1.0f;
  MenuPage::Construct(MenuExitPage(), GuestPointer<const char>(qr::guest::kMenuExitTitle), 1);
}
QR_RETAIL_PORT(0x0025A018, InitWidgetStatics);

// Has to run before the first widget is constructed, since the constructors read these defaults.
// Running it again puts the defaults back and constructs the exit page anew.
void WidgetStaticInit() { InitWidgetStatics(1, 0xFFFF); }

