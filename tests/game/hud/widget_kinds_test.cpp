// Sprites (pulse, bob, spin, shadow, the centred flag and the effect they carry), string labels
// fed by text lines, and ring chains that follow their leader or their predecessor.
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/game_string.h"
#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/widget_effects.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/radial_strips.h"
#include "game/text2d/sprites.h"
#include "game/text2d/text_queue.h"

using namespace widget_state;

namespace {
inline constexpr u32 kKindsFont = 0x00400000u;
inline constexpr u32 kLayer2 = 2u << kWidgetLayerShift;  // layer 2, no fit to screen

struct StepClock {
  TimeClock clock{kClockRunning, 0, 0};
  void At(Widget* w, s32 time) {
    clock.delta = time - clock.time;
    clock.time = time;
    WidgetUpdate(w, &clock);
  }
};

Renderer* NewDrawList() {
  Renderer* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  return r;
}

// Shown at once in layer 2 without the screen fit, with these place and size (for rectangles and
// sprites the two corners).
void ShowWith(AnimatedWidget* w, f32 x, f32 y, f32 sx, f32 sy, u32 colour) {
  qt::UseClockConstants();
  w->base.state = (w->base.state & ~(kWidgetFitToScreen | (kWidgetLayerMask << kWidgetLayerShift))) | kLayer2;
  const f32 place[2] = {x, y}, size[2] = {sx, sy};
  AnimatedWidget::FadeIn(w, colour, place, size);
  Widget::Appear(&w->base, 0, 0);
  StepClock c;
  c.At(&w->base, 0);
}

f32 M(const RenderListEntry* e, u32 k) {
  f32 v;
  memcpy(&v, e->matrix + 4 * k, sizeof v);
  return v;
}

u32 Count(const Renderer* list, u32 chain) {
  u32 n = 0;
  for (const RenderListEntry* e = list->heads[chain]; e != nullptr; e = e->next) n += 1;
  return n;
}

// A sprite of its own width and height 1, centred or not, shown between (0.2, 0.3) and (0.6, 0.5).
SpriteWidget* ShownSprite(bool centred) {
  Sprite2D* s = Sprite_Construct(qt::NewRecord<Sprite2D>());
  s->base.flag = centred ? 1 : 0;
  s->uv = TextureRect{0.0f, 0.0f, 1.0f, 1.0f};
  SpriteWidget* w = SpriteWidget::Construct(qt::NewRecord<SpriteWidget>(), GuestAddress(s), 0.5f);
  ShowWith(&w->base.base, 0.2f, 0.3f, 0.6f, 0.5f, 0x80604020u);
  return w;
}

// A recording effect: Step answers g_step_answer, Change moves the matrix right by 1.
struct EffectCalls {
  s32 steps, changes, draws;
  s32 shown;
  f32 dt;
  Vector2 place, size, placed_at;
};
EffectCalls g_calls;
u32 g_step_answer;
u32 RecordStep(WidgetEffect*, const Vector2* place, const Vector2* size, s32 shown, f32 dt) {
  g_calls.steps += 1;
  g_calls.shown = shown;
  g_calls.dt = dt;
  g_calls.place = *place;
  g_calls.size = *size;
  return g_step_answer;
}
void RecordChange(WidgetEffect*, Matrix4x4* m) {
  g_calls.changes += 1;
  m->m[12] = m->m[12] + 1.0f;
}
void RecordDrawPlaced(WidgetEffect*, const Matrix4x4* m) {
  g_calls.draws += 1;
  g_calls.placed_at = Vector2{m->m[12], m->m[13]};
}
OwnClassEntry g_effect_table[5];

WidgetEffect* RecordingEffect() {
  g_calls = EffectCalls{};
  g_effect_table[effect_slot::kStep / 8].method = ClassMethod(&RecordStep);
  g_effect_table[effect_slot::kChange / 8].method = ClassMethod(&RecordChange);
  g_effect_table[effect_slot::kDrawPlaced / 8].method = ClassMethod(&RecordDrawPlaced);
  WidgetEffect* e = qt::NewRecord<WidgetEffect>();
  e->table = GuestAddress(g_effect_table);
  return e;
}
}  // namespace

