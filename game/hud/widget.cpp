/*
 * Runs the widget state machine and the animation between hidden and shown values that is built on
 * it. Appear, Disappear and Hide record a pending state; the next Update makes it current,
 * restarts its time and calls its enter slot, and later Updates work out the progress and call the
 * state's while slot. The animated widget's slots blend colour, place and size by that progress,
 * between end values filled in by the FadeIn, SlideIn and GrowIn families. Update, Draw and the
 * frame calls travel down the chain through each next widget's class table, so a class's own
 * version runs.
 */
#include "game/hud/widget.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {
inline constexpr u32 kWidgetConstructState = 0x1800u;    // New, layer 3
inline constexpr u32 kAnimatedConstructState = 0x1C00u;  // New, layer 3, fit to screen
inline constexpr u32 kHalfBlackShadow = 0x40000000u;     // packed (0, 0, 0, 0.5)
inline constexpr u32 kNoAlpha = 0x00FFFFFFu;
inline constexpr f32 kScreenAspect = 1.333f;

Widget* NextOf(const Widget* w) { return GuestPointer<Widget>(w->next); }

template <u32 kOffset>
void CallElapsed(Widget* w, ClassSlot<kOffset, void(s32)> slot, s32 elapsed) {
  CallClassTableAt(w, Widget::kTableWord, slot, elapsed);
}

// Progress through a transition in the console's steps: whole clock units of 1/9000 s.
f32 ProgressOf(s32 elapsed, s32 duration) {
  const f32 to_seconds = qr::guest::TimeToTicks();
  // The duration must not be zero here. StepTransition calls this only while elapsed is below the
  // duration, which ensures it as long as elapsed is not negative.
  const f32 share =
      (static_cast<f32>(elapsed) * to_seconds) / (static_cast<f32>(duration) * to_seconds);
  return to_seconds * static_cast<f32>(FloatToInt(qr::guest::TicksToTime() * share));
}

// The share of `duration` a half-done transition had covered.
s32 ReversedDuration(s32 duration, f32 progress) {
  // A transition that was a quarter done takes a quarter of the time to undo: duration 900 at
  // progress 0.25 gives 225.
  return FloatToInt(((qr::guest::TimeToTicks() * static_cast<f32>(duration)) * progress) *
                    qr::guest::TicksToTime());
}

// The transition states: progress, and at the end the pending `end` state.
void StepTransition(Widget* w, s32 elapsed, u32 end) {
  // A duration of 0 fails this test at elapsed 0, so the transition ends on the first Update after
  // it was entered.
  if (elapsed < w->duration) {
    w->progress = ProgressOf(elapsed, w->duration);
  } else {
    SetPendingState(w, end);
    // The current state does not change until the next Update, and the while slot still runs after
    // this, so progress 1 lets it reach the exact end values.
    w->progress = 1.0f;
  }
}

// Hidden and Shown: after the stay the widget leaves by itself for `leave`.
void StepResting(Widget* w, s32 elapsed, u32 leave) {
  if (w->stay != 0 && elapsed >= w->stay) {
    // One stay serves a single departure. Without the clear, a widget that left Hidden by itself
    // would also leave Shown after the same time, and so keep cycling.
    w->stay = 0;
    SetPendingState(w, leave);
  }
  w->progress = 0.0f;
}

// Makes the pending state current, so 0x1D20 (Appearing pending) becomes 0x1C22. The pending
// number stays in bits 4 to 7 but is ignored once its flag is clear. The state word is written
// before the enter slot is called, so a pending state set by that slot survives.
void EnterPending(Widget* w, s32 now) {
  w->progress = 0.0f;
  w->state_start = now;
  const u32 s = (w->state >> kWidgetPendingShift) & kWidgetStateMask;
  w->state = (w->state & ~(kWidgetStateMask | kWidgetPending)) | s;
  switch (s) {
    case widget_state::kHidden: WidgetCall(w, widget_slot::kEnterHidden); break;
    case widget_state::kAppearing: WidgetCall(w, widget_slot::kStartAppearing); break;
    case widget_state::kShown: WidgetCall(w, widget_slot::kEnterShown); break;
    case widget_state::kDisappearing: WidgetCall(w, widget_slot::kStartDisappearing); break;
    default: break;
  }
}

