// Widget effects: the common step (progress a frame behind, runs and repeats, the hand-over),
// the curve sampling, the rock's overshoot, the slide and spin distances and the sparkle that
// waits for its last particle; and the slot pool's clear.
#include "game/guest_map.h"
#include "game/hud/hud_widgets.h"
#include "game/hud/widget_effects.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/text2d/screen_emitters.h"
#include "game/text2d/sprites.h"

namespace {
inline constexpr f32 kFrame = 1.0f / 60.0f;
inline constexpr u32 kNextEffect = 0x00480000u;

u32 StepOf(WidgetEffect* e, s32 shown, f32 dt) {
  const Vector2 place{0.5f, 0.5f}, size{0.1f, 0.1f};
  return EffectStep(GuestAddress(e), &place, &size, shown != 0, dt);
}

Matrix4x4 Identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}
}  // namespace

QT_TEST(WidgetEffects, ACurveScaleRunsItsDurationAFrameBehind) {
  struct Case {
    const char* label;
    s32 repeats;
    u32 next;
    u32 frames_to_end;  // frames until Step first answers something other than the effect
  };
  // Nine f32 frames of 1/60 s add up to just under 0.15: a run ends on its eleventh step.
  const Case cases[] = {
      {"one run then none", 0, 0, 11},
      {"one run then the next", 1, kNextEffect, 11},
      {"two runs", 2, kNextEffect, 22},
  };
  for (const Case& c : cases) {
    CurveScaleEffect* e = PulseEffectConstruct(qt::NewRecord<CurveScaleEffect>());
    e->base.duration = 0.15f;
    e->base.repeats = c.repeats;
    e->base.next = c.next;
    const f32 progress[] = {0.0f, 0.11111f, 0.22222f};
    u32 frames = 0, answer = GuestAddress(e);
    while (answer == GuestAddress(e) && frames < 40) {
      answer = StepOf(&e->base, 1, kFrame);
      if (frames < 3 && __builtin_fabsf(e->base.progress - progress[frames]) > 1e-4f) QT_FAIL(c.label);
      frames += 1;
    }
    if (frames != c.frames_to_end || answer != c.next) QT_FAIL(c.label);
    QT_EXPECT_GE(e->base.progress, 1.0f);
  }
}

QT_TEST(WidgetEffects, EffectsThatWaitForShownAndThoseThatDoNot) {
  struct Case {
    const char* label;
    u32 table;
    f32 elapsed_after;
  };
  const Case cases[] = {
      {"curve scale waits", qr::guest::kCurveScaleEffectMethods, 0.0f},
      {"slide waits", qr::guest::kSlideEffectMethods, 0.0f},
      {"spin advances", qr::guest::kSpinEffectMethods, 0.1f},
      {"rock advances", qr::guest::kRockEffectMethods, 0.1f},
  };
  for (const Case& c : cases) {
    WidgetEffect* e = qt::NewRecord<WidgetEffect>();
    e->table = c.table;
    e->duration = 1.0f;
    if (StepOf(e, 0, 0.1f) != GuestAddress(e) || __builtin_fabsf(e->elapsed - c.elapsed_after) > 1e-6f) QT_FAIL(c.label);
  }
}

QT_TEST(WidgetEffects, ADurationOfZeroEndsOnTheFirstStep) {
  WidgetEffect* e = qt::NewRecord<WidgetEffect>();
  e->table = qr::guest::kSpinEffectMethods;
  e->next = kNextEffect;
  QT_EXPECT_EQ(StepOf(e, 1, kFrame), kNextEffect);
  QT_EXPECT_EQ(e->progress, 1.0f);
}

QT_TEST(WidgetEffects, ARockKeepsItsOvershoot) {
  RockEffect* e = qt::NewRecord<RockEffect>();
  e->base.table = qr::guest::kRockEffectMethods;
  e->base.duration = 0.45f;
  e->base.elapsed = 0.5f;
  e->base.next = kNextEffect;
  QT_EXPECT_EQ(StepOf(&e->base, 1, 0.1f), kNextEffect);
  QT_EXPECT_NEAR(e->base.progress, 1.1111f, 1e-4f);
  QT_EXPECT_NEAR(e->base.elapsed, 0.15f, 1e-6f);
}

