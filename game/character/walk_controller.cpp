// The walking part and the launch. The walk state word keeps the walk state in bits 0-3 and a
// requested one in bits 4-7 (0 none), which the next walk step makes current, stamping its time
// (+12). Angles are 16-bit units (65,536 a turn); turn rates are units a second.
#include "game/character/walk_controller.h"

#include "game/character/character_blocks.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

constexpr u32 kWalkState = 0xF;
constexpr u32 kPendingShift = 4;
constexpr u32 kPendingMask = 0xFu << kPendingShift;
// Written from the side input at the end of a step, so the next step can tell a fresh press from a
// held one.
constexpr u32 kSideGiven = 0x100;
constexpr u32 kVectorBlend = 0x200;
constexpr u32 kTimedBlend = 0x400;

// The values fill four-bit fields and run without gaps, so kPose9 is 8 and kBlend is 9. The two
// blend requests write 0x90 as a literal, so reordering these names would make them ask for
// another state.
enum WalkState : u32 {
  kHeld = 1,
  kStanding,
  kTurning,
  kWalking,
  kRunning,
  kSidestep,
  kAirborne,
  kPose9,
  kBlend
};

constexpr u32 kDisabled = 0x4000;  // CharacterAgent +112
constexpr u32 kOnGround = 0x4;     // CharacterPart +20
constexpr u32 kCrouching = 0x1;    // CharacterPart +28
constexpr u32 kStraightJumps = 0x88;
constexpr u32 kHoldBlend = 0x8000;
constexpr u32 kWalkBits = 0x1C00;

constexpr gm::FloatConstant kEps = gm::kZeroComponent;       // 5e-5
constexpr gm::FloatConstant kRunStick{0x3F75C28Fu};          // 0.96
constexpr gm::FloatConstant kWalkStick{0x3E99999Au};         // 0.3
constexpr gm::FloatConstant kPadWalkStick{0x38D1B717u};      // 1e-4
constexpr gm::FloatConstant kHalfTurnUnits{0x43360B61u};     // 182.04445 units a degree
constexpr gm::FloatConstant kStillMove{0x3BA3D70Au};         // 0.005
constexpr s32 kFacingUnits = 910;                            // 5 degrees
constexpr s32 kPose9TurnLimit = 83443;                       // 8 radians a second
constexpr s32 kType5SidestepTurnLimit = 32768;               // 180 degrees a second
constexpr f32 kPose9Speed = 4.0f;
constexpr u32 kBindingsNode = 11;
constexpr u32 kObjectNode = 1;
constexpr u32 kKeyPath = 292;

// F, S and V reach the record by byte offset. +4 keeps the last side input, +8 the blend's ticks,
// +32, +48 and +64 the start, end and current blend vectors, +84 and +88 the start and end speeds,
// +92 and +96 the air speed and air turn limit.
f32& F(WalkController* w, u32 offset) {
  return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(w) + offset);
}
s32& S(WalkController* w, u32 offset) {
  return *reinterpret_cast<s32*>(reinterpret_cast<u8*>(w) + offset);
}
Vector4& V(WalkController* w, u32 offset) {
  return *reinterpret_cast<Vector4*>(reinterpret_cast<u8*>(w) + offset);
}
f32& ForwardSpeed(WalkController* w) { return F(w, 144); }
s32& TurnRate(WalkController* w) { return S(w, 148); }
// The turn-rate request of the frame (the first claim wins).
s32 ClaimTurn(InstanceCreationHelperPlayableCharacter* b, s32 rate) {
  const u32 value = static_cast<u32>(rate);
  return static_cast<s32>(ClaimIntegerRequest(b, &value));
}
s32& Applied(WalkController* w) { return S(w, 12); }
s32& LastStood(WalkController* w) { return S(w, 16); }
Vector4& MoveDirection(WalkController* w) { return w->vector_112; }
Vector4& FaceTarget(WalkController* w) { return w->vector_128; }