// Works from the pending state when one waits, so several calls before an Update build on each
// other. The stay given here is the time spent in Shown, after which the widget disappears over
// the same duration.
void AppearOne(Widget* w, s32 d, s32 s) {
  using namespace widget_state;
  u32 state = WidgetState(w);
  if (state == kNew) {
    // A New widget goes straight to Appearing or Shown without entering Hidden, so the slot is
    // called by hand. It loads the hidden values that StartAppearing then takes as the start of
    // the blend, which is why they should be set before the first Appear.
    WidgetCall(w, widget_slot::kEnterHidden);
    state = kHidden;
  }
  switch (state) {
    case kHidden:
      w->stay = s;
      w->duration = d;
      SetPendingState(w, d != 0 ? kAppearing : kShown);
      break;
    case kAppearing:
      // A running appearance keeps its own duration and stay; the new ones are ignored, and only a
      // duration of 0 has an effect, cutting it short.
      if (d == 0) SetPendingState(w, kShown);
      break;
    case kShown:
      w->stay = s;
      w->duration = d;
      // Entering Shown again restarts the state's time, so the new stay counts from the next
      // Update.
      SetPendingState(w, kShown);
      break;
    case kDisappearing:
      w->stay = s;
      // Only the part already lost has to be regained, so the way back is shortened by the
      // progress of the disappearance.
      w->duration = ReversedDuration(d, w->progress);
      SetPendingState(w, d != 0 ? kAppearing : kShown);
      break;
    default:
      break;
  }
}

// The mirror of AppearOne, with the stay now spent in Hidden before the widget comes back by
// itself. A New widget matches no case and is left alone.
void DisappearOne(Widget* w, s32 d, s32 s) {
  using namespace widget_state;
  switch (WidgetState(w)) {
    case kHidden:
      w->stay = s;
      w->duration = d;
      // Hidden is entered again so that the stay starts afresh.
      SetPendingState(w, kHidden);
      break;
    case kAppearing:
      w->stay = s;
      w->duration = ReversedDuration(d, w->progress);
      SetPendingState(w, d != 0 ? kDisappearing : kHidden);
      break;
    case kShown:
      w->stay = s;
      w->duration = d;
      SetPendingState(w, d != 0 ? kDisappearing : kHidden);
      break;
    case kDisappearing:
      // As with a repeated Appear, a disappearance under way goes on unchanged unless the duration
      // is 0.
      if (d == 0) SetPendingState(w, kHidden);
      break;
    default:
      break;
  }
}

void Copy2(f32* to, const f32* from) {
  to[0] = from[0];
  to[1] = from[1];
}
// The second argument is the target, whichever end that is: WhileDisappearing passes the hidden
// values. From 10 towards 30 at p 0.25 gives 15.
void Blend2(f32* to, const f32* shown, const f32* from, f32 p) {
  to[0] = shown[0] * p + from[0] * (1.0f - p);
  to[1] = shown[1] * p + from[1] * (1.0f - p);
}

// The rectangle's corners from its centre and extent, x fitted to the 4:3 screen.
void Corners(const f32* centre, const f32* extent, f32* first, f32* second) {
  // An extent of (1.333, 1) round the centre (0.5, 0.5) gives the corners (0, 0) and (1, 1).
  const f32 half_x = (extent[0] * 0.5f) / kScreenAspect;
  const f32 half_y = extent[1] * 0.5f;
  first[0] = centre[0] - half_x;
  first[1] = centre[1] - half_y;
  second[0] = centre[0] + half_x;
  second[1] = centre[1] + half_y;
}

// The base class's slots 1 to 8: nothing (every built widget's class supplies its own).
void WidgetNothing(Widget*) {}
void WidgetNothingElapsed(Widget*, s32) {}
}  // namespace

// Replaces an earlier pending state and leaves bits 0 to 3 alone, so the widget is still drawn in
// its entered state until the next Update. Shown with Disappearing pending turns 0x1803 into
// 0x1943.
void SetPendingState(Widget* w, u32 state) {
  w->state = (w->state & ~(kWidgetStateMask << kWidgetPendingShift)) |
             ((state & kWidgetStateMask) << kWidgetPendingShift) | kWidgetPending;
}

