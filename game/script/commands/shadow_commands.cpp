// The shadow and node-value commands (shadow_commands.h). The shapes are made here with the
// rendering front's constructors (game/render/shadows.h), 32 bytes each, and handed to the level of
// the slot's record; a shape command on an empty slot makes nothing.
#include "game/script/commands/shadow_commands.h"

#include "game/agents/agent_sounds.h"
#include "game/core/checked_alloc.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/render/shadows.h"
#include "game/script/commands/command_frame.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/world/node_registration.h"

namespace {

// Builds and changes an object's shadow from script, and also sets an agent's sound range and a
// rigid body's mass. The parsers store token values in the command; for the shadow commands
// Execute then forwards to ExecuteOn, which resolves tagged values against the node's properties
// and allocates what is needed. SetShadow has to run first for a slot, since it makes the level
// that the circle, capsule and rectangle commands look up and add to. Parser and executor agree on
// fixed payload offsets, so a change of layout must be made in both.
constexpr u32 kShadowSlots = 4;
constexpr u32 kShadowNodeBytes = 44;
constexpr u32 kAgentFlagsOffset = 336;   // the agent node's 64-bit word
// Bit 41 lies beyond 32 bits, so the constant and the word at +336 must both be 64 bits wide.
constexpr u64 kAgentSoundRangeFlag = 1ull << 41;
// Shares the word at +12 with the byte operands at +12 and +13. In little-endian order bit 16 is
// the lowest bit of +14, clear of both.
constexpr u32 kSoundRangeKeyword = 1u << 16;

// The shadow node is found through the instance context, so nodes with the same owner share one.
// The cast relies on the GameNode base standing at the start of ShadowNode.
ShadowNode* ShadowNodeOf(GameNode* node) {
  InstanceContext* c = node->owner;
  return c != nullptr ? reinterpret_cast<ShadowNode*>(GetGameNode_(&c->nodes, kShadowNodeClass))
                      : nullptr;
}

// Resolved when the command runs, so one command can give different numbers on nodes whose
// properties differ.
f32 TaggedAt(ScriptCommand* command, u32 offset, GameNode* node) {
  return GetTaggedFloat(GuestPointer<TaggedValue>(GuestAddress(command) + offset),
                        PacketProperties(node));
}

TaggedValue* WordAt(ScriptCommand* command, u32 offset) {
  return GuestPointer<TaggedValue>(GuestAddress(command) + offset);
}

// The level of the command's slot (byte +12) when the node has a shadow node and the slot a
// record with a level; else null.
ShadowShapes* SlotLevel(ScriptCommand* command, GameNode* node) {
  ShadowNode* shadow = ShadowNodeOf(node);
  const u32 n = Payload<u8>(command, 12);
  // The range test comes before slots[n] is read, so a slot byte of 4 or more never indexes the
  // array.
  if (shadow == nullptr || n >= kShadowSlots || shadow->slots[n] == 0) return nullptr;
  return GuestPointer<ShadowShapes>(GuestPointer<ShadowSlot>(shadow->slots[n])->first);
}

// Reads three tagged words in a row: with at = 24 they are +24, +28 and +32.
void SetOffset(f32* offset, ScriptCommand* command, u32 at, GameNode* node) {
  offset[0] = TaggedAt(command, at, node);
  offset[1] = TaggedAt(command, at + 4, node);
  offset[2] = TaggedAt(command, at + 8, node);
}

u8 KindOfToken(const ScriptToken* t) { return static_cast<u8>(ShadowShapeOfToken(t->value)); }

// Ids 188 and 190 share their tags: sizes at +16 and +20 (205 both), centre at +24..+32.
void ParseSizedShape(ScriptCommand* command, const ScriptToken* t) {
  switch (t->key) {
    // The slot number is narrowed to a byte here; its range is tested when the command runs.
    case 290: Payload<u8>(command, 12) = static_cast<u8>(t->value); break;
    case 205:
      ParseTaggedValueRecord(t, WordAt(command, 16));
      // Copies the tagged word whole, so both sizes resolve alike. A later 230 or 232 still
      // replaces one of them, while a 205 that follows them overwrites both.
      Payload<u32>(command, 20) = Payload<u32>(command, 16);
      break;
    case 230: ParseTaggedValueRecord(t, WordAt(command, 16)); break;
    case 232: ParseTaggedValueRecord(t, WordAt(command, 20)); break;
    case 41: ParseTaggedValueRecord(t, WordAt(command, 24)); break;
    case 42: ParseTaggedValueRecord(t, WordAt(command, 28)); break;
    case 43: ParseTaggedValueRecord(t, WordAt(command, 32)); break;
    case kTokenDesignatorKey: Payload<u8>(command, 13) = KindOfToken(t); break;
    default: break;
  }
}

}  // namespace

