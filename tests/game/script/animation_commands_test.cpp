// The animation commands on a kit agent with a model node: DoAnimation's slot draw, its rate from a
// rate, a variation or a duration, its blend and play flags, its stop without an animation and its
// shadow slot; ClearAnimation's blend in ticks; ForceAnimationUpdate's bits; the three parsers.
#include "game/animation/animation_player.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/objects/game_object.h"
#include "game/objects/resource_set.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u32 kAnimator = 0x4000;

struct ModelNode {
  GameNode base;
  u32 flags;  // +24
  u32 words[2];
  u32 animator;  // +36
};

struct Scene {
  Agent* agent;
  BehaviourRunner* runner;
  ModelNode* model;
  u32 animation;  // animation 7: 60 frames at 30 a second
};

// Script slots 0-5 each name OGI 5; slots 0-4 animation 7, slot 5 none. A model node with an
// animator (none when `animator` is 0), and a shadow node (class 10).
Scene Make(u32 animator = kAnimator) {
  Scene s{};
  qt::ClearCalls();
  qt::SeedLibraryRandom(11);
  qr::guest::TicksToTime() = 9000.0f;  // the data image's clock units a second
  qt::GameObjectSpec spec(1);
  for (u32 slot = 0; slot < 6; ++slot) spec.Model(5).Animation(slot < 5 ? 7 : 0xFFFF);
  GameObject* object = spec.Build();
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::PutResourceRecord(set->tables[kOgiResources], 5, 16);
  s.animation = qt::PutResourceRecord(set->tables[kAnimationResources], 7, 16);
  GuestPointer<u32>(s.animation)[2] = 60u << 2 | 30u << 18;
  s.agent = qt::NewTestAgent();
  s.agent->prototype.game_object = GuestAddress(object);
  InstanceContext* c = qt::NewAgentContext(nullptr, s.agent);
  s.model = qt::NewRecord<ModelNode>();
  InitGameNode_(&s.model->base);
  s.model->animator = animator;
  c->nodes.nodes[3] = &s.model->base;
  c->nodes.classes |= 1u << 3;
  GameNode* shadow = static_cast<GameNode*>(MemoryAllocate(44));
  InitGameNode_(shadow);
  *GuestPointer<u8>(GuestAddress(shadow) + 24) = 0;
  c->nodes.nodes[10] = shadow;
  c->nodes.classes |= 1u << 10;
  s.runner = qt::AgentRunner(s.agent, 0);
  return s;
}

// A DoAnimation with the word, the tagged floats at +16, +20, +24 and the script slots.
struct Animation {
  u32 word;
  f32 blend, rate, variation;
  u8 slots[4];
};

void Run(Scene& s, const Animation& a) {
  ScriptCommand* c = qt::NewFactoryCommand(9);
  Payload<u32>(c, 12) = a.word;
  InitTaggedFloat(&Payload<TaggedValue>(c, 16), a.blend);
  InitTaggedFloat(&Payload<TaggedValue>(c, 20), a.rate);
  InitTaggedFloat(&Payload<TaggedValue>(c, 24), a.variation);
  for (u32 i = 0; i < 4; ++i) Payload<u8>(c, 32 + i) = a.slots[i];
  qt::ExecuteCommand(c, s.runner);
  qt::DestroyFactoryCommand(c);
}

f32 Rate(u32 call) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("InitAnimationPlayer", call, 2)));
}
u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

QT_TEST(AnimationCommands, SlotDraw) {
  // Count 1 always takes entry 0; count 3 draws among entries 0-2; a count past the four entries
  // draws among the four.
  struct Case {
    const char* label;
    u32 count;
    u32 seen_mask;  // the slots that may be drawn
  } cases[] = {{"one", 1, 1u << 2},
               {"three", 3, 1u << 2 | 1u << 4 | 1u << 1},
               {"nine", 9, 1u << 2 | 1u << 4 | 1u << 1 | 1u << 3}};
  for (const Case& k : cases) {
    Scene s = Make();
    u32 seen = 0;
    for (u32 i = 0; i < 48; ++i) Run(s, {k.count, 0, 1, 0, {2, 4, 1, 3}});
    for (u32 i = 0; i < qt::Calls("GetOgiID_FromScriptSlots"); ++i) {
      seen |= 1u << qt::CallArg("GetOgiID_FromScriptSlots", i, 1);
    }
    if (seen != k.seen_mask) QT_FAIL(k.label);
    QT_EXPECT_EQ(qt::Calls("StartAnimatorSlot"), 48u);
  }
}

