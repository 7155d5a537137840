// The pickup node: its modes and their conditions, the message handler, the activity test, the
// magnet (collect or hand on), the drift, the launch body, and the node's operations through its
// class table.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/instances/title_object_nodes.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/pickup_node.h"
#include "game/objects/title_slots.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/code_model_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Two values meet here by chance: kSlot is the slot number stored in the node's state, and
// kCollectTag is the kit command put in the collected list. Neither is derived from the other.
constexpr u32 kSlot = 2;
constexpr u32 kCollectTag = 2;
// Context flag 0x10. Entering the collected mode clears it, and a script event finds no effect on
// a context without it, so the tests set it wherever either matters.
constexpr u32 kTouchable = 0x10;

// The params belong to the installed slot and not to the node. A test changes them after NewPickup
// and before the call it checks.
struct Rig {
  InstanceContext* context;
  InstanceNodeType1* node;
  PickupParams* params;
};

// A pickup of slot kSlot (its collected list the kit command kCollectTag, mode ids 0x40 + mode)
// in a context of its own standing in a test chunk at the origin.
Rig NewPickup() {
  qt::InitInstanceFramework();
  InitPickupSpin();
  qt::CodeModelShape shape;
  shape.kind = kPickupCodeModel;
  shape.slot = kSlot;
  shape.modes = kPickupModes;
  // The collected mode is the one given a command list here, so a count of CodeCommandRun calls
  // tells directly whether the collected list ran.
  shape.list_tags[kPickupCollected] = kCollectTag;
  for (u32 i = 0; i < kPickupModes; ++i) shape.mode_ids[i] = static_cast<u16>(0x40 + i);
  InstallPickupSlot(qt::NewCodeModel(shape));
  auto* node = InitInstanceNodeType1(MemoryAllocate(sizeof(InstanceNodeType1)), nullptr);
  // The slot is or-ed in, which gives the right number because a newly constructed node has zero
  // slot bits; kGetSlot reads back exactly kSlot below.
  node->state |= kSlot << kNodeSlotShift;
  InstanceContext* c = qt::NewContext(nullptr);
  qt::AddNodeToContext(c, &node->prototype.base);
  qt::PlaceInChunk(c, qt::NewTestChunk());
  qt::NewPhysicsWorld();
  qt::InstallBodyClassSlots();
  // The widest allowance keeps the activity test from removing the pickup in the tests of other
  // behaviour. It also gives a known start value: tests that expect 0 later know the node's own
  // code lowered it.
  node->prototype.base.activity_allowance = 0xFFFFu;
  qr::guest::ActivityLimit() = 0xFFFFu;
  // Comes last so that calls logged while the rig is built don't count in the tests' exact call
  // counts.
  qt::ClearCalls();
  return {c, node, PickupSlotParams(kSlot)};
}

InstanceContext* ContextAt(f32 x, f32 y, f32 z) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->place->position = Vector4{x, y, z, 1.0f};
  c->place->flags = kPlacePositionNewer;
  return c;
}

// The pointer and its flag are written as a pair. A script event leaves the same pair behind, as
// the script event test checks.
void SetFocus(InstanceNodeType1* node, InstanceContext* focus) {
  node->prototype.focus.instance = focus;
  node->prototype.flags |= kAgentFocusInstance;
}

// Times are ticks at 9000 a second, so the default delta of 900 is 0.1 s.
TimeClock Clock(s32 time, s32 delta = 900) { return TimeClock{kClockRunning, time, delta}; }
u32 Mode(const InstanceNodeType1* n) { return NodeMode(n->state); }
u32 Previous(const InstanceNodeType1* n) { return NodePreviousMode(n->state); }
// Writes the state directly with previous mode 0, past SetPickupMode: no condition is asked, no
// list runs and no velocity changes. A previous mode that is still 0 afterwards therefore shows
// that a request was refused.
void SetMode(InstanceNodeType1* n, u32 mode) { n->state = WithModes(n->state, mode, 0); }
const Vector4& Position(const Rig& r) { return r.context->place->position; }

