/*
 * Draws the boss health bar and the ride slider, reads a ride's gauge and advances a key-framed
 * float. Both widgets fit their rectangle to the screen, queue their shapes relative to it, and
 * then hand over to Widget::Draw. The gauge reading runs from 0 to 1, and the HUD update takes 0.5
 * off it to get the slider's centred value. CyclingScale::Step keeps its whole state in the object
 * it is given, so a caller has to step it for its value to move. The class tables at the end bind
 * the draw and destroy methods to the widgets' slots.
 */
#include "game/hud/hud_widgets.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/hud/hud_draw_helpers.h"
#include "game/platform/ports.h"
#include "game/render/renderer.h"
#include "game/text2d/text_queue.h"

using namespace hud_draw;

namespace {
// Byte offsets into the sheet, whose records are 32 bytes each: the head is record 3, and the
// start, unit, separator and end are records 25 to 28.
inline constexpr u32 kBarHead = 96, kBarStart = 800, kBarUnit = 832, kBarSeparator = 864,
                     kBarEnd = 896;
inline constexpr u32 kBarMaxShift = 14, kBarCountShift = 17, kBarFieldMask = 7;
inline constexpr u32 kBarHeadLength = 116;

// Caps the upper side only; VehicleGauge deals with negative readings before it calls this.
f32 Min1(f32 c) { return c < 1.0f ? c : 1.0f; }
}  // namespace

void HudBarWidget::Destroy(HudBarWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x00179598, HudBarWidget::Destroy);

