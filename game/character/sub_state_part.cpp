// The sub-state part's frame and states (see the header). Durations are stored in clock ticks, the
// seconds truncated; the progress of a timed state is its elapsed share of them, at least 0.01.
#include "game/character/sub_state_part.h"

#include "game/agents/place_sync.h"
#include "game/character/barrel_search.h"
#include "game/character/character_operations.h"
#include "game/character/coop_link.h"
#include "game/character/gun_update.h"
#include "game/character/joint_motion_part.h"
#include "game/character/walk_controller.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/agent_node_queries.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

// One word holds the whole machine: bits 0-3 the current state, bits 4-7 the requested one, bits
// 8-10 the mode, and bits 12 and 13 whether actions 2 and 0 were held in the last frame. Writers
// must mask their own field and keep the rest.
constexpr u32 kStateMask = 0xF;
constexpr u32 kRequestShift = 4;
constexpr u32 kRequestMask = 0xFu << kRequestShift;
constexpr u32 kModeShift = 8;
constexpr u32 kModeMask = 0x7u << kModeShift;
constexpr u32 kAction2Held = 0x1000;
constexpr u32 kAction0Held = 0x2000;

constexpr u32 kIgnoringModes = 0x1DC0;   // motion modes 6, 7, 8, 10, 11 and 12
constexpr u32 kOnGround = 0x4;           // CharacterPart +20
constexpr u32 kCoopModes = kPoseLeader | kPoseFollower;  // CharacterPart byte +30 bits 0x60
constexpr u32 kGravityProperty = 1;

constexpr u32 kHandKeyPoint = 8;         // the key point of the hand joint
constexpr u32 kMoverWord = 296;
constexpr u32 kLeapNodeClass = 17;       // a target's node that offers hang or leap
constexpr u32 kToolNodeClass = 19;       // the hand tool's node; its +24 hears the tool's events
constexpr u32 kNodeAgent = 24;
constexpr u32 kLeapOffsetEntry = 7;      // (0, -4.8, 14.4, 1) among the tuning vectors

enum : u32 {
  kEventGrab = 55,
  kEventLostTarget = 56,
  kEventHangReached = 57,
  kEventLeapReached = 58,
  kEventSwipe = 60,
  kEventLeap = 61,
  kEventHanging = 62,
  kEventStaleGrab = 111,
};
enum : u32 {
  kToolReach = 11,
  kToolGrip = 12,
  kToolLeap = 13,
  kToolLetGo = 14,
  kToolOut = 15,
  kToolBack = 16,
  kToolDone = 17,
};

constexpr gm::FloatConstant kGrabSeconds{0x3DF5C28Fu};    // 0.12
constexpr gm::FloatConstant kTenth{0x3DCCCCCDu};          // 0.1
constexpr gm::FloatConstant kPullSeconds{0x3E8F5C29u};    // 0.28
constexpr gm::FloatConstant kOutSeconds{0x3E3851ECu};     // 0.18
constexpr gm::FloatConstant kBackSeconds{0x3DA3D70Au};    // 0.08
constexpr gm::FloatConstant kLeapFallback{0x3C23D70Au};   // 0.01 s of flight
constexpr gm::FloatConstant kLeapReach{0x3F8CCCCDu};      // 1.1
constexpr gm::FloatConstant kLeastProgress{0x3C23D70Au};  // 0.01
constexpr f32 kLeapRise = 10.0f;
constexpr f32 kReachLength = 5.0f;
constexpr s32 kHalfTurn = 32768;
constexpr s32 kTurn = 65536;

