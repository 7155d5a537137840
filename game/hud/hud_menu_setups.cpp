// The HUD's menu set-ups: the backdrop and rings behind every menu with the menu pulse and the
// rings' motion and colour tables, the level menus, the options menu, the pause screen with its
// status panel, and the save screens.
#include "game/core/colour.h"
#include "game/core/math/angles.h"
#include "game/guest_map.h"
#include "game/graphics/materials.h"
#include "game/hud/hud_setup_helpers.h"
#include "game/platform/ports.h"
#include "game/text2d/radial_strips.h"

using namespace hud_setup;

namespace {
u32 FlatMaterial() { return GuestAddress(Platform::Graphics::FlatMaterial()); }

// The ring in `slot` of a ring widget, null when it has none.
RadialStrip2D* RingOf(RendererRelatedInGameController* hud, u32 widget, u32 slot) {
  // `rings` is the guest address of an array of guest addresses, one for each slot, hence the two
  // conversions. A slot counts only once AddRings has made it.
  auto* w = HudWidget<RingWidget>(hud, widget);
  if (w->rings == 0 || slot >= w->ring_count) return nullptr;
  return GuestPointer<RadialStrip2D>(GuestPointer<const u32>(w->rings)[slot]);
}
// Fills slots 0 to count - 1. WriteRing finds rings by these slot numbers and skips those that are
// missing, so this must run before it.
void AddRings(RendererRelatedInGameController* hud, u32 widget, u32 count, u32 material) {
  for (u32 k = 0; k < count; ++k)
    RingWidget::AddRing(HudWidget<RingWidget>(hud, widget), k, material);
}

// The keys of a table as far as it has room for them: a table the heap refused at start-up has
// none.
void FillTable(KeyTrack2D* table, const f32* values, u32 count, u32 floats) {
  // A table is filled whole or left untouched: one with fewer than `count` keys gets nothing.
  // `floats` is the size of one key, 2 for the curves and 4 for the colours.
  if (table->keys == nullptr || table->count < static_cast<s32>(count)) return;
  f32* keys = const_cast<f32*>(table->keys);
  for (u32 i = 0; i < count * floats; ++i) keys[i] = values[i];
}

// Writes a sine wave around 1.0 as the scale keys, then starts the pulse unless it is already
// running. The key step is pi/30, so key 0 is 1.0, key 15 peaks at 1.1 and key 45 dips to 0.9.
void FillMenuPulse() {
  CyclingScale* pulse = MenuPulse();
  // The key count shares its word with the running flag, which has to be masked off before the
  // count is compared.
  const u32 count = pulse->keys_and_running & ~kCyclingScaleRunning;
  if (pulse->keys != 0 && count >= kMenuPulseKeys) {
    f32* keys = GuestPointer<f32>(pulse->keys);
    for (u32 k = 0; k < kMenuPulseKeys; ++k) {
      s32 angle = 0;
      AngleFrom(&angle, 0, static_cast<f32>(k) * 0.10471977f);
      keys[k] = 1.0f + 0.1f * SinOfAngle(&angle);
    }
    pulse->value = keys[0];
  }
  // A pulse already running keeps its counters and period, so setting the menus up again does not
  // restart its timing.
  if ((pulse->keys_and_running & kCyclingScaleRunning) == 0) {
    pulse->counted = pulse->periods_left = 0;
    pulse->period_start = 0;
    pulse->keys_and_running |= kCyclingScaleRunning;
    // Half a second, in the time units that TicksToTime counts per second.
    pulse->period = static_cast<s32>(qr::guest::TicksToTime() * 0.5f);
  }
}

// Copies the local arrays into the static tables. Rings hold pointers to those tables, not copies,
// so a change here reaches each ring that uses them.
void FillRingTables(HudStatics* st) {
  // Each key is an equal x and y factor. Curve A falls from 1.03 to 0.97 along the ring while
  // curve B rises from 0.96 to 1.02, so a ring with A inside and B outside widens towards its end.
  const f32 a[16] = {1.03f, 1.03f, 1.02f, 1.02f, 1.02f, 1.02f, 1.02f, 1.02f,
                     1.01f, 1.01f, 1.005f, 1.005f, 0.988f, 0.988f, 0.97f, 0.97f};
  const f32 b[16] = {0.96f, 0.96f, 0.97f, 0.97f, 0.98f, 0.98f, 0.98f, 0.98f,
                     0.98f, 0.98f, 0.99f, 0.99f, 1.0f, 1.0f, 1.02f, 1.02f};
  FillTable(&st->curve_a, a, kCurveKeys, 2);
  FillTable(&st->curve_b, b, kCurveKeys, 2);
  f32 c[kColoursCEntries * 4];
  for (u32 i = 0; i < kColoursCEntries; ++i) {
    // Entries 5 and 6 are the highlight, with raised red and green; the others share one base
    // blue. Blue and alpha stay at 1 throughout.
    const f32 g = i == 5 ? 0.788f : i == 6 ? 0.925f : 0.588f;
    const f32 r = i == 5 ? 0.3f : i == 6 ? 0.55f : 0.1f;
    c[4 * i] = r;
    c[4 * i + 1] = g;
    c[4 * i + 2] = c[4 * i + 3] = 1.0f;
  }
  FillTable(&st->colours_c, c, kColoursCEntries, 4);
  const f32 d[kColoursDEntries * 4] = {0.1f,  0.588f, 1, 1, 0.1f, 0.6f,   1, 1, 0.4f, 0.8f, 1, 1,
                                       0.55f, 0.925f, 1, 1, 0.1f, 0.68f,  1, 1, 0.1f, 0.4f, 1, 1,
                                       0.1f,  0.35f,  1, 1, 0.1f, 0.588f, 1, 1};
  FillTable(&st->colours_d, d, kColoursDEntries, 4);
}

// Ring fields; 0 (or a null table) where a ring takes nothing.
struct RingFields {
  // `widget` is a byte offset into the HUD and `slot` the ring's index within that widget.
  u32 widget, slot;
  u32 colour_a,
      colour_b;  // static colour indices + 1 (0 not written): 1..5 ring colours, 6..7 whites
  // When false, the ring keeps the inner size it already has, and inner_xy is ignored.
  bool inner;              // +36 written
  f32 inner_xy[2], outer_xy[2];
  u8 colours;              // 1 table C, 2 table D
  u8 inner_shape, outer_shape;  // 1 curve A, 2 curve B
  // Index 0 is a real angle here, so "not written" has to be -1, unlike the fields above where 0
  // means that.
  s8 rotation, start, sweep;    // angle statics index, -1 not written
};

// Takes the index + 1 form: 1 is ring_colours[0], 5 is ring_colours[4] and 6 is ring_whites[0].
// Zero must be filtered out first, as WriteRing does, because index - 1 would wrap.
u32 StaticColour(const HudStatics* st, u32 index) {
  return index <= 5 ? st->ring_colours[index - 1].colour : st->ring_whites[index - 6].colour;
}
const KeyTrack2D* Curve(HudStatics* st, u8 which) {
  return which == 1 ? &st->curve_a : which == 2 ? &st->curve_b : nullptr;
}

// Applies one row to its ring; a ring that was never made is passed over. Everything is optional
// except the outer size, which is written each time, so a row must always give it.
void WriteRing(RendererRelatedInGameController* hud, HudStatics* st, const RingFields& f) {
  RadialStrip2D* r = RingOf(hud, f.widget, f.slot);
  if (r == nullptr) return;
  if (f.colour_a != 0) r->colour_a = StaticColour(st, f.colour_a);
  if (f.colour_b != 0) r->colour_b = StaticColour(st, f.colour_b);
  if (f.inner) {
    r->inner_x = f.inner_xy[0];
    r->inner_y = f.inner_xy[1];
  }
  r->outer_x = f.outer_xy[0];
  r->outer_y = f.outer_xy[1];
  if (f.colours != 0) r->outer_colours = f.colours == 1 ? &st->colours_c : &st->colours_d;
  if (f.inner_shape != 0) r->inner_shape = Curve(st, f.inner_shape);
  if (f.outer_shape != 0) r->outer_shape = Curve(st, f.outer_shape);
  // Angles and colours are copied by value, so later changes to the statics do not reach the ring,
  // unlike the tables above.
  if (f.rotation >= 0) r->rotation = st->angles[f.rotation].angle;
  if (f.start >= 0) r->start = st->angles[f.start].angle;
  if (f.sweep >= 0) r->sweep = st->angles[f.sweep].angle;
}
// Angle statics: 0 15, 1 21, 2 25, 3 -35, 4 120, 5 -36, 6 122 degrees.
}  // namespace