PlayableCharacterContext* Owner(const WalkController* w) { return w->owner; }
Body* BodyOf(const PlayableCharacterContext* a) {
  return reinterpret_cast<Body*>(a->common.base.helper);
}
const InstancePropsHolderBase* Holder(const WalkController* w) {
  return w->owner->common.base.holder;
}
f32 Prop(const WalkController* w, u32 n) { return GetFloatPropAtIndex(Holder(w), n); }
s32 Angle(const WalkController* w, u32 n) {
  s32 v = 0;
  GetFlagPropAtIndex(&v, Holder(w), n);
  return v;
}
u32 State(const WalkController* w) { return w->state & kWalkState; }
bool Pad(const WalkController* w) { return FUN_0013fc88(Owner(w)) != 0; }
f32 RunOrWalk(const WalkController* w) { return Prop(w, 7) > 0.0f ? Prop(w, 7) : Prop(w, 6); }
bool Small(f32 v) { return v <= kEps && v >= -kEps; }

Vector4 Zero() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}
ObjectPlace* Place(const WalkController* w) { return Owner(w)->common.base.owner->place; }
// The character's forward axis: row 2 of its placement matrix, brought up to date.
Vector4 Forward(const WalkController* w) {
  ObjectPlace* p = Place(w);
  RotateAndTranslate(p);
  return Vector4{p->matrix.m[8], p->matrix.m[9], p->matrix.m[10], p->matrix.m[11]};
}
s32 AngleTo(const Vector4& from, const Vector4& to) {
  s32 a = 0;
  FUN_0018e560(&a, &from, &to);
  return a;
}
f32 Seconds(const TimeClock* clock) {
  return qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
}
// A rate from an angle stepped in one frame; no frame time gives no rate.
s32 Rate(s32 angle, f32 dt) { return dt != 0.0f ? FloatToInt(static_cast<f32>(angle) / dt) : 0; }

void Send(WalkController* w, u32 event) {
  ExecuteEvent(&Owner(w)->common.base, event, nullptr, 0, 0);
}

// Forward scale s along the direction at angle a from the facing, and the frame's turn rate.
s32 Claim(WalkController* w, f32 speed, s32 angle) {
  Body* b = BodyOf(Owner(w));
  f32 c = 1.0f, s = 0.0f;
  // Angle 0 skips the call and leaves the whole speed on the forward request. At a quarter turn,
  // 16,384, the cosine is 0 and the sine 1, so all of it goes to the side request with its sign
  // reversed.
  if (angle != 0) FUN_0018c0a8(&angle, &c, &s);
  ClaimFloatRequest1(b, speed * c);
  ClaimFloatRequest2(b, -(speed * s));
  return ClaimTurn(b, TurnRate(w));
}

// `speed` and `limit` are property numbers, not values. A pad scales the run speed, or the walk
// speed when there is none, by the stick; otherwise the state's own property applies in full,
// however far the stick is pushed. The turn rate has to be set before the claim, which passes it
// on.
s32 Stride(WalkController* w, f32 stick, f32 turn, TimeClock* clock, u32 speed, u32 limit) {
  ForwardSpeed(w) = Pad(w) ? stick * RunOrWalk(w) : Prop(w, speed);
  const s32 r = Angle(w, limit);
  FUN_0014f330_n32(w, clock, &r, turn);
  // One second after the character last stood it walks straight along its facing.
  return FUN_0014f628(w, clock->time - LastStood(w) >= FloatToInt(qr::guest::TicksToTime()));
}

}  // namespace

s32 FUN_0013fc88(PlayableCharacterContext* a) {
  if (CharacterType(a) == 4) return 1;
  GameNode* node = GetGameNode_(&a->common.base.owner->nodes, kBindingsNode);
  return node != nullptr ? (*GuestPointer<u32>(GuestAddress(node) + 48) & 1) : 0;
}

s32 FUN_00160640(const WalkController* w) { return Small(Prop(w, 8)) ? 0 : 1; }

f32 FUN_00160250(const WalkController* w) {
  const f32 run = Prop(w, 7);
  return run > 0.0f ? run : Prop(w, 6);
}

