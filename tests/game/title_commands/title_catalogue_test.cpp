// The title command frame: every title id against the script factory's rows (class table, size,
// GetSize, Dtor; the shared classes, the engine classes some title ids build, the ids that build
// nothing), the forwarders' Execute, the per-token ParseTokens, a list destroyed last command
// first, a payload-less command read from a script item, and UnusedOffsetCommand's parser.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/title_command_frame.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"
#include "game/testkit/script/token_kit.h"
#include "tests/fixtures/script_item_writer.h"

namespace {

// A row's `size` is in bytes, and 0 marks an id that must build nothing. `name` is the stem that
// `MappedTable` completes with "Methods" to find the class table.
struct TitleRow {
  u32 id, size;
  const char* name;
};
constexpr TitleRow kTitleRows[] = {
#include "tests/game/title_commands/title_command_catalogue.inc"
};

// `slot` is a byte offset added to the table's guest address, not an entry number. The word read
// there is a port index, so the tests compare it with `PortIndex` and `RetailPortIndex` results.
u32 SlotFunction(u32 table, u32 slot) { return GuestPointer<ClassEntry>(table + slot)->function; }
// Writes into the class table itself, so the change reaches every command of that class, including
// those already built and those built by ids that share the table.
void SetSlotFunction(u32 table, u32 slot, u32 function) {
  GuestPointer<ClassEntry>(table + slot)->function = function;
}

// The guest map's 64-byte command class table named `<name>Methods`, 0 when there is none.
u32 MappedTable(const char* name) {
  const u32 n = static_cast<u32>(strlen(name));
  for (const qr::guest::Entry& e : qr::guest::kMap) {
    // The two compares together ask for exactly stem plus "Methods" without building a string. The
    // rest at `e.name + n` is looked at only after the first n characters matched, so it can't
    // start past the end of a shorter name.
    if (e.size == 64 && strncmp(e.name, name, n) == 0 && strcmp(e.name + n, "Methods") == 0)
      return e.address;
  }
  return 0;
}

// Builds without a stream, so the command holds no payload. The factory's guest address 0 comes
// out as null, which the catalogue test expects for ids that build nothing.
ScriptCommand* Build(u32 id) {
  return GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
}

// What the recording operations saw.
u32 g_calls = 0;
// Used as a ring of eight words, so further calls overwrite the oldest instead of running past the
// array. The tests reset `g_calls` but not these words, so a word means something only once the
// call count is checked.
u32 g_seen[8];
void RecordExecuteOn(ScriptCommand* command, GameNode* node) {
  g_seen[g_calls % 8] = GuestAddress(command) ^ GuestAddress(node);
  ++g_calls;
}
void RecordToken(ScriptCommand*, const ScriptToken* token) { g_seen[g_calls++ % 8] = token->value; }
// Notes the address on entry, before the base destroys the command and goes on to its successors,
// so `g_seen` shows the order in which the destructors were entered.
void RecordDtor(ScriptCommand* command, u32 flags) {
  g_seen[g_calls++ % 8] = GuestAddress(command);
  DestroyScriptCommandBase(command, flags);
}

}  // namespace

