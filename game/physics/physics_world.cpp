// The physics world: its table and free-slot stack, removing a body, and the per-frame step with
// the settle and finish of each body (physics_world.h).
#include "game/physics/physics_world.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kContextBeingRemoved = 0x1;
constexpr u32 kObjectNodeKind = 1;
constexpr gm::FloatConstant kNoBuoyancyForce{0x3C23D70Au};  // 0.01: squared length
constexpr f32 kSizedBuoyantDamping = 4.0f;
constexpr f32 kBuoyantDamping = 70.0f;

// A nonzero answer shortens the quiet limit to 2 frames and picks the smaller buoyant factor, 4
// times the damping instead of 70.
s32 SizedQuery(DynamicBody* body) {
  return CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery);
}

// FUN_0028d490 reads the hard-contact and scraped bits after the last substep, so they must gather
// over the whole frame and are cleared once, before the first.
void FrameResets(DynamicBody* body) {
  physics::SetZeroPoint(&body->push);
  physics::SetZeroPoint(&body->push_out_sum);
  body->push_out_length = 0.0f;
  body->rigid.impulse_sum = 0.0f;
  body->bits &= ~(kBodyLanded | kBodyHardContact | kBodyScraped);
  body->rigid.flags &= ~(kBodyTouchedWorld | kBodyTouchedOther);
}

void Substeps(DynamicBody* body, f32 dt) {
  const s32 k = body->rigid.substeps;
  if (k < 1) return;
  // A step of 1/60 in 4 substeps gives 1/240 each. Counts below 1 have already returned, so there
  // is no division by 0.
  const f32 h = dt / static_cast<f32>(k);
  for (s32 i = 0; i < k; ++i) {
    FUN_0028a160_n32(&body->rigid, h);
    CallClassTableAt(body, GameNode::kTableWord, body_slot::kFirstContact);
    CallClassTableAt(body, GameNode::kTableWord, body_slot::kSecondContact);
    // Copied last, so previous_velocity carries the velocity as the contacts left it into the next
    // substep.
    gm::Copy4(&body->rigid.previous_velocity, &body->rigid.velocity);
  }
}

// The body's clock step in seconds when the world steps it this frame.
bool Gathered(DynamicBody* body, f32* dt) {
  InstanceContext* c = body->owner;
  if (c == nullptr || (c->flags & kContextBeingRemoved) != 0) return false;
  const TimeClock* clock = GetContextClock(c);
  if ((clock->flags & kClockRunning) == 0) return false;
  if ((body->rigid.flags & kBodyFrozen) != 0) return false;
  *dt = qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  return true;
}

}  // namespace

PhysicsWorld* GamePhysicsWorld() {
  const u32 world = qr::guest::PhysicsWorld();
  return world != 0 ? GuestPointer<PhysicsWorld>(world) : nullptr;
}

// Stack entries from live upward are the free slots. This only looks at the next one without
// taking it; -1 means the table is full.
s32 NextFreeSlot(const PhysicsWorld* world) {
  const s32 room = world->slots < world->stack_entries ? world->slots : world->stack_entries;
  if (world->live < 0 || world->live >= room) return -1;
  return world->free_slots[world->live];
}

PhysicsWorld* ConstructPhysicsWorld(PhysicsWorld* world) {
  auto* table = static_cast<DynamicBody**>(QR_ALLOCATE2(kWorldSlots * 4, "ConstructPhysicsWorld"));
  auto* stack = static_cast<s16*>(QR_ALLOCATE2(kWorldSlots * 2, "ConstructPhysicsWorld"));
  world->live = 0;
  // One of the two allocations may have succeeded, so both are given back. The counts of 0 make
  // NextFreeSlot answer -1 and the step find no bodies.
  if (table == nullptr || stack == nullptr) {
    MemoryDeallocate2_(table);
    MemoryDeallocate2_(stack);
    world->table = nullptr;
    world->free_slots = nullptr;
    world->slots = world->stack_entries = 0;
    return world;
  }
  for (s32 i = 0; i < kWorldSlots; ++i) {
    table[i] = nullptr;
    stack[i] = static_cast<s16>(i);
  }
  world->table = table;
  world->slots = kWorldSlots;
  world->free_slots = stack;
  world->stack_entries = kWorldSlots;
  return world;
}

