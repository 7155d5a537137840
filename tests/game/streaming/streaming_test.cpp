// The linked-chunk streaming: the depth traversal over links (keeping links, hulls and the focus
// instance, the modes), the per-step update of the loaders, the focus and readiness queries, and
// unloading everything; on the kit's recording load and unload operations.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_streaming.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"
#include "game/testkit/streaming/streaming_kit.h"

using namespace chunk_layout;

namespace {

constexpr u32 kKeep = 0x80;  // a keeping link's view flag

u32 Depth(const ChunkLoader* l) { return l->flags & 15u; }
u32 KeepDepth(const ChunkLoader* l) { return (l->flags >> 4) & 15u; }
u32 Wanted(const ChunkLoadingManager* m) { return m->flags & kManagerWantedMask; }
ChunkLoader* Find(ChunkLoadingManager* m, const char* name) {
  GameString s = qt::KitName(name);
  ChunkLoader* l = FindChunkLoader(m, &s);
  StringDelete(&s);
  return l;
}
void Traverse(ChunkLoadingManager* m) { LoadLinkedChunks(m->focus_loader, 7, 0, 0); }
u32 LoaderCount(const ChunkLoadingManager* m) {
  u32 n = 0;
  for (const ChunkLoader* l = m->loaders; l != nullptr; l = l->next) ++n;
  return n;
}
u32 Done(const ChunkLoadingManager* m) { return (m->flags >> kManagerDoneShift) & 0xFFFu; }
// Steps until every wanted loader is done or `limit` steps have run, the clock moving a second a
// step.
u32 StepUntilDone(ChunkLoadingManager* m, u32 limit) {
  for (u32 i = 0; i < limit; ++i) {
    u8 more = 0;
    UpdateChunkLoading(m, 0, &more);
    if (Done(m) == Wanted(m)) return i + 1;
    qt::AdvanceStreamingClock(m, 9001);
  }
  return limit + 1;
}

}  // namespace

// Depths through two paths: each the smaller of the two, even from different paths; a link that
// does not keep gives keep depth 15 unless a keeping path reaches the chunk.
QT_TEST(LinkedChunks, DepthsAlongThePaths) {
  ChunkLoadingManager* m = qt::NewStreamingManager(4);
  ChunkLoader* a = qt::NewLoader(m, "a", 0);
  ChunkLoader* b = qt::NewLoader(m, "b", 15);
  ChunkLoader* c = qt::NewLoader(m, "c", 15);
  qt::Link(a, "b", kKeep);
  qt::Link(b, "c", kKeep);
  qt::Link(a, "c", 0);        // shorter, but does not keep
  qt::Link(a, "d", 0x2000);   // bit 13 keeps too
  Traverse(m);
  ChunkLoader* d = Find(m, "d");
  QT_ASSERT_TRUE(d != nullptr);
  const struct {
    ChunkLoader* l;
    u32 depth, keep;
  } cases[] = {{a, 0, 0}, {b, 1, 1}, {c, 1, 2}, {d, 1, 1}};
  for (const auto& x : cases) {
    QT_EXPECT_EQ(Depth(x.l), x.depth);
    QT_EXPECT_EQ(KeepDepth(x.l), x.keep);
    QT_EXPECT_EQ(x.l->stamp, 7);
  }
  // Only a path that does not keep: keep depth 15.
  ChunkLoadingManager* m2 = qt::NewStreamingManager(4);
  ChunkLoader* p = qt::NewLoader(m2, "p", 0);
  qt::Link(p, "q", 0);
  Traverse(m2);
  QT_EXPECT_EQ(Depth(Find(m2, "q")), 1u);
  QT_EXPECT_EQ(KeepDepth(Find(m2, "q")), 15u);
}

