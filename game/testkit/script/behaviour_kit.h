// Behaviour builders for module tests (named in an area's GAME list with the kit's agent and
// fakes): scripts read from items the script-item writer makes, registered in a script table of the
// kit's own, with kit conditions and commands that the script readers build beside the factories'
// classes; agents whose runners run those scripts, updated as the agent's per-frame update does.
// The command and condition classes of later subsystems run inside such a live behaviour.
//
//   condition kKitMeasure      Check answers the condition's parameter word as the measure (a test
//                              changes it between frames through ScriptCondition::parameter)
//   condition kKitDefaultCase  the default case: the body under weighing becomes the level's
//                              pending body; answers 0
//   command kKitCommand        payload one word, the tag; Execute and ExecuteOn are recorded as
//                              "KitExecute" (tag, clock, runner, level) and "KitExecuteOn" (tag,
//                              node), then run the effect the test set for the tag
#pragma once

#include "game/platform/module.h"
#include "game/testkit/script/packet_kit.h"

struct BehaviourRunner;
struct ExecutionState;
struct GameNode;
struct HeaderScript;
struct InstanceContext;
struct InstanceNodeType0;
struct MajorScript;
struct ScriptCommand;
struct ScriptData;
struct ScriptState;
struct StateBody;
struct TimeClock;
struct TokenListRef;
struct ScriptToken;

namespace qt {

inline constexpr u32 kKitMeasure = 0xF000u;
inline constexpr u32 kKitDefaultCase = 0xF001u;
inline constexpr u32 kKitCommand = 0xF00000u;
inline constexpr u32 kKitScriptIds = 256;  // the kit's script table holds ids 0-255

// The factories and the kit's builder registered (the kit's is asked first); the kit's script
// table made and published (ScriptTable, GameResourcesObjectPointer's script table).
void RegisterBehaviourKit();

// What a kit command of `tag` does after it is recorded (null: nothing).
using CommandEffect = void (*)(u32 tag, TimeClock* clock, BehaviourRunner* runner,
                               ExecutionState* level);
void SetCommandEffect(u32 tag, CommandEffect effect);

// A body of a kit script: a condition (a kit one, a factory id of a class under test, or none), up
// to four kit commands by tag (0 ends) and then one command of a class under test, a target state
// by index (-1 none) and the body word's other bits (kBodyReenter).
struct KitBody {
  s32 jump = -1;
  u32 condition = kKitMeasure;  // kKitMeasure, kKitDefaultCase, a factory id (not 0), 0 none
  f32 measure = 0.0f;           // kKitMeasure's answer: the condition's parameter word
  f32 threshold = 0.0f;
  f32 weight = 1.0f;
  bool below = false;  // the sense bit: passes below the threshold
  u32 flags = 0;
  u32 tags[4] = {};
  u32 command = 0;                // a factory command id run after the tags (0 none)
  const void* payload = nullptr;  // its payload, as many bytes as its class reads
  u32 payload_bytes = 0;
};

// Writes a main script item state by state: states in order (each with its word's flag bits and
// called behaviour, the body count filled in; a control packet of its own when asked), bodies in
// the order added to their state.
class KitScriptWriter {
 public:
  static constexpr u32 kMostStates = 16;
  static constexpr u32 kMostBodies = 48;
  // A state with the kState* flag bits of `flags`, calling behaviour (or script slot) `calls`
  // (0xFFFF none). Answers its index.
  u32 State(u32 flags = 0, bool packet = false, u32 calls = 0xFFFF);
  void Body(u32 state, const KitBody& body);
  // The packet of a state made with one (State(flags, true)): its mode and slots.
  void Packet(u32 state, const KitPacket& packet);
  // The script read and registered under `id`, starting in state `start`.
  MajorScript* Load(u32 id, u32 start = 0);

