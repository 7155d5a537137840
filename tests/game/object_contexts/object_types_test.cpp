// The per-type object instance contexts: the plain types, the balanced crate, the spring-hung
// object and the playable character.
#include "game/character/character_parts.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/object_contexts.h"
#include "game/objects/object_spring_body.h"
#include "game/objects/playable_character_context.h"
#include "game/render/shadows.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_placement.h"
#include "game/world/collision_hull.h"
#include "game/world/placement_query.h"

namespace {

// Slot 0 of the instance's shadow node (0 without one) and the plain shape of its first level.
u32 ShadowSlotOf(InstanceContext* c) {
  auto* node = reinterpret_cast<ShadowNode*>(GetGameNode_(&c->nodes, kShadowNodeClass));
  return node != nullptr ? node->slots[0] : 0;
}
const ShadowPlain* PlainOf(u32 slot) {
  return GuestPointer<ShadowPlain>(GuestPointer<ShadowShapes>(GuestPointer<ShadowSlot>(slot)->first)->plain);
}

constexpr u16 kFirstStarter = qt::kFirstTestStarter;

GameObject* ObjectWithStarters(GameResourcesPrototype* set, u16 id, u32 type, u32 starters) {
  return qt::NewObjectWithStarters(set, id, type, starters);
}

// The starter slots queued on an instance, oldest first, as slot numbers (-1 ends).
struct Slots {
  s32 slot[8];
  u32 count;
};
Slots QueuedSlots(InstanceContext* c) {
  qt::QueuedStarter q[8];
  Slots s{};
  s.count = qt::QueuedStarters(c, q, 8);
  for (u32 i = 0; i < s.count && i < 8; ++i) s.slot[i] = static_cast<s32>(q[i].id) - kFirstStarter;
  return s;
}

InstancePropsList* Flags(u32 instance_flags) {
  return qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {nullptr, 0}, instance_flags);
}

qt::ObjectInstance Instance(u32 type, u32 instance_flags = 0, u32 starters = 13,
                            ChunkData* chunk = nullptr) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  return qt::NewObjectInstance(type, ObjectWithStarters(set, 2, type, starters), Flags(instance_flags),
                               chunk);
}

constexpr u32 kQueriedByRays = 16;  // the instance flag the object casts' queries require

// The instance placed at `at`, its world box under its hulls, in its chunk's placement grid.
void PlaceAt(InstanceContext* c, Vector4 at) {
  c->place->MoveTo(&at);
  if (c->collision.scenery_cell == 0) {
    qt::SortIntoChunk(c->chunk, c);
    return;
  }
  RotateAndTranslate(c->place);
  GetInstanceHullBounds(&c->collision, &c->place->matrix, WorldBox(&c->collision));
  UpdateCollisionCell(&c->collision, c);
}

DamageRecord Hit(u8 valid) { return qt::TestHit(valid); }

s32 Impact(ObjectInstanceContextBase* x, const Vector4& v, InstanceContext* other = nullptr) {
  return CallAgentOp(x, agent_op::kImpact, other, nullptr, &v);
}

TimeClock* FrameClock(s32 ticks) {
  TimeClock* clock = qt::NewRecord<TimeClock>();
  clock->flags = 1;
  clock->delta = ticks;
  return clock;
}

// The query a ray cast fills when it hits `instance`.
}  // namespace

QT_TEST(PlainTypes, Type3ImpactsByStrength) {
  struct Case {
    const char* label;
    Vector4 v;
    Slots expected;
  } cases[] = {
      {"q above 200", {15.0f, 0.0f, 0.0f, 0.0f}, {{3, 2}, 2}},
      {"q 200", {10.0f, 10.0f, 0.0f, 0.0f}, {{3}, 1}},
      {"q 11", {1.0f, 1.0f, 3.0f, 0.0f}, {{3}, 1}},
      {"q 10", {1.0f, 0.0f, 3.0f, 0.0f}, {{}, 0}},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = Instance(3);
    InstanceContext* other = qt::NewContext(nullptr);
    QT_EXPECT_EQ(Impact(o.agent, c.v, other), 1);
    const Slots s = QueuedSlots(o.context);
    QT_ASSERT_EQ(s.count, c.expected.count);
    for (u32 i = 0; i < s.count; ++i) QT_EXPECT_EQ(s.slot[i], c.expected.slot[i]);
  }
}

