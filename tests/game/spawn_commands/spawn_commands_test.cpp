// The spawning commands on the game's factory over a kit world, with kit agents as spawners: the
// factory's request word after every spawn, the update distance, the designator of the focus
// keywords, the spawn at the agent, the destroying of spawned attachments (never an unspawned one),
// and the spring's rest length, anchor and spawned body; the spawn parser's offset and persistent
// bits.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/libc/string.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/instance_factory.h"
#include "game/script/commands/command_classes.h"
#include "game/script/commands/linked_commands.h"
#include "game/script/script_factories.h"
#include "game/script/key_path.h"
#include "game/script/script_objects.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u16 kObjectId = 5;
constexpr u8 kWord = 4;
constexpr u16 kKey = kTokenDesignatorKey;

// The object node's operations that its own issue has not built yet: the agent check answers 1,
// the removal is recorded.
s32 NodeMayAct(GameNode*) { return 1; }
void NodeRemoved(GameNode* node) { qt::NeighbourCall("NodeRemoved", 0, node); }

struct World : qt::KitWorld {
  InstanceNodeType0* agent;
  BehaviourRunner* runner;
};
World NewWorld() {
  World w;
  static_cast<qt::KitWorld&>(w) = qt::NewKitWorld("spawn");
  qr::guest::ChunkManager() = GuestAddress(&w.manager->base);
  qt::ClassTable(qr::guest::kInstanceNodeType0Methods)
      .Entry(agent_slot::kMayAct, &NodeMayAct)
      .Entry(object_node_slot::kRemoved, &NodeRemoved);
  qt::GameObjectSpec(kObjectId).Type(0).Register(w.set);
  qt::GameObjectSpec(0).Type(0).Register(w.set);
  w.agent = qt::NewBehaviourAgent();
  qt::PlaceInChunk(w.agent->prototype.base.owner, w.chunk);
  w.runner = qt::AgentRunner(w.agent, 0);
  return w;
}
InstanceContext* ContextOf(InstanceNodeType0* a) { return a->prototype.base.owner; }
// Runs Cmd8 with the object id, the spawn word and the update byte; answers what agent reference
// 2 took (bit 38 is always set).
InstanceContext* Spawn(World& w, u16 id, u64 word, u8 update = 0, u32 variant = 0) {
  TaggedValue v = 0;
  InitTaggedInt(&v, static_cast<s32>(variant));
  const qt::CommandWord words[] = {{32, v},
                                   {36, id | (static_cast<u32>(update) << 24) | (255u << 16)},
                                   {40, static_cast<u32>(word | (u64{1} << 38))},
                                   {44, static_cast<u32>((word | (u64{1} << 38)) >> 32)}};
  w.agent->agent_ref2 = nullptr;
  qt::RunFactoryCommand(w.runner, 8, words, 4);
  return w.agent->agent_ref2;
}
constexpr u64 kNoEvent = 0xFFFF;
constexpr u64 kNoKeyPoint = u64{0xFF} << 16;
constexpr u64 kAtAgent = u64{1} << 31;

}  // namespace

QT_TEST(SpawnCommands, ClassTablesHoldTheirOperations) {
  const u32 ids[] = {8, 112, 75, 80};
  for (u32 id : ids) {
    auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
    QT_ASSERT_TRUE(c != nullptr);
    QT_EXPECT_TRUE(GuestPointer<u32>(c->table + kCommandExecuteSlot + 4)[0] != 0);
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandDestroySlot, 3u);
  }
}

// After every spawn, made or not, the persistent-slot request is clear and the spawn value 0xFF.
QT_TEST(SpawnCommands, RequestWordReset) {
  struct Row {
    const char* label;
    u16 id;
    bool made;
  };
  const Row kRows[] = {{"made", kObjectId, true},
                       {"bit 40 without agent reference 2: none", kObjectId, false}};
  for (const Row& r : kRows) {
    World w = NewWorld();
    const u64 word = kNoEvent | kNoKeyPoint | (u64{1} << 39) | (u64{1} << 47) |
                     (r.made ? 0 : u64{1} << 40);
    InstanceContext* made = Spawn(w, r.id, word, 0, 7);
    if ((made != nullptr) != r.made) QT_FAIL(r.label);
    if ((w.factory->requests & kRequestPersistentSlots) != 0) QT_FAIL(r.label);
    if (SpawnValue(w.factory) != kNoSpawnValue) QT_FAIL(r.label);
  }
}

QT_TEST(SpawnCommands, UpdateDistance) {
  World w = NewWorld();
  InstanceContext* plain = Spawn(w, kObjectId, kNoEvent | kNoKeyPoint);
  QT_ASSERT_TRUE(plain != nullptr);
  const u16 standing = GetGameNode_(&plain->nodes, 1)->activity_allowance;
  struct Row {
    u8 byte;
    u16 expected;
  };
  const Row kRows[] = {{10, 100}, {255, 0xFFFF}, {0, standing}};
  for (const Row& r : kRows) {
    InstanceContext* made = Spawn(w, kObjectId, kNoEvent | kNoKeyPoint, r.byte);
    QT_ASSERT_TRUE(made != nullptr);
    QT_EXPECT_EQ(GetGameNode_(&made->nodes, 1)->activity_allowance, r.expected);
  }
}

