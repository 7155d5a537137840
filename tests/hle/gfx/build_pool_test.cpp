// The build pool: worker counts, lean batches, waits that flush and help, targeted wake-ups,
// the background limit around hand-overs, the poster's rounding on the worker, and the blocks.
#include "hle/gfx/build_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/env.h"
#include "engine/platform/host.h"
#include "hle/gfx/frame_front.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/gate.h"

namespace {

using qr::fixtures::Gate;
using qr::gfx::BuildJob;
using qr::gfx::BuildPool;
using qr::gfx::DeferredBuild;

BuildPool::Options Workers(int n, bool lean = true) {
  BuildPool::Options o;
  o.workers = n;
  o.lean = lean;
  return o;
}

TEST(GfxBuildPool, WorkerCounts) {
  struct Case {
    const char* label;
    unsigned hardware;
    const char* env;  // QR_GFX_BUILD_THREADS, null: unset
    int workers;
  } cases[] = {
      {"8 threads", 8, nullptr, 4}, {"4 threads", 4, nullptr, 1}, {"2 threads", 2, nullptr, 0},
      {"5 threads", 5, nullptr, 2}, {"16 threads", 16, nullptr, 4}, {"set to 12", 2, "12", 8},
      {"set to -3", 8, "-3", 0},    {"set to 3", 8, "3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::EnvScope env("QR_GFX_BUILD_THREADS", c.env);
    EXPECT_EQ(BuildPool::ReadOptions(c.hardware).workers, c.workers);
  }
  qr::fixtures::EnvScope lean("QR_GFX_POOL_LEAN", "0");
  qr::fixtures::EnvScope limit("QR_GFX_BACKGROUND_WORKERS", "20");
  const BuildPool::Options o = BuildPool::ReadOptions(8);
  EXPECT_FALSE(o.lean);
  EXPECT_TRUE(o.targeted);
  EXPECT_EQ(o.background_limit, 8);
}

TEST(GfxBuildPool, LeanBatchHandsOverAtTheEighthJob) {
  BuildPool pool(Workers(2));
  DeferredBuild builds[8];
  std::atomic<int> ran{0};
  for (int i = 0; i < 7; ++i) pool.Post(builds[i], BuildJob::Of([&] { ran.fetch_add(1); }));
  EXPECT_EQ(pool.batched(), 7u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ran.load(), 0);  // nothing handed over yet
  pool.Post(builds[7], BuildJob::Of([&] { ran.fetch_add(1); }));
  EXPECT_EQ(pool.batched(), 0u);
  pool.Drain();
  EXPECT_EQ(ran.load(), 8);
  for (const DeferredBuild& b : builds) EXPECT_EQ(b.done.load(), 1);
}

TEST(GfxBuildPool, WaitOnAJobStillInTheBatchFlushesIt) {
  for (bool help : {true, false}) {
    SCOPED_TRACE(help);
    BuildPool::Options o = Workers(2);
    if (!help) o.no_help = [] { return true; };
    BuildPool pool(std::move(o));
    DeferredBuild build;
    pool.Post(build, BuildJob::Of([&] { build.vertices.push_back(orve_draw_vertex{1, 2, 0, 0, 0, 0, 0}); }));
    if (!help) pool.Flush();  // a thread that may not help relies on the poster's flush
    pool.Wait(build);
    ASSERT_EQ(build.vertices.size(), 1u);
    EXPECT_EQ(build.vertices[0].y, 2.0f);
  }
}

TEST(GfxBuildPool, WaitOnADoneBuildReturnsAtOnce) {
  BuildPool pool(Workers(1));
  DeferredBuild build;
  build.done = 1;
  pool.Wait(build);  // no job was ever posted: only the done flag ends this
  EXPECT_EQ(pool.ReadCensus(false).waits_slept, 0u);
}

TEST(GfxBuildPool, PerJobHandOverAndCancelledBuilds) {
  BuildPool pool(Workers(2, false));
  DeferredBuild kept, cancelled;
  cancelled.cancelled = 1;
  bool kept_ran = false, cancelled_ran = false;
  pool.Post(kept, BuildJob::Of([&] { kept_ran = true; }));
  EXPECT_EQ(pool.batched(), 0u);
  pool.Post(cancelled, BuildJob::Of([&] { cancelled_ran = true; }));
  pool.Wait(kept);
  pool.Wait(cancelled);
  EXPECT_TRUE(kept_ran);
  EXPECT_FALSE(cancelled_ran);
  EXPECT_EQ(pool.ReadCensus(false).skipped, 1u);
}

TEST(GfxBuildPool, FifthTargetedWaiterGoesUntargeted) {
  BuildPool::Options o = Workers(1);
  o.no_help = [] { return true; };  // the waiters must not run the jobs themselves
  BuildPool pool(std::move(o));
  Gate gate;
  DeferredBuild blocker, builds[5];
  pool.Post(blocker, BuildJob::Of([&] { gate.Wait(); }));
  for (DeferredBuild& b : builds) pool.Post(b, BuildJob::Of([] {}));
  pool.Flush();
  gate.WaitEntered(1);
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&, i] { pool.Wait(builds[i]); });
  while (pool.targets_in_use() < 4) std::this_thread::yield();
  EXPECT_EQ(pool.untargeted_waiters(), 0);
  waiters.emplace_back([&] { pool.Wait(builds[4]); });
  while (pool.untargeted_waiters() < 1) std::this_thread::yield();
  EXPECT_EQ(pool.targets_in_use(), 4);
  gate.Open();
  for (std::thread& t : waiters) t.join();
  // With an untargeted waiter every finished job signals; all five waiters were woken.
  EXPECT_GE(pool.ReadCensus(false).signalled, 5u);
  EXPECT_EQ(pool.untargeted_waiters(), 0);
  EXPECT_EQ(pool.targets_in_use(), 0);
}