QT_TEST(PlainTypes, Type3SnapsAtEveryStartAndUpdate) {
  const s32 ints[3] = {0, 0, 0x1AB};
  qt::ObjectInstance o = qt::NewObjectInstance(
      3, ObjectWithStarters(qt::NewResourceSet(), 2, 3, 1),
      qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 3}, 1u << 18));
  qt::GiveChunkFloor(o.context->chunk, -100.0f, 64);  // every cast loads the ray kernel once
  CallAgentOp(o.agent, agent_op::kStart, 0u);
  const u32 state = reinterpret_cast<InstanceCreationHelperType3*>(o.helper)->state;
  QT_EXPECT_EQ(state & kType3Snaps, kType3Snaps);
  QT_EXPECT_EQ((state >> kType3StateByteShift) & 0xFFu, 0xABu);
  QT_EXPECT_EQ(state & 2u, 2u);  // the reset's state word 2 kept
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 1u);
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(1));
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(1));
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 3u);
  CallAgentOp(o.agent, agent_op::kStart, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 4u);
  // The follow mode comes before the snap: operation 25 sets it, 26 clears it.
  CallAgentOp(o.agent, agent_op::kOperation25, 1);
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(1));
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 4u);
  CallAgentOp(o.agent, agent_op::kOperation26, 0);
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(1));
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 5u);
}

QT_TEST(PlainTypes, Type3StaysInItsChunkUnlessTheLinkCarriesIt) {
  qt::ObjectInstance o = Instance(3);
  auto* x = reinterpret_cast<ObjectInstanceContextType3*>(o.agent);
  LinkView* link = qt::NewRecord<LinkView>();
  // A quarter turn about z (x becomes y) and a move of 5 along z.
  link->transform.m[1] = 1.0f;
  link->transform.m[4] = -1.0f;
  link->transform.m[10] = 1.0f;
  link->transform.m[14] = 5.0f;
  link->transform.m[15] = 1.0f;
  x->vector = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
  QT_EXPECT_EQ(CallAgentOp(o.agent, agent_op::kCanChangeChunk, 0u, GuestAddress(link)), 0);
  QT_EXPECT_EQ(x->vector.x, 1.0f);
  link->flags |= kLinkViewPassesAttached;
  QT_EXPECT_EQ(CallAgentOp(o.agent, agent_op::kCanChangeChunk, 0u, GuestAddress(link)), 1);
  QT_EXPECT_EQ(x->vector.x, 0.0f);
  QT_EXPECT_EQ(x->vector.y, 1.0f);
  QT_EXPECT_EQ(x->vector.z, 0.0f);  // a direction: turned, not moved
}

