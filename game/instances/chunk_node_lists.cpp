/*
 * Keeps a chunk's nodes in one linked list per class and its dormant contexts in another, and
 * updates the nodes class by class. UpdateChunkNodes opens a walk by setting `updating` and
 * g_walking, and EndWalk closes it. In between, TakeOff records a node of the walked class instead
 * of unlinking it, so the walk's saved next pointer stays valid, and AddNode checks that record
 * before it links a node. The record is module data shared between chunks, so one walk must end
 * before another begins. During a walk a node can still be linked with kNodeListed clear.
 */
#include "game/instances/chunk_node_lists.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

// Nodes taken off the class list being walked, unlinked when its walk ends (module data, grown
// as needed). A deferred node that is added to a class list again leaves this list: to the same
// lists it simply stays linked; to other lists it joins them when the walk has unlinked it.
struct Deferred {
  GameNode* node;
  ChunkNodeLists* relink;  // lists to join after the unlink, or null
};
Deferred* g_deferred;
u32 g_deferred_count;
u32 g_deferred_capacity;
ChunkNodeLists* g_walking;  // the lists whose class `updating` is being walked

// False when the list of deferred nodes cannot grow.
[[nodiscard]] bool Defer(GameNode* node) {
  // Capacity goes 32, 64, 128 and so on, and is kept between walks because EndWalk resets only the
  // count. If the allocation fails, the old array and its entries are untouched.
  if (g_deferred_count == g_deferred_capacity) {
    const u32 capacity = g_deferred_capacity == 0 ? 32 : 2 * g_deferred_capacity;
    auto* grown = static_cast<Deferred*>(QR_ALLOCATE(capacity * sizeof(Deferred), "Defer"));
    if (grown == nullptr) return false;
    for (u32 i = 0; i < g_deferred_count; ++i) grown[i] = g_deferred[i];
    if (g_deferred != nullptr) MemoryDeallocate2_(g_deferred);
    g_deferred = grown;
    g_deferred_capacity = capacity;
  }
  g_deferred[g_deferred_count++] = Deferred{node, nullptr};
  return true;
}

Deferred* FindDeferred(GameNode* node) {
  for (u32 i = 0; i < g_deferred_count; ++i) {
    if (g_deferred[i].node == node) return &g_deferred[i];
  }
  return nullptr;
}

void Link(ChunkNodeLists* lists, GameNode* node, u32 k) {
  AddGameNodeToList(node, reinterpret_cast<void**>(&lists->classes[k]),
                    offsetof(GameNode, previous), offsetof(GameNode, next));
}

// Off the list of class k, with the node's OnUnlisted.
void Unlink(ChunkNodeLists* lists, GameNode* node, u32 k) {
  GameNode* previous = node->previous;
  GameNode* next = node->next;
  if (previous != nullptr) {
    previous->next = next;
    if (next != nullptr) next->previous = previous;
  } else {
    lists->classes[k] = next;
    if (next != nullptr) next->previous = nullptr;
  }
  node->previous = nullptr;
  node->next = nullptr;
  NodeOnUnlisted(node);
}

// Takes a listed node off: deferred while its class is walked, else at once (also when the heap
// has no room to defer it: the list stays whole, the walk may end early).
void TakeOff(ChunkNodeLists* lists, GameNode* node) {
  const u32 k = NodeClass(node);
  const bool deferred = k == lists->updating && lists == g_walking && Defer(node);
  if (!deferred && k < kNodeClassCount) Unlink(lists, node, k);
  node->flags = static_cast<u16>(node->flags & ~kNodeListed);
}

// Every node of the context in slot order; after each node the class bits are read again and the
// walk ends when none is set at or above the next slot.
template <typename F>
void WalkNodes(InstanceContext* context, F visit) {
  for (u32 k = 0; k < kNodeClassCount; ++k) {
    if ((context->nodes.classes >> k) == 0) return;
    if (GameNode* node = context->nodes.nodes[k]) visit(node);
  }
}

