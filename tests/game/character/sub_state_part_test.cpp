// The sub-state part's frames: what idle makes of action 2 (stale and fresh presses, the motion
// modes that ignore it, hang and leap targets), the swipe's and the hang's state times, the hang
// held by action 2 and left on a fresh press or a jump, the leap's flight time, and the hand's
// geometry and placing, on type-3 kit characters with a hand key point, a hand tool and targets
// in the character's chunk grid found by the product's barrel search.
#include "game/agents/place_sync.h"
#include "game/character/barrel_search.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/sub_state_part.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_hull.h"

namespace {

constexpr s32 kFrame = 150;
constexpr u32 kNone = qt::kNoQueuedSlot;
constexpr f32 kGravity = 20.0f;

// A node as the part reads it: the GameNode, then the agent word (+24).
struct AgentNode {
  GameNode base;
  u32 agent;
};

// Puts a bare node into the instance's table (only its words are read here).
AgentNode* GiveNode(InstanceContext* c, u32 slot, u32 agent = 0) {
  auto* n = qt::NewRecord<AgentNode>();
  n->base.owner = c;
  n->agent = agent;
  c->nodes.nodes[slot] = &n->base;
  c->nodes.classes |= 1u << slot;
  return n;
}

struct Grabbing {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  SubStatePart* part;
  InstanceCreationHelperPlayableCharacter* body;
  qt::ObjectInstance tool_agent;  // hears the hand tool's events
  InstanceContext* tool;
  TimeClock clock;
};

// A type-3 character at the origin facing +z, gravity property 20 (or `gravity`), its hand key
// point at (0, 1, 0.5) pointing ahead, a hand tool in its node list and a search box of 20 units
// about it.
Grabbing NewGrabbing(f32 gravity = kGravity) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  const f32 floats[2] = {0.0f, gravity};
  Grabbing g{qt::NewTunedCharacter(3, {nullptr, 0}, {floats, 2}, 128), nullptr, nullptr, nullptr,
             qt::NewCharacter(0, 20), nullptr, TimeClock{1, 90000, kFrame}};
  g.x = reinterpret_cast<PlayableCharacterContext*>(g.o.agent);
  g.part = static_cast<SubStatePart*>(g.x->sub_state_part);
  g.body = CharacterBody(g.x);
  SetModeOf(g.x, 3);
  qt::SetKeyPointPose(g.o.context, 8, Vector4{0.0f, 1.0f, 0.5f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});

  g.tool = qt::NewPlacedContext(nullptr, 0.0f, 1.0f, 0.5f);
  GiveNode(g.tool, 19, GuestAddress(g.tool_agent.agent));
  qt::AddHandTool(qt::GiveHandToolList(g.o.context), g.tool);

  qt::GiveChunkGrid(g.o.context->chunk);
  g.part->block.flags |= 0x1000;  // the candidates' mode test is not what is tested here
  g.part->block.offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 lo{-10.0f, -10.0f, -10.0f, 1.0f}, hi{10.0f, 10.0f, 10.0f, 1.0f};
  BuildBoxHull(&g.part->block.hull, &lo, &hi);
  return g;
}

enum class Grip { kNone, kHang, kLeap };
// A target 5 ahead with a leap node (slot 17, the pair the part's block searches for) whose agent
// is a character of type 1 (hang) or 0 (leap).
InstanceContext* PlaceTarget(Grabbing& g, Grip grip) {
  InstanceContext* t = qt::NewContext(nullptr);
  const Vector4 at{0.0f, 0.0f, 5.0f, 1.0f};
  t->place->MoveTo(&at);
  qt::GiveBoxHull(t, Vector4{-0.5f, -0.5f, -0.5f, 1.0f}, Vector4{0.5f, 0.5f, 0.5f, 1.0f});
  if (grip != Grip::kNone) {
    qt::ObjectInstance holder = qt::NewCharacter(grip == Grip::kHang ? 1 : 0);
    GiveNode(t, 17, GuestAddress(holder.agent));
  }
  qt::PlaceWorldInstance(g.o.context->chunk, t, t->nodes.classes);
  return t;
}

void Enter(Grabbing& g, u32 state, u32 mode, s32 elapsed, s32 duration) {
  g.part->state = (g.part->state & ~0x7FFu) | (kSubNoRequest << 4) | (mode << 8) | state;
  g.part->stamp = g.clock.time - elapsed;
  g.part->duration = duration;
}

void Frame(Grabbing& g, f32 action2, f32 action0 = 0.0f) {
  ClearFloatClaims(g.body);
  ClearIntegerClaim(g.body);
  FUN_001467d0_n32(g.part, &g.clock, action2, action0);
  g.clock.time += g.clock.delta;
}

u32 State(const Grabbing& g) { return g.part->state & 0xFu; }
u32 Requested(const Grabbing& g) { return (g.part->state >> 4) & 0xFu; }
u32 Mode(const Grabbing& g) { return (g.part->state >> 8) & 0x7u; }
f32 GravityOf(const Grabbing& g) { return __builtin_bit_cast(f32, g.body->reserved); }
InstanceContext* Target(const Grabbing& g) {
  return static_cast<InstanceContext*>(HolderTarget(&g.part->block.target));
}

// The events queued on an instance, oldest first, as one number per event in base 1000.
u64 Events(InstanceContext* c) {
  u32 slots[16];
  const u32 n = qt::QueuedSlots(c, slots, 16);
  u64 all = 0;
  for (u32 i = 0; i < n; ++i) all = all * 1000 + slots[i];
  return all;
}

}  // namespace

