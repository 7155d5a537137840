// The HUD module's statics: the places, sizes, colours and angles its set-ups read, the motion and
// colour tables its menu rings point at, the level entries' bob phase and the menu pulse, set once
// when the module starts. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/hud/hud_widgets.h"
#include "game/platform/module.h"
#include "game/text2d/screen_emitters.h"

// One 8-byte static: a place or size, or a packed colour or angle in its first word.
union HudStaticPair {
  f32 v[2];
  u32 colour;
  s32 angle;
};
static_assert(sizeof(HudStaticPair) == 8);

struct HudStatics {
  f32 level_phase;             // the selected level entry's bob phase
  u32 selected_level;          // the level entry last seen selected, 0 none
  HudStaticPair shadow_offset; // (0.01, 0.01)
  HudStaticPair shadow_colour; // (0, 0, 0, 0.5)
  HudStaticPair zero;          // 0.0
  HudStaticPair places[8];  // (0.5, 0.414), (0.5, 0.764), (0, 0), (0.7, 0.7), (0.5, 0.15), (0.75,
                            // 0.75), (0.5, 0.4), (0.625, 0.625)
  HudStaticPair whites[2];     // (1, 1, 1, 1), (1, 1, 1, 0)
  HudStaticPair band_colour;   // colour 8
  HudStaticPair bands[8];      // the cutscene bands' corners
  HudStaticPair strip_colours[4];
  HudStaticPair strip[4];      // (1, 1), (0, 0.85), (0.5, 0.9), (0.5, 0.5)
  HudStaticPair picture_colours[2];
  HudStaticPair angles[7];     // 15, 21, 25, -35, 120, -36 and 122 degrees
  HudStaticPair ring_whites[2];
  HudStaticPair ring_colours[5];
  KeyTrack2D curve_a, curve_b;     // 2D motion curves of 8 keys
  KeyTrack2D colours_c, colours_d; // colour tables of 16 and 8 entries
  HudStaticPair quarter_turn;      // 45 degrees
  HudStaticPair icon_sizes[2];     // (0.046, 0.085), (0.029, 0.056)
};
static_assert(offsetof(HudStatics, shadow_offset) == 0x30A610 - 0x30A608);
static_assert(offsetof(HudStatics, places) == 0x30A628 - 0x30A608);
static_assert(offsetof(HudStatics, band_colour) == 0x30A678 - 0x30A608);
static_assert(offsetof(HudStatics, strip_colours) == 0x30A6C0 - 0x30A608);
static_assert(offsetof(HudStatics, angles) == 0x30A710 - 0x30A608);
static_assert(offsetof(HudStatics, ring_colours) == 0x30A758 - 0x30A608);
static_assert(offsetof(HudStatics, curve_a) == 0x30A780 - 0x30A608);
static_assert(offsetof(HudStatics, colours_d) == 0x30A798 - 0x30A608);
static_assert(offsetof(HudStatics, icon_sizes) == 0x30A7A8 - 0x30A608);
static_assert(sizeof(HudStatics) == 0x30A7B8 - 0x30A608);

inline constexpr u32 kMenuPulseKeys = 30;
inline constexpr u32 kCurveKeys = 8, kColoursCEntries = 16, kColoursDEntries = 8;

HudStatics* GetHudStatics();
CyclingScale* MenuPulse();
// The two chunk names the HUD module's statics hold: the title's and the one loaded under the
// credits.
struct GameString;
GameString* TitleChunkPath();
GameString* PostCreditsChunkPath();

// The statics, the tables' arrays, the menu pulse (30 keys, not running) and the flat material;
// acts only on (1, 0xFFFF), as the module's static initialisation calls it. Arrays the heap refuses
// leave their tables with no keys.
void FUN_00178890(u32 initialise, u32 priority);
void FUN_0017ca00();