// A script event for the node's class 1 with the starter id, from `other`, as its holder.
ReferenceRecord* NewScriptEvent(u16 starter, InstanceContext* other) {
  auto* event = static_cast<ScriptEventCaller*>(MemoryAllocate(sizeof(ScriptEventCaller)));
  ReferenceRecord* none = nullptr;
  InitScriptEventCaller(event, &starter, 0, 0, &none, other, 2);
  // The holder is a counted reference to the event, marked as owning it. Callers pass the holder's
  // address to the handler and don't free the event themselves.
  ReferenceRecord* holder = AddRecordReference(&event->head.reference, event);
  holder->count_flags |= kReferenceOwning;
  return holder;
}

// Stands in for a collected list that ends the pickup by itself. Clearing the mode bits gives mode
// 0, which is kPickupGone; the previous mode's bits are left as they were.
void ClearModeToGone(u32, GameNode* node) {
  auto* n = reinterpret_cast<InstanceNodeType1*>(node);
  n->state &= ~kNodeModeMask;
}

}  // namespace

QT_TEST(PickupNode, ConstructedIdleWithItsClassTable) {
  Rig r = NewPickup();
  QT_EXPECT_EQ(r.node->prototype.base.table, qr::guest::kPickupNodeMethods);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupIdle));
  QT_EXPECT_EQ(Previous(r.node), 0u);
  // The bits of 1.0f, compared as bits so that nothing but the exact value passes.
  QT_EXPECT_BITS(r.node->velocity.w, 0x3F800000u);
  QT_EXPECT_EQ(NodeClass(&r.node->prototype.base), 1u);
  QT_EXPECT_EQ(CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kGetKind),
               kPickupKind);
  QT_EXPECT_EQ(CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kGetSlot), kSlot);
}

QT_TEST(PickupNode, SetObjectContextTakesTheSlotFromIntPropertyZero) {
  Rig r = NewPickup();
  // The node starts in slot 2, so reading 3 afterwards proves that the property replaced the slot.
  // The property's 35 does not come back whole as the slot number.
  const s32 ints[] = {35};
  InstancePropsHolderBase* holder = qt::NewHolder(1, qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1}));
  auto* x = qt::NewRecord<ObjectInstanceContextBase>();
  x->holder = holder;
  CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kSetObjectContext, x);
  QT_EXPECT_EQ(PickupGetSlot(r.node), 3u);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupIdle));
}

// A request either changes the mode and records the old one as previous, or leaves both alone.
// Mode 3 is entered even at time 0, so it has no waiting time, unlike the magnet and flying.
QT_TEST(PickupNode, ModeRequestsAndTheirConditions) {
  struct Case {
    const char* label;
    u32 from;
    u32 to;
    // The rig writes no start time, so this is also the elapsed time. The magnet's 0.1 s is 900
    // ticks, between 800 and 1000; flying's 0.7 s is 6300 ticks, between 6000 and 7000.
    s32 clock_time;
    u32 mode;
    u32 previous;
  } cases[] = {
      {"the current mode does nothing", kPickupCollected, kPickupCollected, 9000, kPickupCollected, 0},
      {"magnet within 0.1 s", kPickupIdle, kPickupMagnet, 800, kPickupIdle, 0},
      {"magnet after 0.1 s", kPickupIdle, kPickupMagnet, 1000, kPickupMagnet, kPickupIdle},
      {"magnet only from idle", kPickupEmitting, kPickupMagnet, 9000, kPickupEmitting, 0},
      {"fly within 0.7 s", kPickupIdle, kPickupFlying, 6000, kPickupIdle, 0},
      {"fly without focus", kPickupIdle, kPickupFlying, 7000, kPickupFlying, kPickupIdle},
      {"no behaviour", kPickupIdle, 3, 0, 3, kPickupIdle},
  };
  for (const Case& c : cases) {
    Rig r = NewPickup();
    SetMode(r.node, c.from);
    r.node->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    TimeClock clock = Clock(c.clock_time);
    SetPickupMode(r.node, &clock, c.to);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    QT_EXPECT_EQ(Previous(r.node), c.previous);
    // Asking for collected while already collected must not run its list a second time. The
    // projectile differs: a repeated flight request does run the flight list again.
    QT_EXPECT_EQ(qt::Calls("CodeCommandRun"), 0u);
    // The bits of 2.0f, the y set above: with no focus to aim at, flying keeps the velocity it
    // finds.
    if (c.to == kPickupFlying) QT_EXPECT_BITS(r.node->velocity.y, 0x40000000u);  // kept
  }
}

