// The jump controller's state machine. The state word keeps the current state in bits 0-4 and a
// requested one in bits 5-9 (20 none): a step never changes the current state, it requests the
// next one, and the next update makes it current and stamps its start (+32). Presses are stamped
// when an input goes above 0 (+24 jump, +28 second input), so every jump needs a fresh press.
#include "game/character/jump_controller.h"

#include "game/character/character_blocks.h"
#include "game/character/character_gun.h"
#include "game/character/character_shared.h"
#include "game/instances/creation_helper.h"
#include "game/character/walk_controller.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

constexpr u32 kStateMask = 0x1F;
constexpr u32 kPendingShift = 5;
constexpr u32 kPendingMask = 0x1Fu << kPendingShift;
// State 0 is a real state that can be requested, so "none" needs a value of its own; 20 lies just
// past the last state and still fits the five bits.
constexpr u32 kNoPending = 20;
constexpr u32 kJumpDown = 0x400;
constexpr u32 kSecondDown = 0x800;
constexpr u32 kSecondJumpAllowed = 0x1000;
constexpr u32 kAirActionAllowed = 0x2000;
constexpr u32 kLaunchRequested = 0x4000;
// The launch event takes the eight bits 15 to 22, directly below kTookOff, so a wider number would
// spill into that flag.
constexpr u32 kLaunchEventShift = 15;
constexpr u32 kTookOff = 0x800000;
constexpr u32 kHighPose = 0x1000000;
constexpr u32 kLowHullRefused = 0x2000000;
constexpr s32 kNoEvent = 111;

// CharacterPart words.
constexpr u32 kOnGround = 0x4;        // +20
constexpr u32 kCrouching = 0x1;       // +28
constexpr u32 kJumpingDisabled = 0x10;
constexpr u32 kAltTakeOff = 0x800;
constexpr u32 kLinkLeader = 0x200000;
// Covers kLinkLeader and the bit above it, so testing it answers for both ends of a link.
constexpr u32 kLinked = 0x600000;
constexpr u32 kPhaseBits = 0x186;
constexpr u32 kCrouchAllowsJump = 0x400;

constexpr u32 kStandingHull = 6, kLowHull = 7;
constexpr u32 kStoodNode = 12;
constexpr u32 kGunJumpRounds = 5;
constexpr gm::FloatConstant kEps = gm::kZeroComponent;  // 5e-5
constexpr gm::FloatConstant kLedgeSeconds{0x3DE147AEu};  // 0.11
constexpr gm::FloatConstant kLateSecondSeconds{0x3E19999Au};  // 0.15 before the apex
constexpr gm::FloatConstant kFallSecondSeconds{0x3ECCCCCDu};  // 0.4 into the fall
constexpr gm::FloatConstant kLinkedTurn{0x3E4CCCCDu};  // 0.2
constexpr gm::FloatConstant kFlightShare{0x3F733333u};  // 0.95

// The falling state (and motion event) of each jump kind (kinds 2-10; -1 none).
constexpr s32 kFallState[11] = {-1, -1, 16, 15, 17, 18, 19, -1, 9, 11, 14};

PlayableCharacterContext* Owner(const JumpController* c) { return c->owner; }
Body* BodyOf(const PlayableCharacterContext* a) {
  return reinterpret_cast<Body*>(a->common.base.helper);
}
const InstancePropsHolderBase* Holder(const JumpController* c) {
  return c->owner->common.base.holder;
}
f32 Prop(const JumpController* c, u32 n) { return GetFloatPropAtIndex(Holder(c), n); }
s32 Angle(const JumpController* c, u32 n) {
  s32 v = 0;
  GetFlagPropAtIndex(&v, Holder(c), n);
  return v;
}
// Properties give durations in seconds while stamps and phases are integer clock ticks, so a
// duration passes through here before it is compared with the clock.
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }

f32& Speed(JumpController* c) { return *reinterpret_cast<f32*>(&c->speed_bits); }
s32& SinceOff(JumpController* c) { return *reinterpret_cast<s32*>(&c->ledge_time); }
s32& JumpPress(JumpController* c) { return *reinterpret_cast<s32*>(&c->words_24[0]); }
s32& SecondPress(JumpController* c) { return *reinterpret_cast<s32*>(&c->words_24[1]); }
// Entry is a point in time, the stamp of the current state's start. Phase and Flight below are
// durations in ticks: Phase holds the rise, the fall or a hold, depending on the state, and Flight
// the whole time in the air.
s32& Entry(JumpController* c) { return *reinterpret_cast<s32*>(&c->words_24[2]); }
s32& Phase(JumpController* c) { return *reinterpret_cast<s32*>(&c->words_24[3]); }
s32& Flight(JumpController* c) { return *reinterpret_cast<s32*>(&c->words_40); }

u32 Mode(const Body* b) { return b->base.events & 0xFF; }
// The mask drops bit 2, so modes 8 and 12 both count.
bool Sliding(const Body* b) { return (Mode(b) & 0xFB) == 8; }
bool Spinning(const Body* b) { return Mode(b) == 6 || Mode(b) == 10; }
bool Linked(const Body* b) { return (b->requests & kLinked) != 0; }
// The body keeps its gravity as the bits of a float in an integer word.
void SetGravity(Body* b, f32 g) { b->reserved = __builtin_bit_cast(u32, g); }

void Send(PlayableCharacterContext* a, s32 event, InstanceContext* other = nullptr) {
  ExecuteEvent(&a->common.base, static_cast<u32>(event), other, 0, 0);
}
void Set(JumpController* c, u32 bit, bool on) { c->state = on ? c->state | bit : c->state & ~bit; }

// The fall after the rise: the flight minus the rise, in single precision.
void RederiveFall(JumpController* c) {
  // Phase must still hold the rise when this runs. A flight of 90 ticks with a rise of 40 leaves a
  // fall of 50; a second call would turn that back into 40.
  const f32 per_tick = qr::guest::TimeToTicks();
  Phase(c) = Ticks(per_tick * static_cast<f32>(Flight(c)) - per_tick * static_cast<f32>(Phase(c)));
}

// Leaves the ground with the controller's speed and gravity: the flight and the apex are timed as a
// fall under a downward acceleration of the gravity scale.
void TakeOff(JumpController* c, Body* b) {
  // The controller's speed and gravity must be set before the call, since the body's requests and
  // the timing are both taken from them.
  b->state &= ~kOnGround;
  SetGravity(b, c->gravity);
  ClaimFloatRequest3(b, Speed(c));
  c->state |= kTookOff;
  FUN_0013f3a8(Owner(c), 1);
  f32 roots[2] = {0.0f, 0.0f};
  // Solves height = speed * t - gravity / 2 * t * t for zero. One root is the take-off itself, so
  // the larger one is the landing: speed 10 and gravity 20 give a flight of 1 second and an apex
  // at 0.5. It assumes a landing at the take-off height.
  const s32 n = SolveQuadratic(roots, -c->gravity * 0.5f, Speed(c), 0.0f);
  const f32 t = n == 2 ? (roots[0] > roots[1] ? roots[0] : roots[1]) : n == 1 ? roots[0] : 0.0f;
  Flight(c) = Ticks(t);
  Phase(c) = Ticks(Speed(c) / c->gravity);
  StoreInstanceFloatInHolder(Owner(c)->common.base.holder, 14, kFlightShare * t);
}

// The ground jump's standing check while on the ground: a link not in its carried phase, or no
// instance stood on whose character node still holds an agent.
bool StandingAllowsJump(PlayableCharacterContext* a) {
  // While linked, the link's phase decides alone and the instance stood on is not looked at.
  if (Linked(BodyOf(a))) {
    const u32 link = GuestAddress(a->coop_link);
    return link == 0 || (*GuestPointer<u32>(link + 4) & 0xF) != 2;
  }
  auto* stood = static_cast<InstanceContext*>(HolderTarget(&a->first_holder));
  if (stood == nullptr) return true;
  GameNode* node = GetGameNode_(&stood->nodes, kStoodNode);
  return node == nullptr || *GuestPointer<u32>(GuestAddress(node) + 24) == 0;
}

}  // namespace

