// The base and instance-state conditions, each built by the factory and checked through its class
// table on a kit agent: time since the body was entered and since the runner's mark, counters,
// soft flags, byte counters (numbers past the Agent record read 0.0), trigger groups, constants
// and the else case.
#include "game/animation/ogi_animator.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/script/behaviour_runner.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/script_factories.h"
#include "game/sound/music.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/instances/reference.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

namespace {

struct Fixture {
  InstanceNodeType0* agent;
  ExecutionState state;
  u8* record;  // the Agent record
  u32* soft_flags;
  ChunkTable* counters;
  BehaviourRunner* runner;
};

Fixture Make() {
  Fixture f{};
  f.agent = qt::NewBehaviourAgent();
  f.record = static_cast<u8*>(MemoryAllocate(68));
  memset(f.record, 0, 68);
  f.agent->prototype.linked_record = GuestAddress(f.record);
  f.soft_flags = static_cast<u32*>(MemoryAllocate(16));
  memset(f.soft_flags, 0, 16);
  f.agent->prototype.property_block = GuestAddress(f.soft_flags);
  f.counters = static_cast<ChunkTable*>(MemoryAllocate(sizeof(ChunkTable)));
  memset(f.counters, 0, sizeof(ChunkTable));
  qr::guest::ChunkManagerForConditions() = GuestAddress(f.counters);
  f.runner = qt::AgentRunner(f.agent, 0);
  qr::guest::CurrentScriptCall() = GuestAddress(f.runner);
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  return f;
}

f32 Check(Fixture& f, u32 header, f32 threshold, s32 now) {
  auto* c = GuestPointer<ScriptCondition>(
      BuildScriptCondition(nullptr, header & 0xFFFFu, kBuildCondition));
  c->header = header;
  c->threshold = threshold;
  const f32 v = CallClassTableAt(c, kConditionTableWord, kConditionCheckSlot,
                                 &f.agent->prototype.base, &f.state, &now);
  CallClassTableAt(c, kConditionTableWord, kConditionDestroySlot, 3u);
  return v;
}

u32 WithParameter(u32 id, u32 parameter) { return id | (parameter << 17); }

}  // namespace

