// The title's no-op commands: their Execute does nothing (a no-op between two commands of a list
// leaves the list running as without it), NoOp568's payload is read whole from a script item, and
// their token parsers fill the listed fields and skip the rest.
#include "game/title/commands/noop_commands.h"

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/script/behaviour_runner.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/script/state_choice.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"
#include "tests/fixtures/script_item_writer.h"

namespace {

using Writer = qr::fixtures::ScriptItemWriter;

u32 SlotFunction(u32 table, u32 slot) { return GuestPointer<ClassEntry>(table + slot)->function; }

ScriptCommand* ReadList(Writer& w, Stream** stream) {
  auto* reader = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  *stream = AsStream(CreateBinReader(reader, w.data(), w.size(), 0, 1));
  return GuestPointer<ScriptCommand>(ReadScriptCommand(*stream));
}

u32 Word(ScriptCommand* c, u32 offset) { return *GuestPointer<u32>(GuestAddress(c) + offset); }
u16 Half(ScriptCommand* c, u32 offset) { return *GuestPointer<u16>(GuestAddress(c) + offset); }

ScriptCommand* Zeroed(u32 id) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  return c;
}

}  // namespace

QT_TEST(TitleNoOpCommands, ExecuteDoesNothing) {
  const u32 ids[] = {530, 532, 536, 550, 568, 584, 586, 609, 610};
  for (u32 id : ids) {
    ScriptCommand* c = Zeroed(id);
    QT_EXPECT_EQ(SlotFunction(c->table, kCommandExecuteSlot),
                 qt::PortIndex(&TitleCommandDoesNothing));
  }
  QT_EXPECT_EQ(SlotFunction(Zeroed(538)->table, kCommandExecuteOnSlot),
               qt::PortIndex(&Cmd538_DUMMY_538_ExecuteOn));
}

// Kit command 1, a NoOp568 with its 32 payload bytes, NoOp538, kit command 2: the reader takes
// every byte, and running the list runs the kit commands alone, the agent's runner unchanged.
QT_TEST(TitleNoOpCommands, ANoOpBetweenTwoCommandsChangesNothing) {
  qt::RegisterBehaviourKit();
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  BehaviourRunner* runner = qt::AgentRunner(agent, 0);
  u8 payload[32];
  for (u32 i = 0; i < 32; ++i) payload[i] = static_cast<u8>(0xA0 + i);
  const u32 one = 1, two = 2;
  Writer w;
  w.Command(Writer::kCommandFollows | qt::kKitCommand, &one, 4);
  w.Command(Writer::kCommandFollows | 568, payload, 32);
  w.Command(Writer::kCommandFollows | 538);
  w.Command(qt::kKitCommand, &two, 4);
  Stream* stream = nullptr;
  ScriptCommand* list = ReadList(w, &stream);
  QT_EXPECT_EQ(StreamGetReadAmount(stream), w.size());
  auto* noop = GuestPointer<ScriptCommand>(list->next);
  QT_EXPECT_EQ(memcmp(reinterpret_cast<u8*>(noop) + 12, payload, 32), 0);
  auto* body = static_cast<StateBody*>(MemoryAllocate(sizeof(StateBody)));
  memset(body, 0, sizeof(StateBody));
  body->commands = GuestAddress(list);
  u8 before[sizeof(BehaviourRunner)];
  memcpy(before, runner, sizeof(BehaviourRunner));
  ExecutionState level{};  // the level the body runs at (the pass notes its time there)
  QT_EXPECT_TRUE(RunBodyCommandsAndJump(body, qt::KitClock(agent), runner, &level) == nullptr);
  QT_EXPECT_EQ(qt::KitTagsRun(), 12u);
  QT_EXPECT_EQ(memcmp(before, runner, sizeof(BehaviourRunner)), 0);
  QT_EXPECT_EQ(memcmp(reinterpret_cast<u8*>(noop) + 12, payload, 32), 0);
}

QT_TEST(TitleNoOpCommands, TokenParsers) {
  const ScriptToken ray[] = {{529, 0, 0, 1}, {530, 0, 0, 2}, {531, 0, 0, 3},
                             {532, 0, 0, 4}, {87, 0, 0, 5},  {88, 0, 0, 9}};
  ScriptCommand* c = Zeroed(530);
  Cmd530_DUMMY_SetRayTests_ParseTokens(c, qt::NewTokenList(ray, 6));
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(Word(c, 12 + 4 * i), i + 1);
  const ScriptToken many[] = {{57, 0, 0, 1},      {162, 0, 0, 2},     {163, 0, 0, 3},
                              {28, 0, 0, 4},      {122, 0, 0, 5},     {561, 0, 0, 0x10006},
                              {562, 0, 0, 7},     {563, 0, 0, 8},     {565, 0, 0, 9},
                              {564, 0, 0, 10}};
  c = Zeroed(568);
  Cmd568_DUMMY_568_ParseTokens(c, qt::NewTokenList(many, 10));
  for (u32 i = 0; i < 5; ++i) QT_EXPECT_EQ(Word(c, 12 + 4 * i), i + 1);
  QT_EXPECT_EQ(Half(c, 32), 6u);  // the low 16 bits
  QT_EXPECT_EQ(Half(c, 34), 7u);
  QT_EXPECT_EQ(Half(c, 36), 8u);
  QT_EXPECT_EQ(Half(c, 38), 9u);
  QT_EXPECT_EQ(Half(c, 40), 10u);
  QT_EXPECT_EQ(Half(c, 42), 0u);
  const ScriptToken grass[] = {{233, 0, 0, 0x12345678u}};
  c = Zeroed(586);
  Cmd586_DUMMY_586_ParseTokens(c, qt::NewTokenList(grass, 1));
  QT_EXPECT_EQ(Word(c, 12), 0x5678u);
  // An empty list leaves the payload as it was.
  Cmd586_DUMMY_586_ParseTokens(c, qt::NewTokenList(grass, 0));
  QT_EXPECT_EQ(Word(c, 12), 0x5678u);
  // 532's tagged value: the one reader of tagged-value tokens fills it as it does everywhere.
  const ScriptToken value[] = {{57, 0, 0, 0x40400000u}};
  c = Zeroed(532);
  ScriptCommand* same = Zeroed(532);
  Cmd532_DUMMY_NowGoForwardCollidable_ParseTokens(c, qt::NewTokenList(value, 1));
  ParseTaggedValueTokens(qt::NewTokenList(value, 1),
                         GuestPointer<TaggedValue>(GuestAddress(same) + 12));
  QT_EXPECT_EQ(Word(c, 12), Word(same, 12));
  QT_EXPECT_NE(Word(c, 12), 0u);
}
