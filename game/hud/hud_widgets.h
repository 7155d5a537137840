// The HUD's own widgets and helpers: the boss health bar that fills with a count, the ride gauge's
// slider, the reading of a ride's gauge, the key-framed float of the menu pulse and the clear of a
// particle slot pool. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/hud/menu_widget.h"
#include "game/hud/widget.h"
#include "game/text2d/screen_emitters.h"

struct MenuItem;
struct MenuPage;
struct Renderer;
struct TimeClock;

// A bar of segments: a head, a start cap, one unit a count, separators and an end cap when full,
// all shapes of one sheet.
struct HudBarWidget {
  AnimatedWidget base;
  u32 sheet;  // guest address of the 32-byte shape records (those at +96, +800, +832, +864, +896)
  u32 value;  // record: word +0 bits 14-16 the maximum, 17-19 the count; f32 +116 the head's length

  static void Destroy(HudBarWidget* widget, u32 flags);
  static void Draw(HudBarWidget* widget, Renderer* list);
};
static_assert(sizeof(HudBarWidget) == 144);

// A track with a knob at `value` (-0.5 the left end, 0.5 the right) and two end shapes.
struct SliderWidget {
  AnimatedWidget base;
  f32 value;
  u32 track, knob, right_end, left_end;  // shapes, 0 none

  static void Destroy(SliderWidget* widget, u32 flags);
  static void Draw(SliderWidget* widget, Renderer* list);
};
static_assert(offsetof(SliderWidget, left_end) == 152);
static_assert(sizeof(SliderWidget) == 156);

// The gauge of a ride (its mode at +224, its reading at +240), 0 to 1.
f32 VehicleGauge(u32 ride);

// A float that runs through evenly spaced keys over a period, for ever or a count of periods.
struct CyclingScale {
  u16 keys_and_running;  // bits 0-14 the key count, bit 15 running
  u8 counted;            // 0 for ever, else stop after `periods_left`
  u8 periods_left;
  s32 period_start;      // clock time, 0 not started
  s32 period;            // clock units
  u32 keys;              // guest address of the f32 keys
  f32 value;             // what a scale source reads (+16)

  // True while the value was set this step (false when not running or when the last period
  // ended) (retail 0x0017A038).
  static bool Step(CyclingScale* scale, const TimeClock* clock);
};
static_assert(offsetof(CyclingScale, value) == 16);
static_assert(sizeof(CyclingScale) == 20);
inline constexpr u16 kCyclingScaleRunning = 1u << 15;


// Every slot of the pool free again in slot order: nothing when the pool has no slots or none is in
// use (retail 0x0017C418).
void SlotPool_Clear(ItemPool* pool);

// One entry of the levels menu: the level's picture (the closed picture past the furthest area)
// and its six gem marks, the marks sparkling while the entry is selected.
struct LevelWidget {
  ItemWidget base;    // +140 the menu item: its id is the level
  u32 controller;     // GameController (its HUD at +1504, its progress at +1280)
  f32 bob;

  static LevelWidget* Construct(LevelWidget* widget, MenuPage* page, MenuItem* item, u32 controller,
                                f32 anchor);
  static void Destroy(LevelWidget* widget, u32 flags);
  static void BeginFrame(LevelWidget* widget);
  static void Draw(LevelWidget* widget, Renderer* list);
};
static_assert(offsetof(LevelWidget, controller) == 144);
static_assert(sizeof(LevelWidget) == 152);

// One entry of the save-slot list: "empty" or the save's level picture and name, play time,
// completion, character, lives and crystals from the slot's summary.
struct SaveSlotWidget {
  ItemWidget base;
  u32 controller;  // GameController (its font at +112, its HUD's sprites)
  u32 summary;     // the slot's BankSummary

  static SaveSlotWidget* Construct(SaveSlotWidget* widget, MenuPage* page, MenuItem* item,
                                   u32 controller, u32 summary, f32 anchor);
  static void Destroy(SaveSlotWidget* widget, u32 flags);
  static void Draw(SaveSlotWidget* widget, Renderer* list);
};
static_assert(offsetof(SaveSlotWidget, summary) == 148);
static_assert(sizeof(SaveSlotWidget) == 152);
