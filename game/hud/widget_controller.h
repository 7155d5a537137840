// WidgetController: the container of the game's on-screen widgets, 64 groups each a chain of
// widgets, shown and hidden together by 64-bit group masks (the layouts name the groups of one
// screen), and the per-frame walks that reach each group's head (a widget passes the call down
// its chain). The HUD record begins with one. It never allocates, links or frees widgets. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct Renderer;
struct TimeClock;
struct Widget;

inline constexpr u32 kWidgetGroups = 64;

// 780 bytes, word-aligned: the HUD's own fields follow at +780.
struct __attribute__((packed, aligned(4))) WidgetController {
  u64 excluded;                  // bit g: group g ignores Show and Hide
  u64 layouts[kWidgetGroups];    // group masks of the screens
  u32 heads[kWidgetGroups];      // first widget of each group, 0 empty
  u32 table;                     // class table

  static WidgetController* Construct(WidgetController* controller);
  static void Destroy(WidgetController* controller, u32 flags);
  static void SetWidget(WidgetController* controller, s32 group, Widget* widget);
  // Appear (Show) or Disappear (Hide) with the duration and stay on every widget of every named
  // group not excluded, groups in number order.
  static void Show(WidgetController* controller, u64 groups, s32 duration, s32 stay);
  static void Hide(WidgetController* controller, u64 groups, s32 duration, s32 stay);
  // The highest group named, -1 for none.
  static s32 IndexOf(WidgetController* controller, u64 groups);
  // The effect on every widget of the highest group named.
  static void SetEffect(WidgetController* controller, u64 groups, u32 effect);
  // Slot 10 (Hide) of each group's head only.
  static void HideAll(WidgetController* controller);
  static void BeginFrame(WidgetController* controller);
  static void Update(WidgetController* controller, const TimeClock* clock);
  static void EndFrame(WidgetController* controller);
  static void Draw(WidgetController* controller, Renderer* list);
};
static_assert(offsetof(WidgetController, layouts) == 8);
static_assert(offsetof(WidgetController, heads) == 520);
static_assert(offsetof(WidgetController, table) == 776);
static_assert(sizeof(WidgetController) == 780);