// Links with hulls: followed when the focus instance stands in one (or, with no focus instance,
// when the link's bit 1 says so); a link not followed still has its loader made and counted.
QT_TEST(LinkedChunks, HullsAndTheFocusInstance) {
  struct Case {
    const char* what;
    bool focus;
    f32 x;
    u32 link_flags;
    bool followed;
  };
  const Case cases[] = {{"focus inside", true, 0.5f, 0, true},
                        {"focus on the boundary", true, 1.0f, 0, true},
                        {"focus outside every hull", true, 2.5f, 0, false},
                        {"focus in the second hull", true, 4.5f, 0, true},
                        {"no focus, bit 1 set", false, 0, 2, true},
                        {"no focus, bit 1 clear", false, 0, 0, false}};
  for (const Case& c : cases) {
    ChunkLoadingManager* m = qt::NewStreamingManager(4);
    ChunkLoader* a = qt::NewLoader(m, "a", 0);
    ChunkLink* link = qt::Link(a, "b", kKeep, c.link_flags);
    qt::AddBoxHull(link, Vector4{0, 0, 0, 1}, Vector4{1, 1, 1, 1});
    qt::AddBoxHull(link, Vector4{4, 0, 0, 1}, Vector4{5, 1, 1, 1});
    if (c.focus) SetChunkLoadingFocus(m, qt::NewPlacedContext(nullptr, c.x, 0.5f, 0.5f));
    Traverse(m);
    ChunkLoader* b = Find(m, "b");
    QT_ASSERT_TRUE(b != nullptr);
    QT_EXPECT_EQ(b->stamp == 7, c.followed);
    QT_EXPECT_EQ(Depth(b), c.followed ? 1u : 15u);
    QT_EXPECT_TRUE(HolderLoader(&link->target) == b);
    // Its sides are queued: counted as queued-or-loaded, not as loaded.
    QT_EXPECT_EQ(a->flags & (kLoaderLinkedQueued | kLoaderLinkedLoaded), kLoaderLinkedQueued);
  }
}

// Mode 1 makes no loaders: a link whose target has none stays without one, and the loader's two
// link bits are cleared; the other modes make it (mode 0 walks nothing).
QT_TEST(LinkedChunks, WhichModesMakeLoaders) {
  const struct {
    u32 mode;
    bool made;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {9, true}};
  for (const auto& c : cases) {
    ChunkLoadingManager* m = qt::NewStreamingManager(c.mode);
    ChunkLoader* a = qt::NewLoader(m, "a", 0);
    a->flags |= kLoaderLinkedQueued | kLoaderLinkedLoaded;
    ChunkLink* link = qt::Link(a, "b", kKeep);
    Traverse(m);
    QT_EXPECT_EQ(Find(m, "b") != nullptr, c.made);
    QT_EXPECT_EQ(link->target != nullptr, c.made);
    if (c.mode != 0) QT_EXPECT_EQ(a->flags & (kLoaderLinkedQueued | kLoaderLinkedLoaded), c.made ? kLoaderLinkedQueued : 0u);
  }
}

// In mode 5 a chunk two links away gets a loader, its links are not followed (three links away gets
// none), it is not busy, and the same step destroys it again; the next step makes it anew.
QT_TEST(LinkedChunks, ModeFiveStopsOneLinkBeyondTheRange) {
  qt::UseKitSubLoaderOps();
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* a = qt::NewLoader(m, "a", 0);
  ChunkLoader* b = qt::NewLoader(m, "b", 15);
  ChunkLoader* c = qt::NewLoader(m, "c", 15);
  qt::Link(a, "b", kKeep);
  qt::Link(b, "c", kKeep);
  qt::Link(c, "d", kKeep);
  const u32 wanted = Wanted(m);
  Traverse(m);
  QT_EXPECT_EQ(Depth(c), 2u);
  QT_EXPECT_TRUE(Find(m, "d") == nullptr);
  u8 more = 0;
  UpdateChunkLoading(m, 0, &more);
  QT_EXPECT_TRUE(Find(m, "c") == nullptr);  // queued, not busy: destroyed
  QT_EXPECT_TRUE(Find(m, "d") == nullptr);
  QT_EXPECT_EQ(Wanted(m), wanted - 1);
  UpdateChunkLoading(m, 0, &more);  // made by the traversal, destroyed by the same step
  QT_EXPECT_TRUE(Find(m, "c") == nullptr);
  QT_EXPECT_EQ(Wanted(m), wanted - 1);
  Traverse(m);
  QT_EXPECT_TRUE(Find(m, "c") != nullptr);
  QT_EXPECT_EQ(Wanted(m), wanted);
}