void RemoveBodyFromTable(PhysicsWorld* world, DynamicBody* body) {
  const s32 slot = body->slot;
  // A removal leaves the table entry null, so a second call for the same body stops here and its
  // slot is not pushed twice.
  if (slot < 0 || slot >= world->slots || world->table[slot] != body) return;
  InstanceContext* owner = body->rigid.node.owner;
  if (owner != nullptr && owner->chunk != nullptr)
    QueueNodeForDestruction(body->owner, &body->rigid.node);
  world->table[slot] = nullptr;
  // live drops first, so the slot lands on the new top: with live 3, removing slot 1 gives live 2
  // and free_slots[2] = 1, the next slot offered.
  world->live = world->live - 1;
  world->free_slots[world->live] = static_cast<s16>(slot);
}

void StepPhysicsWorld(PhysicsWorld* world) {
  DynamicBody* bodies[kWorldSlots];
  f32 steps[kWorldSlots];
  s32 n = 0;
  for (s32 i = 0; i < world->slots && i < kWorldSlots; ++i) {
    DynamicBody* body = world->table[i];
    // Gathered writes a step only on success and n moves only then, so bodies[i] and steps[i] stay
    // paired.
    if (body != nullptr && Gathered(body, &steps[n])) bodies[n++] = body;
  }
  for (s32 i = 0; i < n; ++i) {
    FrameResets(bodies[i]);
    Substeps(bodies[i], steps[i]);
  }
  // Starts once the substeps of all gathered bodies are done. Frame force and torque are zeroed
  // only here, so they last through every substep of the frame.
  for (s32 i = 0; i < n; ++i) {
    DynamicBody* body = bodies[i];
    FUN_0028da10_n32(body, steps[i]);
    FUN_00289368(&body->rigid);
    physics::SetZeroPoint(&body->rigid.frame_force);
    physics::SetZeroPoint(&body->rigid.frame_torque);
    FUN_0028d490(body);
  }
}

void FUN_0028d490(DynamicBody* body) {
  if ((body->bits & kBodyPlacesOwner) != 0) PlaceInstanceAtCenter(body);
  InstanceContext* owner = body->rigid.node.owner;
  GameNode* node = owner != nullptr ? GetGameNode_(&owner->nodes, kObjectNodeKind) : nullptr;
  if ((body->bits & (kBodyHardContact | kBodyScraped)) != 0) {
    body->quiet_frames = 0;
    return;
  }
  body->quiet_frames = static_cast<u8>(body->quiet_frames + 1);
  const u32 limit = SizedQuery(body) != 0 ? 2 : 5;
  // With a limit of 5 the notice first goes out on the sixth quiet frame in a row, then repeats on
  // later ones while the count stays above the limit.
  if (body->quiet_frames > limit && node != nullptr)
    CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionStopped);
}

void FUN_0028da10_n32(DynamicBody* body, f32 dt) {
  RigidBody* rigid = &body->rigid;
  FUN_00289fc0_n32(rigid, body->drag, dt);
  f32 rate = body->damping;
  // Negative buoyancy keeps the plain damping. Other bodies are damped only when the substep force
  // is longer than 0.1; the drag above has been applied either way.
  if (!(body->buoyancy < 0.0f)) {
    if (gm::LengthSquared3(&rigid->substep_force) <= kNoBuoyancyForce) return;
    rate = SizedQuery(body) != 0 ? kSizedBuoyantDamping * body->damping
                                 : kBuoyantDamping * body->damping;
  }
  rigid->flags |= kBodyMomentaNewer;
  // At a step of 1/60, a rate of 0.05 keeps 0.95 of both momenta. A rate above 1 would give a
  // negative factor, and the clamp stops the body instead of reversing it.
  f32 g = 1.0f - (rate * dt) * 60.0f;
  if (g < 0.0f) g = 0.0f;
  Vector4& p = rigid->momentum;
  Vector4& l = rigid->angular_momentum;
  p.x = p.x * g;
  p.y = p.y * g;
  p.z = p.z * g;
  l.x = l.x * g;
  l.y = l.y * g;
  l.z = l.z * g;
}

void FUN_00293320() { qr::guest::PhysicsStatic30AA68() = 0; }

QR_RETAIL_PORT(0x00292E00, ConstructPhysicsWorld);
QR_RETAIL_PORT(0x00292E90, RemoveBodyFromTable);
QR_RETAIL_PORT(0x002909C8, StepPhysicsWorld);
QR_RETAIL_PORT(0x0028D490, FUN_0028d490);
QR_RETAIL_PORT(0x0028DA10, FUN_0028da10_n32);
QR_RETAIL_PORT(0x00293320, FUN_00293320);