PlayableCharacterContext* Owner(const SubStatePart* p) { return p->owner; }
InstanceContext* Self(const SubStatePart* p) { return p->owner->common.base.owner; }
InstanceCreationHelperPlayableCharacter* Body(const SubStatePart* p) {
  return CharacterBody(p->owner);
}
f32 Gravity(const SubStatePart* p) {
  return GetFloatPropAtIndex(p->owner->common.base.holder, kGravityProperty);
}
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
u32 Mode(const SubStatePart* p) { return (p->state & kModeMask) >> kModeShift; }
void SetMode(SubStatePart* p, u32 mode) {
  p->state = (p->state & ~kModeMask) | (mode << kModeShift);
}
InstanceContext* Target(const SubStatePart* p) {
  return static_cast<InstanceContext*>(HolderTarget(&p->block.target));
}
InstanceContext* Tool(const SubStatePart* p) {
  return static_cast<InstanceContext*>(HolderTarget(&p->grabbed));
}

bool TimeUp(const SubStatePart* p, s32 now) { return now - p->stamp >= p->duration; }
// Callers ask TimeUp first, which keeps the share below 1 and a zero duration away from the
// division. At 3 ticks of 12 the result is 0.25; at 0 ticks it is 0.01, so a state moves a little
// in its first frame.
f32 Progress(const SubStatePart* p, s32 now) {
  const f32 f = static_cast<f32>(now - p->stamp) / static_cast<f32>(p->duration);
  return f < kLeastProgress ? static_cast<f32>(kLeastProgress) : f;
}

void Event(SubStatePart* p, u32 event) {
  ExecuteEvent(&p->owner->common.base, event, nullptr, 0, 0);
}
// Events to the hand tool go to the agent of its tool node.
void ToolEvent(SubStatePart* p, u32 event) {
  InstanceContext* tool = Tool(p);
  if (tool == nullptr) return;
  GameNode* node = GetGameNode_(&tool->nodes, kToolNodeClass);
  if (node == nullptr) return;
  const u32 agent = *GuestPointer<u32>(GuestAddress(node) + kNodeAgent);
  if (agent != 0)
    ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(agent), event, nullptr, 0, 0);
}

// The body's `reserved` word holds a float's bit pattern, here the gravity property of the
// character. States that switch it to zero rely on a later state to call this again.
void RestoreGravity(SubStatePart* p) { Body(p)->reserved = gm::BitsOf(Gravity(p)); }
void NoGravity(SubStatePart* p) { Body(p)->reserved = gm::BitsOf(0.0f); }
void ClaimPlanar(SubStatePart* p) {
  ClaimFloatRequest1(Body(p), 0.0f);
  ClaimFloatRequest2(Body(p), 0.0f);
}
void ClaimPlanarOnGround(SubStatePart* p) {
  if ((Body(p)->state & kOnGround) != 0) ClaimPlanar(p);
}

// Holds the character still: no planar or vertical motion requested, no gravity.
void HoldInPlace(InstanceCreationHelperPlayableCharacter* body) {
  ClaimFloatRequest1(body, 0.0f);
  ClaimFloatRequest2(body, 0.0f);
  ClaimFloatRequest3(body, 0.0f);
  body->reserved = gm::BitsOf(0.0f);
}

// Sets the instance's rotation from three angles; on the moved list when it changed.
void TurnInstance(InstanceContext* instance, const s32* x, const s32* y, const s32* z) {
  SyncPlaceRotation(instance->place);
  Vector4 q{};
  GetRotationXYZ(&q, x, y, z);
  StoreInstanceRotation(instance, &q);
}

Vector4 Row(const Matrix4x4& m, u32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]};
}
Vector4 Lerp(const Vector4& a, const Vector4& b, f32 f, f32 w) {
  return Vector4{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, w};
}
// The w component is left out, so a point such as (0, 0, 0, 1) still counts as zero. FUN_001445f0
// uses this to tell that no leap point was found.
bool IsZero(const Vector4& v) {
  return gm::Abs(v.x) <= gm::kZeroComponent && gm::Abs(v.y) <= gm::kZeroComponent &&
         gm::Abs(v.z) <= gm::kZeroComponent;
}
Vector4 Origin() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}

