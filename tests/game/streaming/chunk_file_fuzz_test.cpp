// The fuzz entry of the chunk files' readers (tests/fuzz/chunk_sm2_module_fuzz.cpp and
// chunk_rm2_module_fuzz.cpp feed it): the fuzz program's set-up puts the input on the disc as one
// of chunk A's two files (its scenery or its resource file) beside the level's others, and A is
// loaded as the streaming focus over the product's stream service: the section reader, the chunk
// loader and every sub-section reader the file's kinds reach. A load that does not end within
// 100,000 frames is a crash; so is anything left queued once every
// loader is unloaded. Outside a fuzz run there is no such disc and nothing is loaded.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_update.h"
#include "tests/game/streaming/level_files.h"

QT_TEST(ReaderFuzz, ChunkFile) {
  if (qt::FuzzInputSize() == 0) return;
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  ChunkManager* chunks = qt::NewChunkManager();
  // The game's own resource set: room for the ids a disc's code sections give.
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  if (set == nullptr) return;
  chunks->base.resources = GuestAddress(InitializeAllGameResources(set));
  ChunkLoadingManager* m = qt::NewStreamingManager(5, kManagerQueueFiles);
  InstanceContext* focus = qt::NewPlacedContext(nullptr, 0.0f, 1.0f, 1.0f);
  GameClockController* clocks = qt::NewRecord<GameClockController>();
  ChunkLoader* a = qt::NewLoader(m, streaming_test::kChunkA, 0);
  // Each step reads one sub-section or item: the level's own chunk loads in well under 40 frames,
  // and a file whose entries all name the same long section may take thousands; one that has not
  // loaded after 100,000 (half an hour of play) waits for ever as far as a player can tell.
  const u32 bound = 100000;
  u32 frames = 0;
  for (; frames < bound && ChunkLoaderIsLoaded(a, 0) == 0; ++frames) {
    SetChunkLoadingFocus(m, focus);
    u8 more = 0;
    UpdateChunkLoading(m, 0, &more);
    UpdateChunks(GetChunkListData_(), 0, clocks);
    qt::HostBoundaries(1);
    qt::AdvanceStreamingClock(m, 3000);
  }
  if (frames == bound) qt::FuzzCrash("the chunk did not load within 100,000 frames");
  UnloadEverything(m, 1, &chunks->base);
  if (m->loaders != nullptr) qt::FuzzCrash("a loader was left after every loader was unloaded");
  if (GetChunkListData_()->head != nullptr) qt::FuzzCrash("a chunk was left in the chunk list");
  for (u32 n = 0; n < 2; ++n) {
    if (InitReadersStorage(n)->count != 0) qt::FuzzCrash("a read was left on the load queue");
  }
}