s32 FUN_0012f8c0(PlayableCharacterContext* a, TimeClock* clock, Body* b) {
  auto* w = static_cast<WalkController*>(a->walk_part);
  if (w == nullptr) {
    // With no walking part the bits of an earlier frame must not linger.
    b->requests &= ~kWalkBits;
    return 0;
  }
  Vector4 move = Zero();
  f32 side = 0.0f, turn = 0.0f;
  // The disabled mode only zeroes the inputs. The step still runs, so a pending state, a blend or
  // an airborne motion goes on.
  if ((a->state & kDisabled) == 0) {
    const bool standing = a->crouch_part == nullptr ||
                          (static_cast<const CrouchPart*>(a->crouch_part)->state & 0xFF) == 0;
    if (FUN_00160640(w) != 0 && standing) side = a->input.side;
    move = Vector4{a->input.move_z, 0.0f, a->input.move_x, 1.0f};  // the step takes its length
    turn = a->input.turn;
  }
  const s32 result = FUN_0014fdf8_n32(w, clock, &move, side, turn);
  // The bits are rebuilt after the step from the state it ran in. A state chosen during the step
  // shows here one step later.
  u32 r = b->requests & ~kWalkBits;
  if (State(w) == kWalking) r |= 0x400;
  if (State(w) == kRunning) r |= 0x800;
  if ((w->state & kSideGiven) != 0) r |= 0x1000;
  b->requests = r;
  return result;
}

s32 FUN_0014fdf8_n32(WalkController* w, TimeClock* clock, const Vector4* move, f32 side, f32 turn) {
  PlayableCharacterContext* a = Owner(w);
  Body* b = BodyOf(a);
  MoveDirection(w) = a->move;
  // Cleared on each step, so that a sidestep's target does not steer the states after it.
  FaceTarget(w) = Zero();
  const u32 pending = (w->state & kPendingMask) >> kPendingShift;
  // A request becomes current before anything else runs: 0x35 (running, turning requested) turns
  // into 0x03. The time stamp taken here is what sidesteps and blends measure their age from.
  if (pending != 0) {
    Applied(w) = clock->time;
    w->state = (w->state & ~(kWalkState | kPendingMask)) | pending;
  }
  const f32 stick = gm::Sqrt(move->x * move->x + move->y * move->y + move->z * move->z);
  s32 next = 0;
  bool choose = true;
  switch (State(w)) {
    // Held claims nothing this frame but still looks for a way out through the state choice.
    case kHeld: break;
    case kStanding:
    case kTurning: {
      ForwardSpeed(w) = Pad(w) ? stick * Prop(w, 7) : 0.0f;
      const s32 r = Angle(w, 0);
      FUN_0014f330_n32(w, clock, &r, turn);
      ClaimFloatRequest1(b, ForwardSpeed(w));
      ClaimFloatRequest2(b, 0.0f);
      ClaimTurn(b, TurnRate(w));
      break;
    }
    case kWalking: Stride(w, stick, turn, clock, 6, 1); break;
    case kRunning: Stride(w, stick, turn, clock, 7, 2); break;
    case kSidestep:
      FUN_0014f778_n32(w, clock, &next, 0, side);
      // The sidestep decides its own end, so losing the ground or crouching does not cut it short
      // through the state choice.
      choose = false;
      break;
    case kAirborne:
      if (a->jump_part != nullptr) {
        // Jumps of kinds 5 and 8 carry the character straight at the full air speed.
        const bool straight = (b->requests & kStraightJumps) != 0;
        // +92 and +96 were filled when the airborne state was chosen, or +92 by a blend in the
        // air. A pad ignores the air speed and uses the run speed.
        ForwardSpeed(w) = Pad(w) ? stick * Prop(w, 7) : (straight ? 1.0f : stick) * F(w, 92);
        FUN_0014f330_n32(w, clock, &S(w, 96), turn);
        FUN_0014f628(w, straight);
      }
      break;
    case kPose9: {
      const s32 r = kPose9TurnLimit;
      ForwardSpeed(w) = stick * (Pad(w) ? Prop(w, 7) : kPose9Speed);
      FUN_0014f330_n32(w, clock, &r, turn);
      FUN_0014f628(w, 0);
      break;
    }
    case kBlend:
      FUN_0014fb10_n32(w, clock, &next, stick, side);
      choose = false;
      break;
    // State 0 and values above kBlend claim nothing and choose nothing, so they are left only
    // through a state requested from outside the step.
    default: choose = false; break;
  }
  if (choose) next = FUN_0014efe0_n32(w, clock, stick, side);
  // Updated after the choice, which therefore compares this frame's side input with the previous
  // frame's. Setting it earlier would keep a sidestep from ever starting.
  w->state = !Small(side) ? w->state | kSideGiven : w->state & ~kSideGiven;
  if (next != 0)
    w->state = (w->state & ~kPendingMask) | ((static_cast<u32>(next) & 0xF) << kPendingShift);
  return State(w) == kWalking || State(w) == kRunning ? 1 : 0;
}