// The rings are added first, since WriteRing can only fill slots that exist.
void RendererRelatedInGameController::SetUpMenuRings(RendererRelatedInGameController* hud) {
  HudStatics* st = GetHudStatics();
  AddRings(hud, 5768, 8, FlatMaterial());
  FillMenuPulse();
  FillRingTables(st);
  const f32 corner_r[2] = {0.95f, 0.95f}, corner_l[2] = {0.05f, 0.95f}, small[2] = {0.625f, 0.625f};
  const f32 upper_l[2] = {0.05f, 0.9f}, upper_r[2] = {0.95f, 0.9f}, mid[2] = {0.75f, 0.75f};
  FadeIn(hud, 6064, corner_r, small);
  FadeIn(hud, 6212, corner_r, small);
  FadeIn(hud, 6360, corner_l, small);
  FadeIn(hud, 6508, upper_l, mid);
  FadeIn(hud, 6656, upper_r, mid);
  // The last argument is where the growth starts. Giving the place itself makes the widget grow
  // without moving.
  GrowIn(hud, 5768, st->places[0].v, kOne, st->places[0].v);
  GrowIn(hud, 5916, st->places[1].v, kOne, st->places[1].v);
  // Most of these rings are paired with one 0.003 larger in x and y, which shows as a thin rim:
  // 0.17 by 0.15, then 0.173 by 0.153. Slots 2 and 3 use angle 2 (25 degrees) and the rest angle 0
  // (15 degrees). Slot 4 takes table C in place of a static colour.
  const RingFields rings[] = {
      {5768, 0, 1, 1, false, {}, {0.17f, 0.15f}, 0, 0, 0, 0, -1, -1},
      {5768, 1, 0, 6, false, {}, {0.173f, 0.153f}, 0, 0, 0, 0, -1, -1},
      {5768, 2, 0, 6, false, {}, {0.3f, 0.25f}, 0, 0, 0, 2, -1, -1},
      {5768, 3, 0, 1, false, {}, {0.303f, 0.253f}, 0, 0, 0, 2, -1, -1},
      {5768, 4, 0, 0, false, {}, {0.375f, 0.35f}, 1, 0, 0, 0, -1, -1},
      {5768, 5, 0, 6, false, {}, {0.378f, 0.353f}, 0, 0, 0, 0, -1, -1},
      {5768, 6, 0, 6, false, {}, {0.385f, 0.36f}, 0, 0, 0, 0, -1, -1},
      {5768, 7, 0, 7, false, {}, {0.388f, 0.363f}, 0, 0, 0, 0, -1, -1},
  };
  for (const RingFields& f : rings) WriteRing(hud, st, f);
  SetLayer(HudWidget(hud, 5768), 2);
  const f32 stack[2] = {0.12f, 0.16f};
  AddPanelRings(stack, HudWidget<RingWidget>(hud, 5916));
  StandardShadow(HudWidget(hud, 5916));
  AnimatedWidget* backdrop = Animated(hud, 5580);
  // Both colours are black and differ only in alpha, 0 against 0.75, so the backdrop darkens what
  // is behind it without a shift in hue.
  ColourSet(&backdrop->hidden_colour, 0.0f, 0.0f, 0.0f, 0.0f);
  ColourSet(&backdrop->shown_colour, 0.0f, 0.0f, 0.0f, 0.75f);
  SetLayer(&backdrop->base, 1);
}
QR_RETAIL_PORT(0x0016AA58, RendererRelatedInGameController::SetUpMenuRings);

