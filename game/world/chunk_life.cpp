// A chunk's life: the per-frame step of every chunk (UpdateChunks) and of one (StepChunkData): a
// live chunk's clocks, node updates, collider pass and wind; a released chunk's part releases
// queued on the load queue (ChunkPartRelease items, run front first) and its closing until every
// part is gone; the release at once or deferred (ReleaseChunkData); the teardown
// (DestroyChunkData).
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_release.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/particles/particles.h"
#include "game/physics/collider_pass.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/shadows.h"
#include "game/world/body_register.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_sm2.h"
#include "game/world/chunk_update.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_data.h"
#include "game/world/scene_drawing.h"
#include "game/world/scenery_cell.h"
#include "game/world/sound_zones.h"

namespace {

constexpr u32 kQueueReleases = 1u << 24;
constexpr u32 kNoParticleSection = 0xFFFFFFFFu;

constexpr u32 kWind = kChunkWindWord, kShadows = kChunkShadowsWord;

void SetLifeState(ChunkData* chunk, u32 state) {
  chunk->flags = (chunk->flags & ~kChunkStateMask) | (state << kChunkStateShift);
}

// The deferred release of one part of a chunk, run by the load queue.
struct ChunkPartRelease {
  SectionReaderInterface base;
  ReferenceRecord* chunk;  // counted
  s32 kind;
};
static_assert(sizeof(ChunkPartRelease) == 12);

}  // namespace

void DestroyChunkCollision(ChunkData* chunk) {
  if (chunk->collision_data != 0)
    DestroyCollisionData(GuestPointer<CollisionData>(chunk->collision_data), 3);
  chunk->collision_data = 0;
}

void DestroyChunkLights(ChunkData* chunk) {
  if ((chunk->flags & kChunkLightMade) == 0) return;
  if (chunk->light_controller != 0)
    DestroyLights(GuestPointer<ChunkLightController>(chunk->light_controller), 3);
  chunk->light_controller = 0;
  chunk->flags &= ~kChunkLightMade;
}

void DestroyChunkShadows(ChunkData* chunk) {
  if (chunk->world_objects[kShadows] != 0) {
    ChunkShadows::Destroy(GuestPointer<ChunkShadows>(chunk->world_objects[kShadows]), 3);
  }
  chunk->world_objects[kShadows] = 0;
}

void DestroyChunkParticles(ChunkData* chunk) {
  if (chunk->particle_section == kNoParticleSection) return;
  UnloadParticleSection(static_cast<s32>(chunk->particle_section));
  chunk->particle_section = kNoParticleSection;
}

void DestroyChunkClocks(ChunkData* chunk) {
  if (chunk->clocks != nullptr) TimeClocksDestroy(chunk->clocks, 3);
  chunk->clocks = nullptr;
}

void QueueChunkPartRelease(ChunkData* chunk, s32 kind) {
  auto* item = QR_NEW(ChunkPartRelease, "QueueChunkPartRelease");
  auto* reader = item != nullptr ? QR_NEW(ImmediateReader, "QueueChunkPartRelease") : nullptr;
  ReaderStorage* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  if (reader == nullptr || storage == nullptr) {
    // Not queued: the part stays until the chunk's teardown.
    if (item != nullptr) MemoryDeallocate2_(item);
    if (reader != nullptr) MemoryDeallocate2_(reader);
    return;
  }
  InitSectionReader(&item->base);
  item->base.table = qr::guest::kChunkPartReleaseMethods;
  item->chunk = nullptr;
  AssignChunkData(&item->chunk, chunk);
  item->kind = kind;
  MemoryReader_Construct(reader, &item->base, 0, 0);
  AddItemReaderToReaderStorage(storage, &reader->base, 1);
}

