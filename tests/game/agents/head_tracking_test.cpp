// The head-tracking controller on the kit's agent: sleeping out of range, the interest's decay and
// the requested target taking over, the 0.05 floor and the targets that may be looked at, the
// relaxed joints ending a requested stop, and the spring's limit bits; the joint operation the
// animator calls for a bound head joint; the key point poses.
#include "game/agents/head_tracking.h"
#include "game/agents/key_points.h"
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/clock.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/core/math/random.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kSeen = 0x400;  // instance flags: may be looked at

// Within 1e-5: the spring step's values are near 1 and its constants move them by more.
bool Close(f32 a, f32 b) { return a - b < 1e-5f && b - a < 1e-5f; }

// A started controller in look mode 0 with joints 1 and 2, bound to its model's animator, range 255.
struct Tracker {
  Agent* agent;
  OgiAnimator* animator;
  HeadTrackingController* h;
  HeadTrackingSettings* settings;
  Tracker() {
    qt::ClearCalls();
    qt::SeedLibraryRandom(7);
    qt::AgentParts parts;
    parts.hearing = true;
    agent = qt::NewTestAgent(parts);
    animator = qt::NewModelAnimator(qt::NewAgentContext(nullptr, agent), 4);
    h = FUN_00237288(agent->hearing, GuestAddress(agent));
    settings = qt::NewRecord<HeadTrackingSettings>();
    settings->joints_mode = 0x00FF0201u;
    settings->stiffness = 1.0f;
    settings->damping = 1.0f;
    settings->range = 255;
    settings->upper_limit = settings->lower_limit = settings->side_limit = 16384;
    TimeClock clock{kClockRunning, 0, 0};
    FUN_002372f8(h, settings, &clock, agent);
  }
  InstanceContext* Target(u32 flags) {
    InstanceContext* t = qt::NewContext(nullptr);
    t->flags |= flags;
    return t;
  }
  void Step() { FUN_00237448(h, nullptr, agent); }
  InstanceContext* Current() const { return static_cast<InstanceContext*>(HolderTarget(&h->target)); }
};

}  // namespace

QT_TEST(HeadTracking, StartingBindsBothJoints) {
  Tracker t;
  QT_EXPECT_TRUE(qt::HoldsJointController(t.animator, 1, t.h));
  QT_EXPECT_TRUE(qt::HoldsJointController(t.animator, 2, t.h));
  QT_EXPECT_FALSE(qt::HoldsJointController(t.animator, 0, t.h));
  QT_EXPECT_EQ(t.h->joints & (kHeadBound | kHeadRelaxing | 0xFFFFFFu), kHeadBound | 0xFF0201u);
  QT_EXPECT_EQ(t.h->state & (kHeadActive | kHeadStopRequested), kHeadActive);
  QT_EXPECT_BITS(t.h->limits[0], __builtin_bit_cast(u32, 16384.0f * gm::kUnitsToRadians));
}

QT_TEST(HeadTracking, AsleepOutOfRange) {
  struct Case {
    const char* label;
    s32 range;  // -1: the controller has no settings
    u32 distance;
    bool decays;
  } cases[] = {
      {"range 200 beyond 1400", 200, 1500, false},
      {"range 200 within", 200, 1400, true},
      {"range 200 just beyond", 200, 1401, false},
      {"range 254 beyond 1346", 254, 1347, false},
      {"range 255 never sleeps", 255, 0xFFFFFF, true},
      {"no settings: never asleep", -1, 0xFFFFFF, true},
  };
  for (const Case& c : cases) {
    Tracker t;
    t.settings->range = c.range;
    if (c.range < 0) t.h->settings = nullptr;
    AgentContext(t.agent)->distance_clock = c.distance;
    t.h->interest = 1.0f;
    t.Step();
    if ((t.h->interest != 1.0f) != c.decays) QT_FAIL(c.label);
  }
}

QT_TEST(HeadTracking, WhatIsLookedAt) {
  struct Case {
    const char* label;
    u32 flags;           // of the current target
    f32 interest;
    f32 requested;       // interest of a requested target, 0 none
    bool heard;          // the heard bit before the step
    u32 current;         // after the step: 0 none, 1 the old target, 2 the requested one
    u32 last;            // the last target after it: 1 the old one, 2 the requested one
    bool relaxing;
    bool heard_after;
  } cases[] = {
      {"seen, interested", kSeen, 1.0f, 0.0f, false, 1, 1, false, true},
      {"decayed below the requested: it takes over", kSeen, 0.5f, 0.49f, true, 2, 1, false, true},
      {"still above the requested", kSeen, 0.5f, 0.4f, true, 1, 1, false, true},
      {"decayed to the requested: it stays", kSeen, 0.5f, 0.485f, true, 1, 1, false, true},
      {"below 0.05: dropped", kSeen, 0.05f, 0.0f, true, 0, 1, true, false},
      {"decayed to 0.05: still looked at", kSeen, __builtin_bit_cast(f32, 0x3D532250u), 0.0f, true,
       1, 1, false, true},
      {"not to be looked at: dropped", 0, 1.0f, 0.0f, true, 0, 1, true, false},
      {"not to be looked at, nothing heard: kept", 0, 1.0f, 0.0f, false, 1, 1, false, false},
      {"not to be looked at, a requested one: it takes over", 0, 1.0f, 0.3f, false, 2, 2, false,
       true},
  };
  for (const Case& c : cases) {
    Tracker t;
    InstanceContext* old = t.Target(c.flags);
    GetContextClock(old)->time = 5;
    SetHeadTrackerTarget(t.h, old, t.agent, 0, c.interest);
    if (!c.heard) t.h->state &= ~kHeadHeard;
    t.h->state |= kHeadStopRequested;
    ReferenceRecord* held = t.h->target;
    const u32 holders = held->count_flags & kReferenceCountMask;  // the target and the last target
    InstanceContext* requested = t.Target(kSeen);
    GetContextClock(requested)->time = 33;
    if (c.requested != 0.0f) {
      t.h->requested = AddReference(requested);
      t.h->requested_interest = c.requested;
    }
    t.Step();
    InstanceContext* expected = c.current == 1 ? old : c.current == 2 ? requested : nullptr;
    if (t.Current() != expected) QT_FAIL(c.label);
    if (HolderTarget(&t.h->last_target) != (c.last == 1 ? old : requested)) QT_FAIL(c.label);
    if (((t.h->joints & kHeadRelaxing) != 0) != c.relaxing) QT_FAIL(c.label);
    if (((t.h->state & kHeadHeard) != 0) != c.heard_after) QT_FAIL(c.label);
    // Dropping the target lets its reference go and forgets a stop request; nothing else does.
    if (c.current == 0 && (held->count_flags & kReferenceCountMask) != holders - 1) QT_FAIL(c.label);
    if (((t.h->state & kHeadStopRequested) == 0) != c.relaxing) QT_FAIL(c.label);
    // A requested target taking over brings its interest and its clock's time.
    if (c.current == 2 && (t.h->interest != c.requested || t.h->target_time != 33.0f)) QT_FAIL(c.label);
  }
}