// Starts the fall of a jump kind. The vertical speed is dropped, the gravity for after the apex is
// set, and Phase changes from the rise to the fall. The answer is the state to request; kinds
// without a fall give -1, which callers treat as no request.
s32 FUN_00148818(JumpController* c, s32 kind, s32 argument) {
  PlayableCharacterContext* a = Owner(c);
  Speed(c) = 0.0f;
  c->gravity = FUN_001485b8(c, Holder(c), kind, 1);
  SetGravity(BodyOf(a), c->gravity);
  CallClassTableAt(a, ObjectInstanceContextBase::kTableWord, agent_op::kOperation24, argument);
  RederiveFall(c);
  return kind >= 2 && kind <= 10 ? kFallState[kind] : -1;
}

s32 FUN_00148560(JumpController* c, const TimeClock* clock, s32 tick, s32 margin) {
  // Places a press within the rise: 0 before it, 1 during it, 2 from `margin` before the apex on.
  // An eighth of a frame is allowed as slack. With start 1000, Phase 300, margin 90 and delta 80,
  // presses below 990 give 0, those below 1200 give 1 and later ones 2.
  const s32 start = Entry(c), q = clock->delta / 8;
  if (tick < start - q) return 0;
  return tick < start + Phase(c) - margin - q ? 1 : 2;
}

void FUN_0012e638(PlayableCharacterContext* a, TimeClock* clock, Body* b) {
  auto* c = static_cast<JumpController*>(a->jump_part);
  // A character without a jump part still needs gravity, so property 1 is used and no jump phase
  // is reported.
  if (c == nullptr) {
    SetGravity(b, GetFloatPropAtIndex(a->common.base.holder, 1));
    b->requests &= ~kPhaseBits;
    return;
  }
  // A character with a crouch part may jump only while that part's state permits it; without one
  // there is no such limit.
  s32 allowed = 1;
  if (a->crouch_part != nullptr)
    allowed = (static_cast<const CrouchPart*>(a->crouch_part)->state & kCrouchAllowsJump) != 0;
  FUN_00149818_n32(c, clock, allowed, a->input.action[0], a->input.action[2]);
  // Read after the update, so the bits describe the state that just ran. A state requested in this
  // frame shows up in the next one.
  const u32 s = c->state & kStateMask;
  u32 r = b->requests & ~(0x2u | 0x4u | 0x8u | 0x80u | 0x100u);
  if (s != 0) r |= 0x2;
  if (s == 3 || s == 6 || s == 7 || s == 17) r |= 0x4;
  if (s == 4 || s == 18) r |= 0x8;
  if (s == 10 || s == 11) r |= 0x100;
  if (s == 8 || s == 9) r |= 0x80;
  b->requests = r;
  u32 m = Mode(b);
  // The two mode changes run in sequence. Going in, 3 can become 7 and then 11 within one frame.
  // Coming back, 11 becomes 7 after the first test has passed, so returning to 3 takes one more
  // frame.
  if (s == 6 || s == 7) {
    if (m == 3) m = 7;
  } else if (m == 7) {
    m = 3;
  }
  if ((c->state & kHighPose) != 0) {
    if (m == 7) m = 11;
  } else if (m == 11) {
    m = 7;
  }
  b->base.events = (b->base.events & ~0xFFu) | m;
}