void WidgetUpdate(Widget* w, const TimeClock* clock) {
  CallClassTableAt(w, Widget::kTableWord, widget_slot::kUpdate, clock);
}
void WidgetDraw(Widget* w, Renderer* list) {
  CallClassTableAt(w, Widget::kTableWord, widget_slot::kDraw, list);
}

Widget* Widget::Construct(Widget* w) {
  w->state = kWidgetConstructState;
  w->anchor = 0.5f;
  w->anchor_y = 0.5f;
  w->state_start = w->duration = w->stay = 0;
  w->progress = 0.0f;
  w->next = w->effect = w->scale_source = 0;
  w->shadow_colour = kHalfBlackShadow;
  w->shadow_x = w->shadow_y = 0.0f;
  // A derived constructor writes its own table after this call, as AnimatedWidget::Construct does.
  w->table = qr::guest::kWidgetMethods;
  return w;
}
QR_RETAIL_PORT(0x00255690, Widget::Construct);

// Puts the base table back and frees the memory only when bit 0 is set. The rest of the chain is
// not touched.
void Widget::Destroy(Widget* w, u32 flags) {
  w->table = qr::guest::kWidgetMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(w);
}
QR_RETAIL_PORT(0x0025A760, Widget::Destroy);

void Widget::Appear(Widget* w, s32 duration, s32 stay) {
  for (; w != nullptr; w = NextOf(w)) AppearOne(w, duration, stay);
}
QR_RETAIL_PORT(0x00255738, Widget::Appear);

void Widget::Disappear(Widget* w, s32 duration, s32 stay) {
  for (; w != nullptr; w = NextOf(w)) DisappearOne(w, duration, stay);
}
QR_RETAIL_PORT(0x00255898, Widget::Disappear);

void Widget::Hide(Widget* w) {
  // With the stay at 0 the widget will not come back by itself. The hidden values are loaded only
  // when the next Update enters the state.
  w->state_start = w->duration = w->stay = 0;
  w->progress = 0.0f;
  SetPendingState(w, widget_state::kHidden);
}
QR_RETAIL_PORT(0x0025A830, Widget::Hide);

// An Update that enters a state does not run its while slot; that starts with the following one.
// In each case the step comes before the slot call because the slot reads the progress just
// computed.
void Widget::Update(Widget* w, const TimeClock* clock) {
  using namespace widget_state;
  const s32 now = clock->time;
  if (w->state & kWidgetPending) {
    EnterPending(w, now);
  } else {
    const s32 elapsed = now - w->state_start;
    switch (w->state & kWidgetStateMask) {
      case kHidden:
        StepResting(w, elapsed, kAppearing);
        CallElapsed(w, widget_slot::kWhileHidden, elapsed);
        break;
      case kAppearing:
        StepTransition(w, elapsed, kShown);
        CallElapsed(w, widget_slot::kWhileAppearing, elapsed);
        break;
      case kShown:
        StepResting(w, elapsed, kDisappearing);
        CallElapsed(w, widget_slot::kWhileShown, elapsed);
        break;
      case kDisappearing:
        StepTransition(w, elapsed, kHidden);
        CallElapsed(w, widget_slot::kWhileDisappearing, elapsed);
        break;
      default:
        break;
    }
  }
  // Passed on after this widget's own work and with the same clock, so the whole chain shares one
  // time.
  if (Widget* next = NextOf(w)) WidgetUpdate(next, clock);
}
QR_RETAIL_PORT(0x002559E0, Widget::Update);

void Widget::BeginFrame(Widget* w) {
  if (Widget* next = NextOf(w)) WidgetCall(next, widget_slot::kBeginFrame);
}
QR_RETAIL_PORT(0x0025A858, Widget::BeginFrame);
void Widget::EndFrame(Widget* w) {
  if (Widget* next = NextOf(w)) WidgetCall(next, widget_slot::kEndFrame);
}
QR_RETAIL_PORT(0x0025A8C8, Widget::EndFrame);
// The base draws nothing itself. A class with its own Draw has to hand the list on as well, or the
// walk along the chain stops at that widget.
void Widget::Draw(Widget* w, Renderer* list) {
  if (Widget* next = NextOf(w)) WidgetDraw(next, list);
}
QR_RETAIL_PORT(0x0025A890, Widget::Draw);