// A loader outside a non-empty level prefix is never stepped; in mode 5 it is destroyed at the next
// step without touching the wanted count.
QT_TEST(LinkedChunks, TheLevelPrefix) {
  const u32 modes[] = {2, 5};
  for (const u32 mode : modes) {
    qt::UseKitSubLoaderOps();
    qt::ClearCalls();
    ChunkLoadingManager* m = qt::NewStreamingManager(mode);
    CopyToString(&m->level_prefix, "l1\\");
    ChunkLoader* in = qt::NewLoader(m, "l1\\a", 0);
    ChunkLoader* out = qt::NewLoader(m, "l2\\b", 15);
    QT_EXPECT_EQ(Wanted(m), 1u);
    u8 more = 0;
    UpdateChunkLoading(m, 0, &more);
    QT_EXPECT_EQ(Wanted(m), 1u);
    if (mode == 5) {
      QT_EXPECT_TRUE(Find(m, "l2\\b") == nullptr);
      QT_EXPECT_TRUE(m->focus_loader == nullptr || m->focus_loader == in);
    } else {
      QT_EXPECT_EQ(out->sm2->base.state, u32{kQueued});
      QT_EXPECT_NE(in->sm2->base.state, u32{kQueued});  // started at once
    }
  }
}

// After a warp the wanted count is 1 (the focus loader, whose links are not read yet), and the step
// counts it done once both of its sides are loaded.
QT_TEST(LinkedChunks, TheFirstStepsAfterAWarp) {
  qt::UseKitSubLoaderOps();
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  qt::NewLoader(m, "old", 0);
  UnloadEverything(m, 1, nullptr);
  QT_EXPECT_TRUE(m->loaders == nullptr);
  GameString name = qt::KitName("Level\\Start");
  ChunkLoader* focus = QueueChunk(m, &name, 0);
  QT_EXPECT_EQ(Wanted(m), 1u);
  QT_EXPECT_TRUE(m->focus_loader == focus);
  for (u32 i = 0; i < 6; ++i) {
    u8 more = 0;
    UpdateChunkLoading(m, 0, &more);
    const bool loaded = ChunkLoaderIsLoaded(focus, 0) != 0;
    QT_EXPECT_EQ(Done(m) == 1, loaded);
    if (loaded) break;
    qt::AdvanceStreamingClock(m, 9001);
  }
  QT_EXPECT_EQ(ChunkLoaderIsLoaded(focus, 0), 1);
}

// A blocking step in modes 1 and 2 repeats until every wanted loader is done; the other modes step
// once.
QT_TEST(LinkedChunks, BlockingStepsRepeatInModesOneAndTwo) {
  const struct {
    u32 mode;
    bool loaded;
  } cases[] = {{1, true}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    qt::UseKitSubLoaderOps();
    qt::Answer("Sm2Poll", 1);  // the first poll still reads
    ChunkLoadingManager* m = qt::NewStreamingManager(c.mode);
    ChunkLoader* a = qt::NewLoader(m, "a", 0);
    u8 more = 1;
    const s32 answer = UpdateChunkLoading(m, 1, &more);
    QT_EXPECT_EQ(more, 0);
    QT_EXPECT_EQ(ChunkLoaderIsLoaded(a, 0) != 0, c.loaded);
    if (c.loaded) QT_EXPECT_EQ(answer, 0);
  }
}

