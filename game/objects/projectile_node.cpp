/*
 * Drives a projectile by a mode kept in its state word: launch, flight, a hit or spent mode,
 * dying, gone. SetProjectileMode serves requests from scripts and other callers, while
 * ProjectileUpdate advances the mode with the clock and runs FlightStep during flight. FlightStep
 * steers or drops the projectile, casts a ray along its step and passes a hit instance to
 * HitInstance, which bounces it or enters a hit mode that a later update turns into dying. The
 * slot bits of the same word select parameters and command lists, so the slot and any given
 * velocity must be set before the launch.
 */
#include "game/objects/projectile_node.h"

#include "game/agents/steering.h"
#include "game/character/character_aim.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/frames.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/title_object_nodes.h"
#include "game/instances/reference.h"
#include "game/objects/title_nodes.h"
#include "game/objects/title_slots.h"
#include "game/objects/object_contexts.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/body_table.h"
#include "game/script/script_events.h"
#include "game/world/chunk_link.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"
#include "game/platform/ports.h"

namespace {

// Counted from the launch; a bounce does not restart it.
constexpr f32 kFlightSeconds = 2.2f;
constexpr f32 kDyingSeconds = 0.5f;
constexpr f32 kDeflectionGap = 0.3f;
constexpr f32 kAimHeight = 0.6f;
constexpr f32 kShortestAim = 1e-4f;
constexpr u32 kRayOption = 64;
constexpr u32 kRayMask = 0x27B000u;
// Differs from kRayMask in one bit, 0x1000; used for projectiles that take their aim from the
// holder.
constexpr u32 kNarrowRayMask = 0x27A000u;
constexpr u32 kHitEventClasses = 2;            // the hit instance's node of class 1
constexpr u32 kContextDeflects = 1u << 12;     // creation helper's event-enable bit
constexpr u32 kContextDyingClears = 0x410u;    // context flags cleared when dying starts
// Angles here count 65536 to a full turn, so 16384 is 90 degrees.
constexpr s32 kQuarterTurn = 16384;
constexpr u32 kNoHitMessage = 0xFFFFu;

InstanceContext* Owner(InstanceNodeType8* n) { return n->prototype.base.owner; }
GameNode* Base(InstanceNodeType8* n) { return &n->prototype.base; }
u32 Mode(const InstanceNodeType8* n) { return NodeMode(n->state); }
void Record(InstanceNodeType8* n, u32 mode, u32 previous) {
  n->state = WithModes(n->state, mode, previous);
}
ProjectileParams* Params(const InstanceNodeType8* n) {
  return ProjectileSlotParams(NodeSlot(n->state));
}
// The list is chosen by `mode`, not by the node's current mode: Deflect runs the deflect list
// while the node may still be in flight.
void RunList(InstanceNodeType8* n, u32 mode) {
  RunModeList(ProjectileModeList(NodeSlot(n->state), mode), Base(n));
}
void DestroyEmittersThroughTable(InstanceNodeType8* n) {
  CallClassTableAt(n, GameNode::kTableWord, title_node_slot::kDestroyEmitters);
}
bool HasClass(const InstanceContext* c, u32 node_class) {
  // One bit per class number: class 12 is tested with 0x1000.
  return (c->nodes.classes & (1u << node_class)) != 0;
}

// Enters `mode` from the current one (unless already in it) and runs its command list.
void EnterAndRun(InstanceNodeType8* n, u32 mode) {
  // Leaves out the entry steps of SetProjectileMode, so it suits only modes without one, such as
  // the hit modes and spent. The old mode is read before Record replaces it.
  if (Mode(n) != mode) Record(n, mode, Mode(n));
  RunList(n, mode);
}

// Does not record the mode; the caller does that. The new time stamp replaces the launch time, so
// kDyingSeconds is measured from here.
void StartDying(InstanceNodeType8* n, TimeClock* clock) {
  n->time_stamp = clock->time;
  if (Owner(n) != nullptr) Owner(n)->flags &= ~kContextDyingClears;
  DestroyEmittersThroughTable(n);
}

// Bounces off `o` from the point `q`: a new direction away from o's box centre, turned and moved
// along it for this frame; homing ends.
void Deflect(InstanceNodeType8* n, TimeClock* clock, InstanceContext* o, const Vector4* q) {
  // Whatever the factor's name says, the product is in seconds, the unit of last_deflection and
  // kDeflectionGap.
  const f32 now = static_cast<f32>(clock->time) * qr::guest::TimeToTicks();
  // After a bounce at 10.0 s a contact at 10.2 s is ignored, and one at 10.4 s bounces again.
  if (now - n->last_deflection <= kDeflectionGap) return;
  n->last_deflection = now;
  RunList(n, kProjectileDeflect);
  InstanceContext* c = Owner(n);
  RotateAndTranslate(c->place);
  const auto* box = reinterpret_cast<const Vector4*>(o->collision.world_box);
  // Corner plus half the extent: a box from 2 to 6 on one axis has its centre at 2 + 4 * 0.5 = 4.
  const Vector4 centre{box[0].x + (box[1].x - box[0].x) * 0.5f,
                       box[0].y + (box[1].y - box[0].y) * 0.5f,
                       box[0].z + (box[1].z - box[0].z) * 0.5f, 1.0f};
  // Three separate calls give each axis its own factor on top of 0.25, so the bounce direction
  // need not be the straight line out of the centre. With rx = 0.5 the x offset is scaled by 0.75.
  const f32 rx = FUN_0018c910(0.75f);
  const f32 ry = FUN_0018c910(0.75f);
  const f32 rz = FUN_0018c910(0.75f);
  Vector4 normal{(q->x - centre.x) * (0.25f + rx), (q->y - centre.y) * (0.25f + ry),
                 (q->z - centre.z) * (0.25f + rz), 0.0f};
  // k is the reciprocal of the length, which makes the normal a unit vector before the velocity is
  // changed with it.
  const f32 k = RSQRT_n32(&normal, kLengthGuard);
  normal.x *= k;
  normal.y *= k;
  normal.z *= k;
  FUN_0018e0b0(&n->velocity, &normal, 0);
  // Only this copy is normalised, for the facing and the step below; n->velocity keeps its own
  // length.
  Vector4 u = n->velocity;
  const f32 ku = RSQRT_n32(&u, kLengthGuard);
  u = Vector4{u.x * ku, u.y * ku, u.z * ku, u.w};
  Vector4 a{}, b{};
  // a and b are filled from u, and the three make the matrix whose rotation turns the projectile
  // to its new direction.
  FUN_00188160(&u, &a, &b);
  Matrix4x4 m;
  FUN_0018d3f0(&m, &a, &b, &u);
  Vector4 rotation;
  GetRotationVec_(&rotation, &m);
  TurnContextTo(c, &rotation);
  // Distance for this frame: speed 30 over a 0.02 s frame gives 0.6 units along u.
  const f32 s = n->speed * FrameSeconds(clock);
  const Vector4 step{s * u.x, s * u.y, s * u.z, 0.0f};
  MoveContextBy(c, &step);
  // With the bit left on, the next flight step would steer back to the target and overwrite the
  // bounced velocity.
  n->state &= ~kProjectileHomingOn;
}

// The holder of the projectile's context (its attachment parent when it has one).
InstanceContext* Holder(InstanceContext* c) {
  // Follows one attachment level only, and gives null when there is no partner.
  auto* holder = GuestPointer<InstanceContext>(c->collision.skip_partner);
  if (holder != nullptr && holder->attachment_parent != nullptr) holder = holder->attachment_parent;
  return holder;
}

// Faces the projectile where the character aims (or as the holder faces); the ride's motion joins
// the velocity.
void AimCharacter(InstanceNodeType8* n, InstanceContext* holder,
                  PlayableCharacterContext* character) {
  InstanceContext* c = Owner(n);
  if (character->vehicle != 0) {
    Vector4 motion{};
    RideMotion(character->vehicle, &motion);
    // n->speed is not touched, so a later homing step, which rebuilds the velocity from the speed,
    // drops the ride's motion again.
    n->velocity.x += motion.x;
    n->velocity.y += motion.y;
    n->velocity.z += motion.z;
  }
  Vector4 aim{};
  // Zero means there is no aim point; the holder's rotation is then taken over.
  if (GetPartAimPoint(character, &aim) == 0) {
    TurnContextTo(c, PlaceRotation(holder->place));
    const u32 state = CharacterMotionState(character);
    // In these three motion states the facing just copied from the holder is pitched by a further
    // quarter turn.
    if (state == 12 || state == 13 || state == 14) {
      const s32 angle = kQuarterTurn;
      Vector4 about_x;
      RotationFromPitch(&about_x, &angle);
      Vector4* q = PlaceRotation(c->place);
      Vector4 turned;
      RotateVecByVec(&turned, q, &about_x);
      *q = turned;
      // The rotation was written in place, so it is marked as the newer form and the matrix no
      // longer is; otherwise the old matrix could still count as current.
      c->place->flags = (c->place->flags | kPlaceRotationNewer) & ~kPlaceMatrixNewer;
      CreateContextRef(c);
    }
    return;
  }
  const Vector4* at = PlacePosition(c->place);
  Vector4 d{aim.x - at->x, aim.y - at->y, aim.z - at->z, 0.0f};
  // A squared distance of 1e-4 means 0.01 units: so close to the aim point no usable direction is
  // left, and the facing stays.
  if (d.x * d.x + d.y * d.y + d.z * d.z <= kShortestAim) return;
  const f32 k = RSQRT_n32(&d, kLengthGuard);
  d = Vector4{d.x * k, d.y * k, d.z * k, 0.0f};
  Matrix4x4 m;
  FUN_001861d0(&m, &d);
  Vector4 rotation;
  GetRotationVec_(&rotation, &m);
  TurnContextTo(c, &rotation);
}

// Chooses the homing target in order: the object held by the character's part, then the current
// target of the holder's class 1 node. The homing bit ends up following whether one was found.
void AimFromHolder(InstanceNodeType8* n) {
  InstanceContext* holder = Holder(Owner(n));
  PointHolderAt(reinterpret_cast<ReferenceRecord**>(&qr::guest::ShooterReference()), holder);
  PlayableCharacterContext* character = CharacterOf(holder);
  InstanceContext* held = nullptr;
  if (character != nullptr) {
    AimCharacter(n, holder, character);
    held = GetPartHeldObject(character);
  }
  // Done with null as well, so a target from an earlier launch does not survive.
  PointHolderAt(&n->target, held);
  if (HolderTarget(&n->target) == nullptr && holder != nullptr) {
    auto* node = reinterpret_cast<InstanceNodePrototype*>(GetGameNode_(&holder->nodes, 1));
    if (node != nullptr) {
      InstanceContext* target = PrototypeCurrentTarget(node);
      // A dormant target is not just passed over but also cleared on the holder's node.
      if (target != nullptr && (target->flags & kContextDormant) != 0) {
        ClearPrototypeCurrentTarget(node);
        target = nullptr;
      }
      PointHolderAt(&n->target, target);
    }
  }
  if (HolderTarget(&n->target) != nullptr) {
    // The bit alone does not start homing: FlightStep also wants kProjectileHoming in the
    // parameters.
    n->state |= kProjectileHomingOn;
  } else {
    n->state &= ~kProjectileHomingOn;
  }
}

void Launch(InstanceNodeType8* n, TimeClock* clock, const ProjectileParams* p) {
  // A velocity given beforehand keeps both its direction and its speed. The bit is not cleared
  // here, so it holds for a later launch of the same node too.
  if ((n->state & kProjectileVelocityGiven) == 0) {
    // Without parameters and without a given velocity the speed is 0: the projectile stays where
    // it is until its flight time is over.
    n->speed = p != nullptr ? p->launch_speed : 0.0f;
    RotateAndTranslate(Owner(n)->place);
    // Elements 8 to 10 of the matrix are the forward axis.
    const f32* f = &Owner(n)->place->matrix.m[8];
    n->velocity = Vector4{f[0] * n->speed, f[1] * n->speed, f[2] * n->speed, f[3]};
  }
  n->last_deflection = 0.0f;
  // Replaces the mode bits only. SetProjectileMode reads the mode again afterwards, so a launch
  // request ends by running the flight list.
  n->state = (n->state & ~kNodeModeMask) | kProjectileFlight;
  n->time_stamp = clock->time;
  if (p != nullptr && (p->flags & kProjectileAimFromHolder) != 0) AimFromHolder(n);
}

// Tells the hit instance (when the projectile has a hit message), bounces off it when it deflects
// projectiles, else ends the flight by its node classes.
void HitInstance(InstanceNodeType8* n, TimeClock* clock, InstanceContext* h,
                 const Vector4* origin) {
  // hit_message is signed; the cast turns its -1 into 0xFFFF, the value compared with.
  if (static_cast<u16>(n->hit_message) != kNoHitMessage) {
    TriggerEventCaller* event =
        NewTriggerEvent(static_cast<u16>(n->hit_message), Owner(n), kHitEventClasses);
    // If no event could be made, the message is dropped but the hit still takes effect.
    if (event != nullptr) PostEvent(&event->head, h);
  }
  if ((n->state & kProjectileNoDeflect) == 0) {
    ObjectInstanceContextBase* main = MainObjectContext(h);
    if (main != nullptr && main->helper != nullptr &&
        (main->helper->events & kContextDeflects) != 0) {
      // Inside the deflection gap Deflect does nothing, yet the class tests below are skipped all
      // the same, so the flight just goes on.
      Deflect(n, clock, h, origin);
      return;
    }
  }
  // The order decides when an instance has several nodes: one with classes 12 and 15 counts as
  // class 15. With none of the classes listed here the mode stays flight and the projectile
  // carries on.
  if (HasClass(h, 15)) {
    EnterAndRun(n, kProjectileHitClass15);
  } else if (HasClass(h, 13)) {
    EnterAndRun(n, kProjectileHitClass13);
  } else if (HasClass(h, 16) || HasClass(h, 18) || HasClass(h, 21)) {
    SetProjectileMode(n, clock, kProjectileHitClass16);
  } else if (HasClass(h, 12)) {
    SetProjectileMode(n, clock, kProjectileHitCharacter);
  }
}

// Homing toward a live target (no gravity while homing is on, target or not): steers toward the
// target's aim point and flies along the new forward axis, until a limited homing time has run out.
void Home(InstanceNodeType8* n, f32 t, const ProjectileParams* p, const f32* forward) {
  auto* target = static_cast<InstanceContext*>(HolderTarget(&n->target));
  if (target == nullptr) {
    // No gravity is applied in this step either; from the next one FlightStep can take its gravity
    // branch.
    n->state &= ~kProjectileHomingOn;
    return;
  }
  // The homing bit stays on, so after the limit the projectile keeps its last velocity, with no
  // steering and no gravity.
  if ((p->flags & kProjectileHomingLimit) != 0 && t >= p->homing_time) return;
  const Vector4* at = PlacePosition(target->place);
  // With the default aim height of 0.6, a target standing at y = 2.0 is aimed at 2.6.
  const Vector4 aim{at->x, at->y + n->aim_height, at->z, at->w};
  SteerToward(Owner(n), &aim, p->homing_factor * p->homing_turn_scale, p->homing_factor);
  // `forward` was copied before SteerToward ran, so a turn made now reaches the velocity one step
  // later.
  n->velocity =
      Vector4{forward[0] * n->speed, forward[1] * n->speed, forward[2] * n->speed, forward[3]};
}

// One frame of flight. The velocity is settled first, then the ray is cast from the old position,
// then the projectile moves, and only then is a hit handled.
void FlightStep(InstanceNodeType8* n, TimeClock* clock) {
  const ProjectileParams* p = Params(n);
  const f32 t = SecondsSince(clock, n->time_stamp);
  if (t > kFlightSeconds) {
    EnterAndRun(n, kProjectileSpent);
    return;
  }
  const f32 dt = FrameSeconds(clock);
  InstanceContext* c = Owner(n);
  // A copy, because the move below changes the position while the ray and the bounce still need
  // the starting point.
  const Vector4 origin = *PlacePosition(c->place);
  RotateAndTranslate(c->place);
  f32 forward[4];
  for (u32 i = 0; i < 4; ++i) forward[i] = c->place->matrix.m[8 + i];
  // Homing and gravity exclude each other within a step.
  if (p != nullptr && (p->flags & kProjectileHoming) != 0 &&
      (n->state & kProjectileHomingOn) != 0) {
    Home(n, t, p, forward);
  } else if (p != nullptr && (p->flags & kProjectileGravity) != 0) {
    // With gravity 10 and a 0.02 s frame the upward velocity falls by 0.2 units a second.
    n->velocity.y -= dt * p->gravity;
  }
  Vector4 step{dt * n->velocity.x, dt * n->velocity.y, dt * n->velocity.z, 0.0f};
  u32 results[kInstanceQueryRoom];
  PlacementQuery query;
  InitInstanceQuery(&query, results);
  // Without this the ray, which starts at the projectile's own position, could report the
  // projectile itself.
  SkipInQuery(&query, c);
  const u32 mask =
      p != nullptr && (p->flags & kProjectileAimFromHolder) != 0 ? kNarrowRayMask : kRayMask;
  // The ray covers the whole step, so something thin that lies between two frame positions is
  // still found.
  const s32 hit = LineOfSight(c->chunk, &origin, &step, kRayOption, &query, mask);
  MoveContextBy(c, &step);
  if (hit == 0) return;
  // A hit without an instance, so there is nobody to tell and nothing to bounce off: the flight is
  // over.
  if (query.count == 0 || query.hit == nullptr) {
    EnterAndRun(n, kProjectileSpent);
    return;
  }
  HitInstance(n, clock, query.hit, &origin);
}

}  // namespace

