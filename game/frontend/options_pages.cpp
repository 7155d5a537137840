/*
 * Builds the options page with its game, graphics, sound and mods pages, and keeps their rows in
 * step with the settings behind them. Each page's Entered copies the current settings into its
 * rows, and its Frame, which MenuPage::Step calls after the selected item has run, carries changed
 * row values back. The sound page also writes its final values when it is left. Language rows,
 * speech choices and mod pages live in the shared g_options record, which outlasts a page and is
 * therefore reset when one is built or destroyed. A mod's switch works through ValueChangedHook,
 * which shows or hides the link to that mod's page.
 */
#include "game/frontend/options_pages.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/flow/game_controller.h"
#include "game/flow/languages.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/sound/sound_groups.h"

namespace {

inline constexpr u32 kLabelBytes = 32;
inline constexpr u32 kModTextBytes = 48;
// Room for the worst case, in which no speech label equals a text label and both lists are full.
inline constexpr u32 kListEntries = 2 * kMostLanguages;
// Written to both an item's enabled and visible masks, one bit for each of the eight slots.
inline constexpr u8 kAllSlots = 0xFF;
inline constexpr u32 kVibrationBit = 1u << 9;
inline constexpr u32 kMainMenuState = 8;
inline constexpr char kSpeechLanguage[] = "speech language";
inline constexpr char kModsTitle[] = "mods";

// The options pages' own records: the language list and rows, the mods page with its rows and the
// mods' pages (built once, never on the heap).
struct OptionsStatics {
  // The choices last passed to or read from the host; the game page's Frame acts only when a row
  // differs from them.
  u32 last_text, last_speech;
  // Tells whether speech_row is on the current game page. The record outlives the page, so the
  // other fields of the row cannot tell.
  u8 speech_row_made;
  ChoiceItem speech_row;
  char labels[kListEntries][kLabelBytes];
  // For speech language j, the position of its label in labels.
  u32 speech_map[kMostLanguages];
  char speech_label[kLabelBytes];
  // Text addresses of the speech row's choices, closed up without gaps.
  u32 speech_strings[kMostLanguages];
  char text_title[kLabelBytes], speech_title[kLabelBytes];
  // Non-zero while mod_pages[m] is built and owns its arrays. OptionsPage::Destroy relies on it to
  // know which pages to take down.
  u8 mod_page_built[kMostMods];
  MenuPage mod_pages[kMostMods];
  char mod_titles[kMostMods][kModTextBytes];
  u32 mods_page;  // 0 when there is none
  char row_labels[kMostMods][kMostModRows][kModTextBytes];
  ActionItem mod_rows[kMostMods][kMostModRows];
  BackItem mod_backs[kMostMods];
  LinkItem mod_links[kMostMods];
  MenuPage mods_page_record;
  char mod_labels[kMostMods][kModTextBytes];
  ActionItem opening_rows[kMostMods];
  ToggleItem switch_rows[kMostMods];
  BackItem mods_back;
};
// Static storage starts out zeroed, so at first there is no mods page and no mod page counts as
// built.
OptionsStatics g_options;

// A negative count becomes 0 before the cast to unsigned, where it would turn into a huge number.
// With a limit of 8, a count of 12 gives 8 and -1 gives 0.
u32 Bounded(s32 count, u32 most) {
  return count <= 0 ? 0u : (static_cast<u32>(count) < most ? static_cast<u32>(count) : most);
}
// Ends the text even if the host filled the whole buffer. The size must be at least 1.
void Terminate(char* text, u32 size) { text[size - 1] = '\0'; }

// Takes the null that the New functions give when the heap refuses, so a page is built without
// that row instead of failing.
void AddRow(MenuPage* page, MenuItem* row) {
  if (row != nullptr) MenuPage::Add(page, row);
}
MenuItem* NewBack(u32 label_id, u32 id, MenuPage* target) {
  auto* row = static_cast<BackItem*>(QR_ALLOCATE(sizeof(BackItem), "OptionsPage::Construct"));
  return row == nullptr ? nullptr : &BackItem::Construct(row, label_id, id, target, 1)->base;
}
MenuItem* NewLink(u32 label_id, u32 id, MenuPage* target) {
  auto* row = static_cast<LinkItem*>(QR_ALLOCATE(sizeof(LinkItem), "OptionsPage::Construct"));
  return row == nullptr ? nullptr : &LinkItem::Construct(row, label_id, id, target, 1)->base;
}
// The trailing 1, 0, 1 are wrap, the starting value and the slot count. The start value is a
// placeholder until the page's Entered sets the real one.
MenuItem* NewToggle(u32 label_id, u32 id, s32 off_text, s32 on_text) {
  auto* row = static_cast<ToggleItem*>(QR_ALLOCATE(sizeof(ToggleItem), "OptionsPage::Construct"));
  return row == nullptr ? nullptr
                        : &ToggleItem::Construct(row, label_id, id, off_text, on_text, 1, 0, 1)
                               ->choice.value.base;
}
// A 32-byte heap copy of `text` (cut to 31 bytes), null when the heap refused.
char* CopyLabel(const char* text) {
  char* copy = static_cast<char*>(QR_ALLOCATE2(kLabelBytes, "OptionsPage::Construct"));
  if (copy == nullptr) return nullptr;
  u32 n = 0;
  for (; n + 1 < kLabelBytes && text[n] != '\0'; ++n) copy[n] = text[n];
  copy[n] = '\0';
  return copy;
}

// Gives 0 when the item writes no value.
s32 RowValue(MenuItem* row, u32 slot) {
  s32 v = 0;
  ItemGetInt(row, slot, &v);
  return v;
}
// The host's pick among `count`, 0 unless it is one of them.
s32 Selected(s32 pick, s32 count) { return pick >= 0 && pick < count ? pick : 0; }

// The text-language and speech rows' titles from the host, or their own when it gives none.
void RefreshLanguageTitles(MenuPage* game) {
  MenuItem* text = MenuPage::Find(game, options_row::kTextLanguage);
  if (text != nullptr) {
    Platform::System::LanguageRowTitle(0, g_options.text_title, kLabelBytes);
    Terminate(g_options.text_title, kLabelBytes);
    // A label address of 0 makes the row fall back to its label text id. The speech row below was
    // built with text id 0, so it falls back to a fixed text instead.
    text->label = g_options.text_title[0] != '\0' ? GuestAddress(g_options.text_title) : 0;
  }
  if (g_options.speech_row_made != 0) {
    Platform::System::LanguageRowTitle(1, g_options.speech_title, kLabelBytes);
    Terminate(g_options.speech_title, kLabelBytes);
    g_options.speech_row.value.base.label =
        GuestAddress(g_options.speech_title[0] != '\0' ? g_options.speech_title : kSpeechLanguage);
  }
}

// The language list (text labels in host order, then the speech labels not among them) and the
// text and speech rows of the game-options page.
void BuildLanguageRows(MenuPage* game) {
  // An example for the whole function: text labels A, B and speech labels A, C give the list A, B,
  // C and the map 0, 2. The text row then offers A, B and the speech row A, C, both drawing on the
  // same copied texts.
  const u32 t = Bounded(Platform::System::TextLanguageCount(), kMostLanguages);
  const u32 s = Bounded(Platform::System::SpeechLanguageCount(), kMostLanguages);
  u32 n = 0;
  for (u32 i = 0; i < t; ++i, ++n) {
    Platform::System::TextLanguageLabel(i, g_options.labels[n], kLabelBytes);
    Terminate(g_options.labels[n], kLabelBytes);
  }
  for (u32 j = 0; j < s; ++j) {
    Platform::System::SpeechLanguageLabel(j, g_options.speech_label, kLabelBytes);
    Terminate(g_options.speech_label, kLabelBytes);
    u32 k = 0;
    while (k < n && strcmp(g_options.labels[k], g_options.speech_label) != 0) ++k;
    // Not among the labels so far, so it joins the list; otherwise k is the entry that both
    // languages share.
    if (k == n) {
      memcpy(g_options.labels[n], g_options.speech_label, kLabelBytes);
      n += 1;
    }
    g_options.speech_map[j] = k;
  }
  // Cleared before the early returns below, so that a row left from an earlier page is not taken
  // for part of this one.
  g_options.speech_row_made = 0;
  if (Platform::System::TextLanguageCount() == 0) return;
  const u32 games = 2 * qr::guest::GlobalLanguagesAmount();
  const u32 l = n < games ? n : games;
  // With fewer than two labels there is nothing to choose, and the speech row is left out as well.
  if (l < 2) return;
  const s32 o = Selected(Platform::System::TextLanguageSelected(), static_cast<s32>(t));
  auto* row = static_cast<ChoiceItem*>(QR_ALLOCATE(sizeof(ChoiceItem), "OptionsPage::Construct"));
  auto* strings = static_cast<u32*>(QR_ALLOCATE2(4 * l, "OptionsPage::Construct"));
  // The row is useless without its array of texts, so whichever allocation succeeded is given
  // back.
  if (row == nullptr || strings == nullptr) {
    if (row != nullptr) MemoryDeallocate_(row);
    if (strings != nullptr) MemoryDeallocate2_(strings);
    return;
  }
  ChoiceItem::Construct(row, 12, options_row::kTextLanguage, l, 1, o, 1);
  for (u32 k = 0; k < l; ++k) {
    const char* copy = CopyLabel(g_options.labels[k]);
    // If a copy is refused the row points at the static label, so that each entry has a text.
    strings[k] = GuestAddress(copy != nullptr ? copy : g_options.labels[k]);
  }
  row->use_strings = 1;
  row->strings = GuestAddress(strings);
  // The string array may also hold speech-only labels at its end; the range stops at the last text
  // language so that this row cannot reach them.
  ValueItem::SetRange(&row->value, 0, static_cast<s32>(t < l ? t : l) - 1, 1, o);
  MenuPage::Add(game, &row->value.base);
  if (Platform::System::SpeechLanguageCount() != 0) {
    u32 m = 0;
    for (u32 j = 0; j < s; ++j) {
      // A label cut off by the limit l has no entry in strings, so that language gets no choice
      // here.
      if (g_options.speech_map[j] < l)
        g_options.speech_strings[m++] = strings[g_options.speech_map[j]];
    }
    if (m > 0) {
      ChoiceItem* speech = &g_options.speech_row;
      // Built with 0 choices so that no array of text ids is made; the count, the texts and the
      // range are then filled in by hand from the static record.
      ChoiceItem::Construct(speech, 0, options_row::kSpeech, 0, 1, 0, 1);
      speech->count = m;
      speech->use_strings = 1;
      speech->strings = GuestAddress(g_options.speech_strings);
      ValueItem::SetRange(
          &speech->value, 0, static_cast<s32>(m) - 1, 1,
          Selected(Platform::System::SpeechLanguageSelected(), static_cast<s32>(m)));
      speech->value.base.label = GuestAddress(kSpeechLanguage);
      MenuPage::Add(game, &speech->value.base);
      g_options.speech_row_made = 1;
    }
  }
  // Comes last because it finds the text row through the page and writes the speech row only once
  // that is marked as made.
  RefreshLanguageTitles(game);
}

// One choice row per host display setting with choices.
void BuildDisplayRows(MenuPage* graphics) {
  const u32 count = Bounded(Platform::Graphics::DisplaySettingCount(), kMostDisplaySettings);
  for (u32 k = 0; k < count; ++k) {
    const u32 n = Bounded(Platform::Graphics::DisplaySettingChoices(k), kMostDisplayChoices);
    // A setting without choices gets no row.
    if (n == 0) continue;
    auto* row = static_cast<ChoiceItem*>(QR_ALLOCATE(sizeof(ChoiceItem), "OptionsPage::Construct"));
    auto* label = static_cast<char*>(QR_ALLOCATE2(kLabelBytes, "OptionsPage::Construct"));
    auto* strings = static_cast<u32*>(QR_ALLOCATE2(4 * n, "OptionsPage::Construct"));
    // Gives back the parts that were obtained and goes on, so one refusal costs one row and not
    // the rest of the page.
    if (row == nullptr || label == nullptr || strings == nullptr) {
      if (row != nullptr) MemoryDeallocate_(row);
      if (label != nullptr) MemoryDeallocate2_(label);
      if (strings != nullptr) MemoryDeallocate2_(strings);
      continue;
    }
    // The id carries the setting's number, so rows left out before it do not shift the match
    // between row and setting that Frame and SyncDisplaySettingRows depend on.
    ChoiceItem::Construct(row, 0, options_row::kFirstDisplaySetting + k, n, 1,
                          Platform::Graphics::DisplaySettingValue(k), 1);
    Platform::Graphics::DisplaySettingLabel(k, label, kLabelBytes);
    Terminate(label, kLabelBytes);
    row->value.base.label = GuestAddress(label);
    u32 made = 0;
    for (; made < n; ++made) {
      auto* choice = static_cast<char*>(QR_ALLOCATE2(kLabelBytes, "OptionsPage::Construct"));
      // Stops at the first refusal, which leaves the entries below made filled without a gap.
      if (choice == nullptr) break;
      Platform::Graphics::DisplaySettingChoiceLabel(k, made, choice, kLabelBytes);
      Terminate(choice, kLabelBytes);
      strings[made] = GuestAddress(choice);
    }
    // Choices the heap refused are not offered.
    row->count = made;
    row->value.maximum = static_cast<s32>(made) - 1;
    row->strings = GuestAddress(strings);
    row->use_strings = 1;
    MenuPage::Add(graphics, &row->value.base);
  }
}

// Null while there is no mods page.
MenuPage* ModsPageRecord() { return GuestPointer<MenuPage>(g_options.mods_page); }

// Hides the link through its masks instead of removing it, so it keeps its place under its switch.
// It shows only when the mod is on and its page has been built.
void ShowModLink(u32 mod, bool on) {
  MenuItem* link = MenuPage::Find(ModsPageRecord(), options_row::kFirstModLink + mod);
  if (link != nullptr)
    link->enabled = link->visible = on && g_options.mod_page_built[mod] != 0 ? kAllSlots : 0;
}

// The mods page: a switch (or a page-opening row) per mod, each switch with its page's link row.
void BuildModsPage(OptionsPage* options) {
  MenuPage* mods = &g_options.mods_page_record;
  MenuPage::Construct(mods, kModsTitle, 1);
  // Has to follow Construct, which writes the base class's table.
  mods->table = qr::guest::kFrontEndPageMethods;
  mods->parent = GuestAddress(&options->base);
  // Set before the rows are made: BuildModPage takes its parent and the target of its back row
  // from here.
  g_options.mods_page = GuestAddress(mods);
  const u32 count = Bounded(Platform::System::ModCount(), kMostMods);
  for (u32 m = 0; m < count; ++m) {
    Platform::System::ModLabel(m, g_options.mod_labels[m], kModTextBytes);
    Terminate(g_options.mod_labels[m], kModTextBytes);
    Platform::System::ModPageLabel(m, g_options.mod_titles[m], kModTextBytes);
    Terminate(g_options.mod_titles[m], kModTextBytes);
    const s32 on = Platform::System::ModEnabled(m);
    const bool has_page = Platform::System::ModPageRows(m) > 0;
    // A mod with a page but no switch gets a single row that opens the page by an action code. The
    // mod number sits above the low 8 bits: mod 2 uses kModPage + 512.
    if (Platform::System::ModHasSwitch(m) == 0 && has_page) {
      g_options.mod_page_built[m] = 0;
      ActionItem* opener = &g_options.opening_rows[m];
      ActionItem::Construct(opener, 0, options_row::kFirstModLink + m,
                            action_code::kModPage + 256 * m, 1);
      opener->base.label = GuestAddress(g_options.mod_labels[m]);
      MenuPage::Add(mods, &opener->base);
      continue;
    }
    ToggleItem* toggle = &g_options.switch_rows[m];
    ToggleItem::Construct(toggle, 0, options_row::kFirstModSwitch + m, 0, 1, 1, on != 0 ? 1 : 0, 1);
    toggle->choice.value.base.label = GuestAddress(g_options.mod_labels[m]);
    MenuPage::Add(mods, &toggle->choice.value.base);
    // A mod without page rows is finished with its switch.
    if (!has_page) continue;
    g_options.mod_page_built[m] = 0;
    LinkItem* link = &g_options.mod_links[m];
    // The link starts without a page. It must be constructed before BuildModPage, which writes the
    // finished page into it; the other order would wipe that address.
    LinkItem::ConstructNamed(link, g_options.mod_titles[m], options_row::kFirstModLink + m, nullptr,
                             1);
    // The page of a mod that is off is left unbuilt, and its link hidden, until ModValueStepped
    // sees the mod switched on.
    if (on != 0) BuildModPage(m);
    link->base.enabled = link->base.visible = g_options.mod_page_built[m] != 0 ? kAllSlots : 0;
    MenuPage::Add(mods, &link->base);
  }
  BackItem::Construct(&g_options.mods_back, 4, 28, &options->base, 1);
  MenuPage::Add(mods, &g_options.mods_back.base);
  // From here on switch changes reach ModValueStepped. OptionsPage::Destroy takes the hook out
  // again.
  ValueChangedHook() = static_cast<u32>(reinterpret_cast<uintptr_t>(&ModValueStepped));
}

// Callers test for null and leave vibration alone when there is no controller record.
GamePadController* PadController() {
  return GuestPointer<GamePadController>(qr::guest::GamePadController());
}

// Page methods.
void GameOptionsPage_Entered(MenuPage* page, u32 slot, u32) {
  MenuItem* vibration = MenuPage::Find(page, options_row::kVibration);
  GamePadController* pads = PadController();
  // The row shows the controller's present state before the first Frame, which would otherwise
  // write the row's old value back.
  if (vibration != nullptr && pads != nullptr)
    MenuItem::SetFlag(vibration, slot, (pads->flags & kVibrationBit) != 0 ? 1 : 0);
  MenuItem* text = MenuPage::Find(page, options_row::kTextLanguage);
  if (text == nullptr) return;
  const s32 e =
      Selected(Platform::System::TextLanguageSelected(), Platform::System::TextLanguageCount());
  // Remembered together with the row's value, so that merely entering the page does not count as a
  // language change.
  g_options.last_text = static_cast<u32>(e);
  ItemSetInt(text, slot, e);
  if (g_options.speech_row_made != 0) {
    const s32 s = Selected(Platform::System::SpeechLanguageSelected(),
                           Platform::System::SpeechLanguageCount());
    g_options.last_speech = static_cast<u32>(s);
    ItemSetInt(&g_options.speech_row.value.base, slot, s);
  }
  RefreshLanguageTitles(page);
}

void GameOptionsPage_Frame(MenuPage* page, u32 slot, MenuInput*, MenuSounds*) {
  MenuItem* vibration = MenuPage::Find(page, options_row::kVibration);
  GamePadController* pads = PadController();
  if (vibration != nullptr && pads != nullptr) {
    // Stays 0 when GetFlag has no valid answer, and vibration is then turned off.
    u8 on = 0;
    MenuItem::GetFlag(vibration, slot, &on);
    if (on == 0) {
      GamePadController::DisableVibration(pads);
    } else {
      pads->flags |= kVibrationBit;
    }
  }
  MenuItem* text = MenuPage::Find(page, options_row::kTextLanguage);
  if (text == nullptr) return;
  const s32 v = RowValue(text, slot);
  // Acts only on a new value that the host still offers. Without the comparison the languages
  // would be applied again on each frame.
  if (v >= 0 && static_cast<u32>(v) != g_options.last_text &&
      v < Platform::System::TextLanguageCount()) {
    g_options.last_text = static_cast<u32>(v);
    Platform::System::SetTextLanguage(static_cast<u32>(v));
    ApplyLanguages(1);
    // The host is asked for the titles again, since the change may affect their wording.
    RefreshLanguageTitles(page);
  }
  if (g_options.speech_row_made == 0) return;
  const s32 s = RowValue(&g_options.speech_row.value.base, slot);
  if (s >= 0 && static_cast<u32>(s) != g_options.last_speech &&
      s < Platform::System::SpeechLanguageCount()) {
    g_options.last_speech = static_cast<u32>(s);
    Platform::System::SetSpeechLanguage(static_cast<u32>(s));
    // The game languages again and the voice bank of the new speech language.
    ApplyLanguages(0);
  }
}
// Nothing is left to do here, because Frame has already carried each change over.
void GameOptionsPage_Left(MenuPage*, u32, u32) {}

void GraphicsOptionsPage_Entered(MenuPage* page, u32 slot, u32) {
  MenuItem* widescreen = MenuPage::Find(page, options_row::kWidescreen);
  if (widescreen != nullptr) MenuItem::SetFlag(widescreen, slot, qr::guest::WidescreenOn());
  SyncDisplaySettingRows(page, slot);
}

void GraphicsOptionsPage_Frame(MenuPage* page, u32 slot, MenuInput*, MenuSounds*) {
  MenuItem* widescreen = MenuPage::Find(page, options_row::kWidescreen);
  // Writes straight into the setting. GetFlag leaves it unchanged unless the row answers 0 or 1.
  if (widescreen != nullptr) MenuItem::GetFlag(widescreen, slot, &qr::guest::WidescreenOn());
  const u32 count = Bounded(Platform::Graphics::DisplaySettingCount(), kMostDisplaySettings);
  for (u32 k = 0; k < count; ++k) {
    MenuItem* row = MenuPage::Find(page, options_row::kFirstDisplaySetting + k);
    if (row == nullptr) continue;
    const s32 v = RowValue(row, slot);
    // Compared with the host's own value, not a remembered one, so a change made elsewhere is
    // noticed too.
    if (v >= 0 && v != Platform::Graphics::DisplaySettingValue(k)) {
      Platform::Graphics::SetDisplaySetting(k, static_cast<u32>(v));
      // Setting one value may alter others or be turned down, so all rows are read back from the
      // host at once. The rows still to come in this loop are then compared with fresh values.
      SyncDisplaySettingRows(page, slot);
    }
  }
}

// Turns a level into the 0 to 10 scale of the volume rows, the reverse of the 0.1 factor used when
// a row is applied; the added half is for rounding.
s32 VolumeLevel(s32 group) { return FloatToInt(GroupVolumeLevel(group) * 10.0f + 0.5f); }
// Sets groups 0, 1 and 3 together, since one row governs all three. Group 2 has a row of its own
// and is not touched.
void SetGameVolumes(f32 v) {
  SetGroupVolume(0, v, v);
  SetGroupVolume(1, v, v);
  SetGroupVolume(3, v, v);
}

// Group 0 stands for groups 0, 1 and 3 when the effects row is filled. SoundOutputMode becomes the
// stereo row's choice.
void SoundOptionsPage_Entered(MenuPage* page, u32 slot, u32) {
  if (MenuItem* row = MenuPage::Find(page, options_row::kEffectsVolume))
    ItemSetInt(row, slot, VolumeLevel(0));
  if (MenuItem* row = MenuPage::Find(page, options_row::kGroup2Volume))
    ItemSetInt(row, slot, VolumeLevel(2));
  if (MenuItem* row = MenuPage::Find(page, options_row::kStereo))
    ItemSetInt(row, slot, qr::guest::SoundOutputMode());
}

// Gives 0 when the page has no such row.
s32 ValueOfRow(MenuPage* page, u32 id, u32 slot) {
  MenuItem* row = MenuPage::Find(page, id);
  return row != nullptr ? RowValue(row, slot) : 0;
}

// Lets the player hear the row being set. With effects at 10 and group 2 at 3, groups 0, 1 and 3
// play at 0.3 while the group 2 row is selected and at 1.0 on any other row. Group 2 itself does
// not change here.
void SoundOptionsPage_Frame(MenuPage* page, u32 slot, MenuInput*, MenuSounds*) {
  MenuItem* selected = SelectedItem(page, slot);
  const u32 id = selected != nullptr && ItemId(selected) == options_row::kGroup2Volume
                     ? options_row::kGroup2Volume
                     : options_row::kEffectsVolume;
  SetGameVolumes(static_cast<f32>(ValueOfRow(page, id, slot)) * 0.1f);
}

// Puts groups 0, 1 and 3 back to the effects row's value, which Frame may have replaced with that
// of group 2, and only now applies group 2 and the stereo choice.
void SoundOptionsLeft(MenuPage* page, u32 slot, u32) {
  SetGameVolumes(static_cast<f32>(ValueOfRow(page, options_row::kEffectsVolume, slot)) * 0.1f);
  const f32 group2 = static_cast<f32>(ValueOfRow(page, options_row::kGroup2Volume, slot)) * 0.1f;
  SetGroupVolume(2, group2, group2);
  SetMusicStereo(ValueOfRow(page, options_row::kStereo, slot));
}

MenuPage* OptionsPage_Back(MenuPage*, u32) {
  if (u8* g = GameControllerRecord()) {
    auto* hud = reinterpret_cast<RendererRelatedInGameController*>(g + game_controller::kHud);
    // The screen behind the options depends on where they were opened from: flow state 8 returns
    // to the main menu layout, any other state to the pause layout.
    SwitchMenuScreen(hud, GameFlowState(g) == kMainMenuState ? front_end_layout::kMainMenu
                                                             : front_end_layout::kPause);
  }
  // Not a page address and not to be read through. Step only tests the answer for null, so this
  // makes the back sound play even when the page has no parent.
  return GuestPointer<MenuPage>(1);
}

// For pages that lie inside a larger record or in static storage: flags 0 releases their arrays
// but not the page itself.
void DestroyEmbedded(MenuPage* page) {
  page->table = qr::guest::kFrontEndPageMethods;
  MenuPage::Destroy(page, 0);
}

}  // namespace

