// Chunk instance membership: the instance's chunk word, the chunk's ChunkNodeLists and, while the
// instance is awake, its scenery cell and grid cell, changed together.
#include "game/world/chunk_world.h"

#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/body_register.h"
#include "game/world/instance_collector.h"
#include "game/world/placement_grid.h"
#include "game/world/scenery_cell.h"

namespace {

// Chooses which of a scenery cell's two lists holds the instance; it must not change while the
// instance is filed, or the removal would search the wrong list.
constexpr u32 kInstanceIsItem = 1u << 18;

bool Asleep(const InstanceContext* instance) { return (instance->flags & kContextDormant) != 0; }

// States 2 and 3 (bits 19 to 21 equal 1).
bool Unloading(const ChunkData* chunk) { return ((chunk->flags >> 19) & 7u) == 1u; }

// An awake instance out of its scenery cell (cleared) and its grid cell (-1); the grid word stays.
void TakeOutOfCells(InstanceContext* instance) {
  // A dormant instance is in no cell. Callers that put one to sleep must therefore come here
  // first, while the dormant bit is still clear, or its cell entries would stay behind.
  if (Asleep(instance)) return;
  CollisionInformation* info = &instance->collision;
  if (info->scenery_cell != 0) {
    auto* cell = GuestPointer<SceneryCell>(info->scenery_cell);
    CellListRemove((instance->flags & kInstanceIsItem) != 0 ? &cell->items : &cell->instances,
                   instance);
    info->scenery_cell = 0;
  }
  if (info->grid != 0 && info->grid_cell != -1) {
    auto* grid = GuestPointer<PlacementGrid>(info->grid);
    // An index outside 0 to kGridCells - 1 touches no chain, since it would pick a head beyond the
    // array, but it is still reset to -1 below.
    if (info->grid_cell >= 0 && info->grid_cell < static_cast<s32>(kGridCells)) {
      ListRemove(instance, &grid->heads[info->grid_cell], kGridChainPrevious, kGridChainNext);
    }
    info->grid_cell = -1;
  }
}

// The chunk's placement grid, made zero-filled on first use; null when the heap refuses it.
PlacementGrid* GridOf(ChunkData* chunk) {
  if (chunk->placement_grid == 0) {
    auto* grid = QR_NEW(PlacementGrid, "ChunkDataAddInstance");
    if (grid == nullptr) return nullptr;
    // Zeroed heads make every grid chain start empty.
    memset(grid, 0, sizeof(PlacementGrid));
    chunk->placement_grid = GuestAddress(grid);
  }
  return GuestPointer<PlacementGrid>(chunk->placement_grid);
}

// The instance sorted into the chunk's cells. A chunk without a scenery root has no cell to file it
// in (the sorting would write through a missing root), so it goes into none.
void SortIntoChunk(ChunkData* chunk, InstanceContext* instance) {
  if (chunk->scenery == 0) return;
  PlacementGrid* grid = GridOf(chunk);
  // Without a grid the instance goes into neither kind of cell, scenery included;
  // ChunkData_AddInstance still sets its chunk and joins it to the node lists.
  if (grid == nullptr) return;
  SortIntoCells(&instance->collision, GuestPointer<SceneryRoot>(chunk->scenery), grid, instance);
}
void PutIntoCells(ChunkData* chunk, InstanceContext* instance) {
  if (!Asleep(instance)) SortIntoChunk(chunk, instance);
}

// ChunkNodeLists::AddInstance; a chunk without lists keeps none of the instance.
s32 JoinLists(ChunkData* chunk, InstanceContext* instance) {
  if (chunk->node_lists != nullptr) JoinChunkLists(chunk->node_lists, instance);
  return 1;
}
s32 LeaveLists(ChunkData* chunk, InstanceContext* instance) {
  if (chunk->node_lists != nullptr) LeaveChunkLists(chunk->node_lists, instance);
  return 1;
}

// Applies the filter to the whole chunk: awake instances are reached through the scenery tree's
// sleep slot first, then the dormant list is evicted, so those just put to sleep can be caught by
// the same pass. Each part is skipped when the chunk lacks it.
void MakeGlobalSteps(ChunkData* chunk, s32 argument, const ContextFilter* filter) {
  if (chunk->body_register != 0)
    BodyRegisterClear(GuestPointer<ChunkBodyRegister>(chunk->body_register));
  if (chunk->scenery != 0) {
    CallClassTableAt(GuestPointer<SceneryCell>(chunk->scenery), SceneryCell::kTableWord,
                     cell_slot::kSleepInstances, reinterpret_cast<const InstanceFilter*>(filter));
  }
  if (chunk->node_lists != nullptr) EvictContexts(&chunk->node_lists->dormant, argument, filter);
}

}  // namespace