// The hand joint's world matrix, brought up to date; the character's placement matrix when it has
// no hand joint.
const Matrix4x4* HandMatrix(SubStatePart* p) {
  const Matrix4x4* joint = CharacterJointMatrix(p->owner, kHandKeyPoint);
  return joint != nullptr ? joint : &Self(p)->place->matrix;
}
Vector4 HandPosition(SubStatePart* p) { return Row(*HandMatrix(p), 3); }

// b unwrapped to lie within half a turn of a.
s32 Unwrap(s32 a, s32 b) {
  if (b - a > kHalfTurn) return b - kTurn;
  if (b - a < -kHalfTurn) return b + kTurn;
  return b;
}
// The angle a share f of the way from a to b.
s32 Blend(s32 a, s32 b, f32 f) {
  const f32 from = (1.0f - f) * static_cast<f32>(a) * gm::kUnitsToRadians;
  const f32 radians = from + f * static_cast<f32>(b) * gm::kUnitsToRadians;
  return FloatToInt(radians * gm::kRadiansToUnits);
}
// Turns the character about y to `yaw`, keeping its x and z angles.
void TurnToYaw(SubStatePart* p, s32 yaw) {
  ObjectPlace* place = Self(p)->place;
  SyncPlaceRotation(place);
  s32 x = 0, y = 0, z = 0;
  FUN_0018ded0(&place->rotation, &x, &y, &z);
  TurnInstance(Self(p), &x, &yaw, &z);
}
s32 CurrentYaw(SubStatePart* p) {
  ObjectPlace* place = Self(p)->place;
  SyncPlaceRotation(place);
  s32 x = 0, y = 0, z = 0;
  FUN_0018ded0(&place->rotation, &x, &y, &z);
  return y;
}

// The leap point of a chosen target: the point its leap node offers for the character's placement,
// else the target's position plus the rotated leap offset.
Vector4 LeapPoint(SubStatePart* p, InstanceContext* target) {
  ObjectPlace* place = Self(p)->place;
  if (GameNode* node = GetGameNode_(&target->nodes, kLeapNodeClass)) {
    // The node's best linked instance for the character's place (its matrix leads the record).
    if (InstanceContext* offered =
            PickBestAlignedLink(reinterpret_cast<InstanceNode*>(node), &place->matrix)) {
      SyncPlacePosition(offered->place);
      return offered->place->position;
    }
  }
  const Vector4& offset =
      GuestPointer<const Vector4>(qr::guest::kCameraTuningVectors)[kLeapOffsetEntry];
  Vector4 turned{};
  // The offset is turned by the character's placement and not by the target's, so this fallback
  // point depends on which way the character faces.
  TransformVector_(&place->matrix, &offset, &turned);
  SyncPlacePosition(target->place);
  const Vector4& at = target->place->position;
  return Vector4{at.x + turned.x, at.y + turned.y, at.z + turned.z, at.w};
}

// The mover of the character's object node keeps its old velocity and takes the reach's.
void PullMover(SubStatePart* p, f32 seconds) {
  GameNode* node = GetGameNode_(&Self(p)->nodes, kObjectNodeClass);
  if (node == nullptr) return;
  auto* mover = GuestPointer<Mover>(*GuestPointer<u32>(GuestAddress(node) + kMoverWord));
  if (mover == nullptr) return;
  // The velocity is the one that covers the way from start to reach in exactly `seconds`: 2.8
  // units in 0.28 s give 10 units a second. The old velocity must be saved before it is
  // overwritten.
  mover->previous_velocity = mover->velocity;
  mover->velocity =
      Vector4{(p->reach.x - p->start.x) / seconds, (p->reach.y - p->start.y) / seconds,
              (p->reach.z - p->start.z) / seconds, p->reach.w};
}

