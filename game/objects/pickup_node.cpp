/*
 * Drives a pickup through the modes packed in its state word. Script events reach
 * PickupHandleMessage, which stores the focus and asks SetPickupMode for a mode; that function can
 * refuse, and does the work of entering the mode. On each update with a running clock,
 * PickupUpdate measures how far the owner is past its activity range, then removes it, skips it or
 * lets RunModeStep move it. The steps share the velocity, the optional physics body and the placed
 * position, called home here, from which spinning, aiming and the drift limit are measured.
 */
#include "game/objects/pickup_node.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/placement_store.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/instances/title_object_nodes.h"
#include "game/objects/title_nodes.h"
#include "game/objects/title_slots.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/body_table.h"
#include "game/script/script_events.h"
#include "game/world/collision_information.h"

namespace {

constexpr f32 kMagnetWait = 0.1f;
constexpr f32 kFlightWait = 0.7f;
constexpr f32 kKick = 13.0f;
// Compared with a squared distance, so no square root is needed: 0.25 is half a unit, and
// kDriftSquared's 1600 is 40 units.
constexpr f32 kCollectSquared = 0.25f;
constexpr f32 kDriftSquared = 1600.0f;
constexpr u32 kRemoveExcess = 2500;
constexpr u32 kBodyKind = 1;
constexpr u32 kCharacterClassBit = 1u << 12;  // the context has a node of class 12
constexpr u32 kContextTouchable = 0x10;       // context flag: pickups answer script events
constexpr u32 kDistanceMask = 0x00FFFFFFu;

InstanceContext* Owner(InstanceNodeType1* n) { return n->prototype.base.owner; }
GameNode* Base(InstanceNodeType1* n) { return &n->prototype.base; }
u32 Mode(const InstanceNodeType1* n) { return NodeMode(n->state); }
void Record(InstanceNodeType1* n, u32 mode, u32 previous) {
  n->state = WithModes(n->state, mode, previous);
}
PickupParams* Params(const InstanceNodeType1* n) { return PickupSlotParams(NodeSlot(n->state)); }
Vector4 DefaultOrigin() { return *GuestPointer<const Vector4>(qr::guest::kDefaultBbox); }

// Goes through the node's class table instead of calling PickupStartMotion, so the entry installed
// for the node's own class runs.
void StartMotion(InstanceNodeType1* n) {
  CallClassTableAt(n, GameNode::kTableWord, title_node_slot::kStartMotion);
}
void DestroyEmittersThroughTable(InstanceNodeType1* n) {
  CallClassTableAt(n, GameNode::kTableWord, title_node_slot::kDestroyEmitters);
}

// Can be called repeatedly: without a body only the null pointer and the cleared flag are written
// again. Pointer and flag change together because other code here tests the pointer while the
// prototype carries the flag.
void RemoveBody(InstanceNodeType1* n) {
  if (n->body != nullptr) RemoveBodyFromTable(GamePhysicsWorld(), n->body);
  n->body = nullptr;
  n->prototype.flags &= ~kPrototypeHasBody;
}

// Removal: the node's removal, then mode 0 with the previous mode the one before.
void RemovePickup(InstanceNodeType1* n) {
  RemoveTitleNode(&n->prototype);
  Record(n, kPickupGone, Mode(n));
}

// Back to idling unless the hold bit keeps the mode.
void FallBackToIdle(InstanceNodeType1* n) {
  // The allowance drops to 0 even when the hold bit keeps the mode, so a held pickup is again
  // subject to the distance test in ActivityExcess.
  n->prototype.base.activity_allowance = 0;
  if ((n->state & kPickupHold) == 0) Record(n, kPickupIdle, Mode(n));
}


// Whether the player's ride (its second character or vehicle) is set.
bool PlayerRides() {
  PlayableCharacterContext* character = CharacterOf(PlayerContext());
  return character != nullptr && character->vehicle != 0;
}

// Adds a push of 13 units a second at right angles to the matrix's third axis in the horizontal
// plane, with a random sign. With that axis at (0, 0, 1), x changes by +13 or -13 and z stays; the
// vertical speed is untouched.
void SidewaysKick(InstanceNodeType1* n) {
  ObjectPlace* place = Owner(n)->place;
  RotateAndTranslate(place);
  const f32 fx = place->matrix.m[8], fz = place->matrix.m[10];
  if ((GetRand() & 1) == 0) {
    n->velocity.x += kKick * fz;
    n->velocity.z += kKick * -fx;
  } else {
    n->velocity.x += kKick * -fz;
    n->velocity.z += kKick * fx;
  }
}

// Mode 8 with a focus: toward the focus from home at the slot's flight speed.
void AimAtFocus(InstanceNodeType1* n, InstanceContext* focus) {
  // The direction runs from home, not from where the pickup is now. For a focus 3 units along x
  // and 4 along z from home it is (0.6, 0, 0.8), then multiplied by the slot's flight speed. A
  // slot without parameters gives speed 0, so the pickup stays still.
  const Vector4* at = PlacePosition(focus->place);
  const Vector4& home = n->prototype.placement.position;
  Vector4 v{at->x - home.x, at->y - home.y, at->z - home.z, at->w};
  const f32 k = RSQRT_n32(&v, kLengthGuard);
  v.x *= k;
  v.y *= k;
  v.z *= k;
  const PickupParams* p = Params(n);
  const f32 speed = p != nullptr ? p->flight_speed : 0.0f;
  n->velocity = Vector4{v.x * speed, v.y * speed, v.z * speed, v.w};
}

// A zero stamp means there is no earlier moment to measure from; the step is then 0 seconds and
// nothing moves, instead of jumping by the whole clock time.
f32 StepSeconds(InstanceNodeType1* n, TimeClock* clock) {
  const s32 stamp = static_cast<s32>(n->prototype.base.stamp);
  return stamp != 0 ? SecondsSince(clock, stamp) : 0.0f;
}

void MoveByVelocity(InstanceNodeType1* n, f32 dt) {
  const Vector4 step{dt * n->velocity.x, dt * n->velocity.y, dt * n->velocity.z, 0.0f};
  MoveContextBy(Owner(n), &step);
}

// Within half a unit of a focus that hands pickups on: the focus's own awake focus, when it has
// one, takes its place; a playable character collects the pickup from then on.
void HandOn(InstanceNodeType1* n, InstanceContext* focus) {
  InstanceContext* next = focus;
  auto* other = reinterpret_cast<InstanceNodePrototype*>(GetGameNode_(&focus->nodes, 1));
  if (other != nullptr && (other->flags & kAgentFocusInstance) != 0 &&
      other->focus.instance != nullptr) {
    // When the next focus is not available the pickup keeps its present one and its hand-on bit,
    // so a later magnet step can try again.
    InstanceContext* g = AwakeFocus(other);
    if (g == nullptr) return;
    next = g;
  }
  n->prototype.focus.instance = next;
  n->prototype.flags =
      (n->prototype.flags & ~(kAgentFocusInstance | kAgentFocusPosition)) | kAgentFocusInstance;
  // With the bit cleared, the next magnet step that finds the pickup within half a unit of its
  // focus collects it instead of handing it on again.
  if ((next->nodes.classes & kCharacterClassBit) != 0) n->prototype.flags &= ~kPrototypeHandOn;
}

// Pulls the pickup toward its focus. Losing the focus sends it back to idling, and coming within
// half a unit either collects it or hands it on. The caller must pass parameters that are not
// null, since the attraction is read without a test.
void MagnetStep(InstanceNodeType1* n, TimeClock* clock, const PickupParams* p) {
  InstanceContext* focus = AwakeFocus(&n->prototype);
  if (focus == nullptr) {
    if (Mode(n) != kPickupIdle) FallBackToIdle(n);
    return;
  }
  // The body's position is used while there is one, because the physics moves the body and not
  // this step.
  const Vector4 own =
      n->body != nullptr ? *DynamicBodyPosition(n->body) : *PlacePosition(Owner(n)->place);
  const Vector4* at = PlacePosition(focus->place);
  Vector4 d{at->x - own.x, at->y - own.y, at->z - own.z, 0.0f};
  const f32 s = d.x * d.x + d.y * d.y + d.z * d.z;
  // An offset of (0.3, 0, 0.3) gives 0.18 and counts as reached; (0.4, 0, 0.4) gives 0.32 and does
  // not.
  if (s < kCollectSquared) {
    if ((n->prototype.flags & kPrototypeHandOn) == 0) {
      SetPickupMode(n, clock, kPickupCollected);
      return;
    }
    // The offset was measured before the focus changed, so this frame still pulls toward the old
    // focus; the new one takes effect on the next step.
    HandOn(n, focus);
  }
  const f32 dt = StepSeconds(n, clock);
  const f32 k = RSQRT_n32(&d, kLengthGuard);
  const bool riding = PlayerRides();
  const bool unslotted = Owner(n)->slot == -1;
  // The damping is applied once a step and is not scaled by dt, so the pull's feel depends on the
  // update rate.
  const f32 damping = !riding ? 0.85f : unslotted ? 0.8f : 0.92f;
  const f32 gain = unslotted ? 5.0f : 3.0f;
  // With dt 0.02, an owner without a slot and attraction 10 this is 0.02 * 5 * 10 = 1.0, or 4.0
  // while the player rides.
  f32 scale = dt * gain * p->attraction;
  if (riding) scale *= 4.0f;
  const Vector4 f{scale * (d.x * k), scale * (d.y * k), scale * (d.z * k), 0.0f};
  n->velocity.x = damping * (n->velocity.x + f.x);
  n->velocity.y = damping * (n->velocity.y + f.y);
  n->velocity.z = damping * (n->velocity.z + f.z);
  if (n->body != nullptr) {
    // For a body the damped velocity just computed is replaced by the body's own. The pull goes in
    // as a force with a drag of 0.8 times the velocity, added to whatever force is already there,
    // and the context is not moved from here.
    n->velocity = *DynamicBodyVelocity(n->body);
    f32* force = DynamicBodyForce(n->body);
    force[0] += f.x - 0.8f * n->velocity.x;
    force[1] += f.y - 0.8f * n->velocity.y;
    force[2] += f.z - 0.8f * n->velocity.z;
    return;
  }
  MoveByVelocity(n, dt);
}

void DriftStep(InstanceNodeType1* n, TimeClock* clock) {
  const Vector4* own = PlacePosition(Owner(n)->place);
  const Vector4& home = n->prototype.placement.position;
  const f32 dx = own->x - home.x, dy = own->y - home.y, dz = own->z - home.z;
  // The limit is tested before moving and is exclusive: an offset of (24, 0, 32) gives exactly
  // 1600 and still flies on.
  if (dx * dx + dy * dy + dz * dz > kDriftSquared) {
    if (Mode(n) != kPickupGone) RemovePickup(n);
    return;
  }
  MoveByVelocity(n, StepSeconds(n, clock));
}

void SpinAndBob(InstanceNodeType1* n) {
  // Works on a copy, because the spin matrix is looked up by phase. Adding home to the copy's
  // translation keeps the bob relative to the placed position, so nothing accumulates from frame
  // to frame.
  Matrix4x4 m = *PickupSpinMatrix(n->phase_offset);
  const Vector4& home = n->prototype.placement.position;
  m.m[12] += home.x;
  m.m[13] += home.y;
  m.m[14] += home.z;
  if (SetPlaceMatrix(Owner(n)->place, &m) != 0) CreateContextRef(Owner(n));
}

// Does one frame of the current mode. Modes without a case, including gone, do nothing, and
// vanishing removes the pickup without updating its emitters first.
void RunModeStep(InstanceNodeType1* n, TimeClock* clock, const PickupParams* p) {
  ParticleSet* set = n->particle_set;
  switch (Mode(n)) {
    case kPickupEmitting:
      UpdateNodeEmitters(set, Base(n), clock);
      // Emitting lasts a single step unless the hold bit is set. The mode is read again here,
      // after the emitter update, and not taken from the switch.
      if (Mode(n) != kPickupIdle) FallBackToIdle(n);
      break;
    case kPickupIdle:
      if (p != nullptr && (p->flags & kPickupSpins) != 0) SpinAndBob(n);
      UpdateNodeEmitters(set, Base(n), clock);
      break;
    case kPickupMagnet:
      UpdateNodeEmitters(set, Base(n), clock);
      if (p != nullptr) MagnetStep(n, clock, p);
      break;
    case kPickupCollected:
      UpdateNodeEmitters(set, Base(n), clock);
      if (Mode(n) != kPickupGone) RemovePickup(n);
      break;
    case kPickupFlying:
      UpdateNodeEmitters(set, Base(n), clock);
      DriftStep(n, clock);
      break;
    case kPickupVanish:
      RemovePickup(n);
      break;
    default:
      break;
  }
}

// How far past its activity allowance (and the game's bias) the context is; 0 within it.
u32 ActivityExcess(InstanceNodeType1* n) {
  const u32 a = n->prototype.base.activity_allowance;
  // 0xFFFF stands for no limit; SetPickupMode stores it for a flight so that distance does not
  // halt the pickup.
  if (a == 0xFFFFu) return 0;
  const u32 d = Owner(n)->distance_clock & kDistanceMask;
  if (d <= a) return 0;
  const u32 bias = qr::guest::ActivityBias();
  // Compared before subtracting, since the values are unsigned and would wrap. With allowance 0,
  // distance 5000 and bias 1000 the excess is 4000; at distance 800 it is 0.
  return d - a < bias ? 0 : d - a - bias;
}

// Without a player the answer is false, so PickupUpdate removes nothing for distance.
bool InPlayersChunk(InstanceNodeType1* n) {
  InstanceContext* player = PlayerContext();
  return player != nullptr && player->chunk == Owner(n)->chunk;
}

}  // namespace

