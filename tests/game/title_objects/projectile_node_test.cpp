// The projectile node: its modes and the command lists they run, the launch, the flight with
// homing and gravity, hits by node class and hit messages, deflections, the aim from the holder,
// and dying.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/objects/projectile_node.h"
#include "game/objects/title_slots.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/code_model_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kSlot = 4;

struct Rig {
  InstanceContext* context;
  InstanceNodeType8* node;
  ProjectileParams* params;
};

// A projectile of slot kSlot whose mode m list is the kit command of tag m + 1 (the command of
// tag 16 would be past the kit's: mode 15 and above have none), in a context of its own at the
// origin facing +z, in a test chunk.
Rig NewProjectile() {
  qt::InitInstanceFramework();
  qt::CodeModelShape shape;
  shape.kind = kProjectileCodeModel;
  shape.slot = kSlot;
  shape.modes = kProjectileModes;
  // Tags start at 1, which leaves 0 free to mean that no list ran. The tag a test sees is
  // therefore the mode plus 1, and mode ids run upward from 0x60.
  for (u32 i = 0; i < kProjectileModes; ++i) {
    shape.list_tags[i] = i + 1;
    shape.mode_ids[i] = static_cast<u16>(0x60 + i);
  }
  InstallProjectileSlot(qt::NewCodeModel(shape));
  auto* node = InitInstanceNodeType8(MemoryAllocate(sizeof(InstanceNodeType8)));
  node->state |= kSlot << kNodeSlotShift;
  InstanceContext* c = qt::NewContext(nullptr);
  qt::AddNodeToContext(c, &node->prototype.base);
  qt::PlaceInChunk(c, qt::NewTestChunk());
  qt::ClearCalls();
  return {c, node, ProjectileSlotParams(kSlot)};
}

TimeClock Clock(s32 time, s32 delta = 900) { return TimeClock{kClockRunning, time, delta}; }
u32 Mode(const InstanceNodeType8* n) { return NodeMode(n->state); }
u32 Previous(const InstanceNodeType8* n) { return NodePreviousMode(n->state); }
// Sets the mode without its entry work: no list runs, no time is stamped, and the previous mode
// becomes 0. Tests that need a flight start time write time_stamp themselves.
void SetMode(InstanceNodeType8* n, u32 mode) { n->state = WithModes(n->state, mode, 0); }
const Vector4& Position(const Rig& r) { return r.context->place->position; }

// The tags of the command lists run since the last ClearCalls, in order (at most 4).
u32 ListsRun(u32* tags) {
  const u32 n = qt::Calls("CodeCommandRun");
  for (u32 i = 0; i < n && i < 4; ++i) tags[i] = static_cast<u32>(qt::CallArg("CodeCommandRun", i, 0));
  return n;
}

InstanceContext* ContextAt(f32 x, f32 y, f32 z) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->place->position = Vector4{x, y, z, 1.0f};
  c->place->flags = kPlacePositionNewer;
  return c;
}

constexpr u32 kRaySurface = 64;     // the surface the projectile's cast asks for
constexpr u32 kQueriedByRays = 16;  // the instance flag its query requires

// The next step (from the origin along +z) meets a wall of the chunk at z = 0.5, or, given an
// instance, that instance there (a box hull in the chunk's placement grid; of class 13 when it
// has no class of its own).
void NextCastHits(const Rig& r, InstanceContext* instance) {
  // Callers give the projectile 10 units a second along +z, so a 0.1 s step covers z from 0 to 1
  // and crosses both kinds of obstacle. The instance's hull reaches 0.2 each way from z = 0.5, so
  // its near face is at 0.3.
  ChunkData* chunk = r.context->chunk;
  if (instance == nullptr) {
    qt::GiveChunkPlane(chunk, 2, 0.5f, kRaySurface);
    return;
  }
  // A caller that sets classes keeps them; the default is for those to whom the class doesn't
  // matter, such as the hit message test.
  if (instance->nodes.classes == 0) instance->nodes.classes = 1u << 13;
  instance->flags |= kQueriedByRays;
  const Vector4 at{0.0f, 0.0f, 0.5f, 1.0f};
  instance->place->MoveTo(&at);
  qt::GiveBoxHull(instance, Vector4{-0.2f, -0.2f, -0.2f, 1.0f}, Vector4{0.2f, 0.2f, 0.2f, 1.0f});
  // Sorting comes last, once the instance has its final position and its hull.
  qt::SortIntoChunk(chunk, instance);
}

}  // namespace

