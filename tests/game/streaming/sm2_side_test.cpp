// The world's SM2 side of a chunk loader: the want policy and node-kind mask by link depth, the
// loading poll and its item, the unload start and poll over the chunk's release, Holds and the link
// update, the item's destructor.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/chunk_world.h"

namespace {

ChunkData* GiveChunk(ChunkLoader* l, const char* name) {
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  CreateChunkData(chunk, GetChunkListData_(), name);
  AssignChunkData(&l->sm2->chunk_holder, chunk);
  return chunk;
}

SM2Item* GiveItem(ChunkLoader* l) {
  l->sm2->item = CreateSM2(static_cast<SM2Item*>(MemoryAllocate(sizeof(SM2Item))), l->sm2);
  return l->sm2->item;
}

}  // namespace

// Depths 0 and 1 want the file and update every node kind; depth 2 is just past wanted and updates
// kind 3 only; deeper chunks update nothing. The mask is written before the base step.
QT_TEST(Sm2Side, LinkDepthDecidesWantAndNodeKinds) {
  const struct {
    u32 depth;
    s32 wants, does_not_want, just_past;
    u32 mask;
  } cases[] = {{0, 1, 0, 0, 0xFFFFFFFFu}, {1, 1, 0, 0, 0xFFFFFFFFu}, {2, 0, 1, 1, 8u}, {3, 0, 1, 0, 0u},
               {15, 0, 1, 0, 0u}};
  for (const auto& c : cases) {
    ChunkLoadingManager* m = qt::NewStreamingManager(5);
    ChunkLoader* l = qt::NewLoader(m, "room", 15);
    l->flags = (l->flags & ~kLoaderDepthMask) | c.depth;
    QT_EXPECT_EQ(Sm2UtilShouldLoad(l->sm2->base.util, l), c.wants);
    QT_EXPECT_EQ(Sm2UtilShouldUnload(l->sm2->base.util, l), c.does_not_want);
    QT_EXPECT_EQ(Sm2UtilAtEdge(l->sm2->base.util, l), c.just_past);
    ChunkData* chunk = GiveChunk(l, "room");
    chunk->update_mask = 0x5A5A5A5Au;
    Sm2Loader_Step(l->sm2, 0);
    QT_EXPECT_EQ(chunk->update_mask, c.mask);
  }
  // The policy's destructor gives it the base class back and frees it on bit 0; it and the base
  // class's destroy are each their own port at their own address.
  ChunkLoader* l = qt::NewLoader(qt::NewStreamingManager(5), "other", 15);
  ChunkLoadUtil* util = l->sm2->base.util;
  Sm2WantPolicy_Destroy(util, 0);
  QT_EXPECT_EQ(util->table, qr::guest::kChunkLoadUtilBaseMethods);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x001F5800u), qt::PortIndex(&Sm2WantPolicy_Destroy));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x001F6880u), qt::PortIndex(&WantPolicy_BaseDestroy));
}

// The constructor's loader: no item, no chunk, state 1, the SM2 class and a new SM2 policy, all
// given back by its destructor; a heap without room leaves the loader without a policy.
QT_TEST(Sm2Side, ConstructedLoaderAndItsPolicy) {
  ChunkLoader* owner = qt::NewLoader(qt::NewStreamingManager(5), "room", 0);
  const u32 items = qt::HeapItemsInUse();
  auto* loader = static_cast<ChunkSm2Loader*>(MemoryAllocate(sizeof(ChunkSm2Loader)));
  memset(loader, 0xA5, sizeof(ChunkSm2Loader));
  QT_EXPECT_TRUE(Sm2Loader_Construct(loader, owner) == loader);
  QT_EXPECT_TRUE(loader->base.loader == owner && loader->item == nullptr && loader->chunk_holder == nullptr);
  QT_EXPECT_EQ(loader->base.state, 1u);
  QT_EXPECT_EQ(loader->base.table, qr::guest::kChunkSm2LoaderMethods);
  QT_ASSERT_TRUE(loader->base.util != nullptr);
  QT_EXPECT_EQ(loader->base.util->table, qr::guest::kChunkLoadUtilSm2Methods);
  Sm2Loader_Destroy(loader, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);

  auto* bare = static_cast<ChunkSm2Loader*>(MemoryAllocate(sizeof(ChunkSm2Loader)));
  qt::ExhaustHeapCache();
  Sm2Loader_Construct(bare, owner);
  QT_EXPECT_TRUE(bare->base.util == nullptr);
  QT_EXPECT_EQ(bare->base.table, qr::guest::kChunkSm2LoaderMethods);
}

