// The HUD record (RendererRelatedInGameController, 19,280 bytes inside the game controller): a
// widget controller extended with the pickup word, the three picture banks, the effects, the menu
// records, the page slots, the sprites, emitters and picture tiles the widgets draw with, the text
// line, and from +4672 the widgets themselves. Construct builds every member in place and gives
// each widget its screen layout; the flow, the counters and the front end then show and hide whole
// screens by layout. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/widget_controller.h"
#include "game/hud/widget_effects.h"
#include "game/text2d/screen_emitters.h"
#include "game/text2d/sprites.h"

inline constexpr u32 kHudPictureBanks = 3;
inline constexpr u32 kHudSprites = 46;
inline constexpr u32 kHudEmitters = 8;
inline constexpr u32 kHudPageSlots = 18;
inline constexpr u32 kHudMenuDrawers = 9;
inline constexpr u32 kHudScreens = 45;  // layouts with groups; 45 to 63 name none

struct TimeClock;

struct HudKeyTrack {
  u32 count;
  u32 keys;  // guest address of the keys
};

struct RendererRelatedInGameController {
  WidgetController controller;
  u32 unused780;
  u32 pickup;  // u8 +784 icon, u8 +785 fruit waiting, u16 +786 gem colour
  u32 pictures[kHudPictureBanks];         // bit 0 loading, bits 1-8 loaded id, bits 9-16 wanted id
  u32 autosave_count;
  s32 pulse_countdown;                    // clock units
  CurveScaleEffect pulse;
  WidgetEffect slide, spin, rock;
  u32 progress;                           // GameProgress
  u32 font;                               // Font
  GameString picture_name;
  u8 menu_bindings[12];                   // ButtonBindings
  u8 menu_input[12];                      // MenuInput
  u8 menu_drawers[kHudMenuDrawers][92];   // MenuDrawer
  u8 menu_sounds[104];                    // MenuSounds
  u32 pages[kHudPageSlots];
  u8 material[112];                       // the HUD's material record
  u32 particle_material;
  Sprite2D particle_sprite;
  HudKeyTrack particle_tracks[4];         // colour, size, C, D
  Emitter2D emitters[kHudEmitters];
  u32 unused2748;
  SparkleEffect sparkle;
  u32 icon_materials[3];                  // HUD icons 0 to 2 (sprites 3 to 5), 0 none
  Sprite2D sprites[kHudSprites];
  Sprite2D tiles[kPictureTiles];          // the full-screen picture, 4 x 2
  TextLine text_line;
  u8 widgets[19280 - 4672];

  // Builds the whole record with the game's font and progress record; answers the HUD.
  static RendererRelatedInGameController* Construct(RendererRelatedInGameController* hud, u32 font,
                                                    u32 progress);
  // Takes the record down (the front end's page slots 0 and 7 to 10 are left alone); bit 0 of
  // `flags` frees the record.
  static void Destroy(RendererRelatedInGameController* hud, u32 flags);
  // Layouts 0 to 44 from the screens' group masks; layouts 45 to 63 are left as they are.
  static void SetUpScreens(RendererRelatedInGameController* hud);
  // HUD sprites 0 to 5 take the flat material.
  static void SetUpFlatSprites(RendererRelatedInGameController* hud);
  // The in-game set-ups: the time display, the cutscene bands, fade and bottom text, the extras
  // screen and the loading screen.
  static void SetUpTimeHud(RendererRelatedInGameController* hud);
  static void SetUpOverlays(RendererRelatedInGameController* hud);
  static void SetUpExtras(RendererRelatedInGameController* hud);
  static void SetUpLoadingScreen(RendererRelatedInGameController* hud);
  // The menu set-ups: main menu, backdrop and rings with the menu pulse, level menus, options,
  // pause screen with its status panel, save screens.
  static void SetUpMainMenu(RendererRelatedInGameController* hud);
  static void SetUpMenuRings(RendererRelatedInGameController* hud);
  static void SetUpLevelsMenus(RendererRelatedInGameController* hud);
  static void SetUpOptionsMenu(RendererRelatedInGameController* hud);
  static void SetUpPauseMenu(RendererRelatedInGameController* hud);
  static void SetUpSaveScreens(RendererRelatedInGameController* hud);
  // Kind '&': the sparkle over the pickup icon in the colour of the last gem (or of a crystal);
  // kind '$': the lives counter rocks; other kinds nothing.
  static void PlayPickupEffect(RendererRelatedInGameController* hud, s32 kind);
  // The frame's fill of texts, pictures and visibility from the progress record and the player
  // (guest address, 0 none).
  static void UpdateHud(RendererRelatedInGameController* hud, u32 player);
  // Lives := clamp(lives + n, 0, 100); the lives counter shown and rocked; with `pop_up` the
  // extra-life face slides in, spins and a sound plays. No progress record: the count is left
  // alone.
  static void AddLives(RendererRelatedInGameController* hud, s32 n, u32 pop_up);
  // The particle material from the HUD's material, the particle sprite, the four key tracks and
  // the nine 2D emitters (the eighth the sparkle's); made once, when the start-up ends (the game
  // flow's, game/flow/hud_frame.cpp).
  static void SetUpParticles(RendererRelatedInGameController* hud);
  // The picture banks (bank 0 to 2: bit 0 loading, bits 1-8 the picture loaded, bits 9-16 the
  // picture wanted), as the game flow loads and releases them.
  // The bank's picture released; its loaded id becomes the bank's empty id (FUN_00170bd8).
  static void ReleasePicture(RendererRelatedInGameController* hud, u32 bank);
  // The bank's wanted picture, when it is not the one loaded: the bank released, the picture's file
  // (its path from the data image's folder and name texts and the language folder) queued on reader
  // storage 1 with the bank's loading bit set, and loaded at once when `now`. A picture past its
  // bank's names stands loaded with nothing shown; one whose path cannot be read fails as a file
  // the disc lacks does (its line, the failure kept, the bank not loading); without a storage or
  // heap room the bank is left empty to try again (FUN_00170d30).
  static void LoadPicture(RendererRelatedInGameController* hud, u32 bank, u32 now);
  // The reset a game reset makes: the three flat materials of the picture panels and the time
  // display put back (FUN_00179f80; game/flow/hud_services.cpp).
  static void Reset(RendererRelatedInGameController* hud);

