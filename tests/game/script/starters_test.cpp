// Starting behaviours: the priority offer, the assignment shared by the runners of one starter,
// receivers picked by the assigner conventions, the release that ends every started entry, the
// receiver lookup of commands and the script event caller's queue operation.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/loading/resource_set.h"
#include "game/objects/attachment_node.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/context_refs.h"
#include "game/script/script_events.h"
#include "game/script/state_choice.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

using qt::KitBody;
using qt::KitEntry;
using qt::KitScriptWriter;

InstanceNodeType0* g_agent;

// Main scripts 1 to 3, each one waiting state (an interrupting state with a body that does not
// pass).
void SetUp() {
  qt::ClearCalls();
  qt::RegisterBehaviourKit();
  g_agent = qt::NewBehaviourAgent();
  for (u32 id = 1; id <= 3; ++id) {
    KitScriptWriter w;
    const u32 s = w.State(kStateInterrupting);
    w.Body(s, KitBody{.measure = -1});
    w.Load(id);
  }
}

constexpr u32 Convention(u32 kind, u32 index = 0xFFFF) { return kind | index << 16; }
HeaderScript* Starter(u32 id, u32 priority, s32 main = 1) {
  const KitEntry entry{main, kConventionSelf};
  return qt::KitStarter(id, priority, &entry, 1);
}
ScriptData* DataOf(u32 main) {
  return GuestPointer<ScriptData>(GuestPointer<MajorScript>(qt::KitScript(main))->data);
}

InstanceContext* ContextOf(InstanceNodeType0* agent) { return AgentContext(agent); }

}  // namespace

QT_TEST(Starters, Offers) {
  struct Row {
    const char* label;
    u32 running;  // priority of the running starter (0: none)
    u32 pending;  // priority of a pending starter (0: none)
    u32 offered;
    bool same;  // the offer is the running starter itself
    bool force;
    bool override_bit;
    s32 expect;
  };
  static const Row rows[] = {
      {"50 against running 50, another starter", 50, 0, 50, false, false, false, 1},
      {"50 against running 50, the same starter", 50, 0, 50, true, false, false, 0},
      {"the same starter with the equal-priority override", 50, 0, 50, true, false, true, 1},
      {"49 against running 50", 50, 0, 49, false, false, false, 0},
      {"forced 49 against running 50", 50, 0, 49, false, true, false, 1},
      {"55 against pending 60", 0, 60, 55, false, false, false, 0},
      {"60 against pending 60", 0, 60, 60, false, false, false, 1},
      {"a priority byte with bit 7 outranks 100", 100, 0, 0x80, false, false, false, 1},
  };
  for (const Row& row : rows) {
    SetUp();
    BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
    HeaderScript* running = nullptr;
    if (row.running != 0) {
      running = Starter(201, row.running);
      qt::QueueKitBehaviour(g_agent, 0, running);
      qt::UpdateKitAgent(g_agent);
      QT_ASSERT_TRUE(r->assignment != nullptr);
      QT_EXPECT_EQ(r->assignment->control & kAssignmentPriority, row.running);
      if (row.override_bit) r->assignment->control |= kAssignmentEqualOverride;
    }
    HeaderScript* pending = row.pending != 0 ? Starter(202, row.pending) : nullptr;
    if (pending != nullptr) OfferPendingBehaviour(r, pending, nullptr, 1);
    HeaderScript* offer = row.same ? running : Starter(203, row.offered);
    auto* argument = reinterpret_cast<InstanceContext*>(0x1234);
    QT_EXPECT_EQ(OfferPendingBehaviour(r, offer, argument, row.force ? 1 : 0), row.expect);
    QT_EXPECT_EQ(r->pending, row.expect != 0 ? offer : pending);
    QT_EXPECT_EQ(r->pending_argument, row.expect != 0 ? argument : nullptr);
  }
}

