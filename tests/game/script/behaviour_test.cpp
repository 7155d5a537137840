// The behaviour runner over scripts the kit writes (kit conditions answering a set measure, the
// default case, kit commands recording their runs): the weighing of a state's bodies, entering
// states, packets that finish, interrupts, the level stack with called behaviours, saved levels,
// unwinding, and the order of the per-frame update.
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/game_object.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/behaviour_stack.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/script/state_choice.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

using qt::KitBody;
using qt::KitPacket;
using qt::KitScriptWriter;

constexpr f32 kNaN = __builtin_bit_cast(f32, 0x7FC00000u);
constexpr u32 kOwn = kStateOwnBody;
constexpr u32 kInterrupt = kStateInterrupting;

InstanceNodeType0* g_agent;

// The kit registered and an agent made; clock time 100.
void SetUp() {
  qt::ClearCalls();
  qt::RegisterBehaviourKit();
  g_agent = qt::NewBehaviourAgent();
  qt::KitClock(g_agent)->time = 100;
  // The trajectory's active motion leaves its pose (7, 8, 9) to the placement.
  auto* motion = static_cast<TrajectoryMotion*>(MemoryAllocate(sizeof(TrajectoryMotion)));
  memset(motion, 0, sizeof(TrajectoryMotion));
  motion->pose_owner = 255;
  TrajectoryPose* pose = reinterpret_cast<TrajectoryPose*>(g_agent->trajectory);
  pose->active_motion = motion;
  pose->position = Vector4{7.0f, 8.0f, 9.0f, 1.0f};
}

HeaderScript* StarterOf(u32 main, u32 priority = 50) { return qt::KitStarterOf(main, priority); }
BehaviourRunner* Run(u32 main) { return qt::RunKitScript(g_agent, main); }
u32 TagsRun() { return qt::KitTagsRun(); }

// A state that waits: interrupting, with one body that does not pass (tag 9).
u32 Waiting(KitScriptWriter& w, u32 word = kInterrupt, bool packet = false) {
  const u32 s = w.State(word, packet);
  w.Body(s, KitBody{.measure = -1, .tags = {9}});
  return s;
}

ScriptCondition* ConditionOf(StateBody* body) {
  return GuestPointer<ScriptCondition>(body->condition);
}
void SetMeasure(StateBody* body, f32 measure) {
  ConditionOf(body)->parameter = __builtin_bit_cast(u32, measure);
}

}  // namespace

QT_TEST(BehaviourRunner, ConstructionResetAndDeletion) {
  SetUp();
  auto* r = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
  memset(r, 0xFF, sizeof(BehaviourRunner));
  ConstructScriptCall(r, &g_agent->prototype.base, 1);
  QT_EXPECT_EQ(r->flags & 0x3FFu, 1u << kRunnerSlotShift);
  QT_EXPECT_EQ(r->previous_behaviour, -1);
  QT_EXPECT_EQ(r->depth, 0u);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->assignment, nullptr);
  QT_EXPECT_EQ(r->marked_time, 0);
  QT_ASSERT_TRUE(r->levels[0] != nullptr);
  for (u32 i = 1; i < kBehaviourLevels; ++i) QT_EXPECT_EQ(r->levels[i], nullptr);
  QT_EXPECT_EQ(r->levels[0]->table, 0x2FF950u);
  QT_EXPECT_EQ(r->levels[0]->flags >> 16, 0xFFFFu);
  QT_EXPECT_EQ(r->levels[0]->flags & kLevelLowBits, 0u);

  // A reset counts the assignment down and frees it at 0 only when asked to.
  const u32 before = qt::HeapItemsInUse();
  KitScriptWriter w;
  Waiting(w);
  w.Load(1);
  BehaviourRunner* running = Run(1);
  QT_ASSERT_TRUE(running->assignment != nullptr);
  BehaviourAssignment* a = running->assignment;
  QT_EXPECT_EQ(AssignmentUsers(a), 1u);
  ResetBehaviourRunner(running, 0);
  QT_EXPECT_EQ(running->assignment, nullptr);
  QT_EXPECT_EQ(AssignmentUsers(a), 0u);
  QT_EXPECT_EQ(running->levels[0]->script, nullptr);
  QT_EXPECT_EQ(running->saved_level, kNoLevel);
  // Deleting frees the level records and the runner.
  const u32 with_runner = qt::HeapItemsInUse();
  DeleteBehaviourRunner(running, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), with_runner - 2);
  // With the flag, the last user's reset frees the assignment.
  running = Run(1);
  const u32 with_assignment = qt::HeapItemsInUse();
  ResetBehaviourRunner(running, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), with_assignment - 1);
  QT_EXPECT_GT(with_assignment, before);
}

QT_TEST(BehaviourRunner, ConstructionOverAFilledBlock) {
  // Every word the construction names is written, whatever the block held; the flags keep their
  // bits from 10 up.
  struct Row {
    u8 fill;
    u32 slot;
  };
  static const Row rows[] = {{0xA5, 0}, {0x5A, 1}, {0x00, 1}};
  for (const Row& row : rows) {
    SetUp();
    auto* r = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
    memset(r, row.fill, sizeof(BehaviourRunner));
    const u32 word = row.fill * 0x01010101u;
    QT_ASSERT_EQ(ConstructScriptCall(r, &g_agent->prototype.base, row.slot), r);
    QT_EXPECT_EQ(r->flags, (word & ~0x3FFu) | row.slot << kRunnerSlotShift);
    QT_EXPECT_EQ(r->agent, &g_agent->prototype.base);
    QT_EXPECT_EQ(r->packet, nullptr);
    QT_EXPECT_EQ(r->previous, nullptr);
    QT_EXPECT_BITS(r->arrival_distance, 0u);
    QT_EXPECT_EQ(r->assignment, nullptr);
    QT_EXPECT_EQ(r->pending, nullptr);
    QT_EXPECT_EQ(r->pending_argument, nullptr);
    QT_EXPECT_EQ(r->argument, nullptr);
    QT_EXPECT_EQ(r->previous_behaviour, -1);
    QT_EXPECT_EQ(r->reserved, 0u);
    QT_EXPECT_EQ(r->depth, 0u);
    QT_EXPECT_EQ(r->saved_level, kNoLevel);
    QT_ASSERT_TRUE(r->levels[0] != nullptr);
    for (u32 i = 1; i < kBehaviourLevels; ++i) QT_EXPECT_EQ(r->levels[i], nullptr);
    QT_EXPECT_EQ(r->catch_up, 0);
    QT_EXPECT_EQ(r->wait_state, nullptr);
    QT_EXPECT_EQ(r->wait_until, 0);
    QT_EXPECT_EQ(r->packet_start, 0);
    QT_EXPECT_EQ(r->marked_time, 0);

    // A level record made over the same bytes: its words cleared, no message, the child word
    // left as it was.
    auto* l = static_cast<ExecutionState*>(MemoryAllocate(sizeof(ExecutionState)));
    memset(l, row.fill, sizeof(ExecutionState));
    QT_ASSERT_EQ(ConstructExecutionState(l), l);
    QT_EXPECT_EQ(l->table, 0x2FF950u);
    QT_EXPECT_EQ(l->script, nullptr);
    QT_EXPECT_EQ(l->current, nullptr);
    QT_EXPECT_EQ(l->previous, nullptr);
    QT_EXPECT_EQ(l->pending_body, nullptr);
    QT_EXPECT_EQ(l->start_time, 0);
    QT_EXPECT_EQ(l->flags, 0xFFFF0000u | (word & 0xFC00u));
    QT_EXPECT_EQ(GuestAddress(l->child), word);

    // Set up to run a behaviour from its start, at the clock's time.
    KitScriptWriter w;
    Waiting(w);
    MajorScript* script = w.Load(1);
    memset(l, row.fill, sizeof(ExecutionState));
    TimeClock clock{1, 4321, 1};
    auto* data = GuestPointer<ScriptData>(script->data);
    QT_ASSERT_EQ(InitExecutionState(l, data, &clock), l);
    QT_EXPECT_EQ(l->script, data);
    QT_EXPECT_EQ(l->current, qt::StateOf(script, 0));
    QT_EXPECT_EQ(l->previous, nullptr);
    QT_EXPECT_EQ(l->child, nullptr);
    QT_EXPECT_EQ(l->pending_body, nullptr);
    QT_EXPECT_EQ(l->start_time, 4321);
    QT_EXPECT_EQ(l->flags, word & ~0x3FFu);
    InitExecutionState(l, nullptr, &clock);
    QT_EXPECT_EQ(l->current, nullptr);
  }
}