// MakeGlobalSteps passes a ContextFilter to the scenery call as an InstanceFilter, so the two must
// at least agree in size.
static_assert(sizeof(ContextFilter) == sizeof(InstanceFilter));

// Answers 0 and changes nothing when the instance already has a chunk, even this one; that keeps
// it from being filed twice. Use MoveToChunk to change chunks.
s32 ChunkData_AddInstance(ChunkData* chunk, InstanceContext* instance) {
  if (instance->chunk != nullptr) return 0;
  instance->chunk = chunk;
  PutIntoCells(chunk, instance);
  return JoinLists(chunk, instance);
}

// The test asks only whether the instance has some chunk, while the lists left are those of the
// argument, so callers must pass the instance's own chunk.
s32 ChunkRemoveInstance(ChunkData* chunk, InstanceContext* instance) {
  if (instance->chunk == nullptr) return 0;
  TakeOutOfCells(instance);
  instance->chunk = nullptr;
  return LeaveLists(chunk, instance);
}

// The transfer flag is 1 just while the old chunk lets go, which lets code reached from the
// removal tell a move from a real departure. Moving to the chunk it is already in takes the
// instance out and files it again.
s32 MoveToChunk(ChunkData* chunk, InstanceContext* instance) {
  u8& changing = qr::guest::ChunkTransferFlag();
  changing = 0;
  if (ChunkData* old = instance->chunk) {
    changing = 1;
    ChunkRemoveInstance(old, instance);
    changing = 0;
  }
  // By now the instance has left its old chunk; a target without node lists cannot keep it, so it
  // is removed instead of added.
  if (chunk->node_lists == nullptr) return CallRemove(instance);
  return ChunkData_AddInstance(chunk, instance);
}

// The chunk field stays set, which is what ChunkWakeInstance later checks. The cells are left
// before the lists change, because TakeOutOfCells skips dormant instances.
s32 ChunkSleepInstance(ChunkData* chunk, InstanceContext* instance) {
  if (instance->chunk == nullptr) return 0;
  TakeOutOfCells(instance);
  if (chunk->node_lists == nullptr) return 1;
  return SleepInChunkLists(chunk->node_lists, instance);
}

s32 ChunkWakeInstance(ChunkData* chunk, InstanceContext* instance) {
  if (instance->chunk == nullptr) return 0;
  const s32 r = chunk->node_lists != nullptr ? WakeInChunkLists(chunk->node_lists, instance) : 1;
  // Calls SortIntoChunk directly because PutIntoCells would pass over an instance whose dormant
  // bit is still set. One that is already awake is skipped, so it is not filed a second time.
  if (Asleep(instance))
    SortIntoChunk(chunk, instance);  // the waking instance's bit goes after this
  return r;
}

// Ends the instance's membership and then hands it on for disposal. The second half runs even when
// it had no chunk; the answer is then 0, though the instance was still passed on.
s32 ChunkReleaseInstance(ChunkData* chunk, InstanceContext* instance) {
  s32 r = 0;
  if (instance->chunk != nullptr) {
    TakeOutOfCells(instance);
    instance->chunk = nullptr;
    r = LeaveLists(chunk, instance);
  }
  if (chunk->node_lists != nullptr) {
    RemoveFromChunkLists(chunk->node_lists, instance);
  } else {
    // With no node lists to take it over, the instance goes straight to the deletion queue.
    QueueContextForDeletion(instance);
  }
  return r;
}