QT_TEST(WidgetKinds, ASpritePulsesAndBobsByItsPeriods) {
  struct Case {
    const char* label;
    f32 pulse_period, pulse_amount;
    f32 bob_period, bob_base;
    s32 units;  // clock units of the one update
    f32 scale, lift;
  };
  const Case cases[] = {
      {"no pulse keeps the scale", -1.0f, 0.5f, -1.0f, 0.0f, 9000, 1.0f, 0.0f},
      {"half a period tops the pulse", 2.0f, 0.5f, -1.0f, 0.0f, 9000, 1.5f, 0.0f},
      {"a whole period is back at 1", 2.0f, 0.5f, -1.0f, 0.0f, 18000, 1.0f, 0.0f},
      {"a bob base without a period is a fixed offset", -1.0f, 0.0f, -1.0f, 0.01f, 9000, 1.0f, 0.01f},
  };
  for (const Case& c : cases) {
    SpriteWidget* w = ShownSprite(false);
    w->pulse_period = c.pulse_period;
    w->pulse_amount = c.pulse_amount;
    w->bob_period = c.bob_period;
    w->bob_base = c.bob_base;
    StepClock clock;
    clock.At(&w->base.base.base, c.units);
    Renderer* list = NewDrawList();
    WidgetDraw(&w->base.base.base, list);
    const RenderListEntry* e = list->heads[2];
    QT_ASSERT_TRUE(e != nullptr);
    const bool ok = __builtin_fabsf(M(e, 0) - 0.4f * c.scale) < 1e-5f && __builtin_fabsf(M(e, 5) - 0.2f * c.scale) < 1e-5f &&
                    __builtin_fabsf(M(e, 12) - 0.2f) < 1e-6f && __builtin_fabsf(M(e, 13) - (0.3f + c.lift)) < 1e-6f;
    if (!ok) QT_FAIL(c.label);
    QT_EXPECT_EQ(w->bob_time, 0.0f);
    QT_EXPECT_EQ(e->colour, 0x80604020u);
  }
}

QT_TEST(WidgetKinds, ASpriteSpinsAboutItsPlaceAndCentresWhenAsked) {
  SpriteWidget* spun = ShownSprite(false);
  spun->spin_base = 1.5707964f;
  SpriteWidget* centred = ShownSprite(true);
  Renderer* list = NewDrawList();
  WidgetDraw(&spun->base.base.base, list);
  WidgetDraw(&centred->base.base.base, list);
  const RenderListEntry* e = list->heads[2];
  QT_ASSERT_TRUE(e != nullptr && e->next != nullptr);
  QT_EXPECT_NEAR(M(e, 0), 0.0f, 1e-4f);
  QT_EXPECT_NEAR(__builtin_fabsf(M(e, 1)), 0.2f, 1e-4f);
  QT_EXPECT_NEAR(__builtin_fabsf(M(e, 4)), 0.4f, 1e-4f);
  QT_EXPECT_NEAR(M(e, 12), 0.2f, 1e-6f);
  QT_EXPECT_NEAR(M(e, 13), 0.3f, 1e-6f);
  QT_EXPECT_NEAR(M(e->next, 12), 0.4f, 1e-6f);
  QT_EXPECT_NEAR(M(e->next, 13), 0.4f, 1e-6f);
}

QT_TEST(WidgetKinds, ASpriteShadowGoesOneLayerDownInTheTintedColour) {
  SpriteWidget* w = ShownSprite(false);
  Widget* base = &w->base.base.base;
  base->shadow_x = 0.01f;
  base->shadow_y = 0.02f;
  base->shadow_colour = 0x40C0C0C0u;
  Renderer* list = NewDrawList();
  WidgetDraw(base, list);
  u32 tinted = 0x80604020u;
  ColourTint(&tinted, 0x40C0C0C0u);
  const RenderListEntry* shadow = list->heads[1];
  const RenderListEntry* sprite = list->heads[2];
  QT_ASSERT_TRUE(shadow != nullptr && sprite != nullptr);
  QT_EXPECT_EQ(shadow->colour, tinted);
  QT_EXPECT_NEAR(M(shadow, 12), 0.21f, 1e-6f);
  QT_EXPECT_NEAR(M(shadow, 13), 0.32f, 1e-6f);
  QT_EXPECT_EQ(sprite->colour, 0x80604020u);
  QT_EXPECT_NEAR(M(sprite, 12), 0.2f, 1e-6f);
  QT_EXPECT_NEAR(M(sprite, 13), 0.3f, 1e-6f);
}

QT_TEST(WidgetKinds, ASpriteStepsChangesAndPlacesItsEffect) {
  SpriteWidget* w = ShownSprite(false);
  Widget* base = &w->base.base.base;
  WidgetEffect* effect = RecordingEffect();
  base->effect = GuestAddress(effect);
  Renderer* list = NewDrawList();
  WidgetDraw(base, list);
  QT_ASSERT_TRUE(list->heads[2] != nullptr);
  QT_EXPECT_NEAR(M(list->heads[2], 12), 1.2f, 1e-6f);
  QT_EXPECT_EQ(g_calls.draws, 1);
  QT_EXPECT_NEAR(g_calls.placed_at.x, 0.4f, 1e-6f);
  QT_EXPECT_NEAR(g_calls.placed_at.y, 0.4f, 1e-6f);

  g_step_answer = 0;
  StepClock clock;
  clock.At(base, 900);
  QT_EXPECT_EQ(g_calls.steps, 1);
  QT_EXPECT_EQ(g_calls.shown, 1);
  QT_EXPECT_NEAR(g_calls.dt, 0.1f, 1e-6f);
  QT_EXPECT_NEAR(g_calls.place.x, 0.2f, 1e-6f);
  QT_EXPECT_NEAR(g_calls.size.y, 0.5f, 1e-6f);
  QT_EXPECT_EQ(base->effect, 0u);
}