QT_TEST(BehaviourRunner, AStartTakesTheTimeOfTheAgentsOwnClock) {
  // An agent in a chunk of its own clocks: a start stamps the levels with that clock's time, not
  // the game clock's.
  SetUp();
  auto* chunk = qt::NewRecord<ChunkData>();
  auto* clocks = static_cast<TimeClock*>(MemoryAllocate(8 * sizeof(TimeClock)));
  memset(clocks, 0, 8 * sizeof(TimeClock));
  InstanceContext* own = AgentContext(g_agent);
  own->chunk = chunk;
  chunk->clocks = clocks;
  SetContextClockNumber(own, 3);
  clocks[3].time = 4321;
  game_clock::GlobalClock().time = 1234;
  KitScriptWriter w;
  Waiting(w);
  w.Load(1);
  BehaviourRunner* r = qt::QueueKitBehaviour(g_agent, 0, StarterOf(1));
  r->levels[1] = qt::NewRecord<ExecutionState>();
  StartPendingBehaviour(r);
  QT_EXPECT_EQ(r->levels[0]->start_time, 4321);
  QT_EXPECT_EQ(r->levels[1]->start_time, 4321);
  QT_EXPECT_EQ(RunnerClock(r), &clocks[3]);
  // A runner without an agent has the game clock.
  auto* loose = qt::NewRecord<BehaviourRunner>();
  QT_EXPECT_EQ(RunnerClock(loose), &game_clock::GlobalClock());
  own->chunk = nullptr;
}

QT_TEST(BehaviourRunner, DeletingRunnersAndLevelRecords) {
  // Deleting drops every level record and the assignment's last use; bit 0 of the flags frees the
  // runner itself.
  struct Row {
    u32 flags;
    bool freed;
  };
  static const Row rows[] = {{3, true}, {1, true}, {2, false}, {0, false}};
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    Waiting(w);
    w.Load(1);
    BehaviourRunner* r = Run(1);
    QT_ASSERT_EQ(AssignmentUsers(r->assignment), 1u);
    r->levels[1] = ConstructExecutionState(
        static_cast<ExecutionState*>(MemoryAllocate(sizeof(ExecutionState))));
    const u32 before = qt::HeapItemsInUse();
    DeleteBehaviourRunner(r, row.flags);
    // Two level records and the assignment, and the runner when it is freed.
    QT_EXPECT_EQ(qt::HeapItemsInUse(), before - 3 - (row.freed ? 1 : 0));
    if (!row.freed) {
      QT_EXPECT_EQ(r->assignment, nullptr);
      for (ExecutionState* l : r->levels) QT_EXPECT_EQ(l, nullptr);
    }
  }

  // A level record's destructor puts its class table back and frees it on bit 0 alone.
  static const u32 flags[] = {0, 1, 2, 3};
  for (u32 f : flags) {
    SetUp();
    auto* l = static_cast<ExecutionState*>(MemoryAllocate(sizeof(ExecutionState)));
    ConstructExecutionState(l);
    l->table = 0x1230u;
    const u32 before = qt::HeapItemsInUse();
    DestroyExecutionState(l, f);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), before - (f & 1u));
    if ((f & 1u) == 0) QT_EXPECT_EQ(l->table, 0x2FF950u);
  }
}

QT_TEST(BehaviourRunner, AResetClearsTheRunningBehavioursWords) {
  // A reset over a runner whose words are all set: the behaviour's words cleared, the packet moved
  // to the previous one, the reset bits of the flags cleared and the rest kept.
  SetUp();
  KitScriptWriter w;
  Waiting(w);
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = Run(1);
  ControlPacket held{};
  r->packet = &held;
  r->flags = 0xFFFFFFFFu;
  r->marked_time = 5;
  r->wait_until = 6;
  r->packet_start = 7;
  r->depth = 3;
  r->saved_level = 2;
  r->catch_up = 8;
  ResetBehaviourRunner(r, 1);
  QT_EXPECT_EQ(r->assignment, nullptr);
  QT_EXPECT_EQ(r->levels[0]->script, nullptr);
  QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, 0));  // the level keeps its state
  QT_EXPECT_EQ(r->marked_time, 0);
  QT_EXPECT_EQ(r->wait_until, 0);
  QT_EXPECT_EQ(r->packet_start, 0);
  QT_EXPECT_EQ(r->depth, 0u);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->previous, &held);
  QT_EXPECT_EQ(r->packet, nullptr);
  QT_EXPECT_EQ(r->flags, ~kRunnerResetMask);
  QT_EXPECT_EQ(r->catch_up, 8);
}

QT_TEST(BehaviourRunner, TheEndOfABehaviourFreesItsAssignment) {
  // The root level reaches an end state: the update answers 1 and the assignment, without another
  // user, is freed.
  SetUp();
  KitScriptWriter w;
  const u32 waits = w.State(kInterrupt), end = w.State();
  w.Body(waits, KitBody{.jump = static_cast<s32>(end), .measure = -1});
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = Run(1);
  QT_ASSERT_EQ(AssignmentUsers(r->assignment), 1u);
  SetMeasure(qt::BodyOf(qt::StateOf(script, waits), 0), 1);
  QT_EXPECT_EQ(UpdateAgentLab(r, qt::KitClock(g_agent)), 0);  // the interrupt names the end
  const u32 before = qt::HeapItemsInUse();
  QT_EXPECT_EQ(UpdateAgentLab(r, qt::KitClock(g_agent)), 1);
  QT_EXPECT_EQ(r->assignment, nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before - 1);
}

QT_TEST(BehaviourRunner, AnUpdateWithoutANewPacket) {
  struct Row {
    const char* label;
    u32 flags;    // set on the runner before the update
    bool passes;  // the state's first body passes
    u32 tags;     // run by the update
  };
  static const Row rows[] = {
      {"a running behaviour whose level waits", kRunnerRunning | kRunnerNewPacket, false, 0},
      {"a passing body without the running bit: not weighed", kRunnerNewPacket, true, 0},
      {"a passing body of the running behaviour", kRunnerRunning, true, 7},
  };
  for (const Row& row : rows) {
    // A level in its entered waiting state and a packet whose motion is not running: the bit of a
    // packet made current earlier is cleared, nothing executes the packet, the orientation step
    // runs and the update answers 0.
    SetUp();
    KitScriptWriter w;
    const u32 waits = Waiting(w), s = w.State();
    w.Body(s, KitBody{.jump = static_cast<s32>(waits), .measure = -1, .tags = {7}});
    w.Body(s, KitBody{.measure = -1});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = Run(1);
    r->levels[0]->current = r->levels[0]->previous = qt::StateOf(script, s);
    if (row.passes) SetMeasure(qt::BodyOf(qt::StateOf(script, s), 0), 1);
    ControlPacket held{};
    r->packet = &held;
    r->packet_start = 0;
    r->flags = (r->flags & ~(kRunnerRunning | kRunnerNewPacket)) | row.flags;
    reinterpret_cast<Trajectory*>(g_agent->trajectory)->pose.cycle_offset =
        Vector4{0.0f, 0.5f, 0.0f, 1.0f};
    const f32 y = AgentContext(g_agent)->place->position.y;
    qt::KitClock(g_agent)->time = 200;
    qt::ClearCalls();
    QT_EXPECT_EQ(UpdateAgentLab(r, qt::KitClock(g_agent)), 0);
    QT_EXPECT_EQ(TagsRun(), row.tags);
    QT_EXPECT_EQ(r->packet_start, 0);
    QT_EXPECT_EQ(r->flags & kRunnerNewPacket, 0u);
    QT_EXPECT_EQ(AgentContext(g_agent)->place->position.y, y + 0.5f);
  }
}