void InitProjectileNodeFields(InstanceNodeType8* node) {
  // Written after the prototype's initialiser has run, so the projectile's class table is the one
  // that stays.
  node->prototype.base.table = qr::guest::kProjectileNodeMethods;
  node->aim_height = kAimHeight;
  node->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  for (u32& w : node->words_b0) w = 0;
  node->target = nullptr;
  node->owner = nullptr;
  node->time_stamp = 0;
  node->particle_set = nullptr;
  node->speed = 0.0f;
  node->last_deflection = 0.0f;
  node->hit_message = -1;
  node->unused_c6 = 0;
  node->reserved = 0;
  node->words_e8[0] = node->words_e8[1] = 0;
  // Mode 0, slot 0 and no kProjectile* bits. A launch request on a fresh node is therefore a real
  // change of mode.
  node->state = 0;
}

InstanceNodeType8* InitInstanceNodeType8(void* memory) {
  auto* node = static_cast<InstanceNodeType8*>(memory);
  InitInstanceNodePrototype(&node->prototype);
  InitProjectileNodeFields(node);
  return node;
}

GameNode* NewProjectileNode() {
  void* memory = QR_ALLOCATE(sizeof(InstanceNodeType8), "NewProjectileNode");
  if (memory == nullptr) return nullptr;
  return &InitInstanceNodeType8(memory)->prototype.base;
}