QT_TEST(Starters, ReceiversByConvention) {
  struct Row {
    const char* label;
    s32 scripts[3];
    u32 conventions[3];
    bool argument;  // the starting runner's argument is the other agent's instance
    u32 started;    // started bits
    u32 users;
    u32 receivers;  // bit i: receiver i is the other agent (entry 0 is always the agent itself)
  };
  static const Row rows[] = {
      {"an empty kind-3 slot: entries 0 and 2 start", {1, 2, 3},
       {Convention(0), Convention(3, 6), Convention(8)}, true, 0b101, 2, 0b100},
      {"kind 3 with the slot filled", {1, 2, 3},
       {Convention(0), Convention(3, 5), Convention(9)}, false, 0b011, 2, 0b010},
      {"kind 3 without index", {1, 2, 3},
       {Convention(0), Convention(3), Convention(4)}, false, 0b101, 2, 0b100},
      {"kind 8 without argument picks nobody", {1, 2, 3},
       {Convention(0), Convention(8), Convention(1)}, false, 0b001, 1, 0},
      {"entry 0 without script: only the receivers count", {-1, 2, 3},
       {Convention(0), Convention(2, 3), Convention(2, 16)}, false, 0b010, 1, 0b010},
      {"an entry without script is not started", {1, -1, 3},
       {Convention(0), Convention(4), Convention(4)}, false, 0b101, 2, 0b110},
  };

  for (const Row& row : rows) {
    SetUp();
    InstanceNodeType0* other = qt::NewBehaviourAgent();
    BehaviourRunner* theirs = qt::AgentRunner(other, 0);
    qt::AgentRunner(other, 1);
    // The other agent is reached by slot 5, the player reference, and at linked position 3 of the
    // agent's attachment node.
    SetInstanceContextSlot(5, ContextOf(other));
    auto* player = qt::NewRecord<ReferenceRecord>();
    player->target = ContextOf(other);
    qr::guest::PlayerContextRef() = GuestAddress(player);
    auto* node = qt::NewRecord<AttachmentNode>();
    node->linked[3] = ContextOf(other);
    ContextOf(g_agent)->nodes.nodes[6] = &node->base;

    KitEntry entries[3];
    for (u32 i = 0; i < 3; ++i) entries[i] = {row.scripts[i], row.conventions[i]};
    HeaderScript* header = qt::KitStarter(200, 50, entries, 3);
    BehaviourRunner* mine = qt::AgentRunner(g_agent, 0);
    ExecutionState* level0 = mine->levels[0];
    level0->script = DataOf(3);  // a marker the start leaves when entry 0 has no script
    qt::QueueKitBehaviour(g_agent, 0, header, row.argument ? ContextOf(other) : nullptr);
    StartPendingBehaviour(mine);
    BehaviourAssignment* a = mine->assignment;
    QT_ASSERT_TRUE(a != nullptr);
    QT_EXPECT_EQ(AssignmentStarted(a), row.started);
    QT_EXPECT_EQ(AssignmentUsers(a), row.users);
    QT_EXPECT_EQ(AssignmentEntries(a), 3u);
    QT_EXPECT_EQ(a->receivers[0], ContextOf(g_agent));
    for (u32 i = 1; i < 3; ++i) {
      QT_EXPECT_EQ(a->receivers[i], (row.receivers >> i & 1) != 0 ? ContextOf(other) : nullptr);
    }
    QT_EXPECT_EQ(level0->script, row.scripts[0] >= 0 ? DataOf(1) : DataOf(3));
    // The other agent's runner of the same slot runs under the same assignment.
    const bool other_started = (row.started & row.receivers) != 0;
    QT_EXPECT_EQ(theirs->assignment, other_started ? a : nullptr);
    QT_EXPECT_EQ(other->runners[1]->assignment, nullptr);
    if (other_started) {
      QT_EXPECT_EQ(theirs->argument, a->argument);
      QT_EXPECT_EQ(theirs->flags & kRunnerRunning, kRunnerRunning);
      QT_EXPECT_EQ(theirs->previous_behaviour, -1);
    }
    QT_EXPECT_EQ(mine->pending, nullptr);
    QT_EXPECT_EQ(mine->saved_level, kNoLevel);
  }
}

