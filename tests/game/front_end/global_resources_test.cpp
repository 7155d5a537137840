// The global resources and the front end's start-up: the pages in the HUD's slots and their menus,
// the save manager's screens, the menu drawers and sounds, the start-up flags and the front-end
// package.
#include "game/flow/game_controller.h"
#include "game/flow/save_manager.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/global_resources.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/options_pages.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/menu_widget.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

namespace gc = game_controller;

u8* NewController(u32 flags) {
  u8* g = qt::NewBlock(1504 + 19280 + 64);
  qr::guest::GameContext() = GuestAddress(g);
  qt::UseClockConstants();
  *reinterpret_cast<u32*>(g + gc::kLayoutFlags) = flags;
  return g;
}
RendererRelatedInGameController* HudOf(u8* g) { return reinterpret_cast<RendererRelatedInGameController*>(g + gc::kHud); }
MenuWidget* WidgetAt(u8* g, u32 offset) { return reinterpret_cast<MenuWidget*>(g + gc::kHud + offset); }

}  // namespace

QT_TEST(GlobalResources, StartUpFillsEveryPageSlotAndItsMenu) {
  SaveManager* m = qt::NewKitSaveManager();
  u8* g = NewController(0);
  // A sound table of three sounds for the menus.
  u32* sounds = reinterpret_cast<u32*>(qt::NewBlock(12));
  for (u32 i = 0; i < 3; ++i) sounds[i] = 0x1000u + i;
  *reinterpret_cast<u32*>(g + gc::kSoundTable + 4) = GuestAddress(sounds);
  *reinterpret_cast<u32*>(g + gc::kPlayerPad) = 0x4321;
  WidgetAt(g, 14752)->flags = 0xF1;  // game over: the other bits are kept
  QT_EXPECT_EQ(LoadGlobalResources(g), 1u);
  RendererRelatedInGameController* hud = HudOf(g);
  const u32 widgets[kHudPageSlots] = {7124, 14096, 7444, 14752, 7804, 7976, 8296, 9356, 10012,
                                      10332, 10800, 13112, 13284, 13456, 13628, 6804, 15236, 15712};
  const u32 tables[kHudPageSlots] = {
      qr::guest::kScreenPositionPageMethods, qr::guest::kExtrasPageMethods, qr::guest::kMainMenuPageMethods,
      qr::guest::kGameOverPageMethods, qr::guest::kPausePageMethods, qr::guest::kDisableAutosavePageMethods,
      qr::guest::kQuitPageMethods, qr::guest::kNoticePageMethods, qr::guest::kNoticePageMethods,
      qr::guest::kNoticePageMethods, qr::guest::kNoticePageMethods, qr::guest::kLevelsPageMethods,
      qr::guest::kLevelsPageMethods, qr::guest::kLevelsPageMethods, qr::guest::kLevelsPageMethods,
      qr::guest::kOptionsPageMethods, qr::guest::kSaveChoicesPageMethods, qr::guest::kSaveSlotsPageMethods};
  for (u32 i = 0; i < kHudPageSlots; ++i) {
    const u32 page = hud->pages[i];
    QT_ASSERT_NE(page, 0u);
    QT_EXPECT_EQ(GuestPointer<MenuPage>(page)->table, tables[i]);
    MenuWidget* w = WidgetAt(g, widgets[i]);
    QT_EXPECT_EQ(w->start_page, page);
    QT_EXPECT_EQ(w->pad, 0x4321u);
    const bool exit = i != page_slot_index::kGameOver && i != page_slot_index::kSaveChoices && i != page_slot_index::kSaveSlots;
    QT_EXPECT_EQ(w->flags & kMenuWidgetPollsExit, exit ? 1u : 0u);
  }
  QT_EXPECT_EQ(WidgetAt(g, 14752)->flags, 0xF0u);
  // The level sets' rows hang off their menus' chains.
  QT_EXPECT_EQ(WidgetAt(g, 13112)->base.base.next, GuestPointer<LevelsPage>(hud->pages[page_slot_index::kLevels])->rings[0]);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(hud) + 14232) & 2u, 2u);
  // The save manager's screens.
  QT_EXPECT_EQ(m->choices_page, hud->pages[page_slot_index::kSaveChoices]);
  QT_EXPECT_EQ(m->slots_page, hud->pages[page_slot_index::kSaveSlots]);
  QT_EXPECT_EQ(m->labels[0], GuestAddress(hud) + 14924u);
  QT_EXPECT_EQ(m->labels[2], GuestAddress(hud) + 15408u);
  QT_EXPECT_EQ(m->hidden_layout, 43);
  QT_EXPECT_EQ(m->slots_layout, 30);
  // Drawers and sounds.
  auto* drawers = reinterpret_cast<MenuDrawer*>(hud->menu_drawers);
  QT_EXPECT_EQ(drawers[1].high_mark, 17);
  QT_EXPECT_BITS(drawers[6].rows_place[1], 0.314f);
  QT_EXPECT_EQ(drawers[2].high_mark, 7);
  QT_EXPECT_EQ(drawers[0].high_mark, 0);
  QT_EXPECT_EQ(drawers[5].size_effect, 0u);
  QT_EXPECT_EQ(drawers[3].size_effect, qr::guest::kMenuPulse);
  QT_EXPECT_EQ(drawers[4].selected_font, GuestAddress(g + gc::kFont));
  auto* menu_sounds = reinterpret_cast<MenuSounds*>(hud->menu_sounds);
  const u32 expected[13] = {0, 0x1001, 0, 0x1001, 0, 0x1001, 0, 0x1001, 0, 0x1001, 0x1000, 0x1002, 0x1002};
  for (u32 k = 0; k < 13; ++k) QT_EXPECT_EQ(menu_sounds->sounds[k], expected[k]);
}

QT_TEST(GlobalResources, FlagBitTwoBuildsNoPages) {
  u8* g = NewController(1u << 2);
  QT_EXPECT_EQ(LoadGlobalResources(g), 1u);
  for (u32 i = 0; i < kHudPageSlots; ++i) QT_EXPECT_EQ(HudOf(g)->pages[i], 0u);
  // The font's spacing comes from the data image either way.
  GetHudStatics()->icon_sizes[0].colour = 7;
  LoadGlobalResources(g);
  QT_EXPECT_EQ(g[gc::kFont + 12], 7);
}

// The front-end package (a file of no section the controller's sound table takes, on the test
// disc) is opened only with flag bit 1; what was queued before loads either way.
QT_TEST(GlobalResourcesPackage, FlagBitOneQueuesTheFrontEndPackage) {
  QT_ASSERT_EQ(InitStreamSystem(9), 0);
  const u32 flags[] = {1u << 2, (1u << 2) | (1u << 1)};
  for (u32 f : flags) {
    u8* g = NewController(f);
    qt::RecordingReader* queued = qt::NewRecordingReader(7);
    AddItemReaderToReaderStorage(InitReadersStorage(0), &queued->base, 0);
    qt::ClearLoadLog();
    qt::ClearCalls();
    QT_EXPECT_EQ(LoadGlobalResources(g), 1u);
    qt::LoadLogEntry loaded[2];
    QT_ASSERT_EQ(qt::LoadLogOf(qt::LoadEvent::kReaderLoaded, loaded, 2), 1u);
    QT_EXPECT_EQ(loaded[0].tag, 7u);
    // The package's file is the one the host is asked to open (the font's read asks for none here).
    QT_EXPECT_EQ(qt::Calls("orve_stream_open_file"), (f & (1u << 1)) != 0 ? 1u : 0u);
  }
}