void FUN_00149818_n32(JumpController* c, TimeClock* clock, s32 allowed, f32 jump, f32 second) {
  PlayableCharacterContext* a = Owner(c);
  Body* b = BodyOf(a);
  const s32 now = clock->time;
  // The down bits still describe the previous update here, so a held button is stamped once, at
  // the moment it goes down.
  if (jump > 0.0f && (c->state & kJumpDown) == 0) JumpPress(c) = now;
  if (second > 0.0f && (c->state & kSecondDown) == 0) SecondPress(c) = now;
  const u32 pending = (c->state & kPendingMask) >> kPendingShift;
  // The request becomes current before the state runs, so the new state gets its first step in
  // this same update with Entry equal to now.
  if (pending != kNoPending) {
    Entry(c) = now;
    c->state = (c->state & ~(kStateMask | kPendingMask)) | pending | (kNoPending << kPendingShift);
  }
  // Cleared in each update, so starting to spin or linking up in mid-air also takes away a second
  // jump or air action granted at take-off.
  if (Spinning(b) || Linked(b)) c->state &= ~(kSecondJumpAllowed | kAirActionAllowed);
  s32 next = -1;
  // A launch comes ahead of the disabled flag and the state machine, and interrupts whatever state
  // is current. It uses the speed and gravity already stored in the controller.
  if ((c->state & kLaunchRequested) != 0) {
    if (Speed(c) > 0.0f) {
      Set(c, kSecondJumpAllowed, !Linked(b));
      c->state &= ~kAirActionAllowed;
      const s32 event = static_cast<s32>((c->state >> kLaunchEventShift) & 0xFF);
      if (event != kNoEvent) Send(a, event);
      TakeOff(c, b);
      next = 5;
    } else {
      // A launch without upward speed is a plain fall: ordinary gravity, and state 19 as if the
      // rise were already over.
      Speed(c) = 0.0f;
      c->gravity = Prop(c, 1);
      SetGravity(b, c->gravity);
      CallClassTableAt(a, ObjectInstanceContextBase::kTableWord, agent_op::kOperation24, 1);
      RederiveFall(c);
      next = 19;
    }
    c->state &= ~kLaunchRequested;
  } else if ((b->requests & kJumpingDisabled) != 0) {
    // Requests state 0 even in mid-air, which ends the current jump's handling while the flag is
    // set.
    next = 0;
  } else {
    const u32 s = c->state & kStateMask;
    // States 1 to 5 are the rises of kinds 2 to 6, hence the + 1. The falls pass the kind that
    // kFallState maps to them, for example 16 for kind 2 and 15 for kind 3. States 6, 10 and 12
    // hold the character before an air action.
    switch (s) {
      case 0: FUN_00148ff0(c, clock, allowed, jump > 0.0f, &next); break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        FUN_001491e0(c, clock, static_cast<s32>(s) + 1, &next);
        break;
      case 6: FUN_001493d8(c, clock, 7, 0, &next); break;
      case 7:
        // State 7 has no time limit and ends on the ground. The motion requests are still claimed
        // on the landing frame.
        if ((b->state & kOnGround) != 0) {
          Send(a, 42, a->common.base.owner);
          c->gravity = Prop(c, 1);
          SetGravity(b, c->gravity);
          next = 0;
        }
        ClaimFloatRequest1(b, 0.0f);
        ClaimFloatRequest2(b, 0.0f);
        ClaimFloatRequest4(b, 3.0f);
        break;
      case 8: FUN_001491e0(c, clock, 8, &next); break;
      case 9: FUN_001495b0(c, clock, 8, &next); break;
      case 10: FUN_001493d8(c, clock, 9, 0, &next); break;
      case 11: FUN_001495b0(c, clock, 9, &next); break;
      case 12: FUN_001493d8(c, clock, 10, 0, &next); break;
      case 13: FUN_001491e0(c, clock, 10, &next); break;
      case 14: FUN_001495b0(c, clock, 10, &next); break;
      case 15: FUN_001495b0(c, clock, 3, &next); break;
      case 16: FUN_001495b0(c, clock, 2, &next); break;
      case 17: FUN_001495b0(c, clock, 4, &next); break;
      case 18: FUN_001495b0(c, clock, 5, &next); break;
      case 19: FUN_001495b0(c, clock, 6, &next); break;
      default: break;
    }
  }
  // The down bits are stored after the state has run, because FUN_00148ff0 tests the old jump bit
  // to tell a fresh press from a held one.
  Set(c, kJumpDown, jump > 0.0f);
  Set(c, kSecondDown, second > 0.0f);
  if (next != -1)
    c->state = (c->state & ~kPendingMask) | ((static_cast<u32>(next) & 0x1F) << kPendingShift);
}