// The flight time of a leap that rises at 10 units a second under gravity g to a height d: the
// later root of -g/2 t^2 + 10 t - d = 0, or 0.01 s when there is none (or it is not ahead).
f32 FlightTime(f32 g, f32 height) {
  f32 roots[2] = {0.0f, 0.0f};
  // With g = 20 and a height of 1.6 the equation is -10 t^2 + 10 t - 1.6 = 0, with roots 0.2 and
  // 0.8; the later one, on the way down, is taken. A height above 2.5 is out of reach at that
  // gravity and has no root.
  const s32 n = SolveQuadratic(roots, -0.5f * g, kLeapRise, -height);
  f32 t = kLeapFallback;
  if (n >= 2) t = roots[0] > roots[1] ? roots[0] : roots[1];
  if (n == 1) t = roots[0];
  // A flight time not ahead of now would launch backwards or divide by zero.
  return t > 0.0f ? t : static_cast<f32>(kLeapFallback);
}

// The share of a swipe state gone by; at its end (1.0) the tool's event, the next state and its
// time.
f32 SwipeProgress(SubStatePart* p, s32 now, u32 tool_event, u32 state, f32 seconds, s32* next) {
  if (!TimeUp(p, now)) return Progress(p, now);
  ToolEvent(p, tool_event);
  *next = static_cast<s32>(state);
  // The duration written here belongs to the next state, while the stamp restarts only when the
  // request is latched in the next frame. Nothing may test the time again after this call in the
  // same frame.
  p->duration = Ticks(seconds);
  return 1.0f;
}

// The hand's way out to the reach point (`out`) or back to the hand joint.
void SwipeHand(SubStatePart* p, s32 now, u32 tool_event, u32 state, f32 seconds, bool out,
               s32* next) {
  ClaimPlanarOnGround(p);
  RestoreGravity(p);
  const f32 f = SwipeProgress(p, now, tool_event, state, seconds, next);
  FUN_001445f0(p, &p->hand, nullptr, &p->reach, nullptr, nullptr);
  // Both ends are refreshed each frame, so the tip follows a moving hand and target. At a share of
  // 0.25 it is a quarter of the way to the reach point when going out, and three quarters of the
  // way there when coming back.
  p->aim = out ? Lerp(p->hand, p->reach, f, 1.0f) : Lerp(p->reach, p->hand, f, 1.0f);
  FUN_00144a90(p, &p->aim, &p->hand);
}

void Hang(SubStatePart* p, f32 action2, f32 action0, s32* next) {
  if (action0 > 0.0f) {
    // Action 0 wins when both actions are given.
    FUN_00145b58(p, 0, 1, next);
  } else if (!(action2 > 0.0f) || (p->state & kAction2Held) != 0) {
    HoldInPlace(Body(p));
  } else {
    *next = kSubRelease;
  }
}

// A state function doesn't switch the state itself. It writes the wanted code to `next`, which the
// caller stores as a request, so the new state first runs in the following frame.
void RunState(SubStatePart* p, TimeClock* clock, f32 action2, f32 action0, s32* next) {
  const s32 now = clock->time;
  switch (p->state & kStateMask) {
    case kSubIdle: FUN_00144e28(p, action2, next); break;
    case kSubWindUp: FUN_00145050(p, clock, next); break;
    case kSubReach: FUN_001451e0(p, clock, next); break;
    case kSubLetGo: FUN_00145518(p, clock, next); break;
    case kSubPullIn: FUN_001456e0(p, clock, next); break;
    case kSubHang: Hang(p, action2, action0, next); break;
    case kSubRelease: FUN_00145b58(p, 0, action0 > 0.0f ? 1 : 0, next); break;
    case kSubReleaseWait:
      if (TimeUp(p, now)) *next = kSubIdle;
      break;
    case kSubJumpOffWait:
      if (!TimeUp(p, now)) break;
      RestoreGravity(p);
      *next = kSubIdle;
      break;
    case kSubLeap: FUN_00145c30(p, clock, next); break;
    case kSubSwipeTurn: FUN_00145e18(p, clock, next); break;
    case kSubSwipeOut: FUN_00146298(p, clock, next); break;
    case kSubSwipeBack: FUN_001464a8(p, clock, next); break;
    case kSubSwipeEnd:
      ClaimPlanar(p);
      RestoreGravity(p);
      if (TimeUp(p, now)) *next = kSubIdle;
      break;
    default: break;
  }
}