QT_TEST(BehaviourRunner, ExecutingAChosenPacketAtOnce) {
  // The pose step, then the executor, which starts the packet at the clock's time; it answers 1.
  SetUp();
  KitScriptWriter w;
  const u32 waits = Waiting(w, kInterrupt, true);
  w.Packet(waits, KitPacket(1u << kPacketMotionKindShift));
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = Run(1);
  r->packet = GuestPointer<ControlPacket>(qt::StateOf(script, waits)->packet);
  r->packet_start = 0;
  AgentContext(g_agent)->place->position.x = 0.0f;
  qt::KitClock(g_agent)->time = 300;
  QT_EXPECT_EQ(ExecuteControlPacketNow(r, qt::KitClock(g_agent)), 1);
  QT_EXPECT_EQ(r->packet_start, 300);
  QT_EXPECT_BITS(AgentContext(g_agent)->place->position.x, 0x40E00000u);  // the pose's 7
}

QT_TEST(StateChoice, TheBestScoringBodyWins) {
  struct Row {
    const char* label;
    u32 bodies;
    f32 measure[3], threshold[3], weight[3];
    bool below[3];
    u32 expect;  // the tag that ran, 0 none
  };
  static const Row rows[] = {
      {"scores 2, 5, 5: the earlier of equals", 3, {2, 5, 5}, {0, 0, 0}, {1, 1, 1}, {}, 2},
      {"weight 0 scores 0 and wins alone", 1, {3}, {0}, {0}, {}, 1},
      {"weight 0 beats a negative score", 2, {3, 3}, {0, 0}, {-1, 0}, {}, 2},
      {"at the threshold nothing passes", 2, {1, 1}, {1, 1}, {1, 1}, {false, true}, 0},
      {"below by 0.5 with weight 2 scores 1", 2, {0.5f, 1.9f}, {1, 1}, {2, 1}, {true, false}, 1},
      {"below, beaten by 1.5", 2, {0.5f, 2.5f}, {1, 1}, {2, 1}, {true, false}, 2},
      {"a NaN measure never passes", 2, {kNaN, kNaN}, {0, 0}, {1, 1}, {false, true}, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s0 = w.State(), s1 = Waiting(w);
    for (u32 b = 0; b < row.bodies; ++b) {
      w.Body(s0, KitBody{.jump = static_cast<s32>(s1),
                         .measure = row.measure[b],
                         .threshold = row.threshold[b],
                         .weight = row.weight[b],
                         .below = row.below[b],
                         .tags = {b + 1}});
    }
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = Run(1);
    QT_EXPECT_EQ(TagsRun(), row.expect);
    if (row.expect != 0) {
      QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, s1));
      QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 1u);  // a plain state's winner stops the packet
    } else {
      // No winner: the plain state without packet or own body is entered and its level left.
      QT_EXPECT_EQ(qt::Calls("AgentStateWithoutPacket"), 1u);
      QT_EXPECT_EQ(qt::Calls("AgentBehaviourEnded"), 1u);
    }
    QT_EXPECT_EQ(qr::guest::ScriptStateBodyPtr(), 0u);
  }
}

QT_TEST(StateChoice, OwnBodiesDefaultBodiesAndEntering) {
  struct Row {
    const char* label;
    u32 word;     // state 0's flag bits
    bool packet;  // state 0 has a packet
    u32 first;    // condition of body 0: kKitMeasure passing, kKitDefaultCase, or 0
    bool second;  // a second body, passing with tag 2
    u32 tags;     // tags run in the first frame
    u32 packets;  // packets executed
    bool moved;   // level 0 moved to state 1
  };
  static const Row rows[] = {
      {"own body alone, no packet: runs when entered", kOwn, false, qt::kKitMeasure, false, 1, 0,
       true},
      {"own body alone, with packet: only the packet", kOwn, true, qt::kKitMeasure, false, 0, 1,
       false},
      {"default case with no other passing body runs as pending", 0, false, qt::kKitDefaultCase,
       false, 1, 0, true},
      {"a passing body beats the default case", 0, false, qt::kKitDefaultCase, true, 2, 0, true},
      {"a body without condition is never weighed", 0, true, 0, false, 0, 1, false},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s0 = w.State(row.word, row.packet), s1 = Waiting(w);
    w.Body(
        s0,
        KitBody{.jump = static_cast<s32>(s1), .condition = row.first, .measure = 9, .tags = {1}});
    if (row.second) w.Body(s0, KitBody{.jump = static_cast<s32>(s1), .measure = 1, .tags = {2}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = Run(1);
    QT_EXPECT_EQ(TagsRun(), row.tags);
    QT_EXPECT_EQ(r->flags & kRunnerMotionRunning, row.packets != 0 ? kRunnerMotionRunning : 0u);
    QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, row.moved ? s1 : s0));
    QT_EXPECT_EQ(r->levels[0]->pending_body, nullptr);
    if (row.packets != 0) {
      QT_EXPECT_EQ(r->packet, GuestPointer<ControlPacket>(qt::StateOf(script, s0)->packet));
      QT_EXPECT_EQ(qt::Calls("AgentNewPacket"), 1u);
      // The trajectory's pose went into the placement before the new packet ran.
      QT_EXPECT_BITS(AgentContext(g_agent)->place->position.x, 0x40E00000u);
    }
  }
}