void ReleaseProjectileNodeParts(InstanceNodeType8* node) {
  node->prototype.base.table = qr::guest::kProjectileNodeMethods;
  if (!ChunkTransferUnderway()) ProjectileDestroyEmitters(node);
  RemoveReference(&node->owner);
  node->owner = nullptr;
  RemoveReference(&node->target);
  node->target = nullptr;
}

void DestroyProjectileNode(InstanceNodeType8* node, u32 flags) {
  ReleaseProjectileNodeParts(node);
  // Comes last: the references and emitters are reached through the node, which must still be
  // intact for them.
  DestroyInstanceNodePrototype(&node->prototype, flags);
}

void ProjectileOnUnlisted(InstanceNodeType8* node) {
  if (!ChunkTransferUnderway()) DestroyEmittersThroughTable(node);
}

void ProjectileRestart(InstanceNodeType8* node, TimeClock* clock) {
  DestroyEmittersThroughTable(node);
  // This is the prototype's stamp, not time_stamp; the mode and the flight time are left alone.
  node->prototype.base.stamp = static_cast<u32>(clock->time);
}

void ProjectileDestroyEmitters(InstanceNodeType8* node) {
  DestroyNodeEmitters(&node->particle_set);
}
u32 ProjectileAddEmitter(InstanceNodeType8* node, u32 emitter) {
  return AddNodeEmitter(&node->particle_set, emitter);
}

