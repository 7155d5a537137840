/*
 * Writes small script items, loads them through the game's script readers and runs them on test
 * agents. RegisterBehaviourKit has to come first, as loading relies on its class tables, object
 * builder and script table. An item then goes from the shared writer into the table under its id,
 * is queued on an agent's runner by way of a header script, and runs in UpdateKitAgent, where kit
 * commands record their calls. The factory functions near the end take a shorter way: they build
 * single commands or conditions and call them through their class tables.
 */
#include "game/testkit/script/behaviour_kit.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/resource_set.h"
#include "game/objects/attachment_node.h"
#include "game/objects/object_instance_context.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/script/script_records.h"
#include "game/script/state_choice.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"
#include "game/testkit/script/token_kit.h"
#include "tests/fixtures/script_item_writer.h"

namespace qt {
namespace {

constexpr u32 kEffects = 16;
constexpr u32 kTrajectoryBytes = 240;

// The tag lies directly behind the common head, and KitCommandSize counts both.
struct KitCommand {
  ScriptCommand head;
  u32 tag;
};

// Shared by main and header scripts: each one clears it, writes its item and loads it before the
// next begins.
qr::fixtures::ScriptItemWriter g_item;
u32 g_condition_table;  // made in RegisterBehaviourKit, fresh in every test
u32 g_default_table;
u32 g_command_table;
GameObjectResourceTable* g_scripts;
CommandEffect g_effects[kEffects];

// The parameter word holds the bits of a float, so it is reinterpreted and not converted:
// 0x3F800000 answers 1.0.
f32 MeasureCheck(ScriptCondition* c, GameNode*, ExecutionState*, s32*) {
  return __builtin_bit_cast(f32, c->parameter);
}

// The body being weighed is not an argument; it is taken from the guest global, which must be set
// when the check is called.
f32 DefaultCaseCheck(ScriptCondition*, GameNode*, ExecutionState* level, s32*) {
  level->pending_body = GuestPointer<StateBody>(qr::guest::ScriptStateBodyPtr());
  return 0.0f;
}

// Recorded before the effect runs, so calls the effect records come later in the log. Tags of 16
// and above are recorded too but can have no effect, since SetCommandEffect ignores them.
void KitExecute(KitCommand* c, TimeClock* clock, BehaviourRunner* runner, ExecutionState* level) {
  NeighbourCall("KitExecute", 0, c->tag, clock, runner, level);
  if (c->tag < kEffects && g_effects[c->tag] != nullptr)
    g_effects[c->tag](c->tag, clock, runner, level);
}

void KitExecuteOn(KitCommand* c, GameNode* node) { NeighbourCall("KitExecuteOn", 0, c->tag, node); }

u32 KitCommandSize(KitCommand*) { return sizeof(KitCommand); }

// An id counts only together with its kind. 0 says that this builder does not make the class asked
// for.
u32 BuildKitObject(ObjectBuilder*, u32 id, s32 kind) {
  if (kind == kBuildCondition && (id == kKitMeasure || id == kKitDefaultCase)) {
    auto* c = NewRecord<ScriptCondition>();
    c->header = id;
    c->table = id == kKitMeasure ? g_condition_table : g_default_table;
    return GuestAddress(c);
  }
  if (kind == kBuildCommand && id == kKitCommand) {
    auto* c = NewRecord<KitCommand>();
    c->head = {kCommandMade, 0, g_command_table};
    return GuestAddress(c);
  }
  return 0;
}

// A reader over the item's bytes (not owning them), for one read.
BinaryReader* Over(const u8* item, u32 size) {
  auto* reader = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  return CreateBinReader(reader, const_cast<u8*>(item), size, 0, 1);
}

// The masked id is the index into the table. An id of 256 or more is left out without notice, and
// a second script under the same id takes the place of the first.
void Register(u32 id, void* record) {
  if ((id & kResourceIdMask) < kKitScriptIds)
    TableRecords(g_scripts)[id & kResourceIdMask] = GuestAddress(record);
}

}  // namespace

// Each call makes new class tables and an empty script table and drops all effects, so nothing set
// or loaded before it carries over.
void RegisterBehaviourKit() {
  ObjectBuilderList* list = RegisterScriptFactories();
  g_condition_table = ClassTable::New(3)
                          .Entry(kConditionDestroySlot, &ScriptCondition::Destroy)
                          .Entry(kConditionCheckSlot, &MeasureCheck)
                          .address();
  g_default_table = ClassTable::New(3)
                        .Entry(kConditionDestroySlot, &ScriptCondition::Destroy)
                        .Entry(kConditionCheckSlot, &DefaultCaseCheck)
                        .address();
  g_command_table = ClassTable::New(6)
                        .Entry(kCommandDestroySlot, &DestroyScriptCommandBase)
                        .Entry(kCommandExecuteSlot, &KitExecute)
                        .Entry(32, &KitExecuteOn)
                        .Entry(kCommandGetSizeSlot, &KitCommandSize)
                        .address();
  auto* builder = NewRecord<ObjectBuilder>();
  builder->table = ClassTable::New(3).Entry(kBuilderBuildSlot, &BuildKitObject).address();
  RegisterObjectBuilder(list, builder);
  g_scripts = NewRecord<GameObjectResourceTable>();
  // The word joins the table's kind with its capacity, which must match the number of record words
  // allocated below.
  g_scripts->flags = kTableNotObjects | kKitScriptIds;
  g_scripts->records = GuestAddress(MemoryAllocate(4 * kKitScriptIds));
  memset(TableRecords(g_scripts), 0, 4 * kKitScriptIds);
  auto* set = NewRecord<GameResourcesPrototype>();
  set->tables[kScriptResources] = g_scripts;
  qr::guest::ScriptTable() = GuestAddress(g_scripts);
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  for (CommandEffect& e : g_effects) e = nullptr;
}

void SetCommandEffect(u32 tag, CommandEffect effect) {
  if (tag < kEffects) g_effects[tag] = effect;
}

// The reader borrows the item and is freed straight after the read. The id comes from the script's
// data record, so a script left without data is returned but not registered.
MajorScript* LoadMainScript(const u8* item, u32 size) {
  auto* script = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  BinaryReader* reader = Over(item, size);
  ReadMainScript(script, AsStream(reader));
  MemoryDeallocate_(reader);
  if (script->data != 0) Register(GuestPointer<ScriptData>(script->data)->id, script);
  return script;
}

// Linking comes last and uses the kit's table, so the main scripts a header names must be loaded
// before it.
HeaderScript* LoadHeaderScript(const u8* item, u32 size) {
  auto* header = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  BinaryReader* reader = Over(item, size);
  ReadHeaderScript(header, AsStream(reader));
  MemoryDeallocate_(reader);
  Register(header->base.info, header);
  LoadMajorScriptData(header, GuestAddress(g_scripts));
  return header;
}

u32 KitScript(u32 id) { return ScriptTableRecord(GuestAddress(g_scripts), id); }

// Index 0 is the first state. A script without data, or an index past the end, stops the walk at 0
// and gives null.
ScriptState* StateOf(MajorScript* script, u32 index) {
  u32 at = script->data != 0 ? GuestPointer<ScriptData>(script->data)->first : 0;
  while (index-- > 0 && at != 0) at = GuestPointer<ScriptState>(at)->next;
  return GuestPointer<ScriptState>(at);
}

// Accepts a null state, so a StateOf result can be passed on unchecked.
StateBody* BodyOf(ScriptState* state, u32 index) {
  u32 at = state != nullptr ? state->bodies : 0;
  while (index-- > 0 && at != 0) at = GuestPointer<StateBody>(at)->next;
  return GuestPointer<StateBody>(at);
}

InstanceNodeType0* NewBehaviourAgent() {
  Agent* agent = NewTestAgent();
  agent->trajectory = static_cast<Trajectory*>(MemoryAllocate(kTrajectoryBytes));
  memset(agent->trajectory, 0, kTrajectoryBytes);
  // KitClock reaches the clock through this context, so the agent cannot be updated before it has
  // one.
  NewAgentContext(nullptr, agent);
  return agent;
}

BehaviourRunner* AgentRunner(InstanceNodeType0* agent, u32 slot) {
  // A reference to the agent's own field: the assignment below stores the runner in the agent, and
  // later calls find it there. Only bit 0 of `slot` counts, so 2 means slot 0.
  BehaviourRunner*& r = agent->runners[slot & 1u];
  if (r == nullptr) {
    r = ConstructScriptCall(static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner))),
                            &agent->prototype.base, slot & 1u);
  }
  return r;
}