void RendererRelatedInGameController::SetUpLevelsMenus(RendererRelatedInGameController* hud) {
  const f32 top[2] = {0.5f, 0.05f}, name[2] = {0.5f, 0.75f}, small[2] = {0.625f, 0.625f},
            by[2] = {0.0f, 0.5f};
  const u32 menus[] = {13112, 13284, 13456, 13628};
  for (u32 offset : menus) FadeIn(hud, offset, top, kOne);
  // The widget points at the shared pulse and takes no copy, so what FillMenuPulse writes reaches
  // it even if that runs later.
  HudWidget(hud, 13800)->scale_source = GuestAddress(MenuPulse());
  // This widget and 13948 share a place and a slide offset, so the two travel together; only their
  // sizes differ.
  SlideIn(hud, 13800, name, small, by);
  SlideIn(hud, 13948, name, kOne, by);
  AddRings(hud, 13948, 4, FlatMaterial());
  StandardShadow(HudWidget(hud, 13948));
  Link(hud, 13800, 13948);
}
QR_RETAIL_PORT(0x0016B718, RendererRelatedInGameController::SetUpLevelsMenus);

void RendererRelatedInGameController::SetUpOptionsMenu(RendererRelatedInGameController* hud) {
  const f32 top[2] = {0.5f, 0.1f};
  FadeIn(hud, 6804, top, kOne);
  FadeIn(hud, 6976, top, kOne);
  // The four rings must exist before the shadow is set up on the same widget.
  AddRings(hud, 6976, 4, FlatMaterial());
  StandardShadow(HudWidget(hud, 6976));
  Link(hud, 6804, 6976);
}
QR_RETAIL_PORT(0x0016B938, RendererRelatedInGameController::SetUpOptionsMenu);