// Unloading everything: every loaded chunk goes through the unload steps and its loader is
// destroyed, in the game's mode or not (mode 5 only for the duration); a nested call returns at once.
QT_TEST(LinkedChunks, UnloadingEverything) {
  const u32 modes[] = {5, 4, 2};
  qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  ConstructMusicEmitters(MusicEmitterPool(), 4);
  for (const u32 mode : modes) {
    qt::UseKitSubLoaderOps();
    qt::ClearCalls();
    const MusicRequest music = {0, 1.0f, 1.0f, 0.0f};
    QT_EXPECT_EQ(AddMusicEmitter(nullptr, &music, 0.0f), 1);
    ChunkLoadingManager* m = qt::NewStreamingManager(mode);
    ChunkLoader* a = qt::NewLoader(m, "a", 0);
    qt::Link(a, "b", kKeep);
    SetChunkLoadingFocus(m, qt::NewPlacedContext(nullptr, 0, 0, 0));
    QT_EXPECT_EQ(StepUntilDone(m, 8) <= 8, true);
    QT_ASSERT_TRUE(Find(m, "b") != nullptr);
    UnloadEverything(m, 1, nullptr);
    QT_EXPECT_TRUE(m->loaders == nullptr);
    QT_EXPECT_TRUE(m->focus_loader == nullptr);
    QT_EXPECT_TRUE(m->focus_instance == nullptr);
    QT_EXPECT_EQ(ManagerMode(m), mode);
    QT_EXPECT_EQ(m->flags & kManagerUnloadingAll, 0u);
    QT_EXPECT_EQ(qt::Calls("Sm2UnloadPoll"), u64{2});
    QT_EXPECT_EQ(qt::Calls("Rm2UnloadPoll"), u64{2});
    // StopAllSound: both cores' reverb cleared, the music emitters stopped.
    QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), u64{2});
    QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
    // Two empty frames: started on the main renderer's target without a clear, ended, presented.
    QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), u64{2});
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_finish_scene", 1, 0), u64{0});
    QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), u64{2});
    QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_present", "Sm2UnloadPoll", 1, 0));
  }
  // Called again while it runs: nothing happens.
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* a = qt::NewLoader(m, "a", 0);
  m->flags |= kManagerUnloadingAll;
  qt::ClearCalls();
  UnloadEverything(m, 1, nullptr);
  QT_EXPECT_TRUE(m->focus_loader == a);
  QT_EXPECT_TRUE(m->loaders == a);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), u64{0});
  // Without `full` only the focus goes, and the unloading bit stays.
  m->flags &= ~kManagerUnloadingAll;
  UnloadEverything(m, 0, nullptr);
  QT_EXPECT_TRUE(m->focus_loader == nullptr);
  QT_EXPECT_TRUE(m->loaders == a);
  QT_EXPECT_NE(m->flags & kManagerUnloadingAll, 0u);
  SetChunkLoadingFocus(m, qt::NewPlacedContext(nullptr, 0, 0, 0));
  QT_EXPECT_TRUE(m->focus_instance == nullptr);  // ignored while everything unloads
}

// The focus: the loader whose chunk the instance stands in becomes the focus loader.
QT_TEST(LinkedChunks, TheFocusFollowsTheInstancesChunk) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* a = qt::NewLoader(m, "a", 0);
  ChunkLoader* b = qt::NewLoader(m, "b", 15);
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  CreateChunkData(chunk, GetChunkListData_(), "b");
  AssignChunkData(&b->sm2->chunk_holder, chunk);
  InstanceContext* outside = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* inside = qt::NewPlacedContext(chunk, 0, 0, 0);
  QT_EXPECT_TRUE(FindChunkLoaderOfInstance(m, outside) == nullptr);
  QT_EXPECT_TRUE(FindChunkLoaderOfInstance(m, inside) == b);
  SetChunkLoadingFocus(m, outside);
  QT_EXPECT_TRUE(m->focus_loader == a);
  QT_EXPECT_TRUE(HolderTarget(&m->focus_instance) == outside);
  SetChunkLoadingFocus(m, inside);
  QT_EXPECT_TRUE(m->focus_loader == b);
  QT_EXPECT_TRUE(HolderTarget(&m->focus_instance) == inside);
}

