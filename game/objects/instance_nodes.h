// The per-type instance nodes: the game node (node classes 12 to 20) that every object instance
// carries and that owns its object instance context. The node forwards the context's life-cycle
// operations to the object context: attaching to the context starts it (its Start with 0, its model
// and its first starter), a restart restarts it, the update runs its per-frame operation, and a
// chunk change asks it. 28 bytes: the GameNode part, then the owned object context. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/platform/module.h"

struct Matrix4x4;
struct ObjectInstanceContextBase;

struct InstanceNode {
  GameNode base;
  ObjectInstanceContextBase* context;  // owned; null for a node made without one
};
static_assert(offsetof(InstanceNode, context) == 24);
static_assert(sizeof(InstanceNode) == 28);

inline constexpr u32 kInstanceTypeCount = 9;       // instance types 0 to 8 have an instance node
inline constexpr u32 kInstanceNodeRootCode = 0x9001;
inline constexpr u32 kInstanceNodeBaseQuery = 0x1423;

// Byte offsets of the operations the instance node classes add after the GameNode ones.
namespace instance_node_slot {
inline constexpr ClassSlot<80, u32()> kTypeCode{};  // () -> the class's 16-bit type code
// Entry 11 differs by class: the base's query, and type 8's operation of one argument.
inline constexpr ClassSlot<88, u32()> kExtra{};          // the base: () -> 0x1423
inline constexpr ClassSlot<88, s32(s32)> kType8Extra{};  // type 8: (value) -> 0
}  // namespace instance_node_slot

// The node class and the type code of an instance type (0 to 8).
u32 InstanceNodeClassOfType(u32 type);
u32 InstanceNodeTypeCodeOfType(u32 type);
inline u16 InstanceNodeTypeCode(GameNode* n) {
  return static_cast<u16>(CallClassTableAt(n, GameNode::kTableWord, instance_node_slot::kTypeCode));
}

// The constructors: the GameNode part, the class table, the owned context. `InitInstanceNodeBase`
// gives the base class; `InitInstanceNodeOfType` the class of an instance type (type 8: the base
// constructor, then its own table); a type above 8 has no node class (null, nothing written).
InstanceNode* InitInstanceNodeBase(InstanceNode* node, ObjectInstanceContextBase* context);
InstanceNode* InitInstanceNodeOfType(InstanceNode* node, u32 type,
                                     ObjectInstanceContextBase* context);
// The node of a playable character (instance type 0: node class 12, the agent at +24).
// Also known as `PlayableCharacterNode::Construct`.
InstanceNode* ConstructPlayableCharacterNode(InstanceNode* node, ObjectInstanceContextBase* agent);

// The operations every instance node class shares (the GameNode operations they fill).
// Destructor: the owned context destroyed and freed (its operation 2 with 3) when present, then the
// GameNode destructor (freeing the node on bit 0 of `flags`).
void DestroyInstanceNode(InstanceNode* node, u32 flags);
// AttachToContext: the owner set when the node has none, then the object context started in the
// game's resource set.
void StartInstanceNode(InstanceNode* node, InstanceContext* context);
// Restart: the object context restarted with the argument, then the node's stamp set to the
// clock's time.
void RestartInstanceNode(InstanceNode* node, TimeClock* clock, s32 argument);
// Update: clears the context's kContextInDrawnChunk when its chunk was not drawn last pass, runs
// the object context's update when the clock runs, then UpdateNode.
s32 UpdateInstanceNode(InstanceNode* node, TimeClock* clock);
// CanChangeChunk: the object context's answer (1 without one).
s32 InstanceNodeCanChangeChunk(InstanceNode* node, ChunkData* from, LinkView* to);

// Whether int property 0 of the node's object context holder is 1.
bool IsInstanceNodePropertyOne(const InstanceNode* node);
// With n = int property 0 of the node's object context holder: null for n = 1; else the first
// max(n, 1) instances the context's attachment node links (null when it links fewer), the one whose
// direction from the matrix's translation row best follows the matrix's row 2 (the earlier one on
// equal scores). Empty link entries are passed over. The instance's links are those of its class-6
// node, the attachment node, as every reader of an instance's links has them. Also known as
// `FUN_00172358` (the linked-node point the sub-state part's leap takes, with the character's
// ObjectPlace, whose matrix leads it).
InstanceContext* PickBestAlignedLink(const InstanceNode* node, const Matrix4x4* matrix);