void HudBarWidget::Draw(HudBarWidget* w, Renderer* list) {
  Widget* widget = &w->base.base;
  if (WidgetDrawn(widget) && w->value != 0) {
    f32 p[2], s[2];
    Fitted(&w->base, p, s, list);
    const u32 word = *GuestPointer<const u32>(w->value);
    const u32 count = (word >> kBarCountShift) & kBarFieldMask,
              most = (word >> kBarMaxShift) & kBarFieldMask;
    if (count != 0 && w->sheet != 0) {
      // The head's width depends on the record's length field, and the segments start where the
      // head ends, at p[0] + head.
      const f32 head = *GuestPointer<const f32>(w->value + kBarHeadLength) * 0.15f * s[0];
      Queue(list, widget, w->sheet + kBarHead, head, s[1] * 0.2f, p[0], p[1]);
      const f32 u = s[0] * 0.03f, sy = s[1] * 0.04f, ty = p[1] + s[1] * 0.04f;
      f32 tx = p[0] + head;
      Queue(list, widget, w->sheet + kBarStart, u, sy, tx, ty);
      tx = tx + u;
      Queue(list, widget, w->sheet + kBarUnit, u, sy, tx, ty);
      // The start cap and first unit are already queued, so this adds only the units between the
      // first and the last. The tests also keep both unsigned subtractions below from wrapping.
      if (count != 1 && most > 2) {
        // With a maximum of 5, a count of 3 gives min(2, 3) = 2 pairs, so 3 units in all. A count
        // of 5 gives min(4, 3) = 3 pairs, so 4 units, and the end cap below stands for the fifth.
        const u32 pairs = count - 1 < most - 2 ? count - 1 : most - 2;
        for (u32 k = 0; k < pairs; ++k) {
          tx = tx + u;
          Queue(list, widget, w->sheet + kBarSeparator, u, sy, tx, ty);
          tx = tx + u;
          Queue(list, widget, w->sheet + kBarUnit, u, sy, tx, ty);
        }
      }
      // The last segment has its own shape and appears only on a full bar. A maximum of 1 is
      // complete with the single unit above.
      if (count == most && most > 1) {
        tx = tx + u;
        Queue(list, widget, w->sheet + kBarSeparator, u, sy, tx, ty);
        tx = tx + u;
        Queue(list, widget, w->sheet + kBarEnd, u, sy, tx, ty);
      }
    }
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x00167270, HudBarWidget::Draw);

void SliderWidget::Destroy(SliderWidget* w, u32 flags) { Widget::Destroy(&w->base.base, flags); }
QR_RETAIL_PORT(0x001795B8, SliderWidget::Destroy);

void SliderWidget::Draw(SliderWidget* w, Renderer* list) {
  Widget* widget = &w->base.base;
  if (WidgetDrawn(widget)) {
    f32 p[2], s[2];
    Fitted(&w->base, p, s, list);
    const f32 x = p[0], y = p[1], width = s[0], h = s[1];
    const f32 track_h = h * 0.1f;
    Queue(list, widget, w->track, width, track_h, x - width * 0.5f, y - track_h * 0.5f);
    const f32 ty = y - h * 0.5f;
    // The value is a fraction of the track's width measured from its centre, so -0.5 puts the knob
    // at x - width / 2 and 0 puts it at x.
    Queue(list, widget, w->knob, h, h, x + width * w->value, ty);
    Queue(list, widget, w->left_end, h, h, x - (h + width) * 0.5f, ty);
    Queue(list, widget, w->right_end, h, h, x + (width - h) * 0.5f, ty);
  }
  Widget::Draw(widget, list);
}
QR_RETAIL_PORT(0x00167530, SliderWidget::Draw);

// 0.5 is the neutral reading. Mode 1 climbs from there to 1 as the reading goes from 0 to 1.7, and
// mode 2 falls to 0 as it goes from 0 to 1.5. A reading of 0.85 in mode 1 gives c = 0.5 and so
// 0.75; a reading of 0.75 in mode 2 gives 0.25. The ride is read without a check, so it must not
// be 0.
f32 VehicleGauge(u32 ride) {
  const s32 mode = *GuestPointer<const s32>(ride + 224);
  const f32 r = *GuestPointer<const f32>(ride + 240);
  switch (mode) {
    case 1: {
      const f32 c = r * 0.58823526f;
      return c < 0.0f ? 0.5f : 0.5f + 0.5f * Min1(c);
    }
    case 2: {
      const f32 c = r * 0.6666667f;
      return c < 0.0f ? 0.5f : 0.5f - 0.5f * Min1(c);
    }
    case 3: return 1.0f;
    case 4: return 0.0f;
    default: return 0.5f;
  }
}
QR_RETAIL_PORT(0x00161198, VehicleGauge);

bool CyclingScale::Step(CyclingScale* c, const TimeClock* clock) {
  if ((c->keys_and_running & kCyclingScaleRunning) == 0) return false;
  const u32 n = c->keys_and_running & ~kCyclingScaleRunning;
  if (n == 0 || c->keys == 0) return false;
  const f32* keys = GuestPointer<const f32>(c->keys);
  const s32 now = clock->time;
  // A start of 0 means not started: the first step only notes the time and shows the first key. To
  // replay from the beginning, the start must be set back to 0.
  if (c->period_start == 0) {
    c->value = keys[0];
    c->period_start = now;
    return true;
  }
  s32 e = now - c->period_start;
  // A period of 0 or less has no inside: the value stays at the last key.
  while (c->period > 0 && e >= c->period) {
    if (c->counted != 0) {
      const u8 left = c->periods_left;
      c->periods_left = static_cast<u8>(left - 1);
      if (left == 1) {
        c->value = keys[n - 1];
        // n has no bit 15, so storing it stops the scale but keeps the key count. The value stays
        // at the last key.
        c->keys_and_running = static_cast<u16>(n);
        return false;
      }
    }
    c->period_start += c->period;
    e -= c->period;
  }
  const f32 to_seconds = qr::guest::TimeToTicks();
  const f32 t = c->period > 0 ? (static_cast<f32>(e) * to_seconds) /
                                    (static_cast<f32>(c->period) * to_seconds)
                              : 1.0f;
  // With t under 1, i is at most n - 2, which keeps keys[i + 1] inside the array. For 30 keys and
  // t = 0.5, v is 14.5 and the value lies halfway between keys 14 and 15.
  if (t < 1.0f && n > 1) {
    const f32 v = t * static_cast<f32>(n - 1);
    const u32 i = static_cast<u32>(v);
    c->value = keys[i] + (v - static_cast<f32>(i)) * (keys[i + 1] - keys[i]);
  } else {
    c->value = keys[n - 1];
  }
  return true;
}
QR_RETAIL_PORT(0x0017A038, CyclingScale::Step);


namespace {
#define QR_HUD_SLOT(offset, method) QR_SLOT_METHOD(offset, 0, &method)
// Both tables take the shared animated-widget slots and add only their own destroy and draw
// methods.
const ClassTableSlot kHudBarSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, Widget::Update),
    QR_HUD_SLOT(widget_slot::kDestroy, HudBarWidget::Destroy),
    QR_HUD_SLOT(widget_slot::kDraw, HudBarWidget::Draw),
};
const ClassTableSlot kSliderSlots[] = {
    QR_ANIMATED_WIDGET_SLOTS(AnimatedWidget::WhileHidden, Widget::Update),
    QR_HUD_SLOT(widget_slot::kDestroy, SliderWidget::Destroy),
    QR_HUD_SLOT(widget_slot::kDraw, SliderWidget::Draw),
};
#undef QR_HUD_SLOT
}  // namespace
QR_CLASS_TABLE(HudBarWidget, qr::guest::kHudBarWidgetMethods, kHudBarSlots);
QR_CLASS_TABLE(SliderWidget, qr::guest::kSliderWidgetMethods, kSliderSlots);