void InitPickupNodeFields(InstanceNodeType1* node) {
  // Comes after the prototype's own set-up in InitInstanceNodeType1, so this class's table is the
  // one that stays.
  node->prototype.base.table = qr::guest::kPickupNodeMethods;
  node->particle_set = nullptr;
  node->body = nullptr;
  node->phase_offset = TakePickupPhaseOffset();
  const Vector4 origin = DefaultOrigin();
  node->velocity = Vector4{origin.x, origin.y, origin.z, 1.0f};
  // Writes the whole word, so the slot is 0 and the hold bit clear until PickupSetObjectContext
  // fills in the slot.
  node->state = kPickupIdle;
  node->time_stamp = 0;
  node->words_c4[0] = node->words_c4[1] = node->words_c4[2] = 0;
}

InstanceNodeType1* InitInstanceNodeType1(void* memory, ChunkEntry* entry) {
  auto* node = static_cast<InstanceNodeType1*>(memory);
  InitInstanceNodePrototypeInChunk(&node->prototype, entry);
  InitPickupNodeFields(node);
  return node;
}

GameNode* NewPickupNode(ChunkEntry* entry) {
  void* memory = QR_ALLOCATE(sizeof(InstanceNodeType1), "NewPickupNode");
  if (memory == nullptr) return nullptr;
  return &InitInstanceNodeType1(memory, entry)->prototype.base;
}

