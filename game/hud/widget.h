// Widget: the base of every HUD and menu element, a small state machine (New, Hidden, Appearing,
// Shown, Disappearing) that takes the widget in and out over a duration in clock units and may
// leave Hidden or Shown by itself after a stay. AnimatedWidget adds the colour, place and size that
// change while it comes and goes (hidden, shown and from values). Widgets are chained (next) and
// driven through their class tables by the WidgetController. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct TimeClock;
struct Renderer;

namespace widget_state {
inline constexpr u32 kNew = 0;
inline constexpr u32 kHidden = 1;
inline constexpr u32 kAppearing = 2;
inline constexpr u32 kShown = 3;
inline constexpr u32 kDisappearing = 4;
}  // namespace widget_state

// State word fields.
inline constexpr u32 kWidgetStateMask = 0xFu;
inline constexpr u32 kWidgetPendingShift = 4;
inline constexpr u32 kWidgetPending = 1u << 8;
inline constexpr u32 kWidgetSuppressed = 1u << 9;
inline constexpr u32 kWidgetFitToScreen = 1u << 10;
inline constexpr u32 kWidgetLayerShift = 11;
inline constexpr u32 kWidgetLayerMask = 0xFu;

// A widget's class-table entries, with the operations' signatures after the widget.
namespace widget_slot {
inline constexpr ClassSlot<8, void()> kEnterHidden{};
inline constexpr ClassSlot<16, void()> kStartAppearing{};
inline constexpr ClassSlot<24, void()> kEnterShown{};
inline constexpr ClassSlot<32, void()> kStartDisappearing{};
inline constexpr ClassSlot<40, void(s32)> kWhileHidden{};  // (elapsed)
inline constexpr ClassSlot<48, void(s32)> kWhileAppearing{};
inline constexpr ClassSlot<56, void(s32)> kWhileShown{};
inline constexpr ClassSlot<64, void(s32)> kWhileDisappearing{};
inline constexpr ClassSlot<72, void(u32)> kDestroy{};  // (flags)
inline constexpr ClassSlot<80, void()> kHide{};
inline constexpr ClassSlot<88, void()> kBeginFrame{};
inline constexpr ClassSlot<96, void(const TimeClock*)> kUpdate{};
inline constexpr ClassSlot<104, void()> kEndFrame{};
inline constexpr ClassSlot<112, void(Renderer*)> kDraw{};
}  // namespace widget_slot

struct Widget {
  static constexpr u32 kTableWord = 52;

  u32 state;         // state word
  f32 anchor;        // screen x the wide-screen fit squeezes about
  f32 anchor_y;      // 0.5, not read
  s32 state_start;   // clock time the state began
  s32 duration;      // of the current transition, clock units
  s32 stay;          // leave Hidden or Shown after this, 0 never
  f32 progress;      // 0..1 through the transition
  u32 next;          // next widget of the chain
  u32 effect;        // WidgetEffect, 0 none
  u32 scale_source;  // record whose f32 at +16 scales the size, 0 none
  u32 shadow_colour;
  f32 shadow_x, shadow_y;
  u32 table;

  static Widget* Construct(Widget* widget);
  static void Destroy(Widget* widget, u32 flags);
  // The appear and disappear rules on this widget and every following one.
  static void Appear(Widget* widget, s32 duration, s32 stay);
  static void Disappear(Widget* widget, s32 duration, s32 stay);
  // This widget only: pending Hidden, times and progress 0.
  static void Hide(Widget* widget);
  static void Update(Widget* widget, const TimeClock* clock);
  static void BeginFrame(Widget* widget);
  static void EndFrame(Widget* widget);
  static void Draw(Widget* widget, Renderer* list);
  static void FitPlace(Widget* widget, s32 to_pixels, f32* place);
  static void FitSize(Widget* widget, s32 to_pixels, f32* size);
  static void SetEffect(Widget* widget, u32 effect);
  // Progress when Appearing, 1 when Shown, 1 - progress when Disappearing, else 0.
  static f32 Visibility(const Widget* widget);
};
static_assert(offsetof(Widget, progress) == 24);
static_assert(offsetof(Widget, next) == 28);
static_assert(offsetof(Widget, effect) == 32);
static_assert(offsetof(Widget, shadow_colour) == 40);
static_assert(offsetof(Widget, table) == Widget::kTableWord);
static_assert(sizeof(Widget) == 56);

// The current state: the pending one when it waits.
inline u32 WidgetState(const Widget* w) {
  return (w->state & kWidgetPending) ? (w->state >> kWidgetPendingShift) & kWidgetStateMask
                                     : w->state & kWidgetStateMask;
}
inline u32 WidgetLayer(const Widget* w) {
  return (w->state >> kWidgetLayerShift) & kWidgetLayerMask;
}
// Bits 0-3 only (what the drawing classes test).
inline u32 WidgetEnteredState(const Widget* w) { return w->state & kWidgetStateMask; }
// Drawn only while Appearing, Shown or Disappearing and not suppressed.
inline bool WidgetDrawn(const Widget* w) {
  const u32 state = WidgetEnteredState(w);
  return (w->state & kWidgetSuppressed) == 0 && state != widget_state::kNew &&
         state != widget_state::kHidden;
}