QT_TEST(PlainTypes, ImpactsDamageAndShadowsByType) {
  // Type 4: the impact needs event kind 3 enabled.
  qt::ObjectInstance t4 = Instance(4);
  QT_EXPECT_EQ(Impact(t4.agent, Vector4{1.0f, 0.0f, 0.0f, 0.0f}), 1);
  QT_EXPECT_EQ(QueuedSlots(t4.context).count, 1u);
  qt::ObjectInstance off = Instance(4);
  off.helper->events &= ~(1u << 13);
  QT_EXPECT_EQ(Impact(off.agent, Vector4{1.0f, 0.0f, 0.0f, 0.0f}), 0);
  QT_EXPECT_EQ(QueuedSlots(off.context).count, 0u);
  // Damage: type 1 keeps even an empty record; type 8 takes none; types 5 and 6 the common damage.
  struct Case {
    const char* label;
    u32 type;
    u8 valid;
    u32 stored_kind;
    u32 starters;
  } cases[] = {
      {"type 1, valid 0", 1, 0, 7, 1}, {"type 8", 8, 1, 0, 0}, {"type 5, valid 0", 5, 0, 0, 1},
      {"type 6", 6, 1, 7, 1},          {"type 3, valid 0", 3, 0, 7, 1},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = Instance(c.type);
    const DamageRecord d = Hit(c.valid);
    CallAgentOp(o.agent, agent_op::kDamage, &d, nullptr, 0u);
    QT_EXPECT_EQ(o.agent->damage.kind, c.stored_kind);
    QT_EXPECT_EQ(QueuedSlots(o.context).count, c.starters);
  }
  // Types 3 and 4 add a box shadow on a first start only; type 6 marks its owner.
  const u32 kinds[] = {3, 4};
  for (u32 type : kinds) {
    qt::ObjectInstance o = Instance(type);
    CallAgentOp(o.agent, agent_op::kStart, 0u);
    const u32 slot = ShadowSlotOf(o.context);
    QT_ASSERT_NE(slot, 0u);
    QT_EXPECT_EQ(PlainOf(slot)->kind, type == 3 ? 4u : 5u);
    CallAgentOp(o.agent, agent_op::kStart, 1u);
    QT_EXPECT_EQ(ShadowSlotOf(o.context), slot);
  }
  qt::ObjectInstance t6 = Instance(6);
  CallAgentOp(t6.agent, agent_op::kStart, 0u);
  QT_EXPECT_EQ(t6.context->flags & (1u << 17), 1u << 17);
}

QT_TEST(BalancedCrate, Impacts) {
  struct Case {
    const char* label;
    Vector4 v;
    u32 instance_flags;
    u32 broken_before;
    s32 slot;
    s32 answer;
    bool broken;
  } cases[] = {
      {"q 26 breaks", {0.0f, -5.0f, 1.0f, 0.0f}, 0, 0, 2, 0, true},
      {"q 26 with bit 11", {0.0f, -5.0f, 1.0f, 0.0f}, 1u << 11, 0, 2, 0, false},
      {"q 25 falling on it", {0.0f, -5.0f, 0.0f, 0.0f}, 0, 0, 5, 1, false},
      {"q 25 from below", {0.0f, 5.0f, 0.0f, 0.0f}, 0, 0, 4, 1, false},
      {"q 25 sideways", {5.0f, 0.0f, 0.0f, 0.0f}, 0, 0, 3, 1, false},
      {"q 5", {0.0f, -2.0f, 1.0f, 0.0f}, 0, 0, 3, 1, false},
      {"q 25, already broken", {0.0f, -5.0f, 0.0f, 0.0f}, 0, 1, 5, 0, true},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = Instance(2, c.instance_flags);
    auto* x = reinterpret_cast<ObjectInstanceContextType2*>(o.agent);
    x->state |= c.broken_before;
    QT_EXPECT_EQ(Impact(o.agent, c.v), c.answer);
    const Slots s = QueuedSlots(o.context);
    QT_ASSERT_EQ(s.count, 1u);
    QT_EXPECT_EQ(s.slot[0], c.slot);
    QT_EXPECT_EQ((x->state & kCrateBroken) != 0, c.broken);
  }
}