QT_TEST(WidgetEffects, ThePulseCurveIsSampledBetweenEvenKeys) {
  CurveScaleEffect* e = PulseEffectConstruct(qt::NewRecord<CurveScaleEffect>());
  struct Case {
    f32 t, value;
  };
  const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.25f}, {2.0f / 3.0f, 1.3f}, {1.0f, 1.0f},
                        {5.0f, 1.0f}, {-1.0f, 1.0f}, {__builtin_nanf(""), 1.0f}};
  for (const Case& c : cases) {
    Vector2 out{0.0f, 0.0f};
    SampleVector2Curve(&e->curve, &out, c.t);
    QT_EXPECT_NEAR(out.x, c.value, 1e-5f);
    QT_EXPECT_NEAR(out.y, c.value, 1e-5f);
  }
  Vector2 just{0.0f, 0.0f};
  SampleVector2Curve(&e->curve, &just, 0.99f);
  QT_EXPECT_GT(just.x, 1.0f);
  QT_EXPECT_LT(just.x, 1.05f);
  const Vector2Curve one{1, e->curve.keys + 8};
  SampleVector2Curve(&one, &just, 0.5f);
  QT_EXPECT_NEAR(just.x, 1.2f, 1e-6f);

  e->base.progress = 0.5f;
  Matrix4x4 m = Identity();
  m.m[12] = 0.3f;
  EffectChange(GuestAddress(e), &m);
  QT_EXPECT_NEAR(m.m[0], 1.25f, 1e-5f);
  QT_EXPECT_NEAR(m.m[5], 1.25f, 1e-5f);
  QT_EXPECT_NEAR(m.m[12], 0.3f, 1e-6f);
}

QT_TEST(WidgetEffects, SlidesAndSpinsMoveByTheScreenWidth) {
  struct Case {
    const char* label;
    u32 table;
    u8 widescreen;
    f32 progress;
    f32 moved;
  };
  const Case cases[] = {
      {"wide slide halfway", qr::guest::kSlideEffectMethods, 1, 0.5f, 0.22f},
      {"narrow slide halfway", qr::guest::kSlideEffectMethods, 0, 0.5f, 0.18f},
      {"a spin at the slide's end", qr::guest::kSpinEffectMethods, 1, 0.25f, 0.44f},
  };
  for (const Case& c : cases) {
    qr::guest::WidescreenOn() = c.widescreen;
    WidgetEffect* e = qt::NewRecord<WidgetEffect>();
    e->table = c.table;
    e->progress = c.progress;
    Matrix4x4 m = Identity();
    EffectChange(GuestAddress(e), &m);
    if (__builtin_fabsf(m.m[12] - c.moved) > 1e-5f) QT_FAIL(c.label);
  }
  qr::guest::WidescreenOn() = 0;
}

QT_TEST(WidgetEffects, ASparkleHoldsOnUntilItsLastParticleDies) {
  qt::SeedLibraryRandom(7);
  SparkleEffect* e = qt::NewRecord<SparkleEffect>();
  RadialEmitter2DConstruct(&e->emitter);
  Emitter2D::SetSprite(&e->emitter.base, Sprite_Construct(qt::NewRecord<Sprite2D>()), 4);
  e->emitter.base.lifetime = 0.25f;
  e->emitter.base.spawn_chance = 2.0f;
  e->base.table = qr::guest::kSparkleEffectMethods;
  e->base.duration = 0.1f;
  SparkleEffect::Reset(e);
  QT_EXPECT_EQ(e->emitter.base.spawns_per_tick, 4);
  const u32 self = GuestAddress(e);
  QT_EXPECT_EQ(StepOf(&e->base, 0, 0.1f), self);  // the run; four sparkles start
  QT_EXPECT_EQ(e->emitter.base.pool.count, 4);
  QT_EXPECT_EQ(StepOf(&e->base, 0, 0.1f), self);  // run over, sparkles alive
  QT_EXPECT_EQ(e->emitter.base.spawns_per_tick, 0);
  QT_EXPECT_EQ(StepOf(&e->base, 0, 0.1f), self);
  QT_EXPECT_EQ(StepOf(&e->base, 0, 0.1f), 0u);    // the last one died
  SparkleEffect::Reset(e);
  QT_EXPECT_EQ(e->emitter.base.pool.count, 0);
  QT_EXPECT_EQ(e->emitter.base.spawns_per_tick, 4);
  SparkleEffect::Destroy(e, 0);
  QT_EXPECT_EQ(e->base.table, qr::guest::kWidgetEffectMethods);
}

QT_TEST(WidgetEffects, ClearingASlotPoolFreesEverySlotInOrder) {
  ItemPool* pool = ItemPoolConstruct(qt::NewRecord<ItemPool>());
  ReserveItems(pool, 4);
  for (u32 i = 0; i < 3; ++i) AllocItem(pool);
  const s32 n = pool->capacity;
  QT_ASSERT_GT(n, 1);
  SlotPool_Clear(pool);
  QT_EXPECT_EQ(pool->count, 0);
  QT_EXPECT_EQ(pool->free_head, 0);
  for (s32 k = 0; k < n - 1; ++k) QT_EXPECT_EQ(pool->next_free[k], k + 1);
  QT_EXPECT_EQ(pool->next_free[n - 1], -2);
  pool->free_head = 3;  // an unused pool is left as it is
  SlotPool_Clear(pool);
  QT_EXPECT_EQ(pool->free_head, 3);
}
