// The animation commands: DoAnimation gives the agent the model of one of its animation script
// slots and starts the slot's animation on an animator slot (blend, rate or duration, play flags,
// start value), and may pick the shadow slot shown; ClearAnimation stops an animator slot;
// ForceAnimationUpdate sets the model node's force-update bits. The slot count comes from script
// data: a count past the four slots of the record draws among the four.
#include "game/animation/animation_player.h"
#include "game/animation/model_joints.h"
#include "game/guest_map.h"
#include "game/core/math/random.h"
#include "game/instances/instance_placement.h"
#include "game/objects/game_object.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Packs script tokens into command records and later plays those records on the animator of the
// agent's model node. Each parser fills the payload from +12 on: DoAnimation keeps bit fields and
// "given" flags in the word at +12, with its values behind it. The execute side reads the same
// bits back, so a bit or offset changed in a parser must change in its reader too. For
// DoAnimation, control runs from the forwarding function to ExecuteOn, which picks the animation,
// and on to SetInstanceAnimation_, which builds the request and starts it.
constexpr u32 kAnimationSlots = 4;  // the script slots at +32
// DoAnimation's word at +12: bits 0-3 count the stored slots, bits 4-11 name the animator slot,
// bits 12-21 are the flags below and bits 22-25 hold the shadow value.
constexpr u32 kPlayFlag0 = 1u << 12;
constexpr u32 kBlendGiven = 1u << 13;
constexpr u32 kRateGiven = 1u << 14;
constexpr u32 kDurationGiven = 1u << 15;
constexpr u32 kVariationGiven = 1u << 16;
constexpr u32 kStartGiven = 1u << 17;
constexpr u32 kPlayFlag3 = 1u << 18;
constexpr u32 kPlayFlag2 = 1u << 19;
constexpr u32 kPlayFlag5 = 1u << 20;
constexpr u32 kShadowGiven = 1u << 21;
constexpr u32 kModelForceBits = 24;  // the model node's flags word
constexpr u32 kModelAnimator = 36;

// Both accessors return a place inside the record, so writing through them changes the command
// itself.
u32& Word(ScriptCommand* c) { return Payload<u32>(c, 12); }
TaggedValue* Tagged(ScriptCommand* c, u32 offset) { return &Payload<TaggedValue>(c, offset); }

// Blend seconds in clock ticks (out of range gives -2^31).
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }

void StoreFloatWord(const ScriptToken* t, TaggedValue* word) {
  ParseTaggedValueAs(t, word, kTaggedFloat);
}

GameNode* ModelNode(Agent* agent) {
  InstanceContext* context = AgentContext(agent);
  return context != nullptr ? GetGameNode_(&context->nodes, kModelNodeClass) : nullptr;
}
// A null model gives 0, so callers need only the one test for 0 before they use the animator.
u32 ModelAnimator(GameNode* model) {
  return model != nullptr ? *GuestPointer<u32>(GuestAddress(model) + kModelAnimator) : 0;
}

// A given rate wins over a given duration. Both live in the word at +20, so once the rate flag is
// set, that word is read as a rate whichever token wrote it last.
f32 PlaybackRate(ScriptCommand* c, InstancePropsHolderBase* props, u32 animation) {
  const u32 word = Word(c);
  if ((word & kRateGiven) != 0) {
    f32 rate = GetTaggedFloat(Tagged(c, 20), props);
    if ((word & kVariationGiven) != 0)
      rate = rate + GetRandFloat_(GetTaggedFloat(Tagged(c, 24), props));
    return rate;
  }
  if ((word & kDurationGiven) != 0) {
    // The word at +8 of the animation holds the frame count in bits 2-17 and the frames per second
    // in bits 18-22. With 60 frames at 30 per second and a duration of 4, the rate is 60 / 30 / 4
    // = 0.5.
    const u32 info = *GuestPointer<u32>(animation + 8);
    const f32 frames = static_cast<f32>((info >> 2) & 0xFFFFu);
    const f32 fps = static_cast<f32>((info >> 18) & 0x1Fu);
    return frames / fps / GetTaggedFloat(Tagged(c, 20), props);
  }
  return 1.0f;
}

}  // namespace

