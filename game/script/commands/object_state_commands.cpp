// The object-state commands: the instance's persistent flag set or toggled, Cmd78's switches of the
// instance's and its nodes' flags, the keep bits, the agent's destruction and its current space
// stored as its linked place. The destroy sequence (the node's slot 11, then the context's slot 3)
// only queues the node and the instance for the upkeep: a list that goes on after it runs on the
// removed but still valid agent, as the game's own lists do.
#include "game/agents/focus.h"
#include "game/agents/target_designator.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi_node.h"
#include "game/core/checked_alloc.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/state_commands.h"
#include "game/script/token_list.h"

namespace {

constexpr u32 kPhysicsBodyClass = 5;

// Tri-state field at `shift`: 1 sets the bit, 2 clears it, 0 and 3 leave it.
template <typename T>
void ApplyTriState(u32 word, u32 shift, T* target, T bit) {
  // The field is read as a two-bit number, so a word of 0x800 at shift 10 gives 2 and clears the
  // bit. Both tests use the value read here, so at most one of them writes to the target.
  const u32 v = (word >> shift) & 3u;
  if (v == 1) *target = static_cast<T>(*target | bit);
  if (v == 2) *target = static_cast<T>(*target & ~bit);
}

// Finds the flag store that holds this agent's persistent flag and writes the flag's position in
// it to `index`. The callers use `index` only after testing the returned store for null.
ChunkFlagStore* OwnFlags(BehaviourRunner* runner, u16* index) {
  return AgentPersistentFlags(runner->agent, GuestPointer<ChunkTable>(qr::guest::ChunkManager()),
                              index);
}

// The destroy sequence of Cmd85 and Cmd78's action 2.
void DestroyAgent(GameNode* node, InstanceContext* context) {
  ObjectNodeRemoved(node);
  CallClassTableAt(context, InstanceContext::kTableWord, context_slot::kDeactivate);
}

}  // namespace

void Cmd34_SetState_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                            ExecutionState*) {
  u16 index = 0;
  if (ChunkFlagStore* flags = OwnFlags(runner, &index)) {
    // The byte is the one the token parser stored: 1 for a token value of 0, and 0 for any other
    // value.
    SetPersistentFlag(flags, index, Payload<u8>(command, 12));
  }
}
QR_RETAIL_PORT(0x2234A8, Cmd34_SetState_Execute);
QR_COMMAND_CLASS_TABLE(Cmd34_SetState, Cmd34_SetState_Execute);

void Cmd35_ToggleState_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  u16 index = 0;
  if (ChunkFlagStore* flags = OwnFlags(runner, &index)) TogglePersistentFlag(flags, index);
}
QR_RETAIL_PORT(0x223538, Cmd35_ToggleState_Execute);
QR_COMMAND_CLASS_TABLE(Cmd35_ToggleState, Cmd35_ToggleState_Execute);

