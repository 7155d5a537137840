// The sticky, body and object-flag commands. Switch fields come from script data: a 2-bit switch is
// 1 (set), 2 (clear) or anything else (leave).
#include "game/title/commands/sticky_commands.h"

#include "game/agents/motion_block.h"
#include "game/character/walk_controller.h"
#include "game/core/checked_alloc.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/props_holder.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// Each parser packs script tokens into a few payload words, and the matching execute function
// finds a record through the acting agent and applies them. The records are reached by chains of
// guest addresses, and a missing link that is tested for ends the command with nothing changed.
// The sticky commands 577, 581 and 614 share the agent's motion block, which 577 creates if there
// is none, while the other two then do nothing. 630 is handed its node directly; the others take
// the agent from the runner.
constexpr u16 kKeyword = 0xFFFF;      // the tag of a bare keyword
constexpr u32 kStickyInstance = 0x8000u;  // instance flag of an agent with a sticky record
constexpr u32 kBodyNode = 5;
constexpr u32 kCharacterNode = 12;
constexpr u32 kGrassNode = 17;

InstanceNodeType0* ActingAgent(BehaviourRunner* runner) {
  return reinterpret_cast<InstanceNodeType0*>(runner->agent);
}
InstanceContext* AgentInstance(InstanceNodeType0* agent) {
  return agent->prototype.base.owner;
}
// Null means that the agent has no motion block yet, which is what 577 tests before it allocates
// one.
MotionBlock* StickyRecord(InstanceNodeType0* agent) {
  return GuestPointer<MotionBlock>(agent->queued_motion);
}
GameNode* NodeOfClass(InstanceNodeType0* agent, u32 node_class) {
  InstanceContext* context = AgentInstance(agent);
  return context != nullptr ? GetGameNode_(&context->nodes, node_class) : nullptr;
}
// The word at `offset` of the record whose address `record` holds, null when it holds none.
u32* WordOf(u32 record, u32 offset) {
  return record != 0 ? GuestPointer<u32>(record + offset) : nullptr;
}
u32 NodeWord(GameNode* node, u32 offset) { return *GuestPointer<u32>(GuestAddress(node) + offset); }

// Switch `field` (1 set, 2 clear) applied to `bits` of `word`.
void Switch(u32* word, u32 field, u32 bits) {
  if (field == 1) *word |= bits;
  if (field == 2) *word &= ~bits;
}
// Replaces the two bits instead of adding to them: at shift 4, writing 2 over a stored 1 turns
// 0x10 into 0x20. Merging would give 3, which Switch treats as leave alone.
void SetField(u32* word, u32 shift, u32 value) {
  *word = (*word & ~(3u << shift)) | ((value & 3u) << shift);
}

}  // namespace

void Cmd577_BecomeSticky_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  InstanceNodeType0* agent = ActingAgent(runner);
  InstanceContext* instance = AgentInstance(agent);
  if (instance == nullptr) return;
  MotionBlock* record = StickyRecord(agent);
  if (record == nullptr) {
    void* memory = QR_ALLOCATE(sizeof(MotionBlock), "Cmd577_BecomeSticky_Execute");
    // Leaves the agent as it was: neither the instance flag nor the block's address has been set
    // yet.
    if (memory == nullptr) return;
    record = ConstructMotionBlock(memory, 0, 0);
    agent->queued_motion = GuestAddress(record);
    instance->flags |= kStickyInstance;
    record->owner = runner->agent;
  }
  // Needed for a block that already existed, since the branch above runs only for a new one.
  instance->flags |= kStickyInstance;
  record->flags |= kMotionBlockSticky;
  // Class bits add up over repeated commands, while separation and message are replaced each time,
  // even by 0. The rider changes only for a non-zero value.
  record->class_mask |= Payload<u32>(command, 12);
  record->sticky_separation = Payload<u32>(command, 16);
  record->sticky_message = Payload<u32>(command, 24);
  if (Payload<s16>(command, 20) != 0) record->sticky_rider = Payload<s16>(command, 20);
}
void Cmd577_BecomeSticky_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kKeyword) {
      // 525 gives bit 13, 526 bit 15, 527 bit 12 and 528 bit 16; another keyword adds no bit.
      const u32 bits = t->value == 525 ? 0x2000u : t->value == 526 ? 0x8000u
                     : t->value == 527 ? 0x1000u : t->value == 528 ? 0x10000u : 0u;
      Payload<u32>(command, 12) |= bits;
    } else if (t->key == 570) {
      Payload<u32>(command, 16) = t->value;
    } else if (t->key == 16) {
      Payload<u16>(command, 20) = static_cast<u16>(t->value);
    } else if (t->key == 109) {
      Payload<u32>(command, 24) = t->value;
    }
  });
}