MenuPage* ModsPage() { return ModsPageRecord(); }

// Each row is allocated on its own and left out if the heap refuses it. Both volume rows run from
// 0 to 10 without wrapping and start at 10 until Entered fills in the real levels.
MenuPage* ConstructSoundOptionsPage(MenuPage* sound, MenuPage* options) {
  MenuPage::ConstructTitled(sound, 14, 1);
  sound->table = qr::guest::kSoundOptionsPageMethods;
  sound->parent = GuestAddress(options);
  auto* effects =
      static_cast<ValueItem*>(QR_ALLOCATE(sizeof(ValueItem), "SoundOptionsPage::Construct"));
  auto* group2 =
      static_cast<ValueItem*>(QR_ALLOCATE(sizeof(ValueItem), "SoundOptionsPage::Construct"));
  auto* stereo =
      static_cast<ChoiceItem*>(QR_ALLOCATE(sizeof(ChoiceItem), "SoundOptionsPage::Construct"));
  auto* sound_back =
      static_cast<BackItem*>(QR_ALLOCATE(sizeof(BackItem), "SoundOptionsPage::Construct"));
  if (effects != nullptr)
    AddRow(sound,
           &ValueItem::Construct(effects, 18, options_row::kEffectsVolume, 0, 10, 0, 10, 1)->base);
  if (group2 != nullptr)
    AddRow(sound,
           &ValueItem::Construct(group2, 19, options_row::kGroup2Volume, 0, 10, 0, 10, 1)->base);
  if (stereo != nullptr) {
    ChoiceItem::Construct(stereo, 20, options_row::kStereo, 3, 1, 0, 1);
    // The three choices use the consecutive text ids 6, 7 and 8.
    for (u32 i = 0; i < 3; ++i) ChoiceItem::SetChoiceText(stereo, i, static_cast<s32>(6 + i));
    AddRow(sound, &stereo->value.base);
  }
  if (sound_back != nullptr)
    AddRow(sound, &BackItem::Construct(sound_back, 4, 28, options, 1)->base);
  return sound;
}