QT_TEST(BalancedCrate, StartGroundCheckAndFall) {
  qt::ObjectInstance o = Instance(2);
  auto* x = reinterpret_cast<ObjectInstanceContextType2*>(o.agent);
  CallAgentOp(o.agent, agent_op::kStart, 0u);
  QT_EXPECT_EQ(x->state, 30u);
  const u32 slot = ShadowSlotOf(o.context);
  QT_ASSERT_NE(slot, 0u);
  const ShadowPlain* square = PlainOf(slot);
  QT_EXPECT_EQ(square->kind, 1u);
  QT_EXPECT_EQ(square->width, 0.5f);
  QT_EXPECT_EQ(square->depth, 0.5f);
  QT_EXPECT_EQ(GuestPointer<ShadowSlot>(slot)->cast_length, 10.0f);
  QT_EXPECT_EQ(GuestPointer<ShadowShapes>(GuestPointer<ShadowSlot>(slot)->first)->distance, 50u + 2500u * 1024u);
  CallAgentOp(o.agent, agent_op::kStart, 1u);
  QT_EXPECT_EQ(ShadowSlotOf(o.context), slot);
  // A delay of two postpones the ground check by two updates; the ray hits the ground (no instance)
  // half a unit below the crate's lifted origin.
  ChunkData* chunk = o.context->chunk;
  qt::GiveChunkFloor(chunk, FUN_0019ab68(o.context->place)->position.y + 0.4f, 64);
  x->state |= 2u << kCrateDelayShift;
  TimeClock* clock = FrameClock(900);  // a tenth of a second
  CallAgentOp(o.agent, agent_op::kUpdate, clock);
  CallAgentOp(o.agent, agent_op::kUpdate, clock);
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 0u);
  CallAgentOp(o.agent, agent_op::kUpdate, clock);
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 1u);
  QT_EXPECT_EQ(CrateCurrentState(x), static_cast<u32>(kCrateResting));
  auto* helper = reinterpret_cast<InstanceCreationHelper*>(o.helper);
  QT_EXPECT_EQ(helper->state & kCrateOnStaticGround, kCrateOnStaticGround);
  // On static ground the support cannot go.
  CallAgentOp(o.agent, agent_op::kUnsupport);
  QT_EXPECT_EQ(CrateCurrentState(x), static_cast<u32>(kCrateResting));
  QT_EXPECT_EQ(QueuedSlots(o.context).count, 0u);
  // Off it: the fall starts (slot 11), then lands on the ground (slot 12).
  helper->state = 0;
  CallAgentOp(o.agent, agent_op::kUnsupportOverFocus);
  QT_EXPECT_EQ(CrateCurrentState(x), static_cast<u32>(kCrateFalling));
  x->speed = -10.0f;
  o.context->place->position = Vector4{0.0f, 10.0f, 0.0f, 1.0f};
  qt::GiveChunkFloor(chunk, 8.75f, 64);  // out of the first step's reach, in the second's
  CallAgentOp(o.agent, agent_op::kUpdate, clock);
  QT_EXPECT_NEAR(o.context->place->position.y, 9.0f, 1e-5f);
  QT_EXPECT_NEAR(x->speed, -15.0f, 1e-5f);
  QT_EXPECT_EQ(o.context->flags & (1u << 12), 1u << 12);
  CallAgentOp(o.agent, agent_op::kUpdate, clock);
  QT_EXPECT_NEAR(o.context->place->position.y, 8.75f, 1e-5f);
  QT_EXPECT_EQ(CrateCurrentState(x), static_cast<u32>(kCrateResting));
  const Slots s = QueuedSlots(o.context);
  QT_ASSERT_EQ(s.count, 2u);
  QT_EXPECT_EQ(s.slot[0], 11);
  QT_EXPECT_EQ(s.slot[1], 12);
}