void FUN_00148ff0(JumpController* c, TimeClock* clock, s32 allowed, s32 jump_down, s32* next) {
  PlayableCharacterContext* a = Owner(c);
  Body* b = BodyOf(a);
  const s32 now = clock->time;
  bool check;
  // SinceOff is 0 on the ground and takes the time of the first update off it, so 0 doubles as
  // "not left yet".
  if ((b->state & kOnGround) != 0) {
    SinceOff(c) = 0;
    check = StandingAllowsJump(a);
  } else {
    // Walking off a ledge leaves a short window for the jump.
    if (SinceOff(c) == 0) SinceOff(c) = now;
    check = now - SinceOff(c) < Ticks(kLedgeSeconds);
  }
  if (allowed == 0 || jump_down == 0 || !check || (c->state & kJumpDown) != 0) return;
  // Tests for room for the standing hull, which the jump would need after a crouch or a slide.
  const bool fits = FUN_001380f0(
      a, kStandingHull, 0, GuestPointer<const Vector4>(qr::guest::kCameraTuningVectors), nullptr);
  s32 kind;
  // A slide with room gives the slide jump. A crouching character without room stays down. The
  // remaining cases take the normal jump, or the linked one during a co-op link.
  if (Sliding(b) && fits) {
    kind = 5;
  } else if (!fits && (b->requests & kCrouching) != 0) {
    return;
  } else {
    kind = Linked(b) ? 3 : 2;
  }
  *next = FUN_00148940(c, clock, kind, 0, 0);
}

void FUN_001491e0(JumpController* c, TimeClock* clock, s32 kind, s32* next) {
  const s32 now = clock->time;
  const s32 entry = Entry(c);
  const s32 f8 = clock->delta / 8;
  s32 v = 0;
  const f32 second_speed = Prop(c, 20);
  // A second-jump speed of zero means the character has no second jump, so the press is not looked
  // at.
  if (!(second_speed <= kEps && second_speed >= -kEps) && (c->state & kSecondJumpAllowed) != 0) {
    v = FUN_00148560(c, clock, JumpPress(c), Ticks(kLateSecondSeconds));
  }
  // Second input during the rise. If jump was pressed as well, the second jump wins; otherwise the
  // air action is tried. A v of 2, a press near the apex or after it, becomes variant 1 and picks
  // another event.
  if ((c->state & kAirActionAllowed) != 0 && SecondPress(c) >= entry - f8) {
    *next = v != 0 ? FUN_00148940(c, clock, 4, v == 2, 0) : FUN_00148e38(c, kind);
    return;
  }
  // FUN_00148e38 sets this when the low hull does not fit, and the next step of the rise without
  // an air action takes it back.
  c->state &= ~kLowHullRefused;
  if (v != 0) {
    *next = FUN_00148940(c, clock, 4, v == 2, 0);
    return;
  }
  // The rise ends an eighth of a frame early, so an apex just past this update does not cost
  // another whole frame.
  if (now < entry + Phase(c) - f8) {
    SetGravity(BodyOf(Owner(c)), c->gravity);
    return;
  }
  *next = FUN_00148818(c, kind, 0);
}

