// Chunk loaders: creation and lookup by name, references, and the sub-loaders' eight states with
// their waits, on the kit's recording load and unload operations.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_streaming.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"

using namespace chunk_layout;

namespace {

u32 Wanted(const ChunkLoadingManager* m) { return m->flags & kManagerWantedMask; }
u32 Low(const ChunkLoader* l) { return l->flags & 0xFFu; }
ChunkSubLoader* Sm2(ChunkLoader* l) { return &l->sm2->base; }
ChunkSubLoader* Rm2(ChunkLoader* l) { return &l->rm2->base; }

// The game's state as the host's loading hook reads it at the next boundary (the state in bits
// 44-49 of the game context's word +8): loading a level (the reads count as in while none is in
// flight) or playing (they do not).
void HostLoadsAtDeviceSpeed(bool loading) {
  static u32 context[4];
  qr::guest::GameContext() = GuestAddress(context);
  context[3] = (loading ? 9u : 12u) << 12;
  qt::HostBoundaries(1);
}

}  // namespace

// A name made again changes only the low byte of the loader's flags (and the focus for level 0).
QT_TEST(ChunkLoaders, AnExistingNameChangesOnlyTheLowByte) {
  struct Case {
    u32 first, second;
    u32 low;
    bool focus_second;
  };
  const Case cases[] = {{15, 0, 0x00, true}, {0, 15, 0xFF, false}, {3, 7, 0x77, false}, {15, 15, 0xFF, false}};
  for (const Case& c : cases) {
    ChunkLoadingManager* m = qt::NewStreamingManager(5, kManagerQueueFiles);
    ChunkLoader* first = qt::NewLoader(m, "level\\room", c.first);
    first->flags |= kLoaderLinkedLoaded;
    ChunkLoader* focus_before = m->focus_loader;
    ChunkLoader* again = qt::NewLoader(m, "level\\room", c.second);
    QT_EXPECT_TRUE(again == first);
    QT_EXPECT_EQ(Low(again), c.low);
    QT_EXPECT_EQ(again->flags & ~0xFFu, kLoaderQueueFiles | kLoaderLinkedLoaded);
    QT_EXPECT_EQ(Wanted(m), 1u);
    QT_EXPECT_TRUE(m->focus_loader == (c.focus_second ? first : focus_before));
  }
}

// A new loader: its name lower-cased, never reached, both sides queued with their decision objects,
// and the manager's file bits copied.
QT_TEST(ChunkLoaders, ANewLoader) {
  ChunkLoadingManager* m = qt::NewStreamingManager(4, kManagerQueueFiles | kManagerFollowAll);
  ChunkLoader* l = qt::NewLoader(m, "Level\\RoomA", 2);
  QT_EXPECT_EQ(StringsNotEqual(&l->name, "level\\rooma"), 0u);
  QT_EXPECT_EQ(l->stamp, -1);
  QT_EXPECT_EQ(l->flags, 0x22u | kLoaderQueueFiles | kLoaderFollowAll);
  QT_EXPECT_TRUE(l->clock == m->clock);
  QT_EXPECT_EQ(Sm2(l)->state, u32{kQueued});
  QT_EXPECT_EQ(Rm2(l)->state, u32{kQueued});
  QT_EXPECT_EQ(Sm2(l)->table, qr::guest::kChunkSm2LoaderMethods);
  QT_EXPECT_EQ(Rm2(l)->table, qr::guest::kChunkRm2LoaderMethods);
  QT_EXPECT_EQ(Sm2(l)->util->table, qr::guest::kChunkLoadUtilSm2Methods);
  QT_EXPECT_EQ(Rm2(l)->util->table, qr::guest::kChunkLoadUtilRm2Methods);
  QT_EXPECT_TRUE(m->loaders == l);
  QT_EXPECT_TRUE(m->focus_loader == nullptr);
}

// Names are compared in lower case whatever case they are asked in; a name that differs finds none.
QT_TEST(ChunkLoaders, FindsNamesInAnyCase) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* room = qt::NewLoader(m, "level\\rooma", 15);
  qt::NewLoader(m, "level\\roomb", 15);
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"LEVEL\\ROOMA", true}, {"Level\\RoomA", true}, {"level\\rooma", true}, {"level\\room", false}, {"", false}};
  for (const auto& c : cases) {
    GameString s = qt::KitName(c.name);
    QT_EXPECT_TRUE(FindChunkLoader(m, &s) == (c.found ? room : nullptr));
    StringDelete(&s);
  }
}