// Which controllers step: an active one, in look mode 0 only while its joints are bound or it
// binds none by design; a step decays the interest.
QT_TEST(HeadTracking, WhichControllersStep) {
  struct Case {
    const char* label;
    bool active;
    bool bound;
    bool no_binding;
    u32 mode;
    bool steps;
  } cases[] = {
      {"active and bound", true, true, false, 0, true},
      {"inactive", false, true, false, 0, false},
      {"mode 0 unbound", true, false, false, 0, false},
      {"mode 0 unbound, binding nothing", true, false, true, 0, true},
      {"mode 1 unbound", true, false, false, 1, true},
  };
  for (const Case& c : cases) {
    Tracker t;
    if (!c.active) t.h->state &= ~kHeadActive;
    if (!c.bound) t.h->joints &= ~kHeadBound;
    if (c.no_binding) t.h->state |= 1u << 4;
    t.settings->joints_mode |= c.mode << 24;
    t.h->interest = 1.0f;
    t.Step();
    if ((t.h->interest != 1.0f) != c.steps) QT_FAIL(c.label);
  }
}

// Look modes other than 0 turn the agent itself toward the target's look position by the settings'
// fraction: mode bit 1 with pitch, world up kept and no lean, else about the vertical without
// banking; mode 0 leaves the place to the head joints. Each case's agent starts rolled, and a second
// instance turned the same way by hand is what the agent must match.
QT_TEST(HeadTracking, LookModesTurnTheAgent) {
  enum class Turn { kNone, kAboutTheVertical, kWithPitch };
  struct Case {
    const char* label;
    u32 mode;
    Turn turn;
  } cases[] = {
      {"mode 0: the joints", 0, Turn::kNone},
      {"mode 1: about the vertical", 1, Turn::kAboutTheVertical},
      {"mode 2: with pitch", 2, Turn::kWithPitch},
      {"mode 3: with pitch", 3, Turn::kWithPitch},
  };
  const Vector4 rolled{0.0f, 0.0f, 0.149438f, 0.988771f};
  for (const Case& c : cases) {
    Tracker t;
    InstanceContext* self = AgentContext(t.agent);
    StoreInstanceRotation(self, &rolled);
    InstanceContext* by_hand = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    StoreInstanceRotation(by_hand, &rolled);
    InstanceContext* target = t.Target(kSeen);
    auto* box = reinterpret_cast<Vector4*>(target->collision.world_box);
    box[0] = Vector4{9.0f, 4.0f, 9.0f, 1.0f};
    box[1] = Vector4{11.0f, 6.0f, 11.0f, 1.0f};
    const Vector4 centre{10.0f, 5.0f, 10.0f, 1.0f};
    SetHeadTrackerTarget(t.h, target, t.agent, 0, 1.0f);
    t.settings->joints_mode |= c.mode << 24;
    t.settings->stiffness = 0.5f;
    t.Step();
    if (c.turn == Turn::kWithPitch) OrientTowardsPoint(by_hand, &centre, 1, 0.5f, 0.0f);
    if (c.turn == Turn::kAboutTheVertical) TurnTowardsPoint(by_hand, &centre, 0.5f, 0.0f, 90.0f);
    RotateAndTranslate(self->place);
    RotateAndTranslate(by_hand->place);
    for (u32 i = 0; i < 12; ++i) {
      if (!Close(self->place->matrix.m[i], by_hand->place->matrix.m[i])) QT_FAIL(c.label);
    }
  }
}

// Looking at the target sets the heard bit and, unless the controller binds no joints, takes a
// spring step toward its look position (one second long here).
QT_TEST(HeadTracking, LookingAtTheTarget) {
  struct Case {
    const char* label;
    bool no_binding;
    bool moved;
  } cases[] = {
      {"a spring step", false, true},
      {"binding nothing: no step", true, false},
  };
  qr::guest::TimeToTicks() = 0.25f;
  for (const Case& c : cases) {
    Tracker t;
    InstanceContext* target = t.Target(kSeen);
    auto* box = reinterpret_cast<Vector4*>(target->collision.world_box);
    box[0] = Vector4{9.0f, 4.0f, 9.0f, 1.0f};
    box[1] = Vector4{11.0f, 6.0f, 11.0f, 1.0f};
    SetHeadTrackerTarget(t.h, target, t.agent, 0, 1.0f);
    t.h->state &= ~kHeadHeard;
    if (c.no_binding) t.h->state |= 1u << 4;
    GetContextClock(AgentContext(t.agent))->delta = 4;
    t.Step();
    GetContextClock(AgentContext(t.agent))->delta = 0;
    if ((t.h->state & kHeadHeard) == 0) QT_FAIL(c.label);
    const bool moved = t.h->angles[0] != 0.0f || t.h->angles[1] != 0.0f;
    if (moved != c.moved) QT_FAIL(c.label);
  }
}

