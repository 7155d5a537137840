// The behaviour, owner-link and timer commands on a kit agent's runner: the running behaviour's
// priority (101 restores the script's own), the parent level's value, the saved level, the time
// mark and the global trigger group; slot scripts started on the agent and on its linked objects
// (all of them, or by object id), and the owner links set and cleared.
#include "game/script/commands/behaviour_commands.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/script/tagged_value.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

// The clock and the execution state are held by value and Run passes their addresses, so a test
// sets the time or the level in the fixture first and the command then reads it from there.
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

// Builds a new command for each call, executes it through its class table and destroys it again.
// Nothing carries over in the command itself, so tests read its effects from the runner, the level
// records, the agents or the globals. It fills one payload word, so a command with two needs to be
// built by hand, as 171 is below.
void Run(Fixture& f, u32 id, u32 payload = 0) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  // Payload starts at +12, right after the header. A command that is just a header, with no
  // payload word, must not get this write, as it would land past the end of its block.
  if (ScriptCommandSize(id) > kCommandHeaderBytes)
    *GuestPointer<u32>(GuestAddress(c) + 12) = payload;
  CallClassTableAt(c, ScriptCommand::kTableWord, kCommandExecuteSlot, &f.clock, f.runner, &f.state);
  CallClassTableAt(c, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

}  // namespace

// The header script keeps its own priority from bit 16 of its info word up (37 here), while the
// running assignment keeps the current one in the low bits of its control word.
QT_TEST(BehaviourCommands, PriorityOfTheRunningBehaviour) {
  Fixture f = Make();
  auto* header = static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript)));
  memset(header, 0, sizeof(HeaderScript));
  header->base.info = 37u << 16;
  auto* running = static_cast<BehaviourAssignment*>(MemoryAllocate(sizeof(BehaviourAssignment)));
  memset(running, 0, sizeof(BehaviourAssignment));
  running->header = header;
  // The bits of 0xF080 lie outside the priority and must survive both changes: priority 5 becomes
  // 100 (0xF0E4), then 37 (0xF0A5).
  running->control = 0xF080u | 5u;
  f.runner->assignment = running;
  Run(f, 42, 100);
  QT_EXPECT_EQ(running->control, 0xF080u | 100u);
  Run(f, 42, 101);  // above 100: the script's own
  QT_EXPECT_EQ(running->control, 0xF080u | 37u);
  f.runner->assignment = nullptr;  // no behaviour running: nothing to change
  // No value is checked here: the case passes if the command copes with a null assignment.
  Run(f, 42, 100);
}

// The steps share one runner, and each pair sets a value and then clears it: 206 and 207 the saved
// level, 211 and 212 the time mark.
QT_TEST(BehaviourCommands, SavedLevelTimeMarkParentValueAndGroup) {
  Fixture f = Make();
  // A depth other than 0 shows that 206 stores the current depth and not just a cleared byte.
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

  // The upper half of a level's flags holds its message, and 0xFFFF there is the value a newly
  // constructed level has.
  ExecutionState parent{};
  parent.flags = 0xFFFF0000u;
  f.runner->levels[0] = &parent;
  // Command 145 finds the parent from the level index in the low bits of the state's flags: index
  // 1 means levels[0], and index 0 has nothing above it, so 0x1234 must not be stored.
  f.state.flags = 0;  // level 0 has no parent
  Run(f, 145, 0x1234);
  QT_EXPECT_EQ(parent.flags, 0xFFFF0000u);
  f.state.flags = 1;
  Run(f, 145, 0xFFFB);  // -5
  QT_EXPECT_EQ(parent.flags >> 16, 0xFFFBu);
  // Index 200 would put the parent at levels[199], far outside the array, so the command has to
  // return without reading or writing there.
  f.state.flags = 200;  // past the runner's levels
  Run(f, 145, 7);

  // Command 209 takes its payload as a tagged value, so the number is encoded first instead of
  // being passed raw.
  TaggedValue group = 0;
  InitTaggedInt(&group, 255);
  Run(f, 209, group);
  QT_EXPECT_EQ(qr::guest::TriggerGroup(), 255u);
  // The group is stored as a byte: 0x104 is 260, and its low byte is 4.
  InitTaggedInt(&group, 0x104);
  Run(f, 209, group);
  QT_EXPECT_EQ(qr::guest::TriggerGroup(), 4u);
}