// The tests run in order of priority: pose 9, airborne, crouching, sidestep, run, walk, then
// standing or turning. Running, walking and turning are returned even when already current, so
// their event is sent and their time stamped again on each such step.
s32 FUN_0014efe0_n32(WalkController* w, TimeClock* clock, f32 stick, f32 side) {
  PlayableCharacterContext* a = Owner(w);
  const Body* b = BodyOf(a);
  const u32 s = State(w);
  if ((b->base.events & 0xFF) == 9) return s == kPose9 ? 0 : kPose9;
  if ((b->state & kOnGround) == 0) {
    if (s == kAirborne) return 0;
    // The air speed and turn limit are taken once, on leaving the ground. Coming from a blend they
    // are kept, because the blend has already written its own speed to +92.
    if (s != kBlend && a->jump_part != nullptr) {
      const auto* jump = static_cast<const JumpController*>(a->jump_part);
      F(w, 92) = jump->air_speed;
      S(w, 96) = jump->air_turn_limit;
    }
    return kAirborne;
  }
  if ((b->requests & kCrouching) != 0) return s == kHeld ? 0 : kHeld;
  if (!Small(side) && (w->state & kSideGiven) == 0 && FUN_00160640(w) != 0) {
    if (s == kSidestep) return 0;
    Send(w, side < 0.0f ? 16 : 17);
    return kSidestep;
  }
  // A character with no run speed fails this test even at full stick and falls through to walking.
  if (stick > kRunStick && Prop(w, 7) > 0.0f) {
    Send(w, 15);
    return kRunning;
  }
  if (stick > (Pad(w) ? static_cast<f32>(kPadWalkStick) : static_cast<f32>(kWalkStick))) {
    Send(w, 14);
    return kWalking;
  }
  const Vector4& d = MoveDirection(w);
  // The limit applies to the squared length, so a move direction shorter than about 0.007 counts
  // as already faced.
  const s32 off = d.x * d.x + d.z * d.z >= kEps ? AngleTo(d, Forward(w)) : 0;
  // Stamped for turning as well as standing, so the second that Stride waits before walking
  // straight starts at the end of either.
  LastStood(w) = clock->time;
  // An offset of 500 units, under 3 degrees, means standing; one of 2,000, about 11 degrees, means
  // turning in place.
  if (off <= kFacingUnits && off >= -kFacingUnits) {
    if (s == kStanding) return 0;
    Send(w, 12);
    return kStanding;
  }
  Send(w, 13);
  return kTurning;
}

