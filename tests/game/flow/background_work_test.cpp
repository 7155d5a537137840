// The background work's passes under the frame budget, in fixed-step mode (16 budget checks a
// frame) so the budget is the same on every machine; without a clock no budgeted work runs.
#include "game/core/clock.h"
#include "game/flow/background_work.h"
#include "game/guest_map.h"
#include "game/loading/deletion_queue.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/script/script_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

u32 g_steps;
void CountedScriptDestroyed(void*, u32) { ++g_steps; }

// A resource set whose script deletion ring holds more released scripts than any frame's budget
// deletes: every teardown step finds work (one script destroyed, counted).
GameResourcesPrototype* SetWithScriptsToDelete() {
  constexpr u32 kScripts = 300;
  auto* set = qt::NewRecord<GameResourcesPrototype>();
  auto* ring = qt::NewRecord<DeletionQueue>();
  const u32 table = qt::ClassTable::New(4).Entry(kScriptDestroySlot, &CountedScriptDestroyed).address();
  for (u32 i = 0; i < kScripts; ++i) {
    u8* script = static_cast<u8*>(qt::NewBlock(32));
    *reinterpret_cast<u32*>(script + 24) = table;
    ring->entries[i] = GuestAddress(script);
  }
  ring->count = kScripts;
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
// that no work was done.
QT_TEST(BackgroundWork, NothingToDoIsOnePass) {
  FixedStepFrame();
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 1u);
  QT_EXPECT_TRUE(game_clock::FixedStepBudget() > 0 && game_clock::FixedStepBudget() < 16);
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

// Without the clock controller no budget is left: the budgeted work does nothing.
QT_TEST(BackgroundWork, NoClockNoBudget) {
  FixedStepFrame();
  qr::guest::GameClockController() = 0;
  GameResourcesPrototype* set = SetWithScriptsToDelete();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  QT_EXPECT_EQ(BackgroundWork(1), 0);
  QT_EXPECT_EQ(g_steps, 0u);
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}

// The unbudgeted form is one step of each kind.
QT_TEST(BackgroundWork, UnbudgetedIsOneStep) {
  FixedStepFrame();
  GameResourcesPrototype* set = SetWithScriptsToDelete();
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  QT_EXPECT_EQ(BackgroundWork(0), 1);
  QT_EXPECT_EQ(g_steps, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_stream_update"), 0u);
  qr::guest::GameResourcesObjectPointer() = 0;
  game_clock::FixedStepFlag() = 0;
}
