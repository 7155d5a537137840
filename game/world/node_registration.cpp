/*
 * Joins nodes to an instance's context and its chunk, and uses the context's node table to decide
 * on chunk crossings. RegisterNode sets a class bit together with its pointer, and
 * MoveInstanceAcrossChunkLink asks only nodes that have both.
 */
#include "game/world/node_registration.h"

#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"

s32 RegisterNode(InstanceContext* context, s32 add_to_table, GameNode* node) {
  if (add_to_table != 0) {
    const u32 kind = NodeClass(node);
    // The first node of a kind keeps the slot; a later one is still attached and listed. The range
    // test also guards the shift and the array index.
    if (kind < kNodeClassCount && context->nodes.nodes[kind] == nullptr) {
      context->nodes.classes |= 1u << kind;
      context->nodes.nodes[kind] = node;
    }
    NodeAttachToContext(node, context);
  }
  if (context->chunk == nullptr) return 1;
  if ((node->flags & kNodeListed) != 0) return 0;
  ChunkNodeLists* lists = context->chunk->node_lists;
  if (lists == nullptr) return 1;  // nothing to list the node in yet
  return AddNode(lists, node);
}

ChunkData* MoveInstanceAcrossChunkLink(InstanceContext* context, LinkView* link) {
  s32 all = 1;
  // The shift ends the loop once no higher class is left: with classes 5, k = 0 and 2 are asked
  // and the loop stops at k = 3.
  for (u32 k = 0; k < kNodeClassCount && (context->nodes.classes >> k) != 0; ++k) {
    if ((context->nodes.classes & (1u << k)) == 0 || context->nodes.nodes[k] == nullptr) continue;
    if (NodeCanChangeChunk(context->nodes.nodes[k], context->chunk, link) == 0) all = 0;
  }
  if (all == 0) return nullptr;
  MoveThroughLink(link, context);
  LinkedChunkTakeInstance(link, context);
  return context->chunk;
}

void QueueNodeForDestruction(InstanceContext* context, GameNode* node) {
  UnregisterNode(context, 1, node);
  QueueNodeForDeletion(node);
}

QR_RETAIL_PORT(0x00197918, RegisterNode);
QR_RETAIL_PORT(0x00197C10, QueueNodeForDestruction);
QR_RETAIL_PORT(0x00197DE0, MoveInstanceAcrossChunkLink);
