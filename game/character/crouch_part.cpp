/*
 * Runs a character's crouch as a state machine stepped once per call. FUN_0012e478 is the entry:
 * it measures the stick, calls the step FUN_00143fd0_n32, then turns the resulting state into pose
 * flags and a motion mode on the body. The step asks NextState for a new state, and on the ground
 * that leads through NextOnGround to the slide handlers. Code that chooses a timed state stores
 * its duration first; the step then writes stamp and state, so the state's end is counted from
 * stamp. The cooldown, speed_factor and strength in CrouchPart carry over between frames.
 */
#include "game/character/crouch_part.h"

#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// The low byte of the part's state word holds the CrouchState. The bits above it, such as the two
// below, must survive a change of state, so the step replaces this byte alone.
constexpr u32 kStateMask = 0xFF;
constexpr u32 kSlideVariant = 0x200;
constexpr u32 kSteered = 0x400;

// Pose flags of the body (+28) and its on-ground bit (+20).
constexpr u32 kPoseActive = 0x1;
constexpr u32 kPoseStandUp = 0x2;
constexpr u32 kPoseCrawling = 0x200;
constexpr u32 kPoseMaySlide = 0x800;
constexpr u32 kPoseForcedStand = 0x1000;
constexpr u32 kOnGround = 0x4;

constexpr u32 kMovementNodeClass = 0;
constexpr u32 kTouchVectorOffset = 80;  // the touch record 0x30BB70, entry 5 of the tuning vectors
constexpr u32 kStandingKind = 0;
constexpr u32 kLowKind = 3;
constexpr u32 kLowMovingKind = 4;

enum : u32 {
  kEventGoingDown = 46,
  kEventCrawlStarts = 47,
  kEventCrawlStops = 48,
  kEventUpFromCrouch = 49,
  kEventUpFromCrawl = 50,
  kEventSlideStarts = 51,
  kEventSlideCrouches = 53,
  kEventSlideStands = 54,
};

// Float properties of the crouch tuning and its two turn-rate flag properties.
enum : u32 {
  kCrawlSpeed = 40,
  kDownTime = 41,
  kUpFromCrouchTime = 42,
  kUpFromCrawlTime = 43,
  kSlideSpeed = 44,
  kSteeringTime = 45,
  kSlideTime = 46,
  kSlideEndTime = 47,
  kSlideToCrouchTime = 48,
  kSlideToStandTime = 49,
  kCrawlTurn = 4,
  kSlideTurn = 5,
};

constexpr gm::FloatConstant kCooldown{0x3E4CCCCDu};    // 0.2 s
constexpr gm::FloatConstant kCrawlStick{0x3F19999Au};  // 0.6
constexpr gm::FloatConstant kSlideLost{0x3E4CCCCDu};   // 0.2

InstanceCreationHelperPlayableCharacter* Body(const CrouchPart* p) {
  return CharacterBody(p->owner);
}
const InstancePropsHolderBase* Holder(const CrouchPart* p) { return p->owner->common.base.holder; }
f32 Prop(const CrouchPart* p, u32 n) { return GetFloatPropAtIndex(Holder(p), n); }
s32 FlagProp(const CrouchPart* p, u32 n) {
  s32 v = 0;
  GetFlagPropAtIndex(&v, Holder(p), n);
  return v;
}
// The factor named TimeToTicks turns ticks into seconds here, and TicksToTime turns seconds back
// into ticks.
f32 Seconds(s32 ticks) { return static_cast<f32>(ticks) * qr::guest::TimeToTicks(); }
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
s32 PropTicks(const CrouchPart* p, u32 n) { return Ticks(Prop(p, n)); }
u32 StateOf(const CrouchPart* p) { return p->state & kStateMask; }

const Vector4* TouchVector() {
  return GuestPointer<Vector4>(qr::guest::kCameraTuningVectors + kTouchVectorOffset);
}
bool Fits(CrouchPart* p, u32 kind, bool push, const Vector4* touch = nullptr) {
  return FUN_001380f0(p->owner, kind, push ? 1 : 0, touch, nullptr);
}
void Event(CrouchPart* p, u32 event) { ExecuteEvent(&p->owner->common.base, event, nullptr, 0, 0); }