QT_TEST(ProjectileNode, ConstructedGoneWithItsDefaults) {
  Rig r = NewProjectile();
  QT_EXPECT_EQ(r.node->prototype.base.table, qr::guest::kProjectileNodeMethods);
  // Unlike a pickup, which starts idle, a new projectile starts in mode 0, gone, and needs a
  // launch to fly.
  QT_EXPECT_EQ(Mode(r.node), 0u);
  // The bits of 0.6f. Homing adds this height to the target's position to get its aim point.
  QT_EXPECT_BITS(r.node->aim_height, 0x3F19999Au);
  QT_EXPECT_BITS(r.node->velocity.w, 0x3F800000u);
  // -1 stands for no message: a projectile that hits with this value leaves the instance's pending
  // messages empty.
  QT_EXPECT_EQ(r.node->hit_message, -1);
  QT_EXPECT_EQ(NodeClass(&r.node->prototype.base), 1u);
  QT_EXPECT_EQ(CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kGetKind),
               kProjectileKind);
  QT_EXPECT_EQ(CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kGetSlot), kSlot);
}

// Launch and deflect are requests that pass straight on to flight: the node ends in flight, just
// the flight list runs, and the previous mode is the one before the request. Gone runs no list but
// calls the removal hook. A request for flight during flight runs the list again without touching
// the previous mode.
QT_TEST(ProjectileNode, ModeRequestsRunTheListOfTheModeTheyEndIn) {
  struct Case {
    u32 from;
    u32 to;
    u32 mode;
    u32 previous;
    u32 list;  // tag run, 0 none
  } cases[] = {
      {kProjectileFlight, kProjectileFlight, kProjectileFlight, 0, kProjectileFlight + 1},  // again
      {kProjectileFlight, kProjectileGone, kProjectileGone, kProjectileFlight, 0},
      {kProjectileGone, kProjectileLaunch, kProjectileFlight, kProjectileGone, kProjectileFlight + 1},
      {kProjectileFlight, kProjectileDeflect, kProjectileFlight, kProjectileFlight, kProjectileFlight + 1},
      {kProjectileFlight, kProjectileDying, kProjectileDying, kProjectileFlight, kProjectileDying + 1},
      {kProjectileFlight, 9, 9, kProjectileFlight, 10},
  };
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    SetMode(r.node, c.from);
    TimeClock clock = Clock(500);
    SetProjectileMode(r.node, &clock, c.to);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    QT_EXPECT_EQ(Previous(r.node), c.previous);
    u32 tags[4] = {};
    QT_EXPECT_EQ(ListsRun(tags), c.list != 0 ? 1u : 0u);
    QT_EXPECT_EQ(tags[0], c.list);
    if (c.to == kProjectileGone) QT_EXPECT_EQ(qt::Calls("PrototypeRemovalHook"), 1u);
    // Dying restarts the time stamp, since the half second until removal is counted from here.
    if (c.to == kProjectileDying) QT_EXPECT_EQ(r.node->time_stamp, 500);
  }
}

