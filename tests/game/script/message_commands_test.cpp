// The user-message and instance-triggering commands on kit agents: which linked objects receive
// (the last one, the attachment-link gate, the object-id filter and its first-only operand, the
// mask mode's group bits), the counted references of a delivered event, the broadcast's id and
// filter, the trigger groups with the global group off, the message cleared; and the parsers.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/script/commands/body_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

constexpr u8 kWord = 4;
constexpr u16 kKey = kTokenDesignatorKey;
constexpr u32 kLinked = 1u << 16;

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceNodeType0* linked[3];
};
Scene Make(const u16 (&ids)[3]) {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  qt::LinkKitAgents(s.agent, ids, 3, s.linked);
  return s;
}
InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }
// The messages waiting at the context, and the id of the newest.
u32 Waiting(InstanceContext* c, u16* id = nullptr) {
  u32 n = 0;
  for (MessageLink* l = c->pending_messages; l != nullptr; l = l->next) {
    if (n == 0 && id != nullptr) *id = static_cast<EventCaller*>(l->event->target)->message_id;
    ++n;
  }
  return n;
}
// Which of the three linked objects got a message, one bit each.
u32 Received(const Scene& s) {
  u32 bits = 0;
  for (u32 j = 0; j < 3; ++j) bits |= Waiting(ContextOf(s.linked[j])) != 0 ? 1u << j : 0u;
  return bits;
}
TaggedValue Int(s32 v) {
  TaggedValue t = 0;
  InitTaggedInt(&t, v);
  return t;
}

}  // namespace

QT_TEST(MessageCommands, LinkedReceivers) {
  struct Row {
    const char* label;
    u16 ids[3];
    u32 op;  // byte +14
    u32 bits;
    u32 mask, width;
    u32 received;
  };
  const Row kRows[] = {
      {"196: the last linked object", {1, 2, 3}, 0, kLinked | (1u << 20), 0, 0, 4u},
      {"an operand as the index", {1, 2, 3}, 1, kLinked, 0, 0, 2u},
      {"211 without a link list: nobody", {1, 2, 3}, 0, kLinked | (1u << 31), 0, 0, 0u},
      {"212 without a link list: as usual", {1, 2, 3}, 0, kLinked | (1u << 30), 0, 0, 1u},
      {"filter, operand 0: the first match", {5, 7, 5}, 0, 5u, 0, 0, 1u},
      {"filter, operand 1: every match", {5, 7, 5}, 1, 5u, 0, 0, 5u},
      {"every linked object", {1, 2, 3}, 0, 1u << 17, 0, 0, 7u},
      {"mask, width 2, group 1: bits 2 and 3", {1, 2, 3}, 0, (1u << 24) | (1u << 25), 0xCu, 2, 3u},
      {"mask, width 2, group 1: bits 0 and 1 unused",
       {1, 2, 3},
       0,
       (1u << 24) | (1u << 25),
       0x3u,
       2,
       0u},
      {"mask, width 3, group 0", {1, 2, 3}, 0, 1u << 24, 0x5u, 3, 5u},
      {"mask, width 31: object 0 kept", {1, 2, 3}, 0, 1u << 24, 0x7u, 31, 7u},
      {"mask, width 40 saturates to 31 bits", {1, 2, 3}, 0, 1u << 24, 0x7u, 40, 7u},
      {"mask, width 30: 2^30 - 1", {1, 2, 3}, 0, 1u << 24, 0x7u, 30, 7u},
  };
  for (const Row& r : kRows) {
    Scene s = Make(r.ids);
    const qt::CommandWord words[] = {{12, 9u | (r.op << 16)},
                                     {16, r.bits | (r.bits & 0xFFFFu ? 0 : 255u)},
                                     {20, Int(static_cast<s32>(r.mask))},
                                     {24, Int(static_cast<s32>(r.width))}};
    ScriptCommand* command = qt::NewFactoryCommand(54, words, 4);
    qt::ExecuteCommand(command, s.runner);
    if (Received(s) != r.received) QT_FAIL(r.label);
    if ((r.bits & (1u << 20)) != 0 && *GuestPointer<u8>(GuestAddress(command) + 14) != 2) {
      QT_FAIL(r.label);
    }
    qt::DestroyFactoryCommand(command);
  }
}

// One event for every receiver: its own record counts the receivers' links.
QT_TEST(MessageCommands, DeliveredEventIsCountedOncePerReceiver) {
  Scene s = Make({1, 2, 3});
  const qt::CommandWord every[] = {{12, 44u}, {16, 1u << 17}};
  qt::RunFactoryCommand(s.runner, 54, every, 2);
  u16 id = 0;
  QT_ASSERT_EQ(Waiting(ContextOf(s.linked[0]), &id), 1u);
  QT_EXPECT_EQ(id, 44u);
  ReferenceRecord* holder = ContextOf(s.linked[0])->pending_messages->event;
  QT_EXPECT_TRUE(holder == ContextOf(s.linked[2])->pending_messages->event);
  QT_EXPECT_EQ(holder->count_flags & kReferenceCountMask, 3u);
  QT_EXPECT_EQ(SkipState().ring_index, 3u);  // three messages for the cutscene skip's ring
  QT_EXPECT_EQ(SkipState().ring[2].receiver, GuestAddress(ContextOf(s.linked[2])));
}

