// The background work's passes under the frame budget, in fixed-step mode (16 budget checks a
// frame) so the budget is the same on every machine; without a clock no budgeted work runs.
#include "game/core/clock.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/flow/background_work.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/deletion_queue.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/script/script_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 g_steps;
void CountedScriptDestroyed(void*, u32) { ++g_steps; }

// A resource set whose script deletion ring holds more released scripts than any frame's budget
// deletes: every teardown step finds work (one script destroyed, counted).
GameResourcesPrototype* SetWithScriptsToDelete(u32 scripts = 300) {
  auto* set = qt::NewRecord<GameResourcesPrototype>();
  auto* ring = qt::NewRecord<DeletionQueue>();
  const u32 table = qt::ClassTable::New(4).Entry(kScriptDestroySlot, &CountedScriptDestroyed).address();
  for (u32 i = 0; i < scripts; ++i) {
    u8* script = static_cast<u8*>(qt::NewBlock(32));
    *reinterpret_cast<u32*>(script + 24) = table;
    ring->entries[i] = GuestAddress(script);
  }
  ring->count = scripts;
  set->rings[kScriptResources] = ring;
  return set;
}

void FixedStepFrame() {
  game_clock::FixedStepFlag() = 1;
  game_clock::FixedStepBudget() = 16;
  auto* clock = qt::NewRecord<GameClockController>();
  clock->ticks_per_second = 576000;
  clock->field_rate = 60;
  qr::guest::GameClockController() = GuestAddress(clock);
  qr::guest::ChunkLoadingManager() = 0;
  qr::guest::GameResourcesObjectPointer() = 0;
  qr::guest::StreamService() = GuestAddress(qt::NewRecord<GameStreamService>());
  g_steps = 0;
  qt::ClearCalls();
}

}  // namespace

// With nothing to load, delete or tear down, one pass runs (one stream update) and the answer is
// that no work was done; an idle chunk loading manager asks for no more.
QT_TEST(BackgroundWork, NothingToDoIsOnePass) {
  const bool loadings[] = {false, true};
  for (const bool loading : loadings) {
    FixedStepFrame();
    if (loading) qr::guest::ChunkLoadingManager() = GuestAddress(qt::NewRecord<ChunkLoadingManager>());
    QT_EXPECT_EQ(BackgroundWork(1), 0);
    QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 1u);
    // One check for the deletion, one for the compaction, and one for the loading when it is there.
    QT_EXPECT_EQ(game_clock::FixedStepBudget(), loading ? 13 : 14);
    qr::guest::ChunkLoadingManager() = 0;
  }
  game_clock::FixedStepFlag() = 0;
}

// Work that ends inside the first pass: the first pass runs the teardown until it answers 0, a
// second pass finds nothing and ends the passes with the answer that no more work waits.
QT_TEST(BackgroundWork, WorkDoneInTheFirstPass) {
  FixedStepFrame();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(SetWithScriptsToDelete(3));
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(g_steps, 3u);
  QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 2u);
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}

// Work that never ends stops when the frame's 16 budget checks are spent, having done some.
QT_TEST(BackgroundWork, EndlessWorkStopsAtTheBudget) {
  FixedStepFrame();
  GameResourcesPrototype* set = SetWithScriptsToDelete();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  QT_EXPECT_EQ(BackgroundWork(1), 1);
  QT_EXPECT_TRUE(g_steps > 0 && g_steps <= 16);
  QT_EXPECT_EQ(game_clock::FixedStepBudget(), 0);
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}

// Without the clock controller no budget is left: the budgeted work does nothing, and a chunk
// loading manager never asked says no more reading waits.
QT_TEST(BackgroundWork, NoClockNoBudget) {
  FixedStepFrame();
  qr::guest::GameClockController() = 0;
  GameResourcesPrototype* set = SetWithScriptsToDelete();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(g_steps, 0u);
  qr::guest::ChunkLoadingManager() = GuestAddress(qt::NewRecord<ChunkLoadingManager>());
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 2u);
  qr::guest::ChunkLoadingManager() = 0;
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}

// The unbudgeted form is one step of each kind; with no resource set and nothing else to do it
// answers that no work was done.
QT_TEST(BackgroundWork, UnbudgetedIsOneStep) {
  FixedStepFrame();
  QT_EXPECT_EQ(BackgroundWork(0), 0);
  FixedStepFrame();
  GameResourcesPrototype* set = SetWithScriptsToDelete();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  QT_EXPECT_EQ(BackgroundWork(0), 1);
  QT_EXPECT_EQ(g_steps, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 0u);
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}

// Nodes queued for deletion are freed by both forms: the budgeted one frees them all while its
// budget lasts, the unbudgeted one frees one and answers that it worked.
QT_TEST(BackgroundWork, QueuedNodesAreFreed) {
  FixedStepFrame();
  qt::RecordingNode* first = qt::NewRecordingNode(4, 1);
  qt::RecordingNode* second = qt::NewRecordingNode(4, 2);
  QueueNodeForDeletion(&first->base);
  QueueNodeForDeletion(&second->base);
  QT_EXPECT_EQ(BackgroundWork(0), 1);
  QT_ASSERT_TRUE(NodeDeletionQueue() != nullptr);
  QT_EXPECT_EQ(NodeDeletionQueue()->next, nullptr);
  // The last node freed in the first pass, nothing in the second: no more work waits.
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(NodeDeletionQueue(), nullptr);
  game_clock::FixedStepFlag() = 0;
}

// Both forms end with the disk pool's releases (at most 16 a call) and the heap's deferred frees
// (the ring's next slot).
QT_TEST(BackgroundWork, BothFormsEndWithTheReleases) {
  const u32 forms[] = {0, 1};
  for (const u32 budgeted : forms) {
    FixedStepFrame();
    auto* heap = reinterpret_cast<HeapManager*>(qr::guest::HeapManagerRecord());
    auto* disk = reinterpret_cast<DiskManager*>(qr::guest::DiskManagerRecord());
    heap->deferred_slot = 1;
    disk->request_count = 20;
    BackgroundWork(budgeted);
    QT_EXPECT_EQ(heap->deferred_slot, 2u);
    QT_EXPECT_EQ(disk->request_count, 4);
    disk->request_count = 0;
  }
  game_clock::FixedStepFlag() = 0;
}
