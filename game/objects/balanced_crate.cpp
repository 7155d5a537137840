// The balanced crate (instance type 2): rests until its support goes, then falls under gravity
// until it lands on the ground or on an object, and breaks when something hits it hard.
#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/props_holder.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/render/shadows.h"
#include "game/world/node_registration.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

constexpr u32 kCrateStartState = 30;           // previous state 15, current 0, no delay, not broken
constexpr u32 kInstanceUnbreakable = 1u << 11;  // instance flag
constexpr u32 kOwnerDropsThrough = 1u << 10;  // owner flag of what the crate meets: it lands on it
constexpr u32 kOwnerInAir = 1u << 12;           // owner flag: the last fall step ended in the air
constexpr u32 kCrateRayMask = 0x2000u;
constexpr u32 kCrateRayOption = 64;
// Negative is down, since the fall moves the crate along y by its speed.
constexpr f32 kCrateGravity = -50.0f;           // units a second squared
constexpr u32 kShadowNodeSize = 44;
constexpr gm::FloatConstant kRayLift{0x3F666666u};  // 0.9
constexpr gm::FloatConstant kDiagonal{0x3F34FDF4u};  // 0.707, not the root of one half

InstanceContext* Owner(ObjectInstanceContextType2* x) { return x->common.base.owner; }
// The in-air and static-ground bits live in the creation helper's state word, apart from the
// crate's own state word. Returning a reference lets callers change them in place.
u32& HelperState(ObjectInstanceContextType2* x) {
  return reinterpret_cast<InstanceCreationHelper*>(x->common.base.helper)->state;
}
// The new value is not masked, so it must fit the field or it would spill into neighbouring bits.
void SetCurrent(ObjectInstanceContextType2* x, u32 state) {
  x->state = (x->state & ~(kCrateStateMask << kCrateCurrentShift)) | (state << kCrateCurrentShift);
}
void SetPrevious(ObjectInstanceContextType2* x, u32 state) {
  x->state =
      (x->state & ~(kCrateStateMask << kCratePreviousShift)) | (state << kCratePreviousShift);
}

// All four blocks are requested before anything is built, so a shortage leaves no half-made
// shadow: KeepAllOrFree gives back what was obtained and the crate goes on without one. The pieces
// then nest, with the square in the shapes, those in the slot, and the slot in the node.
void BuildShadow(InstanceContext* c) {
  void* const blocks[] = {QR_ALLOCATE(kShadowRecordSize, "BuildShadow"),
                          QR_ALLOCATE(kShadowRecordSize, "BuildShadow"),
                          QR_ALLOCATE(kShadowReferenceSize, "BuildShadow"),
                          QR_ALLOCATE(kShadowNodeSize, "BuildShadow")};
  if (!KeepAllOrFree(blocks, 4)) return;  // no shadow
  ShadowPlain* shape = ShadowPlain::ConstructSquare(static_cast<ShadowPlain*>(blocks[0]), 1, 0.5f);
  ShadowShapes* box =
      ShadowShapes::ConstructPlain(static_cast<ShadowShapes*>(blocks[1]), shape, 50.0f, 0.0f);
  ShadowSlot* reference = ShadowSlot::Construct(static_cast<ShadowSlot*>(blocks[2]), box, 10.0f);
  ShadowNode* node = InitShadowNode(static_cast<ShadowNode*>(blocks[3]));
  ShadowNode::SetSlot(node, 0, reference);
  RegisterNode(c, 1, &node->base);
}

// A ray query that skips the crate's own instance; `results` has room for 40 instances.
void InitCrateQuery(PlacementQuery* q, u32* results, InstanceContext* crate) {
  InitInstanceQuery(q, results);
  SkipInQuery(q, crate);
}