// The block's target by state: searched while idle, winding up and swiping out; dropped while
// letting go of a hang, waiting and swiping back; else kept fresh.
void TargetUpkeep(SubStatePart* p, TimeClock* clock) {
  switch (p->state & kStateMask) {
    case kSubIdle:
    case kSubWindUp:
    case kSubSwipeOut: FUN_0015d1c0(&p->block, clock, Self(p), Tool(p)); break;
    case kSubRelease:
    case kSubReleaseWait:
    case kSubJumpOffWait:
    case kSubSwipeBack: FUN_0015d8a8(&p->block); break;
    default: FUN_00161c98(&p->block, clock, Self(p), Tool(p)); break;
  }
}

}  // namespace

void FUN_001467d0_n32(SubStatePart* p, TimeClock* clock, f32 action2, f32 action0) {
  s32 next = -1;
  const s32 now = clock->time;
  TakeHandTool(&p->grabbed, Self(p));
  const u32 requested = (p->state & kRequestMask) >> kRequestShift;
  if (requested != kSubNoRequest) {
    p->state =
        (p->state & ~(kStateMask | kRequestMask)) | requested | (kSubNoRequest << kRequestShift);
    p->stamp = now;
  }
  // The target is brought up to date after the latch, so the upkeep matches the new state, and
  // before the state runs, so that state works with this frame's target.
  TargetUpkeep(p, clock);
  RunState(p, clock, action2, action0, &next);
  // The held bits are updated after the state has run, because the states compare the current
  // action values with those of the last frame. The press time is stamped just on the change from
  // released to held.
  if (action2 > 0.0f) {
    if ((p->state & kAction2Held) == 0) p->pressed_at = now;
    p->state |= kAction2Held;
  } else {
    p->state &= ~kAction2Held;
  }
  p->state = action0 > 0.0f ? p->state | kAction0Held : p->state & ~kAction0Held;
  // Here -1 means that the state asked for no change. A requested code replaces just the request
  // nibble, which keeps the mode and held bits set during this frame; it also overrides a request
  // that was already waiting there.
  if (next != -1)
    p->state =
        (p->state & ~kRequestMask) | ((static_cast<u32>(next) & kStateMask) << kRequestShift);
}

void FUN_00144e28(SubStatePart* p, f32 action2, s32* next) {
  const u32 motion = ModeOf(Owner(p));
  // The test for less than 32 keeps the shift defined for larger motion modes.
  if (!(action2 > 0.0f) || (motion < 32 && ((kIgnoringModes >> motion) & 1u) != 0)) {
    SetMode(p, kSubNoMode);
    return;
  }
  InstanceContext* target = Target(p);
  GameNode* leap = target != nullptr ? GetGameNode_(&target->nodes, kLeapNodeClass) : nullptr;
  if (leap != nullptr) {
    *next = kSubWindUp;
    p->duration = Ticks(kGrabSeconds);
    SetMode(p, FUN_0017abd8(leap) != 0 ? kSubHangMode : kSubLeapMode);
    Event(p, kEventGrab);
    return;
  }
  // A press at tick 100 with idle entered at tick 140 starts no swipe: the button must be released
  // and pressed again. A target with a leap node was handled above and isn't subject to this test.
  if (p->pressed_at < p->stamp) {
    // Action 2 has been held since before this idle state began.
    SetMode(p, kSubNoMode);
    Event(p, kEventStaleGrab);
    return;
  }
  SetMode(p, kSubSwipeMode);
  p->duration = Ticks(kGrabSeconds);
  *next = kSubSwipeTurn;
  Event(p, kEventSwipe);
}