QT_TEST(Starters, ReceiverLookup) {
  SetUp();
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  QT_EXPECT_EQ(BehaviourRunner::InstanceOf(r, 0), nullptr);  // no assignment
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  qt::QueueKitBehaviour(g_agent, 0, Starter(200, 50), ContextOf(other));
  StartPendingBehaviour(r);
  struct Row {
    u32 index;
    InstanceContext* expect;
  };
  const Row rows[] = {{255, ContextOf(other)},
                      {1000, ContextOf(other)},
                      {0, ContextOf(g_agent)},
                      {6, nullptr},
                      {7, nullptr},
                      {254, nullptr}};
  for (const Row& row : rows) QT_EXPECT_EQ(BehaviourRunner::InstanceOf(r, row.index), row.expect);
  const u32 kinds[] = {Convention(0), Convention(8), Convention(2, 0xFFFF), Convention(4),
                       Convention(7)};
  const InstanceContext* picked[] = {ContextOf(g_agent), ContextOf(other), nullptr, nullptr,
                                     nullptr};
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(GetContextByCallConvention(&kinds[i], r), picked[i]);
}

namespace {

// A behaviour-ended operation that notes what the runner held when it ran and then wrecks it, as
// an operation that frees the runner might.
u32 g_ended;
u32 g_assignment_seen;
BehaviourRunner* g_wrecked;
void EndedAndWrecks(InstanceNodeType0*) {
  if (g_ended++ == 0) g_assignment_seen = g_wrecked->assignment != nullptr ? 1u : 0u;
  memset(g_wrecked, 0xA5, sizeof(BehaviourRunner));
}

}  // namespace

QT_TEST(Starters, ReleaseEndsEveryStartedEntryBeforeTheCalls) {
  SetUp();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  qt::AgentRunner(other, 0);
  const KitEntry entries[] = {{1, Convention(0)}, {2, Convention(8)}, {3, Convention(8)}};
  BehaviourRunner* r =
      qt::QueueKitBehaviour(g_agent, 0, qt::KitStarter(200, 50, entries, 3), ContextOf(other));
  StartPendingBehaviour(r);
  BehaviourAssignment* a = r->assignment;
  QT_ASSERT_EQ(AssignmentStarted(a),
               0b111u);  // entries 1 and 2 both start the other agent's runner
  ControlPacket packet{};
  r->packet = &packet;
  g_ended = 0;
  g_assignment_seen = 0;
  g_wrecked = r;
  const u32 table = qt::ClassTable::New(48).Entry(176, &EndedAndWrecks).address();
  g_agent->prototype.base.table = table;
  other->prototype.base.table = table;
  ReleaseBehaviourAssignment(a, r);
  QT_EXPECT_EQ(g_ended, 3u);
  QT_EXPECT_EQ(g_assignment_seen, 0u);  // reset before the first call
  for (u32 i = 0; i < sizeof(BehaviourRunner) / 4; ++i)
    QT_EXPECT_EQ(reinterpret_cast<u32*>(r)[i], 0xA5A5A5A5u);
  QT_EXPECT_EQ(AssignmentStarted(a), 0u);
  QT_EXPECT_EQ(AssignmentUsers(a), 0u);

  // Two resets: the packet went to `previous` and then was replaced by none.
  SetUp();
  other = qt::NewBehaviourAgent();
  qt::AgentRunner(other, 0);
  r = qt::QueueKitBehaviour(g_agent, 0, qt::KitStarter(200, 50, entries, 2), ContextOf(other));
  StartPendingBehaviour(r);
  r->packet = &packet;
  ReleaseBehaviourAssignment(r->assignment, r);
  QT_EXPECT_EQ(r->previous, nullptr);
  QT_EXPECT_EQ(r->assignment, nullptr);
  QT_EXPECT_EQ(qt::Calls("AgentBehaviourEnded"), 2u);
}

QT_TEST(Starters, StartLetsAnotherAssignmentGo) {
  SetUp();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  BehaviourRunner* theirs = qt::AgentRunner(other, 0);
  qt::QueueKitBehaviour(other, 0, Starter(210, 50, 2));
  StartPendingBehaviour(theirs);
  BehaviourAssignment* own = theirs->assignment;
  QT_ASSERT_EQ(AssignmentUsers(own), 1u);
  // A starter of the agent takes the other agent's runner as its receiver.
  const KitEntry entries[] = {{1, Convention(0)}, {3, Convention(8)}};
  BehaviourRunner* r =
      qt::QueueKitBehaviour(g_agent, 0, qt::KitStarter(211, 50, entries, 2), ContextOf(other));
  const u32 blocks = qt::HeapItemsInUse();
  StartPendingBehaviour(r);
  QT_EXPECT_EQ(theirs->assignment, r->assignment);
  QT_EXPECT_EQ(theirs->previous_behaviour, 210);
  QT_EXPECT_EQ(theirs->levels[0]->script, DataOf(3));
  // The other agent's own assignment lost its last user and was freed; the new one was made.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), blocks);
  QT_EXPECT_EQ(AssignmentUsers(r->assignment), 2u);
}

