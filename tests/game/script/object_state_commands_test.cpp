// The object-state commands on a kit agent: the persistent flag set, cleared and toggled in the
// chunk's flag set (and left alone without one or past its bits), Cmd78's switches in their order
// with missing nodes skipped, the keep bits, the destroy sequence (a list goes on running on the
// removed agent and nothing is freed) and the stored current space.
#include "game/agents/focus.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/state_commands.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u16 kKey = kTokenDesignatorKey;
constexpr u8 kWord = 4;  // a keyword token

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  u8 type;  // the type record's byte 0
};

Scene Make() {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  return s;
}

// Chunk 4 in the commands' chunk table, with both flag sets; the agent's flag is index `index` of
// the set its type byte names.
ChunkEntry* GiveFlag(Scene& s, u16 index) {
  u8* record = qt::KitAgentRecord(s.agent);
  *reinterpret_cast<u32*>(record + 12) = GuestAddress(&s.type);
  *reinterpret_cast<u16*>(record + 20) = 4;
  *reinterpret_cast<u16*>(record + 22) = index;
  auto* table = qt::NewRecord<ChunkTable>();
  auto* chunk = qt::NewRecord<ChunkEntry>();
  chunk->id = 4;
  chunk->saved = NewSavedChunkFlagStore();
  chunk->unsaved = NewUnsavedChunkFlagStore();
  table->entries[0] = chunk;
  table->count = 1;
  qr::guest::ChunkManager() = GuestAddress(table);
  return chunk;
}

// Parses the tokens into a zeroed record of `bytes` and answers the word at `offset`.
template <u32 N>
u32 Parse(void (*parse)(ScriptCommand*, TokenListRef*), const ScriptToken (&tokens)[N], u32 offset,
          u32 bytes = 32) {
  auto* record = static_cast<u8*>(MemoryAllocate(bytes));
  memset(record, 0, bytes);
  parse(reinterpret_cast<ScriptCommand*>(record), qt::NewTokenList(tokens, N));
  return *reinterpret_cast<u32*>(record + offset);
}

template <u32 N>
void Run(Scene& s, u32 id, const qt::CommandWord (&words)[N]) {
  qt::RunFactoryCommand(s.runner, id, words, N);
}
void Run(Scene& s, u32 id) { qt::RunFactoryCommand(s.runner, id, nullptr, 0); }

u32 ClassOf0(GameNode*) { return 0; }
u32 ClassOf3(GameNode*) { return 3; }
u32 ClassOf5(GameNode*) { return 5; }

template <typename C>
GameNode* AddNode(InstanceContext* c, C node_class) {
  const u32 table = qt::DefaultNodeClass(12, node_class).address();
  GameNode* node = qt::NewKitNode(MemoryAllocate(48), 48, table);
  qt::AddNodeToContext(c, node);
  return node;
}

u32 Word(GameNode* node, u32 offset) { return *GuestPointer<u32>(GuestAddress(node) + offset); }

}  // namespace

QT_TEST(ObjectStateCommands, PersistentFlagSetClearAndToggle) {
  Scene s = Make();
  s.type = 0xC0;  // has a flag, in the saved set
  ChunkEntry* chunk = GiveFlag(s, 3);
  const u32 set = Parse(&Cmd34_SetState_ParseTokens, {{97, 0, 0, 0}}, 12) & 0xFFu;
  const u32 clear = Parse(&Cmd34_SetState_ParseTokens, {{97, 0, 0, 1}}, 12) & 0xFFu;
  QT_EXPECT_EQ(set, 1u);
  QT_EXPECT_EQ(clear, 0u);
  Run(s, 34, {{12, set}});
  QT_EXPECT_NE(GetPersistentFlag(chunk->saved, 3), 0);
  QT_EXPECT_EQ(GetPersistentFlag(chunk->unsaved, 3), 0);
  Run(s, 35);
  QT_EXPECT_EQ(GetPersistentFlag(chunk->saved, 3), 0);
  Run(s, 35);
  QT_EXPECT_NE(GetPersistentFlag(chunk->saved, 3), 0);  // toggled twice: as it was
  Run(s, 34, {{12, clear}});
  QT_EXPECT_EQ(GetPersistentFlag(chunk->saved, 3), 0);
  s.type = 0x40;  // the unsaved set
  Run(s, 34, {{12, 1}});
  QT_EXPECT_NE(GetPersistentFlag(chunk->unsaved, 3), 0);
  QT_EXPECT_EQ(GetPersistentFlag(chunk->saved, 3), 0);
}