void FUN_0014f330_n32(WalkController* w, TimeClock* clock, const s32* limit, f32 turn) {
  const f32 dt = Seconds(clock);
  const Vector4& face = FaceTarget(w);
  // One component that is not small is enough to make a target. The turn input and the limit are
  // then both ignored.
  if (!Small(face.x) || !Small(face.y) || !Small(face.z)) {
    // The target is reached in one frame, whatever the limit.
    TurnRate(w) = Rate(AngleTo(Forward(w), face), dt);
    return;
  }
  // The input is a fraction of a half turn: 1 gives 32,768 units and 0.25 gives 8,192, or 45
  // degrees.
  const s32 g = FloatToInt(turn * 180.0f * kHalfTurnUnits);
  const f32 r = static_cast<f32>(*limit);
  // The limit becomes a step for this frame: 32,768 units a second at 1/60 s allows about 546
  // units either way. A limit of 0 allows no turn.
  const s32 lo = FloatToInt(-dt * r), hi = FloatToInt(dt * r);
  const f32 gf = static_cast<f32>(g);
  const s32 mag = g < 0 ? -g : g;
  f32 step;
  if (mag < 8192) {
    // From 5% of the input near straight ahead to 50% at 45 degrees.
    const f32 k = (gf / 8192.0f) * (gf / 8192.0f);
    // An input of 0.1 is about 3,277 units, so k is 0.16 and the factor about 0.12, a step of some
    // 400 units. At 1/60 s that becomes a rate of about 24,000 units a second, if the limit allows
    // it.
    step = (0.5f * k + gm::Bits(0x3D4CCCCDu) * (1.0f - k)) * gf;
  } else if (mag < 24576) {
    const f32 q = gm::Abs((gf - 8192.0f) / 16384.0f);
    step = (q + 0.5f * (1.0f - q)) * gf;
  } else {
    step = gf;
  }
  s32 a = FloatToInt(step);
  if (a < lo) a = lo;
  if (a > hi) a = hi;
  TurnRate(w) = Rate(a, dt);
}

s32 FUN_0014f628(WalkController* w, s32 straight) {
  if (straight != 0) return Claim(w, ForwardSpeed(w), 0);
  const Vector4& d = MoveDirection(w);
  // Without a usable move direction the speed goes straight ahead, as in the straight case.
  const s32 a = d.x * d.x + d.z * d.z < kEps ? 0 : AngleTo(d, Forward(w));
  return Claim(w, ForwardSpeed(w), a);
}

void FUN_0014f778_n32(WalkController* w, TimeClock* clock, s32* next, s32, f32 side) {
  PlayableCharacterContext* a = Owner(w);
  ObjectPlace* p = Place(w);
  RotateAndTranslate(p);
  Vector4 face = Vector4{p->matrix.m[8], p->matrix.m[9], p->matrix.m[10], p->matrix.m[11]};
  GameNode* node = GetGameNode_(&a->common.base.owner->nodes, kObjectNode);
  const u32 path = node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + kKeyPath) : 0;
  // Each link is tested before the next is followed, since guest address 0 is ordinary memory and
  // reading through it would yield a meaningless key point.
  if (path != 0 && *GuestPointer<u8>(path + 65) != 0 && *GuestPointer<u32>(path) != 0 &&
      GuestPointer<u32>(*GuestPointer<u32>(path))[0] != 0) {
    // Face the first key point.
    const Vector4& key =
        *GuestPointer<const Vector4>(GuestPointer<u32>(*GuestPointer<u32>(path))[0]);
    // Height is left out, so the character turns level towards the point. With no key point the
    // target remains its own facing.
    face = Vector4{key.x - p->position.x, 0.0f, key.z - p->position.z, 1.0f};
    const f32 inv = RSQRT_n32(&face, gm::kNormaliseEps);
    face.x *= inv;
    face.z *= inv;
  }
  FaceTarget(w) = face;
  // The last side input that was not small is kept, so a sidestep that outlasts the press still
  // knows its direction.
  if (!Small(side)) F(w, 4) = side;
  const f32 k = -F(w, 4);
  const Vector4 up{p->matrix.m[4], p->matrix.m[5], p->matrix.m[6], 0.0f};
  // The cross product of facing and up, scaled by the negated side. Facing (0, 0, 1) with up (0,
  // 1, 0) and side 1 gives (1, 0, 0); side -1 gives (-1, 0, 0). Only the direction counts, as the
  // speed is set separately below.
  MoveDirection(w) =
      Vector4{(face.y * up.z - face.z * up.y) * k, (face.z * up.x - face.x * up.z) * k,
              (face.x * up.y - face.y * up.x) * k, 1.0f};
  ForwardSpeed(w) = Pad(w) ? RunOrWalk(w) : Prop(w, 8);
  const bool type5 = CharacterType(a) == 5;
  // The limit matters only when the face target is near zero in each component. A limit of 0 then
  // holds the facing still.
  const s32 limit = type5 ? kType5SidestepTurnLimit : 0;
  FUN_0014f330_n32(w, clock, &limit, F(w, 4));
  FUN_0014f628(w, 0);
  // A type-5 sidestep lasts a fixed 0.25 s; the others last while the side input is held.
  const bool over = type5 ? clock->time - Applied(w) >= FloatToInt(qr::guest::TicksToTime() * 0.25f)
                          : Small(side);
  if (!over) return;
  if (State(w) == kStanding) return;
  Send(w, 12);
  *next = kStanding;
}