QT_TEST(HeadTracking, RelaxedJointsEndARequestedStop) {
  Tracker t;
  SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 0, 1.0f);
  StopHeadTracker(t.h);
  QT_EXPECT_EQ(t.Current(), nullptr);
  t.h->angles[0] = 0.01f;  // not yet relaxed: a spring step
  t.Step();
  QT_EXPECT_EQ(t.h->state & kHeadActive, kHeadActive);
  QT_EXPECT_TRUE(qt::HoldsJointController(t.animator, 1, t.h));
  t.h->angles[0] = 0.004f;
  t.h->angles[1] = -0.004f;
  t.h->speeds[0] = t.h->speeds[1] = 0.0f;
  t.Step();
  QT_EXPECT_EQ(t.h->state & (kHeadActive | kHeadStopRequested | kHeadHeard), 0u);
  QT_EXPECT_EQ(t.h->joints & (kHeadBound | kHeadRelaxing), 0u);
  QT_EXPECT_FALSE(qt::HoldsJointController(t.animator, 1, t.h));
  QT_EXPECT_FALSE(qt::HoldsJointController(t.animator, 2, t.h));
}

// Relaxing ends once both angles are within 0.005: the interest 0, the joints unbound, the heard bit
// cleared; it deactivates the controller only after a requested stop. Until then each step is a
// spring step (one second long here) back toward 0.
QT_TEST(HeadTracking, RelaxingEndsWithinAFiveThousandth) {
  struct Case {
    const char* label;
    f32 a, b;
    bool stop;  // a requested stop, else the target merely dropped
    bool ends;
  } cases[] = {
      {"both within", 0.004f, -0.004f, true, true},
      {"A at 0.005", 0.005f, 0.0f, true, false},
      {"B at -0.005", 0.0f, -0.005f, true, false},
      {"B beyond", 0.0f, 0.01f, true, false},
      {"A beyond", -0.01f, 0.0f, true, false},
      {"both within, no stop asked", 0.004f, 0.004f, false, true},
  };
  qr::guest::TimeToTicks() = 0.25f;
  for (const Case& c : cases) {
    Tracker t;
    SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 0, 1.0f);
    FUN_00237a70(t.h, c.stop ? 1 : 0);
    t.h->angles[0] = c.a;
    t.h->angles[1] = c.b;
    GetContextClock(AgentContext(t.agent))->delta = 4;
    t.Step();
    GetContextClock(AgentContext(t.agent))->delta = 0;
    const bool relaxing = (t.h->joints & kHeadRelaxing) != 0;
    const bool bound = qt::HoldsJointController(t.animator, 1, t.h);
    if (relaxing == c.ends || bound == c.ends) QT_FAIL(c.label);
    if (c.ends && (t.h->interest != 0.0f || (t.h->state & kHeadHeard) != 0)) QT_FAIL(c.label);
    const bool active = (t.h->state & kHeadActive) != 0;
    if (active != !(c.ends && c.stop)) QT_FAIL(c.label);
    const bool moved = t.h->angles[0] != c.a || t.h->angles[1] != c.b;
    if (moved == c.ends) QT_FAIL(c.label);
  }
}

QT_TEST(HeadTracking, TheSpringSetsItsLimitBitsForOneStep) {
  // Relaxing without stiffness the speeds carry the angles (one second a step) past the limits:
  // A within [-0.25, 0.5], B within 0.75 either way.
  struct Case {
    const char* label;
    f32 va, vb;
    u32 bits;
    f32 a, b;
  } cases[] = {
      {"A above", 10.0f, 0.0f, (1u << 24) | (1u << 28), 0.5f, 0.0f},
      {"A below", -10.0f, 0.0f, (1u << 24) | (1u << 27), -0.25f, 0.0f},
      {"B above", 0.0f, 10.0f, (1u << 24) | (1u << 26), 0.0f, 0.75f},
      {"B below", 0.0f, -10.0f, (1u << 24) | (1u << 25), 0.0f, -0.75f},
      {"within", 0.1f, -0.1f, 0, 0.1f, -0.1f},
  };
  qr::guest::TimeToTicks() = 0.25f;
  for (const Case& c : cases) {
    Tracker t;
    InstanceContext* self = AgentContext(t.agent);
    GetContextClock(self)->delta = 4;
    t.h->joints |= kHeadRelaxing;
    t.h->stiffness = 0.0f;
    t.h->limits[0] = 0.5f;
    t.h->limits[1] = -0.25f;
    t.h->limits[2] = 0.75f;
    t.h->speeds[0] = c.va;
    t.h->speeds[1] = c.vb;
    const Vector4 unused{0.0f, 0.0f, 0.0f, 1.0f};
    QT_EXPECT_EQ(FUN_00236de8(t.h, self, &unused), 0);
    if ((t.h->joints & (0x1Fu << 24)) != c.bits) QT_FAIL(c.label);
    if (t.h->angles[0] != c.a || t.h->angles[1] != c.b) QT_FAIL(c.label);
    // The next step starts clear; the angles stay at the limits without speed.
    t.h->speeds[0] = t.h->speeds[1] = 0.0f;
    FUN_00236de8(t.h, self, &unused);
    if ((t.h->joints & (0x1Fu << 24)) != 0) QT_FAIL(c.label);
    GetContextClock(self)->delta = 0;
  }
}

namespace {

// The look position a linked object record's slot 14 gives.
void LinkedLook(void*, Vector4* out) { *out = Vector4{7.0f, 8.0f, 9.0f, 1.0f}; }

}  // namespace