void SetInstanceAnimation_(ScriptCommand* c, InstancePropsHolderBase* props, u32 animation,
                           u32 animator) {
  const u32 word = Word(c);
  const f32 blend = GetTaggedFloat(Tagged(c, 16), props);
  // No animation means stop: the base slot is stopped whatever slot bits 4-11 name, and the blend
  // word is used here even without its flag.
  if (animation == 0) {
    StopAnimation(animator, Ticks(blend), kAnimatorBaseSlot);
    return;
  }
  AnimationRequest player;
  InitAnimationRequest(&player, animation, PlaybackRate(c, props, animation));
  // Cleared first so that the command's own bits alone decide these three flags, not what
  // InitAnimationRequest left in them.
  player.flags &= ~(1u | 4u | kPlayerOwnFlag);
  if ((word & kPlayFlag0) != 0) player.flags |= 1u;
  if ((word & kPlayFlag2) != 0) player.flags |= 4u;
  if ((word & kPlayFlag5) != 0) player.flags |= kPlayerOwnFlag;
  // Without the blend flag the request keeps the blend it was initialised with. A given blend that
  // comes to 0 ticks switches blending off instead.
  if ((word & kBlendGiven) != 0) {
    player.blend_ticks = Ticks(blend);
    if (player.blend_ticks != 0) {
      player.flags |= kPlayerBlends;
    } else {
      player.flags &= ~kPlayerBlends;
    }
  }
  // Flag 3 and a start value exclude each other, so each branch clears the other's flag. Flag 3
  // wins when the script gives both.
  if ((word & kPlayFlag3) != 0) {
    player.flags = (player.flags | kPlayerFlag3) & ~kPlayerStartValue;
  } else if ((word & kStartGiven) != 0) {
    // The start value is a raw float, not a tagged word, so it is not looked up in the agent's
    // properties.
    player.start_value = Payload<f32>(c, 28);
    player.flags = (player.flags | kPlayerStartValue) & ~kPlayerFlag3;
  }
  // Bits 4-11 name the slot (255 the base slot).
  StartAnimation(animator, &player, (word >> 4) & 0xFFu);
  DestroyAnimationRequest(&player, 2);
}

void Cmd9_DoAnimation_ExecuteOn(ScriptCommand* c, GameNode* node) {
  Agent* agent = reinterpret_cast<Agent*>(node);
  const u32 word = Word(c);
  const GameObject* object = agent->prototype.parent != nullptr
                                 ? GetGameObjectAddress_FromInstance_(agent)
                                 : GuestPointer<GameObject>(agent->prototype.game_object);
  u32 count = word & 0xFu;
  if (count > kAnimationSlots) count = kAnimationSlots;
  // A count of 1 takes entry 0 without drawing a random number.
  const u32 entry = count != 1 ? GetRandom(static_cast<s32>(count)) : 0;
  const u16 slot = Payload<u8>(c, 32 + entry);
  // 0xFFFF stands for no animation. If it is still there after the model is given, the resource
  // becomes 0 and SetInstanceAnimation_ stops the base slot.
  u16 animation = 0xFFFF;
  if (const u32 animator = GiveAgentSlotModel(agent, object, slot, &animation)) {
    const u32 resource =
        animation != 0xFFFF ? GameResourceRecord(kAnimationResources, animation) : 0;
    SetInstanceAnimation_(c, PacketProperties(node), resource, animator);
  }
  // The shadow choice does not depend on the animator: it is applied even when no model could be
  // given.
  if ((word & kShadowGiven) == 0) return;
  InstanceContext* context = AgentContext(agent);
  GameNode* shadow = context != nullptr ? GetGameNode_(&context->nodes, kShadowNodeClass) : nullptr;
  if (shadow != nullptr) *GuestPointer<u8>(GuestAddress(shadow) + 24) = (word >> 22) & 0xFu;
}

void ExecutePlayAnimationCommand(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  ForwardToExecuteOn(c, runner);
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd9_DoAnimation, ExecutePlayAnimationCommand,
                                  Cmd9_DoAnimation_ExecuteOn);
QR_RETAIL_PORT(0x221BA0, ExecutePlayAnimationCommand);
QR_RETAIL_PORT(0x212298, Cmd9_DoAnimation_ExecuteOn);

