// The counter commands on a kit agent: global counters (the last one, and numbers past the table
// ignored), byte counters of the agent, of a designated instance and of linked objects (all, or by
// object id), the low byte stored without saturation, additions clamped, random values, numbers
// that reach the Agent record's class table ignored; and their token parsers.
#include "game/script/commands/counter_commands.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/chunk_table.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u32 kByte = 1u << 24;
constexpr u32 kBit25 = 1u << 25;
constexpr u32 kBit26 = 1u << 26;
constexpr u32 kAgentItself = 0xFFu << 16;

struct Counters {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  ChunkTable* table;
  u8* bytes;  // the agent's byte counters (+24 of its Agent record)
  InstanceNodeType0* linked[3];
};

Counters Make() {
  Counters c{};
  c.agent = qt::NewBehaviourAgent();
  c.runner = qt::AgentRunner(c.agent, 0);
  c.bytes = qt::KitAgentRecord(c.agent) + 24;
  c.table = static_cast<ChunkTable*>(MemoryAllocate(sizeof(ChunkTable)));
  memset(c.table, 0, sizeof(ChunkTable));
  qr::guest::ChunkManager() = GuestAddress(c.table);
  const u16 ids[3] = {7, 8, 7};
  qt::LinkKitAgents(c.agent, ids, 3, c.linked);
  return c;
}

u8* BytesOf(InstanceNodeType0* agent) {
  return GuestPointer<u8>(agent->prototype.linked_record) + 24;
}

void Run(Counters& c, u32 id, u32 word, s32 value, u16 filter = 0xFFFF) {
  auto* command = GuestPointer<u32>(BuildScriptCommand(nullptr, id, kBuildCommand));
  command[3] = word;
  InitTaggedInt(&command[4], value);
  if (id == 69) *reinterpret_cast<u16*>(&command[5]) = filter;
  TimeClock clock{};
  ExecutionState state{};
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, &clock, c.runner,
                   &state);
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
}

}  // namespace

QT_TEST(CounterCommands, GlobalCounters) {
  Counters c = Make();
  Run(c, 68, 999, 41);
  Run(c, 69, 999, 1);
  QT_EXPECT_EQ(GameCounter(c.table, 999), 42);
  SetGameCounter(c.table, 5, 0x7FFFFFFF);
  Run(c, 69, 5, 1);  // adding wraps
  QT_EXPECT_EQ(GameCounter(c.table, 5), static_cast<s32>(0x80000000u));
  const ChunkTable before = *c.table;
  Run(c, 68, 1000, 3);
  Run(c, 69, 0xFFFF, 3);
  QT_EXPECT_EQ(memcmp(&before, c.table, sizeof(ChunkTable)), 0);
}

QT_TEST(CounterCommands, ByteCounters) {
  Counters c = Make();
  Run(c, 68, kByte | kAgentItself | 2, 300);  // the low byte: 300 stores 44
  QT_EXPECT_EQ(c.bytes[2], 44u);
  c.bytes[3] = 3;
  Run(c, 69, kByte | kAgentItself | 3, -5);  // clamped at 0
  QT_EXPECT_EQ(c.bytes[3], 0u);
  Run(c, 69, kByte | kAgentItself | 3, 1000);  // and at 255
  QT_EXPECT_EQ(c.bytes[3], 255u);
  Run(c, 68, kByte | kAgentItself | kBit25 | 4, 1);  // a random number below 1: 0
  QT_EXPECT_EQ(c.bytes[4], 0u);
  c.bytes[4] = 9;
  Run(c, 68, kByte | kAgentItself | kBit25 | 4, 0);
  QT_EXPECT_EQ(c.bytes[4], 0u);
  // Counter 40 would reach the record's class-table word: ignored.
  const u32 table_word = *reinterpret_cast<u32*>(c.bytes + 40);
  Run(c, 68, kByte | kAgentItself | 40, 0x55);
  Run(c, 69, kByte | kAgentItself | 41, 0x55);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(c.bytes + 40), table_word);
  // A designated instance; a designator that names nothing uses the agent's own bytes.
  qt::SetReturn("AgentDesignatedInstance", GuestAddress(c.linked[1]->prototype.base.owner));
  Run(c, 68, kByte | (248u << 16) | 6, 17);
  QT_EXPECT_EQ(BytesOf(c.linked[1])[6], 17u);
  QT_EXPECT_EQ(c.bytes[6], 0u);
  qt::SetReturn("AgentDesignatedInstance", 0);
  Run(c, 69, kByte | (248u << 16) | 6, 5);
  QT_EXPECT_EQ(c.bytes[6], 5u);
}

QT_TEST(CounterCommands, LinkedObjects) {
  Counters c = Make();
  Run(c, 68, kByte | kAgentItself | kBit26 | 1, 20);  // every linked object
  for (InstanceNodeType0* n : c.linked) QT_EXPECT_EQ(BytesOf(n)[1], 20u);
  QT_EXPECT_EQ(c.bytes[1], 0u);
  Run(c, 69, kByte | kAgentItself | kBit25 | 1, 5, 7);  // only object id 7
  QT_EXPECT_EQ(BytesOf(c.linked[0])[1], 25u);
  QT_EXPECT_EQ(BytesOf(c.linked[1])[1], 20u);
  QT_EXPECT_EQ(BytesOf(c.linked[2])[1], 25u);
  Run(c, 69, kByte | kAgentItself | kBit25 | 1, -30);  // no filter: all, clamped
  for (InstanceNodeType0* n : c.linked) QT_EXPECT_EQ(BytesOf(n)[1], 0u);
}

QT_TEST(CounterCommands, TokenParsers) {
  using Parse = void (*)(ScriptCommand*, TokenListRef*);
  struct Case {
    const char* label;
    Parse parse;
    ScriptToken tokens[3];
    u32 count;
    u32 word, value;  // +12 and +16 after parsing
    u16 filter;
  };
  constexpr u16 kKey = kTokenDesignatorKey;
  const Case cases[] = {
      {"68 global counter and value",
       &Cmd68_SetCounter_ParseTokens,
       {{110, 0, 0, 0x10009}, {195, 0, 0, 6}},
       2,
       0x00FF0009u,
       6u << 3,
       0},
      {"68 byte counter, every linked, random",
       &Cmd68_SetCounter_ParseTokens,
       {{246, 0, 0, 3}, {kKey, 4, 0, 230}, {271, 0, 0, 10}},
       3,
       0x07FF0003u,
       10u << 3,
       0},
      {"68 a kind-1 value token and a designator",
       &Cmd68_SetCounter_ParseTokens,
       {{kKey, 1, 0, 4}, {6, 0, 0, 248}},
       2,
       0x00F80000u,
       4u << 3,
       0},
      {"69 byte counter, every linked, filter",
       &Cmd69_ModifyCounter_ParseTokens,
       {{178, 0, 0, 2}, {kKey, 4, 0, 230}, {16, 0, 0, 7}},
       3,
       0x03FF0002u,
       0,
       7},
      {"69 a property value",
       &Cmd69_ModifyCounter_ParseTokens,
       {{195, 10, 0, 5}},
       1,
       0x00FF0000u,
       (5u << 3) | 1u,
       0},
  };
  for (const Case& k : cases) {
    auto* command = static_cast<u32*>(MemoryAllocate(24));
    memset(command, 0, 24);
    command[3] = 0x00FF0000u;
    k.parse(reinterpret_cast<ScriptCommand*>(command), qt::NewTokenList(k.tokens, k.count));
    if (command[3] != k.word || command[4] != k.value || (command[5] & 0xFFFFu) != k.filter)
      QT_FAIL(k.label);
  }
}
