// The HUD's in-game set-ups: the time display, the cutscene bands, the full-screen fade and the
// bottom text, the extras screen, the loading screen and the standard panel rings.
#include "game/core/colour.h"
#include "game/graphics/materials.h"
#include "game/hud/hud_setup_helpers.h"
#include "game/platform/ports.h"
#include "game/text2d/radial_strips.h"

using namespace hud_setup;

namespace {
// Argument order is hidden first, then shown. Passing the same colour twice leaves the widget's
// colour unchanged between the two states, so only its corners can differ.
void Colours(AnimatedWidget* w, u32 hidden, u32 shown) {
  w->hidden_colour = hidden;
  w->shown_colour = shown;
}
// Copies the two values, so Corners leaves the widget with no pointer into the caller's arrays.
void Pair(f32* to, const f32* from) {
  to[0] = from[0];
  to[1] = from[1];
}
// A rectangle's corners: first corner in the places, second in the sizes.
void Corners(AnimatedWidget* w, const f32* hidden_first, const f32* shown_first,
             const f32* hidden_second, const f32* shown_second) {
  Pair(w->hidden_place, hidden_first);
  Pair(w->shown_place, shown_first);
  Pair(w->hidden_size, hidden_second);
  Pair(w->shown_size, shown_second);
}
// AddRing takes its material as a 32-bit guest address, hence the conversion here; Ring converts
// the other way for the addresses AddRing returns.
u32 FlatMaterial() { return GuestAddress(Platform::Graphics::FlatMaterial()); }
RadialStrip2D* Ring(u32 address) { return GuestPointer<RadialStrip2D>(address); }
}  // namespace

void RendererRelatedInGameController::SetUpTimeHud(RendererRelatedInGameController* hud) {
  const f32 upper[2] = {0.15f, 0.8f}, lower[2] = {0.15f, 0.9f}, icon[2] = {0.1f, 0.9f},
            extent[2] = {0.1f, 0.1f};
  FadeIn(hud, 16220, upper, kOne);
  FadeRectangle(hud, 16376, icon, extent);
  FadeIn(hud, 16564, lower, kOne);
  FadeRectangle(hud, 16720, icon, extent);
  // The three links form one chain, 16220 to 16376 to 16564 to 16720. Each call writes only the
  // `next` of its first widget, so the chain does not depend on the order of the calls.
  Link(hud, 16564, 16720);
  Link(hud, 16376, 16564);
  Link(hud, 16220, 16376);
}
QR_RETAIL_PORT(0x0016A0F8, RendererRelatedInGameController::SetUpTimeHud);

void RendererRelatedInGameController::SetUpOverlays(RendererRelatedInGameController* hud) {
  const HudStatics* st = GetHudStatics();
  const u32 band = st->band_colour.colour;
  AnimatedWidget* top = Animated(hud, 4672);
  // Both states share one colour, so a band's change lies in its corners. For the top band these
  // go from bands[2] and bands[3] hidden to bands[0] and bands[1] shown; the bottom band uses 4 to
  // 7 the same way.
  Colours(top, band, band);
  Corners(top, st->bands[2].v, st->bands[0].v, st->bands[3].v, st->bands[1].v);
  SetLayer(&top->base, 2);
  AnimatedWidget* bottom = Animated(hud, 4860);
  Colours(bottom, band, band);
  Corners(bottom, st->bands[6].v, st->bands[4].v, st->bands[7].v, st->bands[5].v);
  SetLayer(&bottom->base, 2);
  AnimatedWidget* fade = Animated(hud, 5048);
  // GetColor writes straight into the widget's fields: colour 0 when hidden, 8 when shown. No
  // corners are set for this widget here.
  GetColor(&fade->hidden_colour, 0);
  GetColor(&fade->shown_colour, 8);
  SetLayer(&fade->base, 1);
  AnimatedWidget* strip = Animated(hud, 5236);
  // The reverse of the bands: the corners are equal in both states and the colours differ. The
  // shown colour has the lower index, so entry 1 is hidden and entry 0 shown.
  Colours(strip, st->strip_colours[1].colour, st->strip_colours[0].colour);
  Corners(strip, st->strip[1].v, st->strip[1].v, st->strip[0].v, st->strip[0].v);
  SetLayer(&strip->base, 2);
  AnimatedWidget* text = Animated(hud, 5424);
  Colours(text, st->strip_colours[3].colour, st->strip_colours[2].colour);
  Corners(text, st->strip[2].v, st->strip[2].v, st->strip[3].v, st->strip[3].v);
  Link(hud, 4672, 4860);
}
QR_RETAIL_PORT(0x0016A278, RendererRelatedInGameController::SetUpOverlays);

