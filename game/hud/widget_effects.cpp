/*
 * Plays the timed effects through their class tables: EffectStep, EffectChange and
 * EffectDrawPlaced dispatch on the table word of the effect to its own Step, Change and
 * DrawPlaced. The Steps share CommonStep, which advances the time and leaves the progress in the
 * base record. A Change turns that progress into a scale, turn or shift of the draw matrix, so it
 * shows the state of the last Step. The address a Step answers is the effect to carry from then
 * on: the same one, its follow-up, or 0 for none.
 */
#include "game/hud/widget_effects.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/hud/hud_widgets.h"
#include "game/platform/ports.h"

namespace {
inline constexpr u32 kPulseKeys = 4;
// Evenly spaced, so they stand at progress 0, 1/3, 2/3 and 1; first and last are equal, which lets
// repeated runs join without a jump.
inline constexpr f32 kPulseKeyValues[kPulseKeys] = {1.0f, 1.2f, 1.3f, 1.0f};
inline constexpr f32 kRockSwing = 0.3926991f;   // pi / 8
inline constexpr f32 kFourTurns = 25.132742f;   // 8 pi
inline constexpr f32 kSlideWide = 0.44f;
inline constexpr f32 kSlideNarrow = 0.36f;
inline constexpr f32 kSparkleSpread = 0.5f;
inline constexpr f32 kSparkleReach = 1.9f;
inline constexpr s32 kSparkleParticles = 4;

// The common step: the progress of the time before this frame's dt; at the end of a run the
// elapsed time restarts (`overshoot` keeps what passed the end) and a run is counted off.
u32 CommonStep(WidgetEffect* e, f32 dt, bool overshoot) {
  // Progress uses the time before dt, so a fresh run shows 0 first and its end is noticed one step
  // after the elapsed time reaches the duration. With duration 1 and dt 0.5 the steps give 0, 0.5
  // and 1.
  const f32 old = e->elapsed;
  e->elapsed = old + dt;
  e->progress = old / e->duration;
  // A duration of 0 ends the run at once with progress 1 (0 / 0 is not a number).
  if (!(e->progress < 1.0f)) {
    // The negated test above also lets a progress that is not a number in. Time above 0 over a
    // duration of 0 gives infinity; both cases become 1 before a Change multiplies by it.
    if (e->duration == 0.0f) e->progress = 1.0f;
    // With duration 1, old time 1.05 and dt 0.1, the next run starts at 0.15 with overshoot and at
    // 0 without.
    e->elapsed = overshoot ? (old + dt) - e->duration : 0.0f;
    e->repeats -= 1;
    // Repeats of 3 give three runs (2, 1, then 0 left). Repeats of 0 end after one run, just as 1
    // does. On the last end the answer is `next`, which may be 0.
    return e->repeats <= 0 ? e->next : GuestAddress(e);
  }
  return GuestAddress(e);
}

// Asked anew at each Change, so a switch of the screen mode shows at the next one.
f32 SlideDistance() { return qr::guest::WidescreenOn() != 0 ? kSlideWide : kSlideNarrow; }

// matrix := (rotation about z by `radians`) x matrix.
void TurnFirst(Matrix4x4* matrix, f32 radians) {
  s32 angle = 0;
  AngleFrom(&angle, 0, radians);
  Matrix4x4 r;
  MatrixRotationZ(&r, &angle);
  // The result goes into the second operand, so this relies on MultiplyMatrices allowing its
  // output to be one of its inputs.
  MultiplyMatrices(&r, matrix, matrix);
}

void BaseClass(WidgetEffect* e) { e->table = qr::guest::kWidgetEffectMethods; }
}  // namespace

// The effect address is not tested for 0 here or in the two calls below. `shown` is widened to 1
// or 0 because the slot takes an s32.
u32 EffectStep(u32 effect, const Vector2* place, const Vector2* size, bool shown, f32 dt) {
  return CallClassTableAt(GuestPointer<void>(effect), kEffectTableWord, effect_slot::kStep, place,
                          size, static_cast<s32>(shown ? 1 : 0), dt);
}
void EffectChange(u32 effect, Matrix4x4* matrix) {
  CallClassTableAt(GuestPointer<void>(effect), kEffectTableWord, effect_slot::kChange, matrix);
}
void EffectDrawPlaced(u32 effect, const Matrix4x4* placement) {
  CallClassTableAt(GuestPointer<void>(effect), kEffectTableWord, effect_slot::kDrawPlaced,
                   placement);
}