void Widget::SetEffect(Widget* w, u32 effect) {
  for (; w != nullptr; w = NextOf(w)) w->effect = effect;
}
QR_RETAIL_PORT(0x0025A1A8, Widget::SetEffect);

// Reads the entered state, not the pending one. A finished disappearance has progress 1 and so
// already gives 0 before Hidden is entered.
f32 Widget::Visibility(const Widget* w) {
  switch (w->state & kWidgetStateMask) {
    case widget_state::kAppearing: return w->progress;
    case widget_state::kShown: return 1.0f;
    case widget_state::kDisappearing: return 1.0f - w->progress;
    default: return 0.0f;
  }
}
QR_RETAIL_PORT(0x0025A900, Widget::Visibility);

// The base constructor has to run first, since it would overwrite the anchor, table and state word
// set here. Hidden and shown values start out equal, so nothing visibly changes in a transition
// until one of the methods below sets them.
AnimatedWidget* AnimatedWidget::Construct(AnimatedWidget* w, f32 anchor) {
  Widget::Construct(&w->base);
  w->base.anchor = anchor;
  w->base.table = qr::guest::kAnimatedWidgetMethods;
  w->base.state = kAnimatedConstructState;
  w->colour = w->colour_from = 0;
  w->hidden_colour = w->shown_colour = qr::guest::WidgetDefaultColour();
  const f32* place = qr::guest::WidgetDefaultPlace();
  const f32* size = qr::guest::WidgetDefaultSize();
  w->place[0] = w->place[1] = w->place_from[0] = w->place_from[1] = 0.0f;
  w->size[0] = w->size[1] = w->size_from[0] = w->size_from[1] = 0.0f;
  Copy2(w->hidden_place, place);
  Copy2(w->shown_place, place);
  Copy2(w->hidden_size, size);
  Copy2(w->shown_size, size);
  return w;
}
QR_RETAIL_PORT(0x00256120, AnimatedWidget::Construct);

void AnimatedWidget::Destroy(AnimatedWidget* w, u32 flags) { Widget::Destroy(&w->base, flags); }
QR_RETAIL_PORT(0x0025A1E8, AnimatedWidget::Destroy);

void AnimatedWidget::EnterHidden(AnimatedWidget* w) {
  w->colour = w->hidden_colour;
  Copy2(w->place, w->hidden_place);
  Copy2(w->size, w->hidden_size);
}
QR_RETAIL_PORT(0x0025AD38, AnimatedWidget::EnterHidden);
// The rectangle widget's first and last state slots are copies of the animated widget's.
QR_RETAIL_PORT(0x0025B6E0, AnimatedWidget::EnterHidden);
// Copied again on each Update, so a change to the hidden values shows while the widget is resting.
void AnimatedWidget::WhileHidden(AnimatedWidget* w, s32) { EnterHidden(w); }
QR_RETAIL_PORT(0x0025ADF8, AnimatedWidget::WhileHidden);

// The blend starts from the current values, not the hidden ones, so a widget turned round halfway
// goes on from where it is without a jump.
void AnimatedWidget::StartAppearing(AnimatedWidget* w) {
  w->colour_from = w->colour;
  Copy2(w->place_from, w->place);
  Copy2(w->size_from, w->size);
}
QR_RETAIL_PORT(0x0025AD68, AnimatedWidget::StartAppearing);
// The same copy serves both directions; the while slot decides which end the blend heads for.
void AnimatedWidget::StartDisappearing(AnimatedWidget* w) { StartAppearing(w); }
QR_RETAIL_PORT(0x0025ADC8, AnimatedWidget::StartDisappearing);

void AnimatedWidget::EnterShown(AnimatedWidget* w) {
  w->colour = w->shown_colour;
  Copy2(w->place, w->shown_place);
  Copy2(w->size, w->shown_size);
}
QR_RETAIL_PORT(0x0025AD98, AnimatedWidget::EnterShown);
void AnimatedWidget::WhileShown(AnimatedWidget* w, s32) { EnterShown(w); }
QR_RETAIL_PORT(0x0025AED8, AnimatedWidget::WhileShown);