void Cmd187_SetShadow_ExecuteOn(ScriptCommand* command, GameNode* node) {
  InstanceContext* c = node->owner;
  const u32 n = Payload<u8>(command, 12);
  if (c == nullptr || n >= kShadowSlots) return;
  ShadowNode* shadow = ShadowNodeOf(node);
  // The first SetShadow on an object creates the node and registers it, and later commands find it
  // through ShadowNodeOf. If the allocations below fail, the new node stays registered and its
  // slot is not set.
  if (shadow == nullptr) {
    shadow = static_cast<ShadowNode*>(QR_ALLOCATE(kShadowNodeBytes, "Cmd187_SetShadow_ExecuteOn"));
    if (shadow == nullptr) return;
    InitShadowNode(shadow);
    RegisterNode(c, 1, &shadow->base);
  }
  // Both blocks are requested before either is constructed, so a shortage of memory cannot leave a
  // level without its slot record.
  void* const blocks[] = {QR_ALLOCATE(kShadowRecordSize, "Cmd187_SetShadow_ExecuteOn"),
                          QR_ALLOCATE(kShadowReferenceSize, "Cmd187_SetShadow_ExecuteOn")};
  if (!KeepAllOrFree(blocks, 2)) return;
  ShadowShapes* level =
      ShadowShapes::Construct(static_cast<ShadowShapes*>(blocks[0]), TaggedAt(command, 16, node),
                              TaggedAt(command, 24, node));
  // Built second because it takes the level. The value at +20 belongs to the slot record, while
  // +16 and +24 went to the level.
  ShadowSlot* slot = ShadowSlot::Construct(static_cast<ShadowSlot*>(blocks[1]), level,
                                           TaggedAt(command, 20, node));
  // From here on SlotLevel finds the new level, so shape commands meant for it must run
  // afterwards. Shapes added to the slot earlier went to the level this one replaces.
  ShadowNode::SetSlot(shadow, n, slot);
}
QR_RETAIL_PORT(0x2249A0, Cmd187_SetShadow_ExecuteOn);

void Cmd188_SetShadowCircle_ExecuteOn(ScriptCommand* command, GameNode* node) {
  ShadowShapes* level = SlotLevel(command, node);
  if (level == nullptr) return;
  auto* circle = static_cast<ShadowCircle*>(
      QR_ALLOCATE(kShadowRecordSize, "Cmd188_SetShadowCircle_ExecuteOn"));
  if (circle == nullptr) return;
  ShadowCircle::Construct(circle, Payload<u8>(command, 13), Payload<u8>(command, 14),
                          TaggedAt(command, 16, node), TaggedAt(command, 20, node));
  // The centre and the 1.0 are filled in after Construct and before AddCircle, so the level is not
  // handed a half-filled shape.
  SetOffset(circle->offset, command, 24, node);
  circle->one = 1.0f;
  ShadowShapes::AddCircle(level, circle);
}
QR_RETAIL_PORT(0x21DA40, Cmd188_SetShadowCircle_ExecuteOn);

// Adds a capsule, despite the mesh in its name. A capsule has one tagged size, at +16, so its
// centre starts at +20, four bytes earlier than a circle's.
void Cmd189_SetShadowMesh_ExecuteOn(ScriptCommand* command, GameNode* node) {
  ShadowShapes* level = SlotLevel(command, node);
  if (level == nullptr) return;
  auto* capsule =
      static_cast<ShadowCapsule*>(QR_ALLOCATE(kShadowRecordSize, "Cmd189_SetShadowMesh_ExecuteOn"));
  if (capsule == nullptr) return;
  ShadowCapsule::Construct(capsule, Payload<u8>(command, 13), Payload<u8>(command, 14),
                           Payload<u8>(command, 15), TaggedAt(command, 16, node));
  SetOffset(capsule->offset, command, 20, node);
  capsule->one = 1.0f;
  ShadowShapes::AddCapsule(level, capsule);
}
QR_RETAIL_PORT(0x21DCF8, Cmd189_SetShadowMesh_ExecuteOn);

