// Stand-ins of the world's services until the world is built (game/platform/pending.h): each does
// its caller's safe fallback and says once that it is not built yet.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/core/virtual_call.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_world.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/collision_data.h"
#include "game/loading/chunk_data.h"
#include "game/world/sound_zones.h"

// Of the world's parts only the static collision hangs on a chunk yet: it is released (its record
// and disk-data blocks), the chunk is left as it is.
QR_PENDING_STAND_IN(DestroyChunkData);
void DestroyChunkData(ChunkData* chunk, u32) {
  QR_NOT_BUILT_YET(DestroyChunkData);
  if (chunk->collision_data != 0) DestroyCollisionData(GuestPointer<CollisionData>(chunk->collision_data), 1);
  chunk->collision_data = 0;
}

// ---- link views, hulls read from chunk files, the SM2 side of chunk loading ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_sm2.h"
#include "game/instances/instance_context.h"


// ---- the world's side of the chunk files ----

#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"

QR_PENDING_STAND_IN(GetChunkLocalObject);
u32 GetChunkLocalObject(ChunkData*) {
  QR_NOT_BUILT_YET(GetChunkLocalObject);
  return 0;
}
QR_PENDING_STAND_IN(GetChunkRenderHelper);
u32 GetChunkRenderHelper(ChunkData*, u32) {
  QR_NOT_BUILT_YET(GetChunkRenderHelper);
  return 0;
}
QR_PENDING_STAND_IN(ReleaseChunkResources);
void ReleaseChunkResources(ChunkData*, u32, u32, u32) { QR_NOT_BUILT_YET(ReleaseChunkResources); }

// ---- the SM2 item as the SM2 side reads it ----

#include "game/world/chunk_view.h"
// No camera is found: the camera conditions read none.
QR_PENDING_STAND_IN(GetActiveCameraInstance);
InstanceContext* GetActiveCameraInstance() {
  QR_NOT_BUILT_YET(GetActiveCameraInstance);
  return nullptr;
}

QR_PENDING_STAND_IN(SetHullSurface);
void SetHullSurface(CollisionInformation*, u32, u32) { QR_NOT_BUILT_YET(SetHullSurface); }

#include "game/world/chunk_wind.h"
// No wind moves.
QR_PENDING_STAND_IN(UpdateChunkWind);
void UpdateChunkWind(u32, u32) { QR_NOT_BUILT_YET(UpdateChunkWind); }
#include "game/world/chunk_update.h"
// No chunk update yet: the chunks stay as they are.
QR_PENDING_STAND_IN(FUN_001ecae0);
void FUN_001ecae0(ChunkTable*, u32, GameClockController*) { QR_NOT_BUILT_YET(FUN_001ecae0); }