// The ground check of the first update after a start: 1 (resting) once the delay has run out.
bool GroundCheck(ObjectInstanceContextType2* x) {
  // The delay counts updates, not time. A delay of 2 makes two calls answer false and the third
  // cast the ray.
  const u32 delay = (x->state >> kCrateDelayShift) & kCrateDelayMask;
  if (delay != 0) {
    x->state =
        (x->state & ~(kCrateDelayMask << kCrateDelayShift)) | ((delay - 1) << kCrateDelayShift);
    return false;
  }
  InstanceContext* c = Owner(x);
  const Vector4& at = FUN_0019ab68(c->place)->position;
  // The ray starts 0.9 above the crate's position and reaches 1 down, so it ends 0.1 below: a
  // crate at y = 10 tests from 10.9 to 9.9.
  const Vector4 origin{at.x, at.y + kRayLift, at.z, at.w};
  Vector4 d{0.0f, -1.0f, 0.0f, 1.0f};
  u32 results[kInstanceQueryRoom];
  PlacementQuery q;
  InitCrateQuery(&q, results, c);
  const bool hit = LineOfSight(c->chunk, &origin, &d, kCrateRayOption, &q, kCrateRayMask) != 0;
  bool on_static = hit && q.count == 0;
  if ((c->flags & kOwnerInAir) != 0) on_static = !hit;
  HelperState(x) =
      (HelperState(x) & ~kCrateOnStaticGround) | (on_static ? kCrateOnStaticGround : 0u);
  // The answer is true whatever the ray found. The crate rests either way, and the static-ground
  // bit decides whether CrateStartFalling may later act.
  return true;
}

// One frame of the fall: 1 while the crate is in the air.
s32 FallStep(ObjectInstanceContextType2* x, TimeClock* clock) {
  InstanceContext* c = Owner(x);
  // A copy, not a reference, so the start point stays fixed while the ray and the move are worked
  // out.
  const Vector4 at = FUN_0019ab68(c->place)->position;
  const f32 seconds = qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  Vector4 move{0.0f, seconds * x->speed, 0.0f, 1.0f};
  s32 in_air = 1;
  // A crate that is rising or has no speed yet casts no ray, so it cannot land in this step.
  if (x->speed >= 0.0f) {
    HelperState(x) |= kCrateInAir;
  } else {
    // The ray covers just this frame's move. It works on a copy, which replaces the move only on a
    // landing; when the crate falls on through something, the full move is kept.
    Vector4 d = move;
    u32 results[kInstanceQueryRoom];
    PlacementQuery q;
    InitCrateQuery(&q, results, c);
    if (LineOfSight(c->chunk, &at, &d, kCrateRayOption, &q, kCrateRayMask) != 0) {
      // A hit with a count of 0 met no instance, which is taken as static ground in the other
      // branch.
      if (q.count != 0) {
        InstanceContext* other = q.hit;
        ObjectInstanceContextBase* agent = MainObjectContext(other);
        // An instance with this flag stops the crate and gets starter slot 5, with the crate as
        // the other party. One without it gets slot 7 and does not stop the fall.
        if (other != nullptr && (other->flags & kOwnerDropsThrough) != 0) {
          if (agent != nullptr) QueueStarterSlot(agent, 5, c);
          in_air = 0;
          move = d;
        } else if (agent != nullptr) {
          QueueStarterSlot(agent, 7, c);  // falls on through it
        }
      } else {
        HelperState(x) |= kCrateOnStaticGround;
        in_air = 0;
        move = d;
      }
    }
    // CrateStartFalling reads this bit to refuse a second start while the crate is in the air.
    HelperState(x) = (HelperState(x) & ~kCrateInAir) | (in_air != 0 ? kCrateInAir : 0u);
  }
  // Gravity is added after the move was computed, so each frame moves with the speed of the one
  // before. From rest with frames of 0.02 s, the first moves 0 and leaves -1, the second moves
  // -0.02 and leaves -2.
  x->speed += seconds * kCrateGravity;
  const Vector4 next{at.x + move.x, at.y + move.y, at.z + move.z, at.w};
  MoveInstanceTo(c, &next);
  return in_air;
}

}  // namespace

ObjectInstanceContextType2* InitBalancedCrateContext(ObjectInstanceContextType2* x,
                                                     const InstanceConstructor* c,
                                                     InstancePropsHolderBase* holder,
                                                     InstanceCreationHelperBase* helper) {
  InitObjectInstanceContext(&x->common, c, holder, helper);
  // Set after the common initialisation, so that the crate's own methods are the ones in force.
  x->common.base.table = qr::guest::kObjectInstanceContextType2Methods;
  x->state = kCrateStartState;
  x->speed = 0.0f;
  x->unused_68[0] = x->unused_68[1] = 0;
  return x;
}

void CrateStart(ObjectInstanceContextType2* x, u32 restart) {
  CommonObjectStart(&x->common, restart);
  // A restart also clears the broken bit and any delay, so the crate begins whole and has its
  // ground checked on the next update.
  x->state = kCrateStartState;
  x->speed = 0.0f;
  InstanceContext* c = Owner(x);
  // The shadow outlives a restart, so it is built only on a first start and only if the instance
  // has no such node.
  if (restart == 0 && GetGameNode_(&c->nodes, kContextShadowNodeClass) == nullptr) BuildShadow(c);
}