// Only loaders whose names begin with a non-empty level prefix are counted as wanted.
QT_TEST(ChunkLoaders, TheLevelPrefixDecidesWhatIsCounted) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  CopyToString(&m->level_prefix, "level1\\");
  ChunkLoader* in = qt::NewLoader(m, "Level1\\Room", 0);
  ChunkLoader* out = qt::NewLoader(m, "level2\\room", 15);
  QT_EXPECT_EQ(Wanted(m), 1u);
  QT_EXPECT_EQ(LoaderInLevel(m, in), 1);
  QT_EXPECT_EQ(LoaderInLevel(m, out), 0);
  QT_EXPECT_EQ(IsLoaderListed(m, out), 1);
}

// Holders count on one record per loader; the last one frees it, and a destroyed loader leaves its
// holders naming nothing.
QT_TEST(ChunkLoaders, LoaderReferences) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* l = qt::NewLoader(m, "room", 15);
  LoaderReference* a = AddLoaderReference(l);
  LoaderReference* b = nullptr;
  SetLoaderReference(&b, &a);
  QT_EXPECT_TRUE(a == b);
  QT_EXPECT_EQ(a->count_flags & 0xFFFFFFu, 2u);
  SetLoaderReference(&b, &a);  // the same record: nothing counted
  QT_EXPECT_EQ(a->count_flags & 0xFFFFFFu, 2u);
  ReleaseLoaderReference(&b);
  QT_EXPECT_EQ(a->count_flags & 0xFFFFFFu, 1u);
  QT_EXPECT_TRUE(HolderLoader(&a) == l);
  RemoveLoader(m, l);
  DestroyChunkLoader(l, 1);
  QT_EXPECT_TRUE(HolderLoader(&a) == nullptr);
  ReleaseLoaderReference(&a);
  QT_EXPECT_TRUE(a == nullptr);
}