QT_TEST(Starters, EventCallersQueueTheirStarter) {
  struct Row {
    const char* label;
    u16 starter;
    u32 flag;
    s32 queued;  // the agent's answer
    u32 calls;   // queue calls made
  };
  static const Row rows[] = {
      {"starter 0xFFFF queues nothing", 0xFFFF, 1, 1, 0},
      {"a starter the table lacks", 150, 1, 1, 0},
      {"a main script's id is no starter", 1, 1, 1, 0},
      {"a starter: queued with force and slot", 200, 3, 1, 1},
      {"refused by the agent: no cutscene note", 200, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SetUp();
    Starter(200, 50);
    InstanceNodeType0* other = qt::NewBehaviourAgent();
    auto* caller = qt::NewRecord<ScriptEventCaller>();
    caller->starter = row.starter;
    caller->slot = 1;
    caller->flag = static_cast<u8>(row.flag);
    caller->other = ContextOf(other);
    qt::SetReturn("AgentQueueBehaviour", static_cast<u64>(row.queued));
    auto* resources = GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
    const u32 ring = SkipState().ring_index;
    const s32 r = QueueEventBehaviour(caller, g_agent, resources);
    QT_EXPECT_EQ(qt::Calls("AgentQueueBehaviour"), row.calls);
    QT_EXPECT_EQ(r, row.calls != 0 ? row.queued : 0);
    if (row.calls == 0) continue;
    QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 1), qt::KitScript(200));
    QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 2), GuestAddress(ContextOf(other)));
    QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 3), row.flag & 1u);
    QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 4), 1u);
    // A queued behaviour is a message for the cutscene skip's ring.
    QT_EXPECT_EQ(SkipState().ring_index - ring, row.queued != 0 ? 1u : 0u);
    if (row.queued != 0) {
      QT_EXPECT_EQ(SkipState().ring[ring].sender, GuestAddress(ContextOf(other)));
      QT_EXPECT_EQ(SkipState().ring[ring].receiver, GuestAddress(ContextOf(g_agent)));
    }
  }
}

