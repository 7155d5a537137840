/*
 * Records where a context stands (rotation, position and chunk name) and brings it back there. A
 * context's store keeps its records oldest first: RecordInStore adds at the end,
 * PlacePlacesInChunk looks for the newest of a chunk, and DismissToStore takes the oldest as
 * target. Records name their chunk by text and look it up at each use, so these methods run
 * CompactStore first to drop records whose chunk is gone. Reading a context's place goes through
 * FreshPlace, since its matrix may be newer than its quaternion.
 */
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/chunk_world.h"

namespace {

ChunkData* ChunkOf(const CharacterPlacement* p) {
  return GetChunkData_(GetChunkListData_(), &p->chunk);
}

// The context's quaternion and position, each brought up to date from a newer matrix.
ObjectPlace* FreshPlace(InstanceContext* c) {
  ObjectPlace* place = c->place;
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    // Both flags go, because the quaternion was just made from the matrix and the two now agree.
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  FUN_0019ab68(place);
  return place;
}

void SetName(CharacterPlacement* p, const ChunkData* chunk) {
  CreateStringFromChar(&p->chunk, TextOf(&chunk->name));
}

void Fill(CharacterPlacement* p, InstanceContext* c, ChunkData* chunk, s32 keep) {
  const ObjectPlace* place = FreshPlace(c);
  p->rotation = place->rotation;
  p->position = place->position;
  // Without a chunk the record keeps the name it had.
  if (chunk != nullptr) SetName(p, chunk);
  // Replaces the keep bit and leaves the other flags alone.
  p->flags = (p->flags & ~kPlacementKeep) | (keep != 0 ? kPlacementKeep : 0u);
}

// Keeps the records that pass, in order, moved down over the dropped ones.
template <typename Keep>
u32 Compact(PlacementStore* store, Keep keep) {
  u32 kept = 0;
  // A count above the capacity is cut down, so the walk stays inside the array.
  const u32 count = store->count <= kPlacementRecords ? store->count : kPlacementRecords;
  for (u32 i = 0; i < count; ++i) {
    CharacterPlacement* r = &store->records[i];
    if (!keep(r)) continue;
    // `kept` never passes `i`, so a record is read before it can be overwritten. With the middle
    // one of three dropped, record 2 moves to 1 and the count becomes 2.
    if (kept != i) CharacterPlacement::Assign(&store->records[kept], r);
    kept += 1;
  }
  store->count = kept;
  return kept;
}

// Makes `record` the target placement in force of the context's object node; answers the target
// (the record itself when the context has no object node).
CharacterPlacement* SetTarget(InstanceContext* c, CharacterPlacement* record) {
  GameNode* node = c->nodes.nodes[1];
  CharacterPlacement* target = node != nullptr ? NodeTargetPlacement(node) : nullptr;
  if (target == nullptr) return record;
  // The node's target gets a copy, so it does not change when a later Compact moves the store's
  // records.
  CharacterPlacement::Assign(target, record);
  UseOwnPlacement(node);
  return target;
}

// Out of the chunk it stands in (dormant and homeless), or deactivated and sent homeless when it
// stands in none. A context that deactivation removed (a slotted one) is never put back on the
// homeless list.
void SendAway(InstanceContext* c) {
  if (c->chunk != nullptr && c->slot == -1) {
    ChunkMakeGlobal(c->chunk, 0, 1, c);
    return;
  }
  // Also the way for a context that has a slot, even inside a chunk. Chunk and flags are read
  // after this call because deactivation may change them.
  CallDeactivate(c);
  if (c->chunk == nullptr && (c->flags & kContextRemoved) == 0) SendHomeless(1, c);
}

}  // namespace

// Rotation and position are not set here; GetPlacementStore clears them itself.
void CharacterPlacement::Construct(CharacterPlacement* p, ChunkData* chunk) {
  p->flags = 0;
  CopyToString(&p->chunk, nullptr);
  if (chunk != nullptr) SetName(p, chunk);
}

void CopyCharacterPlacement(CharacterPlacement* p, const CharacterPlacement* source) {
  p->rotation = source->rotation;
  p->position = source->position;
  p->flags = source->flags;
  // CopyToString sets up a new name, so this suits a record not yet constructed; Assign replaces
  // the name of an existing one.
  CopyToString(&p->chunk, TextOf(&source->chunk));
}

CharacterPlacement* CharacterPlacement::Assign(CharacterPlacement* p,
                                               const CharacterPlacement* source) {
  // Keeps the name from being rebuilt out of its own text.
  if (p == source) return p;
  p->rotation = source->rotation;
  p->position = source->position;
  p->flags = source->flags;
  CreateStringFromChar(&p->chunk, TextOf(&source->chunk));
  return p;
}

void CharacterPlacement::Take(CharacterPlacement* p, InstanceContext* c, s32 keep) {
  Fill(p, c, c->chunk, keep);
}

void RecordPlacementIn(CharacterPlacement* p, InstanceContext* c, ChunkData* chunk, s32 keep) {
  Fill(p, c, chunk, keep);
}