// The state queries, with and without the switch that widens them.
QT_TEST(ChunkLoaders, StateQueries) {
  ChunkSubLoader s{};
  const struct {
    u32 state;
    s32 queued, queued_wide, loading, loading_wide, loaded, loaded_wide;
  } cases[] = {{kQueued, 1, 1, 0, 0, 0, 0},          {kWaitingToLoad, 0, 1, 0, 1, 0, 0},
               {kLoading, 0, 0, 1, 1, 0, 0},         {kLoaded, 0, 0, 0, 0, 1, 1},
               {kWaitingToUnload, 0, 0, 0, 0, 0, 1}, {kUnloaded, 0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    s.state = c.state;
    QT_EXPECT_EQ(IsQueued(&s, 0), c.queued);
    QT_EXPECT_EQ(IsQueued(&s, 1), c.queued_wide);
    QT_EXPECT_EQ(IsLoading(&s, 0), c.loading);
    QT_EXPECT_EQ(IsLoading(&s, 1), c.loading_wide);
    QT_EXPECT_EQ(IsLoaded(&s, 0), c.loaded);
    QT_EXPECT_EQ(IsLoaded(&s, 1), c.loaded_wide);
  }
}

// One base step from a given state: the state after it, whether it is busy, the wait it set.
QT_TEST(SubLoaderStep, Transitions) {
  struct Case {
    const char* what;
    u32 mode;
    u32 depths;        // the loader's low byte
    u32 state;         // the SM2 side's (the RM2 side stays queued unless `rm2`)
    u32 rm2;
    s32 elapsed;       // ticks since the SM2 side's last change
    s32 wait;
    u32 blocking;
    s32 reads_done;    // the host's answer, -1: not asked
    const char* fail;  // an operation answering 0 (or 1 for a poll)
    u32 after;
    s32 busy;
    s32 wait_after;    // -1: unchanged
  };
  const Case cases[] = {
      {"queued, wanted: waits 1 second", 5, 0x00, kQueued, kQueued, 0, 0, 0, -1, nullptr, kWaitingToLoad, 1, 9000},
      {"queued, not wanted", 5, 0x22, kQueued, kQueued, 0, 0, 0, -1, nullptr, kQueued, 0, -1},
      {"queued, the RM2 side not queued", 5, 0x00, kQueued, kLoaded, 0, 0, 0, -1, nullptr, kQueued, 0, -1},
      {"queued in mode 2: starts at once", 2, 0xFF, kQueued, kQueued, 0, 0, 0, -1, nullptr, kLoading, 1, -1},
      {"queued in mode 3, the start fails", 3, 0xFF, kQueued, kQueued, 0, 0, 0, -1, "Sm2Start", kQueued, 0, -1},
      {"waiting to load, wait running, reads not done", 5, 0x00, kWaitingToLoad, kQueued, 10, 9000, 0, 0, nullptr,
       kWaitingToLoad, 1, -1},
      {"waiting to load, the host says the reads are done", 5, 0x00, kWaitingToLoad, kQueued, 10, 9000, 0, 1,
       nullptr, kLoading, 1, -1},
      {"waiting to load, blocking: no wait", 5, 0x00, kWaitingToLoad, kQueued, 10, 9000, 1, -1, nullptr, kLoading, 1,
       -1},
      {"waiting to load, the wait over", 5, 0x00, kWaitingToLoad, kQueued, 9001, 9000, 0, -1, nullptr, kLoading, 1,
       -1},
      {"waiting to load, no longer wanted", 5, 0x22, kWaitingToLoad, kQueued, 10, 9000, 0, -1, nullptr, kQueued, 0, -1},
      {"loading, still reading", 5, 0x00, kLoading, kQueued, 0, 0, 0, -1, "Sm2Poll", kLoading, 1, -1},
      {"loading, read", 5, 0x00, kLoading, kQueued, 0, 0, 0, -1, nullptr, kLoaded, 1, -1},
      {"loaded, unreached: the short wait", 5, 0xFF, kLoaded, kQueued, 0, 0, 0, -1, nullptr, kWaitingToUnload, 1, 900},
      {"loaded, out of range: the long wait", 5, 0x22, kLoaded, kQueued, 0, 0, 0, -1, nullptr, kWaitingToUnload, 1,
       36000},
      {"loaded, in range", 5, 0x11, kLoaded, kQueued, 0, 0, 0, -1, nullptr, kLoaded, 1, -1},
      {"loaded, unreached, mode 4: stays", 4, 0xFF, kLoaded, kQueued, 0, 0, 0, -1, nullptr, kLoaded, 1, -1},
      {"waiting to unload, wanted again: back to loaded", 5, 0x00, kWaitingToUnload, kQueued, 10, 900, 0, -1, nullptr,
       kLoaded, 1, -1},
      {"waiting to unload, wait running", 5, 0x22, kWaitingToUnload, kQueued, 10, 900, 0, -1, nullptr,
       kWaitingToUnload, 1, -1},
      {"waiting to unload, blocking", 5, 0x22, kWaitingToUnload, kQueued, 10, 900, 1, -1, nullptr, kUnloading, 1, -1},
      {"waiting to unload, the start refused", 5, 0x22, kWaitingToUnload, kQueued, 901, 900, 0, -1, "Sm2Unload",
       kWaitingToUnload, 1, -1},
      {"unloading, still releasing", 5, 0x22, kUnloading, kQueued, 0, 0, 0, -1, "Sm2UnloadPoll", kUnloading, 1, -1},
      {"unloading, released", 5, 0x22, kUnloading, kQueued, 0, 0, 0, -1, nullptr, kUnloaded, 0, -1},
      {"unloaded, the RM2 side unloaded too: idle", 5, 0x22, kUnloaded, kUnloaded, 0, 0, 0, -1, nullptr, kUnloaded, 0,
       -1},
      {"unloaded, the RM2 side loaded: queued again", 5, 0x22, kUnloaded, kLoaded, 0, 0, 0, -1, nullptr, kQueued, 0,
       -1},
  };
  for (const Case& c : cases) {
    qt::UseKitSubLoaderOps();
    qt::ClearCalls();
    ChunkLoadingManager* m = qt::NewStreamingManager(c.mode);
    ChunkLoader* l = qt::NewLoader(m, "room", 15);
    l->flags = (l->flags & ~0xFFu) | c.depths;
    m->clock->time = 100000;
    Sm2(l)->state = c.state;
    Sm2(l)->stamp = static_cast<u32>(100000 - c.elapsed);
    Sm2(l)->wait = c.wait;
    Rm2(l)->state = c.rm2;
    if (c.fail != nullptr) {
      const size_t n = strlen(c.fail);  // a poll fails by going on, a start by answering 0
      qt::SetReturn(c.fail, n > 4 && strcmp(c.fail + n - 4, "Poll") == 0 ? 1 : 0);
    }
    HostLoadsAtDeviceSpeed(c.reads_done == 1);
    const s32 busy = ChunkLoaderBase_StepStates(Sm2(l), c.blocking);
    QT_EXPECT_EQ(Sm2(l)->state, c.after);
    QT_EXPECT_EQ(busy, c.busy);
    if (c.wait_after >= 0) QT_EXPECT_EQ(Sm2(l)->wait, c.wait_after);
    if (c.after != c.state) QT_EXPECT_EQ(Sm2(l)->stamp, 100000u);
    QT_EXPECT_EQ(qt::Calls("orve_system_load_reads_done"), u64{c.reads_done >= 0 ? 1u : 0u});
  }
}

// A loader is loaded when each side it has is: loaded, or with the switch waiting to unload.
QT_TEST(ChunkLoaders, IsChunkLoaderLoaded) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* l = qt::NewLoader(m, "room", 0);
  const struct {
    u32 sm2, rm2;
    s32 loaded, wide;
  } cases[] = {{kLoaded, kLoaded, 1, 1}, {kLoaded, kWaitingToUnload, 0, 1}, {kLoaded, kLoading, 0, 0}, {kQueued, kLoaded, 0, 0}};
  for (const auto& c : cases) {
    Sm2(l)->state = c.sm2;
    Rm2(l)->state = c.rm2;
    QT_EXPECT_EQ(ChunkLoaderIsLoaded(l, 0), c.loaded);
    QT_EXPECT_EQ(ChunkLoaderIsLoaded(l, 1), c.wide);
  }
}

