// What the HUD's construction and set-ups share: the widgets by offset, colour 15, the layer, the
// standard shadow and the chain links. Game fiber only.
#pragma once

#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/text2d/colours.h"

namespace hud_setup {

inline u32 Colour15() {
  u32 c = 0;
  GetColor(&c, 15);
  return c;
}
inline AnimatedWidget* Animated(RendererRelatedInGameController* hud, u32 offset) {
  return HudWidget<AnimatedWidget>(hud, offset);
}
inline void Link(RendererRelatedInGameController* hud, u32 from, u32 to) {
  HudWidget(hud, from)->next = GuestAddress(HudWidget(hud, to));
}
// State-word bits 11-14; every other bit kept.
inline void SetLayer(Widget* w, u32 layer) {
  w->state = (w->state & ~(kWidgetLayerMask << kWidgetLayerShift)) |
             ((layer & kWidgetLayerMask) << kWidgetLayerShift);
}
// The shadow colour and offset of the HUD statics.
inline void StandardShadow(Widget* w) {
  const HudStatics* st = GetHudStatics();
  w->shadow_colour = st->shadow_colour.colour;
  w->shadow_x = st->shadow_offset.v[0];
  w->shadow_y = st->shadow_offset.v[1];
}
inline void FadeIn(RendererRelatedInGameController* hud, u32 offset, const f32* place,
                   const f32* size) {
  AnimatedWidget::FadeIn(Animated(hud, offset), Colour15(), place, size);
}
inline void SlideIn(RendererRelatedInGameController* hud, u32 offset, const f32* place,
                    const f32* size, const f32* by) {
  AnimatedWidget::SlideIn(Animated(hud, offset), Colour15(), place, size, by);
}
inline void GrowIn(RendererRelatedInGameController* hud, u32 offset, const f32* place,
                   const f32* size, const f32* start) {
  AnimatedWidget::GrowIn(Animated(hud, offset), Colour15(), place, size, start);
}
inline void FadeRectangle(RendererRelatedInGameController* hud, u32 offset, const f32* centre,
                          const f32* extent) {
  AnimatedWidget::FadeRectangle(Animated(hud, offset), Colour15(), centre, extent);
}
inline void SlideRectangle(RendererRelatedInGameController* hud, u32 offset, const f32* centre,
                           const f32* extent, const f32* by) {
  AnimatedWidget::SlideRectangle(Animated(hud, offset), Colour15(), centre, extent, by);
}
inline void GrowRectangle(RendererRelatedInGameController* hud, u32 offset, const f32* centre,
                          const f32* extent, const f32* start) {
  AnimatedWidget::GrowRectangle(Animated(hud, offset), Colour15(), centre, extent, start);
}
// A sprite widget's pulse and spin (the menus' logos).
inline void PulseAndSpin(SpriteWidget* s) {
  s->spin_amount = 0.15708f;
  s->spin_period = 7.0f;
  s->spin_base = 1.5708f;
  s->pulse_period = 3.0f;
  s->pulse_amount = 0.1f;
}
inline constexpr f32 kOne[2] = {1.0f, 1.0f};

}  // namespace hud_setup