// The end of the current state, summed in seconds and converted back as the step does.
bool TimeUp(const CrouchPart* p, s32 now) {
  // Both times pass through float seconds and FloatToInt, so the end may differ by rounding from
  // stamp + duration; a plain integer comparison could end a state on another frame.
  return now >= Ticks(Seconds(p->stamp) + Seconds(p->duration));
}

void Request(CrouchPart* p, f32 forward, s32 turn) {
  InstanceCreationHelperPlayableCharacter* body = Body(p);
  ClaimFloatRequest1(body, forward);
  ClaimFloatRequest2(body, 0.0f);
  const u32 word = static_cast<u32>(turn);
  ClaimIntegerRequest(body, &word);
}

// Compares the squared length with 1, which needs no square root: a delta of (0.8, 0, 0.8) gives
// 1.28 and counts as moving. Without a movement node the answer is false, so a press leads to a
// plain crouch instead of a slide.
bool Moving(const CrouchPart* p) {
  InstanceContext* context = p->owner->common.base.owner;
  auto* node = reinterpret_cast<MovementNode*>(GetGameNode_(&context->nodes, kMovementNodeClass));
  if (node == nullptr) return false;
  Vector4 delta{};
  GetMovementNodeDelta(node, &delta);
  return delta.x * delta.x + delta.y * delta.y + delta.z * delta.z > 1.0f;
}

// A slide direction with no length has no angle to steer toward, so the slide handler uses this
// test to fall back on the tuned turn rate.
bool DirectionIsZero(const Vector4& d) {
  const f32 eps = gm::kZeroComponent;
  return gm::Abs(d.x) <= eps && gm::Abs(d.y) <= eps && gm::Abs(d.z) <= eps;
}

// The slide's steering turn rate: the angle left between the slide direction and the character's
// forward axis, spread over the steering time that remains.
s32 SteeringTurn(CrouchPart* p, s32 elapsed, s32 steering) {
  // Positive here, because the caller comes this way while elapsed is still below steering; the
  // division below depends on that.
  f32 remaining = Seconds(steering - elapsed);
  if (Platform::System::SlideSteeringFixed() != 0) {
    // Near the end of the steering phase the remaining time would shrink toward zero and the turn
    // rate grow without bound: never spread the angle over less than half a frame.
    const f32 half_frame = Seconds(GetContextClock(p->owner->common.base.owner)->delta) * 0.5f;
    // With a frame of 0.02 s the floor is 0.01 s, so 0.004 s left counts as 0.01 s.
    if (remaining < half_frame) remaining = half_frame;
  }
  ObjectPlace* place = p->owner->common.base.owner->place;
  RotateAndTranslate(place);
  const Vector4 forward{place->matrix.m[8], place->matrix.m[9], place->matrix.m[10],
                        place->matrix.m[11]};
  s32 angle = 0;
  FUN_0018e560(&angle, &p->direction, &forward);
  // An angle of 3000 units with 0.15 s left gives about 20000 units per second. The result is the
  // magnitude, which the caller then scales by the turn input. Negating as unsigned avoids the
  // signed overflow that the most negative integer would cause.
  const u32 rate = static_cast<u32>(FloatToInt(static_cast<f32>(angle) / remaining));
  return static_cast<s32>(static_cast<s32>(rate) < 0 ? 0u - rate : rate);
}

}  // namespace