s32 FUN_0014fb10_n32(WalkController* w, TimeClock* clock, s32* next, f32 stick, f32 side) {
  const Body* b = BodyOf(Owner(w));
  RotateAndTranslate(Place(w));
  const bool vector = (w->state & kVectorBlend) != 0;
  const s32 e = clock->time - Applied(w), d = S(w, 8);
  s32 a = 0;
  if ((w->state & kTimedBlend) != 0 && e < d) {
    const f32 per_tick = qr::guest::TimeToTicks();
    // Squaring the fraction makes the blend start gently. Halfway, p is 0.25, so a speed going
    // from 2 to 6 has reached 3.
    const f32 f = (static_cast<f32>(e) * per_tick) / (static_cast<f32>(d) * per_tick);
    const f32 p = f * f;
    if (vector) {
      const Vector4& s0 = V(w, 32);
      const Vector4& s1 = V(w, 48);
      V(w, 64) = Vector4{s0.x + p * (s1.x - s0.x), s0.y + p * (s1.y - s0.y),
                         s0.z + p * (s1.z - s0.z), 1.0f};
    } else {
      ForwardSpeed(w) = p * F(w, 88) + (1.0f - p) * F(w, 84);
    }
  } else {
    if (vector) {
      V(w, 64) = V(w, 48);
    } else {
      ForwardSpeed(w) = F(w, 88);
    }
    // Only an untimed blend can hold: while its hold bit is set, or in the air with the stick at
    // 0.3 or less. A timed blend goes to the state choice as soon as its ticks are up.
    const bool hold =
        (w->state & kTimedBlend) == 0 &&
        ((b->requests & kHoldBlend) != 0 || (stick <= kWalkStick && (b->state & kOnGround) == 0));
    if (!hold) *next = FUN_0014efe0_n32(w, clock, stick, side);
  }
  if (vector) {
    const Vector4& v = V(w, 64);
    // The angle is taken anew from the current facing on each step, so the motion keeps its own
    // direction whichever way the character faces.
    a = AngleTo(v, Forward(w));
    TurnRate(w) = 0;
    ForwardSpeed(w) = gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  }
  // In the air the air speed follows the blend.
  if ((b->state & kOnGround) == 0) F(w, 92) = ForwardSpeed(w);
  return Claim(w, ForwardSpeed(w), a);
}

void FUN_00160420_n32(WalkController* w, s32 ticks, f32 start, f32 end) {
  F(w, 88) = end;
  F(w, 84) = start;
  S(w, 8) = ticks;
  // Clears the pending state and both blend flags, then requests state 9, with the timed flag when
  // there are ticks. Nothing moves until the next walk step makes it current.
  w->state = (w->state & ~0x6F0u) | (ticks != 0 ? 0x490u : 0x90u);
}

