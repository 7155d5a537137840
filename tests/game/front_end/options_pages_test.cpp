// The options pages over the host's lists (a fresh host: no languages or mods offered, its eight
// display settings): the rows built, the display rows handing choices to the host and following
// it, the sound rows, and the mods' pages refused past the host's list.
#include "game/flow/game_controller.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/options_pages.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/libc/string.h"
#include "game/sound/sound_groups.h"
#include "game/testkit/hud/widget_kit.h"
#include "tests/game/frontend/menu_kit.h"

namespace {

s32 ValueOf(MenuItem* row) {
  s32 v = -1;
  ItemGetInt(row, 0, &v);
  return v;
}
const char* ChoiceLabel(MenuItem* row, u32 j) {
  auto* choice = reinterpret_cast<ChoiceItem*>(row);
  return GuestPointer<const char>(GuestPointer<const u32>(choice->strings)[j]);
}

}  // namespace

QT_TEST(OptionsPages, WithoutLanguagesOrModsOnlyTheFixedRowsAreBuilt) {
  qr::guest::GlobalLanguagesAmount() = 5;
  OptionsPage* page = ConstructOptionsPage(qt::NewRecord<OptionsPage>(), nullptr);
  const u32 options[] = {6, 7, 8, 29};
  QT_ASSERT_EQ(page->base.count, 4);
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(ItemId(MenuPage::Item(&page->base, static_cast<s32>(i))), options[i]);
  QT_EXPECT_TRUE(MenuPage::Find(&page->base, options_row::kMods) == nullptr);
  QT_EXPECT_EQ(MenuPage::Find(&page->base, 29)->page, 0u);  // built with no parent
  QT_EXPECT_EQ(ValueChangedHook(), 0u);
  QT_EXPECT_TRUE(ModsPage() == nullptr);
  QT_EXPECT_TRUE(BuildModPage(0) == nullptr);
  QT_EXPECT_TRUE(BuildModPage(16) == nullptr);
  QT_ASSERT_EQ(page->game.count, 2);
  QT_EXPECT_TRUE(MenuPage::Find(&page->game, options_row::kTextLanguage) == nullptr);
  QT_EXPECT_TRUE(MenuPage::Find(&page->game, options_row::kSpeech) == nullptr);
  QT_EXPECT_EQ(MenuPage::Find(&page->graphics, 21)->table, qr::guest::kActionItemMethods);
  QT_EXPECT_EQ(MenuPage::Find(&page->graphics, 28)->page, GuestAddress(page));
}

QT_TEST(OptionsPages, DisplayRowsShowTheHostsSettingsAndHandChoicesBack) {
  OptionsPage* page = ConstructOptionsPage(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* graphics = &page->graphics;
  const s32 settings = Platform::Graphics::DisplaySettingCount();
  QT_ASSERT_GT(settings, 1);
  for (s32 k = 0; k < settings && k < 8; ++k) {
    const u32 id = options_row::kFirstDisplaySetting + static_cast<u32>(k);
    MenuItem* row = MenuPage::Find(graphics, id);
    const s32 n = Platform::Graphics::DisplaySettingChoices(static_cast<u32>(k));
    QT_ASSERT_EQ(row != nullptr, n > 0);
    if (row == nullptr) continue;
    QT_EXPECT_EQ(reinterpret_cast<ChoiceItem*>(row)->count, static_cast<u32>(n));
    QT_EXPECT_EQ(ValueOf(row), Platform::Graphics::DisplaySettingValue(static_cast<u32>(k)));
    char host[32];
    Platform::Graphics::DisplaySettingChoiceLabel(static_cast<u32>(k), 0, host, sizeof host);
    QT_EXPECT_EQ(strcmp(ChoiceLabel(row, 0), host), 0);
  }
  // A choice on row 32 goes to the host; every display row is set from the host again in the
  // same frame (row 33, moved away here, comes back).
  MenuItem* first = MenuPage::Find(graphics, 32);
  MenuItem* second = MenuPage::Find(graphics, 33);
  const s32 before = Platform::Graphics::DisplaySettingValue(0);
  const s32 choice = (before + 1) % Platform::Graphics::DisplaySettingChoices(0);
  ItemSetInt(first, 0, choice);
  ItemSetInt(second, 0, 99);
  qt::ClearCalls();
  MenuPage::Step(graphics, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_set_display_setting"), 1u);
  QT_EXPECT_EQ(Platform::Graphics::DisplaySettingValue(0), choice);
  QT_EXPECT_EQ(ValueOf(first), choice);
  QT_EXPECT_EQ(ValueOf(second), Platform::Graphics::DisplaySettingValue(1));
  // A frame without a change hands nothing.
  qt::ClearCalls();
  MenuPage::Step(graphics, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_set_display_setting"), 0u);
}

QT_TEST(OptionsPages, WidescreenFollowsItsRow) {
  OptionsPage* page = ConstructOptionsPage(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* graphics = &page->graphics;
  qr::guest::WidescreenOn() = 1;
  MenuPage::Enter(graphics, nullptr);
  QT_EXPECT_EQ(ValueOf(MenuPage::Find(graphics, options_row::kWidescreen)), 1);
  ItemSetInt(MenuPage::Find(graphics, options_row::kWidescreen), 0, 0);
  MenuPage::Step(graphics, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(qr::guest::WidescreenOn(), 0);
}

QT_TEST(OptionsPages, SoundRowsPreviewAndApplyTheVolumes) {
  OptionsPage* page = ConstructOptionsPage(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* sound = &page->sound;
  SetGroupVolume(0, 0.3f, 0.3f);
  SetGroupVolume(2, 0.7f, 0.7f);
  MenuPage::Enter(sound, nullptr);
  MenuItem* effects = MenuPage::Find(sound, options_row::kEffectsVolume);
  MenuItem* group2 = MenuPage::Find(sound, options_row::kGroup2Volume);
  QT_EXPECT_EQ(ValueOf(effects), 3);
  QT_EXPECT_EQ(ValueOf(group2), 7);
  // While the second volume is selected its value previews on groups 0, 1 and 3; group 2 changes
  // only when the page is left.
  ItemSetInt(group2, 0, 5);
  MenuPage::Select(sound, 0, options_row::kGroup2Volume);
  MenuPage::Step(sound, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_NEAR(GroupVolumeLevel(0), 0.5f, 1e-3f);
  QT_EXPECT_NEAR(GroupVolumeLevel(2), 0.7f, 1e-3f);
  MenuPage::Leave(sound);
  QT_EXPECT_NEAR(GroupVolumeLevel(0), 0.3f, 1e-3f);
  QT_EXPECT_NEAR(GroupVolumeLevel(2), 0.5f, 1e-3f);
}