QT_TEST(Starters, SetUpAndStartOverUsedRecords) {
  // The set-up takes the priority byte's low 7 bits, clears the override, takes the entry count's
  // low 4 bits and keeps the other bits; the first set-up clears the argument, the later ones keep
  // it.
  struct Row {
    const char* label;
    u32 priority;  // the header's priority byte
    bool init;     // InitBehaviourAssignment, else SetAssignmentHeader
    u32 expect;    // the control word over 0xFFFFFFFF
  };
  static const Row rows[] = {
      {"a priority byte with bit 7: its low bits", 0xC5, true, 0xFFFFF145u},
      {"priority 50, set again: the argument kept", 50, false, 0xFFFFF132u},
  };
  for (const Row& row : rows) {
    SetUp();
    const KitEntry entry{1, kConventionSelf};
    HeaderScript* h = qt::KitStarter(200, row.priority, &entry, 1);
    QT_EXPECT_EQ(HeaderPriority(h), row.priority);
    auto* a = qt::NewRecord<BehaviourAssignment>();
    a->control = 0xFFFFFFFFu;
    auto* argument = reinterpret_cast<InstanceContext*>(0x1234);
    a->argument = argument;
    QT_EXPECT_EQ(row.init ? InitBehaviourAssignment(a, h) : SetAssignmentHeader(a, h), a);
    QT_EXPECT_EQ(a->header, h);
    QT_EXPECT_EQ(a->control, row.expect);
    QT_EXPECT_EQ(a->argument, row.init ? nullptr : argument);
  }

  // A runner started over used words: the packet's and the wait's words and the pending header
  // cleared, the reset bits of the flags cleared, the pending argument and the mark kept; every
  // deeper level record emptied at the agent's clock time.
  SetUp();
  auto* a = qt::NewRecord<BehaviourAssignment>();
  InitBehaviourAssignment(a, Starter(200, 50));
  auto* argument = reinterpret_cast<InstanceContext*>(0x2468);
  a->argument = argument;
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  ControlPacket packet{};
  StateBody body{};
  ScriptState state{};
  r->catch_up = 5;
  r->wait_state = &state;
  r->pending = Starter(201, 50);
  r->pending_argument = argument;
  r->packet = &packet;
  r->previous = &packet;
  r->wait_until = 6;
  r->packet_start = 7;
  r->marked_time = 9;
  r->depth = 3;
  r->saved_level = 2;
  r->flags = 0xFFFFFFFDu;
  r->previous_behaviour = 44;
  auto* deeper = qt::NewRecord<ExecutionState>();
  deeper->script = DataOf(2);
  deeper->current = deeper->previous = &state;
  deeper->child = DataOf(3);
  deeper->pending_body = &body;
  deeper->flags = 0xFFFFFFFFu;
  deeper->start_time = 1;
  r->levels[2] = deeper;
  qt::KitClock(g_agent)->time = 700;
  StartBehaviour(r, a, DataOf(1));
  QT_EXPECT_EQ(r->assignment, a);
  QT_EXPECT_EQ(r->previous_behaviour, -1);
  QT_EXPECT_EQ(r->catch_up, 0);
  QT_EXPECT_EQ(r->wait_state, nullptr);
  QT_EXPECT_EQ(r->pending, nullptr);
  QT_EXPECT_EQ(r->pending_argument, argument);
  QT_EXPECT_EQ(r->packet, nullptr);
  QT_EXPECT_EQ(r->previous, nullptr);
  QT_EXPECT_EQ(r->wait_until, 0);
  QT_EXPECT_EQ(r->packet_start, 0);
  QT_EXPECT_EQ(r->marked_time, 9);
  QT_EXPECT_EQ(r->depth, 0u);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->flags, 0xFFFFFFFFu & ~kRunnerResetMask);
  QT_EXPECT_EQ(r->argument, argument);
  QT_EXPECT_EQ(r->levels[0]->script, DataOf(1));
  QT_EXPECT_EQ(r->levels[0]->start_time, 700);
  QT_EXPECT_EQ(deeper->script, nullptr);
  QT_EXPECT_EQ(deeper->current, nullptr);
  QT_EXPECT_EQ(deeper->previous, nullptr);
  QT_EXPECT_EQ(deeper->child, nullptr);
  QT_EXPECT_EQ(deeper->pending_body, nullptr);
  QT_EXPECT_EQ(deeper->flags, 0xFFFFFC00u);
  QT_EXPECT_EQ(deeper->start_time, 700);
}

