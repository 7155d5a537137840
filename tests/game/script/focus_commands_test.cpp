// The focus and agent-reference commands on a kit agent: sequences that keep the focus bits apart,
// removed references dropped (reference 2 kept under the keep bit), keys by selector with the wrap
// and the bounds, linked objects by cursor, last entry or index, the attachment request, the
// messenger's slots, and the focus object's byte counters clamped or stored by low byte.
#include "game/agents/focus.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/script/behaviour_runner.h"
#include "game/script/key_path.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"

namespace {

struct Scene {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
  InstanceNodeType0* other;  // a second instance with an Agent record
};

Scene Make() {
  Scene s{};
  s.agent = qt::NewBehaviourAgent();
  s.runner = qt::AgentRunner(s.agent, 0);
  s.other = qt::NewBehaviourAgent();
  qt::KitAgentRecord(s.other, 7);
  return s;
}

InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }
u32 FocusBits(InstanceNodeType0* a) { return a->prototype.flags & 3u; }

// Runs command `id` with up to three payload words from +12.
void Run(Scene& s, u32 id, u32 w12 = 0, u32 w16 = 0, u32 w20 = 0) {
  const qt::CommandWord words[] = {{12, w12}, {16, w16}, {20, w20}};
  qt::RunFactoryCommand(s.runner, id, words, 3);
}

// A key path of `count` keys at (10 k, 1, 0), window 0 to count - 1, current key `key`.
KeyPath* GiveKeys(InstanceNodeType0* a, u32 count, u8 key) {
  a->key_path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  InitKeyPath(a->key_path);
  for (u32 k = 0; k < count; ++k) {
    auto* point = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
    *point = Vector4{10.0f * static_cast<f32>(k), 1.0f, 0.0f, 0.0f};
    AddKey(a->key_path, GuestAddress(point));
  }
  a->key_path->key = key;
  return a->key_path;
}

}  // namespace

// Each step's command and the focus bits it leaves; bits 0 and 1 are never both set.
QT_TEST(FocusCommands, SequencesKeepTheFocusBitsApart) {
  Scene s = Make();
  GiveKeys(s.other, 3, 0);  // the owner's keys are used
  s.runner->argument = ContextOf(s.other);
  s.agent->prototype.parent = &s.other->prototype;
  struct Step {
    const char* label;
    u32 id, word;
    u32 bits;
  };
  const Step steps[] = {
      {"originator", 134, 0, 1},          {"key 1 as the focus point", 28, 1, 2},
      {"owner", 174, 0, 1},               {"clear", 52, 0, 0},
      {"key as focus position only", 28, 1 | (3u << 9), 0},
      {"originator again", 134, 0, 1}, {"key selector 255", 28, 255, 1},
      {"attachment request without node", 57, 255, 0},
  };
  for (const Step& step : steps) {
    Run(s, step.id, step.word);
    if (FocusBits(s.agent) != step.bits) QT_FAIL(step.label);
  }
  QT_EXPECT_TRUE(HasFocusPosition(s.agent));
  QT_EXPECT_EQ(s.agent->player_position.x, 10.0f);
  QT_EXPECT_EQ(s.agent->player_position.w, 1.0f);
}

QT_TEST(FocusCommands, RemovedReferencesAreDroppedUnlessKept) {
  Scene s = Make();
  InstanceContext* removed = ContextOf(s.other);
  removed->flags |= kContextDormant;
  s.agent->agent_ref1 = removed;
  Run(s, 45, 248 | (1u << 8));  // source 248, destination 1
  QT_EXPECT_TRUE(s.agent->agent_ref1 == nullptr);
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);

  s.agent->agent_ref2 = removed;
  Run(s, 45, 247);  // without the keep bit: cleared, nothing stored
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
  s.agent->agent_ref2 = removed;
  s.agent->prototype.flags |= kAgentKeepRemovedRef2;
  Run(s, 45, 247);  // destination 0: the focus object
  QT_EXPECT_TRUE(s.agent->agent_ref2 == removed);
  QT_EXPECT_EQ(FocusBits(s.agent), 1u);
  QT_EXPECT_TRUE(s.agent->prototype.focus.instance == removed);
  Run(s, 45, 247 | (4u << 8));  // bit 2 of the destination: nothing
  Run(s, 98);
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
}