// Where an instance is looked at: the look position of its object node's linked object record;
// without one its world box's centre, with the upper corner's w.
QT_TEST(HeadTracking, LookPosition) {
  struct Case {
    const char* label;
    bool node;    // an object node
    bool linked;  // holding a linked object record
    Vector4 at;
  } cases[] = {
      {"no object node: the box centre", false, false, {2.0f, 4.0f, 7.0f, 0.75f}},
      {"no linked record: the box centre", true, false, {2.0f, 4.0f, 7.0f, 0.75f}},
      {"the linked record's answer", true, true, {7.0f, 8.0f, 9.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Agent* agent = qt::NewTestAgent();
    InstanceContext* instance = c.node ? qt::NewAgentContext(nullptr, agent) : qt::NewContext(nullptr);
    if (c.linked) {
      auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
      linked->table = qt::ClassTable::New(16).Entry(14 * 8, &LinkedLook).address();
      agent->prototype.linked_record = GuestAddress(linked);
    }
    auto* box = reinterpret_cast<Vector4*>(instance->collision.world_box);
    box[0] = Vector4{1.0f, 2.0f, 3.0f, 0.5f};
    box[1] = Vector4{3.0f, 6.0f, 11.0f, 0.75f};
    Vector4 p{};
    LookPosition(instance, &p);
    if (p.x != c.at.x || p.y != c.at.y || p.z != c.at.z || p.w != c.at.w) QT_FAIL(c.label);
  }
}

// One spring step's speeds and angles: tracking pulls the speeds by 2000 k times the look
// direction along the head's rows 1 (A, against) and 0 (B) and damps them by 166 d k; relaxing pulls
// the angles back by 1000 k and damps by 250 d k; then the angles move by dt times the speeds.
QT_TEST(HeadTracking, TheSpringStep) {
  struct Case {
    const char* label;
    bool relaxing;
    f32 va, vb;  // the speeds after the step
    f32 a, b;    // the angles
    s32 ua, ub;  // in 16-bit units, truncated toward zero
  };
  // k 0.001, d 2, dt 0.5; speeds from (1, -1), angles from (0.5, 0.25). The head's rows 0 and 1
  // are (2, 3, 6) / 7 and (3, -6, 2) / 7, the target (6, 3, 2) from it: the direction along them
  // is 33/49 and 4/49.
  const Case cases[] = {
      {"tracking", false, 0.7523673f, -0.1605306f, 0.8761837f, 0.1697347f, 9138, 1770},
      {"relaxing", true, 0.5f, -0.875f, 0.75f, -0.1875f, 7822, -1955},
  };
  qr::guest::TimeToTicks() = 0.25f;
  for (const Case& c : cases) {
    Tracker t;
    InstanceContext* self = AgentContext(t.agent);
    GetContextClock(self)->delta = 2;
    if (c.relaxing) t.h->joints |= kHeadRelaxing;
    t.h->stiffness = 0.001f;
    t.h->damping = 2.0f;
    t.h->limits[0] = t.h->limits[2] = 10.0f;
    t.h->limits[1] = -10.0f;
    t.h->speeds[0] = 1.0f;
    t.h->speeds[1] = -1.0f;
    t.h->angles[0] = 0.5f;
    t.h->angles[1] = 0.25f;
    const f32 head[16] = {2.0f / 7, 3.0f / 7, 6.0f / 7,  0.0f, 3.0f / 7, -6.0f / 7, 2.0f / 7,  0.0f,
                          6.0f / 7, 2.0f / 7, -3.0f / 7, 0.0f, 1.0f,     0.5f,      -0.5f,     1.0f};
    for (u32 i = 0; i < 16; ++i) t.h->head_matrix[i] = head[i];
    t.h->words_2c[0] = 7;
    const Vector4 target{7.0f, 3.5f, 1.5f, 0.5f};
    FUN_00236de8(t.h, self, &target);
    if (t.h->words_2c[0] != 0) QT_FAIL(c.label);  // the word after the unit angles is cleared
    if (!Close(t.h->speeds[0], c.va) || !Close(t.h->speeds[1], c.vb)) QT_FAIL(c.label);
    if (!Close(t.h->angles[0], c.a) || !Close(t.h->angles[1], c.b)) QT_FAIL(c.label);
    if (t.h->angle_units[0] != c.ua || t.h->angle_units[1] != c.ub) QT_FAIL(c.label);
    if (!c.relaxing) {
      // The look direction kept, with the target's w.
      const f32* d = t.h->look_direction;
      if (!Close(d[0], 6.0f / 7) || !Close(d[1], 3.0f / 7) || !Close(d[2], 2.0f / 7) || d[3] != 0.5f)
        QT_FAIL(c.label);
    }
    GetContextClock(self)->delta = 0;
  }
}

namespace {

constexpr u32 kJointOperation = 4 * 8;            // the entry the animator calls for a listened joint

// An agent whose instance stands at (10, 0, 0) turned a quarter about y (its position newer than
// its matrix), with a model whose animator poses a two-joint skeleton: the root and, one unit
// along x from it, the head (id 1); its tracker is made by the product for the agent, the head
// joint bound to the animator as the retail class table's joint operation reaches it.
struct PosedHead {
  Agent* agent;
  InstanceContext* self;
  OgiAnimator* animator;
  HeadTrackingController* h;
  HeadTrackingSettings* settings;
  PosedHead(u32 reference) {
    qt::ClearCalls();
    qt::SeedLibraryRandom(7);
    qt::AnimationStartUpValues();
    qt::AgentParts parts;
    agent = qt::NewTestAgent(parts);
    self = qt::NewAgentContext(nullptr, agent);
    const f32 turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i) self->place->matrix.m[i] = turn[i];
    self->place->position = Vector4{10.0f, 0.0f, 0.0f, 1.0f};
    self->place->flags = kPlacePositionNewer;
    const u8 parents[2] = {255, 0};
    Ogi* ogi = qt::NewSkeleton(2, parents);
    OgiJoints(ogi)[1].translation = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    animator = InitOgiAnimatorService(qt::NewRecord<OgiAnimator>(),
                                      GuestAddress(ogi), 2, 8);
    auto* model = reinterpret_cast<ModelNode*>(InitOgiNode(qt::NewRecord<ModelNode>()));
    model->animator = GuestAddress(animator);
    qt::AddNodeToContext(self, &model->base);
    qt::ClassTable(qr::guest::kHeadTrackerMethods).Entry(kJointOperation, &FUN_00237138);
    settings = qt::NewRecord<HeadTrackingSettings>();
    settings->joints_mode = (reference << 16) | 0xFF01u;
    settings->range = 255;
    TimeClock clock{kClockRunning, 0, 0};
    CreateHeadTracking(agent, settings, &clock);
    h = agent->hearing;
    AddJointController(animator, 1, GuestAddress(h));
  }
  JointNode* Head() const { return GuestPointer<JointNode>(TableEntry(animator->joints, 1)); }
  // Poses the skeleton as the model's evaluation does.
  void Pose() {
    AnimatorPose pose{};
    pose.write = GuestAddress(qt::NewBlock(2 * sizeof(Matrix4x4)));
    TransformJoints(GuestPointer<JointNode>(animator->root), nullptr, nullptr, &pose);
  }
};

bool Near(f32 a, f32 b) { return a - b < 1e-5f && b - a < 1e-5f; }

}  // namespace

QT_TEST(HeadTracking, TheAnimatorPosesTheHeadOnItsPlace) {
  // Without a reference joint the head matrix is the head joint's matrix (one along x) by the
  // place brought up to date: the quarter turn's rows, at (10, 0, 0) plus row 0.
  PosedHead s(255);
  QT_ASSERT_TRUE(s.h != nullptr);
  QT_EXPECT_EQ(s.h->owner, GuestAddress(s.agent));
  s.Pose();
  const f32* m = s.h->head_matrix;
  const f32 want[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, -1, 1};
  for (u32 i = 0; i < 16; ++i) {
    if (!Near(m[i], want[i])) QT_FAIL("head matrix entry");
  }
  QT_EXPECT_EQ(s.self->place->flags & kPlacePositionNewer, 0u);
  // The joint itself is posed by the animator as before (no turn at angles 0), in model space.
  QT_EXPECT_EQ(s.Head()->matrix.m[12], 1.0f);
  QT_EXPECT_EQ(s.Head()->matrix.m[0], 1.0f);
}

QT_TEST(HeadTracking, AReferenceJointGivesTheHeadItsWorldMatrix) {
  // Reference joint 5: the head matrix is that key point's world matrix, the place left as it
  // is; a reference past the model's key points keeps the last head matrix.
  struct Case {
    const char* label;
    u32 reference;
    f32 x;  // the head matrix's translation x after the pose
  } cases[] = {
      {"key point 5", 5, 3.0f},
      {"no key point 40", 40, 0.0f},
  };
  for (const Case& c : cases) {
    PosedHead s(c.reference);
    qt::SetKeyPointPose(s.self, 5, Vector4{3.0f, 4.0f, 5.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    s.Pose();
    const f32* m = s.h->head_matrix;
    if (m[12] != c.x || m[0] != 1.0f) QT_FAIL(c.label);
    if (c.reference == 5 && (m[13] != 4.0f || m[14] != 5.0f || m[9] != 1.0f || m[10] != 0.0f)) QT_FAIL(c.label);
    if ((s.self->place->flags & kPlacePositionNewer) == 0) QT_FAIL(c.label);
  }
}

QT_TEST(HeadTracking, TheJointTakesTheTurnOfTheAngles) {
  // A (units at +36) turns about x, B (+40) about y; the joint's rotation offset is that turn and
  // the callback answers 1. A quarter turn either way: the half-angle quaternions.
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    s32 a, b;
    Vector4 q;
  } cases[] = {
      {"none", 0, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"A a quarter", 16384, 0, {h, 0.0f, 0.0f, h}},
      {"B a quarter back", 0, -16384, {0.0f, -h, 0.0f, h}},
  };
  for (const Case& c : cases) {
    PosedHead s(255);
    s.h->angle_units[0] = c.a;
    s.h->angle_units[1] = c.b;
    JointAnimator ja{};
    ja.joint = s.Head()->joint;
    ja.node = GuestAddress(s.Head());
    Matrix4x4 out{};
    out.m[0] = 7.0f;
    if (FUN_00237138(s.h, &ja, &out) != 1) QT_FAIL(c.label);
    if ((ja.flags & kJointRotation) == 0 || (ja.flags & kJointBuilt) != 0) QT_FAIL(c.label);
    if (!Near(ja.rotation.x, c.q.x) || !Near(ja.rotation.y, c.q.y) || !Near(ja.rotation.z, c.q.z) ||
        !Near(ja.rotation.w, c.q.w)) {
      QT_FAIL(c.label);
    }
    if (out.m[0] != 7.0f) QT_FAIL(c.label);
  }
  // Through the animator the head joint's posed matrix carries the turn: A a quarter about x
  // takes row 1 to z.
  PosedHead s(255);
  s.h->angle_units[0] = 16384;
  s.Pose();
  QT_EXPECT_TRUE(Near(s.Head()->matrix.m[6], 1.0f));
  QT_EXPECT_EQ(s.Head()->matrix.m[12], 1.0f);
}

QT_TEST(HeadTracking, KeyPointPoses) {
  // Key points 0 to 62 of the model give their joint's translation and facing; 63 (the instance
  // itself, though the model's table holds an entry there), an empty entry, a byte past the table
  // or an instance without a model give none and write nothing.
  Agent* agent = qt::NewTestAgent();
  InstanceContext* self = qt::NewAgentContext(nullptr, agent);
  InstanceContext* bare = qt::NewContext(nullptr);
  const Vector4 head{1.0f, 2.0f, 3.0f, 1.0f}, ahead{0.0f, 0.0f, 1.0f, 0.0f};
  qt::SetKeyPointPose(self, 0, head, ahead);
  qt::SetKeyPointPose(self, 62, head, ahead);
  qt::SetKeyPointPose(self, 63, head, ahead);
  struct Case {
    const char* label;
    InstanceContext* instance;
    u32 index;
    bool found;
  } cases[] = {
      {"key point 0", self, 0, true},         {"key point 62", self, 62, true},
      {"key point 63", self, 63, false},      {"an empty entry", self, 5, false},
      {"the low byte: 256 is 0", self, 256, true}, {"no model", bare, 0, false},
  };
  for (const Case& c : cases) {
    Vector4 p{-1.0f, -1.0f, -1.0f, -1.0f}, d = p;
    const bool found = GetKeyPointPose(c.instance, c.index, &p, &d);
    if (found != c.found) QT_FAIL(c.label);
    const Vector4 want_p = c.found ? head : Vector4{-1.0f, -1.0f, -1.0f, -1.0f};
    const Vector4 want_d = c.found ? ahead : Vector4{-1.0f, -1.0f, -1.0f, -1.0f};
    if (p.x != want_p.x || p.y != want_p.y || p.z != want_p.z || d.z != want_d.z) QT_FAIL(c.label);
  }
}

QT_TEST(HeadTracking, JointsBindAndUnbindThroughTheAnimator) {
  const struct {
    const char* label;
    u32 joints;  // head joint, second joint (255: none)
    bool second;
  } cases[] = {{"two joints", 0x00FF0201u, true}, {"head joint alone", 0x00FFFF01u, false}};
  for (const auto& c : cases) {
    Tracker t;
    UnbindHeadJoints(t.h, GuestAddress(t.animator));
    QT_EXPECT_FALSE(qt::HoldsJointController(t.animator, 1, t.h));
    QT_EXPECT_FALSE(qt::HoldsJointController(t.animator, 2, t.h));
    QT_EXPECT_EQ(t.h->joints & kHeadBound, 0u);
    t.h->joints = (t.h->joints & ~0xFFFFFFu) | c.joints;
    BindHeadJoints(t.h, GuestAddress(t.animator));
    QT_EXPECT_TRUE(qt::HoldsJointController(t.animator, 1, t.h));
    QT_EXPECT_EQ(qt::HoldsJointController(t.animator, 2, t.h), c.second);
    QT_EXPECT_EQ(t.h->joints & kHeadBound, kHeadBound);
  }
}

QT_TEST(HeadTracking, TheBaseDestructorRestoresTheBaseTableAndKeepsWhatItWasNotAskedToFree) {
  Tracker t;
  ReferenceRecord* target = t.h->target;
  DestroyJointHook(t.h, 0);
  QT_EXPECT_EQ(t.h->table, 0x002F0380u);
  QT_EXPECT_EQ(GuestAddress(t.h->target), GuestAddress(target));  // the references are the derived class's
}

namespace {

u32 Forbids(void*) { return 1; }
u32 ForbidsNot(void*) { return 2; }

}  // namespace

// The set-up in look mode 0 takes the joints, the stiffness, the three limits in radians (A's lower
// one negated), the damping and the clock's time, draws its random value in [2, 10), stops
// relaxing and marks the controller heard and started; in a turning mode it keeps the joints,
// stiffness, limits and damping it had. The linked object's slot 12 forbids binding by bit 0.
QT_TEST(HeadTracking, SetUpFromTheSettings) {
  struct Case {
    const char* label;
    u32 mode;
    u32 (*linked)(void*);  // null: no linked record
    bool no_binding;
  };
  const Case cases[] = {
      {"mode 0", 0, nullptr, false},
      {"mode 1", 1, nullptr, false},
      {"mode 3", 3, nullptr, false},
      {"mode 0, binding forbidden", 0, &Forbids, true},
      {"mode 0, an answer of 2", 0, &ForbidsNot, false},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    qt::SeedLibraryRandom(7);
    qt::AgentParts parts;
    parts.hearing = true;
    Agent* agent = qt::NewTestAgent(parts);
    OgiAnimator* animator = qt::NewModelAnimator(qt::NewAgentContext(nullptr, agent), 8);
    if (c.linked != nullptr) {
      auto* linked = qt::NewRecord<ObjectInstanceContextBase>();
      linked->table = qt::ClassTable::New(16).Entry(12 * 8, c.linked).address();
      agent->prototype.linked_record = GuestAddress(linked);
    }
    HeadTrackingController* h = FUN_00237288(agent->hearing, GuestAddress(agent));
    h->joints |= kHeadRelaxing;
    h->state |=
        kHeadStopRequested | kHeadStartCleared | (c.no_binding ? 0u : 1u << 4);  // bit 4 stale
    auto* s = qt::NewRecord<HeadTrackingSettings>();
    s->joints_mode = (c.mode << 24) | 0x00050402u;  // joints 2 and 4, reference 5
    s->stiffness = 2.5f;
    s->lower_limit = 1000;
    s->upper_limit = 2000;
    s->side_limit = 3000;
    s->damping = 0.75f;
    s->range = 255;
    TimeClock clock{kClockRunning, 450, 0};
    FUN_002372f8(h, s, &clock, agent);
    const bool zero = c.mode == 0;
    if (GuestAddress(h->settings) != GuestAddress(s)) QT_FAIL(c.label);
    if ((h->joints & 0x00FFFFFFu) != (zero ? 0x00050402u : 0x00FFFFFFu)) QT_FAIL(c.label);
    if ((h->joints & kHeadRelaxing) != (zero ? 0u : kHeadRelaxing)) QT_FAIL(c.label);
    if (h->stiffness != (zero ? 2.5f : 0.0f) || h->damping != (zero ? 0.75f : 1.0f))
      QT_FAIL(c.label);
    if (zero && (h->limits[0] != 2000.0f * gm::kUnitsToRadians ||
                 h->limits[1] != 1000.0f * -gm::kUnitsToRadians ||
                 h->limits[2] != 3000.0f * gm::kUnitsToRadians))
      QT_FAIL(c.label);
    if (!zero && (h->limits[0] != 0.0f || h->limits[1] != 0.0f || h->limits[2] != 0.0f))
      QT_FAIL(c.label);
    if (h->target_time != 450.0f || !(h->random_value >= 2.0f && h->random_value < 10.0f))
      QT_FAIL(c.label);
    if ((h->state & (kHeadActive | kHeadStopRequested | kHeadStartCleared | kHeadLookingMask)) !=
        (kHeadActive | kHeadHeard))
      QT_FAIL(c.label);
    if (((h->state & (1u << 4)) != 0) != c.no_binding || (h->state & 1u) != 0) QT_FAIL(c.label);
    const bool binds = zero && !c.no_binding;
    if (qt::HoldsJointController(animator, 2, h) != binds) QT_FAIL(c.label);
    if (qt::HoldsJointController(animator, 4, h) != binds) QT_FAIL(c.label);
    if (((h->joints & kHeadBound) != 0) != binds) QT_FAIL(c.label);
  }
  // The random value: drawn anew, between 2 and 10.
  f32 low = 10.0f, high = 2.0f;
  for (u32 seed = 1; seed <= 8; ++seed) {
    qt::SeedLibraryRandom(seed);
    Tracker t;
    qt::SeedLibraryRandom(seed);
    TimeClock clock{kClockRunning, 0, 0};
    FUN_002372f8(t.h, t.settings, &clock, t.agent);
    low = t.h->random_value < low ? t.h->random_value : low;
    high = t.h->random_value > high ? t.h->random_value : high;
  }
  QT_EXPECT_TRUE(low >= 2.0f && high < 10.0f && high - low > 1.0f);
  // The draw is the one of [2, 2 + 8).
  qt::SeedLibraryRandom(5);
  Tracker t;
  qt::SeedLibraryRandom(5);
  TimeClock clock{kClockRunning, 0, 0};
  FUN_002372f8(t.h, t.settings, &clock, t.agent);
  qt::SeedLibraryRandom(5);
  QT_EXPECT_BITS(t.h->random_value, __builtin_bit_cast(u32, FUN_0018c950(2.0f, 8.0f)));
}

// The start: in look mode 0 an unbound controller binds (unless forbidden) and stops relaxing, a
// bound one keeps its relaxing bit; in every mode it is active with bits 2 and 5 cleared.
QT_TEST(HeadTracking, StartByModeAndBinding) {
  struct Case {
    const char* label;
    u32 mode;
    bool bound, forbidden;
    bool relaxing_after, bound_after;
  };
  const Case cases[] = {
      {"mode 0, unbound", 0, false, false, false, true},
      {"mode 0, bound", 0, true, false, true, true},
      {"mode 0, unbound, forbidden", 0, false, true, false, false},
      {"mode 1, unbound", 1, false, false, true, false},
      {"mode 2, unbound", 2, false, false, true, false},
  };
  for (const Case& c : cases) {
    Tracker t;
    FUN_0023fd38(t.h, t.agent);  // unbound
    if (c.bound) BindHeadJoints(t.h, GuestAddress(t.animator));
    t.settings->joints_mode = (t.settings->joints_mode & 0x00FFFFFFu) | (c.mode << 24);
    t.h->joints |= kHeadRelaxing;
    t.h->state = (c.forbidden ? 1u << 4 : 0u) | kHeadStopRequested | kHeadStartCleared | 1u;
    StartHeadTracking(t.h, t.agent);
    if (((t.h->joints & kHeadRelaxing) != 0) != c.relaxing_after) QT_FAIL(c.label);
    if (((t.h->joints & kHeadBound) != 0) != c.bound_after) QT_FAIL(c.label);
    if (qt::HoldsJointController(t.animator, 2, t.h) != c.bound_after) QT_FAIL(c.label);
    if ((t.h->state & 0x3Fu) != ((c.forbidden ? 1u << 4 : 0u) | kHeadActive | 1u)) QT_FAIL(c.label);
  }
}

// The release: state bit 2 takes bit 0 of its argument, the target is dropped, and in look mode 0
// the joints relax and lose bit 31. Setting a target clears the stop and (mode 0) the relaxing,
// refers the target as current and last (and requested with a request, with its interest), takes
// its interest and its clock's time, and starts.
QT_TEST(HeadTracking, ReleaseAndSetTarget) {
  const u32 stops[] = {0, 1, 2, 3};
  for (u32 mode = 0; mode < 2; ++mode) {
    for (u32 stop : stops) {
      Tracker t;
      t.settings->joints_mode |= mode << 24;
      SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 0, 1.0f);
      t.h->joints |= (1u << 31);
      t.h->state &= ~1ull;
      ReferenceRecord* held = t.h->target;
      const u32 holders = held->count_flags & kReferenceCountMask;
      FUN_00237a70(t.h, stop);
      QT_EXPECT_EQ(held->count_flags & kReferenceCountMask, holders - 1u);
      QT_EXPECT_EQ(t.h->state & 1u, 0u);
      QT_EXPECT_EQ((t.h->state & kHeadStopRequested) != 0, (stop & 1u) != 0);
      QT_EXPECT_EQ(t.Current(), nullptr);
      QT_EXPECT_EQ((t.h->joints & kHeadRelaxing) != 0, mode == 0);
      QT_EXPECT_EQ((t.h->joints & (1u << 31)) != 0, mode != 0);
    }
  }
  for (u32 mode = 0; mode < 2; ++mode) {
    for (u32 request = 0; request < 3; ++request) {
      Tracker t;
      t.settings->joints_mode |= mode << 24;
      InstanceContext* before = t.Target(kSeen);
      SetHeadTrackerTarget(t.h, before, t.agent, 1, 0.25f);
      t.h->joints |= kHeadRelaxing;
      t.h->state = (t.h->state | kHeadStopRequested) & ~(kHeadLookingMask | kHeadActive);
      InstanceContext* target = t.Target(kSeen);
      GetContextClock(target)->time = 321;
      SetHeadTrackerTarget(t.h, target, t.agent, request, 0.5f);
      QT_EXPECT_EQ(t.h->state & (kHeadStopRequested | kHeadHeard | kHeadActive),
                   kHeadHeard | kHeadActive);
      QT_EXPECT_EQ((t.h->joints & kHeadRelaxing) != 0, mode != 0);
      QT_EXPECT_EQ(t.Current(), target);
      QT_EXPECT_EQ(HolderTarget(&t.h->last_target), target);
      QT_EXPECT_EQ(HolderTarget(&t.h->requested), request != 0 ? target : before);
      QT_EXPECT_BITS(t.h->requested_interest, request != 0 ? 0.5f : 0.25f);
      QT_EXPECT_BITS(t.h->interest, 0.5f);
      QT_EXPECT_BITS(t.h->target_time, 321.0f);
    }
  }
  // No target: none referred and the time of no clock, 0.
  Tracker t;
  SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 1, 1.0f);
  SetHeadTrackerTarget(t.h, nullptr, t.agent, 1, 0.5f);
  QT_EXPECT_EQ(t.Current(), nullptr);
  QT_EXPECT_EQ(t.h->requested, nullptr);
  QT_EXPECT_EQ(t.h->last_target, nullptr);
  QT_EXPECT_BITS(t.h->target_time, 0.0f);
}