QT_TEST(ProjectileNode, LaunchKeepsAGivenVelocityElseFliesForwardAtTheLaunchSpeed) {
  for (u32 given = 0; given < 2; ++given) {
    Rig r = NewProjectile();
    r.params->launch_speed = 20.0f;
    if (given != 0) {
      const Vector4 v{3.0f, 0.0f, 4.0f, 1.0f};
      // A strength of -1 sets the velocity and nothing asks for a push. The speed is taken from
      // its length: (3, 0, 4) gives 5.
      CallClassTableAt(r.node, GameNode::kTableWord, title_node_slot::kSetLaunchVelocity, &v,
                       -1.0f);
      QT_EXPECT_EQ(r.node->speed, 5.0f);
    }
    TimeClock clock = Clock(700);
    SetProjectileMode(r.node, &clock, kProjectileLaunch);
    QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileFlight));
    QT_EXPECT_EQ(r.node->time_stamp, 700);
    // Without a given velocity the launch uses the context's forward axis, +z here, times the
    // launch speed of 20. With one, the launch speed is ignored.
    QT_EXPECT_EQ(r.node->velocity.x, given != 0 ? 3.0f : 0.0f);
    QT_EXPECT_EQ(r.node->velocity.z, given != 0 ? 4.0f : 20.0f);
  }
}

// 2.2 s is 19800 ticks and the limit is exclusive: at exactly 19800 the projectile still flies,
// ten ticks later it is spent. Staying in flight runs no list, so the single list seen is the
// spent one.
QT_TEST(ProjectileNode, FlightEndsAfterTwoPointTwoSeconds) {
  struct Case {
    s32 age;
    u32 mode;
  } cases[] = {{19800, kProjectileFlight}, {19810, kProjectileSpent}};  // 2.2 s, just after
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    SetMode(r.node, kProjectileFlight);
    // The age is the clock less this stamp, so a start other than 0 shows that the difference is
    // used and not the bare clock.
    r.node->time_stamp = 1000;
    TimeClock clock = Clock(1000 + c.age);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    u32 tags[4] = {};
    QT_EXPECT_EQ(ListsRun(tags), c.mode == kProjectileSpent ? 1u : 0u);
    if (c.mode == kProjectileSpent) QT_EXPECT_EQ(tags[0], kProjectileSpent + 1u);
  }
}

QT_TEST(ProjectileNode, FlightMovesByTheStepAndATinyStepMovesNothing) {
  struct Case {
    f32 vz;
    bool moved;
  } cases[] = {{10.0f, true}, {4e-4f, false}};  // 0.1 s frames: 1.0 and 4e-5
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    SetMode(r.node, kProjectileFlight);
    r.node->velocity = Vector4{0.0f, 0.0f, c.vz, 1.0f};
    // At z = 50 the wall is out of reach of a step of 1.0, so the cast is made but finds nothing.
    qt::GiveChunkPlane(r.context->chunk, 2, 50.0f, kRaySurface);  // far beyond the step
    TimeClock clock = Clock(900);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileFlight));
    // A step too small to move is dropped before the cast, so a projectile almost at rest costs no
    // ray and does not get onto the moved list.
    QT_EXPECT_EQ(qt::Calls("orve_math_set_ray"), c.moved ? 1u : 0u);  // one cast of the step
    QT_EXPECT_EQ((r.context->flags & kContextOnMovedList) != 0, c.moved);
    if (c.moved) QT_EXPECT_NEAR(Position(r).z, 1.0f, 1e-5f);
  }
}

// What holds gravity off is the state bit for homing together with the slot's homing flag; the
// slot's flag alone does not. In the second case the bit is cleared for want of a target, yet that
// same update still applies no gravity.
QT_TEST(ProjectileNode, GravityPullsUnlessHoming) {
  struct Case {
    u32 flags;
    bool homing_on;
    f32 vy;
  } cases[] = {
      {kProjectileGravity, false, -1.0f},                          // 10 a second for 0.1 s
      {kProjectileGravity | kProjectileHoming, true, 0.0f},        // homing without a target
      {kProjectileGravity | kProjectileHoming, false, -1.0f},      // homing not switched on
  };
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    r.params->flags = c.flags;
    r.params->gravity = 10.0f;
    SetMode(r.node, kProjectileFlight);
    if (c.homing_on) r.node->state |= kProjectileHomingOn;
    TimeClock clock = Clock(900);
    NodeUpdate(&r.node->prototype.base, &clock);
    // 10 x 0.1 s gives a change of -1 in one frame.
    QT_EXPECT_NEAR(r.node->velocity.y, c.vy, 1e-5f);
    QT_EXPECT_EQ(r.node->state & kProjectileHomingOn, 0u);  // no target: homing ends
  }
}

