/*
 * Makes chunks that count as loaded and shown without reading any file: NewLoadedChunk creates
 * one, gives it node lists and clocks and links it into the global chunk list, and UnlistChunk
 * takes it out again.
 */
#include "game/testkit/instances/chunk_kit.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/instances/chunk_node_lists.h"
#include "game/testkit/builders.h"

namespace qt {

ChunkManager* NewChunkManager() {
  return ConstructChunkManager(static_cast<ChunkManager*>(MemoryAllocate(sizeof(ChunkManager))), 0,
                               0, 0);
}

ChunkData* NewLoadedChunk(const char* name, ChunkManager* manager, ChunkEntry** entry) {
  ChunkList* list = GetChunkListData_();
  ChunkData* c =
      CreateChunkData(static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData))), list, name);
  c->node_lists = InitChunkNodeLists(NewRecord<ChunkNodeLists>());
  c->clocks = static_cast<TimeClock*>(MemoryAllocate(8 * sizeof(TimeClock)));
  FUN_00191e48(c->clocks);
  TimeClocksStart(c->clocks);
  // Only the state field is replaced; the other flags from CreateChunkData stay.
  c->flags = (c->flags & ~kChunkStateMask) | (kChunkShown << kChunkStateShift);
  // The list is linked both ways, so the old head's back link has to be set before the head moves
  // on.
  c->next = list->head;
  if (list->head != nullptr) list->head->previous = c;
  list->head = c;
  if (manager != nullptr) {
    ChunkEntry* e = GetChunkMeta(&manager->base, name, c);
    // Without a manager `entry` is left unwritten.
    if (entry != nullptr) *entry = e;
  }
  return c;
}

void UnlistChunk(ChunkData* chunk) { UnloadChunk_(chunk, &GetChunkListData_()->head); }

}  // namespace qt