void ReleasePickupNodeParts(InstanceNodeType1* node) {
  if (ChunkTransferUnderway()) return;
  PickupDestroyEmitters(node);
  RemoveBody(node);
}

void DestroyPickupNode(InstanceNodeType1* node, u32 flags) {
  // The table is set back to this class's before the teardown, so calls made through it during the
  // teardown find this class's entries. The emitters and body go before the prototype part, which
  // the flags are passed to.
  node->prototype.base.table = qr::guest::kPickupNodeMethods;
  ReleasePickupNodeParts(node);
  DestroyInstanceNodePrototype(&node->prototype, flags);
}

// Leaves the emitters and the body alone during a chunk transfer, so they survive the node's move
// between lists.
void PickupOnUnlisted(InstanceNodeType1* node) {
  if (ChunkTransferUnderway()) return;
  DestroyEmittersThroughTable(node);
  RemoveBody(node);
}

void PickupReleaseBody(InstanceNodeType1* node) { RemoveBody(node); }

void PickupDestroyEmitters(InstanceNodeType1* node) { DestroyNodeEmitters(&node->particle_set); }

u32 PickupAddEmitter(InstanceNodeType1* node, u32 emitter) {
  return AddNodeEmitter(&node->particle_set, emitter);
}

void PickupSetObjectContext(InstanceNodeType1* node, ObjectInstanceContextBase* context) {
  PrototypeSetObjectContext(&node->prototype, context);
  auto* holder = GuestPointer<InstancePropsHolderBase>(node->prototype.property_block);
  if (holder == nullptr) return;
  // Only the low five bits are kept, so 35 becomes slot 3. Slot 3 on a fresh node turns state 4
  // into 0xC04; the mode bits are untouched. Without a property holder the earlier slot stays.
  const u32 slot = static_cast<u32>(GetInstanceIntProp(holder, 0)) & kNodeModeMask;
  node->state = (node->state & ~(kNodeModeMask << kNodeSlotShift)) | (slot << kNodeSlotShift);
}