// The homing time of 1.0 s is 9000 ticks, and steering stops when the age reaches it exactly. The
// homing bit stays set after that, so gravity stays off and the projectile flies straight on.
QT_TEST(ProjectileNode, HomingSteersUntilTheHomingTime) {
  struct Case {
    s32 age;
    u32 steers;
  } cases[] = {{8000, 1}, {9000, 0}};  // homing time 1.0 s: 0.89 s steers, 1.0 s does not
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    r.params->flags = kProjectileHoming | kProjectileHomingLimit | kProjectileGravity;
    r.params->homing_time = 1.0f;
    r.params->homing_factor = 0.5f;
    r.params->homing_turn_scale = 4.0f;
    r.params->gravity = 10.0f;
    SetMode(r.node, kProjectileFlight);
    r.node->speed = 8.0f;
    r.node->state |= kProjectileHomingOn;
    // The node holds its target through a counted reference, not a bare context pointer.
    r.node->target = AddReference(ContextAt(0.0f, 1.0f, 9.0f));
    r.node->time_stamp = 100;
    TimeClock clock = Clock(100 + c.age);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(r.node->velocity.y, 0.0f);  // no gravity while the homing flags stay set
    QT_EXPECT_NE(r.node->state & kProjectileHomingOn, 0u);
    ObjectPlace* place = r.node->prototype.base.owner->place;
    // Steering changes the place's rotation, so the matrix has to be rebuilt before its forward
    // axis, elements 8 to 10, can be read.
    RotateAndTranslate(place);
    const f32* forward = &place->matrix.m[8];
    if (c.steers == 0) {
      QT_EXPECT_EQ(forward[1], 0.0f);  // not turned
    } else {
      // The velocity is speed times forward as it was before this frame's turn, so the flight path
      // follows the turn one frame late. That is also why velocity.y is still 0 while the axis
      // already points up.
      QT_EXPECT_EQ(r.node->velocity.z, 8.0f);  // along the forward axis of the frame's start
      // Turned (a turn factor of 0.5 x 4, at most 1) toward the aim point 1.6 up (height + 0.6)
      // and 9 ahead.
      QT_EXPECT_NEAR(forward[0], 0.0f, 1e-4f);
      // The ratio of the two components is the slope to the aim point, so the check does not
      // depend on the axis's length.
      QT_EXPECT_NEAR(forward[1] / forward[2], 1.6f / 9.0f, 1e-2f);
    }
  }
}

// The hit's class mask picks the mode, and the order of the questions matters when several bits
// are set. Classes 18 and 21 share the class 16 mode. An instance of another class, such as 3,
// neither stops the projectile nor runs a list.
QT_TEST(ProjectileNode, HitsByNodeClass) {
  struct Case {
    u32 classes;
    u32 mode;
  } cases[] = {
      {(1u << 13) | (1u << 15), kProjectileHitClass15},  // class 15 is asked first
      {1u << 13, kProjectileHitClass13},
      {1u << 18, kProjectileHitClass16},
      {1u << 21, kProjectileHitClass16},
      {1u << 12, kProjectileHitCharacter},
      {1u << 3, kProjectileFlight},
  };
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    SetMode(r.node, kProjectileFlight);
    r.node->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    InstanceContext* h = qt::NewContext(nullptr);
    h->nodes.classes = c.classes;
    NextCastHits(r, h);
    TimeClock clock = Clock(900);
    NodeUpdate(&r.node->prototype.base, &clock);
    QT_EXPECT_EQ(Mode(r.node), c.mode);
    u32 tags[4] = {};
    QT_EXPECT_EQ(ListsRun(tags), c.mode != kProjectileFlight ? 1u : 0u);
    QT_EXPECT_EQ(tags[0], c.mode != kProjectileFlight ? c.mode + 1 : 0u);
  }
}