// The game, graphics and sound pages are members of the options page, so links and parents can
// point at them for as long as it lives. Each table word is set after ConstructTitled, which
// leaves the base table there, and the order of the AddRow calls is the order on screen.
OptionsPage* OptionsPage::Construct(OptionsPage* page, MenuPage* parent) {
  MenuPage* b = &page->base;
  MenuPage::ConstructTitled(b, 11, 1);
  b->table = qr::guest::kOptionsPageMethods;
  b->parent = GuestAddress(parent);
  MenuPage* game = &page->game;
  MenuPage::ConstructTitled(game, 15, 1);
  game->table = qr::guest::kGameOptionsPageMethods;
  game->parent = GuestAddress(b);
  // Made early but added after the language rows, so that it stays at the bottom whatever those
  // turn out to be.
  MenuItem* game_back = NewBack(4, 28, b);
  AddRow(game, NewToggle(21, options_row::kVibration, 2, 3));
  BuildLanguageRows(game);
  AddRow(game, game_back);

  MenuPage* graphics = &page->graphics;
  MenuPage::ConstructTitled(graphics, 13, 1);
  graphics->table = qr::guest::kGraphicsOptionsPageMethods;
  graphics->parent = GuestAddress(b);
  auto* position =
      static_cast<ActionItem*>(QR_ALLOCATE(sizeof(ActionItem), "OptionsPage::Construct"));
  if (position != nullptr) {
    ActionItem* row = ActionItem::Construct(position, 17, 21, action_code::kScreenPosition, 1);
    AddRow(graphics, &row->base);
  }
  AddRow(graphics, NewToggle(16, options_row::kWidescreen, 0, 1));
  BuildDisplayRows(graphics);
  AddRow(graphics, NewBack(4, 28, b));

  MenuPage* sound = ConstructSoundOptionsPage(&page->sound, b);

  AddRow(b, NewLink(13, 6, graphics));
  AddRow(b, NewLink(14, 7, sound));
  AddRow(b, NewLink(15, 8, game));
  MenuItem* back = NewBack(4, 29, parent);
  // Without mods there is neither a mods page nor a link to it, and the value hook is not
  // installed.
  if (Platform::System::ModCount() > 0) {
    BuildModsPage(page);
    auto* mods = static_cast<LinkItem*>(QR_ALLOCATE(sizeof(LinkItem), "OptionsPage::Construct"));
    if (mods != nullptr)
      AddRow(b, &LinkItem::ConstructNamed(mods, kModsTitle, options_row::kMods, ModsPageRecord(), 1)
                     ->base);
  }
  // Added after the optional mods link to keep it the last row.
  AddRow(b, back);
  return page;
}
QR_RETAIL_PORT(0x00164418, OptionsPage::Construct);
QR_RETAIL_PORT(0x001646C8, ConstructSoundOptionsPage);