void PickupAttachToContext(InstanceNodeType1* node, InstanceContext* context) {
  // The placement taken here is the home that spinning, aiming and the drift limit use later, and
  // PickupRestart puts the owner back to it.
  CharacterPlacement::Take(&node->prototype.placement, context, 1);
  SetContextIfNone(Base(node), context);
}

// The context is restarted before the placement is applied, so the placed position has the last
// word. The fresh stamp makes the next step measure its time from the restart.
void PickupRestart(InstanceNodeType1* node, TimeClock* clock) {
  CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kRestartContext, Owner(node));
  CharacterPlacement::Apply(&node->prototype.placement, Owner(node));
  node->prototype.base.stamp = static_cast<u32>(clock->time);
}

// Gives the collision a fixed matrix with no rotation at home, and resets the velocity.
// PickupUnfixCollision frees that matrix.
s32 PickupFixCollision(InstanceNodeType1* node) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  FillPosition(&m, &node->prototype.placement.position);
  SetCollisionMatrix(&Owner(node)->collision, &m);
  const Vector4 origin = DefaultOrigin();
  node->velocity = Vector4{origin.x, origin.y, origin.z, 1.0f};
  return 1;
}

s32 PickupUnfixCollision(InstanceNodeType1* node) {
  CollisionInformation* info = &Owner(node)->collision;
  if (info->fixed_matrix != 0) {
    MemoryDeallocate2_(GuestPointer<void>(info->fixed_matrix));
    // Cleared after the free, so a second call finds nothing to free.
    info->fixed_matrix = 0;
  }
  return 1;
}

