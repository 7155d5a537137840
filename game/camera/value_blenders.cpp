/*
 * Works out how far a camera angle or distance should move: each step writes an offset beside the
 * blender's target and leaves the target alone. A step tries its sources in order and the first
 * that applies wins: the alternate window, a fixed fraction of the normal window, a push or timed
 * return to the desired value, and last the input. Angles are integers whose differences wrap at
 * 65536, distances are floats, and both share the templates for limits and flags. Taking input
 * sets kMoved, which must be cleared before a later step can move the value again.
 */
#include "game/camera/value_blenders.h"

#include "game/core/math/angles.h"
#include "game/guest_map.h"
#include "game/platform/float.h"

namespace {

using namespace blender_flag;

constexpr s32 kAngleTolerance = 18;  // 0.1 degree
constexpr f32 kDistanceTolerance = 0.1f;
constexpr f32 kNoInput = 0.00005f;
constexpr f32 kRadiansPerUnit = 9.58738e-5f;
constexpr f32 kUnitsPerRadian = 10430.378f;

// Gives the short way round: a difference of 40000 becomes -25536.
s32 Wrap(s32 v) { return static_cast<s16>(static_cast<u32>(v)); }
s32 Abs(s32 v) { return v < 0 ? -v : v; }
f32 Abs(f32 v) { return v < 0.0f ? -v : v; }
void SetBit(u32* flags, u32 bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }
f32 Seconds(const TimeClock* event) {
  return static_cast<f32>(event->delta) * qr::guest::TimeToTicks();
}

template <typename V>
f32 FractionBetween(V value, V low, V high) {
  // The middle stands for an empty window and avoids dividing by zero. A value outside the window
  // gives a result below 0 or above 1.
  if (high == low) return 0.5f;
  return static_cast<f32>(value - low) / static_cast<f32>(high - low);
}

// KeepWithin's rule for both kinds of value.
template <typename V>
void KeepWithin(ValueBlender<V>* b, V low, V high) {
  // The offset is cut to land on a limit only when the target is not already past it: in 0 to 100,
  // target 90 with offset 20 gets offset 10, while target 120 with offset -5 keeps it. Flags and
  // fraction use the sum before the cut.
  const V t = b->target, c = t + b->offset;
  SetBit(&b->flags, kAtLow, c <= low);
  SetBit(&b->flags, kAtHigh, c >= high);
  if (c <= low) {
    if (t >= low) b->offset = low - t;
  } else if (c >= high && t <= high) {
    b->offset = high - t;
  }
  if (low == high) b->fraction = 0.5f;
  else if (c <= low) b->fraction = 0.0f;
  else if (c >= high) b->fraction = 1.0f;
  else b->fraction = static_cast<f32>(c - low) / static_cast<f32>(high - low);
}

template <typename V>
void LimitsInForce(const ValueBlender<V>* b, V* low, V* high) {
  const bool alternate = (b->flags & kAlternate) != 0;
  *low = alternate ? b->alternate_low : b->low;
  *high = alternate ? b->alternate_high : b->high;
}

// Slows the turn as the gap closes: a gap of 8192 (45 degrees) leaves about 0.71 of the step,
// 16384 the whole. A pushed blender is not slowed.
s32 Eased(const AngleBlender* b, s32 gap, s32 u) {
  if ((b->flags & kEased) == 0 || (b->flags & kPushed) != 0) return u;
  return FloatToInt(Abs(Sin16(gap)) * static_cast<f32>(u));
}

// The distance variant's push toward [low, high] at `rate` x `dt`: true when outside the window.
bool DistanceMoveToward(DistanceBlender* b, f32 low, f32 high, bool at_once, f32 dt) {
  // The step does not exceed the gap: target 5, low 8, rate 10 and dt 0.1 give offset 1, or 3 with
  // at_once.
  f32 f = low - b->target;
  bool outside = true;
  if (f > kDistanceTolerance) {
    const f32 u = dt * b->rate;
    b->offset = at_once || f < u ? f : u;
  } else if ((f = high - b->target) < -kDistanceTolerance) {
    const f32 u = -dt * b->rate;
    b->offset = at_once || f > u ? f : u;
  } else {
    outside = false;
    b->offset = 0.0f;
  }
  // Measured on the normal window, even when the push is toward another one.
  b->fraction = FractionBetween(b->target + b->offset, b->low, b->high);
  return outside;
}

// Step 4 of both variants: the desired-value push or auto-return; the step time comes back.
template <typename V>
f32 ChooseDesired(ValueBlender<V>* b, const TimeClock* event, f32 dt) {
  b->flags &= ~(kMoving | kMoved | kAlternate | kAtFraction);
  // The weight scales the time step, so 0.5 pushes at half the rate.
  if (b->push_weight > 0.0f) {
    b->flags |= kMoving | kPushed;
    return dt * b->push_weight;
  }
  // The return begins once return_delay has passed since the last input. It clears kPushed, which
  // lets easing apply.
  if ((b->flags & kAutoReturn) != 0 && event->time - b->last_input_time >= b->return_delay) {
    b->flags &= ~(kMoving | kPushed | kMoved | kAlternate | kAtFraction);
    b->flags |= kMoving;
  }
  return dt;
}

// Step 1 of both variants: an inactive blender, or one already moved this frame (only bits 1 and
// 2 cleared), does nothing more.
template <typename V>
bool StepIdle(ValueBlender<V>* b) {
  if ((b->flags & kActive) == 0) return true;
  if ((b->flags & kMoved) == 0) return false;
  b->flags &= ~(kMoving | kPushed);
  return true;
}

}  // namespace