// The step's constants to the float: the interest decays by 0.97 (0x3F7851EC); a target is looked
// at while the decayed interest is at least 0.05 (0x3D4CCCCD), not one float below; relaxing ends
// below 0.005 (0x3BA3D70A), not at it.
QT_TEST(HeadTracking, TheStepsConstantsToTheFloat) {
  {
    Tracker t;
    SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 0, 1.0f);
    t.Step();
    QT_EXPECT_BITS(t.h->interest, 0x3F7851ECu);
  }
  const struct {
    u32 interest;  // before the decay
    bool looks;
  } floors[] = {{0x3D53224Fu, true}, {0x3D53224Eu, false}};
  for (const auto& c : floors) {
    Tracker t;
    SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 0, 1.0f);
    t.h->interest = __builtin_bit_cast(f32, c.interest);
    t.h->state &= ~kHeadLookingMask;
    t.Step();
    QT_EXPECT_EQ((t.h->state & kHeadHeard) != 0, c.looks);
  }
  const struct {
    u32 angle;
    bool relaxed;
  } relaxes[] = {{0x3BA3D70Au, false}, {0x3BA3D709u, true}, {0xBBA3D70Au, false}};
  for (const auto& c : relaxes) {
    Tracker t;
    StopHeadTracker(t.h);
    t.h->angles[0] = 0.0f;
    t.h->angles[1] = __builtin_bit_cast(f32, c.angle);
    t.h->speeds[0] = t.h->speeds[1] = 0.0f;
    t.Step();
    QT_EXPECT_EQ((t.h->joints & kHeadRelaxing) == 0, c.relaxed);
  }
}