BehaviourRunner* QueueKitBehaviour(InstanceNodeType0* agent, u32 slot, HeaderScript* header,
                                   InstanceContext* argument) {
  BehaviourRunner* r = AgentRunner(agent, slot);
  OfferPendingBehaviour(r, header, argument, 1);
  return r;
}

u32 UpdateKitAgent(InstanceNodeType0* agent) {
  u32 ended = 0;
  // The test sees 2 and then 1, while the body sees slot 1 and then slot 0. The current runner is
  // written even for an empty slot. Only an update result of 1 counts as ended; both slots ending
  // answers 2 | 1 = 3.
  for (u32 slot = 2; slot-- > 0;) {
    BehaviourRunner* r = agent->runners[slot];
    qr::guest::CurrentScriptCall() = GuestAddress(r);
    if (r == nullptr || UpdateAgentLab(r, KitClock(agent)) != 1) continue;
    ended |= 1u << slot;
    CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kBehaviourEnded);
  }
  return ended;
}

TimeClock* KitClock(InstanceNodeType0* agent) { return GetContextClock(AgentContext(agent)); }

// The low half of the word holds flags and the high half the called behaviour. The body count and
// the two follow bits are masked out because Body and Load supply them; the defaults give
// 0xFFFF0000. When 16 states exist no other is made and the answer is 15, the last one's index.
u32 KitScriptWriter::State(u32 flags, bool packet, u32 calls) {
  if (states_ == kMostStates) return states_ - 1;
  words_[states_] =
      (flags & 0xFFFFu & ~(kStateBodyCount | kStatePacketFollows | kStateFollows)) | (calls << 16);
  packets_[states_] = packet;
  return states_++;
}