// Builds a mod's page on first need and gives the same page on later calls until
// OptionsPage::Destroy. BuildModsPage must have run before, because the title text and the parent
// come from its records. Null is the answer for a mod number out of range or a mod without rows.
MenuPage* BuildModPage(u32 mod) {
  if (mod >= kMostMods) return nullptr;
  MenuPage* page = &g_options.mod_pages[mod];
  if (g_options.mod_page_built[mod] != 0) return page;
  const u32 rows = Bounded(Platform::System::ModPageRows(mod), kMostModRows);
  // The page is not marked as built, so a later call asks the host again.
  if (rows == 0) return nullptr;
  g_options.mod_page_built[mod] = 1;
  MenuPage::Construct(page, g_options.mod_titles[mod], 1);
  page->table = qr::guest::kFrontEndPageMethods;
  page->parent = g_options.mods_page;
  for (u32 i = 0; i < rows; ++i) {
    char* label = g_options.row_labels[mod][i];
    Platform::System::ModPageRowLabel(mod, i, label, kModTextBytes);
    Terminate(label, kModTextBytes);
    ActionItem* row = &g_options.mod_rows[mod][i];
    // The action code packs mod and row: mod 2, row 5 gives kModPageRow + 517. The row part has to
    // stay below 256 to keep the two apart.
    ActionItem::Construct(row, 0, options_row::kFirstModRow + i,
                          action_code::kModPageRow + 256 * mod + i, 1);
    row->base.label = GuestAddress(label);
    MenuPage::Add(page, &row->base);
  }
  BackItem::Construct(&g_options.mod_backs[mod], 4, 28, ModsPageRecord(), 1);
  MenuPage::Add(page, &g_options.mod_backs[mod].base);
  // Gives the mod's link row its target.
  g_options.mod_links[mod].base.page = GuestAddress(page);
  return page;
}

