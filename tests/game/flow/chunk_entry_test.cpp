// Chunk entry: whether the progress's chunks are loaded, and loading its start chunk.
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/loading/chunk_loader.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/progress_kit.h"
#include "game/testkit/qtest.h"

// Kind 0 without waiting compares the finished and queued counters once; kinds above 2 are loaded
// at once.
QT_TEST(ChunkEntry, LoadedQuestions) {
  GameProgress* p = qt::NewProgress();
  auto* loading = qt::NewRecord<ChunkLoadingManager>();
  qr::guest::ChunkLoadingManager() = GuestAddress(loading);
  struct Case {
    u32 flags, kind, answer;
  };
  const Case cases[] = {{0x00003003u, 0, 1}, {0x00004003u, 0, 0}, {0x00004003u, 3, 1}, {0x00004003u, 9, 1},
                        {0x00004003u, 1, 0}, {0x00004003u, 2, 0}};
  for (const Case& c : cases) {
    loading->flags = c.flags;
    QT_EXPECT_EQ(GameProgress::ChunkLoaded(p, c.kind, 0), c.answer);
  }
}

// Without a start chunk nothing is unloaded or queued.
QT_TEST(ChunkEntry, NoStartChunkLoadsNothing) {
  GameProgress* p = qt::NewProgress();
  auto* loading = qt::NewRecord<ChunkLoadingManager>();
  auto* other = qt::NewRecord<ChunkLoader>();
  loading->focus_loader = other;
  loading->loaders = other;
  qr::guest::ChunkLoadingManager() = GuestAddress(loading);
  QT_EXPECT_EQ(GameProgress::LoadStartChunk(p, 1), 0u);
  QT_EXPECT_EQ(loading->focus_loader, other);
  QT_EXPECT_EQ(loading->loaders, other);
  QT_EXPECT_EQ(loading->flags, 0u);
}