QT_TEST(ObjectStateCommands, PersistentFlagMissingChangesNothing) {
  Scene s = Make();
  s.type = 0xC0;
  ChunkEntry* chunk = GiveFlag(s, 256);
  const u32 before[8] = {};
  Run(s, 34, {{12, 1}});  // index past the bits
  Run(s, 35);
  QT_EXPECT_EQ(memcmp(chunk->saved->words, before, sizeof(before)), 0);
  *reinterpret_cast<u16*>(qt::KitAgentRecord(s.agent) + 22) = 2;
  s.type = 0x80;  // no persistent flag
  Run(s, 34, {{12, 1}});
  QT_EXPECT_EQ(memcmp(chunk->saved->words, before, sizeof(before)), 0);
  s.type = 0xC0;
  chunk->id = 5;  // no chunk of the instance's id
  Run(s, 34, {{12, 1}});
  QT_EXPECT_EQ(memcmp(chunk->saved->words, before, sizeof(before)), 0);
  chunk->id = 4;
  chunk->saved = nullptr;  // no flag set in the chunk
  Run(s, 35);
}

QT_TEST(ObjectStateCommands, SetObjectSwitches) {
  struct Case {
    const char* label;
    u32 a, b;
    u32 context_set, context_clear;  // context flag bits
    u32 movement, body;              // expected movement word +28 and body word +24
    u32 node_allowance, model_allowance;
    u32 solid;
  };
  constexpr u32 kBody = 0x60;  // body word +24 before: bits 5 and 6 set
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, 1, kBody, 0xFFFF, 0xFFFF, 0},
      {"context bits 8, 10 set, 4 cleared", 1 | 1 << 2 | 2 << 4, 0, 1u << 8 | 1u << 10, 1u << 4, 1,
       kBody, 0xFFFF, 0xFFFF, 0},
      {"tri-state 3 leaves", 3 | 3 << 2 | 3 << 4 | 3u << 10, 3 | 3 << 2, 0, 0, 1, kBody, 0xFFFF,
       0xFFFF, 0},
      {"movement cleared, body bits cleared", 2u << 10, 2 | 2 << 2, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0},
      {"model solid", 0, 1 << 4, 0, 0, 1, kBody, 0xFFFF, 0xFFFF, 1},
      {"S = 10 on the node", 10u << 21 | 1u << 30, 0, 0, 0, 1, kBody, 100, 0xFFFF, 0},
      {"S = 255, M = 3", 255u << 21 | 1u << 30 | 3u << 13 | 1u << 29, 0, 0, 0, 1, kBody, 0xFFFF, 9,
       0},
  };
  for (const Case& k : cases) {
    qt::ClearCalls();
    Scene s = Make();
    InstanceContext* c = s.agent->prototype.base.owner;
    c->flags = 1u << 4;
    GameNode* movement = AddNode(c, &ClassOf0);
    GameNode* model = AddNode(c, &ClassOf3);
    GameNode* body = AddNode(c, &ClassOf5);
    *GuestPointer<u32>(GuestAddress(movement) + 28) = 1;
    *GuestPointer<u32>(GuestAddress(body) + 24) = kBody;
    s.agent->prototype.base.activity_allowance = 0xFFFF;
    model->activity_allowance = 0xFFFF;
    const u32 before = c->flags;
    Run(s, 78, {{12, k.a}, {16, k.b}});
    if (c->flags != ((before | k.context_set) & ~k.context_clear)) QT_FAIL(k.label);
    if (Word(movement, 28) != k.movement || Word(body, 24) != k.body) QT_FAIL(k.label);
    if (s.agent->prototype.base.activity_allowance != k.node_allowance) QT_FAIL(k.label);
    if (model->activity_allowance != k.model_allowance) QT_FAIL(k.label);
    // The model node's solid flag (bit 27 of +24), set by ModelNode::SetSolid.
    if (((Word(model, 24) >> 27) & 1u) != k.solid) QT_FAIL(k.label);
  }
}

QT_TEST(ObjectStateCommands, SetObjectActionsAndMissingNodes) {
  Scene s = Make();
  InstanceContext* c = s.agent->prototype.base.owner;
  // No movement node, physics body or model node: their steps are skipped.
  Run(s, 78, {{12, 1u << 10 | 1u << 29 | 5u << 13},
                                                          {16, 1 | 1 << 2 | 1 << 4}});
  Run(s, 78, {{12, 3u << 6}});  // action 3
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 0u);
  QT_EXPECT_EQ(c->flags & kContextDormant, 0u);
  Run(s, 78, {{12, 2u << 6}});  // destroy
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
  QT_EXPECT_NE(c->flags & kContextDormant, 0u);
  Run(s, 78, {{12, 1u << 6}});  // the context's slot 2
  QT_EXPECT_EQ(c->flags & kContextDormant, 0u);
  // Destroyed, the instance's model still takes the solid step (2 clears the flag).
  GameNode* model = AddNode(c, &ClassOf3);
  *GuestPointer<u32>(GuestAddress(model) + 24) = 1u << 27;
  Run(s, 78, {{12, 2u << 6}, {16, 2u << 4}});
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 2u);
  QT_EXPECT_EQ(Word(model, 24) & (1u << 27), 0u);
  // Cmd78 on an append list: ExecuteOn on a new instance's node.
  auto* command = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, 78, kBuildCommand));
  *GuestPointer<u32>(GuestAddress(command) + 12) = 1;
  *GuestPointer<u32>(GuestAddress(command) + 16) = 0;
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteOnSlot,
                   &s.agent->prototype.base);
  QT_EXPECT_NE(c->flags & (1u << 8), 0u);
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

