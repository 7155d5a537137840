// A chunk's node lists (104 bytes, one per ChunkData): its dormant contexts and one list of nodes
// per node class, with the class being walked; the title's class update order; and the per-chunk
// class update pass. A node taken off the list being walked is deferred to the end of that walk.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/game_node.h"

struct GameClockController;
struct TimeClock;

inline constexpr u8 kNoClassUpdated = 255;

struct ChunkNodeLists {
  InstanceContext* dormant;          // through the contexts' list words
  u8 updating;                       // class being walked, 255 none
  u8 unused[3];
  GameNode* classes[kNodeClassCount];
};
static_assert(offsetof(ChunkNodeLists, updating) == 4);
static_assert(offsetof(ChunkNodeLists, classes) == 8);
static_assert(sizeof(ChunkNodeLists) == 104);

ChunkNodeLists* InitChunkNodeLists(ChunkNodeLists* lists);
// Flag bit 0 frees the lists (retail 0x001991D8).
void ChunkInstances_Destroy(ChunkNodeLists* lists, u32 flag);
s32 IsEmpty(const ChunkNodeLists* lists);    // all class lists empty
s32 CanRemove(const ChunkNodeLists* lists);  // and no dormant context

// 0 when already listed; else lists the node at the head of its class and answers 1.
s32 AddNode(ChunkNodeLists* lists, GameNode* node);
// 0 when not listed; else takes it off (deferred while its class is walked) and answers 1.
s32 RemoveNode(ChunkNodeLists* lists, GameNode* node);
void AddContextNodes(ChunkNodeLists* lists, InstanceContext* context);
void RemoveContextNodes(ChunkNodeLists* lists, InstanceContext* context);
void JoinChunkLists(ChunkNodeLists* lists, InstanceContext* context);
void LeaveChunkLists(ChunkNodeLists* lists, InstanceContext* context);
s32 SleepInChunkLists(ChunkNodeLists* lists, InstanceContext* context);
s32 WakeInChunkLists(ChunkNodeLists* lists, InstanceContext* context);
// RemoveContextNodes, then onto the context deletion queue.
void RemoveFromChunkLists(ChunkNodeLists* lists, InstanceContext* context);
// Remove on every dormant context.
void RemoveDormantContexts(ChunkNodeLists* lists);

// The class update order (at most 24 ids).
u8* NodeClassOrder();
u32& NodeClassOrderCount();
void InitStepKinds();
// Inserts before the first place of `before`: 1; 0 (nothing changed) when that class is absent or
// the order is full.
s32 InsertStepKindBefore(u32 new_class, u32 before);
// Inserts after the first place of `after`: 1; in front with 0 when that class is absent; 0 and
// nothing changed when the order is full.
s32 InsertStepKindAfter(u32 new_class, u32 after);
s32 FindClassInOrder(u32 node_class);
// The title's start-up: the initial order and its ten insertions.
void InitTitleNodeClassOrder();

// Updates the listed nodes class by class in the update order, for the classes of `class_mask`,
// each with its context's clock in `chunk_clocks` (or the controller's set when 0); answers how
// many updates asked to stay listed.
s32 UpdateChunkNodes(ChunkNodeLists* lists, GameClockController* game_clocks,
                     TimeClock* chunk_clocks, u32 class_mask);
