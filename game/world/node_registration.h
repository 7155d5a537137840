// The node framework's glue that node creators and chunk crossings use: adding a node to its
// context's table and to its chunk's class list, carrying an instance across a chunk link when
// every node agrees, and queueing a node for destruction. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct GameNode;
struct InstanceContext;
struct LinkView;

// With `add_to_table`, the node takes its class slot when that is empty and is attached to the
// context. Then it is listed at the head of its class in the context's chunk: 0 when it already
// was, else 1 (1 too when the context has no chunk).
// Also known as `RegisterNodeWithContext` and `AddNodeToContext`.
s32 RegisterNode(InstanceContext* context, s32 add_to_table, GameNode* node);
// Asks every node (all of them, even after a refusal) whether the instance may cross the link; when
// all agree the instance is re-placed by the link's transform and enters its far chunk. Answers the
// instance's chunk afterwards, 0 when a node refused.
// Also known as `FUN_00197de0` and `InstanceContext::ChangeChunk`.
ChunkData* MoveInstanceAcrossChunkLink(InstanceContext* context, LinkView* link);
// The node leaves its class slot and its chunk's list and goes to the head of the node deletion
// queue.
void QueueNodeForDestruction(InstanceContext* context, GameNode* node);