void Cmd190_SetShadowRectangle_ExecuteOn(ScriptCommand* command, GameNode* node) {
  ShadowShapes* level = SlotLevel(command, node);
  if (level == nullptr) return;
  auto* plain = static_cast<ShadowPlain*>(
      QR_ALLOCATE(kShadowRecordSize, "Cmd190_SetShadowRectangle_ExecuteOn"));
  // The new block is obtained before the old shape is touched, so a failed allocation leaves the
  // level's present plain shape in place.
  if (plain == nullptr) return;
  ShadowPlain::Construct(plain, Payload<u8>(command, 13), TaggedAt(command, 16, node),
                         TaggedAt(command, 20, node));
  SetOffset(plain->offset, command, 24, node);
  plain->one = 1.0f;
  // The plain shape it replaces is freed rather than lost.
  if (level->plain != 0) MemoryDeallocate_(GuestPointer<void>(level->plain));
  // The level holds a single plain shape, so a second rectangle command on the same slot replaces
  // the first instead of adding to it.
  ShadowShapes::SetPlain(level, plain);
}
QR_RETAIL_PORT(0x21DFC0, Cmd190_SetShadowRectangle_ExecuteOn);

// Stores the slot number rather than flipping a state, so running it twice with the same byte has
// the same result as running it once.
void Cmd191_ShadowToggle_ExecuteOn(ScriptCommand* command, GameNode* node) {
  if (ShadowNode* shadow = ShadowNodeOf(node)) shadow->shown_slot = Payload<u8>(command, 12);
}
QR_RETAIL_PORT(0x224C08, Cmd191_ShadowToggle_ExecuteOn);

// Clears a shadow slot, which its name does not say. Without a shadow node it does nothing and,
// unlike SetShadow, does not create one.
void Cmd192_SetNode10Slot_ExecuteOn(ScriptCommand* command, GameNode* node) {
  if (ShadowNode* shadow = ShadowNodeOf(node))
    ShadowNode::ClearSlot(shadow, Payload<u8>(command, 12));
}
QR_RETAIL_PORT(0x224D10, Cmd192_SetNode10Slot_ExecuteOn);

// Acts on the runner's agent and has no ExecuteOn. The float at +16 is not written by this
// command's parser, so it keeps whatever the record holds.
void Cmd194_SetNodeBytes168_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  GameNode* agent = RunnerAgent(runner);
  if (agent == nullptr) return;
  SetNodeSoundRange(agent, Payload<u8>(command, 12), Payload<u8>(command, 13),
                    Payload<f32>(command, 16));
  // The agent's flag is set but not cleared here: running the command again without the keyword
  // bit leaves it on.
  if ((Payload<u32>(command, 12) & kSoundRangeKeyword) != 0) {
    *GuestPointer<u64>(GuestAddress(agent) + kAgentFlagsOffset) |= kAgentSoundRangeFlag;
  }
}
QR_RETAIL_PORT(0x225338, Cmd194_SetNodeBytes168_Execute);
QR_COMMAND_CLASS_TABLE(Cmd194_SetNodeBytes168, Cmd194_SetNodeBytes168_Execute);

void Cmd203_ScaleModelNode_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  GameNode* agent = RunnerAgent(runner);
  // Null is carried along the chain: no agent gives no context, and no context gives no body. This
  // keeps the node lookup from starting at a null context.
  InstanceContext* c = agent != nullptr ? agent->owner : nullptr;
  GameNode* body = c != nullptr ? GetGameNode_(&c->nodes, kRigidBodyClass) : nullptr;
  // The mass with a unit box's inertia (`SetBoxMassInertia`).
  if (body != nullptr)
    FUN_00289e88_n32(reinterpret_cast<RigidBody*>(body), Payload<f32>(command, 12), 1.0f, 1.0f,
                     1.0f);
}
QR_RETAIL_PORT(0x253768, Cmd203_ScaleModelNode_Execute);
QR_COMMAND_CLASS_TABLE(Cmd203_ScaleModelNode, Cmd203_ScaleModelNode_Execute);