s32 PickupReset(InstanceNodeType1* node) {
  DestroyEmittersThroughTable(node);
  if (node->body != nullptr) RemoveBodyFromTable(GamePhysicsWorld(), node->body);
  node->body = nullptr;
  const Vector4 origin = DefaultOrigin();
  node->velocity = Vector4{origin.x, origin.y, origin.z, 1.0f};
  node->time_stamp = 0;
  node->prototype.flags &= ~kPrototypeHasBody;
  // Clears the previous mode too, but keeps the slot and the hold bit.
  node->state = WithModes(node->state, kPickupIdle, 0);
  return CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kResetAnswer);
}

u32 PickupGetSlot(InstanceNodeType1* node) { return NodeSlot(node->state); }
u32 PickupGetKind(InstanceNodeType1*) { return kPickupKind; }

void PickupSetLaunchVelocity(InstanceNodeType1* node, const Vector4* velocity, f32 strength) {
  // Stored before the early return, so a launch without a body still moves by this velocity in the
  // flying step.
  node->velocity = *velocity;
  // The strength only decides whether a body is made; its size is not used. The negated test also
  // turns away a NaN.
  if (!(strength > 0.0f) || node->body != nullptr) return;
  StartMotion(node);
  PhysicsWorld* world = GamePhysicsWorld();
  DynamicBody* body = world != nullptr ? CreateObjectBody(world, Owner(node), kBodyKind) : nullptr;
  node->body = body;
  // Without a physics world or a new body the pickup keeps just the stored velocity, and the
  // has-body flag stays clear.
  if (body == nullptr) return;
  FUN_00289e88_n32(&body->rigid, 1.0f, 1.0f, 1.0f, 1.0f);
  SetBodyLimits(body, 40.0f, 20.0f);
  SetColliderTuning1(body, 0.3f);
  FUN_00292380_n32(body, 1.0f);
  const Vector4* at = PlacePosition(Owner(node)->place);
  SetBodyCollider(body, 0.25f, 0);
  const Vector4 point{at->x, at->y + 0.5f, at->z, at->w};
  ApplyImpulseAt(body, velocity, &point);
  node->prototype.flags |= kPrototypeHasBody;
}