// Takes the slot from integer property 0, cut to five bits: 35 gives slot 3. Without a property
// block the slot stays as it was. Only the slot bits change, not the mode or the flags.
void ProjectileSetObjectContext(InstanceNodeType8* node, ObjectInstanceContextBase* context) {
  PrototypeSetObjectContext(&node->prototype, context);
  auto* holder = GuestPointer<InstancePropsHolderBase>(node->prototype.property_block);
  if (holder == nullptr) return;
  const u32 slot = static_cast<u32>(GetInstanceIntProp(holder, 0)) & kNodeModeMask;
  node->state = (node->state & ~(kNodeModeMask << kNodeSlotShift)) | (slot << kNodeSlotShift);
}

void ProjectileAttachToContext(InstanceNodeType8* node, InstanceContext* context) {
  SetContextIfNone(Base(node), context);
}

// Takes effect if called before the launch, which otherwise works out its own speed and velocity.
// A velocity of (3, 4, 0) gives speed 5.
void ProjectileSetLaunchVelocity(InstanceNodeType8* node, const Vector4* velocity, f32) {
  node->velocity = *velocity;
  node->state |= kProjectileVelocityGiven;
  const f32 squares =
      velocity->x * velocity->x + velocity->y * velocity->y + velocity->z * velocity->z;
  node->speed = gm::Sqrt(squares);
}