// The hook fires for value items on any page, so the id range is what picks out the mod switches.
// The host is told only when its state differs from the row.
void ModValueStepped(MenuItem* row, u32 slot) {
  if (row == nullptr || g_options.mods_page == 0) return;
  const u32 id = ItemId(row);
  if (id < options_row::kFirstModSwitch || id >= options_row::kFirstModSwitch + kMostMods) return;
  const u32 m = id - options_row::kFirstModSwitch;
  const bool on = RowValue(row, slot) != 0;
  if ((Platform::System::ModEnabled(m) != 0) != on) Platform::System::SetModEnabled(m, on ? 1 : 0);
  // Must come before ShowModLink, which shows the link only for a page already built. Switching
  // off keeps the page for the next time and just hides its link.
  if (on) BuildModPage(m);
  ShowModLink(m, on);
}

void SyncDisplaySettingRows(MenuPage* page, u32 slot) {
  const u32 count = Bounded(Platform::Graphics::DisplaySettingCount(), kMostDisplaySettings);
  for (u32 k = 0; k < count; ++k) {
    auto* row =
        reinterpret_cast<ChoiceItem*>(MenuPage::Find(page, options_row::kFirstDisplaySetting + k));
    if (row == nullptr) continue;
    ItemSetInt(&row->value.base, slot, Platform::Graphics::DisplaySettingValue(k));
    if (row->use_strings == 0 || row->strings == 0) continue;
    for (u32 j = 0; j < row->count; ++j) {
      // Labels are rewritten in their own 32-byte buffers, so the addresses held by the row stay
      // valid.
      char* choice = GuestPointer<char>(GuestPointer<u32>(row->strings)[j]);
      Platform::Graphics::DisplaySettingChoiceLabel(k, j, choice, kLabelBytes);
      Terminate(choice, kLabelBytes);
    }
  }
}

