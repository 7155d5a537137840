// The script readers over items made by the script-item writer: states, start states, bodies and
// jumps (forwards, backwards, out of range), command lists and their payloads, conditions, control
// packets, header scripts with their link step, ids that build nothing, items cut short, and
// destruction returning every block.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/script_kit.h"
#include "tests/fixtures/script_item_writer.h"

namespace {

using Writer = qr::fixtures::ScriptItemWriter;
// The "follows" bits chain records of one kind: a set bit says that another one comes after this
// one, so the last record of a chain leaves it clear. kJump says that the body carries the index
// of a target state.
constexpr u32 kFollows = Writer::kStateFollows;
constexpr u32 kJump = Writer::kJump;
constexpr u32 kMore = Writer::kBodyFollows;

// The tests share this one buffer. Each call of Item() wipes it, so a second item in the same test
// overwrites the first, and checks against the old size must run before that.
Writer g_item;

Writer& Item() {
  g_item.Clear();
  return g_item;
}

BinaryReader* g_reader = nullptr;

// Allocated on first use and kept for later tests. A test that counts heap blocks has to call this
// before it takes its first count, or the reader itself would show up as a difference.
BinaryReader* Reader() {
  if (g_reader == nullptr) g_reader = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  return g_reader;
}

// Takes the writer's bytes and size as they are at this moment, so the item has to be complete
// before the call. The shared reader is set up again each time, which discards its earlier
// position.
Stream* Over(Writer& w) { return AsStream(CreateBinReader(Reader(), w.data(), w.size(), 0, 1)); }

// Sets the record up as empty, then fills it from the item. The caller owns the result and hands
// it to Destroy. The reader stays where the read ended, so tests can ask it afterwards how much
// was consumed.
MajorScript* ReadMain(Writer& w) {
  auto* script = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  ReadMainScript(script, Over(w));
  return script;
}

ScriptData* DataOf(MajorScript* s) { return GuestPointer<ScriptData>(s->data); }
// Follows `next` i times from the first state, so index 2 takes two steps. The walk stops at the 0
// that ends the chain, which keeps an index past the end from going through a zero link.
ScriptState* StateAt(MajorScript* s, u32 i) {
  u32 at = DataOf(s)->first;
  while (i-- > 0 && at != 0) at = GuestPointer<ScriptState>(at)->next;
  return GuestPointer<ScriptState>(at);
}
// The same walk over the bodies of one state; without an index it gives the first body.
StateBody* BodyOf(ScriptState* state, u32 i = 0) {
  u32 at = state->bodies;
  while (i-- > 0 && at != 0) at = GuestPointer<StateBody>(at)->next;
  return GuestPointer<StateBody>(at);
}
// Goes through the class table whose address sits at byte 24 of the object, so it serves main and
// header scripts alike. With argument 3 the call also gives back the object's own block, as the
// block counts in DestructionReturnsEveryBlock show; the pointer is dead afterwards.
void Destroy(void* script) { CallClassTableAt(script, 24, kScriptDestroySlot, 3u); }

}  // namespace

QT_TEST(ScriptRecords, EmptyRecordsAndGlobals) {
  auto* major = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  // The low 16 bits are the id, here 0xFFFF. While there is no ScriptData this is also what the
  // get-id slot answers.
  QT_EXPECT_EQ(major->base.info, 0x0032FFFFu);
  QT_EXPECT_EQ(major->base.item, -1);
  QT_EXPECT_EQ(major->base.table, qr::guest::kMajorScriptMethods);
  QT_EXPECT_EQ(CallClassTableAt(major, GenericScriptInfo::kTableWord, kScriptGetIdSlot),
               0xFFFFu);  // a placeholder
  auto* header = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  QT_EXPECT_EQ(header->base.table, qr::guest::kHeaderScriptMethods);
  QT_EXPECT_EQ(header->count, 0u);
  InitSomeUnkownGlobals();
  // Expected words in table order. The loop bound of 23 is the length of this array, so the two
  // have to change together.
  static const u32 globals[] = {2, 2, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 2};
  for (u32 i = 0; i < 23; ++i) QT_EXPECT_EQ(qr::guest::ScriptGlobalsTable()[i], globals[i]);
}