void AngleBlenderConstruct(AngleBlender* b, const s32* value) {
  b->home = b->low = b->high = b->alternate_low = b->alternate_high = *value;
  // A quarter turn a second.
  b->rate = b->input_rate = 16384;
  b->target = b->home;
  b->saved_rate = b->rate;
  b->offset = 0;
  b->previous = b->home;
  b->last_input_time = 0;
  b->fraction = 0.5f;
  b->push_weight = 0.0f;
  b->input = 0.0f;
  b->flags = 0;  // zeroed rather than kept from what the storage held
}

f32 AngleBlenderReset(AngleBlender* b) {
  b->offset = 0;
  b->target = b->home;
  b->saved_rate = b->rate;
  b->fraction = FractionBetween(b->home, b->low, b->high);
  b->previous = b->home;
  b->last_input_time = 0;
  b->push_weight = 0.0f;
  b->input = 0.0f;
  // kActive is not kept, so steps do nothing until it is set again.
  b->flags &= kAutoReturn | kEased;
  return b->fraction;
}

void AngleBlenderKeepWithin(AngleBlender* b, const s32* low, const s32* high) {
  KeepWithin(b, *low, *high);
}

bool AngleBlenderMoveToward(AngleBlender* b, const s32* low, const s32* high, bool at_once,
                            f32 dt) {
  bool outside = true;
  s32 m = Wrap(*low - b->target);
  if (m > kAngleTolerance) {
    if (!at_once) {
      const s32 u = Eased(b, m, FloatToInt(static_cast<f32>(b->rate) * dt));
      b->offset = m >= u ? u : m;
    }
  } else if ((m = Wrap(*high - b->target)) < -kAngleTolerance) {
    if (!at_once) {
      // Both values are negative here, so the larger one is the shorter move.
      const s32 u = Eased(b, m, FloatToInt(static_cast<f32>(-b->rate) * dt));
      b->offset = u >= m ? u : m;
    }
  } else {
    outside = false;
    b->offset = 0;
  }
  if (at_once) b->offset = m;
  b->fraction = FractionBetween(b->target + b->offset, b->low, b->high);
  return outside;
}

// Replaces the offset instead of adding to it; the speed is in angle units a second.
bool AngleBlenderPush(AngleBlender* b, const s32* speed, bool clamp, f32 dt) {
  if ((b->flags & kActive) == 0) return (b->flags & kMoved) != 0;
  b->offset = FloatToInt(static_cast<f32>(*speed) * dt);
  if (clamp) {
    s32 low, high;
    LimitsInForce(b, &low, &high);
    KeepWithin(b, low, high);
  }
  b->flags |= kMoved;
  return true;
}