QT_TEST(BalancedCrate, FallingThroughAndOntoInstancesAndMovingUp) {
  TimeClock* clock = FrameClock(900);
  struct Case {
    const char* label;
    bool lands_on_it;  // the met instance's flag bit 10
    s32 other_slot;
    bool in_air;
  } cases[] = {{"falls through", false, 7, true}, {"lands on it", true, 5, false}};
  for (const Case& c : cases) {
    qt::ObjectInstance o = Instance(2);
    auto* x = reinterpret_cast<ObjectInstanceContextType2*>(o.agent);
    qt::ObjectInstance other = Instance(5, 0, 13, o.context->chunk);
    if (c.lands_on_it) other.context->flags |= 1u << 10;
    other.context->flags |= kQueriedByRays;
    other.context->nodes.classes |= 0x2000u;  // the kind the crate meets (its class word)
    other.context->flags &= ~kContextDormant;  // awake: the casts pass over sleeping instances
    qt::GiveBoxHull(other.context, Vector4{-1, -0.2f, -1, 1}, Vector4{1, 0.2f, 1, 1});
    const u32 fall[2] = {0, __builtin_bit_cast(u32, -10.0f)};
    CrateFallWithSpeed(x, fall);
    o.context->place->position = Vector4{0.0f, 10.0f, 0.0f, 1.0f};
    // Met by each frame's step: at 9.4 by the first (10 down to 9), at 8 by the second (9 to 7.5).
    const f32 heights[2] = {9.4f, 8.0f};
    PlaceAt(other.context, Vector4{0.0f, heights[0], 0.0f, 1.0f});
    QT_ASSERT_GE(other.context->collision.grid_cell, 0);
    QT_ASSERT_GT(GetHullCount(&other.context->collision), 0);
    QT_ASSERT_EQ(other.context->nodes.classes & 0x2000u, 0x2000u);
    for (f32 y : heights) {
      PlaceAt(other.context, Vector4{0.0f, y, 0.0f, 1.0f});
      CallAgentOp(o.agent, agent_op::kUpdate, clock);
      if (!c.in_air) break;
    }
    const Slots s = QueuedSlots(other.context);
    QT_ASSERT_EQ(s.count, c.in_air ? 2u : 1u);  // once a frame of contact
    QT_EXPECT_EQ(s.slot[0], c.other_slot);
    QT_EXPECT_EQ(CrateCurrentState(x), c.in_air ? static_cast<u32>(kCrateHandled) : static_cast<u32>(kCrateResting));
  }
  // Moving up: no ray, still in the air.
  qt::ObjectInstance up = Instance(2);
  auto* x = reinterpret_cast<ObjectInstanceContextType2*>(up.agent);
  const u32 rise[2] = {0, __builtin_bit_cast(u32, 10.0f)};
  CrateFallWithSpeed(x, rise);
  qt::ClearCalls();
  qt::GiveChunkFloor(up.context->chunk, 0.5f, 64);
  CallAgentOp(up.agent, agent_op::kUpdate, clock);
  QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), 0u);
  QT_EXPECT_NEAR(up.context->place->position.y, 1.0f, 1e-5f);
  QT_EXPECT_EQ(reinterpret_cast<InstanceCreationHelper*>(up.helper)->state & kCrateInAir, kCrateInAir);
}

QT_TEST(SpringHung, FollowStep) {
  struct Case {
    const char* label;
    Vector4 target;
    bool blocked;  // a wall at the start: the ray gives nothing of the way
    Vector4 free;  // else where a wall leaves the way (w 0: no wall)
    f32 x;         // where the object goes
    bool moves;
  } cases[] = {
      {"at the target", {0.0f, 0.0f, 0.0f, 1.0f}, false, {}, 0.0f, false},
      {"blocked at once", {2.0f, 0.0f, 0.0f, 1.0f}, true, {}, 0.01f, true},
      {"an obstacle near", {2.0f, 0.0f, 0.0f, 1.0f}, false, {0.25f, 0.0f, 0.0f, 1.0f}, 0.01f, true},
      {"an obstacle far", {10.0f, 0.0f, 0.0f, 1.0f}, false, {4.0f, 0.0f, 0.0f, 1.0f}, 3.5f, true},
      {"nothing in the way", {10.0f, 0.0f, 0.0f, 1.0f}, false, {}, 9.5f, true},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    qt::ObjectInstance o = Instance(7);
    auto* x = reinterpret_cast<ObjectInstanceContextType7*>(o.agent);
    CallAgentOp(o.agent, agent_op::kStart, 0u);
    o.context->flags |= 1u << 10;
    const Vector4 current{0.0f, 0.0f, 0.0f, 1.0f};
    CallAgentOp(o.agent, agent_op::kNotice18, &current, &c.target);
    o.context->place->position = Vector4{-1.0f, 0.0f, 0.0f, 1.0f};
    if (c.blocked) qt::GiveChunkWall(o.context->chunk, 0.00002f, 16);
    if (c.free.w != 0.0f) qt::GiveChunkWall(o.context->chunk, c.free.x, 16);
    CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(150));
    // A move steps the spring with its anchor pinned at the current point.
    QT_EXPECT_EQ(x->spring->chain->first->pinned, c.moves ? 1u : 0u);
    QT_EXPECT_NEAR(o.context->place->position.x, c.moves ? c.x : -1.0f, 1e-6f);
    QT_EXPECT_EQ(x->current.x, 0.0f);
  }
}

