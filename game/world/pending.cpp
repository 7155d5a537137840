// Stand-ins of the world's services until the world is built (game/platform/pending.h): each does
// its caller's safe fallback and says once that it is not built yet.
#include "game/platform/pending.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_information.h"

QR_PENDING_STAND_IN(InitCollisionInformation_);
CollisionInformation* InitCollisionInformation_(CollisionInformation* info, InstanceContext* owner) {
  QR_NOT_BUILT_YET(InitCollisionInformation_);
  info->owner = owner;
  return info;
}

QR_PENDING_STAND_IN(DestroyObjectCollision);
void DestroyObjectCollision(CollisionInformation*, u32) { QR_NOT_BUILT_YET(DestroyObjectCollision); }

// No placement grid: the context stands in no chunk afterwards.
QR_PENDING_STAND_IN(StepObjectCollision);
ChunkData* StepObjectCollision(CollisionInformation*) {
  QR_NOT_BUILT_YET(StepObjectCollision);
  return nullptr;
}

QR_PENDING_STAND_IN(ChunkWakeInstance);
s32 ChunkWakeInstance(ChunkData*, InstanceContext*) {
  QR_NOT_BUILT_YET(ChunkWakeInstance);
  return 0;
}

QR_PENDING_STAND_IN(ChunkSleepInstance);
s32 ChunkSleepInstance(ChunkData*, InstanceContext*) {
  QR_NOT_BUILT_YET(ChunkSleepInstance);
  return 0;
}

QR_PENDING_STAND_IN(ChunkReleaseInstance);
s32 ChunkReleaseInstance(ChunkData*, InstanceContext*) {
  QR_NOT_BUILT_YET(ChunkReleaseInstance);
  return 0;
}