namespace {

constexpr u32 kScript = 0x21;

// An agent whose game object holds slot 0 = the kit starter kScript, slot 1 empty; three linked
// objects with object ids 12, 7 and 12, and one linked instance without an object node.
struct LinkFixture {
  Fixture f;
  HeaderScript* script;
  // Filled in the order of the ids given to LinkKitAgents, so index i here is also bit i of a
  // case's started mask.
  InstanceNodeType0* linked[3];
};

LinkFixture MakeLinks() {
  LinkFixture l{};
  qt::RegisterBehaviourKit();
  const qt::KitEntry entry = {-1, 0};
  l.script = qt::KitStarter(kScript, 10, &entry, 1);
  l.f = Make();
  auto* object = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  memset(object, 0, sizeof(GameObject));
  // The object keeps just the guest address of this array, so it is allocated on the heap to
  // outlive MakeLinks.
  auto* slots = static_cast<u16*>(MemoryAllocate(4));
  slots[0] = kScript;
  slots[1] = 0xFFFF;
  object->scripts.items = GuestAddress(slots);
  object->scripts.count = 2;
  l.f.agent->prototype.game_object = GuestAddress(object);
  const u16 ids[3] = {12, 7, 0x8000 | 12};  // the id's low 15 bits count
  qt::LinkKitAgents(l.f.agent, ids, 3, l.linked);
  AttachmentNode* node = AttachmentsOf(AgentContext(l.f.agent));
  // This link has no agent behind it. The commands walk over it with the other three and must pass
  // it by.
  AddLinkedInstance(node, qt::NewContext(nullptr), 0);
  return l;
}

// Counts the queue calls recorded so far, so a test that needs the starts of one command clears
// the record beforehand.
u32 Starts() { return qt::Calls("AgentQueueBehaviour"); }

}  // namespace

QT_TEST(BehaviourCommands, RunScriptSlotStartsTheSlotsScriptForced) {
  LinkFixture l = MakeLinks();
  // The low half of the payload is the slot and the upper half the runner.
  Run(l.f, 124, 0x00010000u);  // slot 0, runner 1
  QT_ASSERT_EQ(Starts(), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 0), GuestAddress(l.f.agent));
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 1), GuestAddress(l.script));
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 2), GuestAddress(AgentContext(l.f.agent)));
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 3), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentQueueBehaviour", 0, 4), 1u);
  // Slot 1 holds 0xFFFF, the mark of an empty slot, and slot 9 is beyond the count of 2. Neither
  // may queue anything, so the total stays at 1.
  Run(l.f, 124, 1);  // an empty slot
  Run(l.f, 124, 9);  // past the object's slots
  QT_EXPECT_EQ(Starts(), 1u);
}