QT_TEST(SpringHung, SpringBodyMadeOnceAndTheBoxAroundIt) {
  qt::ObjectInstance o = Instance(7);
  auto* x = reinterpret_cast<ObjectInstanceContextType7*>(o.agent);
  CallAgentOp(o.agent, agent_op::kStart, 0u);
  ObjectSpringBody* body = x->spring;
  QT_ASSERT_NE(body, static_cast<ObjectSpringBody*>(nullptr));
  QT_EXPECT_EQ(body->rig.table, qr::guest::kObjectSpringBodyMethods);
  QT_EXPECT_EQ(body->rig.body.iterations, 10u);
  QT_EXPECT_EQ(body->chain->count, 1u);
  QT_EXPECT_EQ(body->chain->last->mass, 1.0f);
  QT_EXPECT_EQ(body->chain->links[0]->stiffness, 10000.0f);
  QT_EXPECT_EQ(HolderTarget(&body->rig.owner), o.context);
  CallAgentOp(o.agent, agent_op::kStart, 1u);
  QT_EXPECT_EQ(x->spring, body);
  // The box is the chain's ends (in the owner's frame) grown by 0.5.
  body->chain->first->position = Vector4{1.0f, -2.0f, 0.0f, 1.0f};
  body->chain->last->position = Vector4{-1.0f, 0.0f, 3.0f, 1.0f};
  o.context->flags |= 1u << 10;
  const Vector4 current{0.0f, 0.0f, 0.0f, 1.0f}, target{0.0f, 4.0f, 0.0f, 1.0f};
  SpringSetPoints(x, &current, &target);
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(150));
  Vector4 first, last;
  SpringChainEnds(body->chain, &first, &last);
  const Vector4* box = reinterpret_cast<const Vector4*>(o.context->collision.local_box);
  QT_EXPECT_NEAR(box[1].x - box[0].x, gm::Abs(first.x - last.x) + 1.0f, 1e-5f);
  QT_EXPECT_NEAR(box[1].y - box[0].y, gm::Abs(first.y - last.y) + 1.0f, 1e-5f);
  QT_EXPECT_NEAR(box[1].z - box[0].z, gm::Abs(first.z - last.z) + 1.0f, 1e-5f);
  // Without owner bit 10 it never moves.
  o.context->flags &= ~(1u << 10);
  o.context->place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  CallAgentOp(o.agent, agent_op::kUpdate, FrameClock(150));
  QT_EXPECT_EQ(o.context->place->position.y, 0.0f);
  CallAgentOp(o.agent, agent_op::kDestroy, 3u);
}

namespace {

qt::ObjectInstance Character(s32 type) {
  const s32 ints[1] = {type};
  return qt::NewObjectInstance(0, ObjectWithStarters(qt::NewResourceSet(), 2, 0, 3),
                               qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1}));
}

// The part pointers in field order, as a mask of the ones present (bit = CharacterPartKind).
u32 PartsOf(const PlayableCharacterContext* x) {
  const void* parts[kCharacterPartKinds] = {x->joint_motion_part, x->look_part, x->collision_profile, x->crouch_part, x->sub_state_part,
                                            x->jump_part,     x->gun,     x->spin_part,  x->walk_part};
  u32 mask = 0;
  for (u32 k = 0; k < kCharacterPartKinds; ++k) mask |= parts[k] != nullptr ? 1u << k : 0u;
  return mask;
}