QT_TEST(PickupNode, MagnetKicksASlottedContextSideways) {
  // The side is drawn at random, so several seeds are tried and the result is checked in a form
  // that holds for both sides.
  for (u32 seed = 0; seed < 4; ++seed) {
    Rig r = NewPickup();
    r.context->slot = 4;
    r.node->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    qt::SeedLibraryRandom(seed);
    TimeClock clock = Clock(1000);
    SetPickupMode(r.node, &clock, kPickupMagnet);
    QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupMagnet));
    QT_EXPECT_EQ(qt::Calls("PrototypeStartMotion"), 1u);
    // The forward axis is +z: the push is 13 along x, one way or the other.
    QT_EXPECT_EQ(r.node->velocity.x * r.node->velocity.x, 169.0f);
    QT_EXPECT_EQ(r.node->velocity.z, 0.0f);
  }
}

QT_TEST(PickupNode, FlyingTowardTheFocusAtTheFlightSpeed) {
  Rig r = NewPickup();
  r.params->flight_speed = 10.0f;
  // The focus is 4 units away on +z. The expected velocity is 10 along z and not 40, so the
  // direction is normalised before the flight speed scales it.
  SetFocus(r.node, ContextAt(0.0f, 0.0f, 4.0f));
  // 7000 ticks is past the 6300 that flying requires; an earlier clock would leave the pickup
  // idle.
  TimeClock clock = Clock(7000);
  SetPickupMode(r.node, &clock, kPickupFlying);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupFlying));
  // Unchanged from the rig's value: starting to fly does not use up the allowance, whereas removal
  // sets it to 0.
  QT_EXPECT_EQ(r.node->prototype.base.activity_allowance, 0xFFFFu);
  QT_EXPECT_NEAR(r.node->velocity.z, 10.0f, 1e-5f);
  QT_EXPECT_EQ(r.node->velocity.x, 0.0f);
}

// Both rounds finish in the gone mode, so the mode alone can't tell them apart. What differs is
// who ended it: the node removes itself after the list unless the list has already changed the
// mode, and a second removal would show up as a call of the removal hook.
QT_TEST(PickupNode, CollectedRunsItsListThenIsRemovedUnlessTheListEndedIt) {
  for (u32 ends = 0; ends < 2; ++ends) {
    Rig r = NewPickup();
    r.context->flags |= kTouchable;
    qt::SetCodeCommandEffect(kCollectTag, ends != 0 ? &ClearModeToGone : nullptr);
    TimeClock clock = Clock(0);
    SetPickupMode(r.node, &clock, kPickupCollected);
    QT_EXPECT_EQ(qt::Calls("CodeCommandRun"), 1u);
    QT_EXPECT_EQ(r.context->flags & kTouchable, 0u);
    QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupGone));
    QT_EXPECT_EQ(qt::Calls("PrototypeRemovalHook"), ends != 0 ? 0u : 1u);
    if (ends == 0) {
      // Removal by a mode request records the mode it left. It also takes the allowance to 0 and
      // makes the context dormant.
      QT_EXPECT_EQ(Previous(r.node), static_cast<u32>(kPickupCollected));
      QT_EXPECT_EQ(r.node->prototype.base.activity_allowance, 0u);
      QT_EXPECT_NE(r.context->flags & kContextDormant, 0u);
    }
  }
}