QT_TEST(Starters, ConventionEdgesSlotsAndUserCounts) {
  SetUp();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  InstanceNodeType0* third = qt::NewBehaviourAgent();
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  // Linked position 15 is the last: the words after the list (its flag bytes, here spelling the
  // third agent's address) are no position 16.
  auto* node = qt::NewRecord<AttachmentNode>();
  node->linked[15] = ContextOf(other);
  const u32 past = GuestAddress(ContextOf(third));
  memcpy(node->linked_flags, &past, 4);
  ContextOf(g_agent)->nodes.nodes[6] = &node->base;
  SetInstanceContextSlot(5, ContextOf(other));
  SetInstanceContextSlot(255, ContextOf(other));
  SetInstanceContextSlot(254, ContextOf(third));
  struct Row {
    const char* label;
    u32 convention;
    InstanceContext* expect;
  };
  const Row rows[] = {
      {"linked position 15", Convention(2, 15), ContextOf(other)},
      {"linked position 16 is none", Convention(2, 16), nullptr},
      {"a slot index's low 8 bits", Convention(3, 0x105), ContextOf(other)},
      {"kind 0 with bits 4-15 set", Convention(0x7F0), ContextOf(g_agent)},
      {"kind 3 without index, slot 255 held", Convention(3), nullptr},
      {"kind 3 index 0xFFFE: slot 254", Convention(3, 0xFFFE), ContextOf(third)},
  };
  for (const Row& row : rows) QT_EXPECT_EQ(GetContextByCallConvention(&row.convention, r), row.expect);

  // A starter on slot 1 starts the receiver's runner of slot 1, not its slot 0's; an entry whose
  // record is missing picks nobody and is not started.
  BehaviourRunner* theirs0 = qt::AgentRunner(other, 0);
  BehaviourRunner* theirs1 = qt::AgentRunner(other, 1);
  BehaviourRunner* mine1 = qt::AgentRunner(g_agent, 1);
  const KitEntry entries[] = {{1, Convention(0)}, {2, Convention(8)}, {3, Convention(8)}};
  HeaderScript* header = qt::KitStarter(200, 50, entries, 3);
  header->entries[2] = 0;
  qt::QueueKitBehaviour(g_agent, 1, header, ContextOf(other));
  StartPendingBehaviour(mine1);
  BehaviourAssignment* a = mine1->assignment;
  QT_ASSERT_TRUE(a != nullptr);
  QT_EXPECT_EQ(theirs1->assignment, a);
  QT_EXPECT_EQ(theirs0->assignment, nullptr);
  QT_EXPECT_EQ(a->receivers[1], ContextOf(other));
  QT_EXPECT_EQ(a->receivers[2], nullptr);
  QT_EXPECT_EQ(AssignmentStarted(a), 0b011u);
  QT_EXPECT_EQ(AssignmentUsers(a), 2u);
  // Receiver 7 is none: the word after the seven receivers, here an instance's address, is not one.
  a->unused_20 = GuestAddress(ContextOf(third));
  QT_EXPECT_EQ(BehaviourRunner::InstanceOf(mine1, 7), nullptr);
  QT_EXPECT_EQ(BehaviourRunner::InstanceOf(mine1, 1), ContextOf(other));

  // The user count counts down modulo 16, keeping the other bits; it frees at 0 only when asked.
  struct Count {
    u32 users;
    u32 free_at_zero;
    u32 expect;
    bool freed;
  };
  static const Count counts[] = {{2, 1, 1, false}, {0, 1, 15, false}, {1, 0, 0, false}, {1, 1, 0, true}};
  for (const Count& c : counts) {
    auto* b = static_cast<BehaviourAssignment*>(MemoryAllocate(sizeof(BehaviourAssignment)));
    b->control = 0x00550F32u | c.users << kAssignmentUsersShift;
    const u32 before = qt::HeapItemsInUse();
    CountAssignmentDown(b, c.free_at_zero);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), before - (c.freed ? 1 : 0));
    if (!c.freed) QT_EXPECT_EQ(b->control, 0x00550F32u | c.expect << kAssignmentUsersShift);
  }
  SetInstanceContextSlot(254, nullptr);
  SetInstanceContextSlot(255, nullptr);
}