QT_TEST(ScriptRecords, StartStates) {
  struct Case {
    u32 states, start, expect;  // expect: index of the start state, 99 none
  };
  // With three states, start 2 names the last one. Start 7 names none, and so does start 1 with a
  // single state, because indices begin at 0.
  static const Case cases[] = {{1, 0, 0}, {1, 1, 99}, {3, 2, 2}, {3, 7, 99}};
  qt::RegisterScriptFactories();
  for (const Case& c : cases) {
    Writer& w = Item().MainScript(0x1235, "", c.start);
    // The upper 16 bits are set on purpose: the read must still end exactly at the item's size, so
    // they must not be taken for bodies or a packet. With three states the first two carry the
    // follows bit and the third ends the chain.
    for (u32 i = 0; i < c.states; ++i) w.State(0xFFFF0000u | (i + 1 < c.states ? kFollows : 0));
    MajorScript* s = ReadMain(w);
    QT_ASSERT_TRUE(s->data != 0);
    QT_EXPECT_EQ(DataOf(s)->id, 0x1235u);
    QT_EXPECT_EQ(DataOf(s)->name.length, 0);  // a name of length 0 reads no text
    QT_EXPECT_EQ(CallClassTableAt(s, GenericScriptInfo::kTableWord, kScriptGetIdSlot), 0x1235u);
    // The item gives the start as an index, but the loaded data holds the guest address of that
    // state, or 0 when the index matches no state.
    QT_EXPECT_EQ(DataOf(s)->start, c.expect == 99 ? 0u : GuestAddress(StateAt(s, c.expect)));
    // The cases go 1, 1, 3, 3, so this holds only if the counter begins again for each script
    // instead of adding up.
    QT_EXPECT_EQ(qr::guest::StateLoadCounter(), c.states);
    QT_EXPECT_TRUE(StateAt(s, c.states - 1) != nullptr && StateAt(s, c.states - 1)->next == 0);
    // Equal sizes prove both directions: no word of the item was left unread and nothing beyond it
    // was asked for.
    QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), w.size());
    Destroy(s);
  }
}

QT_TEST(ScriptRecords, BodiesAndJumps) {
  qt::RegisterScriptFactories();
  // A first script fills the jump table to index 3; the second has three states, so its jump to 3
  // must find nothing rather than the first script's state.
  Writer& first = Item().MainScript(1, "first", 0);
  for (u32 i = 0; i < 4; ++i) first.State(i < 3 ? kFollows : 0);
  // This script stays alive until the end of the test. Its states keep their addresses, so a
  // leftover table entry would show as a nonzero jump in the second script.
  MajorScript* old = ReadMain(first);
  QT_EXPECT_EQ(DataOf(old)->name.length, 5);
  // This is the same writer object as `first`, now cleared; the first item has already been read
  // by this point.
  Writer& w = Item().MainScript(3, "jumps", 0);
  // The state words come first and the bodies after them, in state order. The four bodies below
  // therefore belong to state 1 and the last one to state 2.
  w.State(kFollows | 0).State(kFollows | 3).State(1);  // state 0 has no bodies
  // State 1: forward to 2, backward to 0, no jump, out of range; the count (3) is not the length.
  w.Body(kJump | kMore, 2).Body(kJump | kMore, 0).Body(kMore).Body(kJump, 3);
  w.Body(kJump | 0x100, 2);  // state 2: to itself, with the re-enter bit
  MajorScript* s = ReadMain(w);
  QT_EXPECT_EQ(StateAt(s, 0)->bodies, 0u);
  ScriptState* one = StateAt(s, 1);
  QT_EXPECT_EQ(BodyOf(one, 0)->jump, GuestAddress(StateAt(s, 2)));
  QT_EXPECT_EQ(BodyOf(one, 1)->jump, GuestAddress(StateAt(s, 0)));
  QT_EXPECT_EQ(BodyOf(one, 2)->jump, 0u);
  QT_EXPECT_EQ(BodyOf(one, 3)->jump, 0u);
  // Four bodies were linked although the state word said 3. The chain ended at the body without
  // kMore.
  QT_EXPECT_EQ(BodyOf(one, 3)->next, 0u);
  QT_EXPECT_EQ(BodyOf(StateAt(s, 2))->jump, GuestAddress(StateAt(s, 2)));
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), w.size());
  Destroy(s);
  Destroy(old);
}