// The starter is compared with the slot's mode ids after bit 15 is dropped: 0x8043 becomes 0x0043,
// which is 0x40 + 3, so mode 3. That mode has no time condition, so the id and the context flag
// alone decide the outcome.
QT_TEST(PickupNode, ScriptEventsSelectModesByStarterIdWithBitFifteenIgnored) {
  struct Case {
    u16 starter;
    bool touchable;
    u32 mode;
  } cases[] = {
      {0x8043, true, 3},            // 0x0043 is mode 3
      {0x0043, true, 3},
      {0x0043, false, kPickupIdle},  // without flag 0x10 nothing changes
      {0x0055, true, kPickupIdle},   // not a mode id
  };
  for (const Case& c : cases) {
    Rig r = NewPickup();
    if (c.touchable) r.context->flags |= kTouchable;
    InstanceContext* other = qt::NewContext(nullptr);
    ReferenceRecord* holder = NewScriptEvent(c.starter, other);
    NodeHandleMessage(&r.node->prototype.base, &holder);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    if (c.mode == 3) {
      // The event's other instance becomes the node's focus along with the mode change.
      QT_EXPECT_EQ(r.node->prototype.focus.instance, other);
      QT_EXPECT_EQ(r.node->prototype.flags & kAgentFocusInstance, kAgentFocusInstance);
    }
  }
}

// Three things must hold together for removal: the distance exceeds the allowance by more than
// 2,500, the pickup has a slot number, and the player is in the same chunk. Each kept case breaks
// one of them.
QT_TEST(PickupNode, FarFromItsAllowanceInThePlayersChunkItIsRemoved) {
  struct Case {
    u32 distance;
    s32 slot;
    u32 player;  // 0 none, 1 in the pickup's chunk, 2 elsewhere
    bool removed;
  } cases[] = {
      {2700, 3, 1, true},    // excess 2,600
      {2600, 3, 1, false},   // excess 2,500
      {2700, -1, 1, false},  // a pickup without a slot number stays
      {2700, 3, 2, false},
      {2700, 3, 0, false},   // no player reference: not in the player's chunk
  };
  for (const Case& c : cases) {
    Rig r = NewPickup();
    r.node->prototype.base.activity_allowance = 100;
    // With no bias the excess is plainly distance less allowance: 2700 - 100 = 2600 removes, while
    // 2600 - 100 = 2500 exactly does not.
    qr::guest::ActivityBias() = 0;
    // The distance is the low 24 bits of this word; the mask keeps the top byte, which holds
    // something else.
    r.context->distance_clock = (r.context->distance_clock & 0xFF000000u) | c.distance;
    r.context->slot = c.slot;
    InstanceContext* player = qt::NewContext(nullptr);
    if (c.player == 1) player->chunk = r.context->chunk;
    // The global holds the guest address of a reference record, not of the player's context
    // itself. Zero means there is no player.
    qr::guest::PlayerContextRef() = c.player != 0 ? GuestAddress(AddReference(player)) : 0;
    // Previous mode 3 is a marker. It survives removal here, unlike removal after collecting,
    // which records the mode it left.
    r.node->state = WithModes(r.node->state, kPickupIdle, 3);
    TimeClock clock = Clock(100);
    QT_EXPECT_EQ(NodeUpdate(&r.node->prototype.base, &clock), 1);
    QT_EXPECT_EQ(qt::Calls("PrototypeRemovalHook"), c.removed ? 1u : 0u);
    QT_EXPECT_EQ(Mode(r.node), c.removed ? 0u : static_cast<u32>(kPickupIdle));
    QT_EXPECT_EQ(Previous(r.node), 3u);
    // The stamp takes the clock's time even on the update that removes the pickup.
    QT_EXPECT_EQ(r.node->prototype.base.stamp, 100u);
  }
}

QT_TEST(PickupNode, AStoppedClockRunsNoStep) {
  Rig r = NewPickup();
  SetMode(r.node, kPickupVanish);
  // Time and delta are ordinary values; what stops the step is the first member, 0 in place of
  // kClockRunning.
  TimeClock clock{0, 500, 900};
  NodeUpdate(&r.node->prototype.base, &clock);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupVanish));
  QT_EXPECT_EQ(qt::Calls("PrototypeRemovalHook"), 0u);
}

