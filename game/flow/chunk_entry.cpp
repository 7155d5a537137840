// Chunk entry: loading the progress's start chunk and waiting for it.
#include "game/flow/game_progress.h"

#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/platform/ports.h"

namespace {

ChunkLoadingManager* Manager() {
  return GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
}

u32 LoadedNow(GameProgress* p, u32 kind) {
  ChunkLoadingManager* m = Manager();
  if (m == nullptr) return 1;
  if (kind == 0) return (m->flags & 0xFFFu) == ((m->flags >> 12) & 0xFFFu) ? 1 : 0;
  ChunkLoader* loader = FindChunkLoader(m, &p->start_chunk);
  if (loader == nullptr || ChunkLoaderIsLoaded(loader, 0) == 0) return 0;
  if (kind == 1) return 1;
  return ((m->flags >> 24) & 0xFu) == 0 || LinkedChunksLoaded(loader, 1) != 0 ? 1 : 0;
}

void StepLoading() {
  u8 more = 0;
  if (ChunkLoadingManager* m = Manager()) UpdateChunkLoading(m, 1, &more);
}

}  // namespace

u32 GameProgress::ChunkLoaded(GameProgress* p, u32 kind, u32 wait) {
  if (kind > 2) return 1;
  if (kind == 0) {
    if (wait == 0) return LoadedNow(p, 0);
    do StepLoading();
    while (LoadedNow(p, 0) == 0);
    return 1;
  }
  u32 loaded = LoadedNow(p, kind);
  while (loaded == 0 && wait != 0) {
    StepLoading();
    loaded = LoadedNow(p, kind);
  }
  return loaded;
}

u32 GameProgress::LoadStartChunk(GameProgress* p, u32 unload_flag) {
  if (p->start_chunk.text == 0 || p->start_chunk.length == 0) return 0;
  ChunkLoadingManager* m = Manager();
  if (m == nullptr) return 0;
  // The flag also drops the chunk entries of the controller's chunk list.
  u8* controller = unload_flag != 0 ? GameControllerRecord() : nullptr;
  ChunkTable* list = controller != nullptr ? GuestPointer<ChunkTable>(*reinterpret_cast<u32*>(
                                                 controller + game_controller::kChunkInfoTable))
                                           : nullptr;
  UnloadEverything(m, 1, list);
  QueueChunk(m, &p->start_chunk, 0);
  return 1;
}

bool StartChunkFailed(GameProgress* p) {
  ChunkLoadingManager* m = Manager();
  if (m == nullptr || p->start_chunk.text == 0 || p->start_chunk.length == 0) return false;
  const ChunkLoader* loader = FindChunkLoader(m, &p->start_chunk);
  return loader != nullptr && ChunkLoaderFailed(loader);
}

QR_RETAIL_PORT(0x00167ED8, GameProgress::ChunkLoaded);
QR_RETAIL_PORT(0x001799A8, GameProgress::LoadStartChunk);