// Keywords 28 and 29 together target the focus object: the new instance stands at its position.
QT_TEST(SpawnCommands, FocusKeywordsTargetTheFocusObject) {
  World w = NewWorld();
  InstanceNodeType0* focus = qt::NewBehaviourAgent();
  qt::SetPlacePosition(ContextOf(focus), 7.0f, 0.0f, 5.0f);
  w.agent->prototype.focus.instance = ContextOf(focus);
  w.agent->prototype.flags |= kAgentFocusInstance;
  const ScriptToken tokens[] = {{kKey, kWord, 0, 28}, {kKey, kWord, 0, 29}};
  ScriptCommand* c =
      qt::ParsedFactoryCommand(8, Cmd8_SpawnResidentAgent_ParseTokens, tokens, 2);
  *GuestPointer<u16>(GuestAddress(c) + 36) = kObjectId;
  *GuestPointer<u64>(GuestAddress(c) + 40) |= kNoKeyPoint | kNoEvent | u64{1} << 38;
  w.agent->agent_ref2 = nullptr;
  qt::ExecuteCommand(c, w.runner);
  InstanceContext* made = w.agent->agent_ref2;
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(made->place->position.x, 7.0f);
  QT_EXPECT_EQ(made->place->position.z, 5.0f);
  qt::DestroyFactoryCommand(c);
}

QT_TEST(SpawnCommands, SpawnParser) {
  const ScriptToken small[] = {{2, 0, 0, __builtin_bit_cast(u32, 0.00001f)}};
  QT_EXPECT_EQ((qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, small, 1, 48, 40) >> 30) & 1u,
               0u);
  const ScriptToken big[] = {{2, 0, 0, __builtin_bit_cast(u32, 0.001f)}};
  QT_EXPECT_EQ((qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, big, 1, 48, 40) >> 30) & 1u,
               1u);
  const ScriptToken zero[] = {{157, 0, 0, 0}};
  QT_EXPECT_EQ((qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, zero, 1, 48, 44) >> 7) & 1u,
               1u);
  const ScriptToken both[] = {{157, 0, 0, 0}, {157, 0, 0, 1}};
  QT_EXPECT_EQ((qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, both, 2, 48, 44) >> 7) & 1u,
               0u);
  const ScriptToken spaces[] = {{kKey, kWord, 0, 161}, {7, 0, 0, 9}};
  QT_EXPECT_EQ((qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, spaces, 2, 48, 40) >> 24) & 31u,
               5u);
  QT_EXPECT_EQ(qt::ParsedWord(Cmd8_SpawnResidentAgent_ParseTokens, spaces, 2, 48, 36) >> 16 & 0xFFu,
               8u);
}

// At the agent: attached as a rider, both partner words set; then destroyed again by Cmd75, which
// leaves an unspawned attachment alone.
QT_TEST(SpawnCommands, SpawnAtAgentAndDestroy) {
  World w = NewWorld();
  InstanceContext* self = ContextOf(w.agent);
  auto* record = reinterpret_cast<ObjectInstanceContextBase*>(qt::KitAgentRecord(w.agent, 0));
  record->owner = self;
  InstanceContext* plain = qt::NewContext(w.chunk);
  QT_ASSERT_TRUE(AttachRider(AttachmentsOf(self), self, plain, 0, nullptr) != 0);
  InstanceContext* made = Spawn(w, kObjectId, kNoEvent | kNoKeyPoint | kAtAgent);
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_TRUE(made->slot != -1);
  QT_EXPECT_EQ(made->collision.skip_partner, GuestAddress(self));
  QT_EXPECT_EQ(self->collision.skip_partner, GuestAddress(made));
  AttachmentNode* n = AttachmentsOfContext(self);
  QT_ASSERT_TRUE(n != nullptr && n->links != nullptr);
  QT_EXPECT_EQ(LinkCount(n->links), 2u);
  // The first unslotted attachment is the unspawned one: nothing happens.
  const qt::CommandWord first[] = {{12, 255u}};
  qt::RunFactoryCommand(w.runner, 75, first, 1);
  QT_EXPECT_EQ(LinkCount(n->links), 2u);
  // Keyword 62: every spawned one.
  const qt::CommandWord all[] = {{12, 255u | (1u << 8)}};
  qt::RunFactoryCommand(w.runner, 75, all, 1);
  QT_ASSERT_TRUE(n->links != nullptr);
  QT_EXPECT_EQ(LinkCount(n->links), 1u);
  QT_EXPECT_TRUE(GetUnslottedObject(n->links) == plain);
}