QT_TEST(WidgetKinds, ATextLineCountsItsShowTime) {
  struct Case {
    const char* label;
    s32 active, since, show_time, now;
    s32 since_after, show_after;
  };
  const Case cases[] = {
      {"inactive", 0, 0, 1000, 700, 0, 1000},
      {"first active update", 1, 0, 1000, 700, 700, 1000},
      {"still showing", 1, 500, 1000, 1200, 500, 1000},
      {"shown its time", 1, 500, 1000, 1500, 0, 0},
  };
  for (const Case& c : cases) {
    TextLine* line = qt::NewRecord<TextLine>();
    TextLineConstruct(line, kKindsFont);
    line->text.length = c.active;
    line->shown_since = c.since;
    line->show_time = c.show_time;
    const TimeClock clock{kClockRunning, c.now, 0};
    TextLineUpdate(line, &clock);
    if (line->shown_since != c.since_after || line->show_time != c.show_after) QT_FAIL(c.label);
  }
}

QT_TEST(WidgetKinds, ATextLineDrawsItselfOrFeedsItsLabel) {
  char* text = reinterpret_cast<char*>(qt::NewBlock(8));
  memcpy(text, "Ready", 6);
  struct Case {
    const char* label;
    s32 active;
    bool target;
    s32 line_texts, label_texts;
  };
  const Case cases[] = {
      {"drawn by the line", 1, false, 1, 0},
      {"inactive", 0, false, 0, 0},
      {"shown by the label", 1, true, 0, 1},
  };
  for (const Case& c : cases) {
    TextLine* line = qt::NewRecord<TextLine>();
    TextLineConstruct(line, kKindsFont);
    line->text.text = GuestAddress(text);
    line->text.length = c.active;
    line->place[0] = 0.25f;
    StringLabel* label = StringLabel::Construct(qt::NewRecord<StringLabel>(), kKindsFont + 64, 17, 0.5f);
    ShowWith(&label->base, 0.5f, 0.5f, 1.0f, 1.0f, 0x80808080u);
    if (c.target) line->target = GuestAddress(label);
    const TimeClock clock{kClockRunning, 100, 0};
    TextLineUpdate(line, &clock);
    Renderer* list = NewDrawList();
    TextLineDraw(line, list);
    WidgetDraw(&label->base.base, list);
    const TextGroup* from_line = TextQueueFind(&list->texts, static_cast<s32>(kKindsFont));
    const TextGroup* from_label = TextQueueFind(&list->texts, static_cast<s32>(kKindsFont + 64));
    const s32 line_texts = from_line != nullptr ? from_line->count : 0;
    const s32 label_texts = from_label != nullptr ? from_label->count : 0;
    if (line_texts != c.line_texts || label_texts != c.label_texts) QT_FAIL(c.label);
    const TextGroup* g = from_line != nullptr ? from_line : from_label;
    if (g != nullptr && g->count == 1) {
      QT_EXPECT_EQ(strcmp(GuestPointer<const char>(g->items[0]->text.text), "Ready"), 0);
      QT_EXPECT_NEAR(g->items[0]->x, c.target ? 0.5f : 0.25f, 1e-6f);
    }
    StringLabel::Destroy(label, 0);
    QT_EXPECT_EQ(label->text.text, 0u);
  }
}

namespace {
// A ring widget of `count` slots, 4 segments of 1 subdivision, each ring's outer scale its slot + 1
// + `scale_base`; `filled` says which slots hold a ring.
RingWidget* Rings(u8 count, u32 filled, u32 leader, f32 scale_base) {
  RingWidget* w = RingWidget::Construct(qt::NewRecord<RingWidget>(), count, 4, 1, leader, 0.5f);
  for (u32 i = 0; i < count; ++i) {
    if ((filled & (1u << i)) == 0) continue;
    auto* ring = GuestPointer<RadialStrip2D>(RingWidget::AddRing(w, i, 0));
    ring->outer_x = ring->outer_y = scale_base + static_cast<f32>(i + 1);
  }
  return w;
}

RadialStrip2D* Ring(const RingWidget* w, u32 i) { return GuestPointer<RadialStrip2D>(GuestPointer<const u32>(w->rings)[i]); }

// Whether every inner point of `ring` is the matching outer point of `other`.
bool Follows(const RadialStrip2D* ring, const RadialStrip2D* other) {
  for (u32 k = 0; k < 8; ++k) {
    if (ring->points[2 * k + 1].x != other->points[2 * k].x || ring->points[2 * k + 1].y != other->points[2 * k].y) {
      return false;
    }
  }
  return true;
}
}  // namespace