void RendererRelatedInGameController::SetUpSaveScreens(RendererRelatedInGameController* hud) {
  const HudStatics* st = GetHudStatics();
  const f32* low = st->places[1].v;
  const f32 top[2] = {0.5f, 0.1f}, up[2] = {0.0f, -0.5f};
  // Start and place are the same static here, so these screens grow on the spot; places 6 and 7
  // serve as a place and a size.
  GrowIn(hud, 14924, st->places[6].v, st->places[7].v, st->places[6].v);
  GrowIn(hud, 15080, st->places[6].v, st->places[7].v, st->places[6].v);
  GrowIn(hud, 15236, low, kOne, low);
  // A negative y brings the pair in from above, as y grows downwards in these places.
  SlideIn(hud, 15408, top, st->places[7].v, up);
  SlideIn(hud, 15564, top, kOne, up);
  GrowIn(hud, 15712, low, kOne, low);
  AddRings(hud, 15564, 4, FlatMaterial());
  StandardShadow(HudWidget(hud, 15564));
  // Together these make one chain, 15408 to 15564 to 15712, and a separate one from 15080 to
  // 15236. 14924 is left out of both.
  Link(hud, 15564, 15712);
  Link(hud, 15408, 15564);
  Link(hud, 15080, 15236);
}
QR_RETAIL_PORT(0x0016C9F8, RendererRelatedInGameController::SetUpSaveScreens);