// Leaves the standing state on a press, once the cooldown has reached exactly zero and the low
// hull fits. A slide is tried first and a plain crouch is the fallback; a tuned time of zero
// switches the matching move off, and *next then stays untouched.
void FUN_00143828(CrouchPart* p, bool pressed, s32* next) {
  if (!pressed || p->cooldown != 0.0f || !Fits(p, kLowKind, true)) return;
  if ((Body(p)->requests & kPoseMaySlide) != 0 && Moving(p)) {
    // The ending phase has its own timer, so its time is taken off here. With steering 0.2 s,
    // slide 0.8 s and end 0.3 s, this state lasts 0.7 s and the whole slide 1.0 s.
    const s32 duration =
        Ticks(Prop(p, kSteeringTime) + Prop(p, kSlideTime) - Prop(p, kSlideEndTime));
    if (duration != 0) {
      p->duration = duration;
      *next = kCrouchSliding;
      p->speed_factor = 1.0f;
      p->strength = 1.0f;
      // The flags outlive a state change, so those of an earlier slide must be cleared before this
      // one starts.
      p->state &= ~(kSlideVariant | kSteered);
      const Vector4& move = p->owner->move;
      // Scales the move to unit length, since the steering needs its direction and not its speed.
      // The direction stays fixed for the slide while the character turns toward it.
      const f32 inverse = RSQRT_n32(&move, gm::kNormaliseEps);
      p->direction.x = move.x * inverse;
      p->direction.y = move.y * inverse;
      p->direction.z = move.z * inverse;
      Event(p, kEventSlideStarts);
      return;
    }
  }
  const s32 duration = PropTicks(p, kDownTime);
  if (duration == 0) return;
  p->duration = duration;
  Event(p, kEventGoingDown);
  *next = kCrouchGoingDown;
}

// One frame of the sliding state. It steers toward the stored direction until the steering time is
// over, then turns at the tuned rate, and leaves when the time runs out or the speed factor has
// fallen too low.
void FUN_00143a58_n32(CrouchPart* p, s32 now, s32* next, f32 turn_input) {
  const s32 elapsed = now - p->stamp;
  const s32 steering = PropTicks(p, kSteeringTime);
  if (elapsed >= steering) {
    p->state |= kSteered;
  } else {
    p->state &= ~kSteered;
  }
  s32 turn = 0;
  f32 forward = 0.0f;
  // Tested before this frame's decay. With a body scale of 0.5 the factor reads 1, 0.5, 0.25 and
  // then 0.125, so the fourth frame ends the slide. That frame claims zero speed and zero turn.
  if (p->speed_factor < kSlideLost) {
    Event(p, kEventSlideStands);
    p->duration = PropTicks(p, kSlideToStandTime);
    *next = kCrouchSlideEnding;
    p->cooldown = 0.0f;
    p->state |= kSteered;
  } else {
    // The move into the ending phase posts no event, and this frame still claims full slide speed;
    // the fade starts with the next handler.
    if (elapsed >= p->duration) {
      p->duration = PropTicks(p, kSlideEndTime);
      *next = kCrouchSlideEnding;
    }
    turn = elapsed >= steering || DirectionIsZero(p->direction)
               ? FlagProp(p, kSlideTurn)
               : SteeringTurn(p, elapsed, steering);
    forward = Prop(p, kSlideSpeed);
  }
  MultiplyAngle(&turn, turn_input);
  // The body's scale compounds frame by frame, so a lasting slowdown wears the slide out even when
  // a single frame of it would not.
  p->speed_factor *= Body(p)->scale;
  InstanceCreationHelperPlayableCharacter* body = Body(p);
  ClaimFloatRequest1(body, forward * p->strength);
  ClaimFloatRequest2(body, 0.0f);
  MultiplyAngle(&turn, p->strength);
  const u32 word = static_cast<u32>(turn);
  ClaimIntegerRequest(body, &word);
}

// Fades the slide out, then picks standing or crouching when the time is up. Speed and turn share
// the same strength, so the character's path does not tighten as it slows.
void FUN_00143d38_n32(CrouchPart* p, s32 now, bool pressed, s32* next, f32 turn_input) {
  const s32 elapsed = now - p->stamp;
  if (elapsed < p->duration) {
    // Falls in a straight line from 1 to 0: a quarter of the way through it is 0.75. Elapsed is
    // below duration here, so a zero duration does not reach the division.
    p->strength = 1.0f - Seconds(elapsed) / Seconds(p->duration);
    s32 turn = FlagProp(p, kSlideTurn);
    MultiplyAngle(&turn, turn_input);
    p->speed_factor *= Body(p)->scale;
    MultiplyAngle(&turn, p->strength);
    Request(p, Prop(p, kSlideSpeed) * p->strength, turn);
    return;
  }
  p->state &= ~kSlideVariant;
  p->duration = PropTicks(p, kSlideToCrouchTime);
  // Standing needs room as well as a released button or a zero slide-to-crouch time. If the
  // standing hull does not fit, the character crouches whatever the button says; a zero duration
  // then simply ends the going-down state on the next step.
  if ((!pressed || p->duration == 0) && Fits(p, kStandingKind, false, TouchVector())) {
    Event(p, kEventSlideStands);
    p->duration = PropTicks(p, kSlideToStandTime);
    p->cooldown = kCooldown;
    *next = kCrouchGettingUp;
  } else {
    Event(p, kEventSlideCrouches);
    *next = kCrouchGoingDown;
  }
  p->strength = 0.0f;
  p->speed_factor *= Body(p)->scale;
  Request(p, 0.0f, 0);
}