QT_TEST(FocusCommands, KeysBySelector) {
  Scene s = Make();
  KeyPath* path = GiveKeys(s.agent, 5, 4);
  Run(s, 28, 253);  // the next key from the last wraps to key 0
  QT_EXPECT_EQ(path->key, 0u);
  QT_EXPECT_TRUE((path->flags & kKeyPathWrapped) != 0);
  QT_EXPECT_EQ(FocusBits(s.agent), 2u);
  QT_EXPECT_EQ(s.agent->prototype.focus.position.x, 0.0f);
  QT_EXPECT_EQ(s.agent->prototype.focus.position.w, 1.0f);
  ClearFocus(s.agent);
  const u32 nothing[] = {5, 252, 255, 2 | (1u << 9)};  // past the count, none, store selector 1
  for (u32 word : nothing) Run(s, 28, word);
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
  path->key = 200;  // a current key past the table reads as no key
  Run(s, 28, 254);
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
  Run(s, 28, 3 | (1u << 12));  // bit 12 without a focus object: the agent's own keys
  QT_EXPECT_EQ(s.agent->prototype.focus.position.x, 30.0f);
}

QT_TEST(FocusCommands, LinkedObjects) {
  Scene s = Make();
  const u16 ids[3] = {1, 2, 3};
  InstanceNodeType0* linked[3];
  qt::LinkKitAgents(s.agent, ids, 3, linked);
  Run(s, 146, (1u << 8) | (1u << 15));  // the last of three entries
  QT_EXPECT_TRUE(s.agent->prototype.focus.instance == ContextOf(linked[2]));
  Run(s, 146, (1u << 8) | 1u | (1u << 12));  // entry 1 into agent reference 1
  QT_EXPECT_TRUE(s.agent->agent_ref1 == ContextOf(linked[1]));
  Run(s, 146, (1u << 8) | 0u | (2u << 12));  // destination 2 stores nothing
  QT_EXPECT_TRUE(s.agent->agent_ref2 == nullptr);
  Run(s, 146, (1u << 8) | 3u);  // past the count
  QT_EXPECT_TRUE(s.agent->prototype.focus.instance == ContextOf(linked[2]));
  ClearFocus(s.agent);
  Run(s, 146, (1u << 8) | (1u << 15) | (1u << 10));  // no focus object as the source
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
  Run(s, 146, 3);  // receiver 3 without a running behaviour
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
}

QT_TEST(FocusCommands, MessengerSlots) {
  Scene s = Make();
  Run(s, 59, 0);  // no messenger: the node's own request
  QT_EXPECT_EQ(qt::Calls("AgentRequestFocus"), 1u);
  QT_EXPECT_EQ(qt::CallArg("AgentRequestFocus", 0, 1), 0u);
  s.agent->prototype.user_message_data = GuestAddress(ContextOf(s.other));
  SetFocusPoint(s.other, Vector4{1.0f, 2.0f, 3.0f, 4.0f});
  s.agent->prototype.focus.instance = ContextOf(s.agent);
  s.agent->prototype.flags |= kAgentFocusInstance;
  Run(s, 59, 0);
  QT_EXPECT_EQ(FocusBits(s.agent), 2u);
  QT_EXPECT_EQ(s.agent->prototype.focus.position.z, 3.0f);
  QT_EXPECT_EQ(s.agent->prototype.focus.position.w, 4.0f);
  Run(s, 59, 3);  // the messenger has no focus position
  QT_EXPECT_TRUE(!HasFocusPosition(s.agent));
  Run(s, 67, 1);
  QT_EXPECT_TRUE(s.agent->agent_ref1 == ContextOf(s.other));
  QT_EXPECT_EQ(qt::Calls("AgentRequestFocus"), 1u);
}

QT_TEST(FocusCommands, FocusObjectBytes) {
  Scene s = Make();
  u8* bytes = GuestPointer<u8>(s.other->prototype.linked_record) + 24;
  SetFocusObject(s.agent, ContextOf(s.other));
  struct Case {
    const char* label;
    u32 id;
    u8 old;
    s32 value;
    u8 expected;
  };
  const Case cases[] = {
      {"add 10 to 250", 162, 250, 10, 255},
      {"add -300", 162, 20, -300, 0},
      {"set 300: the low byte", 170, 9, 300, 44},
  };
  for (const Case& c : cases) {
    bytes[2] = c.old;
    u32 value = 0;
    InitTaggedInt(&value, c.value);
    if (c.id == 162) Run(s, 162, 2, value);
    if (c.id == 170) Run(s, 170, 2, 255, value);
    if (bytes[2] != c.expected) QT_FAIL(c.label);
  }
  qt::KitAgentRecord(s.agent)[24 + 5] = 77;
  Run(s, 170, 2, 5);  // the agent's own byte counter 5
  QT_EXPECT_EQ(bytes[2], 77u);
  Run(s, 170, 40, 255);  // the record's class table is not a counter
  ContextOf(s.other)->flags |= kContextDormant;
  Run(s, 162, 2, 1);  // a removed focus object is dropped
  QT_EXPECT_EQ(bytes[2], 77u);
  QT_EXPECT_EQ(FocusBits(s.agent), 0u);
}