// Duration and follow-up stay as they are. Repeats become 0, so an owner who wants more than one
// run sets the count after this call.
void WidgetEffect::Reset(WidgetEffect* e) {
  e->elapsed = 0.0f;
  e->progress = 0.0f;
  e->repeats = 0;
}
QR_RETAIL_PORT(0x00178EF8, WidgetEffect::Reset);

// This and DrawPlaced below do nothing; they fill the slots of effects that leave the matrix alone
// or draw nothing of their own.
void WidgetEffect::Change(WidgetEffect*, Matrix4x4*) {}
QR_RETAIL_PORT(0x00178EE8, WidgetEffect::Change);
void WidgetEffect::DrawPlaced(WidgetEffect*, const Matrix4x4*) {}
QR_RETAIL_PORT(0x00178EF0, WidgetEffect::DrawPlaced);

void WidgetEffect::Destroy(WidgetEffect* e, s32 flags) {
  BaseClass(e);
  if ((flags & 1) != 0) MemoryDeallocate2_(e);
}
QR_RETAIL_PORT(0x00178EB8, WidgetEffect::Destroy);

CurveScaleEffect* PulseEffectConstruct(CurveScaleEffect* e) {
  BaseClass(&e->base);
  e->base.next = 0;
  e->base.elapsed = e->base.progress = 0.0f;
  e->base.repeats = 0;
  e->base.table = qr::guest::kCurveScaleEffectMethods;
  // Eight bytes a key, an x and a y. If the allocation fails the count stays 0, and Change then
  // scales by 1.
  auto* keys = static_cast<f32*>(QR_ALLOCATE2(kPulseKeys * 8, "PulseEffectConstruct"));
  e->curve.count = keys != nullptr ? kPulseKeys : 0;
  e->curve.keys = GuestAddress(keys);
  // x and y get the same value, so the pulse keeps the widget's proportions.
  for (u32 i = 0; keys != nullptr && i < kPulseKeys; ++i)
    keys[2 * i] = keys[2 * i + 1] = kPulseKeyValues[i];
  return e;
}
QR_RETAIL_PORT(0x00167160, PulseEffectConstruct);

u32 CurveScaleEffect::Step(CurveScaleEffect* e, const Vector2*, const Vector2*, s32 shown, f32 dt) {
  // While the widget is not shown the time stands still, so the run goes on later from the same
  // progress. Rock, spin and sparkles ignore `shown` and keep running.
  return shown != 0 ? CommonStep(&e->base, dt, false) : GuestAddress(e);
}
QR_RETAIL_PORT(0x00178F50, CurveScaleEffect::Step);

void CurveScaleEffect::Change(CurveScaleEffect* e, Matrix4x4* matrix) {
  // Must start as 1: the sampler writes nothing for a curve without keys, and the matrix then
  // keeps its size.
  Vector2 s{1.0f, 1.0f};
  SampleVector2Curve(&e->curve, &s, e->base.progress);
  Matrix4x4 scale{};
  scale.m[0] = s.x;
  scale.m[5] = s.y;
  scale.m[10] = scale.m[15] = 1.0f;
  MultiplyMatrices(&scale, matrix, matrix);
}
QR_RETAIL_PORT(0x00178FC0, CurveScaleEffect::Change);

void CurveScaleEffect::Destroy(CurveScaleEffect* e, s32 flags) {
  WidgetEffect::Destroy(&e->base, flags);
}
QR_RETAIL_PORT(0x00178F20, CurveScaleEffect::Destroy);

void SparkleEffect::Reset(SparkleEffect* e) {
  SlotPool_Clear(&e->emitter.base.pool);
  e->emitter.base.spread_x = kSparkleSpread;   // emitter +48
  e->emitter.base.spread_y = kSparkleReach;    // emitter +52
  // Step sets this to 0 when the runs are used up, so without a Reset a reused effect would spawn
  // no more sparkles.
  e->emitter.base.spawns_per_tick = kSparkleParticles;
  WidgetEffect::Reset(&e->base);
}
QR_RETAIL_PORT(0x00179128, SparkleEffect::Reset);

