// The front end's pages and rows: the main menu, pause, extras with its galleries, game over, the
// quit and autosave questions, the notices, the level sets and the screen position, each a MenuPage
// of its own class, with the rows that act (ActionItem), play a movie (MovieItem), open a gallery
// (GalleryItem) or restart (RestartItem). `StartUp` builds every page into the HUD's page slots and
// wires the HUD's menus. What the rows and pages do when used is here too. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/module.h"

struct MenuInput;
struct MenuSounds;
struct MenuWidget;
struct RendererRelatedInGameController;

// A page without rows whose entry starts a memory-card task; +80 the page it belongs to.
struct OwnedPage {
  MenuPage base;
  u32 owner;
};
static_assert(sizeof(OwnedPage) == 84);

struct MainMenuPage {
  MenuPage base;
  OwnedPage new_game;
  OwnedPage load_game;

  // Retail 0x00165FB8.
  static MainMenuPage* Construct(MainMenuPage* page);
};
static_assert(offsetof(MainMenuPage, load_game) == 164 && sizeof(MainMenuPage) == 248);

struct PausePage {
  MenuPage base;
  OwnedPage save_game;
  OwnedPage load_game;
  MenuPage quit;  // built, linked by no row

  // Retail 0x00163EE8.
  static PausePage* Construct(PausePage* page);
};
static_assert(offsetof(PausePage, quit) == 248 && sizeof(PausePage) == 328);

// A gallery page: +80 its kind (0 bosses, 1 movies, 2 enemies, 3 concept, 4 storyboards, 5 unseen).
struct GalleryPage {
  MenuPage base;
  u32 kind;
};
static_assert(sizeof(GalleryPage) == 84);

inline constexpr u32 kGalleryKinds = 6;
inline constexpr u32 kGalleryRows = 16;

struct ExtrasPage {
  MenuPage base;
  GalleryPage bosses, concept_art, enemies, movies, storyboards, unseen;

  // Retail 0x001633C8.
  static ExtrasPage* Construct(ExtrasPage* page);
};
static_assert(offsetof(ExtrasPage, movies) == 332 && sizeof(ExtrasPage) == 584);

inline constexpr u32 kLevelSets = 4;
inline constexpr u32 kLevelPositions = 5;

struct LevelsPage {
  MenuPage base;
  u32 levels[kLevelPositions];  // LevelWidget, 0 for an empty position
  u32 rings[kLevelPositions];   // RingWidget

  // Set 0..3 gets its four level rows, each with its ring and level widgets linked into `widget`'s
  // chain; a set of 4 or more gets none (retail 0x001638C0).
  static LevelsPage* Construct(LevelsPage* page, u32 set, MenuWidget* widget);

  // Retail 0x00166458.
  static void Destroy(LevelsPage* page, u32 flags);
};
static_assert(offsetof(LevelsPage, rings) == 100 && sizeof(LevelsPage) == 120);

struct ActionItem {
  MenuItem base;
  u32 code;

  // Retail 0x001636D0.
  static MenuPage* Activate(ActionItem* item, u32 slot, MenuPage* page);

  static ActionItem* Construct(ActionItem* item, u32 label_id, u32 id, u32 code, u32 slots);
};
static_assert(sizeof(ActionItem) == 24);

struct MovieItem {
  MenuItem base;
  s32 movie;

  static MovieItem* Construct(MovieItem* item, u32 label_id, u32 id, s32 movie, u32 slots);
};
static_assert(sizeof(MovieItem) == 24);

struct GalleryItem {
  MenuItem base;
  u8 first, last;  // pictures
  u16 unused;
  GameString path;  // the pictures' base path
};
static_assert(offsetof(GalleryItem, path) == 24 && sizeof(GalleryItem) == 36);

struct RestartItem {
  ChoiceItem base;
  u32 code;  // bit 0 set, the level-entry kind in bits 1-7

  // Retail 0x00166808.
  static MenuPage* Activate(RestartItem* item, u32 slot, MenuPage* page);

  static RestartItem* Construct(RestartItem* item, u32 label_id, u32 id, u32 kind, u32 slots);
};
static_assert(sizeof(RestartItem) == 84);