 private:
  u32 words_[kMostStates] = {};
  bool packets_[kMostStates] = {};
  KitPacket packet_of_[kMostStates];
  KitBody bodies_[kMostBodies] = {};
  u32 owners_[kMostBodies] = {};
  u32 states_ = 0;
  u32 count_ = 0;
};

// One entry of a kit starter: the main script id it runs (-1 none) and its convention word.
struct KitEntry {
  s32 script;
  u32 convention;
};
// A header script of `id` with priority byte `priority` and up to seven entries, read from an item,
// registered and linked.
HeaderScript* KitStarter(u32 id, u32 priority, const KitEntry* entries, u32 count);

// A main script read from an item, registered under its id (the item's id word).
MajorScript* LoadMainScript(const u8* item, u32 size);
// A header script read from an item, registered under its id (bits 0-15 of its info word) and
// linked to the main scripts of the table.
HeaderScript* LoadHeaderScript(const u8* item, u32 size);
// The record registered under `id`, 0 when none.
u32 KitScript(u32 id);
// State `index` of a main script in stream order, body `index` of a state (null past the end).
ScriptState* StateOf(MajorScript* script, u32 index);
StateBody* BodyOf(ScriptState* state, u32 index);

// An agent (the kit's agent with a trajectory component) in a context of its own, clock 0.
InstanceNodeType0* NewBehaviourAgent();
// The agent's runner of `slot`, constructed on first demand as the agent's queue operation does.
BehaviourRunner* AgentRunner(InstanceNodeType0* agent, u32 slot);
// Queues `header` (forced) with `argument` on the agent's runner of `slot`; it starts at the next
// update.
BehaviourRunner* QueueKitBehaviour(InstanceNodeType0* agent, u32 slot, HeaderScript* header,
                                   InstanceContext* argument = nullptr);
// The behaviour part of the agent's frame: slot 1's runner, then slot 0's, each as the runner under
// update (CurrentScriptCall); a runner whose behaviour ended calls the agent's behaviour-ended
// operation. Answers the bits of the slots that ended (bit 0 slot 0, bit 1 slot 1).
u32 UpdateKitAgent(InstanceNodeType0* agent);
// The clock the agent's runners run on.
TimeClock* KitClock(InstanceNodeType0* agent);

// A starter (id main + 100, priority `priority`) of main script `main` alone, on the agent itself.
HeaderScript* KitStarterOf(u32 main, u32 priority = 50);
// Queues that starter on the agent's runner of slot 0 and runs one frame; answers the runner.
BehaviourRunner* RunKitScript(InstanceNodeType0* agent, u32 main);
// The tags of the kit commands run so far (the "KitExecute" calls), one decimal digit each, in
// order (0 when none).
u32 KitTagsRun();

// The agent's Agent record (node +132), zeroed but for `object_id` (+6), made on first demand.
u8* KitAgentRecord(InstanceNodeType0* agent, u16 object_id = 0xFFFF);
// New behaviour agents linked to `agent`'s context (its attachment node made when it has none),
// one per object id, each with its Agent record; they are written to `out`.
void LinkKitAgents(InstanceNodeType0* agent, const u16* object_ids, u32 count,
                   InstanceNodeType0** out);

// Builds the factory's command `id`, writes the (offset, word) pairs that lie within its size into
// it, runs its Execute for the runner (on `clock`, else a zeroed one; a zeroed level) and destroys
// it; answers the word at +12 as the command left it (0 for a command without payload).
struct CommandWord {
  u32 offset;
  u32 value;
};
u32 RunFactoryCommand(BehaviourRunner* runner, u32 id, const CommandWord* words, u32 count,
                      TimeClock* clock = nullptr);
// The factory's command `id`, made empty as the factory makes it (a test fills its payload, or
// parses tokens into it); the test destroys it (DestroyFactoryCommand).
ScriptCommand* NewFactoryCommand(u32 id);
// The same with `words` written into its record (words past its size are skipped), for a test
// that reads the record after its run or keeps it queued.
ScriptCommand* NewFactoryCommand(u32 id, const CommandWord* words, u32 count);
// Runs the command's Execute for the runner with `clock` (a zeroed clock when null) and a zeroed
// level; its ExecuteOn (slot 4) on a node.
void ExecuteCommand(ScriptCommand* command, BehaviourRunner* runner, TimeClock* clock = nullptr);
void ExecuteCommandOn(ScriptCommand* command, GameNode* node);
void DestroyFactoryCommand(ScriptCommand* command);
// The factory's command `id` with the tokens parsed into it by `parse` (a class's ParseTokens).
ScriptCommand* ParsedFactoryCommand(u32 id, void (*parse)(ScriptCommand*, TokenListRef*),
                                    const ScriptToken* tokens, u32 count);
// Builds the factory's commands `ids` (payloads zeroed) as one list, runs it as a state body's
// list runs (RunBodyCommandsAndJump, a zeroed clock and level) and destroys it.
void RunFactoryCommandList(BehaviourRunner* runner, const u32* ids, u32 count);
// Builds the factory's condition `id` with the class parameter and threshold, checks it for the
// agent (a zeroed level, the clock's tick `now`) and destroys it; answers the measure. The
// argument (+4) is `argument`; `level` is the weighing level (null: a zeroed one).
f32 CheckFactoryCondition(InstanceNodeType0* agent, u32 id, u32 parameter = 0,
                          f32 threshold = 0.0f, s32 now = 0, f32 argument = 0.0f,
                          ExecutionState* level = nullptr);

}  // namespace qt