u32 SparkleEffect::Step(SparkleEffect* e, const Vector2* place, const Vector2* size, s32, f32 dt) {
  const u32 r = CommonStep(&e->base, dt, false);
  // Stepped before the answer is looked at, so living sparkles move on in the step that ends the
  // run too.
  const s32 live = Emitter2DStep(&e->emitter.base, place, size, dt);
  // The answer is 0 just on a step that ends the last run with no follow-up. If sparkles still
  // live then, the effect is kept for another duration without new ones and they are counted again
  // at its end. A follow-up takes over at once, without waiting for them.
  if (r != 0) return r;
  e->emitter.base.spawns_per_tick = 0;
  return live != 0 ? GuestAddress(e) : 0;
}
QR_RETAIL_PORT(0x00179080, SparkleEffect::Step);

void SparkleEffect::DrawPlaced(SparkleEffect* e, const Matrix4x4* placement) {
  CallClassTableAt(&e->emitter, Emitter2D::kTableWord, emitter_slot::kDraw, placement);
}
QR_RETAIL_PORT(0x00179190, SparkleEffect::DrawPlaced);

void SparkleEffect::Destroy(SparkleEffect* e, s32 flags) {
  // The emitter lies inside this record, so it goes first, before the base call may free the
  // memory. Flags 2 leave bit 0 clear, the bit that frees a record in the effects' own Destroy.
  Emitter2D::Destroy(&e->emitter.base, 2);
  WidgetEffect::Destroy(&e->base, flags);
}
QR_RETAIL_PORT(0x00179018, SparkleEffect::Destroy);

u32 RockEffect::Step(RockEffect* e, const Vector2*, const Vector2*, s32, f32 dt) {
  // Keeping the overshoot stops repeated swings from losing a part of a frame at each end.
  return CommonStep(&e->base, dt, true);
}
QR_RETAIL_PORT(0x00179280, RockEffect::Step);

void RockEffect::Change(RockEffect* e, Matrix4x4* matrix) {
  f32 sc[2];
  // One full circle a run: the sine is 0 at progress 0, 0.5 and 1, so the widget starts and ends
  // straight, and at 0.25 it is turned by the full pi / 8.
  SinCosRadians(sc, e->base.progress * 6.2831855f);
  TurnFirst(matrix, sc[0] * kRockSwing);
}
QR_RETAIL_PORT(0x001791E8, RockEffect::Change);

u32 SlideEffect::Step(SlideEffect* e, const Vector2*, const Vector2*, s32 shown, f32 dt) {
  return shown != 0 ? CommonStep(&e->base, dt, false) : GuestAddress(e);
}
QR_RETAIL_PORT(0x00179368, SlideEffect::Step);

void SlideEffect::Change(SlideEffect* e, Matrix4x4* matrix) {
  // Added to the x the matrix already holds, so the slide starts from the widget's own place:
  // progress 0.5 moves it 0.18 on a narrow screen.
  matrix->m[12] = matrix->m[12] + e->base.progress * SlideDistance();
}
QR_RETAIL_PORT(0x001793D0, SlideEffect::Change);

u32 SpinEffect::Step(SpinEffect* e, const Vector2*, const Vector2*, s32, f32 dt) {
  return CommonStep(&e->base, dt, false);
}
QR_RETAIL_PORT(0x00179410, SpinEffect::Step);

void SpinEffect::Change(SpinEffect* e, Matrix4x4* matrix) {
  const f32 radians = e->base.progress * kFourTurns;
  // The full distance at any progress, so a spin that follows a slide starts where the slide
  // ended.
  matrix->m[12] = matrix->m[12] + SlideDistance();
  TurnFirst(matrix, radians);
}
QR_RETAIL_PORT(0x00179468, SpinEffect::Change);