// Action codes of an ActionItem (above 8: the mods' pages, game/frontend/options_pages.h).
namespace action_code {
inline constexpr u32 kResume = 0, kOptions = 1, kScreenPosition = 2, kQuitQuestion = 3, kQuit = 4;
inline constexpr u32 kAutosaveQuestion = 5, kStopSaving = 6, kLoad = 7, kSave = 8;
inline constexpr u32 kModPageRow = 1u << 12;  // bits 8-11 the mod, 0-7 the row
inline constexpr u32 kModPage = 1u << 13;     // bits 8-11 the mod
}  // namespace action_code

// The HUD's layouts the pages switch to.
namespace front_end_layout {
inline constexpr u32 kOptions = 9, kScreenPosition = 10, kMainMenu = 11, kPause = 12;
inline constexpr u32 kAutosaveQuestion = 13, kQuitQuestion = 14, kEveryMenu = 43;
}  // namespace front_end_layout

// Page slots of the HUD record (index into its `pages`).
namespace page_slot_index {
inline constexpr u32 kScreenPosition = 0, kExtras = 1, kMainMenu = 2, kGameOver = 3, kPause = 4;
inline constexpr u32 kDisableAutosave = 5, kQuit = 6, kNotices = 7, kLevels = 11, kOptions = 15;
inline constexpr u32 kSaveChoices = 16, kSaveSlots = 17;
}  // namespace page_slot_index

// The menu fade time: half a second of clock units, toward zero.
inline s32 MenuFadeTicks() { return FloatToInt(qr::guest::TicksToTime() * 0.5f); }
// Hides every menu screen and shows layout `layout`, both over the fade time.
void SwitchMenuScreen(RendererRelatedInGameController* hud, u32 layout);

// Page constructors; each answers the page. A row the heap refuses is left out.
MenuPage* ConstructFrontEndPage(MenuPage* page, const char* title, MenuPage* parent);
MenuPage* ConstructFrontEndPageTitled(MenuPage* page, u32 title_id, MenuPage* parent);
void DestroyFrontEndPage(MenuPage* page, u32 flags);
MenuPage* QuitPage_Construct(MenuPage* page, MenuPage* parent);
MenuPage* DisableAutosavePage_Construct(MenuPage* page, MenuPage* parent);
MenuPage* GameOverPage_Construct(MenuPage* page);
// Action flag 0: the row goes back to the exit page; 1: it resumes play (action 0).
MenuPage* NoticePage_Construct(MenuPage* page, u32 action, MenuPage* parent);
MenuPage* ScreenPositionPage_Construct(MenuPage* page, MenuPage* parent);
// Destructors of the pages that embed others (reached through slot 4 of the class table).
void DestroyExtrasPage(ExtrasPage* page, u32 flags);
void DestroyMainMenuPage(MainMenuPage* page, u32 flags);
void DestroyPausePage(PausePage* page, u32 flags);

void DestroyActionItem(ActionItem* item, u32 flags);
void DestroyMovieItem(MovieItem* item, u32 flags);
void DestroyGalleryItem(GalleryItem* item, u32 flags);
void DestroyRestartItem(RestartItem* item, u32 flags);

// The rows' activations.
MenuPage* ActivateMovieItem(MovieItem* item, u32 slot, MenuPage* page);
MenuPage* ActivateGalleryItem(GalleryItem* item, u32 slot, MenuPage* page);

// Builds and wires every front-end page into the HUD (its page slots, menus, bindings, drawers
// and sounds). `pad` is the GamePad the menus poll, `font` the game font, `sounds` the game
// controller's sound table (retail 0x0016FEF0).
void RendererRelatedInGameController_StartUp(RendererRelatedInGameController* hud, u32 pad,
                                             u32 font, u32 font_again, u32 sounds);

// The front-end code's module statics (the unit pairs, the steps, the shade, the eighth turn, the
// zero and colours 15 and 8); acts only on (1, 0xFFFF), as the module's static initialisation
// calls it.
void FUN_00164b88(u32 initialise, u32 priority);
void FUN_00167140();