QT_TEST(SpawnCommands, SpringRestAnchorAndBody) {
  struct Row {
    const char* label;
    u32 bits;
    f32 rest;
    f32 anchor_x;
    bool body;
  };
  // The agent at the origin; the space anchor (3, 4, 0); the focus object at x 10 with the anchor
  // offset (1, 0, 0).
  const Row kRows[] = {
      {"relaxed: measured to the anchor, no body", 0xFFFFu << 4, 5.0f, 3.0f, false},
      {"object id 0 spawns object 0", 0u << 4, 5.0f, 3.0f, true},
      {"on the focus object: world rest length, anchor in its axes", (0xFFFFu << 4) | (1u << 21),
       11.0f, 1.0f, false},
  };
  for (const Row& r : kRows) {
    World w = NewWorld();
    auto* record = reinterpret_cast<u8*>(qt::KitAgentRecord(w.agent, 0));
    *reinterpret_cast<u16*>(record + 20) = w.entry->id;
    qt::SetPlacePosition(ContextOf(w.agent), 0.0f, 0.0f, 0.0f);
    InstanceNodeType0* focus = qt::NewBehaviourAgent();
    qt::SetPlacePosition(ContextOf(focus), 10.0f, 0.0f, 0.0f);
    w.agent->prototype.focus.instance = ContextOf(focus);
    w.agent->prototype.flags |= kAgentFocusInstance;
    // The space anchor: the agent's placement (2, 4, 0) in space 1 with the offset (1, 0, 0).
    w.agent->prototype.current_placement->position = Vector4{2.0f, 4.0f, 0.0f, 1.0f};
    w.agent->prototype.current_placement->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    const qt::CommandWord words[] = {{32, __builtin_bit_cast(u32, 1.0f)},
                                     {44, __builtin_bit_cast(u32, 1.0f)},
                                     {48, r.bits | 1u},
                                     {52, 255u << 8 | 255u}};
    qt::RunFactoryCommand(w.runner, 80, words, 4);
    AttachmentNode* n = AttachmentsOfContext(ContextOf(w.agent));
    QT_ASSERT_TRUE(n != nullptr && n->links != nullptr);
    QT_ASSERT_EQ(LinkCount(n->links), 1u);
    const AttachmentLink* link = n->links->entries[0];
    if (link->param_c != r.rest || link->anchor.x != r.anchor_x) QT_FAIL(r.label);
    if ((link->raw_object != nullptr) != r.body) QT_FAIL(r.label);
  }
}

// Bits 51 and 52 copy the spawner's keys and sub-paths into the new agent's key path, only when
// the new agent passes the agent check; a spawner without a key path gives nothing.
QT_TEST(SpawnCommands, KeyPathCopiesOfBits51And52) {
  struct Row {
    const char* label;
    u64 bits;
    s32 may_act;
    bool route;
    u8 keys;
    u8 sub_paths;
  };
  const Row kRows[] = {
      {"bit 51: the keys", u64{1} << 51, 1, true, 2, 0},
      {"bit 52: the sub-paths", u64{1} << 52, 1, true, 0, 1},
      {"both", (u64{1} << 51) | (u64{1} << 52), 1, true, 2, 1},
      {"the agent check answers 0", (u64{1} << 51) | (u64{1} << 52), 0, true, 0, 0},
      {"no key path on the spawner", (u64{1} << 51) | (u64{1} << 52), 1, false, 0, 0},
      {"neither bit", 0, 1, true, 0, 0},
  };
  for (const Row& r : kRows) {
    World w = NewWorld();
    static s32 may_act;
    may_act = r.may_act;
    qt::ClassTable(qr::guest::kInstanceNodeType0Methods)
        .Entry(agent_slot::kMayAct, +[](GameNode*) { return may_act; });
    w.agent->key_path = nullptr;
    if (r.route) {
      w.agent->key_path = qt::NewRecord<KeyPath>();
      QT_ASSERT_TRUE(w.agent->key_path != nullptr);
      InitKeyPath(w.agent->key_path);
      for (u32 i = 0; i < 2; ++i) AddKey(w.agent->key_path, GuestAddress(qt::NewRecord<Vector4>()));
      AddSubPath(w.agent->key_path, GuestAddress(qt::NewRecord<Vector4>()));
      w.agent->key_path->parameter = 0.5f;
    }
    InstanceContext* made = Spawn(w, kObjectId, kNoEvent | kNoKeyPoint | r.bits);
    QT_ASSERT_TRUE(made != nullptr);
    auto* node = reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&made->nodes, 1));
    QT_ASSERT_TRUE(node != nullptr);
    QT_ASSERT_TRUE(node->key_path != nullptr);
    if (node->key_path->key_count != r.keys) QT_FAIL(r.label);
    if (node->key_path->sub_path_count != r.sub_paths) QT_FAIL(r.label);
    if ((node->key_path->parameter == 0.5f) != (r.sub_paths != 0)) QT_FAIL(r.label);
  }
}