QT_TEST(BehaviourCommands, RunSlotBehaviourOnLinkedObjects) {
  // In the target word the low byte is the designator and the upper half the object id to match,
  // with 0xFF for none. In the slot word the low half is the slot and bit 17 asks for all linked
  // objects. Id 12 matches objects 0 and 2, whose bits give 1 + 4 = 5.
  struct Case {
    const char* label;
    u32 target, slot;
    u32 started;  // bit i: linked object i started
  };
  const Case cases[] = {
      {"designator 255, no filter, not every: nothing", 0x00FF00FFu, 0, 0},
      {"every linked object", 0x00FF00FFu, 1u << 17, 7},
      {"object id 12 only", 0x000C00FFu, 0, 5},
      {"object id 7 only", 0x000700FFu, 0, 2},
      {"an empty slot", 0x00FF00FFu, (1u << 17) | 1u, 0},
  };
  for (const Case& c : cases) {
    LinkFixture l = MakeLinks();
    // Cleared after the links are made, so that just the command's own starts are counted.
    qt::ClearCalls();
    // The ring index is global and keeps growing from case to case, so the difference is compared
    // and not the value.
    const u32 ring = SkipState().ring_index;
    // Command 171 has a second payload word at +16, which Run does not write.
    auto* command = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 171, kBuildCommand));
    *GuestPointer<u32>(GuestAddress(command) + 12) = c.target;
    *GuestPointer<u32>(GuestAddress(command) + 16) = c.slot;
    CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, &l.f.clock,
                     l.f.runner, &l.f.state);
    u32 started = 0;
    for (u32 k = 0; k < Starts(); ++k) {
      for (u32 i = 0; i < 3; ++i) {
        if (qt::CallArg("AgentQueueBehaviour", k, 0) == GuestAddress(l.linked[i]))
          started |= 1u << i;
      }
    }
    // Each start is a message for the cutscene skip's ring.
    if (started != c.started || SkipState().ring_index - ring != Starts()) QT_FAIL(c.label);
  }
}

// Each step starts from the links the previous one left, so the order matters: link all, release
// all, link one, release it, then the agent's own owner.
QT_TEST(BehaviourCommands, OwnerLinks) {
  LinkFixture l = MakeLinks();
  // Bit 18: every target started gets the agent as its owner.
  auto* command = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 171, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(command) + 12) = 0x00FF00FFu;
  *GuestPointer<u32>(GuestAddress(command) + 16) = (1u << 17) | (1u << 18);
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, &l.f.clock, l.f.runner,
                   &l.f.state);
  for (InstanceNodeType0* n : l.linked)
    QT_EXPECT_EQ(GuestAddress(n->prototype.parent), GuestAddress(l.f.agent));
  // Cmd172 with bit 9 releases every linked object; 183 links a designated one; 184 releases it.
  Run(l.f, 172, 0x2FFu);
  // The payload 0x2FF is bit 9 together with designator 255, so the release does not depend on a
  // designated instance.
  for (InstanceNodeType0* n : l.linked) QT_EXPECT_TRUE(n->prototype.parent == nullptr);
  // The kit answers the designator lookup with linked object 1 until the answer is replaced below,
  // so both 183 and 184 act on that object.
  qt::SetReturn("AgentDesignatedInstance", GuestAddress(AgentContext(l.linked[1])));
  Run(l.f, 183, 248);
  QT_EXPECT_EQ(qt::CallArg("AgentDesignatedInstance", 0, 1), 248u);
  QT_EXPECT_EQ(GuestAddress(l.linked[1]->prototype.parent), GuestAddress(l.f.agent));
  Run(l.f, 184, 248);
  QT_EXPECT_TRUE(l.linked[1]->prototype.parent == nullptr);
  // Code 255 with bit 8: the agent's own owner goes; a designator naming nothing does nothing.
  l.f.agent->prototype.parent = &l.linked[0]->prototype;
  // From here the lookup finds nothing. 183 must then leave the links alone, and so must 184 with
  // 0xFF, where bit 8 is clear. 0x1FF adds bit 8 and releases the agent's own owner.
  qt::SetReturn("AgentDesignatedInstance", 0);
  Run(l.f, 183, 251);
  Run(l.f, 184, 0xFFu);
  QT_EXPECT_EQ(GuestAddress(l.f.agent->prototype.parent), GuestAddress(l.linked[0]));
  Run(l.f, 184, 0x1FFu);
  QT_EXPECT_TRUE(l.f.agent->prototype.parent == nullptr);
}