s32 ProjectileTransformVelocity(InstanceNodeType8* node, InstanceContext* object) {
  TransformVectorThroughLink(reinterpret_cast<LinkView*>(object), &node->velocity, 0);
  return 1;
}

// Bounces off the focus instance with the projectile's own position as the bounce point. Without
// an awake focus nothing happens.
void ProjectileDeflectTowardFocus(InstanceNodeType8* node, TimeClock* clock) {
  InstanceContext* focus = AwakeFocus(&node->prototype);
  if (focus == nullptr) return;
  const Vector4 at = *PlacePosition(Owner(node)->place);
  Deflect(node, clock, focus, &at);
}

u32 ProjectileGetSlot(InstanceNodeType8* node) { return NodeSlot(node->state); }
u32 ProjectileGetKind(InstanceNodeType8*) { return kProjectileKind; }

void SetProjectileMode(InstanceNodeType8* node, TimeClock* clock, u32 mode) {
  const ProjectileParams* p = Params(node);
  const u32 before = Mode(node);
  if (mode != before) {
    // Recorded before the entry step, since launch and deflect replace the mode themselves;
    // recording afterwards would undo their change to flight.
    Record(node, mode, before);
    switch (mode) {
      case kProjectileGone:
        RemoveTitleNode(&node->prototype);
        // Returns at once, so the node is not used after its removal and no list is run.
        return;
      case kProjectileLaunch:
        Launch(node, clock, p);
        break;
      case kProjectileDying:
        StartDying(node, clock);
        break;
      case kProjectileDeflect:
        ProjectileDeflectTowardFocus(node, clock);
        // Back to flight even if no bounce took place. time_stamp is unchanged, so the 2.2 s go on
        // counting from the launch.
        node->state = (node->state & ~kNodeModeMask) | kProjectileFlight;
        break;
      default:
        break;
    }
  }
  // The mode is read again because an entry step may have moved it on: a request for 2 runs the
  // list of mode 3.
  RunList(node, Mode(node));
}