void RockEffect::Destroy(RockEffect* e, s32 flags) { WidgetEffect::Destroy(&e->base, flags); }
QR_RETAIL_PORT(0x001791B0, RockEffect::Destroy);
void SlideEffect::Destroy(SlideEffect* e, s32 flags) { WidgetEffect::Destroy(&e->base, flags); }
QR_RETAIL_PORT(0x001792E8, SlideEffect::Destroy);
void SpinEffect::Destroy(SpinEffect* e, s32 flags) { WidgetEffect::Destroy(&e->base, flags); }
QR_RETAIL_PORT(0x00179320, SpinEffect::Destroy);

void SampleVector2Curve(const Vector2Curve* curve, Vector2* out, f32 t) {
  const u32 n = curve->count;
  if (n == 0 || curve->keys == 0) return;
  const Vector2* k = GuestPointer<const Vector2>(curve->keys);
  // A single key has no neighbour to blend with, so it is answered before any index is worked out.
  if (n == 1 || t < 0.0f) {
    *out = k[0];
    return;
  }
  // Catching t = 1 here keeps k[i + 1] below within the keys.
  if (!(t < 1.0f)) {
    *out = k[n - 1];
    return;
  }
  // With the four pulse keys and t = 0.5, m is 1.5, i is 1 and f is 0.5, halfway from 1.2 to 1.3:
  // 1.25.
  const f32 m = static_cast<f32>(n - 1) * t;
  const u32 i = static_cast<u32>(m);
  const f32 f = m - static_cast<f32>(i);
  out->x = k[i].x + f * (k[i + 1].x - k[i].x);
  out->y = k[i].y + f * (k[i + 1].y - k[i].y);
}
QR_RETAIL_PORT(0x0017C668, SampleVector2Curve);

Vector2* CopyVector2(Vector2* to, const Vector2* from) {
  *to = *from;
  return to;
}
QR_RETAIL_PORT(0x00164CA8, CopyVector2);

namespace {
// The base has no step slot, so a record that carries just the base table must not be stepped.
const ClassTableSlot kWidgetEffectSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &WidgetEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &WidgetEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &WidgetEffect::DrawPlaced),
};
const ClassTableSlot kCurveScaleSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &CurveScaleEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kStep, 0, &CurveScaleEffect::Step),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &CurveScaleEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &WidgetEffect::DrawPlaced),
};
// Sparkles draw about the widget and take the empty Change; the other effects do the reverse.
const ClassTableSlot kSparkleSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &SparkleEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kStep, 0, &SparkleEffect::Step),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &WidgetEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &SparkleEffect::DrawPlaced),
};
const ClassTableSlot kRockSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &RockEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kStep, 0, &RockEffect::Step),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &RockEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &WidgetEffect::DrawPlaced),
};
const ClassTableSlot kSlideSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &SlideEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kStep, 0, &SlideEffect::Step),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &SlideEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &WidgetEffect::DrawPlaced),
};
const ClassTableSlot kSpinSlots[] = {
    QR_SLOT_METHOD(effect_slot::kDestroy, 0, &SpinEffect::Destroy),
    QR_SLOT_METHOD(effect_slot::kStep, 0, &SpinEffect::Step),
    QR_SLOT_METHOD(effect_slot::kChange, 0, &SpinEffect::Change),
    QR_SLOT_METHOD(effect_slot::kDrawPlaced, 0, &WidgetEffect::DrawPlaced),
};
}  // namespace
// Each slot list is tied to the table address that records of its type carry in their table word,
// such as the one PulseEffectConstruct stores.
QR_CLASS_TABLE(WidgetEffect, qr::guest::kWidgetEffectMethods, kWidgetEffectSlots);
QR_CLASS_TABLE(CurveScaleEffect, qr::guest::kCurveScaleEffectMethods, kCurveScaleSlots);
QR_CLASS_TABLE(SparkleEffect, qr::guest::kSparkleEffectMethods, kSparkleSlots);
QR_CLASS_TABLE(RockEffect, qr::guest::kRockEffectMethods, kRockSlots);
QR_CLASS_TABLE(SlideEffect, qr::guest::kSlideEffectMethods, kSlideSlots);
QR_CLASS_TABLE(SpinEffect, qr::guest::kSpinEffectMethods, kSpinSlots);