QT_TEST(BaseConditions, Cases) {
  Fixture f = Make();
  f.state.start_time = 1000;
  SetGameCounter(f.counters, 3, 3);
  SetGameCounter(f.counters, 999, -7);
  f.soft_flags[0] = 1u << 5;
  f.record[24 + 2] = 200;
  f.record[24 + 39] = 9;
  f.agent->prototype.byte_8c = 3;
  qr::guest::TriggerGroup() = 5;
  f.runner->marked_time = 100;
  struct Case {
    const char* label;
    u32 header;
    f32 threshold;
    s32 now;
    f32 expected;
  };
  const Case cases[] = {
      {"Cond0 always", 0, 0, 0, 1.0f},
      {"Cond5 on entry", 5, 0, 1000, 0.0f},
      {"Cond5 a second later", 5, 0, 10000, 1.0f},
      {"Cond5 not clamped", 5, 0, 100, -0.1f},
      {"Cond59 counter 3", WithParameter(59, 3), 0, 0, 3.0f},
      {"Cond59 the last counter", WithParameter(59, 999), 0, 0, -7.0f},
      {"Cond59 past the counters", WithParameter(59, 1000), 0, 0, 0.0f},
      {"Cond60 equal gives twice", WithParameter(60, 3), 3, 0, 6.0f},
      {"Cond60 unequal", WithParameter(60, 3), 4, 0, 0.0f},
      {"Cond67 param 37 tests bit 5", WithParameter(67, 37), 0, 0, 1.0f},
      {"Cond67 bit 4", WithParameter(67, 4), 0, 0, 0.0f},
      {"Cond91 byte counter 2", WithParameter(91, 2), 0, 0, 200.0f},
      {"Cond91 the last byte counter", WithParameter(91, 39), 0, 0, 9.0f},
      {"Cond91 past the counters", WithParameter(91, 40), 0, 0, 0.0f},
      {"Cond92 equal", WithParameter(92, 2), 200, 0, 400.0f},
      {"Cond92 unequal", WithParameter(92, 2), 201, 0, 0.0f},
      {"Cond115 zero", 115, 0, 0, 0.0f},
      {"Cond171 own 3 global 5", 171, 0, 0, -2.0f},
      {"Cond172 since the mark", 172, 0, 9100, 1.0f},
      {"Cond172 a mark in the future", 172, 0, 50, 0.0f},
      {"Cond174 always", 174, 0, 0, 1.0f},
      {"Cond175 never", 175, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const f32 v = Check(f, c.header, c.threshold, c.now);
    if (qt::UlpDistance(v, c.expected) > 1) QT_FAIL(c.label);
  }
  // No mark, and no trigger group: both read 0.
  f.runner->marked_time = 0;
  QT_EXPECT_EQ(Check(f, 172, 0, 9100), 0.0f);
  qr::guest::TriggerGroup() = 255;
  QT_EXPECT_EQ(Check(f, 171, 0, 0), 0.0f);
  // No runner in call: no mark either.
  qr::guest::CurrentScriptCall() = 0;
  QT_EXPECT_EQ(Check(f, 172, 0, 9100), 0.0f);
}

// Cond2_Else records the body under weighing in the level's else slot and answers 0.
QT_TEST(BaseConditions, TheElseCaseRecordsItsBody) {
  Fixture f = Make();
  qr::guest::ScriptStateBodyPtr() = 0x123450u;
  QT_EXPECT_EQ(Check(f, 2, 0, 0), 0.0f);
  QT_EXPECT_EQ(GuestAddress(f.state.pending_body), 0x123450u);
}

namespace {

// A model node (class 3) on the agent's context whose +36 names the animation player `player`.
void GiveModelNode(Fixture& f, u32 player) {
  auto* node = static_cast<u32*>(MemoryAllocate(48));
  memset(node, 0, 48);
  node[9] = player;
  InstanceContext* context = f.agent->prototype.base.owner;
  context->nodes.nodes[3] = reinterpret_cast<GameNode*>(node);
  context->nodes.classes |= 1u << 3;
}

}  // namespace

// Animation, cutscene stream, persistent flag and script slot conditions, with the neighbours'
// answers set call by call.
QT_TEST(BaseConditions, AnimationCutsceneFlagsAndSlots) {
  Fixture f = Make();
  QT_EXPECT_EQ(Check(f, 7, 0, 0), 1.0f);  // no model node: finished
  QT_EXPECT_EQ(Check(f, 58, 0, 0), 0.0f);
  // The base slot of a model playing 75 frames at 30 a second: 2.5 s left until it has run.
  qt::AnimationStartUpValues();
  const u8 parents[1] = {255};
  auto* animator = static_cast<OgiAnimator*>(MemoryAllocate(sizeof(OgiAnimator)));
  InitOgiAnimatorService(animator, GuestAddress(qt::NewSkeleton(1, parents)), 0, 0);
  AnimationRequest r;
  InitAnimationRequest(&r, GuestAddress(qt::NewAnimation(75, 30)), 1.0f);
  StartAnimation(GuestAddress(animator), &r, kAnimatorBaseSlot);
  GiveModelNode(f, GuestAddress(animator));
  QT_EXPECT_EQ(Check(f, 7, 0, 0), 0.0f);
  QT_EXPECT_NEAR(Check(f, 58, 0, 0), 2.5f, 0.001f);
  ProgressOgiAnimator(animator, 0, 0);
  ProgressOgiAnimator(animator, 18000, 0);  // at 2 s, 0.5 s left: not finished
  QT_EXPECT_EQ(Check(f, 7, 0, 0), 0.0f);
  ProgressOgiAnimator(animator, 22500, 0);
  QT_EXPECT_EQ(Check(f, 7, 0, 0), 1.0f);

  QT_EXPECT_EQ(Check(f, 159, 0, 0), 0.0f);
  qt::SkipDrives(&f.agent->prototype.base);
  QT_EXPECT_EQ(Check(f, 159, 0, 0), 1.0f);
  qt::NoSkip();
  // A sound-only video whose stream is ready on the cutscene channel.
  auto* video = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
  qr::guest::VideoController() = GuestAddress(video);
  video->flags |= kVideoSoundOnly;
  CreateMusic();
  SoundSystem* sound = TheSoundSystem();
  QT_ASSERT_TRUE(sound != nullptr);
  sound->prepared[kCutsceneChannel] = GuestAddress(&sound->players[0]);
  QT_EXPECT_EQ(Check(f, 159, 0, 0), 0.0f);  // not prepared yet
  SetMusicState(&sound->players[0], kMusicPrepared);
  QT_EXPECT_EQ(Check(f, 159, 0, 0), 1.0f);

  // The persistent flag: type record bit 6 (has one), bit 7 (the saved set).
  u8 type = 0x40;
  *reinterpret_cast<u32*>(f.record + 12) = GuestAddress(&type);
  *reinterpret_cast<u16*>(f.record + 20) = 4;  // chunk id
  *reinterpret_cast<u16*>(f.record + 22) = 3;  // flag index
  QT_EXPECT_EQ(Check(f, 12, 0, 0), 0.0f);      // no chunk 4
  auto* chunk = static_cast<ChunkEntry*>(MemoryAllocate(sizeof(ChunkEntry)));
  memset(chunk, 0, sizeof(ChunkEntry));
  chunk->id = 4;
  chunk->saved = NewSavedChunkFlagStore();
  chunk->unsaved = NewUnsavedChunkFlagStore();
  f.counters->entries[0] = chunk;
  f.counters->count = 1;
  SetPersistentFlag(chunk->saved, 3, 1);
  QT_EXPECT_EQ(Check(f, 12, 0, 0), 0.0f);  // the unsaved set
  type = 0xC0;
  QT_EXPECT_EQ(Check(f, 12, 0, 0), 1.0f);
  type = 0x80;  // no persistent state
  QT_EXPECT_EQ(Check(f, 12, 0, 0), 0.0f);

  // A script slot of the game object: held, empty, past the array.
  auto* object = static_cast<GameObject*>(MemoryAllocate(sizeof(GameObject)));
  memset(object, 0, sizeof(GameObject));
  u16 slots[2] = {0x21, 0xFFFF};
  object->scripts.items = GuestAddress(slots);
  object->scripts.count = 2;
  f.agent->prototype.game_object = GuestAddress(object);
  QT_EXPECT_EQ(Check(f, WithParameter(153, 0), 0, 0), 1.0f);
  QT_EXPECT_EQ(Check(f, WithParameter(153, 1), 0, 0), 0.0f);
  QT_EXPECT_EQ(Check(f, WithParameter(153, 2), 0, 0), 0.0f);
}

// The context's flag bits, slot and the chunk link's flags; the Agent record's presence; the node's
// flag bits, its byte +340 and float +372 (these three only while the node takes part).
QT_TEST(BaseConditions, ContextNodeAndLinkStates) {
  Fixture f = Make();
  InstanceContext* context = f.agent->prototype.base.owner;
  f.record[64] = 7;  // the record's class-table word: byte counter 40 is not a counter
  u32 presence[3] = {0, 0, 0};
  memcpy(&presence[2], "\x00\x00\x20\x40", 4);  // 2.5f
  auto* presence_record = static_cast<u32*>(MemoryAllocate(12));
  memcpy(presence_record, presence, 12);
  *reinterpret_cast<u32*>(f.record + 16) = GuestAddress(presence_record);
  u32* link = static_cast<u32*>(MemoryAllocate(8));
  u32* manager = static_cast<u32*>(MemoryAllocate(32));
  memset(manager, 0, 32);
  manager[7] = GuestAddress(link);
  qr::guest::ChunkLoadingManager() = GuestAddress(manager);
  struct Case {
    const char* label;
    u32 context_flags, link_flags;
    u32 header;
    f32 expected;
  };
  const Case cases[] = {
      {"Cond1 context bit 4", 1u << 4, 0, 1, 1.0f},
      {"Cond1 bits 3 and 5", (1u << 3) | (1u << 5), 0, 1, 0.0f},
      {"Cond4 context bit 10", 1u << 10, 0, 4, 1.0f},
      {"Cond4 bits 9 and 11", (1u << 9) | (1u << 11), 0, 4, 0.0f},
      {"Cond65 context bit 8", 1u << 8, 0, 65, 1.0f},
      {"Cond65 bits 7 and 9", (1u << 7) | (1u << 9), 0, 65, 0.0f},
      {"Cond6 link bit 10", 0, 1u << 10, 6, 1.0f},
      {"Cond6 link bits 9 and 11", 0, (1u << 9) | (1u << 11), 6, 0.0f},
      {"Cond176 link bit 11", 0, 1u << 11, 176, 1.0f},
      {"Cond176 link bits 10 and 12", 0, (1u << 10) | (1u << 12), 176, 0.0f},
      {"Cond91 40 is past the counters", 0, 0, WithParameter(91, 40), 0.0f},
      {"Cond114 the presence's value", 0, 0, 114, 2.5f},
  };
  for (const Case& c : cases) {
    context->flags = c.context_flags;
    link[1] = c.link_flags;
    const f32 v = Check(f, c.header, 0, 0);
    if (v != c.expected) QT_FAIL(c.label);
  }
  // No link record, no manager: the link's flags read 0.
  link[1] = ~0u;
  manager[7] = 0;
  QT_EXPECT_EQ(Check(f, 176, 0, 0), 0.0f);
  qr::guest::ChunkLoadingManager() = 0;
  QT_EXPECT_EQ(Check(f, 176, 0, 0), 0.0f);
  *reinterpret_cast<u32*>(f.record + 16) = 0;
  QT_EXPECT_EQ(Check(f, 114, 0, 0), 0.0f);
  // Node flag bits 16, 17 and 15 and the node's byte +340 (over 255) and float +372.
  u8* node = reinterpret_cast<u8*>(f.agent);
  f.agent->prototype.flags = 1u << 16;
  node[340] = 51;
  const f32 value = 0.75f;
  memcpy(node + 372, &value, 4);
  QT_EXPECT_EQ(Check(f, 83, 0, 0), 1.0f);
  QT_EXPECT_EQ(Check(f, 84, 0, 0), 0.0f);
  QT_EXPECT_EQ(Check(f, 85, 0, 0), 0.0f);
  QT_EXPECT_EQ(Check(f, 86, 0, 0), 0.2f);
  QT_EXPECT_EQ(Check(f, 170, 0, 0), 0.75f);
  // Each node flag alone answers its own class only (83 bit 16, 84 bit 17, 85 bit 15).
  const u32 flag_ids[][2] = {{83, 16}, {84, 17}, {85, 15}};
  for (const auto& set : flag_ids) {
    f.agent->prototype.flags = 1u << set[1];
    for (const auto& id : flag_ids) QT_EXPECT_EQ(Check(f, id[0], 0, 0), (id[0] == set[0] ? 1.0f : 0.0f));
  }
  // While the node takes no part (its class table's motion-active slot answers 0), the node flags,
  // the byte and the float read 0 whatever they hold.
  f.agent->prototype.flags = (1u << 15) | (1u << 16) | (1u << 17);
  qt::SetReturn("AgentMayAct", 0);
  const u32 node_ids[] = {83, 84, 85, 86, 170};
  for (u32 id : node_ids) QT_EXPECT_EQ(Check(f, id, 0, 0), 0.0f);
  qt::SetReturn("AgentMayAct", 1);
  // A soft flag without a property block reads 0.
  f.agent->prototype.property_block = 0;
  QT_EXPECT_EQ(Check(f, WithParameter(67, 5), 0, 0), 0.0f);
  // Without an Agent record, or without the chunk table, these read 0.
  f.agent->prototype.linked_record = 0;
  QT_EXPECT_EQ(Check(f, 114, 0, 0), 0.0f);
  qr::guest::ChunkManagerForConditions() = 0;
  QT_EXPECT_EQ(Check(f, WithParameter(59, 3), 0, 0), 0.0f);
  context->slot = -1;
  QT_EXPECT_EQ(Check(f, 133, 0, 0), 0.0f);
  context->slot = 0;
  QT_EXPECT_EQ(Check(f, 133, 0, 0), 1.0f);
}

// Whether the agent stands in the player's chunk, and whether the video player's state is 5.
QT_TEST(BaseConditions, PlayerChunkAndVideoState) {
  Fixture f = Make();
  InstanceContext* context = f.agent->prototype.base.owner;
  auto* player = qt::NewRecord<InstanceContext>();
  auto* ref = qt::NewRecord<ReferenceRecord>();
  ref->target = player;
  qr::guest::PlayerContextRef() = GuestAddress(ref);
  auto* chunk = reinterpret_cast<ChunkData*>(MemoryAllocate(16));
  auto* other = reinterpret_cast<ChunkData*>(MemoryAllocate(16));
  context->chunk = chunk;
  player->chunk = chunk;
  QT_EXPECT_EQ(Check(f, 152, 0, 0), 1.0f);
  player->chunk = other;
  QT_EXPECT_EQ(Check(f, 152, 0, 0), 0.0f);
  ref->target = nullptr;  // the player gone: a chunk of none
  QT_EXPECT_EQ(Check(f, 152, 0, 0), 0.0f);
  context->chunk = nullptr;
  QT_EXPECT_EQ(Check(f, 152, 0, 0), 1.0f);

  s32* video = static_cast<s32*>(MemoryAllocate(16));
  qr::guest::VideoController() = 0;
  QT_EXPECT_EQ(Check(f, 156, 0, 0), 0.0f);
  qr::guest::VideoController() = GuestAddress(video);
  const s32 states[] = {4, 5, 6};
  for (s32 state : states) {
    video[2] = state;
    QT_EXPECT_EQ(Check(f, 156, 0, 0), state == 5 ? 1.0f : 0.0f);
  }
}

// The instance type (Cond47: int property 0 equals the parameter) and bit 0 of int property 0
// (Cond158: 1.0 while clear), read from the agent's property holder; without a holder both read 0.
QT_TEST(BaseConditions, IntProperty0OfTheHolder) {
  Fixture f = Make();
  struct Case {
    const char* label;
    s32 ints[2];  // int properties 0 and 1 of a type-1 holder
    u32 header;
    f32 expected;
  };
  const Case cases[] = {
      {"Cond47 int 0 is the parameter", {3, 4}, WithParameter(47, 3), 1.0f},
      {"Cond47 int 1 is not the type", {3, 4}, WithParameter(47, 4), 0.0f},
      {"Cond47 another type", {3, 4}, WithParameter(47, 2), 0.0f},
      {"Cond158 bit 0 clear, bit 1 set", {2, 1}, 158, 1.0f},
      {"Cond158 bit 0 set", {3, 0}, 158, 0.0f},
  };
  for (const Case& c : cases) {
    InstancePropsList* list = qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {c.ints, 2});
    f.agent->prototype.property_block = GuestAddress(qt::NewHolder(1, list));
    if (Check(f, c.header, 0, 0) != c.expected) QT_FAIL(c.label);
  }
  f.agent->prototype.property_block = 0;
  QT_EXPECT_EQ(Check(f, WithParameter(47, 0), 0, 0), 0.0f);
  QT_EXPECT_EQ(Check(f, 158, 0, 0), 0.0f);
}
