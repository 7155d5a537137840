// The linked-object commands on kit agents: the cursor steps and their bounds, the list walk, the
// counter additions with their saturation and selection bits, the unlinks either way, the pick
// near the player with its marks, the cached instance, the event to every linked object, the link
// to the nearest route point; and the parsers.
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/attachment_node.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

// Second field of a script token: with 4 a designator token's value is read as a keyword, while
// with 0 the list parser of command 199 takes it as a plain number.
constexpr u8 kWord = 4;
constexpr u16 kKey = kTokenDesignatorKey;

// The linked array keeps the order in which the objects were linked, even after a command has
// reordered or shortened the list in the node, so tests can still name an object that was
// unlinked.
struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceNodeType0* linked[3];
  AttachmentNode* node;
};
// The default ids are one higher than the list indexes: object 1 sits at cursor 0 and object 3 at
// cursor 2.
Scene Make(const u16 (&ids)[3] = {1, 2, 3}) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  qt::LinkKitAgents(s.agent, ids, 3, s.linked);
  s.node = AttachmentsOfContext(s.agent->prototype.base.owner);
  return s;
}
InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }
// The cursor is a five-bit, zero-based index in bits 7 to 11 of the node's state word.
u32 Cursor(const AttachmentNode* n) { return (n->state >> 7) & 0x1Fu; }
// The value is not masked, so it must stay below 32 or it would spill into the bits above the
// cursor.
void SetCursor(AttachmentNode* n, u32 c) { n->state = (n->state & ~(0x1Fu << 7)) | (c << 7); }
void Run(const Scene& s, u32 id, const qt::CommandWord* words = nullptr, u32 count = 0) {
  qt::RunFactoryCommand(s.runner, id, words, count);
}
// Command 164 reads its amount as a tagged value, not a raw integer; the parser case for the
// amount shows the number 9 stored as 9 << 3.
TaggedValue Int(s32 v) {
  TaggedValue t = 0;
  InitTaggedInt(&t, v);
  return t;
}

}  // namespace

QT_TEST(LinkedObjectCommands, CursorMoves) {
  Scene s = Make();
  u32 seen = 0;
  for (u32 i = 0; i < 4; ++i) {
    Run(s, 126);
    // Each step appends the cursor as a decimal digit, so one comparison checks all four
    // positions, the wrap after the third object included.
    seen = seen * 10 + Cursor(s.node);
  }
  QT_EXPECT_EQ(seen, 1201u);  // from 0: 1, 2, 0, 1
  struct Row {
    const char* label;
    s32 number;
    u32 expected;
  };
  // The command's number counts from 1 and the cursor from 0, so 2 lands on index 1. With three
  // linked objects 0 and 4 are out of range and must leave the cursor where it was.
  const Row kRows[] = {{"number 2: index 1", 2, 1u},
                       {"number 0 keeps it", 0, 2u},
                       {"the count + 1 keeps it", 4, 2u},
                       {"the count: the last", 3, 2u}};
  for (const Row& r : kRows) {
    // Starting on 2 makes a refused number visible as an unchanged 2, where a cursor wrongly reset
    // would read 0.
    SetCursor(s.node, 2);
    if (r.number == 2) SetCursor(s.node, 0);
    const qt::CommandWord w[] = {{12, static_cast<u32>(r.number)}};
    Run(s, 132, w, 1);
    if (Cursor(s.node) != r.expected) QT_FAIL(r.label);
  }
}

QT_TEST(LinkedObjectCommands, NextInList) {
  Scene s = Make();
  struct Row {
    const char* label;
    u32 length;
    u32 from, expected;
  };
  // Labels name object ids, while from and expected are cursor indexes, one lower. The list is
  // packed low byte first, so 0x020103 reads 3, 1, 2: object 2 is its last entry, and the step
  // from cursor 1 goes back to the first entry, object 3, at cursor 2. Cut to (3, 1), the list no
  // longer holds object 2 and the cursor stays on 1.
  const Row kRows[] = {{"on object 1: object 2", 3, 0, 1},
                       {"on object 2: wraps to object 3", 3, 1, 2},
                       {"on object 3: object 1", 3, 2, 0},
                       {"an object not in the list stays", 2, 1, 1},
                       {"an empty list", 0, 0, 0},
                       {"a length above 16 reads 16", 200, 0, 1}};
  for (const Row& r : kRows) {
    SetCursor(s.node, r.from);
    // The list (3, 1, 2), or (3, 1) for length 2.
    const qt::CommandWord w[] = {{12, 0x020103u & (r.length == 2 ? 0xFFFFu : 0xFFFFFFu)},
                                 {28, r.length}};
    Run(s, 199, w, 2);
    if (Cursor(s.node) != r.expected) QT_FAIL(r.label);
  }
}