void FUN_00145050(SubStatePart* p, TimeClock* clock, s32* next) {
  ClaimPlanarOnGround(p);
  RestoreGravity(p);
  // The target is checked before the time, so losing it on the very last frame of the wind-up
  // still cancels the grab.
  if (Target(p) == nullptr) {
    Event(p, kEventLostTarget);
    *next = kSubIdle;
    return;
  }
  if (!TimeUp(p, clock->time)) return;
  ToolEvent(p, kToolReach);
  *next = kSubReach;
  p->duration = Ticks(kTenth);
  p->hand = HandPosition(p);
  // The same point is given as aim and hand, so the reach starts out from the hand with no length.
  FUN_00144a90(p, &p->hand, &p->hand);
}

void FUN_001451e0(SubStatePart* p, TimeClock* clock, s32* next) {
  ClaimPlanarOnGround(p);
  NoGravity(p);
  Owner(p)->input.mask = 0;
  FUN_001445f0(p, &p->hand, &p->facing_yaw, &p->reach, nullptr, nullptr);
  // The start follows the hand in every frame of the reach. Its last value stays as the fixed
  // starting point from which FUN_001456e0 pulls the character in.
  p->start = p->hand;
  const s32 now = clock->time;
  if (!TimeUp(p, now)) {
    p->aim = Lerp(p->start, p->reach, Progress(p, now), 1.0f);
    FUN_00144a90(p, &p->aim, &p->hand);
    return;
  }
  p->aim = p->reach;
  Event(p, Mode(p) == kSubHangMode ? kEventHangReached : kEventLeapReached);
  ToolEvent(p, kToolGrip);
  *next = kSubPullIn;
  const f32 pull = kPullSeconds;
  // The mover gets its velocity for the same time that the pull-in state lasts, so both cover the
  // way from start to reach together.
  PullMover(p, pull);
  p->duration = Ticks(pull);
  FUN_00144a90(p, &p->aim, &p->hand);
}

void FUN_00145518(SubStatePart* p, TimeClock* clock, s32* next) {
  RestoreGravity(p);
  const s32 now = clock->time;
  if (TimeUp(p, now)) {
    ToolEvent(p, kToolLetGo);
    *next = kSubIdle;
    return;
  }
  const Vector4 hand = HandPosition(p);
  // The blended point stays in a local: writing it back to the part would move the starting point
  // each frame and make the way back speed up.
  const Vector4 aim = Lerp(p->aim, hand, Progress(p, now), p->aim.w);
  FUN_00144a90(p, &aim, &hand);
}

void FUN_001456e0(SubStatePart* p, TimeClock* clock, s32* next) {
  HoldInPlace(Body(p));
  // The hand and the facing yaw are not asked for, so the pull keeps the start values that the
  // reach left behind. The reach point and target yaw are refreshed, since the target may move.
  FUN_001445f0(p, nullptr, nullptr, &p->reach, &p->target_yaw, nullptr);
  p->aim = p->reach;
  p->target_yaw = Unwrap(p->facing_yaw, p->target_yaw);
  const s32 now = clock->time;
  // A share of exactly 1 on the last frame puts the hand on the reach point and the yaw on its
  // target, whatever the frame length was.
  f32 f = 1.0f;
  if (!TimeUp(p, now)) {
    f = Progress(p, now);
  } else if (Mode(p) == kSubLeapMode) {
    p->duration = Ticks(0.5f);
    *next = kSubLeap;
  } else if (Mode(p) == kSubHangMode) {
    Event(p, kEventHanging);
    ToolEvent(p, kToolLetGo);
    *next = kSubHang;
  }
  p->hand = Lerp(p->start, p->reach, f, 1.0f);
  // The turn comes before FUN_00144a90 because it swings the hand joint around the character. In
  // this state that call moves the whole character until its hand joint lies on the given hand
  // point, so it has to see the turned joint.
  TurnToYaw(p, Blend(p->facing_yaw, p->target_yaw, f));
  FUN_00144a90(p, &p->aim, &p->hand);
}

