// The animation commands on a kit agent with a model node (the product's animator on kit
// skeletons): DoAnimation's slot draw, its rate from a
// rate, a variation or a duration, its blend and play flags, its stop without an animation and its
// shadow slot; ClearAnimation's blend in ticks; ForceAnimationUpdate's bits; the three parsers.
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/resource_set.h"
#include "game/objects/game_object.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"

namespace {

constexpr u32 kSlots = 8;

struct Scene {
  Agent* agent;
  BehaviourRunner* runner;
  ModelNode* model;
  GameObject* object;
  u32 ogis[6];    // the OGI of each script slot
  u32 animation;  // animation 7: 60 frames at 30 a second
};

// Script slot k names OGI 10 + k, a skeleton whose root carries id 100 and whose eight children ids
// 0-7 (one joint only when not `animated`: no animator then); slots 0-4 animation 7, slot 5 none.
// The object gives the animator eight slots. A model node, and a shadow node (class 10).
Scene Make(bool animated = true) {
  Scene s{};
  qt::ClearCalls();
  qt::SeedLibraryRandom(11);
  qt::AnimationStartUpValues();
  qt::GameObjectSpec spec(1);
  for (u32 slot = 0; slot < 6; ++slot) spec.Model(static_cast<u16>(10 + slot)).Animation(slot < 5 ? 7 : 0xFFFF);
  s.object = spec.Build();
  s.object->flags = (s.object->flags & ~0xFFFu) | kSlots << 6;
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u8 parents[9] = {255, 0, 0, 0, 0, 0, 0, 0, 0};
  const u8 ids[9] = {100, 0, 1, 2, 3, 4, 5, 6, 7};
  for (u32 slot = 0; slot < 6; ++slot) {
    s.ogis[slot] = qt::PutResourceRecord(set->tables[kOgiResources], static_cast<u16>(10 + slot), sizeof(Ogi));
    Ogi* ogi = qt::MakeSkeleton(GuestPointer<Ogi>(s.ogis[slot]), animated ? 9 : 1, parents, ids);
    ogi->slot_count = kSlots;
  }
  s.animation = qt::PutResourceRecord(set->tables[kAnimationResources], 7, sizeof(Animation));
  qt::MakeAnimation(GuestPointer<Animation>(s.animation), 60, 30);
  s.agent = qt::NewTestAgent();
  s.agent->prototype.game_object = GuestAddress(s.object);
  InstanceContext* c = qt::NewAgentContext(nullptr, s.agent);
  s.model = qt::NewRecord<ModelNode>();
  InitOgiNode(s.model);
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

// The player the slot's joint runs (255 the root), 0 none.
const AnimationPlayer* Played(const Scene& s, u32 slot) { return qt::SlotPlayer(s.model->animator, slot); }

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

u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

}  // namespace

QT_TEST(AnimationCommands, SlotDraw) {
  // Count 1 always takes entry 0; count 3 draws among entries 0-2; a count past the four entries
  // draws among the four. The slot drawn is the OGI the model shows.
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
    for (u32 i = 0; i < 48; ++i) {
      Run(s, {k.count, 0, 1, 0, {2, 4, 1, 3}});
      for (u32 slot = 0; slot < 6; ++slot) {
        if (s.model->model == s.ogis[slot]) seen |= 1u << slot;
      }
      if (Played(s, 0) == nullptr) QT_FAIL(k.label);
    }
    if (seen != k.seen_mask) QT_FAIL(k.label);
  }
}

QT_TEST(AnimationCommands, RateFromRateVariationOrDuration) {
  // 60 frames at 30 a second: one pass of 2 s (18,000 ticks) at rate 1.
  Scene s = Make();
  Run(s, {1u | 1u << 15, 0, 4.0f, 0, {0}});  // over 4 s: rate 0.5
  QT_EXPECT_EQ(Played(s, 0)->length, 36000);
  Run(s, {1u, 0, 2.0f, 0, {0}});  // neither: 1.0
  QT_EXPECT_EQ(Played(s, 0)->length, 18000);
  for (u32 i = 0; i < 32; ++i) {
    Run(s, {1u | 1u << 14 | 1u << 16, 0, 1.5f, 0.25f, {0}});  // rates in [1.25, 1.75)
    QT_EXPECT_GT(Played(s, 0)->length, 10285);
    QT_EXPECT_LE(Played(s, 0)->length, 14400);
  }
  Run(s, {1u | 1u << 14 | 1u << 15, 0, 1.5f, 0.25f, {0}});  // a rate wins over a duration
  QT_EXPECT_EQ(Played(s, 0)->length, 11999);  // 2 / 1.5 x 9000 rounded toward zero
  QT_EXPECT_EQ(GuestPointer<const AnimationData>(Played(s, 0)->joint_data)->information, s.animation + 12);
}

