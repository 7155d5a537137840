// The agent node's per-frame update: the throttle by the cull measure (bias, exemptions, the band
// and its staggered frames, out of range), what a skipped node still runs, a stopped clock, an
// instance in no chunk, the measured move with and without the put-back (over places left stale
// before and during the frame), the orientation run only
// while no behaviour runs, the node controller's frame, and the object node's class table using it.
#include "game/agents/motion_block.h"
#include "game/agents/node_update.h"
#include "game/agents/place_sync.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/state_choice.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr s32 kNow = 100;
constexpr u32 kOldStamp = 1;
constexpr u32 kCountdown = 5;  // the movement step counts the activity byte down by one

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

// An agent in a chunk at (1, 2, 3) with cull measure 0, its last update at tick 1 and an activity
// countdown of 5.
struct Scene {
  Agent* agent;
  InstanceContext* c;
  TimeClock clock{kClockRunning, kNow, 4};
  explicit Scene(Agent* a = qt::NewTestAgent()) : agent(a) {
    c = AgentContext(agent) != nullptr ? AgentContext(agent) : qt::NewAgentContext(nullptr, agent);
    c->chunk = qt::NewTestChunk();
    qt::SetPlacePosition(c, 1.0f, 2.0f, 3.0f);
    agent->prototype.base.stamp = kOldStamp;
    agent->sense_word = kCountdown;
    Measure(0);
  }
  void Measure(u32 measure) { c->distance_clock = (c->distance_clock & 0xFF000000u) | measure; }
  // The frame counter such that the node's phase (counter + address / 256) is `phase`.
  void Phase(u32 phase) { qr::guest::FrameCounter() = phase - (GuestAddress(agent) >> 8); }
  s32 Update() { return UpdateNode_0022FEE8(agent, &clock); }
  bool RanInFull() const { return (agent->prototype.flags & kAgentRanInFull) != 0; }
  bool Moved() const { return (agent->sense_word & 0xFFu) != kCountdown; }
  Vector4 Position() {
    SyncPlacePosition(c->place);
    return c->place->position;
  }
};

void Throttle(u16 near, u16 width, f32 scale) {
  qr::guest::ActivityBias() = near;
  qr::guest::ActivityLimit() = width;
  qr::guest::ActivityScale() = scale;
}

// The thresholds start-up derives from a range setting S.
void ThrottleFromRange(u32 s) {
  const u32 n = ((s >> 2) & 0xFFu) * ((s >> 2) & 0xFFu);
  const u32 w = ((s & 0xFFu) * (s & 0xFFu) - n) & 0xFFFFu;
  Throttle(static_cast<u16>(n), static_cast<u16>(w), 2.0f / static_cast<f32>(w + 1));
}

}  // namespace