QT_TEST(ScriptRecords, CommandListsAndConditions) {
  qt::RegisterScriptFactories();
  // A command starts with 12 bytes of its own, so 78 has 20 - 12 = 8 payload bytes and 207 has
  // none. The payloads written below rely on these sizes.
  QT_ASSERT_EQ(ScriptCommandSize(78), 20u);
  QT_ASSERT_EQ(ScriptCommandSize(207), 12u);
  const u8 payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const u8 other[8] = {9, 9, 9, 9, 8, 8, 8, 8};
  Writer& w = Item().MainScript(5, "", 0).State(1);
  // The 1 in the body word asks for a command list but does not give its length: three commands
  // follow here. In the condition word 0x00030005 the id 5 is in the low half, bit 16 is the
  // sense, and the bits from 17 up hold 1.
  w.Body(Writer::kCondition | 1).Condition(0x00030005u, 1.5f, 2.5f, 3.5f);
  // Bits 25-31 on disc never reach the objects; 207 has no payload.
  w.Command(0xFE000000u | Writer::kCommandFollows | 78, payload, 8);
  w.Command(Writer::kCommandFollows | 207).Command(78, other, 8);
  MajorScript* s = ReadMain(w);
  StateBody* body = BodyOf(StateAt(s, 0));
  QT_ASSERT_TRUE(body != nullptr && body->condition != 0 && body->commands != 0);
  auto* condition = GuestPointer<ScriptCondition>(body->condition);
  QT_EXPECT_EQ(condition->header, 0x00030005u);
  QT_EXPECT_EQ(condition->header & 0xFFFFu, 5u);
  QT_EXPECT_EQ((condition->header >> 16) & 1u, 1u);  // sense
  QT_EXPECT_EQ(condition->header >> 17, 1u);        // parameter
  // The parameter is kept as a raw word, so it is compared with the bit pattern of 1.5f, while the
  // threshold and the weight are compared as floats.
  QT_EXPECT_BITS(condition->parameter, __builtin_bit_cast(u32, 1.5f));
  QT_EXPECT_EQ(condition->threshold, 2.5f);
  QT_EXPECT_EQ(condition->weight, 3.5f);
  auto* a = GuestPointer<ScriptCommand>(body->commands);
  auto* b = GuestPointer<ScriptCommand>(a->next);
  auto* c = GuestPointer<ScriptCommand>(b->next);
  // The loaded header does not hold the command id: its low 24 bits are all ones for 78 and 207
  // alike. Bit 24 tells whether another command follows, so it is set in the first two and clear
  // in the third.
  QT_EXPECT_EQ(a->header, 0x01FFFFFFu);
  QT_EXPECT_EQ(b->header, 0x01FFFFFFu);
  QT_EXPECT_EQ(c->header, 0x00FFFFFFu);
  QT_EXPECT_EQ(c->next, 0u);
  // The payload begins right after the 12 bytes of the command's own. The two payloads differ in
  // every byte, so a mix-up between the first and third command would be seen.
  const u8* pa = reinterpret_cast<const u8*>(a) + 12;
  const u8* pc = reinterpret_cast<const u8*>(c) + 12;
  for (u32 i = 0; i < 8; ++i) {
    QT_EXPECT_EQ(pa[i], payload[i]);
    QT_EXPECT_EQ(pc[i], other[i]);
  }
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), w.size());
  Destroy(s);
}