// The byte at +12 is the whole slot number here, not part of a bit field as in DoAnimation.
void Cmd56_ClearAnimation_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  GameNode* node = RunnerAgent(runner);
  const u32 animator = ModelAnimator(ModelNode(reinterpret_cast<Agent*>(node)));
  if (animator == 0) return;
  const f32 blend = GetTaggedFloat(Tagged(c, 16), PacketProperties(node));
  StopAnimation(animator, Ticks(blend), Payload<u8>(c, 12));
}
QR_COMMAND_CLASS_TABLE(Cmd56_ClearAnimation, Cmd56_ClearAnimation_Execute);
QR_RETAIL_PORT(0x221CE8, Cmd56_ClearAnimation_Execute);

void Cmd74_ForceAnimationUpdate_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  GameNode* model = ModelNode(AgentOf(runner));
  if (model == nullptr) return;
  u32& flags = *GuestPointer<u32>(GuestAddress(model) + kModelForceBits);
  // Mode 2 sets bit 25 and mode 1 sets bit 24. Every other value clears bit 25 and leaves bit 24
  // as it was.
  const u32 mode = Word(c) & 0xFu;
  if (mode == 2) {
    flags |= 1u << 25;
  } else if (mode == 1) {
    flags |= 1u << 24;
  } else {
    flags &= ~(1u << 25);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd74_ForceAnimationUpdate, Cmd74_ForceAnimationUpdate_Execute);
QR_RETAIL_PORT(0x221D80, Cmd74_ForceAnimationUpdate_Execute);

// The tagged words are made float before a token is stored: a zeroed record's int kind would read
// every blend, rate and duration as 0.
void Cmd9_DoAnimation_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& word = Word(c);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    switch (t->key) {
      case 17: {
        // The count is also the index of the next free entry: with 2 stored, the value goes to +34
        // and the count becomes 3. A fifth slot token is dropped.
        const u32 n = word & 0xFu;
        if (n < kAnimationSlots) {  // the record holds four slots
          Payload<u8>(c, 32 + n) = static_cast<u8>(t->value);
          word = (word & ~0xFu) | (n + 1);
        }
        break;
      }
      case 20:
        StoreFloatWord(t, Tagged(c, 16));
        word |= kBlendGiven;
        break;
      case 12:
        StoreFloatWord(t, Tagged(c, 20));
        word |= kDurationGiven;
        break;
      case 89:
        StoreFloatWord(t, Tagged(c, 20));
        word |= kRateGiven;
        break;
      case 101:
        StoreFloatWord(t, Tagged(c, 24));
        word |= kVariationGiven;
        break;
      case 284:
        // The token's bits are stored unconverted and read back as a float when the animation
        // starts.
        Payload<u32>(c, 28) = t->value;
        word |= kStartGiven;
        break;
      case 79: SetBitField(word, 4, 0xFFu, t->value); break;
      case 290:
        SetBitField(word, 22, 0xFu, t->value);
        word |= kShadowGiven;
        break;
      default: break;
    }
    // These tests run after the switch for every token. Number 12 is the duration as a key but
    // play flag 0 as a keyword.
    if (IsKeyword(t, 12)) word |= kPlayFlag0;
    if (IsKeyword(t, 248)) word |= kPlayFlag3;
    if (IsKeyword(t, 39)) word |= kPlayFlag2;
    if (IsKeyword(t, 249)) word |= kPlayFlag5;
  });
}
QR_RETAIL_PORT(0x212028, Cmd9_DoAnimation_ParseTokens);

void Cmd56_ClearAnimation_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 79) Payload<u8>(c, 12) = static_cast<u8>(t->value);
    // Key 12 is the blend here, while DoAnimation takes its blend from key 20 and uses key 12 for
    // the duration.
    if (t->key == 12) StoreFloatWord(t, Tagged(c, 16));
  });
}
QR_RETAIL_PORT(0x221C38, Cmd56_ClearAnimation_ParseTokens);

void Cmd74_ForceAnimationUpdate_ParseTokens(ScriptCommand* c, TokenListRef* tokens) {
  u32& word = Word(c);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != kTokenDesignatorKey) return;
    // 0xFF marks a value that names no mode. It cannot clash with a real mode, which fits in four
    // bits, and it leaves the word unchanged.
    const u32 mode = t->value == 183 ? 0 : t->value == 182 ? 1 : t->value == 109 ? 2 : 0xFFu;
    if (mode != 0xFFu) word = (word & ~0xFu) | mode;
  });
}
QR_RETAIL_PORT(0x2126E8, Cmd74_ForceAnimationUpdate_ParseTokens);