// Applies two packed words to the node's owner: +12 holds tri-states, the action and the two
// allowance bytes, +16 holds more tri-states. A missing movement, physics or model node skips just
// its own part, and the rest still applies.
void Cmd78_SetObject_ExecuteOn(ScriptCommand* command, GameNode* node) {
  InstanceContext* x = node->owner;
  if (x == nullptr) return;
  const u32 a = Payload<u32>(command, 12);
  const u32 b = Payload<u32>(command, 16);
  ApplyTriState(a, 0, &x->flags, 1u << 8);
  if (GameNode* movement = GetGameNode_(&x->nodes, kMovementNodeClass)) {
    ApplyTriState(b, 2, GuestPointer<u32>(GuestAddress(movement) + 28), 1u);
  }
  if (GameNode* body = GetGameNode_(&x->nodes, kPhysicsBodyClass)) {
    // This one node word takes a field from each packed word: bit 5 from the first and bit 6 from
    // the second.
    u32* word = GuestPointer<u32>(GuestAddress(body) + 24);
    ApplyTriState(a, 10, word, 1u << 5);
    ApplyTriState(b, 0, word, 1u << 6);
  }
  // These flags are written before the action below, so the activate or deactivate call already
  // sees their new values.
  ApplyTriState(a, 2, &x->flags, 1u << 10);
  ApplyTriState(a, 4, &x->flags, 1u << 4);
  // 1 activates the instance and 2 destroys it; 0 and 3 do neither.
  const u32 action = (a >> 6) & 3u;
  if (action == 2) DestroyAgent(node, x);
  if (action == 1) CallClassTableAt(x, InstanceContext::kTableWord, context_slot::kActivate);
  // The lookup comes after the action, so it finds the model node as the activate or destroy call
  // leaves it.
  GameNode* model = GetGameNode_(&x->nodes, kModelNodeClass);
  // Same coding as the tri-states: 1 makes the model solid, 2 makes it not solid, and 0 and 3 make
  // no call.
  const u32 solid = (b >> 4) & 3u;
  if (model != nullptr && (solid == 1 || solid == 2))
    ModelNode::SetSolid(reinterpret_cast<ModelNode*>(model), solid == 1 ? 1 : 0);
  // Bit 30 says that bits 21 to 28 were given, and bit 29 says the same of bits 13 to 20. The
  // separate bits are needed because 0 is itself a possible byte, so an absent value could not be
  // told from a given one.
  if ((a & (1u << 30)) != 0) node->activity_allowance = SquaredByte((a >> 21) & 0xFFu);
  if ((a & (1u << 29)) != 0 && model != nullptr) {
    model->activity_allowance = SquaredByte((a >> 13) & 0xFFu);
  }
}
QR_RETAIL_PORT(0x210DF8, Cmd78_SetObject_ExecuteOn);

// The forwarding Execute of Cmd78 (its own retail function).
void ExecuteCommand_0x4E(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                         ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x2212E0, ExecuteCommand_0x4E);
namespace {
const ClassTableSlot kCmd78Slots[] = {
    QR_SLOT_METHOD(kCommandDestroySlot, 0, &Cmd78_SetObject_Dtor),
    QR_SLOT_METHOD(kCommandExecuteSlot, 0, &ExecuteCommand_0x4E),
    QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, &Cmd78_SetObject_ExecuteOn),
    QR_SLOT_METHOD(kCommandGetSizeSlot, 0, &GetScriptCommandSize),
};
}  // namespace
QR_CLASS_TABLE(Cmd78_SetObject, qr::guest::kCmd78_SetObjectMethods, kCmd78Slots);

void Cmd79_Keep_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                        ExecutionState*) {
  // Entry i is the agent flag bit driven by bit i of the keep word. The order must match the
  // keyword table in the token parser, and both loops run over 6 entries.
  static constexpr u32 kFlagOf[] = {8, 9, 10, 11, 12, 22};
  const u32 keep = Payload<u32>(command, 12);
  u32& flags = AgentOf(runner)->prototype.flags;
  for (u32 i = 0; i < 6; ++i) {
    const u32 bit = 1u << kFlagOf[i];
    // A clear keep bit clears its flag instead of leaving it alone. A keep word of 0x21 sets flags
    // 8 and 22 and clears 9, 10, 11 and 12; the agent's other flags stay as they are.
    flags = (keep & (1u << i)) != 0 ? flags | bit : flags & ~bit;
  }
}
QR_RETAIL_PORT(0x2105E0, Cmd79_Keep_Execute);
QR_COMMAND_CLASS_TABLE(Cmd79_Keep, Cmd79_Keep_Execute);

void ExecuteCommand_Destroy(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                            ExecutionState*) {
  // Only the low three bits decide here: 0, 1 and 2 go on to the destruction, 3 to 7 do nothing.
  if ((Payload<u32>(command, 12) & 7u) > 2) return;
  Agent* agent = AgentOf(runner);
  if (AgentContext(agent) == nullptr) return;
  DestroyAgent(&agent->prototype.base, AgentContext(agent));
}
QR_RETAIL_PORT(0x2211C8, ExecuteCommand_Destroy);
QR_COMMAND_CLASS_TABLE(Cmd85_DestroyMe, ExecuteCommand_Destroy);