QT_TEST(ScriptRecords, ControlPackets) {
  qt::RegisterScriptFactories();
  const u8 block[11] = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0x81, 255};
  Writer& w = Item().MainScript(7, "", 1);
  // A packet is written directly after its own state and before the next state word. This one has
  // no slots and no values: the packet object is still made, but it has no block.
  w.State(Writer::kPacketFollows | kFollows).Packet(0, 0, 0x55, nullptr);
  w.State(Writer::kPacketFollows).Packet(3, 2, 0x66, block);
  MajorScript* s = ReadMain(w);
  auto* empty = GuestPointer<ControlPacket>(StateAt(s, 0)->packet);
  QT_ASSERT_TRUE(empty != nullptr);
  QT_EXPECT_EQ(empty->mode, 0x55u);
  QT_EXPECT_EQ(empty->block, 0u);
  auto* full = GuestPointer<ControlPacket>(StateAt(s, 1)->packet);
  QT_ASSERT_TRUE(full != nullptr && full->block != 0);
  QT_EXPECT_EQ(full->slots, 3u);
  QT_EXPECT_EQ(full->values, 2u);
  QT_EXPECT_EQ(full->mode, 0x66u);
  for (u32 i = 0; i < 11; ++i) QT_EXPECT_EQ(GuestPointer<u8>(full->block)[i], block[i]);
  QT_EXPECT_EQ(DataOf(s)->start, GuestAddress(StateAt(s, 1)));
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), w.size());
  // Reading into a packet that has a block frees the old one first.
  const u32 blocks = qt::HeapItemsInUse();
  ReadScriptControlPacket(full, Over(Item().Packet(0, 0, 1, nullptr)));
  QT_EXPECT_EQ(full->block, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), blocks - 1);
  Destroy(s);
}