QT_TEST(MessageCommands, BroadcastAndTriggerGroups) {
  ChunkData* chunk = qt::NewLoadedChunk("msgs");
  // Every agent stands in the chunk's placement grid with node kind 2 (the sender too: the queries
  // skip it).
  auto place = [chunk](InstanceContext* c) {
    qt::PlaceWorldInstance(chunk, c, c->nodes.classes | 2u);
  };
  InstanceNodeType0* sender = qt::NewTestAgent();
  place(qt::NewAgentContext(chunk, sender));
  BehaviourRunner* runner = qt::AgentRunner(sender, 0);
  InstanceNodeType0* others[3];
  const u8 groups[3] = {3, 4, 3};
  for (u32 i = 0; i < 3; ++i) {
    others[i] = qt::NewTestAgent();
    place(qt::NewAgentContext(chunk, others[i]));
    qt::KitAgentRecord(others[i], static_cast<u16>(i == 1 ? 9 : 5));
    others[i]->prototype.byte_8c = groups[i];
  }
  sender->prototype.byte_8c = 3;
  // The id is the word's low 11 bits; bit 11 (an offset) and the space never reach the event.
  const qt::CommandWord broadcast[] = {
      {12, 0x7ABCDu}, {16, __builtin_bit_cast(u32, 10.0f)}, {48, 5u}};
  qt::RunFactoryCommand(runner, 55, broadcast, 3);
  u16 id = 0;
  QT_EXPECT_EQ(Waiting(ContextOf(others[0]), &id), 1u);
  QT_EXPECT_EQ(id, 0x3CDu);
  QT_EXPECT_EQ(Waiting(ContextOf(others[1])), 0u);
  QT_EXPECT_EQ(Waiting(ContextOf(sender)), 0u);
  const qt::CommandWord same_group[] = {{12, 77u}};
  const qt::CommandWord global_group[] = {{12, 77u | (1u << 16)}};
  // The global group off: nothing is sent.
  qr::guest::TriggerGroup() = 255;
  qt::RunFactoryCommand(runner, 210, same_group, 1);
  QT_EXPECT_EQ(Waiting(ContextOf(others[2])), 1u);
  // Test 0 compares with the sender's own group, not the global one.
  qr::guest::TriggerGroup() = 4;
  qt::RunFactoryCommand(runner, 210, same_group, 1);
  QT_EXPECT_EQ(Waiting(ContextOf(others[2])), 2u);
  QT_EXPECT_EQ(Waiting(ContextOf(others[1])), 0u);
  // Test 1: equal to the global group.
  qt::RunFactoryCommand(runner, 210, global_group, 1);
  QT_EXPECT_EQ(Waiting(ContextOf(others[1])), 1u);
  QT_EXPECT_EQ(Waiting(ContextOf(others[0])), 2u);

  sender->prototype.user_message = 12;
  sender->prototype.user_message_tick = 900;
  qt::RunFactoryCommand(runner, 66, nullptr, 0);
  QT_EXPECT_EQ(sender->prototype.user_message, -1);
  QT_EXPECT_EQ(sender->prototype.user_message_tick, 0);
}

QT_TEST(MessageCommands, Parsers) {
  const qt::ParsedWordCase cases[] = {
      {"54 keyword 196",
       &Cmd54_SendUserMessage_ParseTokens,
       {{kKey, kWord, 0, 196}},
       1,
       16,
       (1u << 20) | kLinked},
      {"54 tag 114 counts from one",
       &Cmd54_SendUserMessage_ParseTokens,
       {{114, 0, 0, 3}},
       1,
       12,
       2u << 16},
      {"54 group 251 and the mask mode",
       &Cmd54_SendUserMessage_ParseTokens,
       {{251, 0, 0, 33}},
       1,
       16,
       (1u << 24) | (1u << 25)},
      {"54 filter", &Cmd54_SendUserMessage_ParseTokens, {{16, 0, 0, 0x10005}}, 1, 16, 5u},
      {"55 id in 11 bits",
       &Cmd55_BroadcastUserMessage_ParseTokens,
       {{109, 0, 0, 0xFFFF}},
       1,
       12,
       0x7FFu},
      {"55 an offset",
       &Cmd55_BroadcastUserMessage_ParseTokens,
       {{2, 0, 0, 0x3F800000u}},
       1,
       12,
       1u << 11},
      {"55 offset w", &Cmd55_BroadcastUserMessage_ParseTokens, {}, 0, 44, 0x3F800000u},
      {"210 test 3",
       &Cmd210_TriggerInstancesInRange_ParseTokens,
       {{109, 0, 0, 6}, {kKey, kWord, 0, 289}},
       2,
       12,
       0x30006u},
  };
  for (const qt::ParsedWordCase& c : cases) {
    if (qt::ParsedWord(c.parse, c.tokens, c.count, 64, c.offset) != c.expected) QT_FAIL(c.label);
  }
}