// The forwarding Executes (each its own retail function) and the class tables.
namespace {
// Each combination of four functions gets its own static table, which lasts as long as the
// program. ExecuteOn has a slot beside Execute, so both entry points can be reached through the
// table.
template <CommandDtor kDtor, CommandGetSize kGetSize, CommandExecute kExecute,
          CommandExecuteOn kExecuteOn>
struct ForwardingSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kCommandDestroySlot, 0, kDtor),
      QR_SLOT_METHOD(kCommandExecuteSlot, 0, kExecute),
      QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, kExecuteOn),
      QR_SLOT_METHOD(kCommandGetSizeSlot, 0, kGetSize),
  };
};
}  // namespace

// The clock and the execution state are dropped, so ExecuteOn has to manage with the command and
// its node.
void Cmd187_SetShadow_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224AB8, Cmd187_SetShadow_Execute);
// The extra parentheses around ForwardingSlots keep the preprocessor from taking the commas
// between template arguments as separators of macro arguments.
QR_CLASS_TABLE(Cmd187_SetShadow, qr::guest::kCmd187_SetShadowMethods,
               (ForwardingSlots<&Cmd187_SetShadow_Dtor, &Cmd187_SetShadow_GetSize,
                                &Cmd187_SetShadow_Execute, &Cmd187_SetShadow_ExecuteOn>::kSlots));

void Cmd188_SetShadowCircle_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224AE8, Cmd188_SetShadowCircle_Execute);
QR_CLASS_TABLE(
    Cmd188_SetShadowCircle, qr::guest::kCmd188_SetShadowCircleMethods,
    (ForwardingSlots<&Cmd188_SetShadowCircle_Dtor, &Cmd188_SetShadowCircle_GetSize,
                     &Cmd188_SetShadowCircle_Execute, &Cmd188_SetShadowCircle_ExecuteOn>::kSlots));

void Cmd189_SetShadowMesh_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224B18, Cmd189_SetShadowMesh_Execute);
QR_CLASS_TABLE(
    Cmd189_SetShadowMesh, qr::guest::kCmd189_SetShadowMeshMethods,
    (ForwardingSlots<&Cmd189_SetShadowMesh_Dtor, &Cmd189_SetShadowMesh_GetSize,
                     &Cmd189_SetShadowMesh_Execute, &Cmd189_SetShadowMesh_ExecuteOn>::kSlots));

void Cmd190_SetShadowRectangle_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224B48, Cmd190_SetShadowRectangle_Execute);
QR_CLASS_TABLE(Cmd190_SetShadowRectangle, qr::guest::kCmd190_SetShadowRectangleMethods,
               (ForwardingSlots<&Cmd190_SetShadowRectangle_Dtor, &Cmd190_SetShadowRectangle_GetSize,
                                &Cmd190_SetShadowRectangle_Execute,
                                &Cmd190_SetShadowRectangle_ExecuteOn>::kSlots));

void Cmd191_ShadowToggle_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224C50, Cmd191_ShadowToggle_Execute);
QR_CLASS_TABLE(
    Cmd191_ShadowToggle, qr::guest::kCmd191_ShadowToggleMethods,
    (ForwardingSlots<&Cmd191_ShadowToggle_Dtor, &Cmd191_ShadowToggle_GetSize,
                     &Cmd191_ShadowToggle_Execute, &Cmd191_ShadowToggle_ExecuteOn>::kSlots));

void Cmd192_SetNode10Slot_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  ForwardToExecuteOn(command, runner);
}
QR_RETAIL_PORT(0x224D58, Cmd192_SetNode10Slot_Execute);
QR_CLASS_TABLE(
    Cmd192_SetNode10Slot, qr::guest::kCmd192_SetNode10SlotMethods,
    (ForwardingSlots<&Cmd192_SetNode10Slot_Dtor, &Cmd192_SetNode10Slot_GetSize,
                     &Cmd192_SetNode10Slot_Execute, &Cmd192_SetNode10Slot_ExecuteOn>::kSlots));