QT_TEST(AgentNodeUpdate, Throttle) {
  enum Outcome { kFull, kOffFrame, kOutOfRange };
  struct Case {
    const char* label;
    u32 range;  // 0: N 0, W 65535, K 1.0 (the static set-up); else the start-up range setting
    u16 bias;
    u32 measure;
    u32 flags;
    u32 phase;
    Outcome outcome;
  };
  const Case cases[] = {
      {"never throttled, however far", 0, 0xFFFF, 0xFFFFFF, 0, 1, kFull},
      {"a measure at the bias", 0, 500, 500, 0, 1, kFull},
      {"lag 1 off frame 1", 0, 0, 1, 0, 1, kOffFrame},
      {"lag 1 off frame 2", 0, 0, 1, 0, 2, kOffFrame},
      {"lag 1 off frame 3", 0, 0, 1, 0, 3, kOffFrame},
      {"lag 1 on frame 4", 0, 0, 1, 0, 4, kFull},
      {"lag 1 on an off frame, run once", 0, 0, 1, kAgentRunOnce, 1, kFull},
      {"lag 1 on an off frame, always run", 0, 0, 1, kAgentAlwaysRun, 1, kFull},
      {"the band's width: out of range", 0, 0, 65535, 0, 0, kOutOfRange},
      {"out of range, run once", 0, 0, 65535, kAgentRunOnce, 0, kFull},
      {"out of range, always run", 0, 0, 65535, kAgentAlwaysRun, 3, kFull},
      // Range 40: N 100, W 1500, K 2/1501.
      {"within the near bound", 40, 10, 110, 0, 1, kFull},
      {"inside the near bound, odd frame", 40, 10, 60, 0, 1, kFull},
      {"first half of the band, odd frame", 40, 10, 810, 0, 1, kOffFrame},
      {"first half of the band, even frame", 40, 10, 810, 0, 2, kFull},
      {"second half of the band, even frame", 40, 10, 910, 0, 2, kOffFrame},
      {"second half of the band, fourth frame", 40, 10, 910, 0, 8, kFull},
      {"beyond the band", 40, 10, 1610, 0, 0, kOutOfRange},
      // Range 0x400: N 0 and W 0, so every node not exempt is out of range.
      {"no band: inside the near bound", 0x400, 10, 5, 0, 0, kOutOfRange},
      {"no band, always run", 0x400, 10, 5, kAgentAlwaysRun, 1, kFull},
  };
  for (const Case& k : cases) {
    if (k.range == 0) {
      FUN_00240bc8();
    } else {
      ThrottleFromRange(k.range);
    }
    Scene s;
    s.agent->prototype.base.activity_allowance = k.bias;
    s.agent->prototype.flags = k.flags | kAgentRanInFull;
    s.Measure(k.measure);
    s.Phase(k.phase);
    if (s.Update() != 1) QT_FAIL(k.label);
    if (s.RanInFull() != (k.outcome == kFull) || s.Moved() != (k.outcome == kFull)) QT_FAIL(k.label);
    // Only an off-frame skip keeps the last update's time.
    const u32 stamp = k.outcome == kOffFrame ? kOldStamp : static_cast<u32>(kNow);
    if (s.agent->prototype.base.stamp != stamp) QT_FAIL(k.label);
    if ((s.agent->prototype.base.flags & kNodeKeepStamp) != 0) QT_FAIL(k.label);
    if ((s.agent->prototype.flags & kAgentRunOnce) != 0) QT_FAIL(k.label);  // one call only
  }
}

// The static set-up (the two words before the throttle cleared, the throttle's defaults):
// FUN_0023bee0 only for (non-zero, 0xFFFF); FUN_00240bc8 always.
QT_TEST(AgentNodeUpdate, StaticSetUp) {
  struct Case {
    s32 initialise, priority;
    bool sets;
  } cases[] = {{1, 0xFFFF, true}, {2, 0xFFFF, true}, {0, 0xFFFF, false}, {1, 0, false}};
  for (const Case& k : cases) {
    Throttle(7, 8, 9.0f);
    qr::guest::AgentStatic30A940() = 5;
    qr::guest::AgentStatic30A944() = 6;
    FUN_0023bee0(k.initialise, k.priority);
    const bool set = qr::guest::ActivityBias() == 0 && qr::guest::ActivityLimit() == 0xFFFF &&
                     qr::guest::ActivityScale() == 1.0f && qr::guest::AgentStatic30A940() == 0 &&
                     qr::guest::AgentStatic30A944() == 0;
    QT_EXPECT_EQ(set, k.sets);
  }
}

// A skipped node still runs a trajectory whose block runs while throttled and the movement of a
// body under physics, and nothing else.
QT_TEST(AgentNodeUpdate, WhatASkippedNodeRuns) {
  struct Case {
    const char* label;
    bool runs_throttled;
    bool dynamic_body;
    bool lifted;
    bool moved;
  } cases[] = {
      {"neither", false, false, false, false},
      {"a block that runs while throttled", true, false, true, false},
      {"a body under physics", false, true, false, true},
  };
  for (const Case& k : cases) {
    FUN_00240bc8();
    Scene s;
    qt::LiftEachOrientation(s.agent);
    CurrentBlock(s.agent->trajectory)->flags |= k.runs_throttled ? 1u << 15 : 0u;
    s.agent->trajectory->pose.cycle_offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    if (k.dynamic_body) {
      s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
      s.agent->rigid_body->dynamic_body = GuestAddress(qt::NewBlock(16));
    }
    s.Measure(65535);  // out of range
    s.Update();
    // The trajectory's step alone sets the offset; only the orientation (not run) would move.
    if (Near(s.agent->trajectory->pose.cycle_offset.y, 0.5f) != k.lifted) QT_FAIL(k.label);
    if (!Near(s.Position().y, 2.0f)) QT_FAIL(k.label);
    if (s.Moved() != k.moved) QT_FAIL(k.label);
  }
}