void PushDormant(ChunkNodeLists* lists, InstanceContext* c) {
  AddGameNodeToList(c, reinterpret_cast<void**>(&lists->dormant), kContextListPrevious,
                    kContextListNext);
}
void UnlinkDormant(ChunkNodeLists* lists, InstanceContext* c) {
  UnloadNode(c, reinterpret_cast<void**>(&lists->dormant), kContextListPrevious, kContextListNext);
}

// The chunk's own set wins over the controller's, and the global clock serves when neither exists.
// A node without an owner gets the first clock of the set.
TimeClock* ClockOf(GameNode* node, GameClockController* game_clocks, TimeClock* chunk_clocks) {
  TimeClock* set = chunk_clocks != nullptr
                       ? chunk_clocks
                       : (game_clocks != nullptr ? game_clocks->clocks : nullptr);
  if (set == nullptr) return &game_clock::GlobalClock();
  return node->owner != nullptr ? ContextClockIn(set, node->owner) : set;
}

// Unlinks the deferred nodes of the walked class, in the order they were deferred.
void EndWalk(ChunkNodeLists* lists) {
  const u32 k = lists->updating;
  // The count is read again on each turn, so a removal made from NodeOnUnlisted, which still
  // defers because g_walking is set, is handled by this same loop. The entry is copied because
  // such a removal may replace the array.
  for (u32 i = 0; i < g_deferred_count; ++i) {
    const Deferred d = g_deferred[i];
    if (d.relink == nullptr) {
      Unlink(lists, d.node, k);
      continue;
    }
    GameNode* previous = d.node->previous;  // moved to other lists: unlinked without OnUnlisted
    GameNode* next = d.node->next;
    if (previous != nullptr) previous->next = next; else lists->classes[k] = next;
    if (next != nullptr) next->previous = previous;
    d.node->previous = nullptr;
    d.node->next = nullptr;
    // AddNode already set kNodeListed when it recorded the move, so only the links change here.
    Link(d.relink, d.node, k);
  }
  g_deferred_count = 0;
  lists->updating = kNoClassUpdated;
  g_walking = nullptr;
}

}  // namespace

ChunkNodeLists* InitChunkNodeLists(ChunkNodeLists* lists) {
  lists->dormant = nullptr;
  lists->updating = kNoClassUpdated;
  for (u8& b : lists->unused) b = 0;
  for (GameNode*& head : lists->classes) head = nullptr;
  return lists;
}

void ChunkInstances_Destroy(ChunkNodeLists* lists, u32 flag) {
  if ((flag & 1u) != 0) MemoryDeallocate2_(lists);
}

// A deferred node still counts until EndWalk unlinks it.
s32 IsEmpty(const ChunkNodeLists* lists) {
  for (GameNode* head : lists->classes) {
    if (head != nullptr) return 0;
  }
  return 1;
}

s32 CanRemove(const ChunkNodeLists* lists) {
  return lists->dormant == nullptr && IsEmpty(lists) ? 1 : 0;
}

s32 AddNode(ChunkNodeLists* lists, GameNode* node) {
  if ((node->flags & kNodeListed) != 0) return 0;
  // A node can have kNodeListed clear and yet be linked, and linking it again would corrupt the
  // list.
  if (Deferred* d = g_walking != nullptr ? FindDeferred(node) : nullptr) {
    // Still linked in the list being walked: it stays (or moves when the walk ends), never twice.
    if (lists == g_walking) {
      // Closing the gap keeps the others in deferral order: with A, B, C deferred, adding B again
      // leaves A, C. B keeps its place in the list and gets no NodeOnUnlisted.
      for (u32 i = static_cast<u32>(d - g_deferred); i + 1 < g_deferred_count; ++i)
        g_deferred[i] = g_deferred[i + 1];
      g_deferred_count -= 1;
    } else {
      d->relink = lists;
    }
    node->flags = static_cast<u16>(node->flags | kNodeListed);
    return 1;
  }
  const u32 k = NodeClass(node);
  // A class outside the lists is refused before the flag is set, so the node stays unlisted.
  if (k >= kNodeClassCount) return 0;
  node->flags = static_cast<u16>(node->flags | kNodeListed);
  Link(lists, node, k);
  return 1;
}