// The elapsed time is not needed, as StepTransition has already turned it into progress. The shown
// values are read each time, so changing them midway redirects the blend.
void AnimatedWidget::WhileAppearing(AnimatedWidget* w, s32) {
  const f32 p = w->base.progress;
  ColourLerp(&w->colour, w->colour_from, w->shown_colour, p);
  Blend2(w->place, w->shown_place, w->place_from, p);
  Blend2(w->size, w->shown_size, w->size_from, p);
}
QR_RETAIL_PORT(0x0025AE28, AnimatedWidget::WhileAppearing);

// Progress runs from 0 to 1 here too, with the hidden values as the target.
void AnimatedWidget::WhileDisappearing(AnimatedWidget* w, s32) {
  const f32 p = w->base.progress;
  ColourLerp(&w->colour, w->colour_from, w->hidden_colour, p);
  Blend2(w->place, w->hidden_place, w->place_from, p);
  Blend2(w->size, w->hidden_size, w->size_from, p);
}
QR_RETAIL_PORT(0x0025AF08, AnimatedWidget::WhileDisappearing);
QR_RETAIL_PORT(0x0025B8C0, AnimatedWidget::WhileDisappearing);

// Place and size are the same at both ends, so only the alpha in the top byte changes: 0x80FFFFFF
// fades in from 0x00FFFFFF.
void AnimatedWidget::FadeIn(AnimatedWidget* w, u32 colour, const f32* place, const f32* size) {
  w->shown_colour = colour;
  w->hidden_colour = colour & kNoAlpha;
  Copy2(w->hidden_place, place);
  Copy2(w->shown_place, place);
  Copy2(w->hidden_size, size);
  Copy2(w->shown_size, size);
}
QR_RETAIL_PORT(0x0025AFB8, AnimatedWidget::FadeIn);

// The colour is the same at both ends, alpha included, so the widget moves without fading. The
// offset is relative to the shown place: (0.5, 0.5) with offset (0, -0.2) starts at (0.5, 0.3).
void AnimatedWidget::SlideIn(AnimatedWidget* w, u32 colour, const f32* place, const f32* size,
                             const f32* offset) {
  w->shown_colour = w->hidden_colour = colour;
  Copy2(w->shown_place, place);
  w->hidden_place[0] = place[0] + offset[0];
  w->hidden_place[1] = place[1] + offset[1];
  Copy2(w->hidden_size, size);
  Copy2(w->shown_size, size);
}
QR_RETAIL_PORT(0x0025B020, AnimatedWidget::SlideIn);

// Fades in while moving from `start` to `place` and growing from size zero. Unlike SlideIn's
// offset, `start` is an absolute position.
void AnimatedWidget::GrowIn(AnimatedWidget* w, u32 colour, const f32* place, const f32* size,
                            const f32* start) {
  w->shown_colour = colour;
  w->hidden_colour = colour & kNoAlpha;
  Copy2(w->shown_place, place);
  Copy2(w->hidden_place, start);
  Copy2(w->shown_size, size);
  w->hidden_size[0] = w->hidden_size[1] = 0.0f;
}
QR_RETAIL_PORT(0x0025B0E8, AnimatedWidget::GrowIn);

// For the rectangle methods `place` holds the first corner and `size` the second corner, not a
// width and height.
void AnimatedWidget::FadeRectangle(AnimatedWidget* w, u32 colour, const f32* centre,
                                   const f32* extent) {
  f32 first[2], second[2];
  Corners(centre, extent, first, second);
  w->shown_colour = colour;
  w->hidden_colour = colour & kNoAlpha;
  Copy2(w->hidden_place, first);
  Copy2(w->shown_place, first);
  Copy2(w->hidden_size, second);
  Copy2(w->shown_size, second);
}
QR_RETAIL_PORT(0x002572C8, AnimatedWidget::FadeRectangle);

void AnimatedWidget::SlideRectangle(AnimatedWidget* w, u32 colour, const f32* centre,
                                    const f32* extent, const f32* offset) {
  f32 first[2], second[2];
  Corners(centre, extent, first, second);
  w->shown_colour = w->hidden_colour = colour;
  Copy2(w->shown_place, first);
  Copy2(w->shown_size, second);
  // Both corners move by the same offset, which keeps the rectangle's size constant during the
  // slide.
  w->hidden_place[0] = first[0] + offset[0];
  w->hidden_place[1] = first[1] + offset[1];
  w->hidden_size[0] = second[0] + offset[0];
  w->hidden_size[1] = second[1] + offset[1];
}
QR_RETAIL_PORT(0x002573F0, AnimatedWidget::SlideRectangle);