QT_TEST(AnimationCommands, BlendFlagsAndSlot) {
  // Bits 0, 2 and 5 of the request are the word's (loop, backwards, repeats kept), bit 1 the
  // blend's, bits 3 and 4 flag 3's or the start value's; bits 4-11 the slot.
  struct Case {
    const char* label;
    u32 word;
    f32 blend;
    u32 flags;  // the player's loop, backwards, blending and phase bits
    s32 ticks;
    u32 slot;
  } cases[] = {
      {"nothing given", 1u | 0x7u << 4, 0.5f, 0, 0, 7},
      {"a blend of 0", 1u | 1u << 13 | 0xFFu << 4, 0.0f, 0, 0, 255},
      {"a blend of 0.5 s", 1u | 1u << 13, 0.5f, kPlayerBlending, 4500, 0},
      {"flags 0, 2, 5", 1u | 1u << 12 | 1u << 19 | 1u << 20, 0, kPlayerLoops | kPlayerBackwards, 0, 0},
      {"flag 3 over a start value", 1u | 1u << 18 | 1u << 17, 0, 0, 0, 0},
      {"a start value", 1u | 1u << 17, 0, kPlayerPhasePending, 0, 0},
  };
  const u32 seen = kPlayerLoops | kPlayerBackwards | kPlayerBlending | kPlayerPhasePending;
  for (const Case& k : cases) {
    Scene s = Make();
    Run(s, {k.word, k.blend, 1, 0, {0}});
    const AnimationPlayer* p = Played(s, k.slot);
    QT_ASSERT_TRUE(p != nullptr);
    if ((p->flags & seen) != k.flags) QT_FAIL(k.label);
    if (p->blend_ticks != k.ticks) QT_FAIL(k.label);
    const u32 others[3] = {0, 7, 255};
    for (u32 other : others) {
      if (other != k.slot && Played(s, other) != nullptr) QT_FAIL(k.label);
    }
  }
}

QT_TEST(AnimationCommands, StopModelAndShadow) {
  // A slot without an animation stops the base slot over the blend, whatever slot the word names.
  Scene s = Make();
  GuestPointer<u16>(s.object->ogis.items)[5] = 10;  // the model of slot 0: the animator stays
  Run(s, {1u | 0xFFu << 4, 0, 1, 0, {0}});
  Run(s, {1u | 0x7u << 4, 0.5f, 1, 0, {5}});
  QT_ASSERT_TRUE(Played(s, 255) != nullptr);
  QT_EXPECT_EQ(Played(s, 255)->joint_data, 0u);  // a stop player
  QT_EXPECT_EQ(Played(s, 255)->blend_ticks, 4500);
  QT_EXPECT_TRUE(Played(s, 7) == nullptr);
  // No animator (a one-joint OGI): the model changes, nothing plays; the shadow slot is still set.
  Scene n = Make(false);
  Run(n, {1u | 1u << 21 | 0x9u << 22, 0, 1, 0, {0}});
  QT_EXPECT_EQ(n.model->model, n.ogis[0]);
  QT_EXPECT_EQ(n.model->animator, 0u);
  GameNode* shadow = AgentContext(n.agent)->nodes.nodes[10];
  QT_EXPECT_EQ(*GuestPointer<u8>(GuestAddress(shadow) + 24), 9u);
  // No OGI in the slot: no model and no animation, but the shadow slot.
  Scene o = Make();
  GuestPointer<u16>(o.object->ogis.items)[0] = 0xFFFF;
  Run(o, {1u | 1u << 21 | 0x3u << 22, 0, 1, 0, {0}});
  QT_EXPECT_EQ(o.model->model, 0u);
  QT_EXPECT_EQ(o.model->animator, 0u);
  shadow = AgentContext(o.agent)->nodes.nodes[10];
  QT_EXPECT_EQ(*GuestPointer<u8>(GuestAddress(shadow) + 24), 3u);
}

QT_TEST(AnimationCommands, ClearAndForceUpdate) {
  Scene s = Make();
  Run(s, {1u | 0xFFu << 4, 0, 1, 0, {0}});
  const u32 shown = s.model->render_state & (3u << 24);
  ScriptCommand* clear = qt::NewFactoryCommand(56);
  Payload<u8>(clear, 12) = 255;
  InitTaggedFloat(&Payload<TaggedValue>(clear, 16), 0.5f);
  qt::ExecuteCommand(clear, s.runner);
  QT_ASSERT_TRUE(Played(s, 255) != nullptr);
  QT_EXPECT_EQ(Played(s, 255)->joint_data, 0u);
  QT_EXPECT_EQ(Played(s, 255)->blend_ticks, 4500);
  const u32 animator = s.model->animator;
  s.model->animator = 0;
  qt::ExecuteCommand(clear, s.runner);  // no animator: nothing
  s.model->animator = animator;
  s.model->render_state &= ~(3u << 24);
  const qt::CommandWord one[] = {{12, 1}}, two[] = {{12, 2}}, zero[] = {{12, 0}};
  qt::RunFactoryCommand(s.runner, 74, one, 1);
  QT_EXPECT_EQ(s.model->render_state, 1u << 24);
  qt::RunFactoryCommand(s.runner, 74, two, 1);
  QT_EXPECT_EQ(s.model->render_state, 3u << 24);
  qt::RunFactoryCommand(s.runner, 74, zero, 1);
  QT_EXPECT_EQ(s.model->render_state, 1u << 24);  // mode 0 clears bit 25 only
  QT_EXPECT_EQ(shown, 1u << 24);  // a new model asks for one update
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