s32 RemoveNode(ChunkNodeLists* lists, GameNode* node) {
  if ((node->flags & kNodeListed) == 0) return 0;
  TakeOff(lists, node);
  return 1;
}

void AddContextNodes(ChunkNodeLists* lists, InstanceContext* context) {
  WalkNodes(context, [lists](GameNode* node) {
    if ((node->flags & kNodeListed) == 0) AddNode(lists, node);
  });
}

void RemoveContextNodes(ChunkNodeLists* lists, InstanceContext* context) {
  WalkNodes(context, [lists](GameNode* node) {
    if ((node->flags & kNodeListed) != 0) TakeOff(lists, node);
  });
}

void JoinChunkLists(ChunkNodeLists* lists, InstanceContext* context) {
  if ((context->flags & kContextDormant) != 0) PushDormant(lists, context);
  AddContextNodes(lists, context);
}

void LeaveChunkLists(ChunkNodeLists* lists, InstanceContext* context) {
  if ((context->flags & kContextDormant) != 0) UnlinkDormant(lists, context);
  RemoveContextNodes(lists, context);
}

// kContextDormant is read as "already on the dormant list" and is not written here, so a caller
// must set it after this call; set earlier, the context would not be pushed. WakeInChunkLists
// likewise needs it still set in order to unlink.
s32 SleepInChunkLists(ChunkNodeLists* lists, InstanceContext* context) {
  if ((context->flags & kContextDormant) == 0) PushDormant(lists, context);
  RemoveContextNodes(lists, context);
  return 1;
}

s32 WakeInChunkLists(ChunkNodeLists* lists, InstanceContext* context) {
  if ((context->flags & kContextDormant) != 0) UnlinkDormant(lists, context);
  AddContextNodes(lists, context);
  return 1;
}

// The deletion queue uses the same list words as the dormant list, so the context must be off the
// dormant list before this call.
void RemoveFromChunkLists(ChunkNodeLists* lists, InstanceContext* context) {
  RemoveContextNodes(lists, context);
  QueueContextForDeletion(context);
}

void RemoveDormantContexts(ChunkNodeLists* lists) {
  for (InstanceContext* c = lists->dormant; c != nullptr;) {
    // Read first, because CallRemove may unlink the context and reuse its list words.
    InstanceContext* next = c->list_next;
    CallRemove(c);
    c = next;
  }
}

u8* NodeClassOrder() { return qr::guest::NodeClassOrder(); }
u32& NodeClassOrderCount() { return qr::guest::NodeClassOrderLength(); }

void InitStepKinds() {
  u8* order = NodeClassOrder();
  for (u32 i = 0; i < qr::guest::kNodeClassOrderCount; ++i)
    order[i] = i <= 10 ? static_cast<u8>(i) : 0;
  NodeClassOrderCount() = 11;
}

s32 FindClassInOrder(u32 node_class) {
  const u8* order = NodeClassOrder();
  const u32 n = NodeClassOrderCount();
  for (u32 i = 0; i < n && i < qr::guest::kNodeClassOrderCount; ++i) {
    if (order[i] == node_class) return static_cast<s32>(i);
  }
  return -1;
}

namespace {
// Callers must check for room first, and position may not exceed the count. The tail shifts from
// the end so nothing is overwritten: 0, 1, 2, 3 with 19 at position 3 becomes 0, 1, 2, 19, 3.
void InsertAt(u32 position, u32 node_class) {
  u8* order = NodeClassOrder();
  u32& n = NodeClassOrderCount();
  for (u32 i = n; i > position; --i) order[i] = order[i - 1];
  order[position] = static_cast<u8>(node_class);
  n += 1;
}
}  // namespace