QT_TEST(ObjectStateCommands, KeepBits) {
  Scene s = Make();
  u32& flags = s.agent->prototype.flags;
  flags = 0x1F00u | 1u << 22 | 1u << 3;
  Run(s, 79, {{12, 0}});
  QT_EXPECT_EQ(flags, 1u << 3);
  Run(s, 79, {{12, 1 | 1 << 5}});
  QT_EXPECT_EQ(flags, 1u << 3 | 1u << 8 | 1u << 22);
  const u32 keep = Parse(&Cmd79_Keep_ParseTokens,
                         {{kKey, kWord, 0, 82}, {kKey, kWord, 0, 60}, {kKey, kWord, 0, 178}}, 12);
  QT_EXPECT_EQ(keep, 1u | 1u << 3 | 1u << 5);
  QT_EXPECT_EQ(Parse(&Cmd79_Keep_ParseTokens, {{kKey, kWord, 0, 83}, {kKey, kWord, 0, 85}}, 12),
               0u);
}

// The list goes on after the destroy sequence: the later command still runs on the agent, and the
// node and context are only queued (nothing goes back to the heap before the upkeep).
QT_TEST(ObjectStateCommands, DestroyMeQueuesAndTheListGoesOn) {
  Scene s = Make();
  InstanceContext* c = s.agent->prototype.base.owner;
  s.agent->prototype.flags = 1u << 8;
  const u32 items = qt::HeapItemsInUse();
  const u32 list[] = {85, 79};  // mode 0, then keep nothing
  qt::RunFactoryCommandList(s.runner, list, 2);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
  QT_EXPECT_NE(c->flags & kContextDormant, 0u);
  QT_EXPECT_EQ(s.agent->prototype.flags & (1u << 8), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(s.agent->prototype.base.owner, c);

  Scene t = Make();
  Run(t, 85, {{12, 3}});  // mode 3: nothing
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
  QT_EXPECT_EQ(t.agent->prototype.base.owner->flags & kContextDormant, 0u);
  const u32 mode = Parse(&Cmd85_DestroyMe_ParseTokens,
                         {{kKey, kWord, 0, 109}, {kKey, kWord, 0, 95}}, 12);
  QT_EXPECT_EQ(mode, 2u | 1u << 3);
}

QT_TEST(ObjectStateCommands, StoreCurrentSpace) {
  Scene s = Make();
  qt::SetPlacePosition(s.agent->prototype.base.owner, 1.0f, 2.0f, 3.0f);
  Run(s, 27, {{12, 0xFFFF}});  // its own place
  QT_ASSERT_NE(s.agent->saved_place, nullptr);
  QT_EXPECT_EQ(s.agent->saved_place->matrix.m[13], 2.0f);  // brought up to date first
  ObjectPlace* saved = s.agent->saved_place;

  InstanceNodeType0* other = qt::NewBehaviourAgent();
  qt::SetPlacePosition(other->prototype.base.owner, 7.0f, 0.0f, 0.0f);
  Run(s, 27, {{12, 0xFB00}});  // no focus object
  QT_EXPECT_EQ(saved->position.x, 1.0f);
  SetFocusObject(s.agent, other->prototype.base.owner);
  Run(s, 27, {{12, 0xFB00}});
  QT_EXPECT_EQ(s.agent->saved_place, saved);  // the record is reused
  QT_EXPECT_EQ(saved->position.x, 7.0f);
  Run(s, 27, {{12, 0xF0FF}});  // another code
  QT_EXPECT_EQ(saved->position.x, 7.0f);
  Run(s, 27, {{12, 0xFF02}});  // no behaviour
  QT_EXPECT_EQ(saved->position.x, 7.0f);
  const u32 parsed = Parse(&Cmd27_StoreCurrentSpace_ParseTokens,
                           {{6, 0, 0, 0x102}, {kKey, kWord, 0, 28}}, 12);
  QT_EXPECT_EQ(parsed & 0xFFFFu, 0xFB02u);
}