void FUN_001493d8(JumpController* c, TimeClock* clock, s32 kind, s32, s32* next) {
  PlayableCharacterContext* a = Owner(c);
  Body* b = BodyOf(a);
  // The character hangs still during the hold, so gravity and speed are zeroed first and then
  // replaced by the branch that ends it.
  c->gravity = 0.0f;
  Speed(c) = 0.0f;
  f32 u = 0.0f;
  if (clock->time - Entry(c) < Phase(c)) {
    // Kind 9 passes property 35 to the walk controller while it lasts; the other holds pass zero.
    if (kind == 9) u = Prop(c, 35);
  } else {
    if (kind == 10) {
      *next = FUN_00148940(c, clock, 10, 0, 0);
    } else if (kind == 9) {
      Send(a, 37);
      Speed(c) = 0.0f;
      c->gravity = Prop(c, 36);
      SetGravity(b, c->gravity);
      CallClassTableAt(a, ObjectInstanceContextBase::kTableWord, agent_op::kOperation24, 0);
      RederiveFall(c);
      *next = 11;
    } else if (kind == 7) {
      // Kind 7 ends its hold by giving the character the speed of property 32 and going to state
      // 7, which waits for the ground.
      Speed(c) = Prop(c, 32);
      c->gravity = Prop(c, 33);
      Send(a, 28);
      SetGravity(b, c->gravity);
      *next = 7;
    }
    u = 0.0f;
  }
  if (a->walk_part != nullptr)
    FUN_00160420_n32(static_cast<WalkController*>(a->walk_part), 0, u, u);
  // Written after the branches so that the body gets the values of the state being entered when
  // the hold ended in this update, and zeros otherwise.
  SetGravity(b, c->gravity);
  ClaimFloatRequest3(b, Speed(c));
  ClaimFloatRequest1(b, 0.0f);
  ClaimFloatRequest2(b, 0.0f);
  ClaimFloatRequest4(b, 3.0f);
}

void FUN_001495b0(JumpController* c, TimeClock* clock, s32 kind, s32* next) {
  Body* b = BodyOf(Owner(c));
  // Landing is tested first, so a press made in the landing frame does not start an air jump.
  if ((b->state & kOnGround) != 0) {
    *next = 0;
    return;
  }
  const s32 entry = Entry(c);
  const s32 f8 = clock->delta / 8;
  const s32 p = JumpPress(c), q = SecondPress(c);
  // A press counts only if it came after this fall began and within its first 0.4 seconds, with
  // the same eighth of a frame as slack on both ends. It outranks the air action when both were
  // pressed.
  if ((c->state & kSecondJumpAllowed) != 0 && p >= entry - f8 &&
      p < entry + Ticks(kFallSecondSeconds) - f8) {
    *next = FUN_00148940(c, clock, 4, 0, 1);
  } else if ((c->state & kAirActionAllowed) != 0 && q >= entry - f8 &&
             q < entry + Ticks(Prop(c, 30)) - f8) {
    *next = FUN_00148e38(c, kind);
  } else {
    c->gravity = Prop(c, 1);
  }
  SetGravity(b, c->gravity);
}