// The loading poll answers the item's loading byte; the first call after the end destroys the item
// (its name freed, the base class back) and every later call answers 0 without one.
QT_TEST(Sm2Side, LoadingPollDestroysTheItemOnce) {
  ChunkLoader* l = qt::NewLoader(qt::NewStreamingManager(5), "room", 0);
  GiveChunk(l, "room");
  SM2Item* item = GiveItem(l);
  QT_EXPECT_EQ(Sm2Loader_ContinueLoading(l->sm2, 0, 0), 1);
  QT_EXPECT_TRUE(l->sm2->item == item);
  const u32 before = qt::HeapItemsInUse();
  item->loading = 0;
  QT_EXPECT_EQ(Sm2Loader_ContinueLoading(l->sm2, 0, 0), 0);
  QT_EXPECT_TRUE(l->sm2->item == nullptr);
  QT_EXPECT_LT(qt::HeapItemsInUse(), before);
  const u32 after = qt::HeapItemsInUse();
  QT_EXPECT_EQ(Sm2Loader_ContinueLoading(l->sm2, 0, 0), 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), after);

  // The destructor without freeing: the name gone, the base class back.
  SM2Item* kept = GiveItem(l);
  Sm2Reader_Destroy(kept, 0);
  QT_EXPECT_EQ(kept->base.table, qr::guest::kItemInterfaceMethods);
  QT_EXPECT_EQ(kept->name.text, 0u);
}

// The unload starts only while no part release is in flight; it then waits for the chunk's release
// step and tears the chunk down on its first false.
QT_TEST(Sm2Side, UnloadingWaitsForTheChunksRelease) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  ChunkLoader* l = qt::NewLoader(qt::NewStreamingManager(5), "room", 15);
  ChunkData* chunk = GiveChunk(l, "room");
  chunk->flags = kChunkShown << kChunkStateShift;
  chunk->rm2_count = 2;
  QT_EXPECT_EQ(Sm2Loader_StartUnloading(l->sm2, 0, 0), 0);
  QT_EXPECT_EQ(ChunkState(chunk), kChunkShown);
  chunk->rm2_count = 0;
  QT_EXPECT_EQ(Sm2Loader_StartUnloading(l->sm2, 0, 0), 1);
  QT_EXPECT_EQ(ChunkState(chunk), kChunkReleasing);
  QT_EXPECT_NE(chunk->flags & (1u << 24), 0u);

  // The chunk's step queues its part releases and closes; the load queue runs them; the chunk is
  // torn down on the first step that answers false.
  qt::ClearCalls();
  QT_EXPECT_EQ(Sm2Loader_ContinueUnloading(l->sm2, 0, 0), 1);
  QT_EXPECT_EQ(ChunkState(chunk), kChunkReleased);
  QT_EXPECT_TRUE(HolderChunk(&l->sm2->chunk_holder) == chunk);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(chunk->rm2_count, 0u);
  QT_EXPECT_EQ(Sm2Loader_ContinueUnloading(l->sm2, 0, 0), 0);
  QT_EXPECT_TRUE(HolderChunk(&l->sm2->chunk_holder) == nullptr);
  // Without a chunk there is nothing to wait for.
  QT_EXPECT_EQ(Sm2Loader_ContinueUnloading(l->sm2, 0, 0), 0);
}

