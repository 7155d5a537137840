// What the HUD's own widgets share when they draw: the fitted place and size, and a shape queued
// through a scale and translation. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/hud/widget.h"
#include "game/render/renderer.h"
#include "game/text2d/text_queue.h"

namespace hud_draw {

// The fitted place (x, y) and size (w, h); the draw list takes the widget's colour.
inline void Fitted(AnimatedWidget* a, f32* place, f32* size, Renderer* list) {
  place[0] = a->place[0];
  place[1] = a->place[1];
  size[0] = a->size[0];
  size[1] = a->size[1];
  Widget::FitPlace(&a->base, 0, place);
  Widget::FitSize(&a->base, 0, size);
  list->colour = a->colour;
}

// Queues a shape scaled by (sx, sy) at (tx, ty) on the widget's layer; a missing shape (0) is left
// out rather than queued, since a queued entry without a shape cannot be drawn.
inline void Queue(Renderer* list, const Widget* w, u32 shape, f32 sx, f32 sy, f32 tx, f32 ty) {
  if (shape == 0) return;
  Matrix4x4 m{};
  m.m[0] = sx;
  m.m[5] = sy;
  m.m[10] = m.m[15] = 1.0f;
  m.m[12] = tx;
  m.m[13] = ty;
  QueuePlacedShape(list, &m, GuestPointer<void>(shape), WidgetLayer(w));
}

// The decimal digits of `value` written at `at` with a terminator (at most 10 digits); answers the
// terminator's place.
inline char* AppendDigits(char* at, u32 value) {
  char reversed[10];
  u32 n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *at++ = reversed[--n];
  *at = 0;
  return at;
}

}  // namespace hud_draw