// The comparison is on the squared distance: 0.4 gives 0.16, under 0.25, and 0.6 gives 0.36, over
// it. With the hand-on flag set, reaching the focus does not collect. If the focus is a character,
// that update clears the flag, so the pickup can be collected on a later one.
QT_TEST(PickupNode, TheMagnetCollectsWithinHalfAUnitUnlessHandingOn) {
  struct Case {
    f32 distance;
    bool hand_on;
    bool focus_is_character;
    u32 mode;
    bool hand_on_after;
  } cases[] = {
      {0.4f, false, false, kPickupGone, false},   // s = 0.16: collected and removed
      {0.6f, false, false, kPickupMagnet, false},  // still drawn in
      {0.4f, true, false, kPickupMagnet, true},    // handed on: the focus stays, drawn in
      {0.4f, true, true, kPickupMagnet, false},    // handed to a character: collected next time
  };
  for (const Case& c : cases) {
    Rig r = NewPickup();
    SetMode(r.node, kPickupMagnet);
    InstanceContext* focus = ContextAt(c.distance, 0.0f, 0.0f);
    // Bit 12 of the class mask marks a character.
    if (c.focus_is_character) focus->nodes.classes |= 1u << 12;
    SetFocus(r.node, focus);
    if (c.hand_on) r.node->prototype.flags |= kPrototypeHandOn;
    // 1000 - 100 is 900 ticks, a step of 0.1 s.
    r.node->prototype.base.stamp = 100;
    TimeClock clock = Clock(1000);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    // A pickup that ends gone went through collected within this one update, so its list must have
    // run once.
    QT_EXPECT_EQ(qt::Calls("CodeCommandRun"), c.mode == kPickupGone ? 1u : 0u);
    QT_EXPECT_EQ((r.node->prototype.flags & kPrototypeHandOn) != 0, c.hand_on_after);
    if (c.mode == kPickupMagnet) {
      QT_EXPECT_EQ(r.node->prototype.focus.instance, focus);
      QT_EXPECT_GT(Position(r).x, 0.0f);  // drawn toward the focus
    }
  }
}

QT_TEST(PickupNode, WithoutAFocusTheMagnetFallsBackToIdle) {
  // With the hold bit the node stays in the magnet mode though it has nothing to follow. Either
  // way the allowance falls from 0xFFFF to 0.
  for (u32 hold = 0; hold < 2; ++hold) {
    Rig r = NewPickup();
    SetMode(r.node, kPickupMagnet);
    if (hold != 0) r.node->state |= kPickupHold;
    TimeClock clock = Clock(1000);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), hold != 0 ? static_cast<u32>(kPickupMagnet) : static_cast<u32>(kPickupIdle));
    QT_EXPECT_EQ(r.node->prototype.base.activity_allowance, 0u);
  }
}

// The limit is exclusive: exactly 40 units from home still drifts. Home is left as constructed,
// and the distances count from the origin.
QT_TEST(PickupNode, DriftMovesUntilFortyUnitsFromHome) {
  struct Case {
    f32 x;
    bool removed;
  } cases[] = {{41.0f, true}, {40.0f, false}, {0.0f, false}};
  for (const Case& c : cases) {
    Rig r = NewPickup();
    SetMode(r.node, kPickupFlying);
    r.context->place->position = Vector4{c.x, 0.0f, 0.0f, 1.0f};
    r.node->velocity = Vector4{-9.0f, 0.0f, 0.0f, 1.0f};
    r.node->prototype.base.stamp = 100;
    TimeClock clock = Clock(1000);  // 0.1 s since the stamp
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), c.removed ? 0u : static_cast<u32>(kPickupFlying));
    if (!c.removed) {
      // The step is -9 x 0.1 s = -0.9, so 40 becomes 39.1 and 0 becomes -0.9.
      QT_EXPECT_NEAR(Position(r).x, c.x - 0.9f, 1e-4f);
      QT_EXPECT_NE(r.context->flags & kContextOnMovedList, 0u);
    }
  }
}