// A chunk the frame's chunk step tore down first: the poll answers false and the loader's links
// still go, so a later load does not add a second set.
QT_TEST(Sm2Side, UnloadingAfterTheChunkWentDropsTheLinks) {
  ChunkLoader* l = qt::NewLoader(qt::NewStreamingManager(5), "room", 15);
  ChunkData* chunk = GiveChunk(l, "room");
  auto* link = static_cast<ChunkLink*>(MemoryAllocate(sizeof(ChunkLink)));
  InitChunkLink(link);
  PushChunkLink(link, &l->links);
  DestroyChunkData(chunk, 3);
  QT_EXPECT_EQ(Sm2Loader_ContinueUnloading(l->sm2, 0, 0), 0);
  QT_EXPECT_TRUE(l->links == nullptr);
}

// Holds needs a chunk: a loader without one does not hold a context that has none either.
QT_TEST(Sm2Side, HoldsNeedsTheLoadersChunk) {
  ChunkLoader* l = qt::NewLoader(qt::NewStreamingManager(5), "room", 0);
  auto* context = static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext)));
  memset(context, 0, sizeof(InstanceContext));
  QT_EXPECT_EQ(Sm2Loader_Holds(l->sm2, context), 0);
  ChunkData* chunk = GiveChunk(l, "room");
  QT_EXPECT_EQ(Sm2Loader_Holds(l->sm2, context), 0);
  context->chunk = chunk;
  QT_EXPECT_EQ(Sm2Loader_Holds(l->sm2, context), 1);
}

// The link update registers the record with the own chunk and names the far chunk: an unloaded far
// chunk (or one whose files failed) leaves the chunk field 0 and bit 17 clear, a loaded one sets
// both.
QT_TEST(Sm2Side, UpdateLinkToLoadedAndUnloadedChunks) {
  ChunkLoadingManager* m = qt::NewStreamingManager(5);
  ChunkLoader* near = qt::NewLoader(m, "near", 0);
  ChunkLoader* far = qt::NewLoader(m, "far", 1);
  ChunkData* own = GiveChunk(near, "near");
  ChunkLink* link = qt::Link(near, "far", kLinkViewFarChunkKnown);
  link->view.chunk = own;  // stale from before
  Sm2Loader_UpdateLink(near->sm2, link, far->sm2);
  QT_EXPECT_NE(link->view.flags & kLinkViewRegistered, 0u);
  QT_EXPECT_EQ(own->link_views, GuestAddress(&link->view));
  QT_EXPECT_TRUE(link->view.chunk == nullptr);
  QT_EXPECT_EQ(link->view.flags & kLinkViewFarChunkKnown, 0u);
  ChunkData* far_chunk = GiveChunk(far, "far");
  Sm2Loader_UpdateLink(near->sm2, link, far->sm2);
  QT_EXPECT_TRUE(link->view.chunk == far_chunk);
  QT_EXPECT_NE(link->view.flags & kLinkViewFarChunkKnown, 0u);
  QT_EXPECT_EQ(own->link_views, GuestAddress(&link->view));  // registered once
  // A far chunk whose SM2 or RM2 file could not be read is named as one not loaded.
  const u32 failures[] = {kLoaderSm2Failed, kLoaderRm2Failed};
  for (const u32 failed : failures) {
    far->flags |= failed;
    Sm2Loader_UpdateLink(near->sm2, link, far->sm2);
    QT_EXPECT_TRUE(link->view.chunk == nullptr);
    QT_EXPECT_EQ(link->view.flags & kLinkViewFarChunkKnown, 0u);
    far->flags &= ~failed;
  }
  Sm2Loader_UpdateLink(near->sm2, link, far->sm2);
  QT_EXPECT_TRUE(link->view.chunk == far_chunk);
  // The unlink takes the record out of the own chunk; a loader without a chunk changes nothing.
  Sm2Loader_Unlink(qt::NewLoader(m, "unloaded", 0)->sm2, link);
  QT_EXPECT_EQ(own->link_views, GuestAddress(&link->view));
  Sm2Loader_Unlink(near->sm2, link);
  QT_EXPECT_EQ(own->link_views, 0u);
  QT_EXPECT_EQ(link->view.flags & kLinkViewRegistered, 0u);
}