QT_TEST(ProjectileNode, AWorldHitSpendsAndTheNextFrameStartsDying) {
  Rig r = NewProjectile();
  SetMode(r.node, kProjectileFlight);
  r.node->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  // No instance is given, so the step meets the wall.
  NextCastHits(r, nullptr);
  TimeClock clock = Clock(900);
  NodeUpdate(&r.node->prototype.base, &clock);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileSpent));
  // Both bits are set by hand so that finding them clear later shows that entering dying removed
  // them.
  r.context->flags |= 0x410u;
  ProjectileAddEmitter(r.node, 3);
  // Drops the spent list from the log; the count of 1 below is then the dying list alone.
  qt::ClearCalls();
  TimeClock next = Clock(1800);
  NodeUpdate(&r.node->prototype.base, &next);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileDying));
  QT_EXPECT_EQ(Previous(r.node), static_cast<u32>(kProjectileSpent));
  QT_EXPECT_EQ(r.node->time_stamp, 1800);
  QT_EXPECT_EQ(r.context->flags & 0x410u, 0u);
  QT_EXPECT_EQ(r.node->particle_set, nullptr);
  u32 tags[4] = {};
  QT_EXPECT_EQ(ListsRun(tags), 1u);
  QT_EXPECT_EQ(tags[0], kProjectileDying + 1u);
  // Half a second later it is gone.
  TimeClock later = Clock(1800 + 4500);
  NodeUpdate(&r.node->prototype.base, &later);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileDying));
  TimeClock gone = Clock(1800 + 4510);
  NodeUpdate(&r.node->prototype.base, &gone);
  QT_EXPECT_EQ(Mode(r.node), 0u);
  // Removal at the end of dying records dying as the previous mode and makes the context dormant.
  QT_EXPECT_EQ(Previous(r.node), static_cast<u32>(kProjectileDying));
  QT_EXPECT_EQ(qt::Calls("PrototypeRemovalHook"), 1u);
  QT_EXPECT_NE(r.context->flags & kContextDormant, 0u);
}

QT_TEST(ProjectileNode, AHitMessageTellsEachInstanceHit) {
  // The step of 2 visits -1 and 1: no message, then a message.
  for (s32 message = -1; message < 2; message += 2) {
    Rig r = NewProjectile();
    SetMode(r.node, kProjectileFlight);
    r.node->hit_message = static_cast<s16>(message);
    r.node->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    InstanceContext* h = qt::NewContext(nullptr);
    NextCastHits(r, h);
    TimeClock clock = Clock(900);
    NodeUpdate(&r.node->prototype.base, &clock);
    if (message == -1) {
      QT_EXPECT_EQ(h->pending_messages, nullptr);
    } else {
      QT_ASSERT_NE(h->pending_messages, nullptr);
    }
  }
}

// The wait is exclusive: 2700 ticks, 0.3 s, is refused and 2790 is accepted. A refused deflection
// runs no list and leaves the velocity as the first one turned it.
QT_TEST(ProjectileNode, DeflectionsNeedThreeTenthsOfASecondBetweenThem) {
  struct Case {
    s32 gap;
    u32 lists;
  } cases[] = {{2700, 1}, {2790, 2}};  // 0.3 s: the second does nothing; 0.31 s: both run
  for (const Case& c : cases) {
    Rig r = NewProjectile();
    SetMode(r.node, kProjectileFlight);
    r.node->speed = 10.0f;
    r.node->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    InstanceContext* focus = ContextAt(0.0f, 0.0f, 5.0f);
    // The world box is written as two vectors, its low and high corners: a box 2 units wide around
    // the focus at z = 5, straight ahead of the projectile.
    auto* box = reinterpret_cast<Vector4*>(focus->collision.world_box);
    box[0] = Vector4{-1.0f, -1.0f, 4.0f, 1.0f};
    box[1] = Vector4{1.0f, 1.0f, 6.0f, 1.0f};
    r.node->prototype.focus.instance = focus;
    r.node->prototype.flags |= kAgentFocusInstance;
    // A fixed seed keeps any random part of the deflection the same from run to run.
    qt::SeedLibraryRandom(7);
    TimeClock first = Clock(9000);
    ProjectileDeflectTowardFocus(r.node, &first);
    TimeClock second = Clock(9000 + c.gap);
    ProjectileDeflectTowardFocus(r.node, &second);
    u32 tags[4] = {};
    QT_EXPECT_EQ(ListsRun(tags), c.lists);
    // This is the deflect mode's own list. A bare request for the deflect mode with no focus, as
    // in the mode request test, runs the flight list instead.
    QT_EXPECT_EQ(tags[0], kProjectileDeflect + 1u);
    // Each deflection turns the velocity back off the focus's box.
    QT_EXPECT_NEAR(r.node->velocity.z, c.lists == 1 ? -10.0f : 10.0f, 1e-4f);
    QT_EXPECT_NE(r.context->flags & kContextOnMovedList, 0u);
  }
}

