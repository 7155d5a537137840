// The options page and its sub-pages: game options (vibration, the text and speech languages the
// host offers), graphics options (widescreen, the screen position, one row per host display
// setting), sound options (two volumes and the stereo mode) and, when the host has mods, the mods
// page with a switch per mod and the mods' own pages. The languages, display settings and mods are
// the host's: the rows show what it reports and hand every choice back. Host labels are cut to
// their buffers; the lists to 16 languages, 16 mods, 32 rows a mod page and 8 display settings.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/frontend/menu_page.h"
#include "game/platform/module.h"

struct OptionsPage {
  MenuPage base;
  MenuPage game;
  MenuPage graphics;
  u32 unused240;
  MenuPage sound;

  // Retail 0x00164418.
  static OptionsPage* Construct(OptionsPage* page, MenuPage* parent);

  // Retail 0x00166C10.
  static void Destroy(OptionsPage* page, u32 flags);
};
static_assert(offsetof(OptionsPage, graphics) == 160 && offsetof(OptionsPage, sound) == 244);
static_assert(sizeof(OptionsPage) == 324);

inline constexpr u32 kMostLanguages = 16;
inline constexpr u32 kMostMods = 16;
inline constexpr u32 kMostModRows = 32;
inline constexpr u32 kMostDisplaySettings = 8;
inline constexpr u32 kMostDisplayChoices = 64;

// Row ids of the options pages.
namespace options_row {
inline constexpr u32 kVibration = 26, kSpeech = 27, kTextLanguage = 31;
inline constexpr u32 kWidescreen = 22, kFirstDisplaySetting = 32;
inline constexpr u32 kEffectsVolume = 23, kGroup2Volume = 24, kStereo = 25;
inline constexpr u32 kMods = 48, kFirstModSwitch = 64, kFirstModLink = 80, kFirstModRow = 256;
}  // namespace options_row

// The sound page (title 14) under the options page `options`: the effects and group-2 volumes,
// the stereo choice and the back row. Also known as `SoundOptionsPage::Construct`.
MenuPage* ConstructSoundOptionsPage(MenuPage* sound, MenuPage* options);
// Mod m's own page, built on the first call; null when m > 15 or the mod has no rows.
MenuPage* BuildModPage(u32 mod);
// The mods page, null when there is none.
MenuPage* ModsPage();
// After a value row changed: a mod switch hands its value to the host and shows its link row.
void ModValueStepped(MenuItem* row, u32 slot);
// Every display row's value and choice labels from the host.
void SyncDisplaySettingRows(MenuPage* page, u32 slot);
