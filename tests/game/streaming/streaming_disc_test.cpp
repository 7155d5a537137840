// End to end: a level of two chunks on the test disc, A linked to B through one hull, streamed by
// the manager over the product's stream service with the real chunk files, their RM2 side and the
// world's SM2 side, every chunk stepped each frame by the world; the host's link-ahead reads the
// records between steps.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/streaming/streaming_kit.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_update.h"
#include "game/world/scenery_cell.h"
#include "tests/game/streaming/level_files.h"

QR_IMPORT("kit_link_ahead_names") u32 kit_link_ahead_names(u32 out, u32 room);

using namespace chunk_layout;

namespace {

struct Level {
  ChunkLoadingManager* m;
  ChunkManager* chunks;
  InstanceContext* focus;
  GameClockController* clocks;
  char names[256];
};

ChunkLoader* Find(ChunkLoadingManager* m, const char* name) {
  GameString s = qt::KitName(name);
  ChunkLoader* l = FindChunkLoader(m, &s);
  StringDelete(&s);
  return l;
}

void MoveFocus(InstanceContext* c, f32 x) {
  c->place->position.x = x;
  c->place->matrix.m[12] = x;
}

// One frame of the game flow: the focus named, one non-blocking step, the chunks' step, a frame
// boundary (where the drive's reads land) with the host's walks, a third of a second on the clock.
void Frame(Level& level) {
  SetChunkLoadingFocus(level.m, level.focus);
  u8 more = 0;
  UpdateChunkLoading(level.m, 0, &more);
  UpdateChunks(GetChunkListData_(), 0, level.clocks);
  qt::HostBoundaries(1);
  kit_link_ahead_names(GuestAddress(level.names), sizeof level.names);
  qt::AdvanceStreamingClock(level.m, 3000);
}

bool Loaded(ChunkLoader* l) { return l != nullptr && ChunkLoaderIsLoaded(l, 0) != 0; }

}  // namespace