QT_TEST(LinkedObjectCommands, AddToLinkedObjectsByte) {
  struct Row {
    const char* label;
    s32 amount;
    u32 bits;
    // Compared with the object id; -1 turns the filter off.
    s16 filter;
    u8 start;
    u32 changed;  // which of the three linked objects changed, one bit each
    u8 value;
  };
  // The low byte of bits is a zero-based index, so 3 is already past three objects and 255 selects
  // none. The higher bits win over it: in the row for the first object the index says 2, yet bit
  // 10 makes object 0 change. The sum is clamped to a byte, so 3 - 5 gives 0 and 100 + 200 gives
  // 255.
  const Row kRows[] = {
      {"-5 on 3 gives 0", -5, 0, -1, 3, 1u, 0},
      {"200 on 100 gives 255", 200, 0, -1, 100, 1u, 255},
      {"every one", 1, 1u << 8, -1, 0, 7u, 1},
      {"every one with object id 2", 1, 1u << 8, 2, 0, 2u, 1},
      {"the first (bit 10)", 1, (1u << 10) | 2u, -1, 0, 1u, 1},
      {"the last (bit 11)", 1, 1u << 11, -1, 0, 4u, 1},
      {"the current one (bit 9)", 1, 1u << 9, -1, 0, 2u, 1},
      {"none (255)", 1, 255u, -1, 0, 0u, 0},
      {"past the count", 1, 3u, -1, 0, 0u, 0},
  };
  for (const Row& r : kRows) {
    // The command changes the counters in place, so each row needs its own scene.
    Scene s = Make();
    SetCursor(s.node, 1);
    // Counters are single bytes starting at offset 24 of the record; the command word below names
    // counter 5.
    for (InstanceNodeType0* a : s.linked) qt::KitAgentRecord(a, 0)[24 + 5] = r.start;
    qt::KitAgentRecord(s.linked[1], 2);
    // The filter shares its word with the counter number in the upper half. The cast to 16 bits
    // stops -1 from being sign-extended over it: the word becomes 0x0005FFFF, not 0xFFFFFFFF.
    const qt::CommandWord w[] = {{12, static_cast<u16>(r.filter) | (5u << 16)},
                                 {16, r.bits},
                                 {20, Int(r.amount)}};
    Run(s, 164, w, 3);
    for (u32 j = 0; j < 3; ++j) {
      const u8 now = qt::KitAgentRecord(s.linked[j], j == 1 ? 2 : 0)[24 + 5];
      const bool changed = ((r.changed >> j) & 1u) != 0;
      // Objects outside the selection must still hold their start value, so a command that touches
      // too many fails as well as one that touches too few.
      if (changed ? now != r.value : now != r.start) QT_FAIL(r.label);
    }
  }
}