// The product's making of the controller takes a 224-byte record for it.
QT_TEST(HeadTracking, TheControllersRecordSize) {
  qt::SeedLibraryRandom(7);
  Agent* agent = qt::NewTestAgent();
  qt::NewModelAnimator(qt::NewAgentContext(nullptr, agent), 4);
  auto* settings = qt::NewRecord<HeadTrackingSettings>();
  settings->joints_mode = 0x00FFFF01u;
  settings->range = 255;
  TimeClock clock{kClockRunning, 0, 0};
  CreateHeadTracking(agent, settings, &clock);
  QT_ASSERT_TRUE(agent->hearing != nullptr);
  QT_EXPECT_EQ(qt::HeapItemBytes(agent->hearing), 224u);
}

// The spring's angles in 16-bit units, 10430.378 (0x4622F983) a radian toward zero, to the float
// (in the game's rounding toward zero):
// a relaxing spring of stiffness 0 keeps its angle, whose units are taken. A controller without
// settings is in look mode 0: its release lets the joints relax.
QT_TEST(HeadTracking, AngleUnitsToTheFloatAndNoSettings) {
  const struct {
    u32 angle;
    s32 units;
  } cases[] = {{0x3F00E74Au, 5251}, {0x3F00ED93u, 5253}, {0xBF00ED93u, -5253}};
  for (const auto& c : cases) {
    Tracker t;
    StopHeadTracker(t.h);
    t.h->stiffness = 0.0f;
    t.h->speeds[0] = t.h->speeds[1] = 0.0f;
    t.h->angles[0] = __builtin_bit_cast(f32, c.angle);
    t.h->angles[1] = 0.0f;
    t.Step();
    QT_EXPECT_EQ(t.h->angle_units[0], c.units);
  }
  qt::AgentParts parts;
  parts.hearing = true;
  Agent* agent = qt::NewTestAgent(parts);
  HeadTrackingController* h = FUN_00237288(agent->hearing, GuestAddress(agent));
  QT_ASSERT_EQ(h->settings, nullptr);
  FUN_00237a70(h, 0);
  QT_EXPECT_EQ(h->joints & kHeadRelaxing, kHeadRelaxing);
}