// The class-table slots every AnimatedWidget kind shares, with its own WhileHidden and Update (a
// kind's Destroy and Draw follow them in its slot array; needs game/core/class_table.h).
#define QR_ANIMATED_WIDGET_SLOTS(while_hidden, update)                                                \
  QR_SLOT_METHOD(widget_slot::kEnterHidden, 0, &AnimatedWidget::EnterHidden),                          \
      QR_SLOT_METHOD(widget_slot::kStartAppearing, 0, &AnimatedWidget::StartAppearing),                \
      QR_SLOT_METHOD(widget_slot::kEnterShown, 0, &AnimatedWidget::EnterShown),                        \
      QR_SLOT_METHOD(widget_slot::kStartDisappearing, 0, &AnimatedWidget::StartDisappearing),          \
      QR_SLOT_METHOD(widget_slot::kWhileHidden, 0, &while_hidden),                                     \
      QR_SLOT_METHOD(widget_slot::kWhileAppearing, 0, &AnimatedWidget::WhileAppearing),                \
      QR_SLOT_METHOD(widget_slot::kWhileShown, 0, &AnimatedWidget::WhileShown),                        \
      QR_SLOT_METHOD(widget_slot::kWhileDisappearing, 0, &AnimatedWidget::WhileDisappearing),          \
      QR_SLOT_METHOD(widget_slot::kHide, 0, &Widget::Hide),                                            \
      QR_SLOT_METHOD(widget_slot::kBeginFrame, 0, &Widget::BeginFrame),                                \
      QR_SLOT_METHOD(widget_slot::kUpdate, 0, &update),                                                \
      QR_SLOT_METHOD(widget_slot::kEndFrame, 0, &Widget::EndFrame)
void SetPendingState(Widget* w, u32 state);

struct AnimatedWidget {
  Widget base;
  u32 colour, colour_from, hidden_colour, shown_colour;
  f32 place[2], place_from[2], hidden_place[2], shown_place[2];
  f32 size[2], size_from[2], hidden_size[2], shown_size[2];

  static AnimatedWidget* Construct(AnimatedWidget* widget, f32 anchor);
  static void Destroy(AnimatedWidget* widget, u32 flags);
  static void EnterHidden(AnimatedWidget* widget);
  static void StartAppearing(AnimatedWidget* widget);
  static void EnterShown(AnimatedWidget* widget);
  static void StartDisappearing(AnimatedWidget* widget);
  static void WhileHidden(AnimatedWidget* widget, s32 elapsed);
  static void WhileAppearing(AnimatedWidget* widget, s32 elapsed);
  static void WhileShown(AnimatedWidget* widget, s32 elapsed);
  static void WhileDisappearing(AnimatedWidget* widget, s32 elapsed);
  static void FadeIn(AnimatedWidget* widget, u32 colour, const f32* place, const f32* size);
  static void SlideIn(AnimatedWidget* widget, u32 colour, const f32* place, const f32* size,
                      const f32* offset);
  static void GrowIn(AnimatedWidget* widget, u32 colour, const f32* place, const f32* size,
                     const f32* start);
  static void FadeRectangle(AnimatedWidget* widget, u32 colour, const f32* centre,
                            const f32* extent);
  static void SlideRectangle(AnimatedWidget* widget, u32 colour, const f32* centre,
                             const f32* extent, const f32* offset);
  static void GrowRectangle(AnimatedWidget* widget, u32 colour, const f32* centre,
                            const f32* extent, const f32* start);
};
static_assert(offsetof(AnimatedWidget, colour) == 56);
static_assert(offsetof(AnimatedWidget, place) == 72);
static_assert(offsetof(AnimatedWidget, size) == 104);
static_assert(offsetof(AnimatedWidget, shown_size) == 128);
static_assert(sizeof(AnimatedWidget) == 136);

// The widget statics (default colours, places and sizes) and the menu exit page; acts only on
// (1, 0xFFFF), as the module's static initialisation calls it.
void InitWidgetStatics(u32 initialise, u32 priority);
void WidgetStaticInit();

// Widget operations through the widget's class table (WidgetCall: those that take nothing further).
template <u32 kOffset>
void WidgetCall(Widget* widget, ClassSlot<kOffset, void()> slot) {
  CallClassTableAt(widget, Widget::kTableWord, slot);
}
void WidgetUpdate(Widget* widget, const TimeClock* clock);
void WidgetDraw(Widget* widget, Renderer* list);