void Cmd27_StoreCurrentSpace_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  ObjectPlace* place = FUN_0022e0b8(runner, 0, Payload<u8>(command, 13), Payload<u8>(command, 12));
  // Without a place the agent's earlier saved space stays untouched.
  if (place == nullptr) return;
  // This must come before the save, as in Cmd150, which also makes this call before it reads the
  // place's matrix.
  RotateAndTranslate(place);
  SaveSpaceRecord(AgentOf(runner), place);  // the node's saved space, made on first use
}
QR_RETAIL_PORT(0x221228, Cmd27_StoreCurrentSpace_Execute);
QR_COMMAND_CLASS_TABLE(Cmd27_StoreCurrentSpace, Cmd27_StoreCurrentSpace_Execute);

// Token parsers (nothing is reset before a walk).

void Cmd34_SetState_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 97) Payload<u8>(command, 12) = t->value == 0 ? 1 : 0;
  });
}
QR_RETAIL_PORT(0x223410, Cmd34_SetState_ParseTokens);

void Cmd78_SetObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& a = Payload<u32>(command, 12);
  u32& b = Payload<u32>(command, 16);
  // The token value is inverted: 0 stores 1 (set) and anything else stores 2 (clear). The old two
  // bits are removed first, so when a key is repeated the last token wins.
  const auto tri = [](u32& word, u32 shift, const ScriptToken* t) {
    word = (word & ~(3u << shift)) | ((t->value == 0 ? 1u : 2u) << shift);
  };
  // Stores the low 8 bits of the value and marks them as given; a value of 300 becomes 44. The
  // model's byte is always written, the node's own only with `both`, so key 201 after key 155
  // replaces the model's byte and keeps the node's.
  const auto bytes = [&](const ScriptToken* t, bool both) {
    const u32 v = t->value & 0xFFu;
    a = (a & ~(0xFFu << 13)) | (v << 13) | (1u << 29);
    if (both) a = (a & ~(0xFFu << 21)) | (v << 21) | (1u << 30);
  };
  ForEachToken(tokens, [&](const ScriptToken* t) {
    switch (t->key) {
      case 126: tri(a, 0, t); break;
      case 127: tri(a, 2, t); break;
      case 128: tri(a, 4, t); break;
      // This is the action field: a token value of 0 asks for activation, any other value for
      // destruction.
      case 129: tri(a, 6, t); break;
      case 134: tri(a, 8, t); break;
      case 288: tri(a, 10, t); break;
      case 289: tri(b, 0, t); break;
      case 301: tri(b, 2, t); break;
      case 312: tri(b, 4, t); break;
      case 155:
      case 202: bytes(t, true); break;
      case 201: bytes(t, false); break;
      default: break;
    }
  });
}
QR_RETAIL_PORT(0x210AA0, Cmd78_SetObject_ParseTokens);

void Cmd79_Keep_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Keyword i sets keep bit i, which Execute maps to an agent flag through its own table in the
  // same order.
  static constexpr u32 kKeywords[] = {82, 83, 84, 60, 28, 178};
  u32& keep = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    for (u32 i = 0; i < 6; ++i) {
      if (IsKeyword(t, kKeywords[i])) keep |= 1u << i;
    }
    // Clears the six bits gathered so far, so the token order matters: keywords that come after
    // this one count again.
    if (IsKeyword(t, 85)) keep &= ~0x3Fu;
  });
}
QR_RETAIL_PORT(0x210468, Cmd79_Keep_ParseTokens);

void Cmd85_DestroyMe_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& word = Payload<u32>(command, 12);
  // Replaces one three-bit field. Only the old bits are masked, so `v` must be below 8 or it would
  // spill into the next field.
  const auto set = [&](u32 shift, u32 v) { word = (word & ~(7u << shift)) | (v << shift); };
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 96)) set(0, 1);
    if (IsKeyword(t, 109)) set(0, 2);
    if (IsKeyword(t, 95)) set(3, 1);
    if (IsKeyword(t, 94)) set(3, 2);
  });
}
QR_RETAIL_PORT(0x210980, Cmd85_DestroyMe_ParseTokens);

void Cmd27_StoreCurrentSpace_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 6) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 7) Payload<u8>(command, 13) = static_cast<u8>(t->value);
    // Writes the same byte as key 7, so whichever of the two comes later in the list decides it.
    if (IsKeyword(t, 28)) Payload<u8>(command, 13) = 251;
  });
}
QR_RETAIL_PORT(0x2108A0, Cmd27_StoreCurrentSpace_ParseTokens);