  // The HUD's frame (FUN_00171308; game/flow/hud_frame.cpp): `agent` is the current character's
  // agent (0 none).
  static void Update(RendererRelatedInGameController* hud, const TimeClock* clock, u32 agent);
};
static_assert(offsetof(RendererRelatedInGameController, pictures) == 788);
static_assert(offsetof(RendererRelatedInGameController, pulse) == 808);
static_assert(offsetof(RendererRelatedInGameController, rock) == 888);
static_assert(offsetof(RendererRelatedInGameController, picture_name) == 920);
static_assert(offsetof(RendererRelatedInGameController, menu_drawers) == 956);
static_assert(offsetof(RendererRelatedInGameController, menu_sounds) == 1784);
static_assert(offsetof(RendererRelatedInGameController, pages) == 1888);
static_assert(offsetof(RendererRelatedInGameController, particle_sprite) == 2076);
static_assert(offsetof(RendererRelatedInGameController, emitters) == 2140);
static_assert(offsetof(RendererRelatedInGameController, sparkle) == 2752);
static_assert(offsetof(RendererRelatedInGameController, sprites) == 2892);
static_assert(offsetof(RendererRelatedInGameController, tiles) == 4364);
static_assert(offsetof(RendererRelatedInGameController, text_line) == 4620);
static_assert(offsetof(RendererRelatedInGameController, widgets) == 4672);
static_assert(sizeof(RendererRelatedInGameController) == 19280);

// The widget at `offset` of the record.
template <typename T = Widget>
T* HudWidget(RendererRelatedInGameController* hud, u32 offset) {
  return reinterpret_cast<T*>(reinterpret_cast<u8*>(hud) + offset);
}
inline constexpr u32 kHudHeapSpriteWidgets = 13088;  // six words: the pause panel's gem widgets
inline constexpr u32 kHudHeapSprites = 6;

// The four standard rings of a panel stacked at `point` on a ring widget of at least four slots,
// with the standard shadow.
void AddPanelRings(const f32* point, RingWidget* widget);

// Widgets of the counters (offsets in the record).
inline constexpr u32 kHudLivesFace = 17708;  // SpriteWidget, the lives counter's face
inline constexpr u32 kHudPopUpFace = 17896;  // SpriteWidget of no group, the extra-life pop-up
inline constexpr u32 kHudLivesLayout = 36, kHudPickupLayout = 38;
inline constexpr u8 kHudCrystalIcon =
    20;  // pickup icon byte of a crystal (13 + k a gem of colour k)

// The picture panels of the banks: bank 0 HUD sprite 1, bank 1 HUD sprite 2, bank 2 the eight
// tiles.
inline constexpr u32 kHudBankPanelSprite[2] = {1, 2};