// Payload bit 0 means keep sticky. When it is set, the sticky flag is set even on a block that
// lacked it; when it is clear, the flag is dropped first and MakeMotionBlockNormal then works on
// the block.
void Cmd581_BecomeNormal_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  MotionBlock* record = StickyRecord(ActingAgent(runner));
  if (record == nullptr) return;
  const u32 keep = Payload<u32>(command, 12) & 1u;
  record->flags = (record->flags & ~kMotionBlockSticky) | (keep != 0 ? kMotionBlockSticky : 0u);
  if (keep == 0) MakeMotionBlockNormal(record);
}
void Cmd581_BecomeNormal_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != kKeyword) return;
    // The sense is reversed: value 1 asks for normal and clears the keep bit, value 0 sets it.
    if (t->value == 1) Payload<u32>(command, 12) &= ~1u;
    if (t->value == 0) Payload<u32>(command, 12) |= 1u;
  });
}

void Cmd614_SetNode120Flag_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  if (MotionBlock* record = StickyRecord(ActingAgent(runner)))
    StopMotionBlockSticking(record, Payload<u32>(command, 12) & 1u);
}
void Cmd614_SetNode120Flag_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == kKeyword && t->value == 253) Payload<u32>(command, 12) |= 1u;
  });
}

void Cmd587_SetObjectFlags587_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  // The object record (node +132) and its flags record (+16) may be missing: nothing to switch.
  const u32* object = WordOf(NodeWord(runner->agent, 132), 16);
  // The node's word +132 leads to the object record, whose word +16 holds the address of the flags
  // record; the flags are word +16 of that one.
  u32* flags = object != nullptr ? WordOf(*object, 16) : nullptr;
  if (flags == nullptr) return;
  const u32 switches = Payload<u32>(command, 12);
  Switch(flags, switches & 3u, 0x10000u);
  Switch(flags, (switches >> 4) & 3u, 0x40000u);
  Switch(flags, (switches >> 10) & 3u, 0xE000u);
}
void Cmd587_SetObjectFlags587_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // 32 marks a key that is not a switch. It is filtered out below, as shifting a u32 by 32 is
    // undefined.
    const u32 shift = t->key == 572 ? 0 : t->key == 573 ? 2 : t->key == 574 ? 4 : t->key == 576 ? 6
                    : t->key == 575 ? 10 : 32;
    if (shift < 32) SetField(&Payload<u32>(command, 12), shift, TokenSetting(t));
  });
}

// The switches at bits 0, 2, 4 and 6 control flags 0x2000, 0x8000, 0x10000 and 0x1000 in the
// body's word +24. The bits 0x30 are set afterwards whenever there is a body node, even if all
// four switches are left alone.
void Cmd630_SetNode5Flags_ExecuteOn(ScriptCommand* command, GameNode* node) {
  GameNode* body = NodeOfClass(reinterpret_cast<InstanceNodeType0*>(node), kBodyNode);
  if (body == nullptr) return;
  u32* flags = GuestPointer<u32>(GuestAddress(body) + 24);
  const u32 switches = Payload<u32>(command, 12);
  Switch(flags, switches & 3u, 0x2000u);
  Switch(flags, (switches >> 2) & 3u, 0x8000u);
  Switch(flags, (switches >> 4) & 3u, 0x10000u);
  Switch(flags, (switches >> 6) & 3u, 0x1000u);
  *flags |= 0x30u;
}
void Cmd630_SetNode5Flags_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key < 544 || t->key > 547) return;
    SetField(&Payload<u32>(command, 12), 2u * (t->key - 544u), TokenIsOn(t) != 0 ? 1u : 2u);
  });
}