s32 ChunkMakeGlobal(ChunkData* chunk, s32 respect, s32 argument, InstanceContext* instance) {
  if (respect != 0 && Unloading(chunk)) return 0;
  // The step below works on the dormant list, so an awake instance is deactivated first.
  if (!Asleep(instance)) CallDeactivate(instance);
  if (chunk->node_lists != nullptr)
    UnlinkToHomeless(&chunk->node_lists->dormant, argument, instance);
  return 1;
}

s32 ChunkMakeGlobalWhere(ChunkData* chunk, s32 respect, s32 argument, const ContextFilter* filter) {
  if (respect != 0 && Unloading(chunk)) return 0;
  MakeGlobalSteps(chunk, argument, filter);
  return 1;
}

void ChunkListMakeGlobalWhere(ChunkList* list, s32 argument, const ContextFilter* filter) {
  // The focus chunk is handled first and skipped in the walk, so it is not processed twice; it is
  // reached even if it is not in the list. With focus B in the list A, B, C the order is B, A, C.
  ChunkData* current = HolderChunk(&list->focus);
  if (current != nullptr && !Unloading(current)) MakeGlobalSteps(current, argument, filter);
  for (ChunkData* c = list->head; c != nullptr; c = c->next) {
    if (c != current && !Unloading(c)) MakeGlobalSteps(c, argument, filter);
  }
}

// Walks from the given chunk to the end of its chain, so chunks before it are not searched. The
// answer covers everything in the collector, including finds from earlier calls.
bool CollectChunksInstances(ChunkData* first, u32 kinds, InstanceCollector* collector) {
  for (ChunkData* c = first; c != nullptr; c = c->next) {
    if (c->scenery == 0) continue;
    CallClassTableAt(GuestPointer<SceneryCell>(c->scenery), SceneryCell::kTableWord,
                     cell_slot::kCollect, kinds, collector);
  }
  return InstanceCollectorFound(collector);
}

bool InstanceCollectorFound(InstanceCollector* collector) {
  if (collector->instance_pools == nullptr) return false;  // the heap refused its pools
  // True as soon as either pool holds something: pool 0 empty and pool 1 with one entry still
  // counts as found.
  return IsPoolEmpty(InstancePoolsOf(collector), 0) == 0 ||
         IsPoolEmpty(InstancePoolsOf(collector), 1) == 0;
}

// Made on first use; a refused allocation leaves the field 0, so the next call tries again. Only
// the first word of the new block is set here.
ChunkBodyRegister* ChunkRigidBodiesOf(ChunkData* chunk) {
  if (chunk->body_register == 0) {
    auto* block = static_cast<u32*>(QR_ALLOCATE(sizeof(ChunkBodyRegister), "ChunkRigidBodiesOf"));
    if (block == nullptr) return nullptr;
    block[0] = 0;
    chunk->body_register = GuestAddress(block);
  }
  return GuestPointer<ChunkBodyRegister>(chunk->body_register);
}

QR_RETAIL_PORT(0x001F20D0, ChunkData_AddInstance);
QR_RETAIL_PORT(0x001ED838, ChunkRemoveInstance);
QR_RETAIL_PORT(0x001ED918, MoveToChunk);
QR_RETAIL_PORT(0x001EDAF8, ChunkSleepInstance);
QR_RETAIL_PORT(0x001F2188, ChunkWakeInstance);
QR_RETAIL_PORT(0x001F2240, ChunkReleaseInstance);
QR_RETAIL_PORT(0x001F22D0, ChunkMakeGlobal);
QR_RETAIL_PORT(0x001F2380, ChunkMakeGlobalWhere);
QR_RETAIL_PORT(0x001F17C8, ChunkListMakeGlobalWhere);
QR_RETAIL_PORT(0x001F1750, CollectChunksInstances);
QR_RETAIL_PORT(0x001F2F10, InstanceCollectorFound);
QR_RETAIL_PORT(0x001F2480, ChunkRigidBodiesOf);