// The token parsers, over token lists in disk-data nodes: each token kind of each class.
QT_TEST(BehaviourCommands, TokenParsers) {
  using Parse = void (*)(ScriptCommand*, TokenListRef*);
  struct Case {
    const char* label;
    Parse parse;
    ScriptToken tokens[4];
    u32 count;
    // Both words are compared in each case, so a parser of a one-word command is also shown to
    // leave +16 alone. A nonzero start value shows what is kept: the 9 stays when command 42 meets
    // another keyword.
    u32 before[2], after[2];  // payload words +12 and +16
  };
  constexpr u16 kKey = kTokenDesignatorKey;
  constexpr u8 kWord = kTokenDesignator;
  const Case cases[] = {
      {"124 slot and runner",
       &Cmd124_RunScriptSlot_ParseTokens,
       {{112, 0, 0, 0x10007}, {203, 0, 0, 3}},
       2,
       {0, 0},
       {0x00010007u, 0}},
      {"171 filter, slot, runner, every, owner off, designator",
       &Cmd171_RunSlotBehaviourOnLinked_ParseTokens,
       {{16, 0, 0, 12}, {112, 0, 0, 3}, {203, 0, 0, 1}, {kKey, kWord, 0, 230}},
       4,
       {0xFF, 1u << 18},
       {0x000C00FFu, 3u | (1u << 16) | (1u << 17) | (1u << 18)}},
      {"171 keyword 251 clears the owner bit",
       &Cmd171_RunSlotBehaviourOnLinked_ParseTokens,
       {{kKey, kWord, 0, 251}, {6, 0, 0, 248}},
       2,
       {0, 1u << 18},
       {248, 0}},
      {"172 all linked, bit 8, designator",
       &Cmd172_StopTargetBehaviour_ParseTokens,
       {{kKey, kWord, 0, 230}, {203, 0, 0, 1}, {7, 0, 0, 249}},
       3,
       {0xFF, 0},
       {0x3F8u, 0}},
      {"184 the agent itself",
       &Cmd184_ResetTimer_ParseTokens,
       {{kKey, kWord, 0, 295}},
       1,
       {0xFF, 0},
       {0x1FFu, 0}},
      {"183 designator",
       &Cmd183_SetTargetOwnerToSelf_ParseTokens,
       {{6, 0, 0, 247}},
       1,
       {0xFF, 0},
       {247, 0}},
      {"42 a value",
       &Cmd42_SetBehaviourPriority_ParseTokens,
       {{100, 0, 0, 0x163}},
       1,
       {0, 0},
       {0x63, 0}},
      {"42 keyword 47 of tag 100",
       &Cmd42_SetBehaviourPriority_ParseTokens,
       {{100, kWord, 0, 47}},
       1,
       {0, 0},
       {255, 0}},
      {"42 another keyword",
       &Cmd42_SetBehaviourPriority_ParseTokens,
       {{100, kWord, 0, 48}},
       1,
       {9, 0},
       {9, 0}},
      {"145 value",
       &Cmd145_SetParentExecutionValue_ParseTokens,
       {{109, 0, 0, 0xFFFB}},
       1,
       {0, 0},
       {0xFFFB, 0}},
      {"209 an integer",
       &Cmd209_SetGlobalByte30a0e9_ParseTokens,
       {{207, 0, 0, 5}},
       1,
       {4, 0},
       {5u << 3, 0}},
      {"211 nothing", &Cmd211_MarkTime_ParseTokens, {{112, 0, 0, 5}}, 1, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // A zeroed block of five words stands in for the command. It has no class table, which is
    // enough because the parser is called directly. Words 3 and 4 are the payload at +12 and +16.
    auto* command = static_cast<u32*>(MemoryAllocate(20));
    memset(command, 0, 20);
    command[3] = c.before[0];
    command[4] = c.before[1];
    c.parse(reinterpret_cast<ScriptCommand*>(command), qt::NewTokenList(c.tokens, c.count));
    if (command[3] != c.after[0] || command[4] != c.after[1]) QT_FAIL(c.label);
  }
}