QT_TEST(LevelStreaming, ALevelOfTwoChunksStreamsInAndOut) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  Level level{};
  level.chunks = qt::NewChunkManager();
  level.chunks->base.resources = GuestAddress(qt::NewResourceSet());
  level.m = qt::NewStreamingManager(5, kManagerQueueFiles);
  level.focus = qt::NewPlacedContext(nullptr, 0.0f, 1.0f, 1.0f);  // in A, outside the hull to B
  level.clocks = qt::NewRecord<GameClockController>();
  ChunkLoader* a = qt::NewLoader(level.m, streaming_test::kChunkA, 0);

  // A loads as the focus; its links come with its scenery file; B is not followed.
  u32 frames = 0;
  while (!Loaded(a) && frames < 400) {  // each step reads one sub-section of the queue
    Frame(level);
    frames += 1;
  }
  QT_ASSERT_TRUE(Loaded(a));
  Frame(level);
  QT_ASSERT_TRUE(a->links != nullptr);
  QT_EXPECT_EQ(StringsNotEqual(&a->links->target_name, streaming_test::kChunkB), 0u);
  QT_ASSERT_TRUE(a->links->hulls != nullptr);
  QT_EXPECT_EQ(strcmp(level.names, "cdrom0:\\LEVEL\\B;"), 0);
  QT_EXPECT_TRUE(Find(level.m, "cdrom0:\\level\\b") == nullptr);  // made and destroyed each step
  ChunkData* chunk_a = HolderChunk(&a->sm2->chunk_holder);
  QT_ASSERT_TRUE(chunk_a != nullptr);
  QT_EXPECT_NE(a->rm2->entry, nullptr);
  // A's scenery file gave it its tree, which knows its chunk; the chunk is live and listed.
  auto* root = GuestPointer<SceneryRoot>(chunk_a->scenery);
  QT_ASSERT_TRUE(root != nullptr);
  QT_EXPECT_TRUE(root->node.tree.base.chunk == chunk_a);
  QT_EXPECT_EQ(root->depth_limit, streaming_test::kSceneryDepthLimit);
  QT_EXPECT_EQ(root->node.tree.base.max.x, streaming_test::kSceneryHi);
  QT_EXPECT_EQ(ChunkState(chunk_a), kChunkShown);
  QT_EXPECT_TRUE(GetChunkListData_()->head == chunk_a);

  // The focus instance enters the hull: B is followed and both its sides load.
  MoveFocus(level.focus, 15.0f);
  ChunkLoader* b = nullptr;
  for (frames = 0; frames < 400 && !Loaded(b); ++frames) {
    Frame(level);
    b = Find(level.m, "cdrom0:\\level\\b");
  }
  QT_ASSERT_TRUE(Loaded(b));
  ChunkData* chunk_b = HolderChunk(&b->sm2->chunk_holder);
  QT_ASSERT_TRUE(chunk_b != nullptr && chunk_b->scenery != 0);
  QT_EXPECT_EQ(ChunkState(chunk_b), kChunkShown);
  QT_EXPECT_EQ(b->flags & 0xFFu, 0x11u);
  QT_EXPECT_EQ(b->sm2->base.state, u32{kLoaded});
  QT_EXPECT_EQ(b->rm2->base.state, u32{kLoaded});
  QT_ASSERT_TRUE(b->links != nullptr);  // B's own link back to A, resolved by the traversal
  Frame(level);
  QT_EXPECT_TRUE(HolderLoader(&b->links->target) == a);
  QT_EXPECT_NE(a->links->view.flags & kLinkViewPassesAttached, 0u);  // B's resources are in

  // It leaves: B's sides go through waiting to unload, unloading and unloaded, and its loader goes.
  MoveFocus(level.focus, 0.0f);
  u32 seen = 0;  // bit n: the RM2 side was seen in state n
  u32 seen_sm2 = 0;
  for (frames = 0; frames < 400 && Find(level.m, "cdrom0:\\level\\b") != nullptr; ++frames) {
    Frame(level);
    if (ChunkLoader* l = Find(level.m, "cdrom0:\\level\\b"); l != nullptr) {
      seen |= 1u << l->rm2->base.state;
      seen_sm2 |= 1u << l->sm2->base.state;
    }
  }
  QT_EXPECT_TRUE(Find(level.m, "cdrom0:\\level\\b") == nullptr);
  // B's chunk went through its release and was torn down: only A is left in the chunk list.
  QT_EXPECT_TRUE(GetChunkListData_()->head == chunk_a && chunk_a->next == nullptr);
  QT_EXPECT_EQ(seen & (1u << kWaitingToUnload | 1u << kUnloaded), 1u << kWaitingToUnload | 1u << kUnloaded);
  QT_EXPECT_NE(seen_sm2 & (1u << kWaitingToUnload), 0u);
  QT_EXPECT_EQ(a->links->view.flags & kLinkViewPassesAttached, 0u);
  QT_EXPECT_TRUE(Loaded(a));

  // A warp: everything unloads and nothing is left queued.
  UnloadEverything(level.m, 1, &level.chunks->base);
  QT_EXPECT_TRUE(level.m->loaders == nullptr);
  QT_EXPECT_TRUE(GetChunkListData_()->head == nullptr);
  for (u32 n = 0; n < 2; ++n) {
    ReaderStorage* s = InitReadersStorage(n);
    QT_EXPECT_EQ(s->count, 0u);
    QT_EXPECT_TRUE(s->current == nullptr);
    QT_EXPECT_EQ(u32{s->insert_count}, 0u);
  }
  kit_link_ahead_names(GuestAddress(level.names), sizeof level.names);
  QT_EXPECT_EQ(level.names[0], 0);
}

// A chunk whose files the disc lacks loads as a chunk of nothing, each side's failure kept on its
// loader (nothing waits for it for ever); a chunk whose files are there keeps none.
QT_TEST(LevelStreaming, AChunkWhoseFilesAreMissingLoadsAsNothingAndKeepsTheFailure) {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
  Level level{};
  level.chunks = qt::NewChunkManager();
  level.chunks->base.resources = GuestAddress(qt::NewResourceSet());
  level.m = qt::NewStreamingManager(5, kManagerQueueFiles);
  level.focus = qt::NewPlacedContext(nullptr, 0.0f, 1.0f, 1.0f);
  level.clocks = qt::NewRecord<GameClockController>();
  ChunkLoader* missing = qt::NewLoader(level.m, "cdrom0:\\level\\none", 0);
  for (u32 frames = 0; frames < 400 && !Loaded(missing); ++frames) Frame(level);
  QT_ASSERT_TRUE(Loaded(missing));
  QT_EXPECT_EQ(missing->flags & (kLoaderSm2Failed | kLoaderRm2Failed), kLoaderSm2Failed | kLoaderRm2Failed);
  QT_EXPECT_TRUE(ChunkLoaderFailed(missing));
  ChunkData* chunk = HolderChunk(&missing->sm2->chunk_holder);
  QT_ASSERT_TRUE(chunk != nullptr);
  QT_EXPECT_EQ(chunk->scenery, 0u);
  UnloadEverything(level.m, 1, &level.chunks->base);
  QT_EXPECT_TRUE(level.m->loaders == nullptr);

  ChunkLoader* a = qt::NewLoader(level.m, streaming_test::kChunkA, 0);
  for (u32 frames = 0; frames < 400 && !Loaded(a); ++frames) Frame(level);
  QT_ASSERT_TRUE(Loaded(a));
  QT_EXPECT_FALSE(ChunkLoaderFailed(a));
}