// A stopped clock runs nothing but the end: the result is 1, the run-once request is used up and
// the stamp stays; an instance in no chunk runs nothing at all and answers 0.
QT_TEST(AgentNodeUpdate, StoppedClockAndNoChunk) {
  FUN_00240bc8();
  Scene stopped;
  stopped.clock.flags = 0;
  stopped.agent->prototype.flags = kAgentRunOnce;
  QT_EXPECT_EQ(stopped.Update(), 1);
  QT_EXPECT_FALSE(stopped.RanInFull());
  QT_EXPECT_FALSE(stopped.Moved());
  QT_EXPECT_EQ(stopped.agent->prototype.flags & kAgentRunOnce, 0u);
  QT_EXPECT_EQ(stopped.agent->prototype.base.stamp, kOldStamp);

  Scene nowhere;
  nowhere.c->chunk = nullptr;
  nowhere.agent->prototype.flags = kAgentRunOnce;
  QT_EXPECT_EQ(nowhere.Update(), 0);
  QT_EXPECT_FALSE(nowhere.Moved());
  QT_EXPECT_EQ(nowhere.agent->prototype.flags, kAgentRunOnce);
  QT_EXPECT_EQ(nowhere.agent->prototype.base.stamp, kOldStamp);
}

namespace {
Agent* g_controlled;
bool g_keeps_move;
bool g_moves_matrix;
// A node controller's frame: records its clock, moves the agent by (0.25, 0, -0.75) (its position,
// or its matrix's translation, leaving the position stale) and, when asked, marks the frame's move
// as one to keep (as an interpolating motion step does).
void ControllerFrame(void*, TimeClock* clock) {
  qt::NeighbourCall("ControllerFrame", 0, clock);
  InstanceContext* c = AgentContext(g_controlled);
  ObjectPlace* place = c->place;
  SyncPlacePosition(place);
  const Vector4 p = place->position;
  if (g_moves_matrix) {
    RotateAndTranslate(place);
    place->matrix.m[12] = p.x + 0.25f;
    place->matrix.m[14] = p.z - 0.75f;
    place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
  } else {
    qt::SetPlacePosition(c, p.x + 0.25f, p.y, p.z - 0.75f);
  }
  if (g_keeps_move) g_controlled->prototype.flags |= kAgentInterpolated;
}
}  // namespace

// Under flag 0x00800000 the frame's move (the controller's and the lift's) is measured into +192 and put back unless the frame kept
// it (flag 0x01000000, which every full run clears first).
QT_TEST(AgentNodeUpdate, MeasuredMove) {
  // A place stale at the start (its matrix at (1, 2, 3), its position elsewhere) is brought up to
  // date before the frame's start is copied; one the controller leaves stale, before the move is
  // measured (no orientation step here: no lift).
  struct Case {
    const char* label;
    bool measure;
    bool kept;
    f32 y;  // where the agent ends
    bool stale_start = false;
    bool moves_matrix = false;
  } cases[] = {
      {"not measured", false, false, 2.5f},
      {"measured and put back", true, false, 2.0f},
      {"measured and kept", true, true, 2.5f},
      {"measured from a stale place", true, false, 2.0f, true},
      {"measured over a matrix the controller moved", true, true, 2.0f, false, true},
  };
  const u32 table = qt::ClassTable::New(8).Entry(24, &ControllerFrame).address();
  for (const Case& k : cases) {
    FUN_00240bc8();
    qt::ClearCalls();
    Scene s;
    if (!k.moves_matrix) qt::LiftEachOrientation(s.agent);
    if (k.stale_start) {
      ObjectPlace* place = s.c->place;
      RotateAndTranslate(place);
      place->position = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
      place->flags = (place->flags & ~kPlacePositionNewer) | kPlaceTranslationNewer;
    }
    u8* controller = qt::NewBlock(16);
    qt::FieldAt<u32>(controller, 8) = table;
    s.agent->controller_list = GuestAddress(controller);
    g_controlled = s.agent;
    g_keeps_move = k.kept;
    g_moves_matrix = k.moves_matrix;
    // A stale keep mark from an earlier frame does not count.
    s.agent->prototype.flags = kAgentInterpolated | kAgentFrameMark | (k.measure ? kAgentMeasureMove : 0u);
    s.agent->vector_c0 = Vector4{9.0f, 9.0f, 9.0f, 9.0f};
    s.c->flags &= ~kContextOnMovedList;
    s.Update();
    if (qt::Calls("ControllerFrame") != 1 || qt::CallArg("ControllerFrame", 0, 0) != GuestAddress(&s.clock)) {
      QT_FAIL(k.label);
    }
    if ((s.agent->prototype.flags & kAgentFrameMark) != 0) QT_FAIL(k.label);
    const Vector4 at = s.Position();
    const bool put_back = k.measure && !k.kept;
    if (!Near(at.y, k.y) || !Near(at.x, put_back ? 1.0f : 1.25f) || !Near(at.z, put_back ? 3.0f : 2.25f)) {
      QT_FAIL(k.label);
    }
    if (!Near(s.agent->position_copy.y, 2.0f)) QT_FAIL(k.label);
    const Vector4& d = s.agent->vector_c0;
    const f32 lift = k.moves_matrix ? 0.0f : 0.5f;
    const bool measured = Near(d.x, 0.25f) && Near(d.y, lift) && Near(d.z, -0.75f) && Near(d.w, 1.0f);
    if (measured != k.measure) QT_FAIL(k.label);
  }
}