QT_TEST(PickupNode, ATinyStepDoesNotMoveOrMarkTheContext) {
  Rig r = NewPickup();
  SetMode(r.node, kPickupFlying);
  r.node->velocity = Vector4{4e-4f, -4e-4f, 0.0f, 1.0f};  // 4e-5 a frame of 0.1 s
  r.node->prototype.base.stamp = 100;
  TimeClock clock = Clock(1000);
  NodeUpdate(&r.node->prototype.base, &clock);
  // Compared exactly: a step this small is dropped, not added, and the context stays off the moved
  // list.
  QT_EXPECT_EQ(Position(r).x, 0.0f);
  QT_EXPECT_EQ(r.context->flags & kContextOnMovedList, 0u);
}

QT_TEST(PickupNode, IdleSpinsAndBobsAboutItsHomeWhenTheSlotAsks) {
  for (u32 spins = 0; spins < 2; ++spins) {
    Rig r = NewPickup();
    r.params->flags = spins != 0 ? kPickupSpins : 0u;
    // Home is away from the context's own position at the origin, so a matrix at x = 5 shows that
    // the motion is placed about home.
    r.node->prototype.placement.position = Vector4{5.0f, 1.0f, 0.0f, 1.0f};
    r.node->phase_offset = 12;
    TimeClock clock = Clock(1000);
    NodeUpdate(&r.node->prototype.base, &clock);
    const Matrix4x4& m = r.context->place->matrix;
    if (spins != 0) {
      QT_EXPECT_EQ(m.m[12], 5.0f);
      // The bob is vertical: at this clock and phase it adds 0.125 to home's height of 1, while x
      // stays exactly 5.
      QT_EXPECT_NEAR(m.m[13], 1.125f, 1e-4f);
      // Every frame marks the context moved: setting the place from a matrix answers 1.
      QT_EXPECT_NE(r.context->flags & kContextOnMovedList, 0u);
    } else {
      QT_EXPECT_EQ(r.context->flags & kContextOnMovedList, 0u);
    }
  }
}

// The velocity is stored whatever the strength, including its w. A body is made when the strength
// is above 0 and the node has none; a second launch keeps the first body, so the world's live
// count stays at 1.
QT_TEST(PickupNode, LaunchVelocityMakesABodyOnlyForAPositiveStrength) {
  struct Case {
    f32 strength;
    bool had_body;
    u32 bodies_made;
  } cases[] = {{-1.0f, false, 0}, {0.0f, false, 0}, {1.0f, false, 1}, {1.0f, true, 0}};
  for (const Case& c : cases) {
    Rig r = NewPickup();
    if (c.had_body) {
      const Vector4 first{0.0f, 0.0f, 0.0f, 1.0f};
      PickupSetLaunchVelocity(r.node, &first, 1.0f);
      qt::ClearCalls();
    }
    const Vector4 v{1.0f, 2.0f, 3.0f, 0.5f};
    CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kSetLaunchVelocity, &v,
                     c.strength);
    // The bits of 0.5f, the w passed in; construction had left 1.0 there.
    QT_EXPECT_BITS(r.node->velocity.w, 0x3F000000u);
    // The rig makes a new physics world for each case, so the count starts at 0.
    QT_EXPECT_EQ(static_cast<u32>(GamePhysicsWorld()->live), (c.had_body ? 1u : 0u) + c.bodies_made);
    QT_EXPECT_EQ(r.node->body != nullptr, c.had_body || c.bodies_made != 0);
    if (c.bodies_made != 0) {
      DynamicBody* body = r.node->body;
      QT_EXPECT_NE(r.node->prototype.flags & kPrototypeHasBody, 0u);
      QT_EXPECT_EQ(body->rigid.node.table, qr::guest::kSphereBodyMethods);  // kind 1
      QT_EXPECT_EQ(body->rigid.speed_limit, 40.0f);
      QT_EXPECT_EQ(reinterpret_cast<SizedBody*>(body)->size, 0.25f);
      QT_EXPECT_EQ(DynamicBodyPosition(body)->x, r.context->place->position.x);
      // The impulse is the velocity, half a unit above the position.
      QT_EXPECT_EQ(body->rigid.momentum.y, 2.0f);
      // These are velocity x offset, in that order, with an offset of (0, 0.5, 0): x is -(3 x 0.5)
      // = -1.5 and z is 1 x 0.5 = 0.5. Swapping the operands would flip both signs.
      QT_EXPECT_NEAR(body->rigid.angular_momentum.x, -1.5f, 1e-6f);
      QT_EXPECT_NEAR(body->rigid.angular_momentum.z, 0.5f, 1e-6f);
    }
  }
}

