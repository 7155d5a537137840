// Chunk entry: whether the progress's chunks are loaded, and loading its start chunk.
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_loader.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/progress_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"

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

// Kinds 1 and 2 ask about the progress's start chunk: kind 1 whether its loader has both sides
// loaded (a side waiting to unload is not), kind 2 as well whether, in a streaming mode (manager
// bits 24-27 not 0), the chunks it links are. No loader of that name is not loaded; no manager at
// all counts as loaded.
QT_TEST(ChunkEntry, StartChunkQuestions) {
  struct Case {
    const char* loader;  // the loader's name
    bool loaded;         // both sides loaded
    u32 mode;
    bool linked;  // a link to a chunk not loaded
    u32 kind, answer;
    int unloaded_state = chunk_layout::kLoading;  // the second side's state when not loaded
  };
  const Case cases[] = {{"start", true, 0, false, 1, 1}, {"start", true, 5, true, 1, 1},
                        {"start", false, 0, false, 1, 0}, {"other", true, 0, false, 1, 0},
                        {"start", true, 0, true, 2, 1},  {"start", true, 1, true, 2, 0},
                        {"start", true, 8, true, 2, 0},  {"start", true, 5, true, 2, 0},
                        {"start", true, 5, false, 2, 1}, {"start", false, 0, false, 2, 0},
                        {"start", false, 0, false, 1, 0, chunk_layout::kWaitingToUnload}};
  for (const Case& c : cases) {
    GameProgress* p = qt::NewProgress();
    p->start_chunk = qt::KitName("start");
    ChunkLoadingManager* m = qt::NewStreamingManager(c.mode);
    ChunkLoader* loader = qt::NewLoader(m, c.loader, 0);
    QT_ASSERT_TRUE(loader != nullptr && loader->rm2 != nullptr && loader->sm2 != nullptr);
    loader->rm2->base.state = chunk_layout::kLoaded;
    loader->sm2->base.state = c.loaded ? chunk_layout::kLoaded : c.unloaded_state;
    if (c.linked) qt::Link(loader, "next", 0);
    if (GameProgress::ChunkLoaded(p, c.kind, 0) != c.answer) QT_FAIL(c.loader);
  }
  qr::guest::ChunkLoadingManager() = 0;
  GameProgress* p = qt::NewProgress();
  const u32 kinds[] = {0, 1, 2};
  for (const u32 kind : kinds) QT_EXPECT_EQ(GameProgress::ChunkLoaded(p, kind, 1), 1u);
}

// A queued start chunk is not loaded yet; waiting steps the chunk loading until it is: for kind 0
// until the finished counter meets the wanted one, for kinds 1 and 2 until its loader has loaded
// both sides.
QT_TEST(ChunkEntry, WaitingStepsTheLoading) {
  const u32 kinds[] = {0, 1, 2};
  for (const u32 kind : kinds) {
    qt::UseKitSubLoaderOps();
    qt::ClearCalls();
    GameProgress* p = qt::NewProgress();
    p->start_chunk = qt::KitName("start");
    ChunkLoadingManager* m = qt::NewStreamingManager(0);
    ChunkLoader* loader = qt::NewLoader(m, "start", 0);
    QT_ASSERT_TRUE(loader != nullptr);
    QT_EXPECT_EQ(GameProgress::ChunkLoaded(p, kind, 0), 0u);
    QT_EXPECT_EQ(GameProgress::ChunkLoaded(p, kind, 1), 1u);
    QT_EXPECT_EQ(ChunkLoaderIsLoaded(loader, 0), 1);
    QT_EXPECT_NE(qt::Calls("Sm2Start"), 0u);
  }
  // Kind 0 waits for the counters alone: with nothing wanted it does not wait for a start chunk
  // that has no loader.
  GameProgress* p = qt::NewProgress();
  p->start_chunk = qt::KitName("start");
  qt::NewStreamingManager(0);
  QT_EXPECT_EQ(GameProgress::ChunkLoaded(p, 0, 1), 1u);
}

// Loading the start chunk unloads every loaded chunk first, then queues the start chunk as the
// focus; without a manager nothing is queued.
QT_TEST(ChunkEntry, LoadStartChunkReplacesTheChunks) {
  qt::UseKitSubLoaderOps();
  GameProgress* p = qt::NewProgress();
  p->start_chunk = qt::KitName("start");
  ChunkLoadingManager* m = qt::NewStreamingManager(0);
  QT_ASSERT_TRUE(qt::NewLoader(m, "old", 0) != nullptr);
  QT_EXPECT_EQ(GameProgress::LoadStartChunk(p, 0), 1u);
  QT_ASSERT_TRUE(m->loaders != nullptr);
  QT_EXPECT_EQ(m->loaders->next, nullptr);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(m->loaders->name.text), "start"), 0);
  QT_EXPECT_EQ(m->focus_loader, m->loaders);
  QT_EXPECT_EQ(m->flags & kManagerUnloadingAll, 0u);
  // A one-letter name is a start chunk as well.
  p->start_chunk = qt::KitName("s");
  QT_EXPECT_EQ(GameProgress::LoadStartChunk(p, 0), 1u);
  QT_ASSERT_TRUE(m->loaders != nullptr);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(m->loaders->name.text), "s"), 0);
  qr::guest::ChunkLoadingManager() = 0;
  QT_EXPECT_EQ(GameProgress::LoadStartChunk(p, 0), 0u);
}

// The start chunk failed when its loader has a failed side; no start chunk, no loader of its name
// or no manager is no failure.
QT_TEST(ChunkEntry, StartChunkFailures) {
  struct Case {
    const char* start;  // the start chunk, "" none
    const char* loader;
    u32 failed;  // the loader's failure flags
    bool manager, answer;
  };
  const Case cases[] = {{"start", "start", kLoaderRm2Failed, true, true},
                        {"start", "start", kLoaderSm2Failed, true, true},
                        {"s", "s", kLoaderRm2Failed, true, true},
                        {"start", "start", 0, true, false},
                        {"start", "other", kLoaderRm2Failed, true, false},
                        {"", "start", kLoaderRm2Failed, true, false},
                        {"start", "start", kLoaderRm2Failed, false, false}};
  for (const Case& c : cases) {
    GameProgress* p = qt::NewProgress();
    if (c.start[0] != '\0') p->start_chunk = qt::KitName(c.start);
    ChunkLoadingManager* m = qt::NewStreamingManager(0);
    ChunkLoader* loader = qt::NewLoader(m, c.loader, 0);
    QT_ASSERT_TRUE(loader != nullptr);
    loader->flags |= c.failed;
    if (!c.manager) qr::guest::ChunkLoadingManager() = 0;
    if (StartChunkFailed(p) != c.answer) QT_FAIL(c.start);
  }
}