QT_TEST(LinkedObjectCommands, UnlinkTargetAndFromTarget) {
  Scene s = Make();
  SetCursor(s.node, 1);
  // Selection bits differ between the commands: here bit 10 means the current object, but in
  // command 164 bit 9 means that and bit 10 the first one.
  const qt::CommandWord current[] = {{12, 1u << 10}};
  Run(s, 157, current, 1);
  QT_ASSERT_EQ(LinkedCount(s.node), 2u);
  QT_EXPECT_TRUE(s.node->linked[1] == ContextOf(s.linked[2]));  // the last moved in
  // A designated instance that is not in the list is left alone.
  qt::SetReturn("AgentDesignatedInstance", GuestAddress(ContextOf(s.linked[1])));
  // The first run already unlinked this object, so the faked lookup answers with an instance
  // outside the list.
  const qt::CommandWord designated[] = {{12, 248u}};
  Run(s, 157, designated, 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 2u);
  const qt::CommandWord all[] = {{12, 1u << 8}};
  Run(s, 157, all, 1);
  // The mask covers the cursor in bits 7 to 11 and the low five bits; bits 5 and 6 are not
  // checked.
  QT_EXPECT_EQ(s.node->state & 0xF9Fu, 0u);

  // From the targets: each linked object's own list loses the agent; the cursor ends on the last.
  Scene t = Make();
  InstanceContext* self = ContextOf(t.agent);
  for (InstanceNodeType0* a : t.linked) {
    AddLinkedInstance(AttachmentsOf(ContextOf(a)), self, 0);
  }
  AttachmentNode* held = AttachmentsOfContext(ContextOf(t.linked[2]));
  // The agent is the only entry in this object's list, so its keep flag is the one at index 0.
  held->linked_flags[0] |= kLinkedKeep;
  const qt::CommandWord every[] = {{12, (1u << 8) | 255u}};
  Run(t, 163, every, 1);
  QT_EXPECT_EQ(Cursor(t.node), 2u);
  QT_EXPECT_EQ(LinkedCount(AttachmentsOfContext(ContextOf(t.linked[0]))), 0u);
  QT_EXPECT_EQ(LinkedCount(held), 1u);  // held, not forced
  // Bit 10 takes the current object and bit 11 forces the unlink. This reaches the held object
  // only because the run before left the cursor on index 2.
  const qt::CommandWord forced[] = {{12, (1u << 10) | (1u << 11) | 255u}};
  Run(t, 163, forced, 1);
  QT_EXPECT_EQ(LinkedCount(held), 0u);
}

// Bits 22 and 23: a new object each run (the nearest unmarked one), then none.
QT_TEST(LinkedObjectCommands, ArrangePicksEachOnce) {
  Scene s = Make();
  InstanceNodeType0* player = qt::NewBehaviourAgent();
  qr::guest::PlayerContextRef() = GuestAddress(AddReference(ContextOf(player)));
  qt::SetPlacePosition(ContextOf(player), 10.0f, 0.0f, 0.0f);
  // With the player at x = 10 the box centres lie 7, 1 and 4 away, which gives the order 1, 2, 0.
  const f32 xs[3] = {3.0f, 9.0f, 6.0f};
  for (u32 j = 0; j < 3; ++j) {
    // The two vectors at offset 64 are the minimum and maximum corners of the object's box, one
    // unit to either side of its centre.
    auto* box = GuestPointer<Vector4>(GuestAddress(ContextOf(s.linked[j])) + 64);
    box[0] = Vector4{xs[j] - 1.0f, -1.0f, -1.0f, 1.0f};
    box[1] = Vector4{xs[j] + 1.0f, 1.0f, 1.0f, 1.0f};
  }
  const qt::CommandWord w[] = {{20, (1u << 22) | (1u << 23) | 5u}};
  // The 3 is no index: it stands for the run in which every object is marked and a zero instance
  // is stored.
  const u32 order[4] = {1, 2, 0, 3};
  for (u32 run = 0; run < 4; ++run) {
    Run(s, 200, w, 1);
    QT_ASSERT_EQ(qt::Calls("AgentStoreInstance"), run + 1);
    QT_EXPECT_EQ(qt::CallArg("AgentStoreInstance", run, 1), 5u);
    const u64 expected = order[run] < 3 ? GuestAddress(ContextOf(s.linked[order[run]])) : 0u;
    QT_EXPECT_EQ(qt::CallArg("AgentStoreInstance", run, 2), expected);
  }
  // Without a player nothing is handed on.
  qr::guest::PlayerContextRef() = 0;
  Run(s, 200, w, 1);
  // The count stays at 4 because a run without a player makes no store call at all, unlike the
  // fourth run, which stored zero.
  QT_EXPECT_EQ(qt::Calls("AgentStoreInstance"), 4u);
}