// Bodies of all states share one array, each with its owner beside it, so states may be filled in
// turns. A body for an unknown state, or one beyond the 48th, is dropped.
void KitScriptWriter::Body(u32 state, const KitBody& body) {
  if (count_ == kMostBodies || state >= states_) return;
  bodies_[count_] = body;
  owners_[count_++] = state;
  // The body count occupies the word's lowest bits, so two bodies turn 0xFFFF0000 into 0xFFFF0002.
  ++words_[state];
}

// Keeps the packet only; Load writes it just for a state that was made with `packet` true.
void KitScriptWriter::Packet(u32 state, const KitPacket& packet) {
  if (state < states_) packet_of_[state] = packet;
}

// Writes in two passes: first all state words with their packets, then the bodies grouped by
// state. The writer's own arrays are not changed.
MajorScript* KitScriptWriter::Load(u32 id, u32 start) {
  using W = qr::fixtures::ScriptItemWriter;
  g_item.Clear();
  g_item.MainScript(id, "", start);
  for (u32 i = 0; i < states_; ++i) {
    g_item.State(words_[i] | (packets_[i] ? W::kPacketFollows : 0) |
                 (i + 1 < states_ ? W::kStateFollows : 0));
    if (packets_[i]) {
      const KitPacket& p = packet_of_[i];
      u8 block[4 * KitPacket::kMostSlots + KitPacket::kMostSlots];
      p.Block(block);
      g_item.Packet(static_cast<u8>(p.slots()), static_cast<u8>(p.values()), p.mode(), block);
    }
  }
  for (u32 i = 0; i < states_; ++i) {
    // Starts at an index no body has and ends at the state's last body, the one written without
    // the follow bit. With owners 0, 1, 0 it is 2 for state 0 and 1 for state 1.
    u32 last = count_;
    for (u32 b = 0; b < count_; ++b) {
      if (owners_[b] == i) last = b;
    }
    for (u32 b = 0; b < count_; ++b) {
      if (owners_[b] != i) continue;
      const KitBody& k = bodies_[b];
      // Counting stops at the first 0, so tags {3, 5, 0, 7} give two commands, and a command under
      // test makes three listed.
      u32 commands = 0;
      while (commands < 4 && k.tags[commands] != 0) ++commands;
      const u32 listed = commands + (k.command != 0 ? 1 : 0);
      // A jump of -1 leaves the jump bit out; state 0 is a valid target, hence the test for >= 0.
      const u32 word = k.flags | listed | (k.condition != 0 ? W::kCondition : 0) |
                       (k.jump >= 0 ? W::kJump : 0) | (b != last ? W::kBodyFollows : 0);
      g_item.Body(word, static_cast<u32>(k.jump));
      if (k.condition != 0) {
        // Bit 16, just above the condition id, is the sense bit: kKitMeasure with `below` becomes
        // 0x1F000.
        g_item.Condition(k.condition | (k.below ? 1u << 16 : 0), k.measure, k.threshold, k.weight);
      }
      for (u32 c = 0; c < commands; ++c) {
        // Compared with `listed`, not `commands`, so that the last tag still announces a command
        // under test behind it.
        g_item.Command(kKitCommand | (c + 1 < listed ? W::kCommandFollows : 0), &k.tags[c], 4);
      }
      // The mask keeps the 24 id bits and clears the follow bit above them, as this command ends
      // the list.
      if (k.command != 0) g_item.Command(k.command & 0xFFFFFFu, k.payload, k.payload_bytes);
    }
  }
  return LoadMainScript(g_item.data(), g_item.size());
}