void FUN_0010a6e8(GameNode* node, TimeClock* clock, u32 mode) {
  // The node's type is not known here, so its class table is asked before the cast; nodes of other
  // kinds are left alone.
  const u32 kind = CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kGetKind);
  if (kind == kProjectileKind)
    SetProjectileMode(reinterpret_cast<InstanceNodeType8*>(node), clock, mode);
  if (kind == kPickupKind) SetPickupMode(reinterpret_cast<InstanceNodeType1*>(node), clock, mode);
}
QR_RETAIL_PORT(0x0010A6E8, FUN_0010a6e8);

void ProjectileHandleMessage(InstanceNodeType8* node, ReferenceRecord** holder) {
  auto* event = static_cast<EventCaller*>(HolderTarget(holder));
  InstanceContext* owner = Owner(node);
  if (event != nullptr && event->class_code == kScriptEventCode && owner != nullptr) {
    auto* script = reinterpret_cast<ScriptEventCaller*>(event);
    // A negative answer means that this starter asks for no mode, and the event is then ignored.
    const s32 mode = ProjectileModeOfStarter(script->starter);
    if (mode >= 0) {
      // Set ahead of the mode change, because the deflect mode looks up the focus to bounce off.
      // With no other instance both focus bits end up clear.
      node->prototype.focus.instance = script->other;
      node->prototype.flags =
          (node->prototype.flags & ~(kAgentFocusInstance | kAgentFocusPosition)) |
          (script->other != nullptr ? kAgentFocusInstance : 0u);
      SetProjectileMode(node, GetContextClock(owner), static_cast<u32>(mode));
    }
  }
  // Reached on every path, so an event that was not handled is released too.
  ReleaseEventCaller(holder);
}