QT_TEST(AnimationCommands, RateFromRateVariationOrDuration) {
  Scene s = Make();
  Run(s, {1u | 1u << 15, 0, 4.0f, 0, {0}});  // 60 frames at 30 a second (2 s) over 4 s
  QT_EXPECT_BITS(Rate(0), 0.5f);
  Run(s, {1u, 0, 2.0f, 0, {0}});  // neither: 1.0
  QT_EXPECT_BITS(Rate(1), 1.0f);
  for (u32 i = 0; i < 32; ++i) Run(s, {1u | 1u << 14 | 1u << 16, 0, 1.5f, 0.25f, {0}});
  for (u32 i = 0; i < 32; ++i) {
    const f32 r = Rate(2 + i);
    QT_EXPECT_GE(r, 1.25f);
    QT_EXPECT_LT(r, 1.75f);
  }
  Run(s, {1u | 1u << 14 | 1u << 15, 0, 1.5f, 0.25f, {0}});  // a rate wins over a duration
  QT_EXPECT_BITS(Rate(34), 1.5f);
  QT_EXPECT_EQ(qt::CallArg("InitAnimationPlayer", 0, 1), s.animation);
}

QT_TEST(AnimationCommands, BlendFlagsAndSlot) {
  // The kit's player is made with flags 0x80000027 and a blend of -7: bits 0, 2 and 5 are the
  // word's, bit 1 the blend's, bits 3 and 4 flag 3's or the start value's.
  struct Case {
    const char* label;
    u32 word;
    f32 blend;
    u32 flags;
    s32 ticks;
    u32 slot;
  } cases[] = {
      {"nothing given", 1u | 0x7u << 4, 0.5f, 0x80000002u, -7, 7},
      {"a blend of 0", 1u | 1u << 13 | 0xFFu << 4, 0.0f, 0x80000000u, 0, 255},
      {"a blend of 0.5 s", 1u | 1u << 13, 0.5f, 0x80000002u, 4500, 0},
      {"flags 0, 2, 5", 1u | 1u << 12 | 1u << 19 | 1u << 20, 0, 0x80000027u, -7, 0},
      {"flag 3 over a start value", 1u | 1u << 18 | 1u << 17, 0, 0x8000000Au, -7, 0},
      {"a start value", 1u | 1u << 17, 0, 0x80000012u, -7, 0},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    Run(s, {k.word, k.blend, 1, 0, {0}});
    QT_ASSERT_EQ(qt::Calls("StartAnimatorSlot"), 1u);
    QT_EXPECT_EQ(qt::CallArg("StartAnimatorSlot", 0, 0), kAnimator);
    if (static_cast<u32>(qt::CallArg("StartAnimatorSlot", 0, 1)) != k.flags) QT_FAIL(k.label);
    if (static_cast<s32>(qt::CallArg("StartAnimatorSlot", 0, 2)) != k.ticks) QT_FAIL(k.label);
    if (qt::CallArg("StartAnimatorSlot", 0, 3) != k.slot) QT_FAIL(k.label);
    QT_EXPECT_EQ(qt::CallArg("FinishAnimationPlayer", 0, 1), 2u);
  }
}

QT_TEST(AnimationCommands, StopModelAndShadow) {
  // A slot without an animation stops the base slot over the blend, whatever slot the word names.
  Scene s = Make();
  Run(s, {1u | 0x7u << 4, 0.5f, 1, 0, {5}});
  QT_EXPECT_EQ(qt::Calls("StartAnimatorSlot"), 0u);
  QT_ASSERT_EQ(qt::Calls("StopAnimatorSlot"), 1u);
  QT_EXPECT_EQ(qt::CallArg("StopAnimatorSlot", 0, 1), 4500u);
  QT_EXPECT_EQ(qt::CallArg("StopAnimatorSlot", 0, 2), 255u);
  // No animator: the model changes, nothing plays; the shadow slot is still set.
  Scene n = Make(0);
  Run(n, {1u | 1u << 21 | 0x9u << 22, 0, 1, 0, {0}});
  QT_EXPECT_EQ(qt::Calls("SetInstanceOGI_"), 1u);
  QT_EXPECT_EQ(qt::Calls("StartAnimatorSlot") + qt::Calls("StopAnimatorSlot"), 0u);
  GameNode* shadow = AgentContext(n.agent)->nodes.nodes[10];
  QT_EXPECT_EQ(*GuestPointer<u8>(GuestAddress(shadow) + 24), 9u);
  // No OGI in the slot: no model and no animation, but the shadow slot.
  Scene o = Make();
  qt::SetReturn("GetOgiID_FromScriptSlots", 0xFFFF);
  Run(o, {1u | 1u << 21 | 0x3u << 22, 0, 1, 0, {0}});
  QT_EXPECT_EQ(qt::Calls("SetInstanceOGI_") + qt::Calls("StartAnimatorSlot"), 0u);
  shadow = AgentContext(o.agent)->nodes.nodes[10];
  QT_EXPECT_EQ(*GuestPointer<u8>(GuestAddress(shadow) + 24), 3u);
}