// Entry rules for a new mode. A refused request returns before Record, leaving the mode as it was;
// an accepted one is recorded with the old mode as the previous one.
void SetPickupMode(InstanceNodeType1* node, TimeClock* clock, u32 mode) {
  const u32 before = Mode(node);
  if (mode == before) return;
  switch (mode) {
    case kPickupGone:
      RemoveTitleNode(&node->prototype);
      break;
    case kPickupIdle:
      node->prototype.base.activity_allowance = 0;
      if ((node->state & kPickupHold) != 0) return;
      break;
    case kPickupMagnet:
      // The magnet starts only from idling and at least 0.1 seconds after the time stamp; a
      // request at 0.05 seconds is dropped, not postponed.
      if (before != kPickupIdle || SecondsSince(clock, node->time_stamp) < kMagnetWait) return;
      StartMotion(node);
      if (Owner(node)->slot != -1) SidewaysKick(node);
      break;
    case kPickupCollected:
      // With this flag cleared, PickupHandleMessage ignores later script events, so the pickup
      // cannot be collected twice through them.
      Owner(node)->flags &= ~kContextTouchable;
      // Recorded before the list runs, so its commands see the collected mode. The list may itself
      // remove the pickup, hence the test before RemovePickup.
      Record(node, kPickupCollected, before);
      RunModeList(PickupModeList(NodeSlot(node->state), kPickupCollected), Base(node));
      if (Mode(node) != kPickupGone) RemovePickup(node);
      return;
    case kPickupFlying: {
      if (SecondsSince(clock, node->time_stamp) < kFlightWait) return;
      StartMotion(node);
      node->prototype.base.activity_allowance = 0xFFFFu;
      InstanceContext* focus = AwakeFocus(&node->prototype);
      if (focus == nullptr) {
        // Without a focus the stored velocity is kept, and the pickup ends up flying with the mode
        // left by this call as its previous one. Coming from idling the call returns at once and
        // the allowance stays 0xFFFF; from any other mode it sets the allowance to 0.
        SetPickupMode(node, clock, kPickupIdle);
        Record(node, kPickupFlying, NodeMode(node->state));
        return;
      }
      AimAtFocus(node, focus);
      break;
    }
    default:
      break;
  }
  Record(node, mode, before);
}

