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

// No zone is added: the caller frees the volume.
QR_PENDING_STAND_IN(AddChunkSoundZone);
s32 AddChunkSoundZone(ChunkData*, TriggerVolume*) {
  QR_NOT_BUILT_YET(AddChunkSoundZone);
  return 0;
}

// ---- link views, hulls read from chunk files, the SM2 side of chunk loading ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_sm2.h"
#include "game/instances/instance_context.h"

// Without the world's chunk parts the SM2 side steps as the base does.
QR_PENDING_STAND_IN(Sm2LoaderStep);
s32 Sm2LoaderStep(ChunkSm2Loader* loader, u32 blocking) {
  QR_NOT_BUILT_YET(Sm2LoaderStep);
  return StepChunkSubLoader(&loader->base, blocking);
}

QR_PENDING_STAND_IN(Sm2LoaderStartUnloading);
s32 Sm2LoaderStartUnloading(ChunkSm2Loader* loader, u32, u32) {
  QR_NOT_BUILT_YET(Sm2LoaderStartUnloading);
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  if (chunk == nullptr) return 1;
  if (chunk->rm2_count != 0) return 0;
  chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkReleasing << kChunkStateShift) | (1u << 24);
  return 1;
}

// Nothing of the chunk's contents to release: the chunk leaves the list and goes at once.
QR_PENDING_STAND_IN(Sm2LoaderUnloadingPoll);
s32 Sm2LoaderUnloadingPoll(ChunkSm2Loader* loader, u32, u32) {
  QR_NOT_BUILT_YET(Sm2LoaderUnloadingPoll);
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  if (chunk == nullptr) return 0;
  ChunkListRemove(GetChunkListData_(), chunk);
  DestroyChunkData(chunk, 3);
  SetChunkDataReference(&loader->chunk_holder, nullptr);
  UnlinkAll(loader->base.loader);
  return 0;
}

QR_PENDING_STAND_IN(Sm2LoaderHolds);
s32 Sm2LoaderHolds(ChunkSm2Loader* loader, InstanceContext* context) {
  QR_NOT_BUILT_YET(Sm2LoaderHolds);
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  return chunk != nullptr && chunk == context->chunk ? 1 : 0;
}

QR_PENDING_STAND_IN(Sm2LoaderBindLink);
void Sm2LoaderBindLink(ChunkSm2Loader* loader, ChunkLink* link, ChunkSm2Loader* far) {
  QR_NOT_BUILT_YET(Sm2LoaderBindLink);
  if (ChunkData* own = HolderChunk(&loader->chunk_holder); own != nullptr) ChunkDataLink(own, &link->view);
  if (far == nullptr) return;
  link->view.chunk = HolderChunk(&far->chunk_holder);
  link->view.flags = link->view.chunk != nullptr ? link->view.flags | kLinkViewFarChunkKnown
                                                 : link->view.flags & ~kLinkViewFarChunkKnown;
}

// The scenery follows the loader's depth: wanted within one link of the focus.
QR_PENDING_STAND_IN(Sm2UtilShouldLoad);
s32 Sm2UtilShouldLoad(ChunkLoadUtil*, ChunkLoader* loader) {
  QR_NOT_BUILT_YET(Sm2UtilShouldLoad);
  return (loader->flags & kLoaderDepthMask) < 2 ? 1 : 0;
}
QR_PENDING_STAND_IN(Sm2UtilShouldUnload);
s32 Sm2UtilShouldUnload(ChunkLoadUtil*, ChunkLoader* loader) {
  QR_NOT_BUILT_YET(Sm2UtilShouldUnload);
  return (loader->flags & kLoaderDepthMask) >= 2 ? 1 : 0;
}
QR_PENDING_STAND_IN(Sm2UtilAtEdge);
s32 Sm2UtilAtEdge(ChunkLoadUtil*, ChunkLoader* loader) {
  QR_NOT_BUILT_YET(Sm2UtilAtEdge);
  return (loader->flags & kLoaderDepthMask) == 2 ? 1 : 0;
}
QR_PENDING_STAND_IN(DestroyChunkLoadUtilSm2);
void DestroyChunkLoadUtilSm2(ChunkLoadUtil* util, u32 flags) {
  QR_NOT_BUILT_YET(DestroyChunkLoadUtilSm2);
  util->table = qr::guest::kChunkLoadUtilBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(util);
}

QR_PENDING_STAND_IN(EnsureChunkLightController);
void EnsureChunkLightController(ChunkData*) { QR_NOT_BUILT_YET(EnsureChunkLightController); }
QR_PENDING_STAND_IN(EnsureChunkNodeLists);
void EnsureChunkNodeLists(ChunkData*) { QR_NOT_BUILT_YET(EnsureChunkNodeLists); }

QR_PENDING_STAND_IN(ChunkTick);
s32 ChunkTick(ChunkData*, u32, u32) {
  QR_NOT_BUILT_YET(ChunkTick);
  return 0;
}
// ---- the world's side of the chunk files ----

#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"

// No holder: the dynamic-scenery sub-section is skipped.
QR_PENDING_STAND_IN(GetChunkGraphicsSetHolder);
GraphicsSetHolder* GetChunkGraphicsSetHolder(ChunkData*) {
  QR_NOT_BUILT_YET(GetChunkGraphicsSetHolder);
  return nullptr;
}

// The file counts as read, so the SM2 side goes on; the chunk's scenery is not finished.
QR_PENDING_STAND_IN(FinishSm2Item);
void FinishSm2Item(SM2Item* item, u32, u32, u32) {
  QR_NOT_BUILT_YET(FinishSm2Item);
  item->loading = 0;
}

// What the item holds is freed; nothing of the world hangs on it yet.
QR_PENDING_STAND_IN(DestroySm2Item);
void DestroySm2Item(SM2Item* item, u32 flags) {
  QR_NOT_BUILT_YET(DestroySm2Item);
  UnloadGraphics(&item->graphics, 2);
  StringDelete(&item->name);
  DestroyItem(&item->base, flags);
}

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

// Without the world's scenery the file is not read: the item counts as read at once.
QR_PENDING_STAND_IN(QueueSm2File);
void QueueSm2File(SM2Item* item, u32, u32) {
  QR_NOT_BUILT_YET(QueueSm2File);
  item->loading = 0;
}

QR_PENDING_STAND_IN(Sm2LoaderLoadingPoll);
s32 Sm2LoaderLoadingPoll(ChunkSm2Loader* loader, u32, u32) {
  QR_NOT_BUILT_YET(Sm2LoaderLoadingPoll);
  SM2Item* item = loader->item;
  if (item == nullptr) return 0;
  if (item->loading != 0) return 1;
  CallClassTable<void>(item, 8, 3u);
  loader->item = nullptr;
  return 0;
}

#include "game/world/chunk_view.h"
// No camera is found: the camera conditions read none.
QR_PENDING_STAND_IN(GetActiveCameraInstance);
InstanceContext* GetActiveCameraInstance() {
  QR_NOT_BUILT_YET(GetActiveCameraInstance);
  return nullptr;
}

QR_PENDING_STAND_IN(SetHullSurface);
void SetHullSurface(CollisionInformation*, u32, u32) { QR_NOT_BUILT_YET(SetHullSurface); }

#include "game/world/chunk_update.h"
// No chunk update yet: the chunks stay as they are.
QR_PENDING_STAND_IN(FUN_001ecae0);
void FUN_001ecae0(ChunkTable*, u32, GameClockController*) { QR_NOT_BUILT_YET(FUN_001ecae0); }