void AnimatedWidget::GrowRectangle(AnimatedWidget* w, u32 colour, const f32* centre,
                                   const f32* extent, const f32* start) {
  f32 first[2], second[2];
  Corners(centre, extent, first, second);
  w->shown_colour = colour;
  w->hidden_colour = colour & kNoAlpha;
  Copy2(w->shown_place, first);
  Copy2(w->shown_size, second);
  // Both corners begin at `start`, so the rectangle opens out from a single point with no area.
  Copy2(w->hidden_place, start);
  Copy2(w->hidden_size, start);
}
QR_RETAIL_PORT(0x00257578, AnimatedWidget::GrowRectangle);

namespace {
#define QR_WIDGET_SLOT(slot, method) QR_SLOT_METHOD(slot, 0, &method)
// The slots both tables below share. As Update is among them, an animated widget runs the same
// state machine and differs only in its state slots and Destroy.
#define QR_WIDGET_FRAME_SLOTS                                                                       \
  QR_WIDGET_SLOT(widget_slot::kHide, Widget::Hide), QR_WIDGET_SLOT(widget_slot::kBeginFrame, Widget::BeginFrame), \
      QR_WIDGET_SLOT(widget_slot::kUpdate, Widget::Update), QR_WIDGET_SLOT(widget_slot::kEndFrame, Widget::EndFrame), \
      QR_WIDGET_SLOT(widget_slot::kDraw, Widget::Draw)
const ClassTableSlot kWidgetSlots[] = {
    QR_WIDGET_SLOT(widget_slot::kEnterHidden, WidgetNothing),
    QR_WIDGET_SLOT(widget_slot::kStartAppearing, WidgetNothing),
    QR_WIDGET_SLOT(widget_slot::kEnterShown, WidgetNothing),
    QR_WIDGET_SLOT(widget_slot::kStartDisappearing, WidgetNothing),
    QR_WIDGET_SLOT(widget_slot::kWhileHidden, WidgetNothingElapsed),
    QR_WIDGET_SLOT(widget_slot::kWhileAppearing, WidgetNothingElapsed),
    QR_WIDGET_SLOT(widget_slot::kWhileShown, WidgetNothingElapsed),
    QR_WIDGET_SLOT(widget_slot::kWhileDisappearing, WidgetNothingElapsed),
    QR_WIDGET_SLOT(widget_slot::kDestroy, Widget::Destroy),
    QR_WIDGET_FRAME_SLOTS,
};
const ClassTableSlot kAnimatedWidgetSlots[] = {
    QR_WIDGET_SLOT(widget_slot::kEnterHidden, AnimatedWidget::EnterHidden),
    QR_WIDGET_SLOT(widget_slot::kStartAppearing, AnimatedWidget::StartAppearing),
    QR_WIDGET_SLOT(widget_slot::kEnterShown, AnimatedWidget::EnterShown),
    QR_WIDGET_SLOT(widget_slot::kStartDisappearing, AnimatedWidget::StartDisappearing),
    QR_WIDGET_SLOT(widget_slot::kWhileHidden, AnimatedWidget::WhileHidden),
    QR_WIDGET_SLOT(widget_slot::kWhileAppearing, AnimatedWidget::WhileAppearing),
    QR_WIDGET_SLOT(widget_slot::kWhileShown, AnimatedWidget::WhileShown),
    QR_WIDGET_SLOT(widget_slot::kWhileDisappearing, AnimatedWidget::WhileDisappearing),
    QR_WIDGET_SLOT(widget_slot::kDestroy, AnimatedWidget::Destroy), QR_WIDGET_FRAME_SLOTS,
};
#undef QR_WIDGET_FRAME_SLOTS
#undef QR_WIDGET_SLOT
}  // namespace
// Bound to the same table value that Widget::Construct stores in the widget, which is how calls
// through the table word arrive at these slots.
QR_CLASS_TABLE(Widget, qr::guest::kWidgetMethods, kWidgetSlots);
QR_CLASS_TABLE(AnimatedWidget, qr::guest::kAnimatedWidgetMethods, kAnimatedWidgetSlots);