QT_TEST(SubStatePart, IdleTakesAction2ByTargetPressAndMotionMode) {
  struct Case {
    const char* label;
    f32 action2;
    u32 motion;
    bool stale;  // the last press came before idle began
    Grip grip;
    u32 requested, mode, event;
  } cases[] = {
      {"no press clears the mode", 0.0f, 3, false, Grip::kNone, kSubNoRequest, kSubNoMode, kNone},
      {"a press held from before idle: event 111", 1.0f, 3, true, Grip::kNone, kSubNoRequest, kSubNoMode, 111},
      {"a fresh press swipes", 1.0f, 3, false, Grip::kNone, kSubSwipeTurn, kSubSwipeMode, 60},
      {"motion mode 0 does not", 1.0f, 0, false, Grip::kNone, kSubSwipeTurn, kSubSwipeMode, 60},
      {"motion mode 6 ignores action 2", 1.0f, 6, false, Grip::kNone, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 7 ignores action 2", 1.0f, 7, false, Grip::kNone, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 8 ignores action 2", 1.0f, 8, false, Grip::kHang, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 9 does not", 1.0f, 9, false, Grip::kNone, kSubSwipeTurn, kSubSwipeMode, 60},
      {"motion mode 10 ignores action 2", 1.0f, 10, false, Grip::kNone, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 11 ignores action 2", 1.0f, 11, false, Grip::kNone, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 12 ignores action 2", 1.0f, 12, false, Grip::kLeap, kSubNoRequest, kSubNoMode, kNone},
      {"motion mode 13 does not", 1.0f, 13, false, Grip::kNone, kSubSwipeTurn, kSubSwipeMode, 60},
      {"a type-1 agent's node is hung from", 1.0f, 3, true, Grip::kHang, kSubWindUp, kSubHangMode, 55},
      {"another agent's node is leapt to", 1.0f, 3, false, Grip::kLeap, kSubWindUp, kSubLeapMode, 55},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    InstanceContext* t = PlaceTarget(g, k.grip);
    SetModeOf(g.x, k.motion);
    Enter(g, kSubIdle, kSubSwipeMode, 300, 0);
    g.part->pressed_at = g.part->stamp + (k.stale ? -1 : 0);
    g.part->state |= 0x1000;  // held: this frame is not a new press
    Frame(g, k.action2);
    const bool timed = k.requested == kSubWindUp || k.requested == kSubSwipeTurn;
    const bool ok = Requested(g) == k.requested && Mode(g) == k.mode && qt::NewestSlot(g.o.context) == k.event &&
                    (!timed || g.part->duration == 1079) && Target(g) == (k.grip != Grip::kNone ? t : nullptr);
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(SubStatePart, StalePressesStartASwipeOnlyAfterAFreshOne) {
  Grabbing g = NewGrabbing();
  Enter(g, kSubIdle, kSubNoMode, 300, 0);
  g.part->pressed_at = g.part->stamp - 1;
  g.part->state |= 0x1000;
  Frame(g, 1.0f);
  Frame(g, 1.0f);
  QT_EXPECT_EQ(Requested(g), kSubNoRequest);
  QT_EXPECT_EQ(Events(g.o.context), 111111u);
  Frame(g, 0.0f);  // let go, then a fresh press is stamped and swipes on the next frame
  const s32 pressed = g.clock.time;
  Frame(g, 1.0f);
  QT_EXPECT_EQ(g.part->pressed_at, pressed);
  Frame(g, 1.0f);
  QT_EXPECT_EQ(Requested(g), kSubSwipeTurn);
  QT_EXPECT_EQ(Mode(g), kSubSwipeMode);
}

QT_TEST(SubStatePart, SwipeRunsItsStatesForTruncatedTicksAndReturnsToIdle) {
  Grabbing g = NewGrabbing();
  Enter(g, kSubIdle, kSubNoMode, 300, 0);
  g.part->pressed_at = g.part->stamp;
  struct Step {
    u32 state;
    s32 duration;  // ticks of 0.12, 0.18, 0.08 and 0.1 s under rounding toward zero
  } steps[] = {{kSubSwipeTurn, 1079}, {kSubSwipeOut, 1620}, {kSubSwipeBack, 719}, {kSubSwipeEnd, 900}};
  Frame(g, 1.0f);
  for (const Step& s : steps) {
    Frame(g, 1.0f);  // the request is taken and stamped
    QT_ASSERT_EQ(State(g), s.state);
    QT_EXPECT_EQ(g.part->duration, s.duration);
    QT_EXPECT_EQ(g.part->stamp, g.clock.time - kFrame);
    const s32 frames = (s.duration + kFrame - 1) / kFrame;
    for (s32 i = 1; i < frames; ++i) Frame(g, 1.0f);
    QT_EXPECT_EQ(Requested(g), kSubNoRequest);
    Frame(g, 1.0f);  // the time is up in this one
    QT_EXPECT_EQ(Requested(g), s.state == kSubSwipeEnd ? kSubIdle : s.state + 1);
  }
  Frame(g, 0.0f);
  QT_EXPECT_EQ(State(g), kSubIdle);
  QT_EXPECT_EQ(Events(g.o.context), 60u);
  QT_EXPECT_EQ(Events(g.tool_agent.context), 15016017u);
  // Both the character's and the tool's events are queued plain: no start flag, runner slot 0.
  InstanceContext* const told[] = {g.o.context, g.tool_agent.context};
  for (InstanceContext* c : told) {
    qt::QueuedStarter queued[8];
    const u32 n = qt::QueuedStarters(c, queued, 8);
    for (u32 i = 0; i < n; ++i) QT_EXPECT_TRUE(queued[i].flag == 0 && queued[i].slot == 0);
  }
  // Every swipe state but the end claims the planar requests only on the ground; the end always.
  QT_EXPECT_EQ(GravityOf(g), kGravity);
}

QT_TEST(SubStatePart, HangIsHeldByAction2AndLeftOnAFreshPressOrAJump) {
  struct Case {
    const char* label;
    u32 state;
    f32 action2, action0;
    bool held;  // action 2 was above 0 in the last frame
    u32 requested, event;
    s32 duration;
    bool holds;    // the three requests claimed with 0 and no gravity
    bool gravity;  // the gravity restored
  } cases[] = {
      {"let go of action 2: held in place", kSubHang, 0.0f, 0.0f, true, kSubNoRequest, kNone, 7, true, false},
      {"action 2 held: still hanging", kSubHang, 1.0f, 0.0f, true, kSubNoRequest, kNone, 7, true, false},
      {"a fresh press releases", kSubHang, 1.0f, 0.0f, false, kSubRelease, kNone, 7, false, false},
      {"action 0 jumps off", kSubHang, 1.0f, 1.0f, true, kSubJumpOffWait, 64, 900, false, false},
      {"the release lets go softly", kSubRelease, 0.0f, 0.0f, false, kSubReleaseWait, 63, 1800, false, true},
      {"or jumps off with action 0", kSubRelease, 0.0f, 1.0f, false, kSubJumpOffWait, 64, 900, false, false},
      {"no press and none before: held in place", kSubHang, 0.0f, 0.0f, false, kSubNoRequest, kNone, 7, true, false},
      {"the jump-off wait's end restores the gravity", kSubJumpOffWait, 0.0f, 0.0f, false, kSubIdle, kNone, 7, false, true},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    Enter(g, k.state, kSubHangMode, 300, 7);
    if (k.held) g.part->state |= 0x1000;
    g.body->reserved = __builtin_bit_cast(u32, 3.0f);
    g.body->float_requests[0] = g.body->float_requests[1] = g.body->float_requests[2] = 9.0f;
    Frame(g, k.action2, k.action0);
    const f32* asked = g.body->float_requests;
    const bool claimed = (g.body->requests & 0xE0000u) == 0xE0000u && asked[0] == 0.0f &&
                         asked[1] == 0.0f && asked[2] == 0.0f;
    const bool ok = Requested(g) == k.requested && qt::NewestSlot(g.o.context) == k.event &&
                    g.part->duration == k.duration && claimed == k.holds &&
                    GravityOf(g) == (k.holds ? 0.0f : k.gravity ? kGravity : 3.0f);
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(SubStatePart, HangRunsWindUpReachAndPullInThenStays) {
  Grabbing g = NewGrabbing();
  qt::KitObjectNode* node = qt::NewObjectNode(0);
  qt::AddNodeToContext(g.o.context, &node->base);
  node->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  InstanceContext* t = PlaceTarget(g, Grip::kHang);
  Enter(g, kSubIdle, kSubNoMode, 300, 0);
  g.part->pressed_at = g.part->stamp;
  Frame(g, 1.0f);
  g.part->block.aim_point = Vector4{0.0f, 1.0f, 4.5f, 1.0f};  // the marker upkeep's, faked here
  struct Step {
    u32 state;
    s32 duration;
  } steps[] = {{kSubWindUp, 1079}, {kSubReach, 900}, {kSubPullIn, 2520}};
  for (const Step& s : steps) {
    Frame(g, 1.0f);
    QT_ASSERT_EQ(State(g), s.state);
    QT_EXPECT_EQ(g.part->duration, s.duration);
    for (s32 i = 0; i < 40 && Requested(g) == kSubNoRequest; ++i) Frame(g, 1.0f);
  }
  QT_EXPECT_EQ(Requested(g), kSubHang);
  for (s32 i = 0; i < 30; ++i) Frame(g, 1.0f);
  QT_EXPECT_EQ(State(g), kSubHang);
  QT_EXPECT_EQ(Requested(g), kSubNoRequest);
  QT_EXPECT_EQ(Target(g), t);
  QT_EXPECT_EQ(Events(g.o.context), 55057062u);
  QT_EXPECT_EQ(Events(g.tool_agent.context), 11012014u);
  // The reach's end handed the mover the reach's velocity, keeping the old one.
  QT_EXPECT_EQ(node->mover->previous_velocity.z, 3.0f);
  QT_EXPECT_NEAR(node->mover->velocity.z, (4.5f - 0.5f) / 0.28f, 0.01f);
  QT_EXPECT_EQ(GravityOf(g), 0.0f);
}

// The flight time is the later root of the rise under the character's gravity: without gravity
// the one root (the rise over the 10 units a second), under a gravity that pulls upward the second
// root the solver gives; a flight not ahead of now falls back to 0.01 s. The leap point is taken
// from the target's translation when that is newer than its position.
QT_TEST(SubStatePart, LeapFlightTimeFallsBackWithoutARealRoot) {
  struct Case {
    const char* label;
    f32 rise;  // of the leap point over the reach point
    f32 flight;
    f32 gravity = kGravity;
    bool moved = false;  // the target's translation is newer than its (stale) position
    bool turned = false;  // the character faces -z: the launch is along its facing
  } cases[] = {
      {"no real root: 0.01 s", 10.0f, 0.01f},
      {"level: the later of 0 and 1 s", 0.0f, 1.0f},
      {"below: the positive root", -5.0f, 1.3660254f},
      {"no gravity: the one root, the rise over 10", 5.0f, 0.5f, 0.0f},
      {"no gravity, level: no flight ahead, 0.01 s", 0.0f, 0.01f, 0.0f},
      {"pulled upward: the later of -2 and 1 s", 20.0f, 1.0f, -kGravity},
      {"pulled upward, level: the later of -1 and 0 s is not ahead", 0.0f, 0.01f, -kGravity},
      {"level, the target moved by its translation", 0.0f, 1.0f, kGravity, true},
      {"level, turned half about", 0.0f, 1.0f, kGravity, false, true},
  };
  GuestPointer<Vector4>(qr::guest::kCameraTuningVectors)[7] = Vector4{0.0f, -4.8f, 14.4f, 1.0f};
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing(k.gravity);
    InstanceContext* t = PlaceTarget(g, Grip::kNone);
    g.part->block.target = AddReference(t);
    if (k.turned) {
      const s32 none = 0, half = 32768;
      Vector4 q{};
      GetRotationXYZ(&q, &none, &half, &none);
      g.o.context->place->TurnTo(&q);
    }
    // The leap point is the target's (0, 0, 5) plus the offset turned with the character; the
    // reach point lies 4 behind it horizontally and `rise` below it.
    const f32 reach_z = k.turned ? -5.4f : 15.4f;
    g.part->reach = Vector4{0.0f, -4.8f - k.rise, reach_z, 1.0f};
    Enter(g, kSubPullIn, kSubLeapMode, 3000, 2520);
    Frame(g, 0.0f);
    QT_ASSERT_EQ(Requested(g), kSubLeap);
    QT_ASSERT_EQ(g.part->duration, 4500);
    g.part->reach = Vector4{0.0f, -4.8f - k.rise, reach_z, 1.0f};  // as the pull-in left it
    if (k.moved) {
      // Its position still 5 nearer, at the origin; its matrix's translation at (0, 0, 5).
      t->place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
      t->place->matrix.m[12] = 0.0f;
      t->place->matrix.m[13] = 0.0f;
      t->place->matrix.m[14] = 5.0f;
      t->place->matrix.m[15] = 1.0f;
      t->place->flags = (t->place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    Frame(g, 0.0f);
    auto* jump = static_cast<JumpController*>(g.x->jump_part);
    const Vector4* blend = GuestPointer<Vector4>(GuestAddress(g.x->walk_part) + 32);
    const bool ok = (jump->state & 0x4000u) != 0 && ((jump->state >> 15) & 0xFFu) == 61 &&
                    __builtin_bit_cast(f32, jump->speed_bits) == 10.0f &&
                    jump->gravity == k.gravity && gm::Abs(blend->x) < 1e-3f && blend->w == 1.0f &&
                    gm::Abs(gm::Abs(blend->z) - 1.1f * 4.0f / k.flight) < 0.01f * (1.0f / k.flight) &&
                    (blend->z < 0.0f) == k.turned;
    if (!ok) QT_FAIL(k.label);
    // The flight takes exactly 1 s: the speed is 1.1 times the 4 units to cover.
    if (k.flight == 1.0f && !k.turned) QT_EXPECT_BITS(blend->z, 0x408CCCCDu);
    QT_EXPECT_EQ(Events(g.tool_agent.context), 13u);
    // Later frames wait out the 0.5 s and then drop the target.
    for (s32 i = 0; i < 29; ++i) Frame(g, 0.0f);
    QT_EXPECT_EQ(Requested(g), kSubNoRequest);
    Frame(g, 0.0f);
    QT_EXPECT_EQ(Requested(g), kSubIdle);
    QT_EXPECT_EQ(Target(g), nullptr);
  }
}

QT_TEST(SubStatePart, GeometryAndPlacing) {
  Grabbing g = NewGrabbing();
  Vector4 hand{}, reach{}, leap{9.0f, 9.0f, 9.0f, 1.0f};
  s32 facing = 7, yaw = 7;
  FUN_001445f0(g.part, &hand, &facing, &reach, &yaw, &leap);
  QT_EXPECT_EQ(hand.z, 0.5f);
  QT_EXPECT_EQ(reach.z, 5.5f);  // 5 along the hand without a target
  QT_EXPECT_EQ(facing, 0);
  QT_EXPECT_EQ(leap.x, 9.0f);  // no target: the zero leap point is not written
  // In mode 1 with a target the yaw faces against the target's matrix's third row.
  InstanceContext* t = PlaceTarget(g, Grip::kNone);
  g.part->block.target = AddReference(t);
  g.part->block.aim_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  f32* third = reinterpret_cast<f32*>(g.part->block.matrix + 32);
  third[0] = 1.0f;
  third[2] = 0.0f;
  g.part->state |= kSubHangMode << 8;
  FUN_001445f0(g.part, nullptr, nullptr, &reach, &yaw, nullptr);
  QT_EXPECT_EQ(reach.z, 3.0f);
  s32 along_x = 0;
  const Vector4 x_axis{1.0f, 0.0f, 0.0f, 1.0f};
  FUN_0018cfc0(&along_x, &x_axis);
  QT_EXPECT_EQ(yaw, -along_x);
  QT_EXPECT_NE(along_x, 0);

  // Pulling in, the character moves so that its hand joint lies on the hand point; the tool's agent
  // takes the hand and aim points.
  FUN_001467d0_n32(g.part, &g.clock, 0.0f, 0.0f);  // takes the hand tool
  Enter(g, kSubPullIn, kSubHangMode, 0, 100);
  const Vector4 aim{4.0f, 4.0f, 4.0f, 1.0f}, to{1.0f, 1.0f, 0.5f, 1.0f};
  const Vector4 at = g.o.context->place->position;
  FUN_00144a90(g.part, &aim, &to);
  // The hand joint's point is its matrix's translation, (0, 1, 0.5), not another of its rows.
  QT_EXPECT_EQ(g.o.context->place->position.x, at.x + 1.0f);
  QT_EXPECT_EQ(g.o.context->place->position.y, at.y);
  QT_EXPECT_EQ(g.o.context->place->position.z, at.z);
  QT_EXPECT_EQ(g.o.context->place->flags & 0x5u, 0x1u);
  const u32 agent = GuestAddress(g.tool_agent.agent);
  QT_EXPECT_EQ(GuestPointer<Vector4>(agent + 128)->x, 1.0f);
  QT_EXPECT_EQ(GuestPointer<Vector4>(agent + 112)->x, 4.0f);
  // In a co-op mode the tool turns with the hand joint instead.
  qt::ClearMovedContexts();
  g.tool->place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  g.body->requests |= 0x200000;
  const Vector4 back{0.0f, 1.0f, 0.5f, 1.0f};
  FUN_00144a90(g.part, &aim, &back);
  QT_EXPECT_EQ(g.o.context->place->position.x, 1.0f);
  QT_EXPECT_EQ(g.tool->place->rotation.w, 1.0f);
  QT_EXPECT_EQ(g.tool->flags & 0x2u, 0x2u);
}

QT_TEST(SubStatePart, PullInTurnsTheShortWayAndLeapsToAnOfferedPoint) {
  // Facing almost backwards across the wrap from the target's yaw, half way through the pull-in
  // the character faces backwards (a rotation of about half a turn), not forwards.
  Grabbing g = NewGrabbing();
  InstanceContext* t = PlaceTarget(g, Grip::kNone);
  const Vector4 behind{-0.5f, 0.0f, -10.0f, 1.0f};
  t->place->MoveTo(&behind);
  g.part->block.target = AddReference(t);
  s32 target = 0;
  FUN_0018cfc0(&target, &behind);
  g.part->hand = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  g.part->facing_yaw = target > 0 ? -32000 : 32000;
  Enter(g, kSubPullIn, kSubLeapMode, 1260, 2520);
  Frame(g, 0.0f);
  const f32 w = g.o.context->place->rotation.w;
  QT_EXPECT_LT(w < 0.0f ? -w : w, 0.1f);
  const f32 y = g.o.context->place->rotation.y;  // about y
  QT_EXPECT_GT(y < 0.0f ? -y : y, 0.99f);
  QT_EXPECT_EQ(g.part->target_yaw - g.part->facing_yaw < 32768, true);
  QT_EXPECT_EQ(g.part->target_yaw - g.part->facing_yaw > -32768, true);

  // A leap node whose instance links another offers that instance's position as the leap point
  // (its best link for the character's placement; one link, as its holder's type 0 asks).
  Grabbing h = NewGrabbing();
  InstanceContext* u = PlaceTarget(h, Grip::kLeap);
  h.part->block.target = AddReference(u);
  InstanceContext* offered = qt::NewContext(nullptr);
  const Vector4 point{3.0f, 4.0f, 5.0f, 1.0f};
  offered->place->MoveTo(&point);
  AttachmentNode* links = AttachmentsOf(u);
  QT_ASSERT_TRUE(links != nullptr);
  links->linked[0] = offered;
  links->state = (links->state & ~kStateCountMask) | 1u;
  Vector4 leap{};
  FUN_001445f0(h.part, nullptr, nullptr, nullptr, nullptr, &leap);
  QT_EXPECT_EQ(leap.x, 3.0f);
  QT_EXPECT_EQ(leap.y, 4.0f);
  QT_EXPECT_EQ(leap.z, 5.0f);
}

// The timed states claim the planar requests with 0 only on the ground (the swipe's end always); a
// wind-up whose target is gone tells event 56 and goes back to idle.
QT_TEST(SubStatePart, TimedStatesClaimThePlanarRequestsOnTheGround) {
  struct Case {
    const char* label;
    u32 state, mode;
    bool target, on_ground;
    bool claimed;
    u32 event, requested;
    f32 gravity;  // restored (20) or none (0)
  } cases[] = {
      {"a wind-up on the ground",
       kSubWindUp, kSubHangMode, true, true, true, kNone, kSubNoRequest, kGravity},
      {"a wind-up in the air",
       kSubWindUp, kSubHangMode, true, false, false, kNone, kSubNoRequest, kGravity},
      {"a wind-up without its target",
       kSubWindUp, kSubHangMode, false, true, true, 56, kSubIdle, kGravity},
      {"a reach on the ground",
       kSubReach, kSubHangMode, true, true, true, kNone, kSubNoRequest, 0.0f},
      {"a reach in the air",
       kSubReach, kSubHangMode, true, false, false, kNone, kSubNoRequest, 0.0f},
      {"a swipe's turn on the ground",
       kSubSwipeTurn, kSubSwipeMode, false, true, true, kNone, kSubNoRequest, kGravity},
      {"a swipe's turn in the air",
       kSubSwipeTurn, kSubSwipeMode, false, false, false, kNone, kSubNoRequest, kGravity},
      {"a swipe going out in the air",
       kSubSwipeOut, kSubSwipeMode, false, false, false, kNone, kSubNoRequest, kGravity},
      {"a swipe coming back on the ground",
       kSubSwipeBack, kSubSwipeMode, false, true, true, kNone, kSubNoRequest, kGravity},
      {"a swipe's end in the air",
       kSubSwipeEnd, kSubSwipeMode, false, false, true, kNone, kSubNoRequest, kGravity},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    if (k.target) g.part->block.target = AddReference(PlaceTarget(g, Grip::kHang));
    Enter(g, k.state, k.mode, 0, 9000);
    if (k.on_ground) {
      g.body->state |= 0x4u;
    } else {
      g.body->state &= ~0x4u;
    }
    g.body->float_requests[0] = g.body->float_requests[1] = 9.0f;
    g.body->reserved = __builtin_bit_cast(u32, 3.0f);
    Frame(g, 0.0f);
    const f32* asked = g.body->float_requests;
    const bool claimed =
        (g.body->requests & 0x60000u) == 0x60000u && asked[0] == 0.0f && asked[1] == 0.0f;
    const bool ok = claimed == k.claimed && qt::NewestSlot(g.o.context) == k.event &&
                    Requested(g) == k.requested && GravityOf(g) == k.gravity;
    if (!ok) QT_FAIL(k.label);
  }
}

// A reach ends at its last tick: event 57 for a hang, 58 for a leap, and the pull-in of 0.28 s
// follows; a tick before, it goes on. Reaching, the character's input mask is cleared and the aim
// goes from the hand (0, 1, 0.5) to the reach point (0, 1, 4.5) by the share gone by, handed to
// the tool's agent; at the end it is the reach point.
QT_TEST(SubStatePart, AReachEndsInItsModesEvent) {
  struct Case {
    const char* label;
    u32 mode;
    s32 elapsed;
    u32 event, requested;
    s32 duration;
    f32 aim_z;
  } cases[] = {
      {"a hang's reach at its end", kSubHangMode, 900, 57, kSubPullIn, 2520, 4.5f},
      {"a leap's reach at its end", kSubLeapMode, 900, 58, kSubPullIn, 2520, 4.5f},
      {"a reach a tick before its end", kSubHangMode, 899, kNone, kSubNoRequest, 900, 0.5f + 4.0f * 899.0f / 900.0f},
      {"a reach half way", kSubLeapMode, 450, kNone, kSubNoRequest, 900, 2.5f},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    g.part->block.target = AddReference(PlaceTarget(g, Grip::kHang));
    g.part->block.aim_point = Vector4{0.0f, 1.0f, 4.5f, 1.0f};
    g.part->aim = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    g.x->input.mask = 0xFFu;
    Enter(g, kSubReach, k.mode, k.elapsed, 900);
    Frame(g, 1.0f);
    const Vector4& a = g.part->aim;
    const Vector4* told = GuestPointer<Vector4>(GuestAddress(g.tool_agent.agent) + 112);
    const bool ok = qt::NewestSlot(g.o.context) == k.event && Requested(g) == k.requested &&
                    g.part->duration == k.duration && g.x->input.mask == 0u && a.x == 0.0f &&
                    a.y == 1.0f && gm::Abs(a.z - k.aim_z) <= 1e-4f && a.w == 1.0f &&
                    told->z == a.z && told->y == a.y;
    if (!ok) QT_FAIL(k.label);
  }
}

// A wind-up's end brings the hand point to the hand joint, (0, 1, 0.5), and hands it to the tool's
// agent as both its hand and aim points; event 11 to the tool and the reach of 0.1 s follow.
QT_TEST(SubStatePart, AWindUpsEndTakesTheHandToTheJoint) {
  Grabbing g = NewGrabbing();
  g.part->block.target = AddReference(PlaceTarget(g, Grip::kHang));
  g.part->hand = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
  Enter(g, kSubWindUp, kSubHangMode, 1079, 1079);
  Frame(g, 1.0f);
  QT_EXPECT_EQ(Requested(g), kSubReach);
  QT_EXPECT_EQ(g.part->duration, 900);
  QT_EXPECT_EQ(Events(g.tool_agent.context), 11u);
  const u32 agent = GuestAddress(g.tool_agent.agent);
  const Vector4* points[] = {&g.part->hand, GuestPointer<Vector4>(agent + 128),
                             GuestPointer<Vector4>(agent + 112)};
  for (const Vector4* v : points) {
    QT_EXPECT_EQ(v->x, 0.0f);
    QT_EXPECT_EQ(v->y, 1.0f);
    QT_EXPECT_EQ(v->z, 0.5f);
  }
}

// Letting go, under the restored gravity, the aim comes back from where it was (0, 1, 4.5) to the
// hand joint by the share gone by, handed to the tool's agent; at the end the tool hears event 14
// and the part goes back to idle.
QT_TEST(SubStatePart, LettingGoBringsTheAimBackToTheHand) {
  struct Case {
    const char* label;
    s32 elapsed;
    u32 tool_event, requested;
  } cases[] = {
      {"half way: the aim is half way back", 450, kNone, kSubNoRequest},
      {"at its end: back to idle", 900, 14, kSubIdle},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    Enter(g, kSubLetGo, kSubHangMode, k.elapsed, 900);
    g.part->aim = Vector4{0.0f, 1.0f, 4.5f, 1.0f};
    g.body->reserved = __builtin_bit_cast(u32, 3.0f);
    Frame(g, 0.0f);
    const Vector4* told = GuestPointer<Vector4>(GuestAddress(g.tool_agent.agent) + 112);
    const bool placed = told->y == 1.0f && gm::Abs(told->z - 2.5f) <= 1e-4f;
    const bool ok = qt::NewestSlot(g.tool_agent.context) == k.tool_event &&
                    Requested(g) == k.requested && GravityOf(g) == kGravity &&
                    placed == (k.requested == kSubNoRequest);
    if (!ok) QT_FAIL(k.label);
  }
}

// A swipe's hand goes out from the hand (0, 1, 0.5) to the reach point 5 along the hand's pointing
// and back by the share of its state gone by, at least 0.01.
QT_TEST(SubStatePart, ASwipeAimsByItsProgress) {
  struct Case {
    const char* label;
    u32 state;
    s32 elapsed, duration;
    Vector4 pointing;
    Vector4 aim;
  } cases[] = {
      {"going out, half way",
       kSubSwipeOut, 810, 1620, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 3.0f, 1.0f}},
      {"going out, at its start: the least share",
       kSubSwipeOut, 0, 1620, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.55f, 1.0f}},
      {"coming back, a quarter through",
       kSubSwipeBack, 180, 720, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 4.25f, 1.0f}},
      {"going out half way, pointing up and aside",
       kSubSwipeOut, 810, 1620, {0.6f, 0.8f, 0.0f, 0.0f}, {1.5f, 3.0f, 0.5f, 1.0f}},
      {"going out, at its end: the reach point",
       kSubSwipeOut, 1620, 1620, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 5.5f, 1.0f}},
      {"coming back, at its end: the hand",
       kSubSwipeBack, 720, 720, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.5f, 1.0f}},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    qt::SetKeyPointPose(g.o.context, 8, Vector4{0.0f, 1.0f, 0.5f, 1.0f}, k.pointing);
    Enter(g, k.state, kSubSwipeMode, k.elapsed, k.duration);
    g.tool->place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    Frame(g, 1.0f);
    const Vector4& a = g.part->aim;
    // The tool's agent is handed the aim point too.
    const Vector4* told = GuestPointer<Vector4>(GuestAddress(g.tool_agent.agent) + 112);
    const bool ok = gm::Abs(a.x - k.aim.x) <= 1e-4f && gm::Abs(a.y - k.aim.y) <= 1e-4f &&
                    gm::Abs(a.z - k.aim.z) <= 1e-4f && a.w == 1.0f && told->z == a.z &&
                    told->y == a.y &&
                    g.tool->place->rotation.y != 1.0f;  // the tool turned with the hand joint
    if (!ok) QT_FAIL(k.label);
  }
}

// The pull-in turns toward the target's yaw the short way: a target yaw more than half a turn from
// the facing is taken a whole turn nearer, one exactly half a turn away is kept.
QT_TEST(SubStatePart, PullInUnwrapsTheTargetYawPastHalfATurn) {
  struct Case {
    const char* label;
    s32 facing;  // from the target's yaw
    s32 unwrapped;
  } cases[] = {
      {"half a turn behind", -32768, 0},
      {"a unit past half a turn behind", -32769, -65536},
      {"half a turn ahead", 32768, 0},
      {"a unit past half a turn ahead", 32769, 65536},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    InstanceContext* t = PlaceTarget(g, Grip::kNone);
    const Vector4 at{1.0f, 0.0f, 10.0f, 1.0f};
    t->place->MoveTo(&at);
    g.part->block.target = AddReference(t);
    s32 target = 0;
    FUN_0018cfc0(&target, &at);
    g.part->hand = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    g.part->facing_yaw = target + k.facing;
    Enter(g, kSubPullIn, kSubLeapMode, 1260, 2520);
    Frame(g, 0.0f);
    if (g.part->target_yaw != target + k.unwrapped) QT_FAIL(k.label);
  }
}

// At a reach's end the mover of the character's object node keeps its old velocity and takes the
// way from the reach's start (the hand, (0, 1, 0.5)) to the reach point over the pull-in's 0.28 s,
// on every axis.
QT_TEST(SubStatePart, AReachsEndHandsTheMoverTheWayToTheReachPoint) {
  Grabbing g = NewGrabbing();
  qt::KitObjectNode* node = qt::NewObjectNode(0);
  qt::AddNodeToContext(g.o.context, &node->base);
  node->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  g.part->block.target = AddReference(PlaceTarget(g, Grip::kHang));
  g.part->block.aim_point = Vector4{1.4f, 3.8f, 4.5f, 1.0f};
  Enter(g, kSubReach, kSubHangMode, 900, 900);
  Frame(g, 1.0f);
  QT_ASSERT_EQ(Requested(g), kSubPullIn);
  const Vector4& v = node->mover->velocity;
  QT_EXPECT_NEAR(v.x, 1.4f / 0.28f, 1e-3f);
  QT_EXPECT_NEAR(v.y, (3.8f - 1.0f) / 0.28f, 1e-3f);
  QT_EXPECT_NEAR(v.z, (4.5f - 0.5f) / 0.28f, 1e-3f);
  QT_EXPECT_EQ(node->mover->previous_velocity.x, 1.0f);
  QT_EXPECT_EQ(node->mover->previous_velocity.y, 2.0f);
}

// A swipe's turn takes the hand point from the hand joint, (0, 1, 0.5), and hands it to the tool's
// agent; with a target it queries the reach point anew and blends from the character's own yaw
// toward the yaw from where the character is (its newer translation) to the old reach point by
// the share gone by: from a quarter turn, half way to straight ahead is about an eighth.
QT_TEST(SubStatePart, ASwipeTurnBlendsFromTheCharactersOwnYaw) {
  struct Case {
    const char* label;
    bool target;
    Vector4 old_reach;
    bool moved;  // the character's translation newer than its position
    s32 yaw;
  } cases[] = {
      {"straight ahead, half way", true, {0.0f, 0.0f, 10.0f, 1.0f}, false, 8192},
      {"ahead and to the side, half way", true, {10.0f, 0.0f, 10.0f, 1.0f}, false, 12288},
      {"straight ahead of where the character moved to", true, {0.0f, 0.0f, 10.0f, 1.0f}, true, 8192},
      {"without a target: no turn", false, {0.0f, 0.0f, 10.0f, 1.0f}, false, 16384},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    if (k.target) g.part->block.target = AddReference(PlaceTarget(g, Grip::kNone));
    g.part->block.aim_point = Vector4{0.0f, 1.0f, 4.5f, 1.0f};
    const s32 none = 0, quarter = 16384;
    Vector4 q{};
    GetRotationXYZ(&q, &none, &quarter, &none);
    ObjectPlace* place = g.o.context->place;
    place->TurnTo(&q);
    if (k.moved) {
      // Its position still 10 to the side; its matrix's translation at the origin.
      RotateAndTranslate(place);
      place->position = Vector4{-10.0f, 0.0f, 0.0f, 1.0f};
      place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    g.part->reach = k.old_reach;
    g.part->hand = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    Enter(g, kSubSwipeTurn, kSubSwipeMode, 540, 1080);
    Frame(g, 1.0f);
    s32 x = 0, y = 0, z = 0;
    SyncPlaceRotation(place);
    FUN_0018ded0(&place->rotation, &x, &y, &z);
    const Vector4& h = g.part->hand;
    const Vector4* told = GuestPointer<Vector4>(GuestAddress(g.tool_agent.agent) + 128);
    const bool ok = gm::Abs(static_cast<f32>(y - k.yaw)) <= 8.0f &&  // the angles' round trips
                    h.x == 0.0f && h.y == 1.0f && h.z == 0.5f && told->z == 0.5f &&
                    (!k.target || g.part->reach.z == 4.5f);
    if (!ok) QT_FAIL(k.label);
  }
}

// Pulling in, the character is held still (the three requests claimed with 0, no gravity) and the
// aim is the reach point (0, 1, 4.5), while the hand point goes from the reach's start (0, 1, 0.5)
// to it by the share gone by, handed to the tool's agent; at the end it is the reach point.
QT_TEST(SubStatePart, PullingInBringsTheHandToTheReachPoint) {
  struct Case {
    const char* label;
    s32 elapsed;
    f32 hand_z;
    u32 requested;
  } cases[] = {
      {"half way", 1260, 2.5f, kSubNoRequest},
      {"a quarter through", 630, 1.5f, kSubNoRequest},
      {"at its end: at the reach point", 2520, 4.5f, kSubHang},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    g.part->block.target = AddReference(PlaceTarget(g, Grip::kHang));
    g.part->block.aim_point = Vector4{0.0f, 1.0f, 4.5f, 1.0f};
    g.part->start = Vector4{0.0f, 1.0f, 0.5f, 1.0f};
    g.part->aim = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    g.body->reserved = __builtin_bit_cast(u32, 3.0f);
    g.body->float_requests[0] = g.body->float_requests[1] = g.body->float_requests[2] = 9.0f;
    Enter(g, kSubPullIn, kSubHangMode, k.elapsed, 2520);
    Frame(g, 0.0f);
    const Vector4& h = g.part->hand;
    const Vector4& a = g.part->aim;
    const Vector4* told = GuestPointer<Vector4>(GuestAddress(g.tool_agent.agent) + 128);
    const f32* asked = g.body->float_requests;
    const bool held = (g.body->requests & 0xE0000u) == 0xE0000u && asked[0] == 0.0f &&
                      asked[1] == 0.0f && asked[2] == 0.0f && GravityOf(g) == 0.0f;
    const bool ok = held && Requested(g) == k.requested && h.y == 1.0f &&
                    gm::Abs(h.z - k.hand_z) <= 1e-4f && h.w == 1.0f && a.y == 1.0f &&
                    a.z == 4.5f && told->z == h.z;
    if (!ok) QT_FAIL(k.label);
  }
}

// The query's facing yaw is that of the character's placement matrix's third row, the matrix
// brought up to date from a newer rotation first; a hang's target yaw faces against the third row
// of the target's matrix the block keeps (x and z, its height and w not read).
QT_TEST(SubStatePart, TheQueryFacesAlongTheThirdRows) {
  struct Case {
    const char* label;
    s32 turn;        // the character's yaw, newer than its matrix
    Vector4 third;   // of the target's matrix
    s32 facing, target_yaw;
  } cases[] = {
      {"turned a quarter, the target facing +z", 16384, {0.0f, 0.0f, 1.0f, 0.0f}, 16384, 32768},
      {"turned back a quarter, the target facing -x", -16384, {-1.0f, 0.0f, 0.0f, 0.0f}, -16384, 16384},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    const s32 none = 0;
    Vector4 q{};
    GetRotationXYZ(&q, &none, &k.turn, &none);
    g.o.context->place->TurnTo(&q);
    g.part->block.target = AddReference(PlaceTarget(g, Grip::kNone));
    f32* third = reinterpret_cast<f32*>(g.part->block.matrix + 32);
    third[0] = k.third.x;
    third[1] = k.third.y;
    third[2] = k.third.z;
    third[3] = k.third.w;
    g.part->state |= kSubHangMode << 8;
    s32 facing = 7, yaw = 7;
    FUN_001445f0(g.part, nullptr, &facing, nullptr, &yaw, nullptr);
    // Within a few units (the angles' round trips), a whole turn either way the same.
    const s32 off = ((yaw - k.target_yaw) % 65536 + 65536 + 32768) % 65536 - 32768;
    const bool ok = gm::Abs(static_cast<f32>(facing - k.facing)) <= 8.0f &&
                    gm::Abs(static_cast<f32>(off)) <= 8.0f;
    if (!ok) QT_FAIL(k.label);
  }
}

// Placing in the pull-in, the hang and the release moves the character so that its hand joint
// (0, 1, 0.5) lies on the hand point (1, 1, 0.5), from where it is (its translation, when newer
// than its position); in the other states it turns the tool with the hand joint, from the tool's
// matrix when that is newer than its quaternion.
QT_TEST(SubStatePart, PlacingMovesTheHoldingCharacterElseTurnsTheTool) {
  struct Case {
    const char* label;
    u32 state;
    bool moves;
  } cases[] = {
      {"pulling in", kSubPullIn, true},
      {"hanging", kSubHang, true},
      {"releasing", kSubRelease, true},
      {"reaching", kSubReach, false},
      {"letting go", kSubLetGo, false},
  };
  for (const Case& k : cases) {
    Grabbing g = NewGrabbing();
    FUN_001467d0_n32(g.part, &g.clock, 0.0f, 0.0f);  // takes the hand tool
    Enter(g, k.state, kSubHangMode, 0, 100);
    // The character at (2, 0, 0) by its translation, its position left at (5, 0, 0).
    ObjectPlace* place = g.o.context->place;
    RotateAndTranslate(place);
    place->matrix.m[12] = 2.0f;
    place->position = Vector4{5.0f, 0.0f, 0.0f, 1.0f};
    place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    // The tool's quaternion already the hand joint's, its matrix turned half about y since.
    InstanceContext* tool = g.tool;
    tool->place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    RotateAndTranslate(tool->place);
    tool->place->matrix.m[0] = -1.0f;
    tool->place->matrix.m[10] = -1.0f;
    tool->place->flags = (tool->place->flags & ~kPlaceRotationNewer) | kPlaceMatrixNewer;
    qt::ClearMovedContexts();
    const Vector4 aim{4.0f, 4.0f, 4.0f, 1.0f}, hand{1.0f, 1.0f, 0.5f, 1.0f};
    FUN_00144a90(g.part, &aim, &hand);
    SyncPlacePosition(place);
    const bool moved = place->position.x == 3.0f && place->position.y == 0.0f &&
                       place->position.z == 0.0f;
    const bool turned = tool->place->rotation.w == 1.0f && (tool->flags & 0x2u) != 0 &&
                        (tool->place->flags & kPlaceMatrixNewer) == 0;
    if (moved != k.moves || turned == k.moves) QT_FAIL(k.label);
  }
}