s32 InsertStepKindBefore(u32 new_class, u32 before) {
  if (NodeClassOrderCount() >= qr::guest::kNodeClassOrderCount) return 0;
  const s32 at = FindClassInOrder(before);
  if (at < 0) return 0;
  InsertAt(static_cast<u32>(at), new_class);
  return 1;
}

s32 InsertStepKindAfter(u32 new_class, u32 after) {
  if (NodeClassOrderCount() >= qr::guest::kNodeClassOrderCount) return 0;
  const s32 at = FindClassInOrder(after);
  InsertAt(at < 0 ? 0 : static_cast<u32>(at) + 1, new_class);
  return at < 0 ? 0 : 1;
}

void InitTitleNodeClassOrder() {
  InitStepKinds();
  InsertStepKindBefore(19, 3);
  InsertStepKindBefore(22, 9);
  InsertStepKindBefore(11, 5);
  // Each pair's anchor is the class inserted just before it, so the sequence matters: a missing
  // anchor would put the class in front. The result is 0, 1, 2, 19, 3, 4, 11, 13 to 18, 12, 5 to
  // 8, 22, 9, 10, which is 21 ids.
  const u32 chain[][2] = {{13, 11}, {14, 13}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {12, 18}};
  for (const auto& c : chain) InsertStepKindAfter(c[0], c[1]);
}

s32 UpdateChunkNodes(ChunkNodeLists* lists, GameClockController* game_clocks,
                     TimeClock* chunk_clocks, u32 class_mask) {
  s32 stayed = 0;
  const u8* order = NodeClassOrder();
  const u32 n = NodeClassOrderCount();
  for (u32 i = 0; i < n && i < qr::guest::kNodeClassOrderCount; ++i) {
    const u32 k = order[i];
    // The range test comes first so that the shift and the index are valid. A class missing from
    // the order is not updated, whatever the mask says.
    if (k >= kNodeClassCount || ((class_mask >> k) & 1u) == 0 || lists->classes[k] == nullptr)
      continue;
    lists->updating = static_cast<u8>(k);
    g_walking = lists;
    for (GameNode* node = lists->classes[k]; node != nullptr;) {
      // A node added to this class during the walk goes in at the head, behind the walk, and waits
      // for the next pass.
      GameNode* next = node->next;
      if (NodeUpdate(node, ClockOf(node, game_clocks, chunk_clocks)) != 0) {
        stayed += 1;
      } else if ((node->flags & kNodeListed) != 0) {
        TakeOff(lists, node);
      }
      node = next;
    }
    // The walk closes before moved contexts are told, so removals made from their callbacks unlink
    // at once.
    EndWalk(lists);
    TellMovedContexts();
  }
  return stayed;
}

QR_RETAIL_PORT(0x001991A0, InitChunkNodeLists);
QR_RETAIL_PORT(0x001991D8, ChunkInstances_Destroy);
QR_RETAIL_PORT(0x00199200, WakeInChunkLists);
QR_RETAIL_PORT(0x00199260, SleepInChunkLists);
QR_RETAIL_PORT(0x001992C0, JoinChunkLists);
QR_RETAIL_PORT(0x00199320, LeaveChunkLists);
QR_RETAIL_PORT(0x00199380, RemoveFromChunkLists);
QR_RETAIL_PORT(0x001997D0, RemoveDormantContexts);
QR_RETAIL_PORT(0x00199848, UpdateChunkNodes);
QR_RETAIL_PORT(0x00199A70, CanRemove);
QR_RETAIL_PORT(0x00199AA0, InitStepKinds);
QR_RETAIL_PORT(0x00199AE0, InsertStepKindBefore);
QR_RETAIL_PORT(0x00199B60, InsertStepKindAfter);