void ChunkPartRelease_Read(ChunkPartRelease* item, u32, u32, u32*) {
  ChunkData* chunk = HolderChunk(&item->chunk);
  if (chunk == nullptr) return;  // torn down before the queue reached the item
  switch (item->kind) {
    case 0: chunk->rm2_count += 1; break;
    case 1: chunk->rm2_count -= 1; break;
    case 3: DestroyChunkCollision(chunk); break;
    case 4: DestroyChunkLights(chunk); break;
    case 5: DestroyChunkShadows(chunk); break;
    case 6: DestroyChunkParticles(chunk); break;
    case 8:
    case 9:
      if (chunk->scenery != 0) {
        // The cells' Release takes two bytes (release now, destroy later); the third word the
        // release passes is read by none of them.
        CallClassTableAt(GuestPointer<void>(chunk->scenery), SceneryCell::kTableWord,
                         cell_slot::kRelease, 1u, item->kind == 9 ? 1u : 0u);
        if (item->kind == 9) chunk->scenery = 0;
      }
      break;
    case 10: DestroyChunkClocks(chunk); break;
    default: break;
  }
}

void ChunkPartRelease_Destroy(ChunkPartRelease* item, u32 flags) {
  if (item->chunk != nullptr) ReleaseChunkDataReference(&item->chunk);
  SectionReaderInterface_dtor(&item->base, flags);
}

namespace {

// The contexts a released chunk still lists once its parts are gone. The scenery's release removes
// the instances its cells hold, but an instance in no cell (one added while the chunk had no
// scenery root, which files none, as a damaged SM2 leaves it) is reached by nothing else and would
// keep the chunk from closing for ever. Each is removed as the cells remove theirs; one already
// removed waits for its destruction. A removal may take nodes off the lists (or free them), so the
// walk starts again after each, at most once for every node listed when it began.
void RemoveUnfiledContexts(ChunkNodeLists* lists) {
  u32 nodes = 0;
  for (GameNode* head : lists->classes) {
    for (GameNode* n = head; n != nullptr && nodes < 0x10000u; n = n->next) ++nodes;
  }
  for (u32 removals = 0; removals < nodes; ++removals) {
    InstanceContext* found = nullptr;
    for (u32 k = 0; k < kNodeClassCount && found == nullptr; ++k) {
      for (GameNode* n = lists->classes[k]; n != nullptr; n = n->next) {
        if (n->owner != nullptr && (n->owner->flags & kContextRemoved) == 0) {
          found = n->owner;
          break;
        }
      }
    }
    if (found == nullptr) return;
    CallRemove(found);
  }
}

}  // namespace

s32 StepChunkData(ChunkData* chunk, u32 paused, u32 controller) {
  auto* clocks = GuestPointer<GameClockController>(controller);
  switch (ChunkState(chunk)) {
    case kChunkShown:
      if (chunk->clocks != nullptr) AdvanceClocks(chunk->clocks, clocks);
      if (chunk->node_lists != nullptr && chunk->update_mask != 0) {
        UpdateChunkNodes(chunk->node_lists, clocks, chunk->clocks, chunk->update_mask);
      }
      if (paused == 0 && chunk->body_register != 0) {
        CollideChunkRigidBodies(GuestPointer<ChunkBodyRegister>(chunk->body_register));
      }
      if ((chunk->flags & kChunkHasTree) != 0 && chunk->world_objects[kWind] != 0) {
        UpdateChunkWind(GuestPointer<ChunkWave>(chunk->world_objects[kWind]), clocks);
      }
      return 1;
    case kChunkReleasing:
      if (chunk->rm2_count != 0) return 1;
      if ((chunk->flags & kQueueReleases) != 0) {
        // Pushed at the front, they run in reverse: busy first (0), busy back last (1).
        static const s32 kKinds[] = {1, 3, 10, 9, 4, 6, 5, 0};
        for (s32 kind : kKinds) QueueChunkPartRelease(chunk, kind);
      }
      if (chunk->node_lists != nullptr) RemoveDormantContexts(chunk->node_lists);
      CopyToString(&chunk->name, GuestPointer<const char>(qr::guest::kReleasedChunkName));
      SetLifeState(chunk, kChunkReleased);
      return 1;
    case kChunkReleased: {
      const bool parts_gone = chunk->collision_data == 0 && chunk->light_controller == 0 &&
                              chunk->world_objects[kShadows] == 0 && chunk->scenery == 0 &&
                              chunk->particle_section == kNoParticleSection &&
                              chunk->clocks == nullptr;
      if (!parts_gone) return 1;
      if (chunk->node_lists == nullptr) return chunk->rm2_count != 0 ? 1 : 0;
      if (CanRemove(chunk->node_lists) != 0) {
        ChunkInstances_Destroy(chunk->node_lists, 3);
        chunk->node_lists = nullptr;
        if (chunk->body_register != 0)
          DestroyChunkRigidBodies(GuestPointer<ChunkBodyRegister>(chunk->body_register), 3);
        chunk->body_register = 0;
      } else {
        RemoveUnfiledContexts(chunk->node_lists);
      }
      return 1;
    }
    default:
      return 1;
  }
}

