// The HUD's screens: the groups each layout brings in when shown, and the highest group of the
// pause screen's layout.
#include "game/hud/hud_record.h"
#include "game/testkit/builders.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"

// A layout's groups are gathered into a bit mask, bit g for group g, so one comparison catches
// both a missing group and an extra one.
QT_TEST(HudScreens, EachLayoutBringsInItsGroups) {
  struct Case {
    u32 layout;
    u64 groups;  // of groups 0 to 47
  };
  // Bits 0 to 47 set. The shift is done on a u64 because 48 is past the width of a 32-bit value;
  // kAll & ~u64{7} then leaves groups 3 to 47.
  constexpr u64 kAll = (u64{1} << 48) - 1;
  const Case cases[] = {
      {0, (1u << 0) | (1u << 3)},
      {11, (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) | (1u << 14) | (1u << 15)},
      {12, (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 16) | (1u << 19)},
      {20, (1u << 4) | (1u << 5) | (1u << 6) | (1u << 9) | (1u << 22)},
      {42, (u64{1} << 46) | (u64{1} << 47)},
      {43, kAll & ~u64{7}},
      {44, kAll & ~(u64{1} << 16)},
      {45, 0},
      {63, 0},
  };
  qt::UseClockConstants();
  // Each case builds its own HUD, so that groups brought in by one layout aren't counted for the
  // next.
  for (const Case& c : cases) {
    auto* hud = static_cast<RendererRelatedInGameController*>(qt::ZeroedBlock(sizeof(RendererRelatedInGameController)));
    WidgetController::Construct(&hud->controller);
    RendererRelatedInGameController::SetUpScreens(hud);
    Widget* heads[48];
    for (u32 g = 0; g < 48; ++g) heads[g] = qt::WatchGroup(hud, g);
    WidgetController::Show(&hud->controller, hud->controller.layouts[c.layout], 900, 0);
    u64 shown = 0;
    // A pending state other than 0xFF after Show counts as brought in. For layout 0 that is groups
    // 0 and 3, so the mask is 1 + 8 = 9.
    for (u32 g = 0; g < 48; ++g) {
      if (qt::PendingState(heads[g]) != 0xFFu) shown |= u64{1} << g;
    }
    QT_EXPECT_EQ(shown, c.groups);
  }
  auto* hud = static_cast<RendererRelatedInGameController*>(qt::ZeroedBlock(sizeof(RendererRelatedInGameController)));
  RendererRelatedInGameController::SetUpScreens(hud);
  // 19 is also the highest bit in layout 12's row above, so the two have to change together.
  QT_EXPECT_EQ(WidgetController::IndexOf(&hud->controller, hud->controller.layouts[12]), 19);
}