void PickupHandleMessage(InstanceNodeType1* node, ReferenceRecord** holder) {
  auto* event = static_cast<EventCaller*>(HolderTarget(holder));
  InstanceContext* owner = Owner(node);
  if (event != nullptr && event->class_code == kScriptEventCode && owner != nullptr &&
      (owner->flags & kContextTouchable) != 0) {
    auto* script = reinterpret_cast<ScriptEventCaller*>(event);
    const s32 mode = PickupModeOfStarter(script->starter);
    if (mode >= 0) {
      // The focus is set before the mode changes because a flight aims at it on entry. It stays
      // set even when SetPickupMode refuses the mode. A null instance clears both focus flags.
      node->prototype.focus.instance = script->other;
      node->prototype.flags =
          (node->prototype.flags & ~(kAgentFocusInstance | kAgentFocusPosition)) |
          (script->other != nullptr ? kAgentFocusInstance : 0u);
      SetPickupMode(node, GetContextClock(owner), static_cast<u32>(mode));
    }
  }
  // Reached on every path, so the event is released whether or not it was understood.
  ReleaseEventCaller(holder);
}

s32 PickupUpdate(InstanceNodeType1* node, TimeClock* clock) {
  if ((clock->flags & kClockRunning) == 0) return UpdateNode(Base(node), clock);
  const u32 excess = ActivityExcess(node);
  // Only an owner with a slot, in the player's own chunk and more than 2500 past its range, is
  // deactivated. The mode bits become 0 while the previous mode is kept, unlike in RemovePickup.
  if (excess > kRemoveExcess && Owner(node)->slot != -1 && InPlayersChunk(node)) {
    CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kRemovalHook);
    CallDeactivate(Owner(node));
    node->state &= ~kNodeModeMask;
    return UpdateNode(Base(node), clock);
  }
  const u32 mode = Mode(node);
  // An excess at or above the limit freezes the pickup: its mode step is skipped, but the base
  // update still runs.
  if (excess < qr::guest::ActivityLimit() && mode >= kPickupEmitting && mode <= kPickupVanish) {
    RunModeStep(node, clock, Params(node));
  }
  return UpdateNode(Base(node), clock);
}

namespace {
// The same number HandOn passes to GetGameNode_ when it looks for a focus's own node.
u32 PickupNodeClass(InstanceNodeType1*) { return 1; }
// Drops the slot's third argument, which PickupRestart has no use for.
void PickupRestartOperation(InstanceNodeType1* node, TimeClock* clock, s32) {
  PickupRestart(node, clock);
}
void PickupStartMotion(InstanceNodeType1* node) { PrototypeStartMotion(&node->prototype); }
void PickupRemovalHook(InstanceNodeType1* node) { PrototypeRemovalHook(&node->prototype); }
void PickupRestartContext(InstanceNodeType1* node, InstanceContext* c) {
  PrototypeRestartContext(&node->prototype, c);
}
s32 PickupResetAnswer(InstanceNodeType1* node) { return PrototypeResetAnswer(&node->prototype); }
// Binds the operations to their table slots, including kStartMotion, kRestartContext and
// kDestroyEmitters, which the functions above call through the table.
const ClassTableSlot kPickupNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &PickupHandleMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyPickupNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &PickupAttachToContext),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &PickupNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &PickupRestartOperation),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &PickupUpdate),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &PickupOnUnlisted),
    QR_SLOT_METHOD(title_node_slot::kRemovalHook, 0, &PickupRemovalHook),
    QR_SLOT_METHOD(title_node_slot::kSetObjectContext, 0, &PickupSetObjectContext),
    QR_SLOT_METHOD(title_node_slot::kRestartContext, 0, &PickupRestartContext),
    QR_SLOT_METHOD(title_node_slot::kStartMotion, 0, &PickupStartMotion),
    QR_SLOT_METHOD(title_node_slot::kResetAnswer, 0, &PickupResetAnswer),
    QR_SLOT_METHOD(title_node_slot::kDestroyEmitters, 0, &PickupDestroyEmitters),
    QR_SLOT_METHOD(title_node_slot::kGetSlot, 0, &PickupGetSlot),
    QR_SLOT_METHOD(title_node_slot::kSetLaunchVelocity, 0, &PickupSetLaunchVelocity),
    QR_SLOT_METHOD(title_node_slot::kGetKind, 0, &PickupGetKind),
};
}  // namespace
QR_CLASS_TABLE(PickupNode, qr::guest::kPickupNodeMethods, kPickupNodeSlots);
