/*
 * Gives game nodes their base behaviour and keeps them in two kinds of container: a table with one
 * slot per node class, and doubly linked lists whose link fields are found by byte offset. A
 * derived node such as ShadowNode runs the base initializer first, then puts its own class table
 * in place.
 */
#include "game/instances/game_node.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

GameNode* InitGameNode_(GameNode* node) {
  node->table = qr::guest::kGameNodeMethods;
  node->owner = nullptr;
  node->flags = 0;
  node->activity_allowance = 0;
  node->stamp = 0;
  node->previous = nullptr;
  node->next = nullptr;
  return node;
}

void DestroyNode_(GameNode* node, u32 flag) {
  node->table = qr::guest::kGameNodeMethods;
  if ((flag & 1u) != 0) MemoryDeallocate2_(node);
}

void SetContextIfNone(GameNode* node, InstanceContext* context) {
  if (node->owner == nullptr) node->owner = context;
}

s32 UpdateNode(GameNode* node, TimeClock* clock) {
  if ((clock->flags & kClockRunning) == 0) return 1;
  // Holds a stamp through one update. With the flag set and stamp 0, an update at time 100 stamps
  // 100, the one at 110 keeps 100 and clears the flag, and one at 120 stamps 120.
  if ((node->flags & kNodeKeepStamp) != 0 && node->stamp != 0) {
    node->flags = static_cast<u16>(node->flags & ~kNodeKeepStamp);
    return 1;
  }
  node->stamp = static_cast<u32>(clock->time);
  return 1;
}

s32 NodeAgreesToChange(GameNode*, ChunkData*, LinkView*) { return 1; }
void NodeIgnoresFlag(GameNode*, s32) {}
void NodeIgnoresRestart(GameNode*, TimeClock*, s32) {}
void NodeIgnoresUnlisted(GameNode*) {}

ShadowNode* InitShadowNode(ShadowNode* node) {
  InitGameNode_(&node->base);
  node->shown_slot = 0;
  for (u8& b : node->unused) b = 0;
  for (u32& s : node->slots) s = 0;
  node->base.table = qr::guest::kShadowNodeMethods;
  return node;
}

u32 ShadowNodeClass(ShadowNode*) { return kShadowNodeClass; }

GameNode* GetGameNode_(NodeTable* table, u32 kind) {
  // Only the low byte selects: 0x102 looks up class 2.
  const u32 k = kind & 0xFFu;
  return k < kNodeClassCount ? table->nodes[k] : nullptr;
}

s32 AttachNodeToContext(NodeTable* table, GameNode* node) {
  const u32 k = NodeClass(node);
  // The first node of a class stays. On 0 nothing was stored, so the table will not destroy the
  // refused node.
  if (k >= kNodeClassCount || table->nodes[k] != nullptr) return 0;
  table->classes |= 1u << k;
  table->nodes[k] = node;
  return 1;
}

void DestroyNodesList(NodeTable* table, u32 flag) {
  for (u32 k = 0; k < kNodeClassCount; ++k) {
    GameNode* node = table->nodes[k];
    if (node == nullptr) continue;
    NodeDestroy(node, 3);
    table->nodes[k] = nullptr;
  }
  if ((flag & 1u) != 0) MemoryDeallocate2_(table);
}

namespace {
void*& LinkAt(void* element, u32 offset) {
  return *GuestPointer<void*>(GuestAddress(element) + offset);
}
}  // namespace

void AddGameNodeToList(void* element, void** head, u32 previous_offset, u32 next_offset) {
  if (*head == nullptr) {
    *head = element;
    LinkAt(element, previous_offset) = nullptr;
    LinkAt(element, next_offset) = nullptr;
    return;
  }
  // The element's own previous link is not written on this path, so it must already be null, as
  // UnloadNode leaves it.
  LinkAt(*head, previous_offset) = element;
  LinkAt(element, next_offset) = *head;
  *head = element;
}

// The element must be in this list: without a previous link it is taken for the head, so an
// unlisted one with null links would empty the list.
void UnloadNode(void* element, void** head, u32 previous_offset, u32 next_offset) {
  void* previous = LinkAt(element, previous_offset);
  void* next = LinkAt(element, next_offset);
  if (previous != nullptr) {
    LinkAt(previous, next_offset) = next;
    if (next != nullptr) LinkAt(next, previous_offset) = previous;
  } else {
    if (next != nullptr) LinkAt(next, previous_offset) = nullptr;
    *head = next;
  }
  LinkAt(element, previous_offset) = nullptr;
  LinkAt(element, next_offset) = nullptr;
}

void SetUndefinedID_(u16* id) { *id = 0xFFFFu; }

u32 DebugHook(u32 value) { return value; }

// The GameNode class table: the base bodies, and neutral ones for the operations whose body each
// class gives (a node of a class that gives none agrees to a chunk change and ignores the rest).
namespace {
const ClassTableSlot kGameNodeSlots[] = {
    QR_GAME_NODE_BASE_SLOTS,
};
}  // namespace
QR_CLASS_TABLE(GameNode, qr::guest::kGameNodeMethods, kGameNodeSlots);

QR_RETAIL_PORT(0x001925C0, UpdateNode);
QR_RETAIL_PORT(0x001928A8, GetGameNode_);