void RendererRelatedInGameController::SetUpExtras(RendererRelatedInGameController* hud) {
  const f32 top[2] = {0.5f, 0.1f}, centre[2] = {0.17f, 0.13f}, extent[2] = {0.24f, 0.16f};
  const f32 corner[2] = {0.05f, 0.95f}, small[2] = {0.625f, 0.625f};
  FadeIn(hud, 14096, top, kOne);
  FadeIn(hud, 14268, top, kOne);
  FadeRectangle(hud, 14416, centre, extent);
  FadeIn(hud, 14604, corner, small);
  auto* rings = HudWidget<RingWidget>(hud, 14268);
  const u32 flat = FlatMaterial();
  // The rings keep what AddRing gives them, so the returned addresses are not needed, unlike in
  // AddPanelRings.
  for (u32 k = 0; k < 4; ++k) RingWidget::AddRing(rings, k, flat);
  StandardShadow(&rings->base.base);
  auto* logo = HudWidget<SpriteWidget>(hud, 14416);
  PulseAndSpin(logo);
  // The layer sits in the state word of the innermost base, Widget; 5 becomes 5 << 11 = 0x2800 in
  // bits 11-14.
  SetLayer(&logo->base.base.base, 5);
  // Two separate chains result, 14416 to 14604 and 14096 to 14268; nothing here joins them.
  Link(hud, 14416, 14604);
  Link(hud, 14096, 14268);
}
QR_RETAIL_PORT(0x0016A518, RendererRelatedInGameController::SetUpExtras);

void RendererRelatedInGameController::SetUpLoadingScreen(RendererRelatedInGameController* hud) {
  const HudStatics* st = GetHudStatics();
  PulseAndSpin(HudWidget<SpriteWidget>(hud, 18944));
  // The widget stores the address of the pulse that MenuPulse returns, not a copy, so that object
  // must stay in place as long as the widget refers to it.
  HudWidget(hud, 19132)->scale_source = GuestAddress(MenuPulse());
  // Here entry 0 is the hidden colour and entry 1 the shown one, the opposite of the order in
  // strip_colours.
  Colours(Animated(hud, 18804), st->picture_colours[0].colour, st->picture_colours[1].colour);
  AnimatedWidget* fade = Animated(hud, 18616);
  GetColor(&fade->hidden_colour, 0);
  GetColor(&fade->shown_colour, 8);
  const f32 centre[2] = {0.2f, 0.15f}, extent[2] = {0.3f, 0.2f}, place[2] = {0.5f, 0.9f},
            size[2] = {0.75f, 0.75f};
  FadeRectangle(hud, 18944, centre, extent);
  FadeIn(hud, 19132, place, size);
  Link(hud, 18944, 19132);
}
QR_RETAIL_PORT(0x0016A890, RendererRelatedInGameController::SetUpLoadingScreen);

void AddPanelRings(const f32* point, RingWidget* widget) {
  const HudStatics* st = GetHudStatics();
  const u32 flat = FlatMaterial();
  // Guest addresses of the rings by slot, 0 where AddRing made none. Every later use tests for 0
  // before Ring turns the address into a pointer.
  u32 rings[4];
  for (u32 k = 0; k < 4; ++k) rings[k] = RingWidget::AddRing(widget, k, flat);
  // A ring the widget could not make (no slot, a full heap) takes no fields.
  const f32 steps[4] = {0.0f, 0.003f, 0.01f, 0.013f};
  for (u32 k = 0; k < 4; ++k) {
    if (rings[k] == 0) continue;
    RadialStrip2D* r = Ring(rings[k]);
    // The steps shift each ring equally in x and y: with `point` at (0.5, 0.1), ring 0 stands at
    // (0.5, 0.1) and ring 3 at (0.513, 0.113).
    r->outer_x = point[0] + steps[k];
    r->outer_y = point[1] + steps[k];
  }
  if (rings[0] != 0) {
    // Ring 0 alone takes a key track. It points into the HUD statics rather than holding a copy,
    // so colours_d must outlive the ring and keep the layout of KeyTrack2D.
    Ring(rings[0])->outer_colours = reinterpret_cast<const KeyTrack2D*>(&st->colours_d);
    Ring(rings[0])->colour_a = st->ring_colours[0].colour;
  }
  if (rings[1] != 0) Ring(rings[1])->colour_b = st->ring_whites[0].colour;
  if (rings[2] != 0) Ring(rings[2])->colour_b = st->ring_whites[0].colour;
  if (rings[3] != 0) Ring(rings[3])->colour_b = st->ring_whites[1].colour;
  // The shadow belongs to the widget, not to a ring, so it is set even when some rings are absent.
  StandardShadow(&widget->base.base);
}
QR_RETAIL_PORT(0x00169F78, AddPanelRings);