// The hook goes first, so no switch change can reach pages being taken down. Mod pages and the
// mods page follow, then the embedded pages, and the options page last, because bit 0 of flags
// frees the memory the embedded ones lie in. Clearing mods_page and the built marks lets the next
// Construct start anew.
void OptionsPage::Destroy(OptionsPage* page, u32 flags) {
  if (g_options.mods_page != 0) {
    ValueChangedHook() = 0;
    for (u32 m = 0; m < kMostMods; ++m) {
      if (g_options.mod_page_built[m] == 0) continue;
      DestroyEmbedded(&g_options.mod_pages[m]);
      g_options.mod_page_built[m] = 0;
    }
    DestroyEmbedded(ModsPageRecord());
    g_options.mods_page = 0;
  }
  DestroyEmbedded(&page->sound);
  DestroyEmbedded(&page->graphics);
  DestroyEmbedded(&page->game);
  page->base.table = qr::guest::kFrontEndPageMethods;
  MenuPage::Destroy(&page->base, flags);
}
QR_RETAIL_PORT(0x00166C10, OptionsPage::Destroy);

QR_RETAIL_PORT(0x00166A78, GameOptionsPage_Entered);
QR_RETAIL_PORT(0x00166AC0, GameOptionsPage_Frame);
QR_RETAIL_PORT(0x00166B28, GameOptionsPage_Left);
QR_RETAIL_PORT(0x00166BA0, GraphicsOptionsPage_Entered);
QR_RETAIL_PORT(0x00166B58, GraphicsOptionsPage_Frame);
QR_RETAIL_PORT(0x00166C98, SoundOptionsPage_Entered);
QR_RETAIL_PORT(0x00166DB8, SoundOptionsPage_Frame);
QR_RETAIL_PORT(0x00166EC8, SoundOptionsLeft);
QR_RETAIL_PORT(0x00164348, OptionsPage_Back);