QT_TEST(ScriptRecords, HeaderScriptsAndTheLinkStep) {
  qt::RegisterScriptFactories();
  // The script table: a resource table of capacity 0x20 holding main script 0x11, a header
  // script at 4 and a placeholder main script (no ScriptData) at 5; 7 is empty.
  MajorScript* main = ReadMain(Item().MainScript(0x0011, "", 0).State(0));
  u32 records[0x20] = {};
  // The first word carries the capacity 0x20 next to bit 15, and the second is the address of the
  // records. Both arrays are locals, so linking has to happen within this test.
  u32 table[6] = {0x8000u | 0x20, GuestAddress(records), 0, 0, 0, 0};
  auto* other = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  auto* placeholder = InitMajorScript(static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript))));
  records[0x11] = GuestAddress(main);
  records[4] = GuestAddress(other);
  records[5] = GuestAddress(placeholder);

  auto* none = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  // With a count of 0 the extra word 0xABCD must stay unread, which is why the read amount below
  // is 8 and not 12.
  ReadHeaderScript(none, Over(Item().HeaderScript(0x01320004u, 0).Word(0xABCD)));
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), 8u);  // only two words
  QT_EXPECT_EQ(none->base.info, 0x00320004u);                 // bit 24 cleared
  QT_EXPECT_EQ(none->count, 0u);

  struct Case {
    s32 reference;
    u32 expect;
  };
  // A reference is the table index plus one, and 0 means none. So 0x12 finds record 0x11 and
  // becomes the address of its ScriptData. 5 finds the header script, 6 the placeholder and 8 the
  // empty record, all giving 0. 0x10000 and 0x7FFF lie past the capacity of 0x20.
  const Case cases[] = {
      {0, 0}, {0x12, main->data}, {5, 0}, {6, 0}, {8, 0}, {0x10000, 0}, {0x7FFF, 0},
  };
  auto* header = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  Writer& w = Item().HeaderScript(0x00320006u, 7);
  for (const Case& c : cases) w.Entry(c.reference, 0x1234u);
  ReadHeaderScript(header, Over(w));
  QT_ASSERT_EQ(header->count, 7u);
  QT_EXPECT_EQ(GuestPointer<AssignerConvention>(GuestPointer<StarterAssigner>(header->entries[1])->convention)->word,
               0x1234u);
  CallClassTableAt(header, 24, kScriptLinkSlot, GuestAddress(table));
  QT_EXPECT_EQ(header->base.info & kScriptResolved, kScriptResolved);
  for (u32 i = 0; i < 7; ++i) {
    // Linking overwrites the reference in place: the field held an index plus one before, and
    // holds a guest address or 0 now.
    QT_EXPECT_EQ(static_cast<u32>(GuestPointer<StarterAssigner>(header->entries[i])->reference), cases[i].expect);
  }
  // A resolved script is linked once only.
  GuestPointer<StarterAssigner>(header->entries[1])->reference = 0x12;
  LoadMajorScriptData(header, GuestAddress(table));
  QT_EXPECT_EQ(GuestPointer<StarterAssigner>(header->entries[1])->reference, 0x12);

  // Nine entries: all nine are read, seven are kept.
  auto* nine = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  Writer& n = Item().HeaderScript(2, 9);
  for (u32 i = 0; i < 9; ++i) n.Entry(static_cast<s32>(i + 1), i);
  ReadHeaderScript(nine, Over(n));
  QT_EXPECT_EQ(nine->count, 7u);
  // The size covers all nine entries, so the two that are not kept must still be consumed;
  // otherwise the reader would stop short.
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(g_reader)), n.size());
  QT_EXPECT_EQ(GuestPointer<StarterAssigner>(nine->entries[6])->reference, 7);

  // Main scripts only set their resolved bit.
  CallClassTableAt(main, 24, kScriptLinkSlot, GuestAddress(table));
  QT_EXPECT_EQ(main->base.info & kScriptResolved, kScriptResolved);
  HeaderScript* scripts[] = {none, header, nine, other};
  for (HeaderScript* h : scripts) Destroy(h);
  Destroy(main);
  Destroy(placeholder);
}

QT_TEST(ScriptRecords, IdsThatBuildNothingAndItemsCutShort) {
  qt::RegisterScriptFactories();
  // The fault record is global and keeps counting across tests, so only the difference from this
  // value means anything.
  const u32 faults = qr_script_read_fault.count;
  // An unknown condition passes over its 16 bytes; the body's commands are still read.
  Writer& w = Item().MainScript(0x21, "", 0).State(kFollows | 1).State(1);
  // The 16 bytes are the condition word and its three values. Skipping all of them leaves the
  // reader at command 207, which this body must still receive.
  w.Body(Writer::kCondition | 1).Condition(15, 0, 0, 0).Command(207);
  // An unknown command ends the list and the item: the second state gets what its body read.
  w.Body(1).Command(Writer::kCommandFollows | 300).Command(207);
  MajorScript* s = ReadMain(w);
  StateBody* known = BodyOf(StateAt(s, 0));
  QT_EXPECT_EQ(known->condition, 0u);
  QT_ASSERT_TRUE(known->commands != 0);
  QT_EXPECT_EQ(GuestPointer<ScriptCommand>(known->commands)->next, 0u);
  QT_EXPECT_EQ(BodyOf(StateAt(s, 1))->commands, 0u);
  // Command 207 was still waiting after the unknown id. The reader reports its end all the same,
  // so the rest of the item is given up.
  QT_EXPECT_EQ(StreamGetEOF(AsStream(g_reader)), 1);
  // Two faults, one for condition 15 and one for command 300. The id and script fields describe
  // the latest of them.
  QT_EXPECT_EQ(qr_script_read_fault.count, faults + 2);
  QT_EXPECT_EQ(qr_script_read_fault.id, 300u);
  QT_EXPECT_EQ(qr_script_read_fault.script, 0x21u);
  Destroy(s);

  // A packet bigger than what is left, and a payload cut short: nothing read past the end.
  const u8 four[4] = {1, 2, 3, 4};
  // The two words stand where the packet's head is expected, and no block bytes come after them.
  // The packet object remains, with its block and its value count at 0.
  MajorScript* p = ReadMain(Item().MainScript(0x23, "", 0).State(Writer::kPacketFollows).Word(0x0100).Word(0));
  QT_EXPECT_EQ(GuestPointer<ControlPacket>(StateAt(p, 0)->packet)->block, 0u);
  QT_EXPECT_EQ(GuestPointer<ControlPacket>(StateAt(p, 0)->packet)->values, 0u);
  Destroy(p);
  // Command 78 needs 8 payload bytes and only 4 are left, so it is not attached to the body at
  // all.
  MajorScript* c = ReadMain(Item().MainScript(0x25, "", 0).State(1).Body(1).Command(78, four, 4));
  QT_EXPECT_EQ(BodyOf(StateAt(c, 0))->commands, 0u);
  Destroy(c);
}