namespace {
// The state a crouching character on the ground (or sliding) moves to from `state`; -1 where it
// stays.
s32 NextOnGround(CrouchPart* p, u32 state, bool pressed, s32 now, f32 stick, f32 turn) {
  s32 next = -1;
  switch (state) {
    case kCrouchStanding:
      FUN_00143828(p, pressed, &next);
      break;
    case kCrouchGoingDown:
      // Serves both the plain crouch and the crouch after a slide, because whichever code chose
      // this state has already stored the matching duration.
      if (TimeUp(p, now)) next = kCrouchCrouched;
      break;
    case kCrouchCrouched:
      if (!pressed && Fits(p, kStandingKind, false, TouchVector())) {
        Event(p, kEventUpFromCrouch);
        // Keeps a new press from turning the character back down for 0.2 s; the getting-up state
        // below reads this cooldown.
        p->cooldown = kCooldown;
        p->duration = PropTicks(p, kUpFromCrouchTime);
        next = kCrouchGettingUp;
      } else if (stick > kCrawlStick && Fits(p, kLowMovingKind, true, TouchVector())) {
        Event(p, kEventCrawlStarts);
        next = kCrouchCrawling;
      }
      break;
    case kCrouchCrawling:
      if (!pressed && Fits(p, kStandingKind, false, TouchVector())) {
        Event(p, kEventUpFromCrawl);
        p->duration = PropTicks(p, kUpFromCrawlTime);
        next = kCrouchGettingUp;
      } else if (stick <= kCrawlStick) {
        Event(p, kEventCrawlStops);
        next = kCrouchCrouched;
      }
      break;
    case kCrouchGettingUp:
      if (pressed && p->cooldown == 0.0f) {
        Event(p, kEventGoingDown);
        p->duration = PropTicks(p, kDownTime);
        next = kCrouchGoingDown;
      } else if (TimeUp(p, now)) {
        // The room is checked again at the end, since the surroundings may have changed while
        // getting up. Without room the character drops to crawling, and the crawling rules take
        // over on the next step.
        if (Fits(p, kStandingKind, true)) {
          p->cooldown = kCooldown;
          next = kCrouchStanding;
        } else {
          next = kCrouchCrawling;
        }
      }
      break;
    case kCrouchSliding:
      FUN_00143a58_n32(p, now, &next, turn);
      break;
    case kCrouchSlideEnding:
      FUN_00143d38_n32(p, now, pressed, &next, turn);
      break;
    default:
      break;
  }
  return next;
}

// The next state: a forced or asked stand-up, a mode that does not crouch and a fall in the air
// come first, then the ground's rules; -1 where the state stays.
s32 NextState(CrouchPart* p, InstanceCreationHelperPlayableCharacter* body, u32 mode, bool pressed,
              s32 now, f32 stick, f32 turn) {
  const u32 pose = body->requests;
  const u32 state = StateOf(p);
  s32 next = -1;
  // The order of these tests is their priority. The forced stand-up still waits for room, while
  // the plain stand-up flag below skips the hull test. None of the exits in this function posts an
  // event itself.
  if ((pose & kPoseForcedStand) != 0) {
    if (Fits(p, kStandingKind, false)) {
      p->cooldown = kCooldown;
      p->state |= kSteered;
      next = kCrouchStanding;
    }
  } else if ((pose & kPoseStandUp) != 0) {
    p->cooldown = kCooldown;
    next = kCrouchStanding;
  } else if (mode != 3 && mode != 8 && mode != 12) {
    if (Fits(p, kStandingKind, false)) {
      p->cooldown = kCooldown;
      next = kCrouchStanding;
    } else {
      next = kCrouchCrawling;
    }
  } else if ((body->state & kOnGround) == 0 && state != kCrouchSliding &&
             state != kCrouchSlideEnding) {
    // Runs on each airborne step, even when already standing, so the cooldown is kept topped up
    // and a crouch cannot start until 0.2 s have been counted down after landing. Slides are
    // exempt and carry on over an edge.
    if (Fits(p, kStandingKind, false)) {
      p->cooldown = kCooldown;
      next = kCrouchStanding;
    }
  } else {
    next = NextOnGround(p, state, pressed, now, stick, turn);
  }
  return next;
}
}  // namespace