// The orientation step runs from the node update only while neither runner's behaviour runs: a
// running behaviour turns the node inside its own update, once.
QT_TEST(AgentNodeUpdate, OrientationOnlyWithIdleRunners) {
  struct Case {
    const char* label;
    bool empty_runner;  // a runner without a behaviour
    bool running;       // a running behaviour in slot 0
    f32 lift;
  } cases[] = {
      {"no runners", false, false, 0.5f},
      {"an idle runner", true, false, 0.5f},
      {"a running behaviour", false, true, 0.5f},
  };
  for (const Case& k : cases) {
    FUN_00240bc8();
    qt::ClearCalls();
    qt::RegisterBehaviourKit();
    qt::KitScriptWriter w;
    w.Body(w.State(kStateInterrupting), qt::KitBody{.measure = -1});  // waits for ever
    w.Load(1);
    Scene s(qt::NewBehaviourAgent());
    qt::LiftEachOrientation(s.agent);
    if (k.empty_runner) qt::AgentRunner(s.agent, 1);
    if (k.running) {
      qt::QueueKitBehaviour(s.agent, 0, qt::KitStarterOf(1));
      qt::UpdateKitAgent(s.agent);  // the behaviour starts
      qt::SetPlacePosition(s.c, 1.0f, 2.0f, 3.0f);
      QT_ASSERT_TRUE(s.agent->runners[0]->assignment != nullptr);
    }
    s.Update();
    if (!Near(s.Position().y - 2.0f, k.lift)) QT_FAIL(k.label);
    if (qt::Calls("AgentBehaviourEnded") != 0) QT_FAIL(k.label);
    if (qr::guest::CurrentScriptCall() != GuestAddress(s.agent->runners[0])) QT_FAIL(k.label);
  }
}

// A behaviour that comes to its end in the update tells the node once (its class table's
// behaviour-ended slot), and the runner last run (slot 0's, none for a node with slot 1's alone)
// stays the current script call.
QT_TEST(AgentNodeUpdate, ABehaviourThatEndsTellsTheNode) {
  const u32 slots[] = {0, 1};
  for (u32 slot : slots) {
    FUN_00240bc8();
    qt::ClearCalls();
    qt::RegisterBehaviourKit();
    qt::KitScriptWriter w;
    // A packet of a motion kind that neither moves nor turns: done at its first motion frame.
    w.Packet(w.State(0, true), qt::KitPacket(1u << kPacketMotionKindShift));
    w.Load(1);
    Scene s(qt::NewBehaviourAgent());
    BehaviourRunner* r = qt::QueueKitBehaviour(s.agent, slot, qt::KitStarterOf(1));
    qt::UpdateKitAgent(s.agent);  // the behaviour starts
    QT_ASSERT_TRUE(r->assignment != nullptr);
    qt::ClearCalls();
    qr::guest::CurrentScriptCall() = GuestAddress(qt::NewBlock(32));  // left by another node
    s.Update();
    QT_EXPECT_EQ(qt::Calls("AgentBehaviourEnded"), 1u);
    QT_EXPECT_EQ(r->assignment, nullptr);
    QT_EXPECT_EQ(qr::guest::CurrentScriptCall(), GuestAddress(s.agent->runners[0]));
  }
}

// The object node's class table runs this update: an object node in no chunk leaves the update
// list (the GameNode default would stay).
QT_TEST(AgentNodeUpdate, IsTheObjectNodesUpdate) {
  Scene s;
  s.agent->prototype.base.table = qr::guest::kInstanceNodeType0Methods;
  s.c->chunk = nullptr;
  QT_EXPECT_EQ(NodeUpdate(&s.agent->prototype.base, &s.clock), 0);
}