HeaderScript* KitStarter(u32 id, u32 priority, const KitEntry* entries, u32 count) {
  g_item.Clear();
  // The id takes bits 0-15 and the priority bits 16-23: id 101 with priority 50 gives 0x320065.
  g_item.HeaderScript((id & 0xFFFFu) | ((priority & 0xFFu) << 16), count);
  // Entries hold the script id plus one, so -1 is stored as 0 and id 0 stays usable.
  for (u32 i = 0; i < count; ++i) g_item.Entry(entries[i].script + 1, entries[i].convention);
  return LoadHeaderScript(g_item.data(), g_item.size());
}

// The record is made once, but the object id is written on every call: calling again with the
// default argument sets it back to 0xFFFF.
u8* KitAgentRecord(InstanceNodeType0* agent, u16 object_id) {
  if (agent->prototype.linked_record == 0) {
    auto* record = static_cast<u8*>(MemoryAllocate(sizeof(ObjectInstanceContextBase)));
    memset(record, 0, sizeof(ObjectInstanceContextBase));
    agent->prototype.linked_record = GuestAddress(record);
  }
  auto* record = GuestPointer<ObjectInstanceContextBase>(agent->prototype.linked_record);
  record->object_id = object_id;
  return reinterpret_cast<u8*>(record);
}

// The agent must already stand in a context, since the links hang on its owner. `out` needs room
// for `count` agents.
void LinkKitAgents(InstanceNodeType0* agent, const u16* object_ids, u32 count,
                   InstanceNodeType0** out) {
  AttachmentNode* node = AttachmentsOf(agent->prototype.base.owner);
  for (u32 i = 0; i < count; ++i) {
    out[i] = NewBehaviourAgent();
    KitAgentRecord(out[i], object_ids[i]);
    AddLinkedInstance(node, out[i]->prototype.base.owner, 0);
  }
}

// Header and main scripts share one table, so main + 100 must not be the id of a main script in
// use: starting main 1 takes id 101.
HeaderScript* KitStarterOf(u32 main, u32 priority) {
  const KitEntry entry{static_cast<s32>(main), kConventionSelf};
  return KitStarter(main + 100, priority, &entry, 1);
}

BehaviourRunner* RunKitScript(InstanceNodeType0* agent, u32 main) {
  BehaviourRunner* r = QueueKitBehaviour(agent, 0, KitStarterOf(main));
  // This updates both slots, so a behaviour waiting in slot 1 moves on as well.
  UpdateKitAgent(agent);
  return r;
}

// Tags 1, 3, 2 build up as 1, 13, 132. The digits stay readable for tags 1 to 9 and up to nine
// calls, which fit in 32 bits.
u32 KitTagsRun() {
  u32 tags = 0;
  for (u32 i = 0; i < Calls("KitExecute"); ++i) {
    tags = tags * 10 + static_cast<u32>(CallArg("KitExecute", i, 0));
  }
  return tags;
}

// Calls the factory directly and does not go through the builder list that RegisterBehaviourKit
// extends.
ScriptCommand* NewFactoryCommand(u32 id) {
  return GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
}