QT_TEST(TitleCommandCatalogue, EveryTitleIdAgainstTheFactory) {
  // Taken before anything is built: each command made in the loop is destroyed again, so the count
  // must come back to this value. A command that fails its checks skips the destructor and shows
  // up there too.
  const u32 items = qt::HeapItemsInUse();
  for (const TitleRow& row : kTitleRows) {
    ScriptCommand* c = Build(row.id);
    if (row.size == 0) {
      if (c != nullptr || ScriptCommandSize(row.id) != 0) QT_FAIL("an id that builds nothing");
      continue;
    }
    const u32 table = MappedTable(row.name);
    // The null and zero tests come first because the later ones read through the command and its
    // table. The size must agree in three places: the row, the factory's `ScriptCommandSize` and
    // the class's own GetSize.
    if (c == nullptr || table == 0 || c->table != table || ScriptCommandSize(row.id) != row.size ||
        CallClassTableAt(c, ScriptCommand::kTableWord, kCommandGetSizeSlot) != row.size ||
        SlotFunction(table, kCommandDestroySlot) == 0 ||
        SlotFunction(table, kCommandExecuteSlot) == 0 || c->header != kCommandMade) {
      QT_FAIL(row.name);
      continue;
    }
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  u32 known = 0;
  // The range holds 151 ids with both ends included, so a count of 149 means that exactly two of
  // them have no size.
  for (u32 id = 512; id <= 662; ++id) known += ScriptCommandSize(id) != 0 ? 1 : 0;
  QT_EXPECT_EQ(known, 149u);
}

// The lives class is the engine's pattern under its retail addresses; the shared classes share
// one table; the title ids of engine classes build those.
QT_TEST(TitleCommandCatalogue, SharedClasses) {
  const u32 lives = qr::guest::kCmd92_AddLivesMethods;
  QT_EXPECT_EQ(lives, 0x2EFC08u);
  QT_EXPECT_EQ(SlotFunction(lives, kCommandDestroySlot), qt::RetailPortIndex(0x11C910));
  QT_EXPECT_EQ(SlotFunction(lives, kCommandGetSizeSlot), qt::RetailPortIndex(0x11C930));
  // Without this, an address with no port and an empty table entry could both be 0 and pass the
  // two comparisons above.
  QT_EXPECT_TRUE(qt::RetailPortIndex(0x11C910) != 0 && qt::RetailPortIndex(0x11C930) != 0);
  // Each pair is an id and the id whose class it must share: 531, for example, must get the same
  // table and size as 63.
  const u32 same[][2] = {{93, 92},  {585, 92}, {546, 514}, {642, 641}, {643, 641}, {644, 641},
                         {653, 641}, {531, 63}, {541, 1},   {542, 2},   {543, 9},   {544, 10},
                         {545, 11},  {564, 557}, {565, 557}, {593, 592}};
  for (const auto& pair : same) {
    ScriptCommand* a = Build(pair[0]);
    ScriptCommand* b = Build(pair[1]);
    QT_EXPECT_EQ(a->table, b->table);
    QT_EXPECT_EQ(ScriptCommandSize(pair[0]), ScriptCommandSize(pair[1]));
  }
  QT_EXPECT_EQ(ScriptCommandSize(641), 36u);
}

// The forwarding classes' Execute calls entry 4 of the command's own table with the agent node.
QT_TEST(TitleCommandFrame, ForwardersRunEntryFourWithTheAgentNode) {
  const u32 ids[] = {513, 514, 520, 535, 537, 538, 539, 540, 548, 630, 636, 546};
  auto* runner = static_cast<BehaviourRunner*>(MemoryAllocate(sizeof(BehaviourRunner)));
  // Not a real node: the recorder takes the address without reading through it, and the forwarder
  // has only to pass it on.
  runner->agent = GuestPointer<GameNode>(0x4000u);
  for (u32 id : ids) {
    ScriptCommand* c = Build(id);
    QT_ASSERT_TRUE(c != nullptr);
    QT_EXPECT_EQ(SlotFunction(c->table, kCommandExecuteSlot),
                 qt::PortIndex(&ExecuteForwardsToExecuteOn));
    // The entry is put back at the end of each round, since the table belongs to the class and
    // later commands would otherwise run the recorder instead of their own operation.
    const u32 kept = SlotFunction(c->table, kCommandExecuteOnSlot);
    SetSlotFunction(c->table, kCommandExecuteOnSlot, qt::PortIndex(&RecordExecuteOn));
    g_calls = 0;
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner, nullptr);
    QT_EXPECT_EQ(g_calls, 1u);
    QT_EXPECT_EQ(g_seen[0], GuestAddress(c) ^ 0x4000u);
    SetSlotFunction(c->table, kCommandExecuteOnSlot, kept);
  }
}

// 514 (and 546 through it), 523 and 526 parse token by token: entry 7 once per token, in order;
// 0 tokens call nothing. 563 has no per-token parse.
QT_TEST(TitleCommandFrame, PerTokenParse) {
  // The last field is the value `RecordToken` stores. Three different values make a skipped,
  // repeated or reordered token visible.
  const ScriptToken tokens[3] = {{5, 0, 0, 11}, {6, 0, 0, 22}, {7, 0, 0, 33}};
  TokenListRef* three = qt::NewTokenList(tokens, 3);
  TokenListRef* none = qt::NewTokenList(tokens, 0);
  const u32 ids[] = {514, 546, 523, 526};
  for (u32 id : ids) {
    ScriptCommand* c = Build(id);
    QT_EXPECT_EQ(SlotFunction(c->table, kCommandParseTokensSlot),
                 qt::PortIndex(&ParseTokensByToken));
    SetSlotFunction(c->table, kCommandParseTokenSlot, qt::PortIndex(&RecordToken));
    g_calls = 0;
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandParseTokensSlot, three);
    QT_EXPECT_EQ(g_calls, 3u);
    QT_EXPECT_TRUE(g_seen[0] == 11 && g_seen[1] == 22 && g_seen[2] == 33);
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandParseTokensSlot, none);
    // The counter was not reset after the first list, so a total still at 3 shows that the empty
    // list added no call.
    QT_EXPECT_EQ(g_calls, 3u);
  }
  QT_EXPECT_NE(SlotFunction(Build(563)->table, kCommandParseTokensSlot),
               qt::PortIndex(&ParseTokensByToken));
}

