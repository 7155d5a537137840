// The restart commands on an agent of an object instance: both end the level and run the agent's
// restart hook; Cmd63_RestartDefaultBehaviour queues the object's default starter, and
// Cmd7_RestartPrevious the behaviour to restart (none for -1).
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/object_contexts.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Make has to fill this before Run uses it, since the runner and level records are cleared there
// and not here.
struct Restart {
  qt::ObjectInstance o;
  Agent* agent;
  BehaviourRunner runner;
  ExecutionState level;
};

void Make(Restart* r, bool default_behaviour) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* object = qt::NewObjectWithStarters(set, 2, 5, 3);
  if (default_behaviour) object->header2 |= 1u << 8;  // byte 13
  r->o = qt::NewObjectInstance(5, object);
  // The same context is the agent's owner below and the one whose queue Queued reads.
  r->o.context->flags |= 1u << 3;
  r->agent = qt::NewTestAgent();
  r->agent->prototype.base.owner = r->o.context;
  r->agent->prototype.linked_record = GuestAddress(r->o.agent);
  memset(&r->runner, 0, sizeof(r->runner));
  r->runner.agent = &r->agent->prototype.base;
  r->runner.flags = 1u << 6;  // runner 1
  r->runner.previous_behaviour = -1;
  // Cleared so that kLevelLeft, when seen after Run, was set by the command.
  memset(&r->level, 0, sizeof(r->level));
}

// Builds the command by its id and executes it through its class table, then destroys it the same
// way, so no command outlives a case.
void Run(Restart* r, u32 id) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  CallClassTableAt(c, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, &r->runner,
                   &r->level);
  CallClassTableAt(c, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

// The array needs room for four entries.
u32 Queued(Restart* r, qt::QueuedStarter* items) {
  return qt::QueuedStarters(r->o.context, items, 4);
}

}  // namespace

QT_TEST(RestartCommands, PreviousAndDefaultBehaviours) {
  struct Case {
    const char* label;
    u32 id;
    bool default_behaviour;
    s16 previous;
    s32 queued;  // the starter id queued, -1 none
  };
  // The unused source is set on purpose: row one has a default starter that command 7 must ignore,
  // and the last row a previous 0x33 that command 63 must ignore.
  const Case cases[] = {
      {"previous none", 7, true, -1, -1},
      {"previous 0x33", 7, false, 0x33, 0x33},
      {"default behaviour", 63, true, 0x33, qt::kFirstTestStarter},
      {"no default behaviour", 63, false, 0x33, -1},
  };
  for (const Case& c : cases) {
    Restart r;
    Make(&r, c.default_behaviour);
    r.runner.previous_behaviour = c.previous;
    // Calls accumulate across cases, so the count before the run is also the index of the new
    // call: after two cases it is 2, and the third must make it 3.
    const u32 hooks = qt::Calls("AgentStateWithoutPacket");
    Run(&r, c.id);
    qt::QueuedStarter items[4];
    const u32 n = Queued(&r, items);
    // The count is tested first because items stays uninitialised when nothing is queued.
    const bool queued_right =
        c.queued < 0 ? n == 0 : n == 1 && items[0].id == static_cast<u16>(c.queued);
    // The call count is checked before CallArg, so the argument is read only once that call
    // exists.
    if (!queued_right || (r.level.flags & kLevelLeft) == 0 ||
        qt::Calls("AgentStateWithoutPacket") != hooks + 1 ||
        qt::CallArg("AgentStateWithoutPacket", hooks, 1) != GuestAddress(&r.runner)) {
      QT_FAIL(c.label);
    }
  }
}
