// Built conditions weighed by the script core's evaluator in a live behaviour: a below-flag
// distance condition scores its weighted margin, the first of equal scores is entered, the else
// case runs only when nothing passes, a weight of 0 still beats the start score, and running a
// body's commands allocates nothing.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/script/behaviour_runner.h"
#include "game/script/state_choice.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"

namespace {

using qt::KitBody;
using qt::KitScriptWriter;

// An agent 6 units from its spawn point (squared distance 36), clock 100.
InstanceNodeType0* SixFromSpawn() {
  qt::ClearCalls();
  qt::RegisterBehaviourKit();
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  qt::KitClock(agent)->time = 100;
  agent->prototype.current_placement->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  ObjectPlace* place = agent->prototype.base.owner->place;
  place->position = Vector4{1.0f, 2.0f, 9.0f, 1.0f};
  place->flags &= ~u64{4};
  return agent;
}

// The tag of the body entered when the first body (Cond9 below 100, weight 2: it scores 128 at
// squared distance 36) is weighed against a kit body that scores `other`.
u32 Entered(f32 other, f32 threshold = 100.0f) {
  InstanceNodeType0* agent = SixFromSpawn();
  KitScriptWriter w;
  const u32 s = w.State();
  w.Body(
      s,
      KitBody{.condition = 9, .threshold = threshold, .weight = 2.0f, .below = true, .tags = {1}});
  w.Body(s, KitBody{.measure = other, .tags = {2}});
  w.Load(1);
  qt::RunKitScript(agent, 1);
  return qt::KitTagsRun();
}

}  // namespace

QT_TEST(ConditionScoring, WeightedMarginsAndTies) {
  QT_EXPECT_EQ(Entered(127.5f), 1u);
  QT_EXPECT_EQ(Entered(128.5f), 2u);
  QT_EXPECT_EQ(Entered(128.0f), 1u);        // a tie keeps the first body
  QT_EXPECT_EQ(Entered(-1.0f, 36.0f), 0u);  // 36 is not below 36, and the other fails
  QT_EXPECT_EQ(Entered(-1.0f, 30.0f), 0u);
}

QT_TEST(ConditionScoring, ElseCaseAndWeightZero) {
  struct Case {
    const char* label;
    KitBody first, second;
    u32 entered;
  };
  const Case cases[] = {
      {"else runs when nothing passes", KitBody{.measure = -1, .tags = {1}},
       KitBody{.condition = 2, .tags = {2}}, 2},
      {"else waits for a passing body", KitBody{.condition = 2, .tags = {1}},
       KitBody{.measure = 0.5f, .tags = {2}}, 2},
      {"weight 0 beats the start score",
       KitBody{.condition = 174, .threshold = 0.5f, .weight = 0.0f, .tags = {1}},
       KitBody{.measure = -1, .tags = {2}}, 1},
      {"a negative weight still passes alone",
       KitBody{.condition = 174, .threshold = 0.5f, .weight = -3.0f, .tags = {1}},
       KitBody{.measure = -1, .tags = {2}}, 1},
      {"the constant 0 fails", KitBody{.condition = 175, .threshold = 0.5f, .tags = {1}},
       KitBody{.measure = -1, .tags = {2}}, 0},
  };
  for (const Case& c : cases) {
    InstanceNodeType0* agent = SixFromSpawn();
    KitScriptWriter w;
    const u32 s = w.State();
    w.Body(s, c.first);
    w.Body(s, c.second);
    w.Load(1);
    qt::RunKitScript(agent, 1);
    if (qt::KitTagsRun() != c.entered) QT_FAIL(c.label);
  }
}

// A body of built commands (mark the time, save the level, clear both) runs without allocating.
QT_TEST(ConditionScoring, RunningCommandsAllocatesNothing) {
  InstanceNodeType0* agent = SixFromSpawn();
  KitScriptWriter w;
  const u32 s = w.State();
  w.Body(s, KitBody{.jump = 0, .condition = 174, .threshold = 0.5f, .tags = {1}, .command = 211});
  w.Load(1);
  BehaviourRunner* runner = qt::QueueKitBehaviour(agent, 0, qt::KitStarterOf(1));
  qt::UpdateKitAgent(agent);  // the first frame makes what the behaviour keeps
  QT_EXPECT_EQ(runner->marked_time, 100);
  qt::KitClock(agent)->time = 200;
  const u32 items = qt::HeapItemsInUse();
  qt::UpdateKitAgent(agent);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(runner->marked_time, 200);
}

// The else case is entered by a level's evaluation only: the interrupt check of the same bodies
// enters none.
QT_TEST(ConditionScoring, TheElseCaseOnlyInALevelsEvaluation) {
  InstanceNodeType0* agent = SixFromSpawn();
  KitScriptWriter w;
  const u32 s = w.State();
  w.Body(s, KitBody{.jump = 0, .measure = -1, .tags = {1}});
  w.Body(s, KitBody{.jump = 0, .condition = 2, .tags = {2}});
  MajorScript* script = w.Load(1);
  BehaviourRunner* runner = qt::AgentRunner(agent, 0);
  ExecutionState* level = runner->levels[0];
  ScriptState* state = qt::StateOf(script, s);
  QT_EXPECT_EQ(ExecuteScripts2_(state, runner, level, qt::KitClock(agent)), 0);
  QT_EXPECT_EQ(qt::KitTagsRun(), 0u);
  ExecuteScripts_(state, runner, level, qt::KitClock(agent), nullptr);
  QT_EXPECT_EQ(qt::KitTagsRun(), 2u);
}