// Token parsers (nothing is reset before a walk).

void Cmd187_SetShadow_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 290) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 291) ParseTaggedValueRecord(t, WordAt(command, 16));
    if (t->key == 292) ParseTaggedValueRecord(t, WordAt(command, 20));
    if (t->key == 293) ParseTaggedValueRecord(t, WordAt(command, 24));
  });
}
QR_RETAIL_PORT(0x21D7C0, Cmd187_SetShadow_ParseTokens);

// The byte at +14 is the circle's own; the rest of its layout is shared with the rectangle through
// ParseSizedShape, so a change there affects both.
void Cmd188_SetShadowCircle_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 79) Payload<u8>(command, 14) = static_cast<u8>(t->value);
    ParseSizedShape(command, t);
  });
}
QR_RETAIL_PORT(0x21D8B0, Cmd188_SetShadowCircle_ParseTokens);

// Cannot use ParseSizedShape: with one size, keys 41 to 43 go to +20, +24 and +28. The shared
// parser would put key 41 at +24, where the capsule's second coordinate is read.
void Cmd189_SetShadowMesh_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    switch (t->key) {
      case 290: Payload<u8>(command, 12) = static_cast<u8>(t->value); break;
      case 294: Payload<u8>(command, 14) = static_cast<u8>(t->value); break;
      case 295: Payload<u8>(command, 15) = static_cast<u8>(t->value); break;
      case 205: ParseTaggedValueRecord(t, WordAt(command, 16)); break;
      case 41: ParseTaggedValueRecord(t, WordAt(command, 20)); break;
      case 42: ParseTaggedValueRecord(t, WordAt(command, 24)); break;
      case 43: ParseTaggedValueRecord(t, WordAt(command, 28)); break;
      case kTokenDesignatorKey: Payload<u8>(command, 13) = KindOfToken(t); break;
      default: break;
    }
  });
}
QR_RETAIL_PORT(0x21DB88, Cmd189_SetShadowMesh_ParseTokens);

// Nothing here is meant for the byte at +14, and the rectangle's ExecuteOn does not read it.
void Cmd190_SetShadowRectangle_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) { ParseSizedShape(command, t); });
}
QR_RETAIL_PORT(0x21DE40, Cmd190_SetShadowRectangle_ParseTokens);

void Cmd191_ShadowToggle_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // The cast keeps the low byte, so 256 becomes slot 0.
    if (t->key == 290) Payload<u8>(command, 12) = static_cast<u8>(t->value);
  });
}
QR_RETAIL_PORT(0x224B78, Cmd191_ShadowToggle_ParseTokens);

void Cmd192_SetNode10Slot_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  // Both commands take a slot byte at +12 and nothing else from their tokens, so a change to the
  // toggle's parser changes this one too.
  Cmd191_ShadowToggle_ParseTokens(command, tokens);
}
QR_RETAIL_PORT(0x224C80, Cmd192_SetNode10Slot_ParseTokens);

void Cmd194_SetNodeBytes168_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Merged with OR, so the bytes at +12 and +13 survive whichever token comes first. Nothing
    // here clears the bit, so a record parsed again keeps it.
    if (IsKeyword(t, 276)) Payload<u32>(command, 12) |= kSoundRangeKeyword;
    // Values from 255 up are ignored and leave the byte as it was; without the test 256 would be
    // narrowed to 0.
    if (t->key == 297 && t->value <= 254) Payload<u8>(command, 12) = static_cast<u8>(t->value);
    if (t->key == 298 && t->value <= 254) Payload<u8>(command, 13) = static_cast<u8>(t->value);
  });
}
QR_RETAIL_PORT(0x21F340, Cmd194_SetNodeBytes168_ParseTokens);

void Cmd203_ScaleModelNode_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Copies the 32 bits unconverted, and the executor reads them as a float, so the token must
    // already carry float bits: 0x40000000 is a mass of 2.0.
    if (t->key == 253) Payload<u32>(command, 12) = t->value;
  });
}
QR_RETAIL_PORT(0x2536D8, Cmd203_ScaleModelNode_ParseTokens);
