/*
 * Keeps chunks in a doubly linked list threaded through their own next and previous fields; a
 * chunk joins as the new head, and removal is followed by a sweep over the chunks that stay.
 */
#include "game/world/chunk_list.h"

#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"

void ChunkListPushFront(ChunkData* chunk, ChunkData** head) {
  if (*head == nullptr) {
    chunk->next = nullptr;
    chunk->previous = nullptr;
  } else {
    (*head)->previous = chunk;
    chunk->next = *head;  // the chunk's previous link stays (0 for a chunk in no list)
  }
  *head = chunk;
}

void ChunkListAdd(ChunkList* list, ChunkData* chunk) { ChunkListPushFront(chunk, &list->head); }

void ChunkListRemove(ChunkList* list, ChunkData* chunk) {
  UnloadChunk_(chunk, &list->head);
  // Runs after the chunk has left the list, so its own links are not visited.
  for (ChunkData* c = list->head; c != nullptr; c = c->next) ChunkDataForgetLinksTo(c, chunk);
}

void DestroyChunkListAtExit() { DestroyChunkList(GetChunkListData_(), 0); }

QR_RETAIL_PORT(0x001F1648, ChunkListAdd);
QR_RETAIL_PORT(0x001F4198, ChunkListPushFront);
QR_RETAIL_PORT(0x001F1678, ChunkListRemove);
QR_RETAIL_PORT(0x001F4108, DestroyChunkListAtExit);