QT_TEST(ScriptRecords, StatesBeyondTheJumpTable) {
  qt::RegisterScriptFactories();
  constexpr u32 kStates = 514;
  Writer& w = Item().MainScript(0x31, "", 513);
  for (u32 i = 0; i < kStates; ++i) w.State(i + 1 < kStates ? kFollows : 1);
  // Only the last state has bodies. The jump table ends at index 511, so the jump to 511 resolves.
  // State 512 does exist, yet a jump to it gives 0, which shows that the bound is the table's and
  // not the number of states.
  w.Body(kJump | kMore, 511).Body(kJump, 512);
  // The writer's buffer has a limit. Without this check a truncated item could fail further down
  // for the wrong reason.
  QT_ASSERT_FALSE(w.overflowed());
  MajorScript* s = ReadMain(w);
  QT_EXPECT_EQ(qr::guest::StateLoadCounter(), kStates);
  ScriptState* last = StateAt(s, kStates - 1);
  QT_EXPECT_EQ(DataOf(s)->start, GuestAddress(last));  // the start index is not bound by the table
  QT_EXPECT_EQ(BodyOf(last, 0)->jump, GuestAddress(StateAt(s, 511)));
  QT_EXPECT_EQ(BodyOf(last, 1)->jump, 0u);
  Destroy(s);
}

QT_TEST(ScriptRecords, DestructionReturnsEveryBlock) {
  qt::RegisterScriptFactories();
  // Makes the shared reader before the counts are taken, so the test also passes when it runs
  // alone or first.
  Reader();
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  const u8 payload[8] = {};
  const u8 block[11] = {};
  // One item with each kind of owned record: a name, a packet block, conditions, commands with and
  // without payload, and a jump. A jump is a plain link to a state, which must not make that state
  // be freed twice.
  Writer& w = Item().MainScript(0x41, "a name of some length", 0);
  w.State(kFollows | Writer::kPacketFollows | 2).Packet(3, 2, 0, block).State(1);
  w.Body(kMore | Writer::kCondition | 1).Condition(5, 0, 0, 0).Command(Writer::kCommandFollows | 78, payload, 8);
  w.Command(207).Body(kJump, 1);
  w.Body(Writer::kCondition | 1).Condition(128, 0, 0, 0).Command(78, payload, 8);
  Destroy(ReadMain(w));
  auto* h = InitHeaderScript(static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript))));
  ReadHeaderScript(h, Over(Item().HeaderScript(2, 3).Entry(1, 0).Entry(0, 0).Entry(3, 0)));
  Destroy(h);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

