// Stand-ins of the world's services until the world is built (game/platform/pending.h): each does
// its caller's safe fallback and says once that it is not built yet.
#include "game/core/heap.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_walk.h"
#include "game/world/chunk_world.h"
#include "game/world/ray_cast.h"
#include "game/world/load_wall.h"
#include "game/world/placement_query.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/contact_report.h"
#include "game/world/collision_surface.h"
#include "game/world/sound_zones.h"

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

// Nothing of the world hangs on a chunk yet: the chunk is left as it is.
QR_PENDING_STAND_IN(DestroyChunkData);
void DestroyChunkData(ChunkData*, u32) { QR_NOT_BUILT_YET(DestroyChunkData); }

// The wall keeps its corners; nothing is derived from them yet.
QR_PENDING_STAND_IN(BuildWallFromCorners);
void BuildWallFromCorners(void*, const void*) { QR_NOT_BUILT_YET(BuildWallFromCorners); }

// No chunk takes contexts yet: the context stays where it is.
QR_PENDING_STAND_IN(ChunkMoveContext);
s32 ChunkMoveContext(ChunkData*, InstanceContext*) {
  QR_NOT_BUILT_YET(ChunkMoveContext);
  return 0;
}

// No placement grid or lists take new instances yet: the instance stands in no chunk.
QR_PENDING_STAND_IN(RegisterWithChunk);
void RegisterWithChunk(ChunkData*, InstanceContext*) { QR_NOT_BUILT_YET(RegisterWithChunk); }

// No hulls yet: the box is left as the caller had it.
QR_PENDING_STAND_IN(GetInstanceHullBounds);
void GetInstanceHullBounds(CollisionInformation*, ObjectPlace*, Vector4*) { QR_NOT_BUILT_YET(GetInstanceHullBounds); }

// The corners are kept as the record's unplaced box; no hull is built.
QR_PENDING_STAND_IN(SetCollisionBox);
void SetCollisionBox(CollisionInformation* info, const Vector4* minimum, const Vector4* maximum, s32, s32) {
  QR_NOT_BUILT_YET(SetCollisionBox);
  memcpy(info->local_box, minimum, 16);
  memcpy(info->local_box + 16, maximum, 16);
}

QR_PENDING_STAND_IN(BuildBoxHull);
void BuildBoxHull(CollisionHull*, const Vector4*, const Vector4*) { QR_NOT_BUILT_YET(BuildBoxHull); }

QR_PENDING_STAND_IN(ChunkDismissContext);
s32 ChunkDismissContext(ChunkData*, s32, s32, InstanceContext*) {
  QR_NOT_BUILT_YET(ChunkDismissContext);
  return 0;
}

// No placement grid: nothing is gathered.
QR_PENDING_STAND_IN(GatherChunkPlacements);
u32 GatherChunkPlacements(ChunkData*, u32, PlacementQuery*) {
  QR_NOT_BUILT_YET(GatherChunkPlacements);
  return 0;
}

// The instance stays where it is, in its chunk.
QR_PENDING_STAND_IN(PlaceAtChunkLink);
void PlaceAtChunkLink(LinkView*, InstanceContext*) { QR_NOT_BUILT_YET(PlaceAtChunkLink); }

QR_PENDING_STAND_IN(EnterChunkOfLink);
s32 EnterChunkOfLink(LinkView*, InstanceContext*) {
  QR_NOT_BUILT_YET(EnterChunkOfLink);
  return 0;
}

// Nothing is hit.
QR_PENDING_STAND_IN(RayCastChunk);
s32 RayCastChunk(ChunkData*, const Vector4*, Vector4*, u32, void*, u32) {
  QR_NOT_BUILT_YET(RayCastChunk);
  return 0;
}

// No placement grid: a query skips nothing and finds nothing.
QR_PENDING_STAND_IN(SetQuerySkip);
void SetQuerySkip(PlacementQuery*, InstanceContext*) { QR_NOT_BUILT_YET(SetQuerySkip); }

QR_PENDING_STAND_IN(GatherChunkInstances);
u32 GatherChunkInstances(ChunkData*, const f32*, u32, PlacementQuery*, u32) {
  QR_NOT_BUILT_YET(GatherChunkInstances);
  return 0;
}

// No hull holds data yet: an empty header stays empty, and its destruction frees what it is asked to.
QR_PENDING_STAND_IN(InitHull);
void InitHull(CollisionHull*) { QR_NOT_BUILT_YET(InitHull); }
QR_PENDING_STAND_IN(DestroyHull);
void DestroyHull(CollisionHull* hull, u32 flags) {
  QR_NOT_BUILT_YET(DestroyHull);
  if ((flags & 1u) != 0) MemoryDeallocate_(hull);
}

// Chunk links do not carry points yet: the point stays where it is.
QR_PENDING_STAND_IN(TransformPointByPlacement);
void TransformPointByPlacement(LinkView*, Vector4*, u32) { QR_NOT_BUILT_YET(TransformPointByPlacement); }

// No collision reports contacts yet: the report is an empty set.
QR_PENDING_STAND_IN(InitContactReport);
void InitContactReport(ReferenceSet* report, InstanceContext*) {
  QR_NOT_BUILT_YET(InitContactReport);
  InitReferenceSet(report);
}

// No walk: there is nothing to reset, so the iterator is never made.
QR_PENDING_STAND_IN(InitChunkWalkIterator);
ChunkWalkIterator* InitChunkWalkIterator(u32, u32) {
  QR_NOT_BUILT_YET(InitChunkWalkIterator);
  return nullptr;
}