s32 FUN_00148940(JumpController* c, TimeClock* clock, s32 kind, s32 variant, s32 scale) {
  Body* b = BodyOf(Owner(c));
  // More than a lookup: for the leader of a link this call also sends the event to the partner.
  const s32 event = FUN_001486e8(c, kind, variant);
  s32 turn, state;
  f32 speed, air;
  switch (kind) {
    case 2: turn = Angle(c, 6), speed = Prop(c, 16), air = Prop(c, 15), state = 1; break;
    case 3:
      // The linked jump has a fixed speed of 10 and a fifth of the usual turning in the air.
      turn = Angle(c, 6), speed = 10.0f, air = Prop(c, 15), state = 2;
      MultiplyAngle(&turn, kLinkedTurn);
      break;
    case 4:
      turn = Angle(c, 7), speed = Prop(c, 20), air = Prop(c, 19), state = 3;
      if (scale != 0) {
        // A second jump late in the fall is weaker, down to half its speed.
        const s32 e = clock->time - Entry(c), d = Phase(c);
        const f32 per_tick = qr::guest::TimeToTicks();
        const f32 ratio =
            e >= d ? 1.0f : (static_cast<f32>(e) * per_tick) / (static_cast<f32>(d) * per_tick);
        speed = speed * (1.0f - 0.5f * ratio);
      }
      break;
    case 5: turn = Angle(c, 8), speed = Prop(c, 24), air = Prop(c, 23), state = 4; break;
    case 6:
      // Kind 6 keeps the speed and gravity already stored in the controller instead of reading
      // them from properties.
      turn = Angle(c, 6), speed = Speed(c), air = Prop(c, 15), state = 5;
      if (Linked(b)) MultiplyAngle(&turn, kLinkedTurn);
      break;
    case 10: turn = 0, speed = Prop(c, 38), air = 0.0f, state = 13; break;
    default: return -1;
  }
  // A speed of zero means the character lacks this jump, and nothing is started. Kind 6 goes
  // straight to its fall instead.
  if (speed <= kEps && speed >= -kEps) return kind == 6 && scale == 0 ? FUN_00148818(c, 6, 0) : -1;
  // Permissions are cleared and granted anew. Kinds 2 and 6 allow both a second jump and an air
  // action, 4 and 5 an air action, 3 and 10 neither, so a second jump cannot lead to a third. A
  // take-off without an event grants nothing.
  c->state &= ~(kSecondJumpAllowed | kAirActionAllowed);
  if (event != kNoEvent) {
    if (kind == 2 || kind == 4 || kind == 5 || kind == 6) c->state |= kAirActionAllowed;
    if (kind == 2 || kind == 6) c->state |= kSecondJumpAllowed;
  }
  Speed(c) = speed;
  c->air_turn_limit = turn;
  c->air_speed = air;
  // Has to come before TakeOff, which divides the speed by this gravity to find the apex.
  if (kind != 6) c->gravity = FUN_001485b8(c, Holder(c), kind, 0);
  if (event != kNoEvent) Send(Owner(c), event);
  TakeOff(c, b);
  return state;
}

s32 FUN_00148e38(JumpController* c, s32 kind) {
  PlayableCharacterContext* a = Owner(c);
  // Permission is spent before anything is tried, so a refused action also uses up the one attempt
  // of this flight.
  c->state &= ~(kSecondJumpAllowed | kAirActionAllowed);
  if (kind == 5) return -1;
  // Phase becomes the hold time of the state about to be requested. A property of zero means the
  // character lacks that action, and the next one is tried: first the gun jump, then state 10,
  // then state 6.
  Phase(c) = Ticks(Prop(c, 37));
  if (kind == 2 && a->gun != nullptr && Phase(c) != 0) {
    // A gun jump spends five rounds; short of them the rounds are gone and nothing happens.
    if (FUN_0015ef58(GuestAddress(a->gun), kGunJumpRounds) != 0) {
      Send(a, 31);
      return 12;
    }
    Send(a, 108);
    return -1;
  }
  Phase(c) = Ticks(Prop(c, 34));
  if (kind == 2 && Phase(c) != 0) {
    Send(a, 29);
    return 10;
  }
  Phase(c) = Ticks(Prop(c, 31));
  if (Phase(c) == 0) return -1;
  // State 6 needs room for the low hull. A refusal is recorded in kLowHullRefused and requests no
  // state.
  if (FUN_001380f0(a, kLowHull, 1, nullptr, nullptr)) {
    Send(a, 27);
    return 6;
  }
  c->state |= kLowHullRefused;
  return -1;
}

f32 FUN_001485b8(JumpController* c, const InstancePropsHolderBase* holder, s32 kind,
                 s32 after_apex) {
  u32 n;
  // Most kinds have a pair of properties, one for the rise and the next for the fall (17 and 18,
  // 21 and 22, 25 and 26). Kind 6 keeps its current gravity while rising and falls with property
  // 1; kind 10 uses 39 for both.
  switch (kind) {
    case 2: case 3: n = after_apex != 0 ? 18 : 17; break;
    case 4: n = after_apex != 0 ? 22 : 21; break;
    case 5: case 8: n = after_apex != 0 ? 26 : 25; break;
    case 6:
      if (after_apex == 0) return c->gravity;
      n = 1;
      break;
    case 9:
      if (after_apex == 0) return 0.0f;
      n = 36;
      break;
    case 10: n = 39; break;
    default: return 0.0f;
  }
  return GetFloatPropAtIndex(holder, n);
}