// Readiness: every link names a target whose sides are loaded or want unloading.
QT_TEST(LinkedChunks, AreLinkedChunksReady) {
  const struct {
    u32 sm2, rm2, depths;
    bool target;
    s32 ready, wide;
  } cases[] = {{kLoaded, kLoaded, 0x11, true, 1, 1},      {kWaitingToUnload, kLoaded, 0x11, true, 0, 1},
               {kQueued, kLoaded, 0x11, true, 0, 0},      {kQueued, kQueued, 0x22, true, 1, 1},
               {kQueued, kLoaded, 0x21, true, 0, 0},      {kLoaded, kLoaded, 0x11, false, 0, 0}};
  for (const auto& c : cases) {
    ChunkLoadingManager* m = qt::NewStreamingManager(5);
    ChunkLoader* a = qt::NewLoader(m, "a", 0);
    ChunkLoader* b = qt::NewLoader(m, "b", 15);
    b->flags = (b->flags & ~0xFFu) | c.depths;
    b->sm2->base.state = c.sm2;
    b->rm2->base.state = c.rm2;
    ChunkLink* link = qt::Link(a, "b", kKeep);
    if (c.target) link->target = AddLoaderReference(b);
    QT_EXPECT_EQ(LinkedChunksLoaded(a, 0), c.ready);
    QT_EXPECT_EQ(LinkedChunksLoaded(a, 1), c.wide);
  }
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  QT_EXPECT_EQ(LinkedChunksLoaded(qt::NewLoader(m, "alone", 0), 0), 1);
}

// One loader's update: its chunk's update mask from its depth, and the show state from its sides.
QT_TEST(LinkedChunks, UpdateKeepsTheChunksMaskAndShowState) {
  const struct {
    u32 depth, sm2, rm2, state_before, state_after, mask;
  } cases[] = {{0, kLoaded, kLoaded, kChunkHidden, kChunkShown, 0xFFFFFFFFu},
               {1, kLoaded, kLoading, kChunkShown, kChunkHidden, 0xFFFFFFFFu},
               {2, kLoaded, kLoaded, kChunkReleasing, kChunkReleasing, 8},
               {3, kLoaded, kLoaded, kChunkShown, kChunkShown, 0}};
  for (const auto& c : cases) {
    qt::UseKitSubLoaderOps();
    ChunkLoadingManager* m = qt::NewStreamingManager(4);
    ChunkLoader* l = qt::NewLoader(m, "a", 15);
    l->flags = (l->flags & ~0xFFu) | c.depth | (c.depth << 4);
    l->stamp = 3;
    auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
    CreateChunkData(chunk, GetChunkListData_(), "a");
    AssignChunkData(&l->sm2->chunk_holder, chunk);
    chunk->flags = c.state_before << kChunkStateShift;
    l->sm2->base.state = c.sm2;
    l->rm2->base.state = c.rm2;
    qt::SetReturn("Rm2Poll", 1);
    UpdateChunkLoader(l, 3, 0);
    QT_EXPECT_EQ(ChunkState(chunk), c.state_after);
    QT_EXPECT_EQ(chunk->update_mask, c.mask);
  }
}