// Payload bit 0 says that a setting was parsed, and bit 16 holds the new grass bit. Without bit 0
// the command returns, so an untouched bit 16 is not taken for a request to clear.
void Cmd527_SetPipoloGrass_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  const u32 word = Payload<u32>(command, 12);
  if ((word & 1u) == 0) return;
  // Without a class-17 node and its grass record there is no grass bit to set.
  GameNode* node = NodeOfClass(ActingAgent(runner), kGrassNode);
  const u32* holder = node != nullptr ? WordOf(NodeWord(node, 24), 16) : nullptr;
  u32* grass = holder != nullptr ? WordOf(*holder, 20) : nullptr;
  if (grass != nullptr) *grass = (*grass & ~1u) | ((word >> 16) & 1u);
}
void Cmd527_SetPipoloGrass_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key != 528) return;
    u32& word = Payload<u32>(command, 12);
    // The value is inverted: 1 stores bit 16 as 0 and so clears the grass bit, while 0 stores
    // 0x10001 and sets it. Other values change nothing.
    if (t->value == 1) word = (word | 1u) & ~0x10000u;
    if (t->value == 0) word |= 0x10001u;
  });
}

// Scales x, y and z of the vector at the mover's +32 by the tagged factor and hands the result to
// CharacterAgent_PushBack. A factor of 2 turns (0, 0, 1, w) into (0, 0, 2, w).
void Cmd533_NowGoBackCollidable_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  GameNode* node = NodeOfClass(ActingAgent(runner), kCharacterNode);
  if (node == nullptr) return;
  const u32 agent = NodeWord(node, 24);
  const u32 mover = NodeWord(node, 296);
  // Both words are base addresses, so a zero must be caught before +12 or +32 is added to it.
  if (agent == 0 || mover == 0) return;
  const auto* instance = GuestPointer<InstancePropsHolderBase>(*GuestPointer<u32>(agent + 12));
  const f32 f = GetTaggedFloat(&Payload<TaggedValue>(command, 12), instance);
  const f32 s = instance != nullptr ? GetFloatPropAtIndex(instance, 1) : 0.0f;
  const Vector4 d = *GuestPointer<Vector4>(mover + 32);
  const Vector4 back{d.x * f, d.y * f, d.z * f, d.w};
  CharacterAgent_PushBack(GuestPointer<PlayableCharacterContext>(agent), &back, 111, 0, s);
}
void Cmd533_NowGoBackCollidable_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 89) ParseTaggedValueRecord(t, &Payload<TaggedValue>(command, 12));
  });
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd577_BecomeSticky, &Cmd577_BecomeSticky_Execute,
                             &Cmd577_BecomeSticky_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd581_BecomeNormal, &Cmd581_BecomeNormal_Execute,
                             &Cmd581_BecomeNormal_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd614_SetNode120Flag, &Cmd614_SetNode120Flag_Execute,
                             &Cmd614_SetNode120Flag_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd587_SetObjectFlags587, &Cmd587_SetObjectFlags587_Execute,
                             &Cmd587_SetObjectFlags587_ParseTokens);
// Its Execute slot holds a forwarder, so the work is written once, in the version that takes a
// node.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd630_SetNode5Flags, &ExecuteForwardsToExecuteOn,
                             &Cmd630_SetNode5Flags_ParseTokens, &Cmd630_SetNode5Flags_ExecuteOn);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd527_SetPipoloGrass, &Cmd527_SetPipoloGrass_Execute,
                             &Cmd527_SetPipoloGrass_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd533_NowGoBackCollidable, &Cmd533_NowGoBackCollidable_Execute,
                             &Cmd533_NowGoBackCollidable_ParseTokens);