// The first command's Dtor destroys the chain, each command after its successor.
QT_TEST(TitleCommandFrame, ListOfThreeFreesLastFirst) {
  ScriptCommand* list[3];
  for (u32 i = 0; i < 3; ++i) {
    list[i] = Build(517);
    if (i > 0) list[i - 1]->next = GuestAddress(list[i]);
  }
  const u32 table = list[0]->table;
  SetSlotFunction(table, kCommandDestroySlot, qt::PortIndex(&RecordDtor));
  // Counted after the three commands exist, so freeing the whole chain must lower it by exactly 3.
  const u32 items = qt::HeapItemsInUse();
  g_calls = 0;
  CallClassTableAt(list[0], ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  QT_EXPECT_EQ(g_calls, 3u);
  QT_EXPECT_EQ(g_seen[0], GuestAddress(list[0]));
  // The head is entered first but frees itself last. Its successors are destroyed from the tail,
  // giving the entry order 0, 2, 1, where plain recursion along `next` would give 0, 1, 2.
  QT_EXPECT_EQ(g_seen[1], GuestAddress(list[2]));
  QT_EXPECT_EQ(g_seen[2], GuestAddress(list[1]));
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3);
}

// A 12-byte command reads no payload: the next command's header follows its own.
QT_TEST(TitleCommandFrame, TwelveByteCommandReadsNoPayload) {
  using Writer = qr::fixtures::ScriptItemWriter;
  qt::RegisterScriptFactories();
  const u8 payload[8] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  Writer w;
  // The flag in the first header announces a second command. If 519 took any payload, it would
  // swallow the header of 518, and the table, payload and read-amount checks below would fail.
  w.Command(Writer::kCommandFollows | 519).Command(518, payload, 8);
  auto* reader = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  Stream* stream = AsStream(CreateBinReader(reader, w.data(), w.size(), 0, 1));
  auto* first = GuestPointer<ScriptCommand>(ReadScriptCommand(stream));
  QT_ASSERT_TRUE(first != nullptr && first->next != 0);
  QT_EXPECT_EQ(first->table, qr::guest::kCmd519_TriggerBalancedCrateFallingMethods);
  auto* second = GuestPointer<ScriptCommand>(first->next);
  QT_EXPECT_EQ(second->table, qr::guest::kCmd518_SetCrateMethods);
  // The payload lands straight after the 12 bytes that every command starts with.
  QT_EXPECT_EQ(memcmp(reinterpret_cast<u8*>(second) + 12, payload, 8), 0);
  QT_EXPECT_EQ(StreamGetReadAmount(stream), w.size());
}

QT_TEST(TitleCommandFrame, UnusedOffsetCommand) {
  QT_EXPECT_EQ(qt::RetailPortIndex(0x11D7A8), qt::PortIndex(&UnusedOffsetCommand_Dtor));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x11D7C8), qt::PortIndex(&UnusedOffsetCommand_GetSize));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x11F650), qt::PortIndex(&UnusedOffsetCommand_Execute));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x10D740), qt::PortIndex(&UnusedOffsetCommand_ParseTokens));
  QT_EXPECT_EQ(UnusedOffsetCommand_GetSize(nullptr), 48u);
  struct Case {
    const char* label;
    ScriptToken token;
    u32 offset, value;  // the word at `offset` after the token
  };
  // Offsets and marks are float bits: key 1 with 0.5 must store 1.0 at +28. The word at +44 is
  // packed: 0x1AB under tag 6 keeps its low byte, shifted by 4 to 0xAB0, while tag 7 shifts by 12
  // and also sets bit 22 for 222.
  const Case cases[] = {
      {"x offset and its mark", {0, 0, 0, 0x40000000u}, 16, 0x40000000u},
      {"the mark's 1.0", {1, 0, 0, 0x3F000000u}, 28, 0x3F800000u},
      {"tag 56", {56, 0, 0, 0x41200000u}, 36, 0x41200000u},
      {"tag 6 byte", {6, 0, 0, 0x1AB}, 44, 0xAB0u},
      {"tag 7 byte below 222", {7, 0, 0, 0xDD}, 44, 0xDD000u},
      {"tag 7 byte 222", {7, 0, 0, 0xDE}, 44, 0xDE000u | (1u << 22)},
      {"keyword 3", {0xFFFF, 4, 0, 3}, 44, 1u},
      {"keyword 4", {0xFFFF, 4, 0, 4}, 44, 2u},
      {"keyword 27", {0xFFFF, 4, 0, 27}, 44, 1u << 23},
      {"an offset of -0 marks nothing", {2, 0, 0, 0x80000000u}, 44, 0u},
  };
  for (const Case& c : cases) {
    auto* command = static_cast<ScriptCommand*>(MemoryAllocate(48));
    // Zeroed so that each word compared below holds just what the single token wrote.
    memset(command, 0, 48);
    UnusedOffsetCommand_ParseTokens(command, qt::NewTokenList(&c.token, 1));
    if (*GuestPointer<u32>(GuestAddress(command) + c.offset) != c.value) QT_FAIL(c.label);
    // Masking off the sign bit makes 0 and -0 alike. Bit 21 of the word at +44 is checked in every
    // case, so it must be set for a nonzero offset under keys 0 to 2 and stay clear for the other
    // tokens.
    const bool marked = c.token.key <= 2 && (c.token.value & 0x7FFFFFFFu) != 0;
    if (((*GuestPointer<u32>(GuestAddress(command) + 44) & (1u << 21)) != 0) != marked)
      QT_FAIL(c.label);
  }
}