// Angles whose units reach 2^31 either way (past limits made as wide) give -2^31 units; the
// target's references: setting the one named already keeps its reference, another one's takes the
// old one's count back.
QT_TEST(HeadTracking, UnitsPastTheRangeAndTheTargetsReferences) {
  const u32 angles[] = {0x48490FDCu, 0x49742400u, 0xC9742400u};  // 2^31 units, 1e6 and -1e6
  for (u32 angle : angles) {
    Tracker t;
    StopHeadTracker(t.h);
    t.h->stiffness = 0.0f;
    t.h->speeds[0] = t.h->speeds[1] = 0.0f;
    t.h->limits[0] = 3e6f;
    t.h->limits[1] = -3e6f;
    t.h->angles[0] = __builtin_bit_cast(f32, angle);
    t.h->angles[1] = 0.0f;
    t.Step();
    QT_EXPECT_EQ(t.h->angle_units[0], static_cast<s32>(0x80000000u));
  }
  Tracker t;
  InstanceContext* first = t.Target(kSeen);
  SetHeadTrackerTarget(t.h, first, t.agent, 1, 1.0f);
  ReferenceRecord* held = t.h->target;
  const u32 holders = held->count_flags & kReferenceCountMask;  // target, requested and last
  SetHeadTrackerTarget(t.h, first, t.agent, 1, 1.0f);
  QT_EXPECT_EQ(t.h->target, held);
  QT_EXPECT_EQ(held->count_flags & kReferenceCountMask, holders);
  SetHeadTrackerTarget(t.h, t.Target(kSeen), t.agent, 1, 1.0f);
  QT_EXPECT_EQ(held->count_flags & kReferenceCountMask, holders - 3u);
}

// The controller's class-table query that answers 0.
QT_TEST(HeadTracking, TheQueryAnswersZero) {
  Tracker t;
  QT_EXPECT_EQ(FUN_00237a60(t.h), 0);
}