QT_TEST(PickupNode, ResetAndTeardownReleaseTheBodyAndEmitters) {
  Rig r = NewPickup();
  const Vector4 v{1.0f, 0.0f, 0.0f, 1.0f};
  PickupSetLaunchVelocity(r.node, &v, 1.0f);
  QT_EXPECT_EQ(PickupAddEmitter(r.node, 7), 1u);  // the set's new count
  QT_EXPECT_NE(r.node->particle_set, nullptr);
  // Set to something other than idle, so that finding idle afterwards is the work of the reset.
  SetMode(r.node, kPickupMagnet);
  PickupReset(r.node);
  QT_EXPECT_EQ(r.node->particle_set, nullptr);
  QT_EXPECT_EQ(r.node->body, nullptr);
  QT_EXPECT_EQ(r.node->prototype.flags & kPrototypeHasBody, 0u);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kPickupIdle));
  QT_EXPECT_EQ(GamePhysicsWorld()->live, 0);
  // While an instance is taken out of its chunk the notices keep the body and emitters.
  PickupSetLaunchVelocity(r.node, &v, 1.0f);
  PickupAddEmitter(r.node, 7);
  // This flag is global and decides what the same notice does: while it is 1 the node keeps its
  // body and particle set, and once it is back at 0 the next notice releases both.
  qr::guest::ChunkTransferFlag() = 1;
  PickupOnUnlisted(r.node);
  QT_EXPECT_NE(r.node->body, nullptr);
  QT_EXPECT_NE(r.node->particle_set, nullptr);
  qr::guest::ChunkTransferFlag() = 0;
  PickupOnUnlisted(r.node);
  QT_EXPECT_EQ(r.node->body, nullptr);
  QT_EXPECT_EQ(r.node->particle_set, nullptr);
}

QT_TEST(PickupNode, FixAndUnfixCollision) {
  Rig r = NewPickup();
  // The context itself stands at the origin, so 3 and 5 in the fixed matrix can come only from the
  // node's placement. The 1 in its first element shows that the axis is not scaled or turned.
  r.node->prototype.placement.position = Vector4{3.0f, 4.0f, 5.0f, 1.0f};
  QT_EXPECT_EQ(PickupFixCollision(r.node), 1);
  // An assertion, because the address is turned into a pointer and read just below.
  QT_ASSERT_NE(r.context->collision.fixed_matrix, 0u);
  const auto* m = GuestPointer<const Matrix4x4>(r.context->collision.fixed_matrix);
  QT_EXPECT_EQ(m->m[12], 3.0f);
  QT_EXPECT_EQ(m->m[14], 5.0f);
  QT_EXPECT_EQ(m->m[0], 1.0f);
  QT_EXPECT_EQ(PickupUnfixCollision(r.node), 1);
  QT_EXPECT_EQ(r.context->collision.fixed_matrix, 0u);
}

// The factory's makers: each node on the game heap, constructed, its class 1.
QT_TEST(TitleObjectNodes, TheFactorysMakersBuildTheNodes) {
  // Called here because this test builds its nodes without NewPickup, which otherwise does it.
  InitPickupSpin();
  GameNode* pickup = NewPickupNode(nullptr);
  QT_ASSERT_NE(pickup, nullptr);
  QT_EXPECT_EQ(pickup->table, qr::guest::kPickupNodeMethods);
  QT_EXPECT_EQ(NodeMode(reinterpret_cast<InstanceNodeType1*>(pickup)->state), static_cast<u32>(kPickupIdle));
  GameNode* projectile = NewProjectileNode();
  QT_ASSERT_NE(projectile, nullptr);
  QT_EXPECT_EQ(projectile->table, qr::guest::kProjectileNodeMethods);
  QT_EXPECT_EQ(NodeClass(projectile), 1u);
}