s32 CharacterPlacement::Apply(CharacterPlacement* p, InstanceContext* c) {
  ChunkData* chunk = ChunkOf(p);
  // With its chunk gone, a record with the keep bit leaves the context alone and answers 0;
  // otherwise the context is removed.
  if (chunk == nullptr) return (p->flags & kPlacementKeep) != 0 ? 0 : CallRemove(c);
  ObjectPlace* place = FreshPlace(c);
  const Vector4& q = place->rotation;
  if (q.x != p->rotation.x || q.y != p->rotation.y || q.z != p->rotation.z ||
      q.w != p->rotation.w) {
    place->rotation = p->rotation;
    // The new quaternion outranks the matrix from here on. Leaving the matrix marked newer would
    // let the next FreshPlace overwrite it.
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    CreateContextRef(c);
  }
  const Vector4& v = place->position;
  // w is not compared, but it is copied along when x, y or z differs.
  if (v.x != p->position.x || v.y != p->position.y || v.z != p->position.z) {
    place->position = p->position;
    place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
    CreateContextRef(c);
  }
  // Last, so the context enters the chunk with its new place already set.
  return MoveToChunk(chunk, c);
}

PlacementStore* GetPlacementStore(InstanceContext* c, ChunkData* chunk) {
  // An existing store is answered as it is, and `chunk` is then ignored.
  if (c->placement_store != nullptr) return c->placement_store;
  auto* store = QR_NEW(PlacementStore, "GetPlacementStore");
  if (store == nullptr) return nullptr;
  store->count = 0;
  CopyToString(&store->chunk, chunk != nullptr ? TextOf(&chunk->name) : nullptr);
  for (CharacterPlacement& r : store->records) {
    r.rotation = Vector4{0, 0, 0, 0};
    r.position = Vector4{0, 0, 0, 0};
    CharacterPlacement::Construct(&r, nullptr);
  }
  // A new store starts with the place where the context stands now as its one record.
  Fill(&store->records[0], c, chunk, 0);
  store->count = 1;
  c->placement_store = store;
  return store;
}

u32 CompactStore(PlacementStore* store) {
  return Compact(store, [](const CharacterPlacement* r) {
    const ChunkData* chunk = ChunkOf(r);
    return chunk != nullptr && ChunkState(chunk) != kChunkReleasing &&
           ChunkState(chunk) != kChunkReleased;
  });
}

u32 ForgetChunkInStore(PlacementStore* store, ChunkData* chunk) {
  return Compact(store, [chunk](const CharacterPlacement* r) { return ChunkOf(r) != chunk; });
}

s32 RecordInStore(PlacementStore* store, InstanceContext* c, ChunkData* chunk) {
  CompactStore(store);
  // Dropping the chunk's earlier record leaves at most one for each chunk, the newest last:
  // recording B into A, B, C gives A, C, B.
  u32 kept = ForgetChunkInStore(store, chunk);
  if (kept == kPlacementRecords) {
    // Eight records of other loaded chunks: the oldest makes room.
    u32 index = 0;
    // Compact asks once a record in order, so the counter drops just the first. Seven remain and
    // the new record becomes the eighth.
    kept = Compact(store, [&index](const CharacterPlacement*) { return index++ != 0; });
  }
  Fill(&store->records[kept], c, chunk, 0);
  store->count = kept + 1;
  return 1;
}

s32 DismissToStore(PlacementStore* store, InstanceContext* c) {
  if ((c->flags & kContextRemoved) != 0) return 1;  // waiting for destruction: not sent anywhere
  if (CompactStore(store) == 0) return 1;
  // Answers 1, with the context left where it is, when no record of another chunk remains; 0 below
  // means it was sent away.
  if (c->chunk != nullptr && ForgetChunkInStore(store, c->chunk) == 0) return 1;
  const CharacterPlacement* target = SetTarget(c, &store->records[0]);
  // Noted before SendAway, which may take the context out of its chunk.
  const bool in_chunk = c->chunk != nullptr;
  SendAway(c);
  if (in_chunk) CreateStringFromChar(&store->chunk, TextOf(&target->chunk));
  return 0;
}

s32 DismissPlaces(PlacementStore* store, InstanceContext* c) {
  // The context is deactivated even when no record is left.
  CompactStore(store);
  return CallDeactivate(c);
}
QR_RETAIL_PORT(0x00198A18, DismissPlaces);

s32 PlacePlacesInChunk(PlacementStore* store, InstanceContext* c, ChunkData* chunk) {
  if ((c->flags & kContextRemoved) != 0) return 0;  // waiting for destruction: not placed
  const u32 count = CompactStore(store);
  if (count == 0) return 0;
  CharacterPlacement* newest = nullptr;
  // Walks from the end, so the first match is the newest record of the chunk.
  for (u32 i = count; i-- > 0;) {
    if (ChunkOf(&store->records[i]) == chunk) {
      newest = &store->records[i];
      break;
    }
  }
  if (newest == nullptr) return 0;
  CharacterPlacement* target = SetTarget(c, newest);
  if (c->chunk == chunk) {
    // Already in the chunk, so the node's target is refreshed with where the context stands now.
    // Without an object node the target is the stored record itself, which is left as recorded.
    if (target != newest) Fill(target, c, c->chunk, 0);
  } else {
    SendAway(c);
  }
  CreateStringFromChar(&store->chunk, TextOf(&target->chunk));
  return 1;
}

QR_RETAIL_PORT(0x001958C8, CharacterPlacement::Construct);
QR_RETAIL_PORT(0x00195938, CopyCharacterPlacement);
QR_RETAIL_PORT(0x001959A8, CharacterPlacement::Assign);
QR_RETAIL_PORT(0x00195A08, CharacterPlacement::Take);
QR_RETAIL_PORT(0x00195C38, CharacterPlacement::Apply);
QR_RETAIL_PORT(0x001985D0, GetPlacementStore);
QR_RETAIL_PORT(0x001988C0, RecordInStore);
QR_RETAIL_PORT(0x00198A50, PlacePlacesInChunk);