QT_TEST(AnimationCommands, ClearAndForceUpdate) {
  Scene s = Make();
  ScriptCommand* clear = qt::NewFactoryCommand(56);
  Payload<u8>(clear, 12) = 255;
  InitTaggedFloat(&Payload<TaggedValue>(clear, 16), 0.5f);
  qt::ExecuteCommand(clear, s.runner);
  QT_ASSERT_EQ(qt::Calls("StopAnimatorSlot"), 1u);
  QT_EXPECT_EQ(qt::CallArg("StopAnimatorSlot", 0, 0), kAnimator);
  QT_EXPECT_EQ(qt::CallArg("StopAnimatorSlot", 0, 1), 4500u);
  QT_EXPECT_EQ(qt::CallArg("StopAnimatorSlot", 0, 2), 255u);
  s.model->animator = 0;
  qt::ExecuteCommand(clear, s.runner);
  QT_EXPECT_EQ(qt::Calls("StopAnimatorSlot"), 1u);  // no animator: nothing
  const qt::CommandWord one[] = {{12, 1}}, two[] = {{12, 2}}, zero[] = {{12, 0}};
  qt::RunFactoryCommand(s.runner, 74, one, 1);
  QT_EXPECT_EQ(s.model->flags, 1u << 24);
  qt::RunFactoryCommand(s.runner, 74, two, 1);
  QT_EXPECT_EQ(s.model->flags, 3u << 24);
  qt::RunFactoryCommand(s.runner, 74, zero, 1);
  QT_EXPECT_EQ(s.model->flags, 1u << 24);  // mode 0 clears bit 25 only
  qt::DestroyFactoryCommand(clear);
}

QT_TEST(AnimationCommands, Parsers) {
  constexpr u16 kKey = kTokenDesignatorKey;
  constexpr u8 kWord = 4;
  const ScriptToken slots[] = {
      {17, 0, 0, 0x102}, {17, 0, 0, 3}, {17, 0, 0, 4}, {17, 0, 0, 5}, {17, 0, 0, 6}};
  ScriptCommand* c = qt::ParsedFactoryCommand(9, &Cmd9_DoAnimation_ParseTokens, slots, 5);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 4u);  // a fifth slot has no place
  QT_EXPECT_EQ(Payload<u32>(c, 32), 0x05040302u);
  qt::DestroyFactoryCommand(c);
  const ScriptToken all[] = {{20, 0, 0, Bits(0.5f)},   {89, 0, 0, Bits(1.5f)},
                             {101, 0, 0, Bits(0.25f)}, {284, 0, 0, Bits(2.0f)},
                             {79, 0, 0, 0x1FE},        {290, 0, 0, 0x1B},
                             {kKey, kWord, 0, 12},     {kKey, kWord, 0, 248},
                             {kKey, kWord, 0, 39},     {kKey, kWord, 0, 249}};
  c = qt::ParsedFactoryCommand(9, &Cmd9_DoAnimation_ParseTokens, all, 10);
  QT_EXPECT_EQ(Payload<u32>(c, 12),
               0xFEu << 4 | 0x7u << 12 | 0x3u << 16 | 0x7u << 18 | 1u << 21 | 0xBu << 22);
  QT_EXPECT_BITS(GetTaggedFloat(&Payload<TaggedValue>(c, 16), nullptr), 0.5f);
  QT_EXPECT_BITS(GetTaggedFloat(&Payload<TaggedValue>(c, 20), nullptr), 1.5f);
  QT_EXPECT_BITS(GetTaggedFloat(&Payload<TaggedValue>(c, 24), nullptr), 0.25f);
  QT_EXPECT_BITS(Payload<f32>(c, 28), 2.0f);
  qt::DestroyFactoryCommand(c);
  const ScriptToken duration[] = {{12, 0, 0, Bits(2.0f)}};
  c = qt::ParsedFactoryCommand(9, &Cmd9_DoAnimation_ParseTokens, duration, 1);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 1u << 15);
  qt::DestroyFactoryCommand(c);
  const ScriptToken clear[] = {{79, 0, 0, 255}, {12, 0, 0, Bits(0.5f)}};
  c = qt::ParsedFactoryCommand(56, &Cmd56_ClearAnimation_ParseTokens, clear, 2);
  QT_EXPECT_EQ(Payload<u8>(c, 12), 255u);
  QT_EXPECT_BITS(GetTaggedFloat(&Payload<TaggedValue>(c, 16), nullptr), 0.5f);
  qt::DestroyFactoryCommand(c);
  struct Mode {
    ScriptToken token;
    u32 mode;
  } modes[] = {{{kKey, kWord, 0, 183}, 0},
               {{kKey, 0, 0, 182}, 1},
               {{kKey, 1, 0, 109}, 2},
               {{kKey, kWord, 0, 100}, 7},
               {{5, 0, 0, 182}, 7}};
  for (const Mode& m : modes) {
    c = qt::NewFactoryCommand(74);
    Payload<u32>(c, 12) = 7;
    Cmd74_ForceAnimationUpdate_ParseTokens(c, qt::NewTokenList(&m.token, 1));
    QT_EXPECT_EQ(Payload<u32>(c, 12), m.mode);
    qt::DestroyFactoryCommand(c);
  }
}
