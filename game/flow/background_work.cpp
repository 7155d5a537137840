/*
 * Spends the spare time of a frame on chunk loading, deferred deletion, resource teardown and disk
 * pool compaction. BackgroundWork repeats OnePass until a pass finds nothing to do or the time
 * runs out, then compacts if time remains. RunBudgeted makes the first pass thorough and later
 * ones single steps. Without a budget, one step of deletion, teardown and compaction runs whatever
 * the clock says. Both ways end with the deferred frees.
 */
#include "game/flow/background_work.h"

#include <stddef.h>

#include "game/core/clock.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/resource_set.h"
#include "game/loading/stream_file.h"
#include "game/platform/ports.h"

namespace {

// Seconds of the frame that must be left before a kind of work runs (the first pass's margins;
// later passes take one step each under kRepeatBudget).
constexpr f32 kRepeatBudget = 0.001f;
// A kind of work stops once less than its margin is left, so the larger margins give up first:
// loading needs about 1.7 ms, compaction only about 0.7 ms.
constexpr f32 kChunkLoadingBudget = 0.0016954f;
constexpr f32 kDeletionBudget = 0.0013563f;
constexpr f32 kTeardownBudget = 0.0010173f;
constexpr f32 kCompactionBudget = 0.0006782f;

bool TimeLeft(f32 seconds) {
  const auto* clock = GuestPointer<GameClockController>(qr::guest::GameClockController());
  // Without a clock there is never time left, so budgeted steps do not run.
  return clock != nullptr && GameTimeHasTimeLeft(clock, seconds) != 0;
}

DiskManager* Disk() { return reinterpret_cast<DiskManager*>(qr::guest::DiskManagerRecord()); }
HeapManager* Heap() { return reinterpret_cast<HeapManager*>(qr::guest::HeapManagerRecord()); }

s32 TeardownStep() {
  const u32 set = qr::guest::GameResourcesObjectPointer();
  if (set == 0) return 0;
  return ResourcesStep(GuestPointer<GameResourcesPrototype>(set));
}

// In the first pass `step` runs while `budget` is left and until it answers 0; later passes run it
// once under the repeat budget. Work was done when a run answered non-zero.
template <typename Step>
bool RunBudgeted(u32 pass, f32 budget, Step step) {
  if (pass != 0) return TimeLeft(kRepeatBudget) && step() != 0;
  bool worked = false;
  while (TimeLeft(budget)) {
    if (step() == 0) break;
    worked = true;
  }
  return worked;
}

bool ChunkLoading(u32 pass) {
  auto* manager = GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager());
  if (manager == nullptr) return false;
  u8 more = 0;
  const bool worked = RunBudgeted(pass, pass == 0 ? kChunkLoadingBudget : kRepeatBudget,
                                  [&] { return UpdateChunkLoading(manager, 0, &more); });
  // Work reported as still open counts too, even if no step answered non-zero.
  return worked || more != 0;
}

bool OnePass(u32 pass) {
  if (const u32 service = qr::guest::StreamService()) {
    UpdateStreamSystem(GuestPointer<GameStreamService>(service));
  }
  bool worked = ChunkLoading(pass);
  // The call stands left of the || on purpose: the other way round, earlier work would
  // short-circuit it and deletion would be skipped.
  worked = RunBudgeted(pass, kDeletionBudget, [] { return FreeOneAgain(); }) || worked;
  if (qr::guest::GameResourcesObjectPointer() != 0)
    worked = RunBudgeted(pass, kTeardownBudget, TeardownStep) || worked;
  return worked;
}

void DeferredFrees() {
  DiskProcessReleases(Disk());
  CollectDeferredFrees(Heap());
}

}  // namespace

s32 BackgroundWork(u32 budgeted) {
  if (budgeted == 0) {
    bool worked = FreeOneAgain() != 0;
    worked = TeardownStep() != 0 || worked;
    worked = DiskCompactStep(Disk(), 0) != 0 || worked;
    DeferredFrees();
    return worked ? 1 : 0;
  }
  bool result = false;
  for (u32 pass = 0;; ++pass) {
    if (!OnePass(pass)) {
      result = false;
      break;
    }
    if (!TimeLeft(kRepeatBudget)) {
      result = true;
      break;
    }
  }
  // Compaction waits until the passes are over and changes the answer to 1 only if its first step
  // did something.
  if (TimeLeft(kCompactionBudget) && DiskCompactStep(Disk(), 0) != 0) {
    while (TimeLeft(kCompactionBudget) && DiskCompactStep(Disk(), 0) != 0) {
    }
    result = true;
  }
  DeferredFrees();
  return result ? 1 : 0;
}

QR_RETAIL_PORT(0x0017DDC8, BackgroundWork);