void FUN_00145c30(SubStatePart* p, TimeClock* clock, s32* next) {
  const s32 now = clock->time;
  // The latch stamps the state with the current time in the same frame, so equality marks its
  // first frame. The launch below happens then; later frames just wait for the duration to pass
  // and drop the target.
  if (now != p->stamp) {
    if (!TimeUp(p, now)) return;
    *next = kSubIdle;
    FUN_0015d8a8(&p->block);
    return;
  }
  ToolEvent(p, kToolLeap);
  // The vector is preset because FUN_001445f0 leaves it untouched when it finds no leap point.
  Vector4 leap = Origin();
  FUN_001445f0(p, nullptr, nullptr, nullptr, nullptr, &leap);
  const Vector4 d{leap.x - p->reach.x, leap.y - p->reach.y, leap.z - p->reach.z, 0.0f};
  const f32 g = Gravity(p);
  const f32 t = FlightTime(g, d.y);
  // The planar distance is covered in the flight time with a tenth to spare: 8 units in 0.8 s give
  // 11 units a second on z.
  const Vector4 velocity{0.0f, kLeapRise, kLeapReach * gm::Sqrt(d.x * d.x + d.z * d.z) / t, 1.0f};
  CharacterAgent_PushBack(Owner(p), &velocity, kEventLeap, 1, g);
}

void FUN_00145e18(SubStatePart* p, TimeClock* clock, s32* next) {
  ClaimPlanarOnGround(p);
  RestoreGravity(p);
  p->hand = HandPosition(p);
  FUN_00144a90(p, &p->hand, &p->hand);
  const f32 f = SwipeProgress(p, clock->time, kToolOut, kSubSwipeOut, kOutSeconds, next);
  if (Target(p) == nullptr) return;
  // The turn aims at the reach point stored before this refresh, so it works with the value from
  // the previous call.
  const Vector4 old = p->reach;
  FUN_001445f0(p, &p->hand, nullptr, &p->reach, nullptr, nullptr);
  ObjectPlace* place = Self(p)->place;
  SyncPlacePosition(place);
  const Vector4 d{old.x - place->position.x, old.y - place->position.y, old.z - place->position.z,
                  0.0f};
  s32 to = 0;
  FUN_0018cfc0(&to, &d);
  // The starting yaw is read anew each frame, so the share applies to the angle still left. At 0.5
  // half of the remaining turn is made, and at 1 the turn is completed.
  const s32 from = CurrentYaw(p);
  TurnToYaw(p, Blend(from, Unwrap(from, to), f));
}

void FUN_00146298(SubStatePart* p, TimeClock* clock, s32* next) {
  SwipeHand(p, clock->time, kToolBack, kSubSwipeBack, kBackSeconds, true, next);
}

void FUN_001464a8(SubStatePart* p, TimeClock* clock, s32* next) {
  SwipeHand(p, clock->time, kToolDone, kSubSwipeEnd, kTenth, false, next);
}