TEST(GfxBuildPool, BackgroundJobsLeaveAWorkerFreeRightAfterAHandOver) {
  BuildPool pool(Workers(2));
  Gate gate;
  for (int i = 0; i < 2; ++i) pool.PostBackground(BuildJob::Of([&] { gate.Wait(); }));
  const int64_t now = static_cast<int64_t>(orvo::host::MonotonicNowNs());
  pool.SetLastHandOverForTesting(now + 60'000'000'000);  // a hand-over "just now", for a minute
  pool.FlushBackground();
  gate.WaitEntered(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gate.entered(), 1);
  EXPECT_EQ(pool.background_running(), 1);
  pool.SetLastHandOverForTesting(now - 100'000'000);  // 100 ms ago: both workers may take one
  gate.WaitEntered(2);
  EXPECT_EQ(pool.background_running(), 2);
  gate.Open();
}

TEST(GfxBuildPool, BackgroundJobsRunOnThePosterWithoutWorkers) {
  BuildPool pool(Workers(0));
  std::thread::id ran_on;
  pool.PostBackground(BuildJob::Of([&] { ran_on = std::this_thread::get_id(); }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  pool.Drain();  // returns at once
}

TEST(GfxBuildPool, JobRunsUnderThePostersRoundingOnItsWorker) {
  BuildPool::Options o = Workers(2);
  o.no_help = [] { return true; };  // so that a worker, not this thread, runs the job
  BuildPool pool(std::move(o));
  const int saved = fegetround();
  struct Case {
    int mode;
    float numerator;
    float expected;  // numerator / 3 in that rounding (to nearest gives +-0.333333343267)
  } cases[] = {{FE_TOWARDZERO, 1.0f, 0.333333313465f}, {FE_UPWARD, -1.0f, -0.333333313465f}};
  for (const Case& c : cases) {
    DeferredBuild build;
    volatile float one = c.numerator, three = 3.0f;
    int worker_mode = -1;
    float third = 0;
    std::thread::id ran_on;
    fesetround(c.mode);
    pool.Post(build, BuildJob::Of([&] {
      worker_mode = fegetround();
      third = one / three;
      ran_on = std::this_thread::get_id();
    }));
    fesetround(saved);
    pool.Flush();
    pool.Drain();
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_EQ(worker_mode, c.mode);
    EXPECT_EQ(third, c.expected);
  }
  EXPECT_EQ(fegetround(), saved);
}

TEST(GfxBuildPool, JobBlocksAreReusedAndLargeCallablesUseTheHeap) {
  struct Big {
    char bytes[BuildJob::kBlockBytes + 8] = {};
  };
  std::shared_ptr<int> owned = std::make_shared<int>(5);
  {
    BuildJob small = BuildJob::Of([owned] { *owned += 1; });
    BuildJob moved = std::move(small);
    EXPECT_FALSE(small);
    moved.Run();
    EXPECT_EQ(*owned, 6);
    EXPECT_EQ(owned.use_count(), 2);
  }
  EXPECT_EQ(owned.use_count(), 1);  // the callable was destroyed with the job
  // A released block comes back once the cache of earlier blocks is used up.
  void* a = BuildJob::AcquireBlock();
  BuildJob::ReleaseBlock(a);
  std::vector<void*> taken;
  bool back = false;
  for (int i = 0; i < 4096 && !back; ++i) {
    taken.push_back(BuildJob::AcquireBlock());
    back = taken.back() == a;
  }
  EXPECT_TRUE(back);
  for (void* b : taken) BuildJob::ReleaseBlock(b);
  Big big;
  big.bytes[BuildJob::kBlockBytes] = 7;
  int seen = 0;
  BuildJob heap = BuildJob::Of([big, &seen] { seen = big.bytes[BuildJob::kBlockBytes]; });
  heap.Run();
  EXPECT_EQ(seen, 7);
}

TEST(GfxBuildPool, CensusPerPresentResetsItsCounters) {
  BuildPool pool(Workers(1));
  DeferredBuild builds[4];
  for (DeferredBuild& b : builds) pool.Post(b, BuildJob::Of([] {}));
  pool.Drain();
  EXPECT_EQ(pool.CensusLine(0), "");
  const std::string line = pool.CensusLine(2);
  EXPECT_EQ(line.rfind("[qr.gfx.lusk] build pool per present: jobs posted 2.0 (", 0), 0u) << line;
  EXPECT_NE(line.find("background jobs (ahead of their use) posted 0.00, run 0.00 (0.00 ms)\n"),
            std::string::npos);
  EXPECT_NE(pool.CensusLine(1).find("jobs posted 0.0 ("), std::string::npos);
}

// The run's end stops the process pool's builders only once their jobs are done: a job still
// reading the model store when the process exits reads it freed (a heap corrupted at exit). After
// it, a build posted is run by its waiter.
TEST(GfxBuildPool, TheRunsEndWaitsForTheBuildsInFlightThenStopsTheWorkers) {
  qr::fixtures::EnvScope threads("QR_GFX_BUILD_THREADS", "2");
  qr::gfx::testing::EndPool();
  BuildPool& pool = qr::gfx::Builds();
  ASSERT_EQ(pool.workers(), 2);
  Gate gate;
  std::atomic<bool> finished{false};
  DeferredBuild build;
  pool.Post(build, BuildJob::Of([&] {
    gate.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  }));
  pool.Flush();
  gate.WaitEntered(1);  // the job runs on a worker
  gate.Open();
  qr::gfx::StopRendering();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(pool.workers(), 0);
  DeferredBuild later;
  bool later_ran = false;
  pool.Post(later, BuildJob::Of([&] { later_ran = true; }));
  pool.Wait(later);
  EXPECT_TRUE(later_ran);
  qr::gfx::testing::EndPool();
}

}  // namespace