// Answers 1 when it wrote an offset. After a 0 the offset may still be an earlier step's.
s32 AngleBlenderStep(AngleBlender* b, const TimeClock* event, const s32* desired, bool clamp,
                     bool at_once) {
  if (StepIdle(b)) return 0;
  const f32 dt = Seconds(event);
  if ((b->flags & kAlternate) != 0) {
    const bool o = AngleBlenderMoveToward(b, &b->alternate_low, &b->alternate_high, at_once, dt);
    SetBit(&b->flags, kMoving, o);
    SetBit(&b->flags, kPushed, o);
    if (!o)
      b->offset =
          FloatToInt(static_cast<f32>(FloatToInt(static_cast<f32>(b->input_rate) * b->input)) * dt);
    return 1;
  }
  if ((b->flags & kAtFraction) != 0) {
    const f32 f = b->window_fraction;
    // Low 0, high 16384 and f = 0.25 aim at about 4096.
    const s32 v = FloatToInt((f * static_cast<f32>(b->high) * kRadiansPerUnit +
                              (1.0f - f) * static_cast<f32>(b->low) * kRadiansPerUnit) *
                             kUnitsPerRadian);
    SetBit(&b->flags, kMoving, AngleBlenderMoveToward(b, &v, &v, at_once, dt));
    b->flags |= kPushed;
    return 1;
  }
  const f32 u = ChooseDesired(b, event, dt);
  if ((b->flags & kMoving) != 0) {
    AngleBlenderMoveToward(b, desired, desired, at_once, u);
    return 1;
  }
  if (Abs(b->input) <= kNoInput) return 0;
  b->flags &= ~(kMoving | kPushed);
  const s32 speed = FloatToInt(b->input * static_cast<f32>(b->input_rate));
  return AngleBlenderPush(b, &speed, clamp, dt) ? 1 : 0;
}

// Sets the rate that covers the gap in the given clock time: 8192 units in two seconds gives 4096.
// The lesser signed gap is taken, so -300 wins over 500. With zero ticks the gap itself becomes
// the rate.
void AngleBlenderTimeToward(AngleBlender* b, const s32* ticks, const s32* low, const s32* high) {
  b->saved_rate = b->rate;
  const s32 to_low = Wrap(*low - b->target), to_high = Wrap(*high - b->target);
  s32 d = to_low < to_high ? to_low : to_high;
  if (*ticks != 0)
    d = FloatToInt(static_cast<f32>(d) / (static_cast<f32>(*ticks) * qr::guest::TimeToTicks()));
  // INT32_MIN has no positive counterpart, so it is kept as it is.
  b->rate = d == INT32_MIN ? d : Abs(d);
}

void DistanceBlenderReset(DistanceBlender* b) {
  b->offset = 0.0f;
  b->target = b->home;
  // A window of almost no width gives 1e30 here, where the angle reset gives 0.5 for an empty one.
  b->fraction = Abs(b->high - b->low) <= kNoInput ? 1e30f : (b->home - b->low) / (b->high - b->low);
  b->previous = b->home;
  b->scratch = 0.0f;
  b->push_weight = 0.0f;
  b->input = 0.0f;
  b->saved_rate = b->rate;
  b->flags &= kAutoReturn;
}

void DistanceBlenderKeepWithin(DistanceBlender* b, f32 low, f32 high) { KeepWithin(b, low, high); }

s32 DistanceBlenderStep(DistanceBlender* b, const TimeClock* event, f32 desired, bool clamp,
                        bool at_once) {
  if (StepIdle(b)) return 0;
  const f32 dt = Seconds(event);
  if ((b->flags & kAlternate) != 0) {
    if (DistanceMoveToward(b, b->alternate_low, b->alternate_high, at_once, dt)) {
      b->flags |= kMoving | kPushed;
    } else {
      b->flags &= ~(kMoving | kPushed | kMoved);
      // Once inside the alternate window, the input moves the value without a clamp.
      b->offset = dt * (b->input_rate * b->input);
    }
    return 1;
  }
  if ((b->flags & kAtFraction) != 0) {
    const f32 f = b->window_fraction;
    const f32 v = b->high * f + b->low * (1.0f - f);
    SetBit(&b->flags, kMoving, DistanceMoveToward(b, v, v, at_once, dt));
    b->flags = (b->flags | kPushed) & ~(kMoved | kAlternate);
    return 1;
  }
  const f32 u = ChooseDesired(b, event, dt);
  if ((b->flags & kMoving) != 0) {
    DistanceMoveToward(b, desired, desired, at_once, u);
    return 1;
  }
  if (Abs(b->input) <= kNoInput) return 0;
  b->flags &= ~(kMoving | kPushed);
  b->offset = dt * (b->input * b->input_rate);
  if (clamp) {
    f32 low, high;
    // kAlternate is clear by this point, so these are the normal limits.
    LimitsInForce(b, &low, &high);
    KeepWithin(b, low, high);
  }
  b->flags |= kMoved;
  return 1;
}