constexpr u32 P(CharacterPartKind k) { return 1u << k; }

// A ride whose class table (at +212) records operation 17 and its deleting destructor.
void RideBeforeFree(void* ride) { qt::NeighbourCall("RideBeforeFree", 0, ride); }
void RideDestroy(void* ride, u32 flags) {
  qt::NeighbourCall("RideDestroy", 0, ride, flags);
  if ((flags & 1u) != 0) MemoryDeallocate_(ride);
}
u32 NewRide() {
  u8* ride = static_cast<u8*>(MemoryAllocate(256));
  *reinterpret_cast<u32*>(ride + VehicleBase::kTableWord) =
      qt::ClassTable::New(18).Entry(24, &RideDestroy).Entry(136, &RideBeforeFree).address();
  return GuestAddress(ride);
}

}  // namespace

QT_TEST(PlayableCharacter, PartsByCharacterType) {
  constexpr u32 kFull = P(kCharacterJointMotionPart) | P(kCharacterLookPart) | P(kCharacterPart304);
  struct Case {
    const char* label;
    s32 type;
    u32 parts;
  } cases[] = {
      {"type 0", 0, kFull | P(kCharacterPart64) | P(kCharacterPart48) | P(kCharacterPart20) | P(kCharacterPart160)},
      {"type 1", 1, kFull | P(kCharacterPart64) | P(kCharacterPart48) | P(kCharacterGun) | P(kCharacterPart160)},
      {"type 3", 3, kFull | P(kCharacterPart368) | P(kCharacterPart48) | P(kCharacterPart20) | P(kCharacterPart160)},
      {"type 4", 4, P(kCharacterPart304)},
      {"type 5", 5, kFull | P(kCharacterPart48) | P(kCharacterGun) | P(kCharacterPart20) | P(kCharacterPart160)},
      {"type 9", 9, kFull},
      {"type -1", -1, kFull},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = Character(c.type);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    QT_EXPECT_EQ(PartsOf(x), c.parts);
    QT_EXPECT_EQ(x->coop_link, static_cast<void*>(nullptr));
    QT_EXPECT_EQ(x->vehicle, 0u);
  }
}