QT_TEST(LinkedObjectCommands, LinkFillsTheListOnce) {
  Scene s = Make();
  InstanceNodeType0* other = qt::NewBehaviourAgent();
  s.agent->agent_ref1 = ContextOf(other);
  const qt::CommandWord ref1[] = {{12, 1u}};
  Run(s, 23, ref1, 1);
  // The repeated run must not add a duplicate: three kit objects and one new link make 4.
  Run(s, 23, ref1, 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 4u);
  // A removed reference is cleared and nothing is linked.
  InstanceNodeType0* gone = qt::NewBehaviourAgent();
  // Flag bit 0 marks the instance as removed.
  ContextOf(gone)->flags |= 1u;
  s.agent->agent_ref1 = ContextOf(gone);
  Run(s, 23, ref1, 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 4u);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  // An agent without an attachment node gets one.
  InstanceNodeType0* lone = qt::NewBehaviourAgent();
  lone->agent_ref2 = ContextOf(other);
  const qt::CommandWord ref2[] = {{12, 2u}};
  qt::RunFactoryCommand(qt::AgentRunner(lone, 0), 23, ref2, 1);
  AttachmentNode* made = AttachmentsOfContext(ContextOf(lone));
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(LinkedCount(made), 1u);
}

// The first linked object goes into agent reference 2 (the keep bit set) and is destroyed.
QT_TEST(LinkedObjectCommands, CacheLinkedInstance) {
  Scene s = Make();
  InstanceContext* first = ContextOf(s.linked[0]);
  Run(s, 111);
  QT_EXPECT_TRUE(s.agent->agent_ref2 == first);
  QT_EXPECT_TRUE((s.agent->prototype.flags & kAgentKeepRemovedRef2) != 0);
  QT_EXPECT_EQ(LinkedCount(s.node), 2u);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentRemoved", 0, 0), u64(GuestAddress(s.linked[0])));
  // A removed reference without the keep bit is cleared, nothing destroyed.
  s.agent->prototype.flags &= ~kAgentKeepRemovedRef2;
  // The reference still points at this instance. The first run set the keep bit, so it has to be
  // cleared above for the removed reference to be dropped. The list still holds two objects, yet
  // this run destroys none.
  first->flags |= 1u;
  Run(s, 111);
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
  QT_EXPECT_EQ(qt::Calls("AgentRemoved"), 1u);
}

// Event 1 of each linked object's starter table, with the agent (or the originator, bit 0).
QT_TEST(LinkedObjectCommands, TriggerLinkedObjects) {
  Scene s = Make();
  auto* object = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  memset(object, 0, sizeof(GameObject));
  auto* ids = static_cast<u16*>(MemoryAllocate(4));
  // The event number is the index into this table, so event 1 finds the id 40 and the count must
  // be at least 2.
  ids[0] = 0xFFFF;
  ids[1] = 40;
  object->scripts.items = GuestAddress(ids);
  object->scripts.count = 2;
  // The third object is left without a game object on purpose, to cover the case that gets no
  // message.
  for (u32 j = 0; j < 2; ++j) {
    auto* record =
        reinterpret_cast<ObjectInstanceContextBase*>(qt::KitAgentRecord(s.linked[j], 0));
    record->object = object;
    record->owner = ContextOf(s.linked[j]);
  }
  Run(s, 33);
  QT_EXPECT_TRUE(ContextOf(s.linked[0])->pending_messages != nullptr);
  QT_EXPECT_TRUE(ContextOf(s.linked[1])->pending_messages != nullptr);
  QT_EXPECT_TRUE(ContextOf(s.linked[2])->pending_messages == nullptr);  // no game object
}

