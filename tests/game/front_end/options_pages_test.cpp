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
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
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
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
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
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* graphics = &page->graphics;
  qr::guest::WidescreenOn() = 1;
  MenuPage::Enter(graphics, nullptr);
  QT_EXPECT_EQ(ValueOf(MenuPage::Find(graphics, options_row::kWidescreen)), 1);
  ItemSetInt(MenuPage::Find(graphics, options_row::kWidescreen), 0, 0);
  MenuPage::Step(graphics, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(qr::guest::WidescreenOn(), 0);
}

QT_TEST(OptionsPages, SoundRowsPreviewAndApplyTheVolumes) {
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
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

namespace {

MenuItem* RowOf(MenuPage* page, u32 id) { return MenuPage::Find(page, id); }
u32 StringAt(MenuItem* row, u32 j) {
  return GuestPointer<const u32>(reinterpret_cast<ChoiceItem*>(row)->strings)[j];
}
// A press and hold of right on the page's row `id`: the menu steps its value.
void StepRight(MenuPage* page, u32 id) {
  MenuPage::Select(page, 0, id);
  const u8 right = menu_test::Action(menu_action::kRight);
  MenuPage::Step(page, menu_test::InputOf(right, right), nullptr, 0);
}

}  // namespace

// The host's disc offers English and German texts and German speech.
QT_TEST(OptionsLanguages, TheRowsListTheHostsLanguagesAndSpeechSharesTheTextLabels) {
  qr::guest::GlobalLanguagesAmount() = 5;
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  MenuItem* text = RowOf(&page->game, options_row::kTextLanguage);
  MenuItem* speech = RowOf(&page->game, options_row::kSpeech);
  QT_ASSERT_TRUE(text != nullptr);
  QT_ASSERT_TRUE(speech != nullptr);
  QT_ASSERT_EQ(reinterpret_cast<ChoiceItem*>(text)->count, 2u);
  QT_EXPECT_EQ(strcmp(ChoiceLabel(text, 0), "english"), 0);
  QT_EXPECT_EQ(strcmp(ChoiceLabel(text, 1), "german"), 0);
  // The speech row's one language is the text row's German string itself.
  QT_ASSERT_EQ(reinterpret_cast<ChoiceItem*>(speech)->count, 1u);
  QT_EXPECT_EQ(StringAt(speech, 0), StringAt(text, 1));
  // The rows' titles are the host's.
  const u32 rows[2] = {options_row::kTextLanguage, options_row::kSpeech};
  for (u32 r = 0; r < 2; ++r) {
    char title[32];
    Platform::System::LanguageRowTitle(r, title, sizeof title);
    QT_ASSERT_NE(title[0], '\0');
    QT_EXPECT_EQ(strcmp(GuestPointer<const char>(RowOf(&page->game, rows[r])->label), title), 0);
  }
  // Rows follow the host's choice when the page is entered, and hand a new choice back.
  MenuPage::Enter(&page->game, nullptr);
  QT_EXPECT_EQ(ValueOf(text), Platform::System::TextLanguageSelected());
  const s32 other = 1 - ValueOf(text);
  ItemSetInt(text, 0, other);
  MenuPage::Step(&page->game, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(Platform::System::TextLanguageSelected(), other);
}

// The host offers 18 text languages (English, then 17 language packs) and English speech: the
// text row offers the first 16 in the host's order, and its last choice goes back as index 15.
QT_TEST(OptionsManyLanguages, TheTextRowOffersTheFirstSixteenLanguages) {
  qr::guest::GlobalLanguagesAmount() = 9;  // room for 18 choices: only the host's list is cut
  QT_ASSERT_EQ(Platform::System::TextLanguageCount(), 18);
  QT_ASSERT_EQ(Platform::System::SpeechLanguageCount(), 1);
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  MenuItem* text = RowOf(&page->game, options_row::kTextLanguage);
  QT_ASSERT_TRUE(text != nullptr);
  QT_ASSERT_EQ(reinterpret_cast<ChoiceItem*>(text)->count, 16u);
  QT_EXPECT_EQ(reinterpret_cast<ValueItem*>(text)->maximum, 15);
  for (u32 i = 0; i < 16; ++i) {
    char host[32];
    Platform::System::TextLanguageLabel(i, host, sizeof host);
    QT_EXPECT_EQ(strcmp(ChoiceLabel(text, i), host), 0);
  }
  QT_EXPECT_EQ(strcmp(ChoiceLabel(text, 0), "english"), 0);
  QT_EXPECT_EQ(strcmp(ChoiceLabel(text, 15), "pack14"), 0);
  // English speech shares the text row's first string.
  MenuItem* speech = RowOf(&page->game, options_row::kSpeech);
  QT_ASSERT_TRUE(speech != nullptr);
  QT_ASSERT_EQ(reinterpret_cast<ChoiceItem*>(speech)->count, 1u);
  QT_EXPECT_EQ(StringAt(speech, 0), StringAt(text, 0));
  // The last choice offered is handed to the host as that index.
  MenuPage::Enter(&page->game, nullptr);
  ItemSetInt(text, 0, 15);
  qt::ClearCalls();
  MenuPage::Step(&page->game, menu_test::InputOf(0), nullptr, 0);
  QT_EXPECT_EQ(qt::Calls("orve_system_set_text_language"), 1u);
  QT_EXPECT_EQ(Platform::System::TextLanguageSelected(), 15);
}

// One text language, its speech of the same label: no language rows at all.
QT_TEST(OptionsOneLanguage, NoLanguageRowsAreBuilt) {
  qr::guest::GlobalLanguagesAmount() = 5;
  QT_ASSERT_EQ(Platform::System::TextLanguageCount(), 1);
  QT_ASSERT_EQ(Platform::System::SpeechLanguageCount(), 1);
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  QT_EXPECT_TRUE(RowOf(&page->game, options_row::kTextLanguage) == nullptr);
  QT_EXPECT_TRUE(RowOf(&page->game, options_row::kSpeech) == nullptr);
  QT_EXPECT_EQ(page->game.count, 2);
}

// The host's mods: 0 "warps" (on, 40 page rows), 1 "opener" (no switch, a page), 2 "later" (off,
// a page), 3 a name too long for its buffer, then plain switches to mod 17.
QT_TEST(OptionsMods, TheModsPageShowsSixteenModsAndTheirPages) {
  OptionsPage* page = OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* mods = ModsPage();
  QT_ASSERT_TRUE(mods != nullptr);
  QT_EXPECT_EQ(RowOf(&page->base, options_row::kMods)->page, GuestAddress(mods));
  QT_EXPECT_NE(ValueChangedHook(), 0u);
  // Switches 64, 66, 67 .. 79 (16 mods), the opener 81, the links 80 and 82, the back row.
  QT_EXPECT_EQ(mods->count, 19);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(RowOf(mods, 79)->label), "plain15"), 0);
  QT_EXPECT_TRUE(RowOf(mods, options_row::kFirstModSwitch + 1) == nullptr);
  QT_EXPECT_EQ(RowOf(mods, 81)->table, qr::guest::kActionItemMethods);
  QT_EXPECT_EQ(strlen(GuestPointer<const char>(RowOf(mods, 67)->label)), 47u);
  // The mod that is on has its page built at once, cut to 32 rows and the back row.
  MenuItem* link = RowOf(mods, 80);
  QT_EXPECT_EQ(link->visible, 0xFF);
  MenuPage* own = BuildModPage(0);
  QT_ASSERT_TRUE(own != nullptr);
  QT_EXPECT_EQ(link->page, GuestAddress(own));
  QT_EXPECT_EQ(own->count, 33);
  auto* last = reinterpret_cast<ActionItem*>(RowOf(own, options_row::kFirstModRow + 31));
  QT_ASSERT_TRUE(last != nullptr);
  QT_EXPECT_EQ(last->code, 0x1000u + 31u);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(last->base.label), "row 31"), 0);
  QT_EXPECT_EQ(RowOf(own, 28)->page, GuestAddress(mods));
  QT_EXPECT_TRUE(BuildModPage(3) == nullptr);  // no page of its own
}

QT_TEST(OptionsMods, SwitchingAModShowsItsLinkAtOnceAndKeepsItsPage) {
  OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  MenuPage* mods = ModsPage();
  MenuItem* link = RowOf(mods, 82);
  QT_ASSERT_TRUE(link != nullptr);
  QT_EXPECT_EQ(link->visible, 0);
  QT_EXPECT_EQ(Platform::System::ModEnabled(2), 0);
  StepRight(mods, options_row::kFirstModSwitch + 2);
  QT_EXPECT_EQ(Platform::System::ModEnabled(2), 1);
  QT_EXPECT_EQ(link->visible, 0xFF);
  QT_EXPECT_EQ(link->enabled, 0xFF);
  MenuPage* own = BuildModPage(2);
  QT_ASSERT_TRUE(own != nullptr);
  QT_EXPECT_EQ(own->count, 4);
  // Off again: the link goes, the page stays.
  StepRight(mods, options_row::kFirstModSwitch + 2);
  QT_EXPECT_EQ(Platform::System::ModEnabled(2), 0);
  QT_EXPECT_EQ(link->visible, 0);
  QT_EXPECT_TRUE(BuildModPage(2) == own);
}