QT_TEST(PlayableCharacter, StepOffKeepsTheFullBuildPartsAndTeardownReleases) {
  qt::ObjectInstance o = Character(3);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  void* joint_motion_part = x->joint_motion_part;
  void* look = x->look_part;
  // The 368-byte part's references and the hulls go with the teardown.
  InstanceContext* held = qt::NewContext(nullptr);
  *CharacterPartHolder(x->sub_state_part, 1) = AddReference(held);
  // Each part hull holds a block of its own (large: the heap's best-fit part, apart from the parts).
  CollisionHull* hulls[3] = {CharacterPartHull(kCharacterPart368, x->sub_state_part, 0),
                             CharacterPartHull(kCharacterPart304, x->collision_profile, 0),
                             CharacterPartHull(kCharacterPart304, x->collision_profile, 1)};
  for (CollisionHull* h : hulls) h->data = GuestAddress(MemoryAllocate2(5000));
  const u32 blocks = qt::HeapBlocksInUse();
  TearDownParts(x, 0);
  QT_EXPECT_EQ(blocks - qt::HeapBlocksInUse(), 3u);  // the 368-byte part's one, the 304-byte part's two
  BuildParts(x, 0);
  QT_EXPECT_EQ(x->joint_motion_part, joint_motion_part);
  QT_EXPECT_EQ(x->look_part, look);
  QT_EXPECT_EQ(PartsOf(x) & P(kCharacterPart368), P(kCharacterPart368));
  // The part's one reference released: the record is freed and the context has none.
  QT_EXPECT_EQ(held->reference, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(x->state & (3u << 14), 0u);
}

QT_TEST(PlayableCharacter, PickUpAndQueries) {
  qt::ObjectInstance o = Character(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  x->hurt_blink_ticks = -5;
  PickUp(x, 3);
  QT_EXPECT_EQ((x->state >> 4) & 0xFu, 1u);
  QT_EXPECT_EQ(x->hurt_blink_ticks, -5);
  QT_EXPECT_EQ(o.helper->events & (1u << 10), 1u << 10);
  x->state &= ~0xF0u;
  PickUp(x, 1);  // a second pick-up while bit 10 is set: nothing
  QT_EXPECT_EQ((x->state >> 4) & 0xFu, 0u);
  o.helper->events &= ~(1u << 10);
  PickUp(x, 1);
  QT_EXPECT_EQ(x->hurt_blink_ticks, 72000);
  o.helper->events &= ~(1u << 10);
  PickUp(x, 0);
  QT_EXPECT_EQ(x->hurt_blink_ticks, 18000);
  QT_EXPECT_EQ(CallAgentOp(o.agent, agent_op::kQuery), 1);
  QT_EXPECT_EQ(CallAgentOp(o.agent, agent_op::kGetCharacterHelper), GuestAddress(o.helper));
  Vector4 point{};
  QT_EXPECT_EQ(CallAgentOp(o.agent, agent_op::kGetPoint, &point), 1);
  QT_EXPECT_EQ(point.w, 1.0f);
  qt::SetKeyPointPose(x->common.base.owner, 1, Vector4{1.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
  CallAgentOp(o.agent, agent_op::kGetLookPosition, &point);
  QT_EXPECT_EQ(point.x, 1.0f);  // key point 1
  QT_EXPECT_EQ(x->contacts.owner, GuestAddress(x->common.base.owner));  // its contact list
  QT_EXPECT_EQ(x->contacts.mask, 16u);
  QT_EXPECT_EQ(x->contacts.cursor, 0xFFFFu);
  CallAgentOp(o.agent, agent_op::kDestroy, 3u);
}

QT_TEST(SharedConstants, SetOnceAtStart) {
  InitObjectContextConstants();
  const Vector4* up = GuestPointer<const Vector4>(qr::guest::kObjectUpVector);
  QT_EXPECT_EQ(up[0].y, 1.0f);
  QT_EXPECT_EQ(up[1].y, -1.0f);   // down
  QT_EXPECT_EQ(up[2].y, -25.0f);  // the spring-hung objects' gravity
  QT_EXPECT_EQ(up[2].w, 1.0f);
  QT_EXPECT_BITS(qr::guest::CharacterSmallSteps()[1], 0x3C23D70Au);
  QT_EXPECT_EQ(qr::guest::CharacterShadowColour(), 0x40000000u);  // alpha 0.5 of 128
  const s32* angles = GuestPointer<const s32>(qr::guest::kCharacterAngles);
  QT_EXPECT_EQ(angles[2], -24576);
  QT_EXPECT_EQ(angles[4], 24576);
  QT_EXPECT_EQ(angles[6], -8192);
  QT_EXPECT_EQ(angles[8], 8192);
  QT_EXPECT_GE(angles[0], 8191);  // 45 degrees given in radians, truncated
  QT_EXPECT_LE(angles[0], 8192);
  QT_EXPECT_EQ(qr::guest::CharacterLimit(), 384);
}

QT_TEST(PlayableCharacter, TheRideGoesWithEveryTeardown) {
  const u32 fulls[] = {0, 1};
  for (u32 full : fulls) {
    qt::ClearCalls();
    qt::ObjectInstance o = Character(0);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    x->vehicle = NewRide();
    TearDownParts(x, full);
    QT_EXPECT_EQ(qt::Calls("RideBeforeFree"), full);  // only before a full teardown
    QT_ASSERT_EQ(qt::Calls("RideDestroy"), 1u);
    QT_EXPECT_EQ(qt::CallArg("RideDestroy", 0, 1), 3u);
    QT_EXPECT_EQ(x->vehicle, 0u);
    // The joint-motion part and the look controller go with a full teardown only.
    QT_EXPECT_EQ(x->joint_motion_part == nullptr && x->look_part == nullptr, full != 0);
  }
}
