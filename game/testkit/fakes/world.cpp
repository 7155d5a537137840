// Recording fakes of the world's services, acting as the world's contract gives them: the chunk
// operations move the instance through its chunk's ChunkNodeLists (there is no placement grid);
// the collision step answers the chunk the instance stands in unless the test answers otherwise.
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_information.h"

CollisionInformation* InitCollisionInformation_(CollisionInformation* info, InstanceContext* owner) {
  qt::NeighbourCall("InitCollisionInformation_", 0, info, owner);
  memset(info, 0, sizeof(CollisionInformation));
  info->owner = owner;
  return info;
}

void DestroyObjectCollision(CollisionInformation* info, u32 flags) {
  qt::NeighbourCall("DestroyObjectCollision", 0, info, flags);
}

ChunkData* StepObjectCollision(CollisionInformation* info) {
  const u32 chunk = GuestAddress(info->owner != nullptr ? info->owner->chunk : nullptr);
  return GuestPointer<ChunkData>(static_cast<u32>(qt::NeighbourCall("StepObjectCollision", chunk, info)));
}

s32 ChunkWakeInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkWakeInstance", 0, chunk, context);
  if (context->chunk == nullptr || chunk->node_lists == nullptr) return 0;
  return WakeInChunkLists(chunk->node_lists, context);
}

s32 ChunkSleepInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkSleepInstance", 0, chunk, context);
  if (context->chunk == nullptr || chunk->node_lists == nullptr) return 0;
  return SleepInChunkLists(chunk->node_lists, context);
}

s32 ChunkReleaseInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkReleaseInstance", 0, chunk, context);
  s32 r = 0;
  if (context->chunk != nullptr) {
    context->chunk = nullptr;
    if (chunk->node_lists != nullptr) LeaveChunkLists(chunk->node_lists, context);
    r = 1;
  }
  if (chunk->node_lists != nullptr) {
    RemoveFromChunkLists(chunk->node_lists, context);
  } else {
    QueueContextForDeletion(context);
  }
  return r;
}