// Fills just the outputs whose pointers are given. A target yaw in a mode other than hang is
// measured from the part's stored hand point, so callers that want it from the current joint must
// pass that field as `hand`, which is written first.
void FUN_001445f0(SubStatePart* p, Vector4* hand, s32* facing_yaw, Vector4* reach, s32* target_yaw,
                  Vector4* leap) {
  ObjectPlace* place = Self(p)->place;
  RotateAndTranslate(place);
  const Matrix4x4 joint = *HandMatrix(p);
  if (hand != nullptr) *hand = Row(joint, 3);
  InstanceContext* target = Target(p);
  Vector4 r = p->block.aim_point;
  // Without a target the reach point lies 5 units from the hand along the third row of the joint
  // matrix.
  if (target == nullptr) {
    const Vector4 at = Row(joint, 3), along = Row(joint, 2);
    r = Vector4{at.x + along.x * kReachLength, at.y + along.y * kReachLength,
                at.z + along.z * kReachLength, at.w};
  }
  if (reach != nullptr) *reach = r;
  if (facing_yaw != nullptr) {
    const Vector4 forward = Row(place->matrix, 2);
    FUN_0018cfc0(facing_yaw, &forward);
  }
  const bool hang = Mode(p) == kSubHangMode;
  if (target_yaw != nullptr && hang && target != nullptr) {
    // The third row of the target's matrix the block keeps (its fourth row is the aim point).
    const f32* facing = reinterpret_cast<const f32*>(p->block.matrix + 32);
    // The row is negated so that the character faces against it: a row of (0, 0, 1) gives a
    // heading along (0, 0, -1).
    const Vector4 back{-facing[0], -facing[1], -facing[2], facing[3]};
    FUN_0018cfc0(target_yaw, &back);
  }
  // The leap point takes a search over the target's links, so it is skipped when neither the leap
  // output nor a yaw outside hang mode needs it.
  if (leap == nullptr && (target_yaw == nullptr || hang)) return;
  const Vector4 l = target != nullptr ? LeapPoint(p, target) : Origin();
  const bool has_leap = !IsZero(l);
  if (leap != nullptr && has_leap) *leap = l;
  if (target_yaw == nullptr || hang) return;
  const Vector4& to = has_leap ? l : r;
  const Vector4 d{to.x - p->hand.x, to.y - p->hand.y, to.z - p->hand.z, 0.0f};
  FUN_0018cfc0(target_yaw, &d);
}

void FUN_00144a90(SubStatePart* p, const Vector4* aim, const Vector4* hand) {
  InstanceContext* tool = Tool(p);
  if (tool == nullptr) return;
  if (GameNode* node = GetGameNode_(&tool->nodes, kToolNodeClass)) {
    const u32 agent = *GuestPointer<u32>(GuestAddress(node) + kNodeAgent);
    if (agent != 0) FUN_00140f18(agent, hand, aim);
  }
  const u32 state = p->state & kStateMask;
  // In these three states the hand is fixed in the world and the body hangs from it, so the
  // character is moved and not the tool. With a leader or follower pose set, the character's
  // position is left alone.
  const bool holds = state == kSubPullIn || state == kSubHang || state == kSubRelease;
  if (holds && (Body(p)->requests & kCoopModes) == 0) {
    InstanceContext* self = Self(p);
    const Vector4 joint = HandPosition(p);
    SyncPlacePosition(self->place);
    const Vector4& at = self->place->position;
    // The character shifts by the gap between its joint and the wanted hand point. With the body
    // at x = 10, the joint at 11 and the hand wanted at 14, the body goes to 13, which brings the
    // joint to 14.
    const Vector4 moved{at.x - joint.x + hand->x, at.y - joint.y + hand->y,
                        at.z - joint.z + hand->z, at.w};
    StoreInstancePosition(self, &moved);
    return;
  }
  Vector4 q{};
  // In the other case the character stays where it is and the tool takes the rotation of the hand
  // joint.
  GetRotationVec_(&q, HandMatrix(p));
  SyncPlaceRotation(tool->place);
  StoreInstanceRotation(tool, &q);
}

QR_RETAIL_PORT(0x001467D0, FUN_001467d0_n32);
QR_RETAIL_PORT(0x00144E28, FUN_00144e28);
QR_RETAIL_PORT(0x00145050, FUN_00145050);
QR_RETAIL_PORT(0x001451E0, FUN_001451e0);
QR_RETAIL_PORT(0x00145518, FUN_00145518);
QR_RETAIL_PORT(0x001456E0, FUN_001456e0);
QR_RETAIL_PORT(0x00145C30, FUN_00145c30);
QR_RETAIL_PORT(0x00145E18, FUN_00145e18);
QR_RETAIL_PORT(0x00146298, FUN_00146298);
QR_RETAIL_PORT(0x001464A8, FUN_001464a8);
QR_RETAIL_PORT(0x001445F0, FUN_001445f0);
QR_RETAIL_PORT(0x00144A90, FUN_00144a90);