ScriptCommand* NewFactoryCommand(u32 id, const CommandWord* words, u32 count) {
  ScriptCommand* made = NewFactoryCommand(id);
  auto* command = reinterpret_cast<u8*>(made);
  const u32 size = CallClassTableAt(command, ScriptCommand::kTableWord, kCommandGetSizeSlot);
  for (u32 i = 0; i < count; ++i) {
    // A word must fit as a whole: in a 16-byte command offset 12 is written and offset 14 skipped.
    // Offsets count from the start of the record, so low ones reach its head.
    if (words[i].offset + 4 > size) continue;
    *reinterpret_cast<u32*>(command + words[i].offset) = words[i].value;
  }
  return made;
}

// The level is a local, so what the command leaves in it cannot be read after the call.
void ExecuteCommand(ScriptCommand* command, BehaviourRunner* runner, TimeClock* clock) {
  TimeClock zero{};
  ExecutionState state{};
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot,
                   clock != nullptr ? clock : &zero, runner, &state);
}

void ExecuteCommandOn(ScriptCommand* command, GameNode* node) {
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteOnSlot, node);
}

ScriptCommand* ParsedFactoryCommand(u32 id, void (*parse)(ScriptCommand*, TokenListRef*),
                                    const ScriptToken* tokens, u32 count) {
  ScriptCommand* command = NewFactoryCommand(id);
  parse(command, NewTokenList(tokens, count));
  return command;
}

void DestroyFactoryCommand(ScriptCommand* command) {
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

u32 RunFactoryCommand(BehaviourRunner* runner, u32 id, const CommandWord* words, u32 count,
                      TimeClock* clock) {
  ScriptCommand* command = NewFactoryCommand(id, words, count);
  const u32 size = CallClassTableAt(command, ScriptCommand::kTableWord, kCommandGetSizeSlot);
  ExecuteCommand(command, runner, clock);
  // Read before the command is destroyed. A size of 12 is the head alone, without a payload word
  // to read.
  const u32 left = size > 12 ? *GuestPointer<u32>(GuestAddress(command) + 12) : 0;
  DestroyFactoryCommand(command);
  return left;
}

void RunFactoryCommandList(BehaviourRunner* runner, const u32* ids, u32 count) {
  StateBody body{};
  // Points at the word that takes the next command's address: first the body's list, then each
  // command's own next field.
  u32* link = &body.commands;
  ScriptCommand* last = nullptr;
  for (u32 i = 0; i < count; ++i) {
    auto* command = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, ids[i], kBuildCommand));
    const u32 size = CallClassTableAt(command, ScriptCommand::kTableWord, kCommandGetSizeSlot);
    // Clears the payload only; the 12-byte head keeps what the factory put there.
    memset(reinterpret_cast<u8*>(command) + 12, 0, size - 12);
    // Bit 24 says that another command follows. It is set on the previous command once its
    // successor exists, so the loop never sets it on the last.
    if (last != nullptr) last->header |= 1u << 24;
    *link = GuestAddress(command);
    link = &command->next;
    last = command;
  }
  TimeClock clock{};
  ExecutionState state{};
  RunBodyCommandsAndJump(&body, &clock, runner, &state);
  // With no ids the list stays 0 and there is nothing to destroy.
  if (body.commands != 0) {
    CallClassTableAt(GuestPointer<ScriptCommand>(body.commands), ScriptCommand::kTableWord,
                     kCommandDestroySlot, 3u);
  }
}

f32 CheckFactoryCondition(InstanceNodeType0* agent, u32 id, u32 parameter, f32 threshold, s32 now,
                          f32 argument, ExecutionState* level) {
  auto* c = GuestPointer<ScriptCondition>(BuildScriptCondition(nullptr, id, kBuildCondition));
  // The class parameter starts at bit 17, above the sense bit, which stays clear: id 5 with
  // parameter 3 gives 0x60005.
  c->header = id | (parameter << 17);
  c->threshold = threshold;
  c->parameter = __builtin_bit_cast(u32, argument);
  ExecutionState zeroed{};
  ExecutionState* state = level != nullptr ? level : &zeroed;
  const f32 v = CallClassTableAt(c, kConditionTableWord, kConditionCheckSlot,
                                 &agent->prototype.base, state, &now);
  CallClassTableAt(c, kConditionTableWord, kConditionDestroySlot, 3u);
  return v;
}

}  // namespace qt