s32 FUN_001486e8(JumpController* c, s32 kind, s32 variant) {
  PlayableCharacterContext* a = Owner(c);
  const Body* b = BodyOf(a);
  // The order decides: sliding outranks the rest, then spinning, which has no event. kAltTakeOff
  // comes before the kind, so even kind 10 gives 24 or 101 while it is set.
  if (Sliding(b)) return 22;
  if (Spinning(b)) return kNoEvent;
  const bool leader = (b->requests & kLinkLeader) != 0;
  s32 event;
  if ((b->requests & kAltTakeOff) != 0) {
    if (!leader) return 24;
    event = 101;
  } else if (kind == 10) {
    return 32;
  } else if (kind == 4) {
    return variant == 1 ? 26 : 25;
  } else {
    if (!leader) return 23;
    event = 100;
  }
  // Reached with event 100 or 101, which the leader of a link shares with its partner. The link
  // may have no partner to tell.
  const auto* link = static_cast<const CoopLink*>(a->coop_link);
  if (PlayableCharacterContext* partner = CharacterLink_Second(link)) Send(partner, event);
  return event;
}

void FUN_0013f3a8(PlayableCharacterContext* a, s32 mode) {
  const s32 old = a->foot_mode;
  // Going from 1 to 0 stores the height offset, and going back to 1 takes that amount out again
  // and clears it. Setting the mode it already has changes nothing, so TakeOff can ask for 1 at
  // each jump.
  if (old == 1 && mode == 0) a->remembered_height_offset = a->height_offset;
  if (old == 0 && mode == 1) {
    FUN_00135438_n32(a, -a->remembered_height_offset);
    a->foot_mode_seconds = 0.0f;
    a->remembered_height_offset = 0.0f;
  }
  a->foot_mode = mode;
}

s32 FUN_00135438_n32(PlayableCharacterContext* a, f32 change) {
  const f32 d = a->height_offset;
  const f32 moved = d + change;
  // The position moves opposite to the offset, so their sum stays the same: an offset of 0.5
  // changed by -0.2 becomes 0.3 and the character rises by 0.2.
  const f32 e = d - moved;
  s32 result = 0;
  if (e > kEps || e < -kEps) {
    InstanceContext* instance = a->common.base.owner;
    ObjectPlace* place = instance->place;
    // With flag 0x4 set the position is first read back from the matrix, so the change builds on
    // the matrix's translation. The flag is then dropped, or a later read-back would lose the new
    // height.
    if ((place->flags & 0x4) != 0) {
      place->position = Vector4{place->matrix.m[12], place->matrix.m[13], place->matrix.m[14],
                                place->matrix.m[15]};
    }
    place->position.y += e;
    place->flags = (place->flags & ~0x4ull) | 0x1ull;
    CreateContextRef(instance);
    result = 1;
  }
  // The offset is stored even when the change was too small to move the character; the result
  // tells whether it moved.
  a->height_offset = moved;
  return result;
}

QR_RETAIL_PORT(0x0012E638, FUN_0012e638);
QR_RETAIL_PORT(0x00149818, FUN_00149818_n32);
QR_RETAIL_PORT(0x00148FF0, FUN_00148ff0);
QR_RETAIL_PORT(0x001491E0, FUN_001491e0);
QR_RETAIL_PORT(0x001493D8, FUN_001493d8);
QR_RETAIL_PORT(0x001495B0, FUN_001495b0);
QR_RETAIL_PORT(0x00148940, FUN_00148940);
QR_RETAIL_PORT(0x00148E38, FUN_00148e38);
QR_RETAIL_PORT(0x001485B8, FUN_001485b8);
QR_RETAIL_PORT(0x00148818, FUN_00148818);
QR_RETAIL_PORT(0x00148560, FUN_00148560);
QR_RETAIL_PORT(0x001486E8, FUN_001486e8);
QR_RETAIL_PORT(0x0013F3A8, FUN_0013f3a8);
QR_RETAIL_PORT(0x00135438, FUN_00135438_n32);