s32 ProjectileUpdate(InstanceNodeType8* node, TimeClock* clock) {
  // While the clock is not running the mode stands still, but UpdateNode is still called.
  if ((clock->flags & kClockRunning) != 0) {
    const u32 mode = Mode(node);
    if (mode == kProjectileLaunch) {
      UpdateNodeEmitters(node->particle_set, Base(node), clock);
    } else if (mode == kProjectileFlight) {
      UpdateNodeEmitters(node->particle_set, Base(node), clock);
      // May enter a hit mode or spent; `mode` was read before, so the change is acted on in a
      // later update.
      FlightStep(node, clock);
    } else if (mode >= kProjectileHitClass13 && mode <= kProjectileSpent) {
      // Covers modes 4 to 8, the hit modes and spent. Each lasts only until this update, and is
      // kept as the previous mode.
      Record(node, kProjectileDying, mode);
      StartDying(node, clock);
      RunList(node, kProjectileDying);
    } else if (mode == kProjectileDying && SecondsSince(clock, node->time_stamp) > kDyingSeconds) {
      // Half a second after dying began. Gone is recorded first, so the removal hook and the
      // deactivation already find the node in mode 0.
      node->prototype.base.activity_allowance = 0;
      Record(node, kProjectileGone, kProjectileDying);
      CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kRemovalHook);
      CallDeactivate(Owner(node));
    }
  }
  return UpdateNode(Base(node), clock);
}

namespace {
u32 ProjectileNodeClass(InstanceNodeType8*) { return 1; }
// Fits the restart slot's signature; the last argument is not used.
void ProjectileRestartOperation(InstanceNodeType8* node, TimeClock* clock, s32) {
  ProjectileRestart(node, clock);
}
// This and the next wrappers pass the prototype part on, so its shared behaviour can sit in a
// table of InstanceNodeType8 methods.
void ProjectileRemovalHook(InstanceNodeType8* node) { PrototypeRemovalHook(&node->prototype); }
void ProjectileRestartContext(InstanceNodeType8* node, InstanceContext* c) {
  PrototypeRestartContext(&node->prototype, c);
}
void ProjectileStartMotion(InstanceNodeType8* node) { PrototypeStartMotion(&node->prototype); }
s32 ProjectileResetAnswer(InstanceNodeType8* node) {
  return PrototypeResetAnswer(&node->prototype);
}
// What callers reach through the class table. Adding an emitter, transforming the velocity,
// deflecting toward the focus and SetProjectileMode have no slot here and are called directly.
const ClassTableSlot kProjectileNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ProjectileHandleMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyProjectileNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &ProjectileAttachToContext),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &ProjectileNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &ProjectileRestartOperation),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &ProjectileUpdate),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &ProjectileOnUnlisted),
    QR_SLOT_METHOD(title_node_slot::kRemovalHook, 0, &ProjectileRemovalHook),
    QR_SLOT_METHOD(title_node_slot::kSetObjectContext, 0, &ProjectileSetObjectContext),
    QR_SLOT_METHOD(title_node_slot::kRestartContext, 0, &ProjectileRestartContext),
    QR_SLOT_METHOD(title_node_slot::kStartMotion, 0, &ProjectileStartMotion),
    QR_SLOT_METHOD(title_node_slot::kResetAnswer, 0, &ProjectileResetAnswer),
    QR_SLOT_METHOD(agent_slot::kMayAct, 0, &PrototypeMayAct),
    QR_SLOT_METHOD(title_node_slot::kDestroyEmitters, 0, &ProjectileDestroyEmitters),
    QR_SLOT_METHOD(title_node_slot::kGetSlot, 0, &ProjectileGetSlot),
    QR_SLOT_METHOD(title_node_slot::kSetLaunchVelocity, 0, &ProjectileSetLaunchVelocity),
    QR_SLOT_METHOD(title_node_slot::kGetKind, 0, &ProjectileGetKind),
};
}  // namespace
// Ties the slots to the same table constant that InitProjectileNodeFields stores in a node.
QR_CLASS_TABLE(ProjectileNode, qr::guest::kProjectileNodeMethods, kProjectileNodeSlots);