namespace {
// The pause items grow in from their places, and follow one another.
void GrowPauseItems(RendererRelatedInGameController* hud, HudStatics* st) {
  const f32* title = st->places[0].v;  // (0.5, 0.414)
  const f32* low = st->places[1].v;    // (0.5, 0.764)
  const f32* top = st->places[4].v;    // (0.5, 0.15)
  const f32* wide = st->places[5].v;   // (0.75, 0.75)
  const f32* text = st->places[6].v;   // (0.5, 0.4)
  const f32* small = st->places[7].v;  // (0.625, 0.625)
  const f32 quarter[2] = {0.5f, 0.25f}, under[2] = {0.5f, 0.3f}, s75[2] = {0.75f, 0.75f};
  const f32 s80[2] = {0.8f, 0.8f}, s85[2] = {0.85f, 0.85f};
  struct Grow {
    u32 offset;
    const f32 *place, *size, *start;
  };
  // Where start and place differ, the item also moves as it grows: 8764 goes from (0.5, 0.3) to
  // (0.5, 0.25), and 9208 from the title's place to the text's.
  const Grow grows[] = {
      {7804, low, kOne, low},     {7976, low, kOne, low},      {8296, low, kOne, low},
      {8764, quarter, kOne, under}, {8148, title, kOne, title}, {8468, title, kOne, title},
      {8616, title, s75, title},  {8912, title, s80, title},   {9060, quarter, s85, title},
      {9208, text, small, title}, {9356, low, kOne, low},      {9528, top, wide, title},
      {9676, text, small, title},
  };
  for (const Grow& g : grows) GrowIn(hud, g.offset, g.place, g.size, g.start);
  const f32 button[2] = {0.5f, 0.675f}, button_extent[2] = {0.1f, 0.075f};
  // A rectangle takes an extent in x and y where GrowIn takes a scale, so it cannot be a row of
  // the tables.
  GrowRectangle(hud, 9824, button, button_extent, low);
  const Grow more[] = {
      {10012, low, kOne, low},  {10184, text, small, title}, {10332, low, kOne, low},
      {10504, quarter, s85, title}, {10652, text, small, title}, {10800, low, kOne, low},
  };
  for (const Grow& g : more) GrowIn(hud, g.offset, g.place, g.size, g.start);
  // Each widget appears at most once on the left, so each has a single follower. The longest run
  // is 9528, 9824, 9676, 10012; 7804 and 8616 stand alone.
  const u32 links[][2] = {{9824, 9676},   {9528, 9824},   {9208, 9356},   {9060, 9208},
                          {8764, 8912},   {8296, 8468},   {7976, 8148},   {10652, 10800},
                          {10504, 10652}, {10184, 10332}, {9676, 10012}};
  for (const auto& l : links) Link(hud, l[0], l[1]);
}

// The status panel's rings and the three counter stacks.
void PlaceStatusRings(RendererRelatedInGameController* hud, HudStatics* st) {
  const u32 flat = FlatMaterial();
  AddRings(hud, 11416, 2, flat);
  AddRings(hud, 11564, 4, flat);
  // On 11564, slot 0 is the band from 0.33 to 0.42, slots 1 and 2 are thin edges inside and
  // outside it, and slot 3 is an inset. The inset starts at -35 and sweeps 120 degrees, ending at
  // 85; the band runs from -36 to 86, leaving one degree at each end.
  const RingFields rings[] = {
      {11416, 0, 1, 0, false, {}, {0.075f, 0.1f}, 1, 0, 0, -1, -1, -1},
      {11416, 1, 0, 2, false, {}, {0.077f, 0.102f}, 0, 0, 0, -1, -1, -1},
      {11564, 0, 4, 4, true, {0.33f, 0.308f}, {0.42f, 0.392f}, 0, 1, 2, 1, 5, 6},
      {11564, 1, 5, 4, true, {0.325f, 0.303f}, {0.33f, 0.308f}, 0, 1, 1, 1, 5, 6},
      {11564, 2, 4, 5, true, {0.42f, 0.392f}, {0.425f, 0.397f}, 0, 2, 2, 1, 5, 6},
      {11564, 3, 3, 3, true, {0.338f, 0.315f}, {0.413f, 0.385f}, 0, 1, 2, 1, 3, 4},
  };
  for (const RingFields& f : rings) WriteRing(hud, st, f);
  HudWidget<RingWidget>(hud, 11564)->flags |= kRingsStandAlone;
  const f32 stack[2] = {0.066f, 0.088f};
  const u32 stacks[] = {10972, 11120, 11268};
  for (u32 offset : stacks) {
    AddPanelRings(stack, HudWidget<RingWidget>(hud, offset));
    StandardShadow(HudWidget(hud, offset));
  }
  const f32 panel[2] = {0.71f, 0.564f}, centre[2] = {0.5f, 0.5f};
  // Both widgets grow from the screen's centre to the same place, which keeps them aligned all the
  // way.
  GrowIn(hud, 11416, panel, kOne, centre);
  GrowIn(hud, 11900, panel, kOne, centre);
}

// The counters slide in from the left, the status ring from the right; the face, fruit and
// crystal sprites move.
void SlideStatusCounters(RendererRelatedInGameController* hud) {
  const f32 right[2] = {0.5f, 0.0f}, left[2] = {-0.5f, 0.0f};
  struct Slide {
    u32 offset;
    bool rectangle;
    // `extent` is read only for rectangles; the other rows leave it empty.
    f32 place[2], extent[2];
  };
  // The rows come in threes, one group for each counter: its ring stack, a second widget and its
  // sprite rectangle, at heights near 0.2, 0.44 and 0.66.
  const Slide slides[] = {
      {10972, false, {0.175f, 0.214f}, {}}, {12056, false, {0.16f, 0.214f}, {}},
      {12212, true, {0.198f, 0.199f}, {0.1f, 0.13f}}, {11120, false, {0.14f, 0.444f}, {}},
      {12400, false, {0.108f, 0.454f}, {}}, {12556, true, {0.153f, 0.427f}, {0.13f, 0.13f}},
      {11268, false, {0.225f, 0.664f}, {}}, {12744, false, {0.2f, 0.665f}, {}},
      {12900, true, {0.245f, 0.664f}, {0.125f, 0.28f}},
  };
  const f32 status[2] = {0.53f, 0.422f};
  SlideIn(hud, 11564, status, kOne, right);
  for (const Slide& s : slides) {
    if (s.rectangle) {
      SlideRectangle(hud, s.offset, s.place, s.extent, left);
    } else {
      SlideIn(hud, s.offset, s.place, kOne, left);
    }
  }
  auto* face = HudWidget<SpriteWidget>(hud, 12556);
  // This is pi/16, or 11.25 degrees. The face both spins and bobs, while the fruit only pulses and
  // the crystal only bobs.
  face->spin_amount = 0.19635f;
  face->bob_period = 0.37f;
  face->spin_period = 1.0f;
  face->bob_amount = 0.0037f;
  auto* fruit = HudWidget<SpriteWidget>(hud, 12212);
  fruit->pulse_period = 1.3f;
  fruit->pulse_amount = 0.1f;
  auto* crystal = HudWidget<SpriteWidget>(hud, 12900);
  crystal->bob_amount = 0.005f;
  crystal->bob_period = 0.7f;

}

// The area's gems round the status ring, and the status panel's chain of widgets.
void PlaceGemsAndChain(RendererRelatedInGameController* hud) {
  const f32 right[2] = {0.5f, 0.0f};
  // The HUD holds an array of guest addresses at this offset; an entry is 0 where the heap refused
  // the widget, so both loops below test for it.
  const u32* heap_widgets = HudWidget<const u32>(hud, kHudHeapSpriteWidgets);
  const f32 gem_extent[2] = {0.1f, 0.1f};
  for (u32 k = 0; k < kHudHeapSprites; ++k) {
    Vector2 p{0.0f, 0.0f};
    // The fraction is (2k + 1)/12, the middle of each sixth of the ring: 1/12 for k = 0, 3/12 for
    // k = 1. The point comes from widget 11564, so its rings and place have to be set before this
    // runs.
    RingWidget::PointAt(HudWidget<RingWidget>(hud, 11564), &p,
                        static_cast<f32>(2 * k + 1) * 0.083333336f);
    const f32 centre_k[2] = {p.x, p.y};
    if (heap_widgets[k] != 0) {
      // The gems use the same slide offset as the status ring, so they arrive with it.
      AnimatedWidget::SlideRectangle(GuestPointer<AnimatedWidget>(heap_widgets[k]), Colour15(),
                                     centre_k, gem_extent, right);
    }
  }
  // The pairs are out of order but form one chain: 11416, 11900, 11564, 11712, 10972, 11120,
  // 11268, 12212, 12056, 12400, 12556, 12744, 12900. The gems are attached to its end, so 12900
  // must stay last.
  const u32 chain[][2] = {{11900, 11564}, {11416, 11900}, {11712, 10972}, {11564, 11712},
                          {12212, 12056}, {11268, 12212}, {11120, 11268}, {10972, 11120},
                          {12744, 12900}, {12556, 12744}, {12400, 12556}, {12056, 12400}};
  for (const auto& l : chain) Link(hud, l[0], l[1]);
  // The gem widgets follow the crystal's sprite; a widget the heap refused is left out of the
  // chain.
  Widget* last = HudWidget(hud, 12900);
  // `last` advances only past widgets that exist, so if gem 1 is missing, gem 0 links straight to
  // gem 2.
  for (u32 k = 0; k < kHudHeapSprites; ++k) {
    if (heap_widgets[k] == 0) continue;
    last->next = heap_widgets[k];
    last = GuestPointer<Widget>(heap_widgets[k]);
  }
}
}  // namespace

// PlaceGemsAndChain goes last because it reads points from the status ring, which the two steps
// before it fill and place.
void RendererRelatedInGameController::SetUpPauseMenu(RendererRelatedInGameController* hud) {
  HudStatics* st = GetHudStatics();
  GrowPauseItems(hud, st);
  PlaceStatusRings(hud, st);
  SlideStatusCounters(hud);
  PlaceGemsAndChain(hud);
}
QR_RETAIL_PORT(0x0016BA38, RendererRelatedInGameController::SetUpPauseMenu);