bool FUN_00143fd0_n32(CrouchPart* p, TimeClock* clock, f32 action, f32 stick, f32 turn) {
  const bool pressed = action > 0.0f;
  const s32 now = clock->time;
  InstanceCreationHelperPlayableCharacter* body = Body(p);
  // Read before NextState so that the crawl test below sees the flags as they stood when the step
  // began.
  const u32 pose = body->requests;
  const s32 next = NextState(p, body, ModeOf(p->owner), pressed, now, stick, turn);

  // Crawl requests follow the pose flag the previous frame left: the first frame of a crouch does
  // not yet ask for crawl speed.
  if ((pose & kPoseActive) != 0) {
    if (stick > kCrawlStick) {
      s32 rate = FlagProp(p, kCrawlTurn);
      MultiplyAngle(&rate, turn);
      Request(p, Prop(p, kCrawlSpeed), rate);
    } else {
      Request(p, 0.0f, 0);
    }
  }

  // Comes after NextState, so a cooldown set this frame already loses one frame: 0.2 s becomes
  // 0.18 s at a 0.02 s delta. The clamp matters because the press tests compare with exactly zero.
  p->cooldown -= Seconds(clock->delta);
  if (p->cooldown < 0.0f) p->cooldown = 0.0f;
  // Zero is the standing state, so the test must accept it; -1 alone means no change. Choosing the
  // current state again restarts its stamp.
  if (next >= 0) {
    p->stamp = now;
    p->state = (p->state & ~kStateMask) | static_cast<u32>(next);
  }
  return StateOf(p) != kCrouchStanding;
}

void FUN_0012e478(PlayableCharacterContext* c, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body) {
  auto* p = static_cast<CrouchPart*>(c->crouch_part);
  // The part's own state is left as it is here, so it is still there when the crouch runs again.
  if (p == nullptr || FUN_0013fb80(c)) {
    body->requests &= ~(kPoseActive | kPoseCrawling);
    return;
  }
  const f32 move_z = c->input.move_z;
  const f32 move_x = c->input.move_x;
  const f32 stick = gm::Sqrt(move_z * move_z + move_x * move_x);
  const u32 mode_before = ModeOf(c);
  FUN_00143fd0_n32(p, clock, c->input.action[2], stick, c->input.turn);

  const u32 state = StateOf(p);
  body->requests = (body->requests & ~(kPoseActive | kPoseCrawling)) |
                   (state != kCrouchStanding ? kPoseActive : 0u) |
                   (state == kCrouchCrawling ? kPoseCrawling : 0u);
  u32 mode = mode_before;
  const bool sliding = state == kCrouchSliding || state == kCrouchSlideEnding;
  // The two blocks must run in this order. A slide with the variant flag goes 3 to 8 to 12 in one
  // call. On the way out, 12 becomes 8 in the call that clears the flag, and 8 becomes 3 in the
  // next, because the first block has already run.
  if (sliding && mode == 3) {
    mode = 8;
  } else if (!sliding && mode == 8) {
    mode = 3;
  }
  if ((p->state & kSlideVariant) != 0) {
    if (mode == 8) mode = 12;
  } else if (mode == 12) {
    mode = 8;
  }
  SetModeOf(c, mode);
}

QR_RETAIL_PORT(0x0012E478, FUN_0012e478);
QR_RETAIL_PORT(0x00143FD0, FUN_00143fd0_n32);
QR_RETAIL_PORT(0x00143828, FUN_00143828);
QR_RETAIL_PORT(0x00143A58, FUN_00143a58_n32);
QR_RETAIL_PORT(0x00143D38, FUN_00143d38_n32);