QT_TEST(Starters, AStartOverARunningBehaviour) {
  // The running starter is released (its entries' behaviour-ended calls), its assignment reused
  // even when the new starter's entry 0 starts nothing on the runner, and the runner's saved level,
  // mark and pending words cleared by the start itself.
  SetUp();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  BehaviourRunner* theirs = qt::AgentRunner(other, 0);
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  qt::QueueKitBehaviour(g_agent, 0, Starter(200, 50));
  StartPendingBehaviour(r);
  BehaviourAssignment* a = r->assignment;
  QT_ASSERT_TRUE(a != nullptr);
  r->marked_time = 9;
  r->saved_level = 2;
  r->flags |= kRunnerSavedLevel;
  const KitEntry entries[] = {{-1, Convention(0)}, {2, Convention(8)}};
  qt::QueueKitBehaviour(g_agent, 0, qt::KitStarter(201, 50, entries, 2), ContextOf(other));
  qt::ClearCalls();
  StartPendingBehaviour(r);
  QT_EXPECT_EQ(qt::Calls("AgentBehaviourEnded"), 1u);
  QT_EXPECT_EQ(r->assignment, a);
  QT_EXPECT_EQ(theirs->assignment, a);
  QT_EXPECT_EQ(AssignmentStarted(a), 0b10u);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->flags & kRunnerSavedLevel, 0u);
  QT_EXPECT_EQ(r->marked_time, 0);
  QT_EXPECT_EQ(r->pending, nullptr);
  QT_EXPECT_EQ(r->pending_argument, nullptr);
  QT_EXPECT_EQ(r->argument, ContextOf(other));

  // A first start whose entry 0 starts nothing on the runner clears the same words itself.
  SetUp();
  other = qt::NewBehaviourAgent();
  theirs = qt::AgentRunner(other, 0);
  r = qt::AgentRunner(g_agent, 0);
  r->marked_time = 9;
  r->saved_level = 2;
  r->flags |= kRunnerSavedLevel;
  qt::QueueKitBehaviour(g_agent, 0, qt::KitStarter(201, 50, entries, 2), ContextOf(other));
  StartPendingBehaviour(r);
  QT_ASSERT_TRUE(r->assignment != nullptr);
  QT_EXPECT_EQ(theirs->assignment, r->assignment);
  QT_EXPECT_EQ(r->saved_level, kNoLevel);
  QT_EXPECT_EQ(r->flags & kRunnerSavedLevel, 0u);
  QT_EXPECT_EQ(r->marked_time, 0);

  // A first start over a heap block that held other words: the control word starts from 0.
  SetUp();
  void* used = MemoryAllocate(sizeof(BehaviourAssignment));
  memset(used, 0xFF, sizeof(BehaviourAssignment));
  MemoryDeallocate_(used);
  r = qt::AgentRunner(g_agent, 0);
  qt::QueueKitBehaviour(g_agent, 0, Starter(200, 50));
  StartPendingBehaviour(r);
  QT_ASSERT_EQ(static_cast<void*>(r->assignment), used);  // the heap gave the same block
  QT_EXPECT_EQ(r->assignment->control, 0x00011132u);

  // Resolving again over counted users and started bits: counted afresh. Entry words past the
  // starter's count are not read: no receiver past entry 0.
  HeaderScript* one = Starter(202, 50);
  one->entries[1] = one->entries[0];
  a = r->assignment;
  SetAssignmentHeader(a, one);
  a->control |= 0x00FEF000u;
  for (InstanceContext*& c : a->receivers) c = ContextOf(other);
  ResolveAssignerReceivers(a, r);
  QT_EXPECT_EQ(AssignmentUsers(a), 1u);
  QT_EXPECT_EQ(AssignmentStarted(a), 1u);
  QT_EXPECT_EQ(a->receivers[0], ContextOf(g_agent));
  for (u32 i = 1; i < kAssignmentReceivers; ++i) QT_EXPECT_EQ(a->receivers[i], nullptr);

  // A starter without entries starts nothing, and its receiver 0 is still the agent's own.
  HeaderScript* none = qt::KitStarter(203, 50, nullptr, 0);
  SetAssignmentHeader(a, none);
  for (InstanceContext*& c : a->receivers) c = ContextOf(other);
  ResolveAssignerReceivers(a, r);
  QT_EXPECT_EQ(AssignmentUsers(a), 0u);
  QT_EXPECT_EQ(AssignmentStarted(a), 0u);
  QT_EXPECT_EQ(a->receivers[0], ContextOf(g_agent));
  for (u32 i = 1; i < kAssignmentReceivers; ++i) QT_EXPECT_EQ(a->receivers[i], nullptr);
}

QT_TEST(Starters, AReleaseKeepsTheAssignment) {
  // The release's resets count the runner's use down without freeing: the assignment stays for the
  // runner's next starter even when that use was its last.
  SetUp();
  BehaviourRunner* r = qt::AgentRunner(g_agent, 0);
  qt::QueueKitBehaviour(g_agent, 0, Starter(200, 50));
  StartPendingBehaviour(r);
  BehaviourAssignment* a = r->assignment;
  QT_ASSERT_EQ(AssignmentUsers(a), 1u);
  const u32 before = qt::HeapItemsInUse();
  ReleaseBehaviourAssignment(a, r);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
  QT_EXPECT_EQ(AssignmentUsers(a), 0u);
  QT_EXPECT_EQ(r->assignment, nullptr);
}