void ReleaseChunkScenery(ChunkData* chunk, u32 now, u32 drop, u32 through_tree) {
  if (chunk->scenery == 0) return;
  auto* root = GuestPointer<void>(chunk->scenery);
  if (through_tree != 0) {
    CallClassTableAt(root, SceneryCell::kTableWord, cell_slot::kRelease, now, drop);
    if (drop != 0) chunk->scenery = 0;
  } else if (drop != 0) {
    CallClassTableAt(root, SceneryCell::kTableWord, cell_slot::kDestroy, 3u);
    chunk->scenery = 0;
  } else if (now != 0) {
    const InstanceFilter every{0xFFFFFFFFu, 0, 0};
    CallClassTableAt(root, SceneryCell::kTableWord, cell_slot::kReleaseInstances, &every);
    if (chunk->node_lists != nullptr) RemoveDormantContexts(chunk->node_lists);
  }
}

s32 ReleaseChunkData(ChunkData* chunk, u32 act, u32 unload, u32 deferred) {
  if (chunk == nullptr) return 0;
  if (unload != 0 && deferred != 0) {
    if (chunk->rm2_count != 0) return 0;  // part releases in flight
    SetLifeState(chunk, kChunkReleasing);
    chunk->flags |= kQueueReleases;
    return 1;
  }
  if (unload == 0 && act == 0) return 0;
  if (unload == 0 && deferred != 0) {
    // Pushed at the front, they run 0, 5, 6, 8, 10, 3, 1: a release that keeps the tree.
    static const s32 kKinds[] = {1, 3, 10, 8, 6, 5, 0};
    for (s32 kind : kKinds) QueueChunkPartRelease(chunk, kind);
    return 1;
  }
  chunk->rm2_count += 1;
  if (unload != 0) {
    SetLifeState(chunk, kChunkReleasing);
    chunk->flags &= ~kQueueReleases;
    DestroyChunkShadows(chunk);
    DestroyChunkParticles(chunk);
    DestroyChunkLights(chunk);
    DestroyChunkDynamicScenery(chunk);
    ReleaseChunkScenery(chunk, 0, 1, 0);
  } else {
    DestroyChunkShadows(chunk);
    DestroyChunkParticles(chunk);
    ReleaseChunkScenery(chunk, 1, 0, 0);
  }
  DestroyChunkClocks(chunk);
  DestroyChunkCollision(chunk);
  chunk->rm2_count -= 1;
  return 1;
}