QT_TEST(WidgetKinds, RingsFollowTheirLeaderAndTheirPredecessors) {
  qr::guest::ScreenWidth() = 640;
  struct Case {
    const char* label;
    bool leader, alone;
  };
  const Case cases[] = {
      {"no leader", false, false},
      {"a leader with an empty last slot", true, false},
      {"standing alone", true, true},
  };
  for (const Case& c : cases) {
    RingWidget* leader = Rings(2, 0x1, 0, 4.0f);
    ShowWith(&leader->base, 0.5f, 0.5f, 100.0f, 100.0f, 0x80808080u);
    RingWidget* w = Rings(3, 0x7, c.leader ? GuestAddress(leader) : 0, 0.0f);
    if (c.alone) w->flags = kRingsStandAlone;
    ShowWith(&w->base, 0.5f, 0.5f, 100.0f, 100.0f, 0x80808080u);
    const bool first = Follows(Ring(w, 0), Ring(leader, 0));
    const bool second = Follows(Ring(w, 1), Ring(w, 0)) && Follows(Ring(w, 2), Ring(w, 1));
    if (first != (c.leader && !c.alone) || second != !c.alone) QT_FAIL(c.label);
  }
}

QT_TEST(WidgetKinds, RingsDrawTheirShadowsOneLayerDownThenThemselves) {
  RingWidget* w = Rings(3, 0x5, 0, 0.0f);
  ShowWith(&w->base, 0.5f, 0.5f, 100.0f, 100.0f, 0x80604020u);
  w->base.base.shadow_x = 0.5f;
  w->base.base.shadow_y = -0.25f;
  Renderer* list = NewDrawList();
  WidgetDraw(&w->base.base, list);
  QT_EXPECT_EQ(Count(list, 1), 2u);
  QT_EXPECT_EQ(Count(list, 2), 2u);
  const RenderListEntry* shadow = list->heads[1];
  QT_ASSERT_TRUE(shadow != nullptr);
  QT_EXPECT_NEAR(M(shadow, 12), 0.5f, 1e-6f);
  QT_EXPECT_NEAR(M(shadow, 13), -0.25f, 1e-6f);
  QT_EXPECT_EQ(GuestAddress(shadow->drawable), GuestAddress(Ring(w, 0)));
  QT_EXPECT_EQ(GuestAddress(list->heads[2]->next->drawable), GuestAddress(Ring(w, 2)));
  RingWidget::Destroy(w, 0);
  QT_EXPECT_EQ(w->rings, 0u);
}

QT_TEST(WidgetKinds, ARingSlotOutOfRangeMakesNoRing) {
  RingWidget* w = RingWidget::Construct(qt::NewRecord<RingWidget>(), 2, 4, 1, 0, 0.5f);
  QT_EXPECT_EQ(RingWidget::AddRing(w, 2, 0), 0u);
  QT_EXPECT_NE(RingWidget::AddRing(w, 1, 0), 0u);
  Vector2 point{-1.0f, -1.0f};
  RingWidget::PointAt(w, &point, 0.5f);  // ring 0 is an empty slot
  QT_EXPECT_EQ(point.x, -1.0f);
}

QT_TEST(WidgetKinds, OnAFullHeapRingsAndPulseKeysAreNoneAndDrawNothing) {
  qt::UseClockConstants();
  RingWidget* w = qt::NewRecord<RingWidget>();
  CurveScaleEffect* pulse = qt::NewRecord<CurveScaleEffect>();
  Renderer* list = NewDrawList();
  qt::FillHeap();
  RingWidget::Construct(w, 3, 4, 1, 0, 0.5f);
  QT_EXPECT_EQ(w->ring_count, 0u);
  QT_EXPECT_EQ(w->rings, 0u);
  QT_EXPECT_EQ(RingWidget::AddRing(w, 0, 0), 0u);
  ShowWith(&w->base, 0.5f, 0.5f, 100.0f, 100.0f, 0x80808080u);
  WidgetDraw(&w->base.base, list);
  QT_EXPECT_EQ(Count(list, 2), 0u);
  RingWidget::Destroy(w, 0);

  PulseEffectConstruct(pulse);
  QT_EXPECT_EQ(pulse->curve.count, 0u);
  Vector2 s{2.0f, 2.0f};
  SampleVector2Curve(&pulse->curve, &s, 0.5f);
  QT_EXPECT_EQ(s.x, 2.0f);
}
