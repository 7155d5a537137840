// Game nodes: the behaviour an instance context carries, one node per node class (0 to 23) in the
// context's NodeTable. Every node class derives from GameNode (24 bytes) and is reached through
// its retail class table (word +20): the nine operations below in slot order, slot k at byte 8 k.
// Also the intrusive list primitives over the nodes' two links and the ShadowNode constructor.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;
struct LinkView;
struct ReferenceRecord;
struct TimeClock;

inline constexpr u32 kNodeClassCount = 24;
inline constexpr u16 kNodeKeepStamp = 1;  // the next update keeps a set stamp
inline constexpr u16 kNodeListed = 2;     // on its chunk's class update list

struct GameNode {
  static constexpr u32 kTableWord = 20;

  InstanceContext* owner;   // null until attached
  u16 flags;                // kNodeKeepStamp, kNodeListed; higher bits the classes'
  u16 activity_allowance;   // 0xFFFF: always active
  u32 stamp;                // the clock's tick word at the last update
  GameNode* previous;       // links of the one list the node is on
  GameNode* next;
  u32 table;                // the class table
};
static_assert(offsetof(GameNode, flags) == 4);
static_assert(offsetof(GameNode, stamp) == 8);
static_assert(offsetof(GameNode, previous) == 12);
static_assert(offsetof(GameNode, next) == 16);
static_assert(offsetof(GameNode, table) == GameNode::kTableWord);
static_assert(sizeof(GameNode) == 24);

// The node kinds of the instances the character's and objects' rays, ground probes and hull
// contacts meet, as the placement grid's queries read a kinds mask: a bit per node class of
// NodeTable::classes (not a surface mask). Classes 4 (dynamic scenery), 12 (the playable
// character's node), 13, 15, 16, 18 and 20 (the instance nodes of types 2, 3, 4, 6 and 8).
inline constexpr u32 kSolidNodeKinds = 0x15B010u;

// A context's nodes: bit k of `classes` is set exactly when slot k holds a node.
struct NodeTable {
  u32 classes;
  GameNode* nodes[kNodeClassCount];
};
static_assert(sizeof(NodeTable) == 100);

struct ShadowSlot;

// Node class 10: the instance's shadow slots. The shadow code (game/render/shadows.h) builds the
// operations below and fills the class table with Update and Destroy.
struct ShadowNode {
  GameNode base;
  u8 shown_slot;  // the active slot, 0..3 (a larger value casts nothing)
  u8 unused[3];
  u32 slots[4];   // ShadowSlot records, 0 empty

  static u32 GetClassId(ShadowNode* node);  // 5160
  // Slot n's record (its level chain cleared and freed with it) is freed and slot n takes `slot`
  // (ClearSlot: 0). Slot numbers above 3 do nothing. Also known as `ReplaceShadowSlot` and
  // `FreeShadowSlot`.
  static void SetSlot(ShadowNode* node, u32 n, ShadowSlot* slot);
  static void ClearSlot(ShadowNode* node, u32 n);
  // Frees all four slots, then the node base's destruction (bit 0 frees the node).
  static void Destroy(ShadowNode* node, u32 flags);
  // Casts the active slot's level for the instance's distance, then the base's UpdateNode.
  static s32 Update(ShadowNode* node, TimeClock* clock);
};
static_assert(offsetof(ShadowNode, shown_slot) == 24);
static_assert(offsetof(ShadowNode, slots) == 28);
static_assert(sizeof(ShadowNode) == 44);

// Byte offsets of the operations in every node class's table.
namespace node_slot {
// (holder address): the node releases the holder
inline constexpr ClassSlot<8, void(ReferenceRecord**)> kHandleMessage{};
inline constexpr ClassSlot<16, void(u32)> kDestroy{};         // (delete flag): always 3
inline constexpr ClassSlot<24, void(InstanceContext*)> kAttachToContext{}; // (context)
// (current chunk, chunk link view) -> non-zero: agrees
inline constexpr ClassSlot<32, s32(ChunkData*, LinkView*)> kCanChangeChunk{};
inline constexpr ClassSlot<40, u32()> kGetNodeIndex{};    // () -> node class 0..23
inline constexpr ClassSlot<48, void(s32)> kLeaveChunk{};      // (flag)
inline constexpr ClassSlot<56, void(TimeClock*, s32)> kRestart{};         // (clock, value)
// (clock) -> non-zero: stay listed
inline constexpr ClassSlot<64, s32(TimeClock*)> kUpdate{};
inline constexpr ClassSlot<72, void()> kOnUnlisted{};      // ()
}  // namespace node_slot