// Records are made empty: a condition or command the factory makes holds zeros, never what the
// heap block held before (it was filled with 0xAB and freed); a condition cut short after its
// argument keeps a zero threshold and weight.
QT_TEST(ScriptRecords, RecordsStartEmpty) {
  qt::RegisterScriptFactories();
  struct Case {
    u32 id;
    s32 kind;
    u32 size;
  };
  const Case cases[] = {{9, kBuildCondition, ScriptConditionSize(9)}, {130, kBuildCondition, 28},
                        {1, kBuildCommand, ScriptCommandSize(1)}, {96, kBuildCommand, 192}};
  for (const Case& c : cases) {
    // The size has to be the one the factory will ask for, so that the heap hands this same block
    // out again, still full of 0xAB.
    auto* block = static_cast<u8*>(MemoryAllocate(c.size));
    memset(block, 0xAB, c.size);
    MemoryDeallocate2_(block);
    const u32 made = c.kind == kBuildCondition ? BuildScriptCondition(nullptr, c.id, c.kind)
                                               : BuildScriptCommand(nullptr, c.id, c.kind);
    // Guards the check below: if the factory got another block, finding no 0xAB in it would prove
    // nothing.
    QT_EXPECT_EQ(made, GuestAddress(block));
    // The leading bytes are skipped. For a condition only bytes 4 to 15 are looked at, even for
    // 130 with its 28 bytes; for a command it is everything after the header.
    const u32 first = c.kind == kBuildCondition ? 4 : kCommandHeaderBytes;
    const u32 last = c.kind == kBuildCondition ? 16 : c.size;
    u32 stale = 0;
    for (u32 i = first; i < last; ++i) stale += block[i] == 0xAB ? 1 : 0;
    QT_EXPECT_EQ(stale, 0u);
    CallClassTableAt(block, c.kind == kBuildCondition ? kConditionTableWord : 8, kDestructorSlot, 3u);
  }
  // The item ends after the condition's id and its argument, 0x3F800000 or 1.0f, so the threshold
  // and the weight have no bytes to come from.
  Writer& w = Item().MainScript(0x31, "", 0).State(1).Body(Writer::kCondition);
  w.Word(9).Word(0x3F800000u);
  MajorScript* s = ReadMain(w);
  auto* condition = GuestPointer<ScriptCondition>(BodyOf(StateAt(s, 0))->condition);
  QT_ASSERT_TRUE(condition != nullptr);
  QT_EXPECT_BITS(condition->parameter, 0x3F800000u);
  QT_EXPECT_BITS(__builtin_bit_cast(u32, condition->threshold), 0u);
  QT_EXPECT_BITS(__builtin_bit_cast(u32, condition->weight), 0u);
  Destroy(s);
}

// A read fault says one line naming the script and the id.
QT_TEST(ScriptRecords, ReadFaultsSayTheScriptAndTheId) {
  qt::RegisterScriptFactories();
  struct Case {
    u32 header;
    const char* line;
  };
  static const Case cases[] = {
      {15, "[quillrun] script 0x002A: condition id 15 builds nothing; the body has no condition\n"},
      {300,
       "[quillrun] script 0x002A: command id 300 builds nothing; the rest of the list is not "
       "read\n"},
  };
  for (const Case& c : cases) {
    // Calls are numbered from 0, so the count before the read is also the index of the line that
    // the read will print.
    const u32 lines = qt::Calls("orve_system_kputs");
    Writer& w = Item().MainScript(0x2A, "", 0).State(1);
    // The id 15 picks the condition form of the item, and the other case puts its id in a command
    // list.
    if (c.header == 15) w.Body(Writer::kCondition).Condition(15, 0, 0, 0);
    if (c.header != 15) w.Body(1).Command(c.header);
    MajorScript* s = ReadMain(w);
    QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
    const u64 text = qt::CallArg("orve_system_kputs", lines, 0);
    const char* line = GuestPointer<char>(static_cast<u32>(text));
    if (strcmp(line, c.line) != 0) QT_FAIL(c.line);
    Destroy(s);
  }
}