QT_TEST(LinkedObjectCommands, LinkToNearestPoint) {
  ChunkManager* manager = qt::NewChunkManager();
  ChunkEntry* entry = nullptr;
  ChunkData* chunk = qt::NewLoadedChunk("zone", manager, &entry);
  qr::guest::ChunkManager() = GuestAddress(manager);
  const qt::RoutePointSpec points[] = {{0, 0, 9.9f, 1.0f}, {0, 0, -10.0f, 1.0f}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  entry->route_network = GuestAddress(qt::NewRouteNetwork(points, 2, links, 1));
  struct Row {
    const char* label;
    f32 z;
    bool linked;
  };
  // The reach ends just short of 10. From z = 0 the points are 9.9 and 10 away and the nearer one
  // is linked; from z = -20 they are 29.9 and 10 away, and exactly 10 is too far.
  const Row kRows[] = {{"at 9.9", 0.0f, true}, {"at 10", -20.0f, false}};
  for (const Row& r : kRows) {
    InstanceNodeType0* agent = qt::NewSpatialAgent(chunk, Vector4{0, 0, r.z, 1});
    qt::RunFactoryCommand(qt::AgentRunner(agent, 0), 123, nullptr, 0);
    AttachmentNode* n = AttachmentsOfContext(ContextOf(agent));
    // An agent that was not linked may have no attachment node or no link list, so both are tested
    // before the count is read.
    const bool linked = n != nullptr && n->links != nullptr && LinkCount(n->links) == 1;
    if (linked != r.linked) QT_FAIL(r.label);
  }
}

QT_TEST(LinkedObjectCommands, Parsers) {
  // Each case gives the tokens, their count, the payload offset and the word expected there.
  // Numbers from tag 114 count from 1 and are stored one lower: 3 becomes index 2. List values are
  // cut to a byte, so 3 and 0x101 pack to 0x0103, and the object filter is cut to 16 bits, so
  // 0x12345 leaves 0x2345 beneath counter 7.
  const qt::ParsedWordCase kCases[] = {
      {"33: keyword 133", Cmd33_TriggerLinkedObjects_ParseTokens, {{kKey, kWord, 0, 133}}, 1, 12,
       1u},
      {"132: tag 207", Cmd132_SetLinkedObjectIndex_ParseTokens, {{207, 0, 0, 3}}, 1, 12, 3u},
      {"199: values appended", Cmd199_NextLinkedObjectInList_ParseTokens,
       {{kKey, 0, 0, 3}, {kKey, 0, 0, 0x101}, {5, 0, 0, 9}}, 3, 12, 0x0103u},
      {"199: the length", Cmd199_NextLinkedObjectInList_ParseTokens,
       {{kKey, 0, 0, 3}, {kKey, 0, 0, 1}}, 2, 28, 2u},
      {"157: tag 114 is a number", Cmd157_UnlinkTarget_ParseTokens, {{114, 0, 0, 3}}, 1, 12,
       (1u << 9) | 2u},
      {"157: keyword 96 is not force", Cmd157_UnlinkTarget_ParseTokens,
       {{kKey, kWord, 0, 96}, {kKey, kWord, 0, 62}}, 2, 12, 1u << 8},
      {"163: force, current, a designator", Cmd163_UnlinkFromTarget_ParseTokens,
       {{kKey, kWord, 0, 96}, {kKey, kWord, 0, 165}, {kKey, kWord, 0, 116}}, 3, 12,
       (1u << 11) | (1u << 10) | 248u},
      {"164: number and keywords", Cmd164_AddToLinkedObjectsByte_ParseTokens,
       {{114, 0, 0, 4}, {kKey, kWord, 0, 61}, {kKey, kWord, 0, 196}}, 3, 16,
       (1u << 10) | (1u << 11) | 3u},
      {"164: filter and counter", Cmd164_AddToLinkedObjectsByte_ParseTokens,
       {{16, 0, 0, 0x12345}, {246, 0, 0, 7}}, 2, 12, 0x00072345u},
      {"164: the amount", Cmd164_AddToLinkedObjectsByte_ParseTokens, {{195, 0, 0, 9}}, 1, 20,
       9u << 3},
      {"200: angle, distance, marks", Cmd200_ArrangeLinkedObjects_ParseTokens,
       {{4, 0, 0, 0x42340000u}, {283, 0, 0, 1}, {kKey, kWord, 0, 77}}, 3, 20,
       (1u << 20) | (1u << 21) | (1u << 23)},
      {"200: tags 302 and 303", Cmd200_ArrangeLinkedObjects_ParseTokens,
       {{302, 0, 0, 0xAB}, {303, 0, 0, 0xCD}, {kKey, kWord, 0, 75}}, 3, 20,
       (1u << 22) | (0xABu << 12) | (0xCDu << 4)},
  };
  for (const auto& c : kCases) {
    if (qt::ParsedWord(c.parse, c.tokens, c.count, 48, c.offset) != c.expected) QT_FAIL(c.label);
  }
  // The list takes 16 entries at most.
  ScriptToken many[20];
  // Four tokens more than the list can hold; the length in the low byte at offset 28 must stop at
  // 16, the same limit the command applies when it runs.
  for (u32 i = 0; i < 20; ++i) many[i] = ScriptToken{kKey, 0, 0, i + 1};
  QT_EXPECT_EQ(qt::ParsedWord(Cmd199_NextLinkedObjectInList_ParseTokens, many, 20, 32, 28) & 0xFFu,
               16u);
}