// A level whose links chain farther than the module's call depth: every chunk of the chain is
// reached in one pass (the depths stop at 15).
QT_TEST(LinkedChunks, ALongChainOfLinksIsWalkedWithoutDeepCalls) {
  ChunkLoadingManager* m = qt::NewStreamingManager(4);
  const u32 n = 600;
  ChunkLoader* first = nullptr;
  ChunkLoader* last = nullptr;
  char name[8] = "c000";
  char next[8] = "c000";
  for (u32 i = 0; i < n; ++i) {
    name[1] = static_cast<char>('0' + i / 100);
    name[2] = static_cast<char>('0' + i / 10 % 10);
    name[3] = static_cast<char>('0' + i % 10);
    const u32 j = i + 1;
    next[1] = static_cast<char>('0' + j / 100);
    next[2] = static_cast<char>('0' + j / 10 % 10);
    next[3] = static_cast<char>('0' + j % 10);
    last = qt::NewLoader(m, name, i == 0 ? 0 : 15);
    if (i == 0) first = last;
    if (i + 1 < n) qt::Link(last, next, kKeep);
  }
  Traverse(m);
  QT_EXPECT_EQ(last->stamp, 7);
  QT_EXPECT_EQ(Depth(last), 15u);
  QT_EXPECT_EQ(Depth(first), 0u);
  QT_EXPECT_EQ(Depth(Find(m, "c014")), 14u);
  QT_EXPECT_EQ(KeepDepth(Find(m, "c003")), 3u);
  QT_EXPECT_EQ(LoaderCount(m), n);
}

// The walk's own stack comes from the heap: when the heap refuses it, the loaders the walk reaches
// keep the depths they were given and the walk ends there, writing nothing through null.
QT_TEST(LinkedChunks, AHeapRefusingTheWalksStackEndsTheWalk) {
  ChunkLoadingManager* m = qt::NewStreamingManager(4);
  ChunkLoader* a = qt::NewLoader(m, "a", 0);
  ChunkLoader* b = qt::NewLoader(m, "b", 15);
  qt::Link(a, "b", kKeep);
  qt::Link(b, "a", kKeep);
  Traverse(m);  // the links' targets are bound while the heap has room
  QT_EXPECT_EQ(Depth(b), 1u);
  const u32 word_at_zero = *GuestPointer<u32>(0x0);
  qt::ExhaustHeapCache();
  LoadLinkedChunks(a, 8, 0, 0);
  QT_EXPECT_EQ(a->stamp, 8);
  QT_EXPECT_EQ(Depth(a), 0u);
  QT_EXPECT_EQ(b->stamp, 7);  // not reached: the walk had no stack
  QT_EXPECT_EQ(*GuestPointer<u32>(0x0), word_at_zero);
}

void MovieReclaim(void* controller) { qt::NeighbourCall("MovieReclaim", 0, controller); }

// The streaming's read step: nothing during a movie's start (mode above 2 too), the movie's end
// settled first (its controller's operation 9 when its pending bit is set, then mode 0).
QT_TEST(LinkedChunks, TheReadStepAndTheLoadingModes) {
  const struct {
    u32 mode;
    u8 pending;
    u32 mode_after;
    u64 reclaims;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {2, 0x80, 0, 1}, {2, 0, 0, 0}, {3, 0x80, 3, 0}};
  for (const auto& c : cases) {
    qt::ClearCalls();
    auto* controller = static_cast<u8*>(MemoryAllocate(64));
    memset(controller, 0, 64);
    controller[0] = c.pending;
    *reinterpret_cast<u32*>(controller + 24) = qt::ClassTable::New(10).Entry(72, &MovieReclaim).address();
    qr::guest::GameMovieController() = GuestAddress(controller);
    qr::guest::LoadingMode() = c.mode;
    u8 started = 1;
    QT_EXPECT_EQ(ReadQueuedSectionsStep(&started), 0);  // no storages: nothing to read
    QT_EXPECT_EQ(started, 0);
    QT_EXPECT_EQ(qr::guest::LoadingMode(), c.mode_after);
    QT_EXPECT_EQ(qt::Calls("MovieReclaim"), c.reclaims);
  }
}