QT_TEST(StateChoice, RunningABodyAndStartingAPacket) {
  // Running a body: the pending body cleared, its commands run, the level's re-enter bit set by
  // the body's flag 0x100 alone (never cleared), the start time the clock's; its target answered.
  struct Row {
    const char* label;
    u32 body_flags;
    u32 level_flags;
    u32 expect_flags;
  };
  static const Row rows[] = {
      {"a body entering afresh", kBodyReenter, 0, kLevelReenter},
      {"a plain body leaves the bit clear", 0, 0, 0},
      {"a plain body leaves the bit set", 0, kLevelReenter, kLevelReenter},
      {"the flag's neighbours enter nothing", 0xFFFFFEFFu & ~kStateBodyCount, 0, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s = w.State(), t = Waiting(w);
    w.Body(s, KitBody{.jump = static_cast<s32>(t), .measure = 1, .tags = {3}});
    MajorScript* script = w.Load(1);
    StateBody* body = qt::BodyOf(qt::StateOf(script, s), 0);
    body->word = (body->word & kStateBodyCount) | row.body_flags;
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    ExecutionState* l = r->levels[0];
    StateBody pending{};
    l->pending_body = &pending;
    l->flags = row.level_flags;
    l->start_time = 0;
    qt::KitClock(g_agent)->time = 250;
    QT_EXPECT_EQ(RunBodyCommandsAndJump(body, qt::KitClock(g_agent), r, l), qt::StateOf(script, t));
    QT_EXPECT_EQ(TagsRun(), 3u);
    QT_EXPECT_EQ(l->pending_body, nullptr);
    QT_EXPECT_EQ(l->flags, row.expect_flags);
    QT_EXPECT_EQ(l->start_time, 250);
  }

  // Making a state's packet current: the runner's packet, the new-packet notice and bit; a state
  // without packet answers 0 and changes nothing.
  SetUp();
  KitScriptWriter w;
  const u32 with = w.State(0, true), without = w.State();
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  r->flags &= ~kRunnerNewPacket;
  QT_EXPECT_EQ(ApplyStateControlPacket(qt::StateOf(script, without), r), 0);
  QT_EXPECT_EQ(r->packet, nullptr);
  QT_EXPECT_EQ(r->flags & kRunnerNewPacket, 0u);
  QT_EXPECT_EQ(qt::Calls("AgentNewPacket"), 0u);
  QT_EXPECT_EQ(ApplyStateControlPacket(qt::StateOf(script, with), r), 1);
  QT_EXPECT_EQ(r->packet, GuestPointer<ControlPacket>(qt::StateOf(script, with)->packet));
  QT_EXPECT_EQ(r->flags & kRunnerNewPacket, kRunnerNewPacket);
  QT_EXPECT_EQ(qt::Calls("AgentNewPacket"), 1u);
}

QT_TEST(StateChoice, ScoresAtTheLeastScore) {
  // A candidate must score above -1e30: one scoring -1e31 never wins, one scoring -1e29 does.
  struct Row {
    const char* label;
    f32 weight;
    u32 expect;
  };
  static const Row rows[] = {
      {"below the least score", -1e31f, 0},
      {"above it", -1e29f, 1},
      {"the least score itself", __builtin_bit_cast(f32, 0xF149F2CAu), 0},
      {"one step above it", __builtin_bit_cast(f32, 0xF149F2C9u), 1},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s = w.State(kInterrupt), t = Waiting(w);
    w.Body(s, KitBody{.jump = static_cast<s32>(t), .measure = 1, .weight = row.weight, .tags = {1}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    ExecutionState* l = r->levels[0];
    QT_EXPECT_EQ(ExecuteScripts2_(qt::StateOf(script, s), r, l, qt::KitClock(g_agent)),
                 row.expect != 0 ? 1 : 0);
    QT_EXPECT_EQ(TagsRun(), row.expect);
  }
}

QT_TEST(StateChoice, EnteringAgainAndEnteringALeftLevel) {
  // A plain state whose own body leads back to it is entered at every evaluation: its own body
  // runs each frame. One leading elsewhere clears the re-enter bit it finds.
  SetUp();
  KitScriptWriter w;
  const u32 s = w.State(kOwn);
  w.Body(s, KitBody{.jump = static_cast<s32>(s), .condition = 0, .tags = {2}});
  w.Load(1);
  Run(1);
  qt::UpdateKitAgent(g_agent);
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(TagsRun(), 222u);

  SetUp();
  KitScriptWriter v;
  const u32 a = v.State(kOwn), b = Waiting(v);
  v.Body(a, KitBody{.jump = static_cast<s32>(b), .condition = 0, .tags = {4}});
  MajorScript* script = v.Load(1);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  ExecutionState* l = r->levels[0];
  l->flags = kLevelReenter;
  QT_EXPECT_EQ(ExecuteScripts_(qt::StateOf(script, a), r, l, qt::KitClock(g_agent), nullptr),
               qt::StateOf(script, b));
  QT_EXPECT_EQ(l->flags & kLevelReenter, 0u);

  // A level left while it is evaluated enters nothing: no packet started, none answered.
  SetUp();
  KitScriptWriter u;
  const u32 p = u.State(0, true);
  script = u.Load(1);
  r = qt::AgentRunner(g_agent, 0);
  l = r->levels[0];
  l->flags = kLevelLeft;
  QT_EXPECT_EQ(ExecuteScripts_(qt::StateOf(script, p), r, l, qt::KitClock(g_agent), nullptr),
               nullptr);
  QT_EXPECT_EQ(r->packet, nullptr);
  QT_EXPECT_EQ(qt::Calls("AgentNewPacket"), 0u);
}

QT_TEST(StateChoice, AnOwnBodyIsNeverWeighed) {
  // An interrupting state whose own body would pass: only the bodies after it are weighed.
  struct Row {
    const char* label;
    f32 second;  // the measure of the body after the own one
    u32 expect;
  };
  static const Row rows[] = {{"the next body fails", -1, 0}, {"the next body passes", 1, 2}};
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s = w.State(kInterrupt | kOwn), t = Waiting(w);
    w.Body(s, KitBody{.jump = static_cast<s32>(t), .measure = 5, .tags = {1}});
    w.Body(s, KitBody{.jump = static_cast<s32>(t), .measure = row.second, .tags = {2}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    QT_EXPECT_EQ(ExecuteScripts2_(qt::StateOf(script, s), r, r->levels[0], qt::KitClock(g_agent)),
                 row.expect != 0 ? 1 : 0);
    QT_EXPECT_EQ(TagsRun(), row.expect);
  }
  // With the own body alone there is nothing to weigh: the condition under weighing is none.
  SetUp();
  KitScriptWriter w;
  const u32 s = w.State(kInterrupt | kOwn);
  w.Body(s, KitBody{.measure = 5, .tags = {1}});
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  qr::guest::ScriptConditionPtr() = 0x5678;
  QT_EXPECT_EQ(ExecuteScripts2_(qt::StateOf(script, s), r, r->levels[0], qt::KitClock(g_agent)), 0);
  QT_EXPECT_EQ(qr::guest::ScriptConditionPtr(), 0u);
  QT_EXPECT_EQ(TagsRun(), 0u);
}

QT_TEST(StateChoice, OneLevelsEvaluationDirectly) {
  struct Row {
    const char* label;
    u32 word;            // the evaluated state's flag bits
    bool packet;         // it has a packet, which is the finished one
    u32 bodies;          // bodies after the own one (kOwn) or in all
    bool second_passes;  // the last body passes (tag 2)
    bool target_packet;  // the target state t has a packet
    u32 tags;
    bool to_target;      // the answer is t, else the state itself or none (see `none`)
    bool none;
    bool previous_is_state;  // the level's previous state is the evaluated one afterwards
  };
  static const Row rows[] = {
      {"own body alone, entered: runs, its target's packet current", kOwn, false, 0, false, true,
       1, true, false, true},
      {"own body alone, entered: a target without packet", kOwn, false, 0, false, false, 1, true,
       false, true},
      {"own body and a passing body: weighed, the passing one wins", kOwn, false, 1, true, false,
       2, true, false, false},
      {"no bodies: a stale pending body is not run", kInterrupt, false, 0, false, false, 0, false,
       false, false},
      {"its packet finished: the own body runs", kOwn, true, 0, false, true, 1, true, false, true},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s = w.State(row.word, row.packet), t = Waiting(w, kInterrupt, row.target_packet);
    if ((row.word & kOwn) != 0)
      w.Body(s, KitBody{.jump = static_cast<s32>(t), .condition = 0, .tags = {1}});
    for (u32 b = 0; b < row.bodies; ++b) {
      w.Body(s, KitBody{.jump = static_cast<s32>(t),
                        .measure = row.second_passes && b + 1 == row.bodies ? 1.0f : -1.0f,
                        .tags = {2}});
    }
    KitScriptWriter other;
    const u32 stale_state = other.State(kOwn);
    other.Body(stale_state, KitBody{.condition = 0, .tags = {9}});
    MajorScript* stale_script = other.Load(2);
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    ExecutionState* l = r->levels[0];
    ScriptState* state = qt::StateOf(script, s);
    ScriptState* target = qt::StateOf(script, t);
    l->current = state;
    l->previous = nullptr;
    l->pending_body = qt::BodyOf(qt::StateOf(stale_script, stale_state), 0);
    ControlPacket held{};
    r->packet = &held;
    r->flags &= ~kRunnerNewPacket;
    qr::guest::ScriptStateBodyPtr() = 0x1234;
    qr::guest::ScriptConditionPtr() = 0x5678;
    ControlPacket* finished = row.packet ? GuestPointer<ControlPacket>(state->packet) : nullptr;
    ScriptState* answer = ExecuteScripts_(state, r, l, qt::KitClock(g_agent), finished);
    QT_EXPECT_EQ(TagsRun(), row.tags);
    QT_EXPECT_EQ(answer, row.to_target ? target : row.none ? nullptr : state);
    if (row.to_target) {
      QT_EXPECT_EQ(r->flags & kRunnerNewPacket, row.target_packet ? kRunnerNewPacket : 0u);
      QT_EXPECT_EQ(qt::Calls("AgentNewPacket"), row.target_packet ? 1u : 0u);
      if (row.target_packet) {
        QT_EXPECT_EQ(r->packet, GuestPointer<ControlPacket>(target->packet));
      }
    }
    if (!row.packet && row.bodies == 0) {
      // Entered without packet: the packet in force is dropped with the no-packet notice.
      QT_EXPECT_EQ(qt::Calls("AgentStateWithoutPacket"), 1u);
      if (!row.target_packet) QT_EXPECT_EQ(r->packet, nullptr);
    }
    QT_EXPECT_EQ(l->previous, row.previous_is_state ? state : nullptr);
    if (row.bodies == 0) {
      QT_EXPECT_EQ(qr::guest::ScriptStateBodyPtr(), 0u);
      QT_EXPECT_EQ(qr::guest::ScriptConditionPtr(), 0u);
    }
  }
}

QT_TEST(StateChoice, FinishedPackets) {
  // Without own body the level is left and the behaviour ends.
  SetUp();
  KitScriptWriter plain;
  // A packet of a motion kind that neither moves nor turns: done at its first motion frame.
  plain.Packet(plain.State(0, true), KitPacket(1u << kPacketMotionKindShift));
  plain.Load(1);
  BehaviourRunner* r = Run(1);
  QT_ASSERT_EQ(r->flags & kRunnerMotionRunning, kRunnerMotionRunning);
  QT_EXPECT_EQ(qt::UpdateKitAgent(g_agent), 1u);
  QT_EXPECT_EQ(qt::Calls("AgentBehaviourEnded"), 1u);
  QT_EXPECT_EQ(r->assignment, nullptr);
  QT_EXPECT_EQ(r->depth, 0u);

  // With an own body it names the next state, whose packet is current at once but runs the next
  // frame, when the level enters that state.
  SetUp();
  KitScriptWriter own;
  const u32 s0 = own.State(kOwn, true), s1 = own.State(0, true);
  own.Packet(s0, KitPacket(1u << kPacketMotionKindShift));
  own.Body(s0, KitBody{.jump = static_cast<s32>(s1), .condition = 0, .tags = {4}});
  own.Body(s1, KitBody{.measure = -1, .tags = {5}});
  MajorScript* script = own.Load(2);
  // The orientation step moves the agent by the trajectory's channel offset after the pose.
  reinterpret_cast<Trajectory*>(g_agent->trajectory)->pose.cycle_offset = Vector4{0.0f, 0.5f, 0.0f, 1.0f};
  r = Run(2);
  QT_EXPECT_EQ(r->packet_start, 100);
  QT_EXPECT_EQ(r->flags & kRunnerMotionRunning, kRunnerMotionRunning);
  QT_EXPECT_EQ(AgentContext(g_agent)->place->position.y, 8.5f);  // the pose, then the orientation
  qt::KitClock(g_agent)->time = 200;
  QT_EXPECT_EQ(qt::UpdateKitAgent(g_agent), 0u);
  QT_EXPECT_EQ(TagsRun(), 4u);
  ControlPacket* next = GuestPointer<ControlPacket>(qt::StateOf(script, s1)->packet);
  QT_EXPECT_EQ(r->packet, next);
  QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, s1));
  QT_EXPECT_EQ(r->packet_start, 100);  // not executed yet
  QT_EXPECT_EQ(r->flags & kRunnerMotionRunning, 0u);
  // The finished motion's bits are cleared; the bit of the packet made current is set again.
  QT_EXPECT_EQ(r->flags & (kRunnerMotionFinished | kRunnerMotionRunning | kRunnerNewPacket),
               kRunnerNewPacket);
  QT_EXPECT_EQ(AgentContext(g_agent)->place->position.y, 8.5f);  // again after the pose
  qt::KitClock(g_agent)->time = 300;
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(r->packet_start, 300);
  QT_EXPECT_EQ(r->flags & kRunnerMotionRunning, kRunnerMotionRunning);
  QT_EXPECT_EQ(r->packet, next);
}

QT_TEST(StateChoice, WinnersStopThePacketOrUnwindTheCalls) {
  static const bool calls[] = {false, true};
  for (bool child : calls) {
    SetUp();
    KitScriptWriter w;
    const u32 s0 = w.State(0, false, child ? 2 : 0xFFFF), s1 = Waiting(w);
    w.Body(s0, KitBody{.condition = 0});  // the return body of a calling state
    w.Body(s0, KitBody{.jump = static_cast<s32>(s1), .measure = 1, .tags = {1}});
    MajorScript* script = w.Load(1);
    KitScriptWriter inner;
    Waiting(inner);
    inner.Load(2);
    BehaviourRunner* r = qt::QueueKitBehaviour(g_agent, 0, StarterOf(1));
    StartPendingBehaviour(r);
    ExecutionState* l0 = r->levels[0];
    if (child) {
      EnterChildBehaviour(r, 1, qt::StateOf(script, s0));
      EnterChildBehaviour(r, 2, qt::StateOf(script, s0));
      QT_ASSERT_EQ(r->depth, 2u);
    }
    ControlPacket held{};
    r->packet = &held;
    ScriptState* t =
        ExecuteScripts_(qt::StateOf(script, s0), r, l0, qt::KitClock(g_agent), nullptr);
    QT_EXPECT_EQ(t, qt::StateOf(script, s1));
    QT_EXPECT_EQ(TagsRun(), 1u);
    QT_EXPECT_EQ(qt::Calls("AgentMayAct"), child ? 0u : 1u);
    QT_EXPECT_EQ(r->packet, child ? &held : nullptr);
    if (child) {
      QT_EXPECT_EQ(r->depth, 0u);
      QT_EXPECT_TRUE(LevelLeft(r->levels[1]));
      QT_EXPECT_EQ(r->levels[1]->current, nullptr);
    }
  }
}

QT_TEST(StateChoice, Interrupts) {
  struct Row {
    const char* label;
    bool to_itself;
    bool packet;  // the other state has a packet
    u32 packets;  // packets executed by the end of the interrupt's frame
  };
  static const Row rows[] = {
      {"to its own state: entered again next evaluation, its packet at once", true, false, 2},
      {"to another state with a packet: executed in the same update", false, true, 2},
      {"to another state without packet: the packet is gone", false, false, 1},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    const u32 s0 = w.State(kInterrupt, true), s1 = Waiting(w, kInterrupt, row.packet);
    w.Body(s0,
           KitBody{.jump = static_cast<s32>(row.to_itself ? s0 : s1), .measure = -1, .tags = {3}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = Run(1);
    QT_ASSERT_EQ(r->flags & kRunnerMotionRunning, kRunnerMotionRunning);
    SetMeasure(qt::BodyOf(qt::StateOf(script, s0), 0), 1);
    qt::KitClock(g_agent)->time = 200;
    qt::UpdateKitAgent(g_agent);
    ExecutionState* l0 = r->levels[0];
    ScriptState* target = qt::StateOf(script, row.to_itself ? s0 : s1);
    QT_EXPECT_EQ(TagsRun(), 3u);
    QT_EXPECT_EQ(qt::Calls("AgentMayAct"), 1u);  // the interrupt stopped the packet
    QT_EXPECT_EQ(l0->current, target);
    QT_EXPECT_EQ(l0->previous, row.to_itself ? nullptr : qt::StateOf(script, s0));
    QT_EXPECT_EQ(l0->flags & kLevelReenter, kLevelReenter);
    QT_EXPECT_EQ(r->packet_start, row.packets == 2 ? 200 : 100);
    QT_EXPECT_EQ(r->packet,
                 target->packet != 0 ? GuestPointer<ControlPacket>(target->packet) : nullptr);
  }
}

QT_TEST(BehaviourStack, CalledBehaviours) {
  struct Row {
    const char* label;
    bool waits;  // the called behaviour's start state waits (else it is plain)
    bool packet;
    u32 depth;  // after the first frame
    u32 tags;   // the return body's tag 6 when the child ended
    bool return_packet = false;  // the state the return body jumps to has a packet
  };
  static const Row rows[] = {
      {"a child with a packet: entered and its packet current in one pass", false, true, 1, 0},
      {"a child at its end state: left, and the return body runs", false, false, 0, 6},
      {"a child that waits in its state keeps running", true, false, 1, 0},
      {"the return body jumps to a state with a packet: that packet current", false, false, 0, 6, true},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter outer;
    const u32 a = outer.State(0, false, 2), b = Waiting(outer, kInterrupt, row.return_packet);
    outer.Body(a, KitBody{.jump = static_cast<s32>(b), .condition = 0, .tags = {6}});
    MajorScript* script = outer.Load(1);
    KitScriptWriter inner;
    if (row.waits) {
      Waiting(inner);
    } else {
      inner.State(0, row.packet);
    }
    MajorScript* child = inner.Load(2);
    BehaviourRunner* r = Run(1);
    QT_EXPECT_EQ(r->depth, row.depth);
    QT_EXPECT_EQ(TagsRun(), row.tags);
    QT_ASSERT_TRUE(r->levels[1] != nullptr);
    QT_EXPECT_EQ(r->levels[1]->script, GuestPointer<ScriptData>(child->data));
    QT_EXPECT_EQ(r->levels[0]->child, GuestPointer<ScriptData>(child->data));
    QT_EXPECT_EQ(LevelIndex(r->levels[1]), 1u);
    QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, row.tags != 0 ? b : a));
    QT_EXPECT_EQ(r->flags & kRunnerMotionRunning, row.packet || row.return_packet ? kRunnerMotionRunning : 0u);
    QT_EXPECT_EQ(r->packet != nullptr, row.packet || row.return_packet);
    if (row.waits) {
      // The calling state is its level's previous state now: the child is not entered again.
      const u32 entered = qt::Calls("AgentStateWithoutPacket");
      QT_EXPECT_EQ(entered, 2u);
      qt::UpdateKitAgent(g_agent);
      QT_EXPECT_EQ(qt::Calls("AgentStateWithoutPacket"), entered);
      QT_EXPECT_EQ(r->levels[1]->current, qt::StateOf(child, 0));
    }
  }
}

QT_TEST(BehaviourStack, CalledBehavioursThatDoNotExist) {
  struct Row {
    const char* label;
    u32 flags;
    u32 calls;
    u32 slots;  // the game object's script slots (0: no array)
  };
  static const Row rows[] = {
      {"a script id the table lacks", 0, 77, 2},
      {"an empty slot", kStateCallsSlot, 1, 2},
      {"a slot past the object's array", kStateCallsSlot, 5, 2},
      {"a slot without an array", kStateCallsSlot, 0, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    u16 ids[2] = {0xFFFF, 0xFFFF};
    auto* object = qt::NewRecord<GameObject>();
    object->scripts.items = row.slots != 0 ? GuestAddress(ids) : 0;
    object->scripts.count = row.slots;
    g_agent->prototype.game_object = GuestAddress(object);
    KitScriptWriter w;
    const u32 a = w.State(row.flags, false, row.calls), b = Waiting(w);
    w.Body(a, KitBody{.jump = static_cast<s32>(b), .condition = 0, .tags = {6}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = Run(1);
    QT_EXPECT_EQ(r->levels[1]->script, nullptr);
    QT_EXPECT_TRUE(LevelLeft(r->levels[1]));
    QT_EXPECT_EQ(TagsRun(), 6u);
    QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, b));
  }
  // A slot holding a starter calls its first entry's behaviour.
  SetUp();
  KitScriptWriter inner;
  Waiting(inner);
  MajorScript* child = inner.Load(2);
  u16 ids[1] = {static_cast<u16>(StarterOf(2)->base.info)};
  auto* object = qt::NewRecord<GameObject>();
  object->scripts = {GuestAddress(ids), 1};
  g_agent->prototype.game_object = GuestAddress(object);
  const ScriptState by_slot{kStateCallsSlot, 0, 0, 0};  // slot 0
  QT_EXPECT_EQ(GetChildScriptDataToCall(&by_slot, object), GuestPointer<ScriptData>(child->data));
  u16 id = 0;
  QT_EXPECT_EQ(*GetScriptId_FromScriptSlot(&id, object, 1), 0xFFFFu);
  QT_EXPECT_EQ(*GetScriptId_FromScriptSlot(&id, object, 0), ids[0]);
}

QT_TEST(BehaviourStack, SavedLevelsAndInterruptRanges) {
  // Levels 0 to 3, each in an interrupting state of its own with one body (tag level + 1).
  struct Row {
    const char* label;
    u32 saved;  // kNoLevel: flag clear
    u32 depth;
    u32 passing;  // bit i: level i's body passes
    u32 expect;
  };
  static const Row rows[] = {
      {"from level 0", kNoLevel, 3, 0xF, 1},
      {"from the saved level to the depth", 2, 3, 0xB, 4},
      {"levels above the saved one are not checked", 2, 3, 0x3, 0},
      {"a saved level below the depth: itself alone", 2, 0, 0x4, 3},
      {"a saved level below the depth: nothing deeper", 2, 0, 0x8, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter w;
    for (u32 i = 0; i < 4; ++i) w.State(kInterrupt);
    for (u32 i = 0; i < 4; ++i)
      w.Body(i, KitBody{.measure = (row.passing >> i & 1) != 0 ? 1.0f : -1.0f, .tags = {i + 1}});
    MajorScript* script = w.Load(1);
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    for (u32 i = 0; i < 4; ++i) {
      if (r->levels[i] == nullptr) r->levels[i] = qt::NewRecord<ExecutionState>();
      r->levels[i]->flags = i;
      r->levels[i]->current = qt::StateOf(script, i);
    }
    r->depth = static_cast<u8>(row.depth);
    r->saved_level = static_cast<u8>(row.saved);
    if (row.saved != kNoLevel) r->flags |= kRunnerSavedLevel;
    QT_EXPECT_EQ(CheckInterruptingStates(r, qt::KitClock(g_agent)), row.expect != 0 ? 1 : 0);
    QT_EXPECT_EQ(TagsRun(), row.expect);
  }

  // Evaluation from a saved level: the levels above it are walked through, not evaluated.
  static const bool roots[] = {false, true};
  for (bool plain_root : roots) {
    SetUp();
    KitScriptWriter l0, l1, l2;
    const u32 a = l0.State(0, false, 2), p = l0.State();
    l0.Body(a, KitBody{.condition = 0});
    l0.Body(a, KitBody{.measure = -1, .tags = {1}});
    l0.Body(p, KitBody{.measure = 1, .tags = {1}});
    MajorScript* root = l0.Load(1);
    const u32 b = l1.State(0, false, 3);
    l1.Body(b, KitBody{.condition = 0});
    l1.Body(b, KitBody{.measure = -1, .tags = {2}});
    MajorScript* middle = l1.Load(2);
    Waiting(l2);
    l2.Load(3);
    BehaviourRunner* r = Run(1);
    QT_ASSERT_EQ(r->depth, 2u);
    r->saved_level = 1;
    r->flags |= kRunnerSavedLevel;
    SetMeasure(qt::BodyOf(qt::StateOf(root, a), 1), 1);
    SetMeasure(qt::BodyOf(qt::StateOf(middle, b), 1), 1);
    if (plain_root) r->levels[0]->current = qt::StateOf(root, p);
    qt::ClearCalls();
    qt::UpdateKitAgent(g_agent);
    QT_EXPECT_EQ(TagsRun(), plain_root ? 0u : 2u);
  }
}

QT_TEST(BehaviourStack, AChildLevelWithoutRecordAndAStateOfOneBody) {
  SetUp();
  KitScriptWriter outer;
  const u32 calling = outer.State(0, false, 2), waits = outer.State(kInterrupt), ends = outer.State(kInterrupt);
  outer.Body(waits, KitBody{.measure = -1, .tags = {9}});
  MajorScript* script = outer.Load(1);
  KitScriptWriter inner;
  Waiting(inner);
  MajorScript* child = inner.Load(2);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  TimeClock* clock = qt::KitClock(g_agent);
  // The calling state is its level's previous state already, but level 1 has no record: entered.
  r->levels[0]->current = r->levels[0]->previous = qt::StateOf(script, calling);
  r->levels[1] = nullptr;
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_ASSERT_TRUE(r->levels[1] != nullptr);
  QT_EXPECT_EQ(r->levels[1]->script, GuestPointer<ScriptData>(child->data));
  QT_EXPECT_EQ(r->depth, 1u);

  // An interrupting state without packet whose one body does not pass is no end state: its level
  // stays in it.
  r->levels[0] = qt::NewRecord<ExecutionState>();
  r->levels[0]->current = qt::StateOf(script, waits);
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_EXPECT_FALSE(LevelLeft(r->levels[0]));
  QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(script, waits));

  // A body jumping to a calling state: the level's current and previous state are the calling one,
  // so the child entered now is not entered again next frame.
  KitScriptWriter jumping;
  const u32 from = jumping.State(kInterrupt), to = jumping.State(0, false, 2);
  jumping.Body(from, KitBody{.jump = static_cast<s32>(to), .measure = 1.0f});
  MajorScript* jumps = jumping.Load(5);
  r->levels[0] = qt::NewRecord<ExecutionState>();
  r->levels[0]->current = r->levels[0]->previous = qt::StateOf(jumps, from);
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_EXPECT_EQ(r->levels[0]->current, qt::StateOf(jumps, to));
  QT_EXPECT_EQ(r->levels[0]->previous, qt::StateOf(jumps, to));

  // One without bodies is its behaviour's end: the level is left.
  r->levels[0] = qt::NewRecord<ExecutionState>();
  r->levels[0]->current = qt::StateOf(script, ends);
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_EXPECT_TRUE(LevelLeft(r->levels[0]));
  QT_EXPECT_EQ(r->levels[0]->current, nullptr);
  QT_EXPECT_EQ(r->depth, kNoLevel);

  // A called behaviour that ends at once under a calling state without return body: the calling
  // level is left too.
  KitScriptWriter bare;
  const u32 bare_calling = bare.State(0, false, 4);
  MajorScript* bare_script = bare.Load(3);
  KitScriptWriter ending;
  ending.State();
  ending.Load(4);
  r->levels[0] = qt::NewRecord<ExecutionState>();
  r->levels[0]->current = qt::StateOf(bare_script, bare_calling);
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_EXPECT_TRUE(LevelLeft(r->levels[1]));
  QT_EXPECT_TRUE(LevelLeft(r->levels[0]));
  QT_EXPECT_EQ(r->depth, kNoLevel);
}

QT_TEST(BehaviourStack, DepthsUnwindingAndLeftStates) {
  SetUp();
  KitScriptWriter w;
  const u32 end = w.State(), calling = w.State(0, false, 2), own = w.State(kOwn, false, 2);
  w.Body(own, KitBody{.condition = 0, .tags = {8}});
  MajorScript* script = w.Load(1);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  TimeClock* clock = qt::KitClock(g_agent);
  // Leaving level 0 sets the depth to 255.
  r->levels[0]->current = qt::StateOf(script, end);
  ExecuteBehaviourLevel(r->levels[0], r, clock, 0, nullptr);
  QT_EXPECT_EQ(r->depth, kNoLevel);
  QT_EXPECT_TRUE(LevelLeft(r->levels[0]));

  // A state of level 7 calls nothing: it is a plain state there (left without own body, its own
  // body run with one), and no record past level 7 is touched.
  const u32 level7[] = {calling, own};
  for (u32 s : level7) {
    qt::ClearCalls();
    r->levels[7] = qt::NewRecord<ExecutionState>();
    r->levels[7]->flags = 7;
    r->levels[7]->current = qt::StateOf(script, s);
    r->catch_up = 0x1234;
    ExecuteBehaviourLevel(r->levels[7], r, clock, 7, nullptr);
    QT_EXPECT_EQ(r->catch_up, 0x1234);
    QT_EXPECT_EQ(TagsRun(), s == own ? 8u : 0u);
    QT_EXPECT_TRUE(LevelLeft(r->levels[7]));  // the own body leads nowhere
    QT_EXPECT_EQ(r->depth, 6u);
  }

  // Unwinding from level 1 at depth 3: level 2 is left, level 3 is kept, the depth is 1.
  for (u32 i = 0; i < 4; ++i) {
    r->levels[i] = qt::NewRecord<ExecutionState>();
    r->levels[i]->flags = i;
    r->levels[i]->current = qt::StateOf(script, calling);
  }
  r->depth = 3;
  UnwindBehaviourStack(r, r->levels[1]);
  QT_EXPECT_EQ(r->depth, 1u);
  QT_EXPECT_TRUE(LevelLeft(r->levels[2]));
  QT_EXPECT_EQ(r->levels[2]->current, nullptr);
  QT_EXPECT_FALSE(LevelLeft(r->levels[3]));
  QT_EXPECT_EQ(r->levels[3]->current, qt::StateOf(script, calling));
  QT_EXPECT_FALSE(LevelLeft(r->levels[1]));

  // LevelLeftState: a level that was in the state and is no longer; the walk stops at a level
  // without record.
  ScriptState* s = qt::StateOf(script, end);
  ScriptState* t = qt::StateOf(script, calling);
  r->levels[0]->previous = t;
  r->levels[0]->current = t;
  r->levels[1]->previous = s;
  r->levels[1]->current = t;
  QT_EXPECT_EQ(LevelLeftState(r, s), 1);
  r->levels[1]->current = s;
  QT_EXPECT_EQ(LevelLeftState(r, s), 0);
  r->levels[1] = nullptr;
  r->levels[2]->previous = s;
  r->levels[2]->current = t;
  QT_EXPECT_EQ(LevelLeftState(r, s), 0);
}

QT_TEST(BehaviourStack, EnteringOverUsedRecordsAndTheStackEdges) {
  // Entering a level over a record a finished call left behind: the record starts afresh at the
  // called behaviour, its index and message bits set, with the state start time of the level
  // above (0 without one).
  struct Row {
    const char* label;
    u32 level;
    bool parent;       // the level above has a record
    s32 expect_start;  // the entered level's state start time
  };
  static const Row rows[] = {
      {"level 1 under level 0", 1, true, 555},
      {"level 2 under level 1", 2, true, 777},
      {"level 2 without a record above", 2, false, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    KitScriptWriter outer;
    const u32 calling = outer.State(0, false, 2);
    MajorScript* script = outer.Load(1);
    KitScriptWriter inner;
    Waiting(inner);
    MajorScript* child = inner.Load(2);
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    r->levels[0]->start_time = 555;
    if (row.level == 2 && row.parent) {
      r->levels[1] = qt::NewRecord<ExecutionState>();
      r->levels[1]->start_time = 777;
    }
    ExecutionState* parent = r->levels[row.level - 1];
    auto* used = qt::NewRecord<ExecutionState>();
    r->levels[row.level] = used;
    StateBody stale{};
    used->previous = qt::StateOf(script, calling);
    used->child = GuestPointer<ScriptData>(script->data);
    used->pending_body = &stale;
    used->start_time = 999;
    used->flags = 0x1234u << kLevelMessageShift | kLevelLeft | kLevelReenter | 5;
    EnterChildBehaviour(r, row.level, qt::StateOf(script, calling));
    QT_EXPECT_EQ(used->script, GuestPointer<ScriptData>(child->data));
    QT_EXPECT_EQ(used->current, qt::StateOf(child, 0));
    QT_EXPECT_EQ(used->previous, nullptr);
    QT_EXPECT_EQ(used->child, nullptr);
    QT_EXPECT_EQ(used->pending_body, nullptr);
    QT_EXPECT_EQ(used->start_time, row.expect_start);
    QT_EXPECT_EQ(used->flags, 0x1234u << kLevelMessageShift | row.level);
    if (parent != nullptr) QT_EXPECT_EQ(parent->child, GuestPointer<ScriptData>(child->data));
    QT_EXPECT_EQ(r->depth, row.level);
  }

  // No level 8 is entered, and unwinding from a left root touches no record past level 7: the
  // words after the level array are the runner's catch-up word, here the address of a record.
  SetUp();
  KitScriptWriter w;
  const u32 calling = w.State(0, false, 2);
  MajorScript* script = w.Load(1);
  KitScriptWriter inner;
  Waiting(inner);
  inner.Load(2);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  auto* past = qt::NewRecord<ExecutionState>();
  past->current = qt::StateOf(script, calling);
  r->catch_up = static_cast<s32>(GuestAddress(past));
  r->depth = 7;
  EnterChildBehaviour(r, kBehaviourLevels, qt::StateOf(script, calling));
  QT_EXPECT_EQ(r->depth, 7u);
  QT_EXPECT_EQ(r->catch_up, static_cast<s32>(GuestAddress(past)));
  QT_EXPECT_EQ(past->flags, 0u);
  for (u32 i = 1; i < kBehaviourLevels; ++i) {
    r->levels[i] = qt::NewRecord<ExecutionState>();
    r->levels[i]->flags = i;
    r->levels[i]->current = qt::StateOf(script, calling);
  }
  r->depth = kNoLevel;
  UnwindBehaviourStack(r, r->levels[0]);
  QT_EXPECT_EQ(r->depth, 0u);
  for (u32 i = 1; i < kBehaviourLevels; ++i) QT_EXPECT_TRUE(LevelLeft(r->levels[i]));
  QT_EXPECT_EQ(past->flags, 0u);
  QT_EXPECT_EQ(past->current, qt::StateOf(script, calling));

  // LevelLeftState over all eight records, none of them left the state: 0.
  ScriptState* s = qt::StateOf(script, calling);
  for (ExecutionState* l : r->levels) l->previous = l->current = s;
  QT_EXPECT_EQ(LevelLeftState(r, s), 0);
  r->levels[7]->current = nullptr;
  QT_EXPECT_EQ(LevelLeftState(r, s), 1);

  // A slot array without an address names no script, whatever its count.
  auto* object = qt::NewRecord<GameObject>();
  object->scripts = {0, 2};
  u16 id = 0;
  QT_EXPECT_EQ(*GetScriptId_FromScriptSlot(&id, object, 0), 0xFFFFu);
}

QT_TEST(BehaviourRunner, UpdateOrder) {
  // Without an assignment nothing runs, not even the orientation step.
  SetUp();
  BehaviourRunner* idle = qt::AgentRunner(g_agent, 0);
  reinterpret_cast<Trajectory*>(g_agent->trajectory)->pose.cycle_offset = Vector4{0.0f, 0.5f, 0.0f, 1.0f};
  const f32 y = AgentContext(g_agent)->place->position.y;
  QT_EXPECT_EQ(UpdateAgentLab(idle, qt::KitClock(g_agent)), 0);
  QT_EXPECT_EQ(AgentContext(g_agent)->place->position.y, y);

  // A pending starter starts before anything of the running behaviour is weighed.
  SetUp();
  KitScriptWriter first, second;
  const u32 f = first.State(kInterrupt);
  first.Body(f, KitBody{.measure = -1, .tags = {1}});
  MajorScript* one = first.Load(1);
  const u32 g = second.State(kInterrupt);
  second.Body(g, KitBody{.measure = -1, .tags = {2}});
  MajorScript* two = second.Load(2);
  BehaviourRunner* r = Run(1);
  BehaviourAssignment* a = r->assignment;
  SetMeasure(qt::BodyOf(qt::StateOf(one, f), 0), 1);
  qt::QueueKitBehaviour(g_agent, 0, StarterOf(2));
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(TagsRun(), 0u);
  QT_EXPECT_EQ(r->levels[0]->script, GuestPointer<ScriptData>(two->data));
  QT_EXPECT_EQ(r->assignment, a);  // reused for the new starter
  QT_EXPECT_EQ(r->pending, nullptr);
  QT_EXPECT_EQ(qr::guest::CurrentScriptCall(), GuestAddress(r));

  // Slot 1's runner is updated first, each as the runner under update.
  static u32 under_update;
  under_update = 0;
  qt::SetCommandEffect(1, [](u32, TimeClock*, BehaviourRunner*, ExecutionState*) {
    under_update = qr::guest::CurrentScriptCall();
  });
  SetMeasure(qt::BodyOf(qt::StateOf(two, g), 0), 1);
  BehaviourRunner* other = qt::QueueKitBehaviour(g_agent, 1, StarterOf(1));
  qt::ClearCalls();
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(TagsRun(), 12u);
  QT_EXPECT_EQ(under_update, GuestAddress(other));
  QT_EXPECT_EQ(qt::CallArg("KitExecute", 1, 2), GuestAddress(r));
}

QT_TEST(BehaviourRunner, AppendCommandsRunOnTheNode) {
  SetUp();
  KitScriptWriter w;
  const u32 s = w.State(kOwn);
  w.Body(s, KitBody{.condition = 0, .tags = {1, 2}});
  MajorScript* script = w.Load(1);
  ScriptPack pack{1, qt::BodyOf(qt::StateOf(script, s), 0)->commands};
  ExecuteGameObjectAppendCommands(&pack, &g_agent->prototype.base);
  QT_ASSERT_EQ(qt::Calls("KitExecuteOn"), 2u);
  QT_EXPECT_EQ(qt::CallArg("KitExecuteOn", 0, 0), 1u);
  QT_EXPECT_EQ(qt::CallArg("KitExecuteOn", 1, 0), 2u);
  QT_EXPECT_EQ(qt::CallArg("KitExecuteOn", 1, 1), GuestAddress(g_agent));
  QT_EXPECT_EQ(qt::Calls("KitExecute"), 0u);
}

QT_TEST(BehaviourRunner, CommandsActThroughTheRunner) {
  SetUp();
  // The script commands' effects on the runner, as the tests give them: save the script state,
  // mark the time, post a message to the level above, set the behaviour's priority.
  qt::SetCommandEffect(1, [](u32, TimeClock*, BehaviourRunner* r, ExecutionState*) {
    r->saved_level = r->depth;
    r->flags |= kRunnerSavedLevel;
  });
  qt::SetCommandEffect(2, [](u32, TimeClock* clock, BehaviourRunner* r, ExecutionState*) {
    r->marked_time = clock->time;
  });
  qt::SetCommandEffect(3, [](u32, TimeClock*, BehaviourRunner* r, ExecutionState* l) {
    if (LevelIndex(l) == 0) return;
    ExecutionState* above = r->levels[LevelIndex(l) - 1];
    above->flags = (above->flags & 0xFFFFu) | (0x1234u << kLevelMessageShift);
  });
  qt::SetCommandEffect(4, [](u32, TimeClock*, BehaviourRunner* r, ExecutionState*) {
    r->assignment->control = (r->assignment->control & ~kAssignmentPriority) | 10;
  });
  KitScriptWriter outer, inner, third;
  Waiting(third);
  third.Load(3);
  const u32 a = outer.State(0, false, 2);
  outer.Body(a, KitBody{.condition = 0});
  outer.Body(a, KitBody{.measure = -1, .tags = {5}});
  MajorScript* root = outer.Load(1);
  const u32 b = inner.State(kOwn), c = Waiting(inner);
  inner.Body(b, KitBody{.jump = static_cast<s32>(c), .condition = 0, .tags = {1, 2, 3, 4}});
  inner.Load(2);
  BehaviourRunner* r = Run(1);
  QT_EXPECT_EQ(TagsRun(), 1234u);
  QT_EXPECT_EQ(r->saved_level, 1u);
  QT_EXPECT_EQ(r->marked_time, 100);
  QT_EXPECT_EQ(r->levels[0]->flags >> kLevelMessageShift, 0x1234u);
  // From the saved level on, level 0's bodies are not weighed, even one that passes now.
  SetMeasure(qt::BodyOf(qt::StateOf(root, a), 1), 1);
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(TagsRun(), 1234u);
  QT_EXPECT_EQ(r->depth, 1u);
  // The lowered priority lets an unforced offer of 20 in; its start clears the saved level and
  // the mark.
  HeaderScript* next = StarterOf(3, 20);
  QT_EXPECT_EQ(OfferPendingBehaviour(r, next, nullptr, 0), 1);
  qt::UpdateKitAgent(g_agent);
  QT_EXPECT_EQ(r->assignment->header, next);
  QT_EXPECT_EQ(r->flags & kRunnerSavedLevel, 0u);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->marked_time, 0);
  QT_EXPECT_EQ(r->depth, 0u);
}

QT_TEST(BehaviourRunner, KitScriptsCarryClassesUnderTest) {
  // A body of a kit script can hold a condition and a command of the factories' classes, for the
  // tests of those classes; here only read back, since the classes are not built.
  SetUp();
  const u8 payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KitScriptWriter w;
  const u32 s = w.State(), t = Waiting(w);
  w.Body(s, KitBody{.jump = static_cast<s32>(t),
                    .condition = 5,
                    .measure = 1.5f,
                    .tags = {3},
                    .command = 78,
                    .payload = payload,
                    .payload_bytes = 8});
  MajorScript* script = w.Load(1);
  StateBody* body = qt::BodyOf(qt::StateOf(script, s), 0);
  QT_ASSERT_TRUE(body != nullptr && body->condition != 0 && body->commands != 0);
  QT_EXPECT_EQ(ConditionOf(body)->header & 0xFFFFu, 5u);
  QT_EXPECT_BITS(ConditionOf(body)->parameter, 0x3FC00000u);
  QT_EXPECT_EQ(body->jump, GuestAddress(qt::StateOf(script, t)));
  auto* kit = GuestPointer<ScriptCommand>(body->commands);
  auto* under_test = GuestPointer<ScriptCommand>(kit->next);
  QT_ASSERT_TRUE(under_test != nullptr);
  QT_EXPECT_EQ(reinterpret_cast<u32*>(kit)[3], 3u);  // the tag
  QT_EXPECT_EQ(under_test->next, 0u);
  QT_EXPECT_EQ(ScriptCommandClassSize(under_test->table), ScriptCommandSize(78));
  for (u32 i = 0; i < 8; ++i) QT_EXPECT_EQ(reinterpret_cast<u8*>(under_test)[12 + i], payload[i]);
}