void DestroyChunkData(ChunkData* chunk, u32 flags) {
  if ((chunk->flags & kChunkSkyHeld) != 0 && chunk->world_objects[kChunkSkyWord] != 0) {
    ReleaseSky(GuestPointer<Sky>(chunk->world_objects[kChunkSkyWord]));
  }
  chunk->world_objects[kChunkSkyWord] = 0;
  chunk->flags &= ~kChunkSkyHeld;
  // The boxes are the chunk's once added; the count never passes the list.
  auto* boxes = reinterpret_cast<u32*>(chunk->sound_zones);
  const u32 count = chunk->sound_zone_count < kMostChunkSoundZones ? chunk->sound_zone_count
                                                                   : kMostChunkSoundZones;
  for (u32 i = 0; i < count; ++i) {
    if (boxes[i] != 0) MemoryDeallocate2_(GuestPointer<void>(boxes[i]));
    boxes[i] = 0;
  }
  chunk->sound_zone_count = 0;
  ReleaseChunkScenery(chunk, 0, 1, 0);
  DestroyChunkClocks(chunk);
  if (chunk->node_lists != nullptr) ChunkInstances_Destroy(chunk->node_lists, 3);
  chunk->node_lists = nullptr;
  if (chunk->placement_grid != 0) MemoryDeallocate2_(GuestPointer<void>(chunk->placement_grid));
  chunk->placement_grid = 0;
  DestroyChunkDataRigidBodies(chunk);
  DestroyChunkCollision(chunk);
  if (chunk->light_controller != 0)
    DestroyLights(GuestPointer<ChunkLightController>(chunk->light_controller), 3);
  chunk->light_controller = 0;
  chunk->flags &= ~kChunkLightMade;
  if (chunk->world_objects[kWind] != 0) {
    DestroyChunkWind(GuestPointer<ChunkWave>(chunk->world_objects[kWind]), 3);
  }
  chunk->world_objects[kWind] = 0;
  DestroyChunkShadows(chunk);
  UnloadParticleSection(static_cast<s32>(chunk->particle_section));
  chunk->particle_section = kNoParticleSection;
  DestroyChunkDynamicScenery(chunk);
  StringDelete(&chunk->third_name);
  StringDelete(&chunk->name);
  StringDelete(&chunk->file_name);
  if (chunk->reference != nullptr) chunk->reference->target = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(chunk);
}

namespace {

// Steps the chunk; one whose step answers false leaves the list and is torn down.
void StepListedChunk(ChunkList* list, ChunkData* chunk, u32 paused, u32 controller) {
  if (StepChunkData(chunk, paused, controller) != 0) return;
  ChunkListRemove(list, chunk);
  DestroyChunkData(chunk, 3);
}

}  // namespace

void UpdateChunks(ChunkList* list, u32 paused, GameClockController* controller) {
  Platform::Graphics::UseHelperPrograms(1, false);
  if (list == nullptr) return;
  const u32 clocks = GuestAddress(controller);
  if (ChunkData* focus = HolderChunk(&list->focus); focus != nullptr)
    StepListedChunk(list, focus, paused, clocks);
  for (ChunkData* chunk = list->head; chunk != nullptr;) {
    ChunkData* next = chunk->next;  // read before the chunk may go
    if (chunk != HolderChunk(&list->focus)) StepListedChunk(list, chunk, paused, clocks);
    chunk = next;
  }
}

namespace {

const ClassTableSlot kChunkPartReleaseSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &ChunkPartRelease_Destroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &ChunkPartRelease_Read),
};
QR_CLASS_TABLE(ChunkPartRelease, qr::guest::kChunkPartReleaseMethods, kChunkPartReleaseSlots);

}  // namespace

QR_RETAIL_PORT(0x001ECAE0, UpdateChunks);
QR_RETAIL_PORT(0x001EE130, ReleaseChunkData);
QR_RETAIL_PORT(0x001ECC60, ReleaseChunkScenery);
QR_RETAIL_PORT(0x001ECFC0, DestroyChunkData);
QR_RETAIL_PORT(0x001EDBD8, StepChunkData);
QR_RETAIL_PORT(0x001ECD30, QueueChunkPartRelease);
QR_RETAIL_PORT(0x001EDF40, ChunkPartRelease_Read);
QR_RETAIL_PORT(0x001EF0C0, ChunkPartRelease_Destroy);
QR_RETAIL_PORT(0x001F1E08, DestroyChunkCollision);
QR_RETAIL_PORT(0x001F1C10, DestroyChunkLights);
QR_RETAIL_PORT(0x001F1D40, DestroyChunkShadows);
QR_RETAIL_PORT(0x001F1D78, DestroyChunkParticles);
QR_RETAIL_PORT(0x001F1B28, DestroyChunkClocks);