// The vectors are copied, so a caller may pass locals, or one vector for both ends. The masks
// together leave 9 pending whatever was requested before: a pending 3 goes from 0x30 through 0x10
// to 0x290, plus 0x400 when timed.
void FUN_00160468(WalkController* w, const Vector4* start, const Vector4* end, s32 ticks) {
  V(w, 32) = *start;
  w->state = (w->state & ~0xE0u) | 0x290u;
  V(w, 48) = *end;
  S(w, 8) = ticks;
  w->state &= ~0x460u;
  if (ticks != 0) w->state |= 0x400u;
}

void FUN_0015ee48_n32(JumpController* c, u32 event, f32 speed, f32 gravity) {
  c->speed_bits = __builtin_bit_cast(u32, speed);
  c->gravity = gravity;
  // Replaces bits 14 to 22: the event's low byte goes to bits 15-22 and bit 14 marks the request.
  // Event 5 gives 0x2C000.
  c->state = (c->state & 0xFF803FFFu) | ((event & 0xFF) << 15) | 0x4000u;
}

void CharacterAgent_PushBack(PlayableCharacterContext* a, const Vector4* velocity, u32 event,
                             u32 local, f32 gravity) {
  ObjectPlace* p = a->common.base.owner->place;
  // The matrix must be current before the velocity is transformed and the up axis read.
  RotateAndTranslate(p);
  Vector4 v = *velocity;
  if (local != 0) TransformVector_(&p->matrix, velocity, &v);
  const Vector4 up{p->matrix.m[4], p->matrix.m[5], p->matrix.m[6], p->matrix.m[7]};
  // This split needs an up axis of unit length. With up (0, 1, 0), a velocity of (3, 5, 0) gives 5
  // to the jump and leaves (3, 0, 0) for walking.
  const f32 along = up.x * v.x + up.y * v.y + up.z * v.z;
  if (a->jump_part != nullptr)
    FUN_0015ee48_n32(static_cast<JumpController*>(a->jump_part), event, along, gravity);
  if (auto* w = static_cast<WalkController*>(a->walk_part)) {
    const Vector4 h{v.x - along * up.x, v.y - along * up.y, v.z - along * up.z, v.w};
    if (gm::Abs(h.x) <= kStillMove && gm::Abs(h.y) <= kStillMove && gm::Abs(h.z) <= kStillMove) {
      // A purely vertical launch stops the horizontal motion.
      a->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    } else {
      // Equal ends and no ticks make an untimed blend: a constant push that lasts in the air until
      // the stick passes 0.3 or the character lands, unless the hold bit keeps it longer.
      FUN_00160468(w, &h, &h, 0);
    }
  }
  // The ride takes the caller's velocity as given, with the local flag.
  if (a->vehicle != 0)
    CallClassTableAt(GuestPointer<void>(a->vehicle), VehicleBase::kTableWord, ride_slot::kPush,
                     velocity, local);
}

QR_RETAIL_PORT(0x0012F8C0, FUN_0012f8c0);
QR_RETAIL_PORT(0x00160640, FUN_00160640);
QR_RETAIL_PORT(0x0014FDF8, FUN_0014fdf8_n32);
QR_RETAIL_PORT(0x0014EFE0, FUN_0014efe0_n32);
QR_RETAIL_PORT(0x0014F330, FUN_0014f330_n32);
QR_RETAIL_PORT(0x0014F628, FUN_0014f628);
QR_RETAIL_PORT(0x0014F778, FUN_0014f778_n32);
QR_RETAIL_PORT(0x0014FB10, FUN_0014fb10_n32);
QR_RETAIL_PORT(0x00160420, FUN_00160420_n32);
QR_RETAIL_PORT(0x00160468, FUN_00160468);
QR_RETAIL_PORT(0x0013FC88, FUN_0013fc88);
QR_RETAIL_PORT(0x00160250, FUN_00160250);
QR_RETAIL_PORT(0x00137010, CharacterAgent_PushBack);
QR_RETAIL_PORT(0x0015EE48, FUN_0015ee48_n32);