void CrateStartFalling(ObjectInstanceContextType2* x) {
  // A crate already falling or standing on static ground has nothing to fall from. One resting on
  // an object passes this test.
  if ((HelperState(x) & (kCrateInAir | kCrateOnStaticGround)) != 0) return;
  x->speed = 0.0f;
  SetCurrent(x, kCrateFalling);
  QueueStarterSlot(&x->common.base, 11, nullptr);
}

// The second word of the record holds the bits of a float, not an integer: 0x41200000 means 10.0.
// A positive speed sends the crate up first; 10 is used up after about 0.2 s. Neither the in-air
// nor the static-ground bit is checked, and starter slot 11 is not queued.
void CrateFallWithSpeed(ObjectInstanceContextType2* x, const u32* record) {
  x->speed = __builtin_bit_cast(f32, record[1]);
  SetCurrent(x, kCrateFalling);
}

void CrateUpdate(ObjectInstanceContextType2* x, TimeClock* clock) {
  // The current field works as a request box. A new request moves to the previous field, which
  // selects the work below and stays there until another arrives. So one falling request runs
  // FallStep on every update until the landing requests resting, and the update after that finds
  // resting and does nothing.
  const u32 current = CrateCurrentState(x);
  if (current != kCrateHandled) {
    SetPrevious(x, current);
    SetCurrent(x, kCrateHandled);
  }
  const u32 previous = CratePreviousState(x);
  if (previous == kCrateFalling) {
    const s32 in_air = FallStep(x, clock);
    InstanceContext* c = Owner(x);
    c->flags = (c->flags & ~kOwnerInAir) | (in_air != 0 ? kOwnerInAir : 0u);
    if (in_air != 0) return;
    QueueStarterSlot(&x->common.base, 12, nullptr);
    SetCurrent(x, kCrateResting);
  } else if (previous == kCrateNew && GroundCheck(x)) {
    SetCurrent(x, kCrateResting);
  }
}

s32 CrateImpact(ObjectInstanceContextType2* x, InstanceContext* other, s32, const Vector4* v) {
  ObjectInstanceContextBase* b = &x->common.base;
  // Read before the hit is handled.
  const bool was_broken = (x->state & kCrateBroken) != 0;
  const f32 q = gm::LengthSquared3(v);
  // The tests use squared lengths, so 25 stands for a length of 5 and the 5 below for about 2.24.
  // An unbreakable crate still queues slot 2 but does not get the broken bit.
  if (q > 25.0f) {
    QueueStarterSlot(b, 2, other);
    if ((b->holder->instance_flags & kInstanceUnbreakable) == 0) x->state |= kCrateBroken;
    return 0;
  }
  u32 slot = 3;
  if (q > 5.0f) {
    // The vertical part of the unit vector; past 0.707 either way the hit lies within about 45
    // degrees of vertical. For example (0, -3, 0) has q = 9 and ny = -1, giving slot 5; (3, 0, 0)
    // has ny = 0 and keeps slot 3.
    const f32 ny = v->y * RSQRT_n32(v, gm::kNormaliseEps);
    if (ny < -kDiagonal) {
      slot = 5;
    } else if (ny > kDiagonal) {
      slot = 4;
    }
  }
  QueueStarterSlot(b, slot, other);
  return was_broken ? 0 : 1;
}

// Queues the same starter slot as CrateStartFalling but leaves the state alone, so the crate does
// not begin to fall.
void CrateNotice(ObjectInstanceContextType2* x) { QueueStarterSlot(&x->common.base, 11, nullptr); }

namespace {
// Operation 15 is the crate's notice; the fall with a speed has no slot (called by name).
const ClassTableSlot kCrateSlots[] = {QR_AGENT_SLOTS(
    CrateStart, DestroyObjectContext, AgentAnswersOne, CrateStartFalling, CrateImpact,
    CommonObjectDamage, AgentCanChangeChunkDefault, AgentGetPointDefault, AgentAnswersZero,
    AgentLookPositionDefault, CrateNotice, AgentNoticeOfTwo, CommonObjectEvent, CrateUpdate)};
}  // namespace
// Uses the same table value that InitBalancedCrateContext writes into each context, which is how
// calls through the table reach these functions.
QR_CLASS_TABLE(ObjectInstanceContextType2, qr::guest::kObjectInstanceContextType2Methods,
               kCrateSlots);

QR_RETAIL_PORT(0x001405D8, CrateStartFalling);