QR_PENDING_STAND_IN(ChunkListAcceptRequest);
s32 ChunkListAcceptRequest(ChunkList*, ChunkWalkIterator*, u32) {
  QR_NOT_BUILT_YET(ChunkListAcceptRequest);
  return 0;
}

QR_PENDING_STAND_IN(ChunkWalkIteratorFirst);
void ChunkWalkIteratorFirst(ChunkWalkIterator*) { QR_NOT_BUILT_YET(ChunkWalkIteratorFirst); }

QR_PENDING_STAND_IN(ChunkWalkIteratorNext);
void ChunkWalkIteratorNext(ChunkWalkIterator*) { QR_NOT_BUILT_YET(ChunkWalkIteratorNext); }

QR_PENDING_STAND_IN(ChunkWalkIteratorAtEnd);
s32 ChunkWalkIteratorAtEnd(ChunkWalkIterator*) {
  QR_NOT_BUILT_YET(ChunkWalkIteratorAtEnd);
  return 1;
}

QR_PENDING_STAND_IN(ChunkWalkIteratorCurrent);
InstanceContext* ChunkWalkIteratorCurrent(ChunkWalkIterator*) {
  QR_NOT_BUILT_YET(ChunkWalkIteratorCurrent);
  return nullptr;
}

QR_PENDING_STAND_IN(DestroyChunkWalkIterator);
void DestroyChunkWalkIterator(ChunkWalkIterator*) { QR_NOT_BUILT_YET(DestroyChunkWalkIterator); }

QR_PENDING_STAND_IN(ForEachChunkInstanceNode);
void ForEachChunkInstanceNode(u32, const ChunkWalkRequest*) { QR_NOT_BUILT_YET(ForEachChunkInstanceNode); }

QR_PENDING_STAND_IN(BuildPyramidHull);
void BuildPyramidHull(CollisionHull*, const Vector4*) { QR_NOT_BUILT_YET(BuildPyramidHull); }

QR_PENDING_STAND_IN(SetFixedCollisionMatrix);
void SetFixedCollisionMatrix(CollisionInformation*, const Matrix4x4*) { QR_NOT_BUILT_YET(SetFixedCollisionMatrix); }

// No surface table yet: the surface is not kept.
QR_PENDING_STAND_IN(CopySurfaceIntoTable);
void CopySurfaceIntoTable(CollisionSurface*, const CollisionSurface*) { QR_NOT_BUILT_YET(CopySurfaceIntoTable); }

// No zone is added: the caller frees the volume.
QR_PENDING_STAND_IN(AddChunkSoundZone);
s32 AddChunkSoundZone(ChunkData*, TriggerVolume*) {
  QR_NOT_BUILT_YET(AddChunkSoundZone);
  return 0;
}

// ---- the world's side of the chunk files ----

#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"

// No scenery tree is built: the chunk keeps no scenery.
QR_PENDING_STAND_IN(ReadScenery);
void ReadScenery(ChunkData*, BinaryReader*) { QR_NOT_BUILT_YET(ReadScenery); }

// The record stays empty: no dynamic scenery is made.
QR_PENDING_STAND_IN(ReadDynamicScenery);
void ReadDynamicScenery(GraphicsSetHolder* holder, BinaryReader*) {
  QR_NOT_BUILT_YET(ReadDynamicScenery);
  holder->dynamic.count = 0;
  holder->dynamic.entries = 0;
}

// No holder: the dynamic-scenery sub-section is skipped.
QR_PENDING_STAND_IN(GetChunkGraphicsSetHolder);
GraphicsSetHolder* GetChunkGraphicsSetHolder(ChunkData*) {
  QR_NOT_BUILT_YET(GetChunkGraphicsSetHolder);
  return nullptr;
}

// No dynamic-scenery node: the entries make no instances.
QR_PENDING_STAND_IN(NewDynamicSceneryNode);
GameNode* NewDynamicSceneryNode() {
  QR_NOT_BUILT_YET(NewDynamicSceneryNode);
  return nullptr;
}
QR_PENDING_STAND_IN(DynamicSceneryClockNumber);
u8 DynamicSceneryClockNumber() {
  QR_NOT_BUILT_YET(DynamicSceneryClockNumber);
  return 0;
}
QR_PENDING_STAND_IN(SetUpDynamicSceneryCollision);
void SetUpDynamicSceneryCollision(InstanceContext*, u32) { QR_NOT_BUILT_YET(SetUpDynamicSceneryCollision); }
QR_PENDING_STAND_IN(SetUpDynamicSceneryNode);
void SetUpDynamicSceneryNode(GameNode*, u32) { QR_NOT_BUILT_YET(SetUpDynamicSceneryNode); }
QR_PENDING_STAND_IN(DoDynamicSceneryAnimation);
void DoDynamicSceneryAnimation(GameNode*, f32) { QR_NOT_BUILT_YET(DoDynamicSceneryAnimation); }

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

// No surface reader: the chunk's collision surfaces are not read.
QR_PENDING_STAND_IN(QueueCollisionSurfaceReader);
void QueueCollisionSurfaceReader(u32*, u32) { QR_NOT_BUILT_YET(QueueCollisionSurfaceReader); }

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
QR_PENDING_STAND_IN(GetChunkCollisionData);
u32 GetChunkCollisionData(ChunkData*) {
  QR_NOT_BUILT_YET(GetChunkCollisionData);
  return 0;
}
QR_PENDING_STAND_IN(ReleaseChunkResources);
void ReleaseChunkResources(ChunkData*, u32, u32, u32) { QR_NOT_BUILT_YET(ReleaseChunkResources); }