// The SM2 side's start: nothing for a nonzero argument or when the chunk exists; otherwise the chunk
// named after the loader with its light controller and node lists, and the SM2 item owned by the
// SM2 side.
QT_TEST(ChunkLoaders, StartingTheSm2Side) {
  const struct {
    u32 argument;
    bool chunk_before;
    u32 loader_flags;
    u32 blocking;
    s32 started;
  } cases[] = {{0, false, kLoaderQueueFiles, 0, 1}, {0, false, 0, 1, 1}, {1, false, kLoaderQueueFiles, 0, 0},
               {0, true, kLoaderQueueFiles, 0, 0}};
  for (const auto& c : cases) {
    qt::ClearCalls();
    ChunkLoadingManager* m = qt::NewStreamingManager(5);
    ChunkLoader* l = qt::NewLoader(m, "Level\\Room", 0);
    l->flags |= c.loader_flags;
    ChunkData* before = nullptr;
    if (c.chunk_before) {
      before = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
      CreateChunkData(before, GetChunkListData_(), "other");
      AssignChunkData(&l->sm2->chunk_holder, before);
    }
    QT_EXPECT_EQ(StartLoadingSM2(l->sm2, c.argument, c.blocking), c.started);
    ChunkData* chunk = HolderChunk(&l->sm2->chunk_holder);
    if (c.started == 0) {
      QT_EXPECT_TRUE(chunk == before);
      QT_EXPECT_TRUE(l->sm2->item == nullptr);
      continue;
    }
    QT_ASSERT_TRUE(chunk != nullptr);
    QT_EXPECT_EQ(StringsNotEqual(&chunk->name, "level\\room"), 0u);
    QT_EXPECT_NE(chunk->flags & kChunkLightMade, 0u);
    QT_EXPECT_TRUE(chunk->node_lists != nullptr);
    QT_ASSERT_TRUE(l->sm2->item != nullptr);
    QT_EXPECT_TRUE(l->sm2->item->owner == l->sm2);
  }
}

// Destroying a loader frees what it made: both sub-loaders with their decision objects, its links
// with their hulls, its name; holders of its record see no loader afterwards.
QT_TEST(ChunkLoaders, DestroyingALoaderFreesWhatItMade) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* other = qt::NewLoader(m, "other", 15);
  const u32 before = qt::HeapItemsInUse();
  ChunkLoader* l = qt::NewLoader(m, "room", 15);
  ChunkLink* link = qt::Link(l, "other", 0x80);
  link->target = AddLoaderReference(other);
  LoaderReference* held = AddLoaderReference(l);
  RemoveLoader(m, l);
  qt::ClearCalls();
  DestroyChunkLoader(l, 1);
  QT_EXPECT_TRUE(HolderLoader(&held) == nullptr);
  QT_EXPECT_TRUE(other->reference == nullptr);  // the link's hold on the other loader went
  ReleaseLoaderReference(&held);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
}