QT_TEST(ProjectileNode, ScriptEventsSelectModesWithoutAContextFlag) {
  Rig r = NewProjectile();
  SetMode(r.node, kProjectileFlight);
  // Mode ids start at 0x60 in this rig, so without bit 15 the starter is the id of dying. The
  // context's flag 0x10 is not set, which would make a pickup ignore the event.
  const u16 starter = 0x8060 + kProjectileDying;  // bit 15 ignored
  auto* event = static_cast<ScriptEventCaller*>(MemoryAllocate(sizeof(ScriptEventCaller)));
  ReferenceRecord* none = nullptr;
  InitScriptEventCaller(event, &starter, 0, 0, &none, nullptr, 2);
  ReferenceRecord* holder = AddRecordReference(&event->head.reference, event);
  holder->count_flags |= kReferenceOwning;
  NodeHandleMessage(&r.node->prototype.base, &holder);
  QT_EXPECT_EQ(Mode(r.node), static_cast<u32>(kProjectileDying));
}

QT_TEST(ProjectileNode, AimFromAHolderWithoutACharacterNodeTakesItsNodesTarget) {
  Rig r = NewProjectile();
  r.params->flags = kProjectileAimFromHolder;
  InstanceContext* holder = qt::NewContext(nullptr);
  // The holder is found through the collision's skip partner, stored as a guest address.
  r.context->collision.skip_partner = GuestAddress(holder);
  // The holder gets a plain projectile node and no character node, so the aim must ask that node
  // for its current target.
  auto* holder_node = InitInstanceNodeType8(MemoryAllocate(sizeof(InstanceNodeType8)));
  qt::AddNodeToContext(holder, &holder_node->prototype.base);
  InstanceContext* target = qt::NewContext(nullptr);
  // The kit makes the target query return this context, so no real search for a target takes
  // place.
  qt::Answer("PrototypeCurrentTarget", GuestAddress(target));
  TimeClock clock = Clock(900);
  SetProjectileMode(r.node, &clock, kProjectileLaunch);
  QT_EXPECT_EQ(HolderTarget(reinterpret_cast<ReferenceRecord* const*>(&qr::guest::ShooterReference())), holder);
  QT_EXPECT_EQ(HolderTarget(&r.node->target), target);
  // The launch switches homing on once it has found a target, although the slot's flags here hold
  // nothing but the aim from the holder.
  QT_EXPECT_NE(r.node->state & kProjectileHomingOn, 0u);
  // The narrower mask in flight.
  qt::ClearCalls();
  // Replaces whatever the launch aimed at, so the next step runs along +z into the character
  // placed there.
  r.node->velocity = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  InstanceContext* character = qt::NewContext(nullptr);
  character->nodes.classes = 1u << 12;  // met by the wide mask only
  NextCastHits(r, character);
  NodeUpdate(&r.node->prototype.base, &clock);
  // With a shooter's target set, the cast must not report this character. The same instance is a
  // character hit for a projectile put into flight directly, as the class table above shows.
  QT_EXPECT_NE(Mode(r.node), static_cast<u32>(kProjectileHitCharacter));
}