// The operations through the node's class table.
inline void NodeHandleMessage(GameNode* n, ReferenceRecord** holder) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kHandleMessage, holder);
}
inline void NodeDestroy(GameNode* n, u32 flag) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kDestroy, flag);
}
inline void NodeAttachToContext(GameNode* n, InstanceContext* c) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kAttachToContext, c);
}
inline s32 NodeCanChangeChunk(GameNode* n, ChunkData* from, LinkView* link) {
  return CallClassTableAt(n, GameNode::kTableWord, node_slot::kCanChangeChunk, from, link);
}
inline u32 NodeClass(GameNode* n) {
  return CallClassTableAt(n, GameNode::kTableWord, node_slot::kGetNodeIndex);
}
inline void NodeLeaveChunk(GameNode* n, s32 flag) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kLeaveChunk, flag);
}
inline void NodeRestart(GameNode* n, TimeClock* clock, s32 value) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kRestart, clock, value);
}
inline s32 NodeUpdate(GameNode* n, TimeClock* clock) {
  return CallClassTableAt(n, GameNode::kTableWord, node_slot::kUpdate, clock);
}
inline void NodeOnUnlisted(GameNode* n) {
  CallClassTableAt(n, GameNode::kTableWord, node_slot::kOnUnlisted);
}

// The GameNode part: table GameNode_Methods, everything else zero.
GameNode* InitGameNode_(GameNode* node);
// The base destructor: the GameNode table again; frees the node when bit 0 of `flag` is set.
void DestroyNode_(GameNode* node, u32 flag);
// The default AttachToContext: sets the owner when the node has none.
void SetContextIfNone(GameNode* node, InstanceContext* context);
// The default Update: records the clock's tick word unless the clock did not run or a kept stamp
// is set (that clears KeepStamp); answers 1.
s32 UpdateNode(GameNode* node, TimeClock* clock);
// Defaults of the operations whose body each class gives (used where a class gives none).
s32 NodeAgreesToChange(GameNode* node, ChunkData* from, LinkView* link);  // 1
void NodeIgnoresFlag(GameNode* node, s32 flag);                          // nothing
void NodeIgnoresRestart(GameNode* node, TimeClock* clock, s32 value);    // nothing
void NodeIgnoresUnlisted(GameNode* node);                                // nothing

// The GameNode class table's slots: the base bodies and the neutral defaults. A class that derives
// from GameNode and gives none of these bodies starts its table with them.
#define QR_GAME_NODE_BASE_SLOTS                                                   \
  QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyNode_),                          \
      QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),          \
      QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),         \
      QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),                \
      QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),                \
      QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateNode),                         \
      QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted)

// The ShadowNode constructor: the GameNode part, the five shadow words cleared, its table.
ShadowNode* InitShadowNode(ShadowNode* node);
u32 ShadowNodeClass(ShadowNode* node);  // 10

// The node of class `kind` (modulo 256) in a node table, or null (24 and above: none).
GameNode* GetGameNode_(NodeTable* table, u32 kind);
// Stores the node in the slot of its class: 0 (nothing changed) when the slot holds a node.
s32 AttachNodeToContext(NodeTable* table, GameNode* node);
// Deletes every node (flag 3) in slot order and clears the slots; the class bits stay. Frees the
// table when bit 0 of `flag` is set.
void DestroyNodesList(NodeTable* table, u32 flag);

// Intrusive lists through two link words of an element, at the given byte offsets.
void AddGameNodeToList(void* element, void** head, u32 previous_offset, u32 next_offset);
void UnloadNode(void* element, void** head, u32 previous_offset, u32 next_offset);

// A 16-bit id set to 0xFFFF (no id).
void SetUndefinedID_(u16* id);
// Does nothing; answers its argument.
u32 DebugHook(u32 value);

// Node class ids of the classes built here.
inline constexpr u32 kMovementNodeClass = 0;
inline constexpr u32 kShadowNodeClass = 10;
