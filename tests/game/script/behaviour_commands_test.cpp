// The behaviour and timer commands on a kit agent's runner: the running behaviour's priority (101
// restores the script's own), the parent level's value, the saved level, the time mark (which
// the time-since-mark condition then reads as 0) and the global trigger group.
#include "game/agents/instance_node.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"

namespace {

struct Fixture {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  TimeClock clock;
  ExecutionState state;
};

Fixture Make() {
  Fixture f{};
  f.agent = qt::NewBehaviourAgent();
  f.runner = qt::AgentRunner(f.agent, 0);
  return f;
}

void Run(Fixture& f, u32 id, u32 payload = 0) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  if (ScriptCommandSize(id) > kCommandHeaderBytes) *GuestPointer<u32>(GuestAddress(c) + 12) = payload;
  CallClassTableAt<void>(c, 8, kCommandExecuteSlot, &f.clock, f.runner, &f.state);
  CallClassTableAt<void>(c, 8, kCommandDestroySlot, 3u);
}

}  // namespace

QT_TEST(BehaviourCommands, PriorityOfTheRunningBehaviour) {
  Fixture f = Make();
  auto* header = static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript)));
  memset(header, 0, sizeof(HeaderScript));
  header->base.info = 37u << 16;
  auto* running = static_cast<BehaviourAssignment*>(MemoryAllocate(sizeof(BehaviourAssignment)));
  memset(running, 0, sizeof(BehaviourAssignment));
  running->header = header;
  running->control = 0xF080u | 5u;
  f.runner->assignment = running;
  Run(f, 42, 100);
  QT_EXPECT_EQ(running->control, 0xF080u | 100u);
  Run(f, 42, 101);  // above 100: the script's own
  QT_EXPECT_EQ(running->control, 0xF080u | 37u);
  f.runner->assignment = nullptr;  // no behaviour running: nothing to change
  Run(f, 42, 100);
}

QT_TEST(BehaviourCommands, SavedLevelTimeMarkParentValueAndGroup) {
  Fixture f = Make();
  f.runner->depth = 2;
  Run(f, 206);
  QT_EXPECT_EQ(f.runner->saved_level, 2u);
  QT_EXPECT_TRUE((f.runner->flags & kRunnerSavedLevel) != 0);
  Run(f, 207);
  QT_EXPECT_EQ(f.runner->saved_level, kNoLevel);
  QT_EXPECT_TRUE((f.runner->flags & kRunnerSavedLevel) == 0);

  f.clock.time = 4321;
  Run(f, 211);
  QT_EXPECT_EQ(f.runner->marked_time, 4321);
  Run(f, 212);
  QT_EXPECT_EQ(f.runner->marked_time, 0);

  ExecutionState parent{};
  parent.flags = 0xFFFF0000u;
  f.runner->levels[0] = &parent;
  f.state.flags = 0;  // level 0 has no parent
  Run(f, 145, 0x1234);
  QT_EXPECT_EQ(parent.flags, 0xFFFF0000u);
  f.state.flags = 1;
  Run(f, 145, 0xFFFB);  // -5
  QT_EXPECT_EQ(parent.flags >> 16, 0xFFFBu);
  f.state.flags = 200;  // past the runner's levels
  Run(f, 145, 7);

  TaggedValue group = 0;
  InitTaggedInt(&group, 255);
  Run(f, 209, group);
  QT_EXPECT_EQ(qr::guest::TriggerGroup(), 255u);
  InitTaggedInt(&group, 0x104);
  Run(f, 209, group);
  QT_EXPECT_EQ(qr::guest::TriggerGroup(), 4u);
}
