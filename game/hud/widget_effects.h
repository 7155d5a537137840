// Widget effects: short timed animations a drawn widget plays (a scale along a 2D curve, a rock, a
// slide, a spin, a burst of sparkles). A widget that carries one steps it every update (which may
// hand over to the follow-up effect or end it), lets it change the draw matrix and lets it draw
// something of its own about the widget's centre. The records live inside the HUD record; none is
// allocated on its own. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/text2d/screen_emitters.h"

// Class-table offsets of an effect's operations (its class word at +20).
namespace effect_slot {
// (place, size, s32 shown, f32 dt) -> the effect kept
inline constexpr ClassSlot<16, u32(const Vector2*, const Vector2*, s32, f32)> kStep{};
inline constexpr ClassSlot<24, void(Matrix4x4*)> kChange{};      // (matrix)
inline constexpr ClassSlot<32, void(const Matrix4x4*)> kDrawPlaced{};  // (placement matrix)
inline constexpr ClassSlot<8, void(u32)> kDestroy{};                   // (flags)
}  // namespace effect_slot

struct WidgetEffect {
  f32 duration;  // seconds of one run, set by the owner
  f32 elapsed;   // seconds into the run
  f32 progress;  // elapsed / duration as of the last step
  s32 repeats;   // runs still to go, counted down at the end of each
  u32 next;      // the effect that takes over when the runs are used up, 0 none
  u32 table;

  static void Reset(WidgetEffect* effect);
  static void Change(WidgetEffect* effect, Matrix4x4* matrix);
  static void DrawPlaced(WidgetEffect* effect, const Matrix4x4* placement);
  static void Destroy(WidgetEffect* effect, s32 flags);
};
static_assert(offsetof(WidgetEffect, next) == 16);
static_assert(offsetof(WidgetEffect, table) == 20);
static_assert(sizeof(WidgetEffect) == 24);
inline constexpr u32 kEffectTableWord = 20;

// A curve of n evenly spaced 2D keys over t = 0..1 (key i at i / (n - 1)).
struct Vector2Curve {
  u32 count;
  u32 keys;  // guest address of `count` (x, y) pairs
};
static_assert(sizeof(Vector2Curve) == 8);

// Scales the widget by its curve at the progress (the menu pulse: 1 -> 1.3 -> 1).
struct CurveScaleEffect {
  WidgetEffect base;
  Vector2Curve curve;

  static u32 Step(CurveScaleEffect* effect, const Vector2* place, const Vector2* size, s32 shown,
                  f32 dt);
  static void Change(CurveScaleEffect* effect, Matrix4x4* matrix);
  static void Destroy(CurveScaleEffect* effect, s32 flags);
};
static_assert(sizeof(CurveScaleEffect) == 32);

// Sparkles of an embedded radial 2D emitter about the widget; the effect lets go of the widget
// only once its last sparkle has died.
struct SparkleEffect {
  WidgetEffect base;
  u32 unused24[2];
  RadialEmitter2D emitter;

  static void Reset(SparkleEffect* effect);
  static u32 Step(SparkleEffect* effect, const Vector2* place, const Vector2* size, s32 shown,
                  f32 dt);
  static void DrawPlaced(SparkleEffect* effect, const Matrix4x4* placement);
  static void Destroy(SparkleEffect* effect, s32 flags);
};
static_assert(offsetof(SparkleEffect, emitter) == 32);
static_assert(sizeof(SparkleEffect) == 128);

// One full swing left and right (+-pi/8) a run; its runs keep their overshoot.
struct RockEffect {
  WidgetEffect base;
  static u32 Step(RockEffect* effect, const Vector2* place, const Vector2* size, s32 shown, f32 dt);
  static void Change(RockEffect* effect, Matrix4x4* matrix);
  static void Destroy(RockEffect* effect, s32 flags);
};

// Moves the widget right by the slide distance (0.44 wide screen, else 0.36) over a run.
struct SlideEffect {
  WidgetEffect base;
  static u32 Step(SlideEffect* effect, const Vector2* place, const Vector2* size, s32 shown,
                  f32 dt);
  static void Change(SlideEffect* effect, Matrix4x4* matrix);
  static void Destroy(SlideEffect* effect, s32 flags);
};

// Four turns a run, where a slide left the widget.
struct SpinEffect {
  WidgetEffect base;
  static u32 Step(SpinEffect* effect, const Vector2* place, const Vector2* size, s32 shown, f32 dt);
  static void Change(SpinEffect* effect, Matrix4x4* matrix);
  static void Destroy(SpinEffect* effect, s32 flags);
};

// A CurveScaleEffect with the four pulse keys (1, 1), (1.2, 1.2), (1.3, 1.3), (1, 1) on the game
// heap (no keys, count 0, when the heap is full); the duration is the owner's.
CurveScaleEffect* PulseEffectConstruct(CurveScaleEffect* effect);

// The curve's value at t: the last key from t = 1 on (and for a t that is not a number), the first
// for t < 0, and a curve of one key that key; nothing is written for a curve without keys.
void SampleVector2Curve(const Vector2Curve* curve, Vector2* out, f32 t);
Vector2* CopyVector2(Vector2* to, const Vector2* from);

// The calls a widget makes of the effect it carries.
u32 EffectStep(u32 effect, const Vector2* place, const Vector2* size, bool shown, f32 dt);
void EffectChange(u32 effect, Matrix4x4* matrix);
void EffectDrawPlaced(u32 effect, const Matrix4x4* placement);