namespace {
#define QR_PAGE_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// Fills one options table. The five operations that differ between pages are parameters;
// BeginFrame and EndFrame are the base class's for each of them.
#define QR_OPTIONS_SLOTS(entered, frame, left, back, destroy)                                      \
  QR_PAGE_SLOT(page_slot::kEntered, entered), QR_PAGE_SLOT(page_slot::kFrame, frame),              \
      QR_PAGE_SLOT(page_slot::kLeft, left), QR_PAGE_SLOT(page_slot::kDestroy, destroy),            \
      QR_PAGE_SLOT(page_slot::kBack, back),                                                        \
      QR_PAGE_SLOT(page_slot::kBeginFrame, MenuPage::BeginFrame),                                  \
      QR_PAGE_SLOT(page_slot::kEndFrame, MenuPage::EndFrame)
// Only this page replaces Back, to switch the screen behind the menu, and only its Destroy takes
// the embedded and static pages down.
const ClassTableSlot kOptionsPageSlots[] = {QR_OPTIONS_SLOTS(
    MenuPage::Entered, MenuPage::Frame, MenuPage::Left, OptionsPage_Back, OptionsPage::Destroy)};
const ClassTableSlot kGameOptionsPageSlots[] = {
    QR_OPTIONS_SLOTS(GameOptionsPage_Entered, GameOptionsPage_Frame, GameOptionsPage_Left,
                     MenuPage::Back, DestroyFrontEndPage)};
const ClassTableSlot kGraphicsOptionsPageSlots[] = {
    QR_OPTIONS_SLOTS(GraphicsOptionsPage_Entered, GraphicsOptionsPage_Frame, MenuPage::Left,
                     MenuPage::Back, DestroyFrontEndPage)};
// The one table here whose Left does work: group 2 and the stereo choice are applied there.
const ClassTableSlot kSoundOptionsPageSlots[] = {
    QR_OPTIONS_SLOTS(SoundOptionsPage_Entered, SoundOptionsPage_Frame, SoundOptionsLeft,
                     MenuPage::Back, DestroyFrontEndPage)};
#undef QR_OPTIONS_SLOTS
#undef QR_PAGE_SLOT
}  // namespace
// Each table is registered at the address its page's constructor writes into the table word, so
// the two must name the same constant.
QR_CLASS_TABLE(OptionsPage, qr::guest::kOptionsPageMethods, kOptionsPageSlots);
QR_CLASS_TABLE(GameOptionsPage, qr::guest::kGameOptionsPageMethods, kGameOptionsPageSlots);
QR_CLASS_TABLE(GraphicsOptionsPage, qr::guest::kGraphicsOptionsPageMethods,
               kGraphicsOptionsPageSlots);
QR_CLASS_TABLE(SoundOptionsPage, qr::guest::kSoundOptionsPageMethods, kSoundOptionsPageSlots);
