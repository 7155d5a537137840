// The build pool: zero to eight workers "qr-build-%d" that fill deferred builds (Draws whose
// vertices a job produces later) and run background jobs ahead of their use. The game thread
// reserves a deferred build in a row, posts its job and goes on; readers wait for the build's
// done flag. Jobs are handed over one by one or in lean batches of 8, and each runs under the
// floating-point environment (rounding mode included) of the thread that posted it.
//
// Threads: posting, the batches and the block cache belong to the posting (game) thread; workers
// and helping waiters run jobs; the render thread only waits. The pool mutex guards the queues
// and is never held while a job runs. A build's done flag is stored with release order after
// the job's writes: a reader that sees it set sees the outputs.
#pragma once

#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/draw_buckets.h"

namespace qr::gfx {

// One mesh a build produced: drawn with the build's primary state and these parameters.
struct MeshRecord {
  uint32_t mesh = 0;
  orve_draw_mesh_params params{};
};

// One reserved Draw's build, reused from frame to frame.
struct DeferredBuild {
  orve_draw_state state{};                 // the reserved Draw's state
  std::vector<orve_draw_vertex> vertices;  // the job's output
  std::vector<uint32_t> runs;              // vertex counts of the produced runs
  orve_draw_state alt_state{};             // a second state the job may fill
  std::vector<uint8_t> run_alt;            // per run: nonzero draws it with alt_state
  std::vector<MeshRecord> meshes;          // taken in order by the runs of 0 vertices
  std::vector<uint8_t> input;              // the job's inputs, sized by the poster
  uint8_t particle = 0;
  std::atomic<uint8_t> done{0};
  std::atomic<uint8_t> cancelled{0};       // a cancelled build's job is skipped
};

// A frame's deferred builds: records are kept (and reused) past `used`.
struct DeferredBuilds {
  std::vector<std::unique_ptr<DeferredBuild>> list;
  uint64_t used = 0;
};

// Storage released while a frame was built, destroyed once the frames that may show it are gone.
struct RetiredStorage {
  virtual ~RetiredStorage() = default;
};

// The lists a frame reset trims, one entry per deferred-build record.
std::vector<TrimmedLists> TrimListsOf(DeferredBuilds& builds);

// A type-erased job in a 1536-byte block from the block pool (or the heap when the callable does
// not fit). Move-only; destroying a non-empty job destroys the callable and gives the block back.
class BuildJob {
 public:
  static constexpr size_t kBlockBytes = 1536;

  BuildJob() = default;
  template <class F>
  static BuildJob Of(F&& f);
  BuildJob(BuildJob&& other) noexcept { *this = std::move(other); }
  BuildJob& operator=(BuildJob&& other) noexcept;
  ~BuildJob() { Reset(); }
  BuildJob(const BuildJob&) = delete;
  BuildJob& operator=(const BuildJob&) = delete;

  explicit operator bool() const { return block_ != nullptr; }
  void Run() { run_(block_); }
  void Reset();

  // A block from the posting thread's cache, else the whole shared list, else a new block.
  // Posting thread only.
  static void* AcquireBlock();
  // Gives a block back to the shared list. Any thread.
  static void ReleaseBlock(void* block);

 private:
  void* block_ = nullptr;
  void (*run_)(void*) = nullptr;
  void (*destroy_)(void*) = nullptr;
  bool pooled_ = false;
};

template <class F>
BuildJob BuildJob::Of(F&& f) {
  using T = std::decay_t<F>;
  static_assert(alignof(T) <= alignof(std::max_align_t), "a job's callable is over-aligned");
  BuildJob job;
  job.pooled_ = sizeof(T) <= kBlockBytes;
  job.block_ = job.pooled_ ? AcquireBlock() : ::operator new(sizeof(T));
  new (job.block_) T(std::forward<F>(f));
  job.run_ = [](void* b) { (*static_cast<T*>(b))(); };
  job.destroy_ = [](void* b) { static_cast<T*>(b)->~T(); };
  return job;
}

class BuildPool {
 public:
  struct Options {
    int workers = 0;           // 0..8
    bool lean = true;          // hand jobs over in batches of 8
    bool targeted = true;      // wake waiters only for the builds they wait for
    int background_limit = 0;  // 0: automatic
    // True on a thread that must not run jobs while it waits (the render thread); null: none.
    std::function<bool()> no_help;
  };
  // The per-present census counters (read and reset by CensusLine).
  struct Census {
    uint64_t posted = 0, run_by_waiter = 0, skipped = 0, signalled = 0, waits_slept = 0;
    uint64_t woken_not_done = 0, background_posted = 0, background_run = 0;
    uint64_t background_ns = 0;
  };

  // The worker count: `threads` (QR_GFX_BUILD_THREADS) clamped to 0..8 when set; else 0 below 3
  // hardware threads, else hardware threads - 3 clamped to 1..4.
  static int WorkerCount(unsigned hardware_threads, const int64_t* threads);
  // The options from QR_GFX_BUILD_THREADS, QR_GFX_POOL_LEAN, QR_GFX_POOL_TARGETED and
  // QR_GFX_BACKGROUND_WORKERS.
  static Options ReadOptions(unsigned hardware_threads);

  // Starts the workers and prints the geometry-builds line (nothing for 0 workers).
  explicit BuildPool(Options options);
  // Flushes, stops and joins the workers; jobs still queued are destroyed without running.
  ~BuildPool();
  BuildPool(const BuildPool&) = delete;
  BuildPool& operator=(const BuildPool&) = delete;

  int workers() const { return static_cast<int>(threads_.size()); }
  bool lean() const { return lean_.load(std::memory_order_relaxed); }

  // Posts the job that fills `build` (game thread). Lean: batched until 8 wait.
  void Post(DeferredBuild& build, BuildJob&& job);
  // Posts a background job; without workers it runs at once on the caller.
  void PostBackground(BuildJob&& job);
  // Moves the batches into the queues and wakes workers.
  void Flush();
  void FlushBackground();
  // Returns once `build` is done; a caller other than the no-help thread runs queued jobs
  // meanwhile. A build already done returns without taking the pool mutex.
  void Wait(const DeferredBuild& build);
  // Returns once every handed-over build job has finished.
  void Drain();
  // Drains, then stops and joins the workers: no job runs after it returns, and later posts are
  // run by their waiters. The run's end calls it before the stores the jobs read are destroyed.
  void StopWorkers();

  // "[qr.gfx.lusk] build pool per present: ..." over `presents` (empty for 0 or less); resets.
  std::string CensusLine(double presents);
  Census ReadCensus(bool reset);
  double run_ms() const { return run_ns_.load() / 1e6; }
  double wait_ms() const { return wait_ns_.load() / 1e6; }

  // Tests: the jobs still in the lean batch, the waiters that found no target slot, the target
  // slots in use, and the last hand-over's time (which rules the background limit).
  size_t batched() const { return batch_.size(); }
  int untargeted_waiters() const { return untargeted_.load(); }
  int targets_in_use() const;
  int background_running() const;
  void SetLastHandOverForTesting(int64_t ns);

 private:
  struct Job {
    BuildJob job;
    fenv_t env;
    DeferredBuild* owner = nullptr;
  };
  static constexpr int kTargets = 4;

  void Worker(int index);
  // Flushes, stops and joins the workers; jobs still queued stay unrun.
  void JoinWorkers();
  bool WaitForWork(std::unique_lock<std::mutex>& lock);
  void RunBuilds(std::unique_lock<std::mutex>& lock, fenv_t* current);
  void RunBackground(std::unique_lock<std::mutex>& lock);
  int BackgroundLimit() const;
  // Runs one build job as a worker does (skipped when cancelled), marks it done and signals.
  void RunBuild(Job& job, fenv_t* current);
  void Signal(const DeferredBuild* owner);
  // Runs the front job of the queue on a waiting caller; the lock is released meanwhile.
  void HelpOne(std::unique_lock<std::mutex>& lock);
  Job MakeJob(DeferredBuild* owner, BuildJob&& job);
  void NoteHandOver();

  std::vector<std::thread> threads_;
  mutable std::mutex mutex_;
  std::condition_variable job_cv_, done_cv_;
  std::deque<Job> queue_, background_;
  std::vector<Job> batch_, background_batch_;  // the posting thread's, filled without the mutex
  bool stop_ = false;
  std::atomic<bool> lean_{true};
  bool targeted_ = true;
  int background_limit_ = 0;
  int idle_ = 0, background_running_ = 0;
  std::atomic<int64_t> last_handover_ns_{0};
  std::atomic<int> in_flight_{0}, waiters_{0}, untargeted_{0};
  std::atomic<const DeferredBuild*> targets_[kTargets] = {};
  std::function<bool()> no_help_;
  std::atomic<uint64_t> posted_{0}, run_by_waiter_{0}, skipped_{0}, signalled_{0};
  std::atomic<uint64_t> waits_slept_{0}, woken_not_done_{0}, background_posted_{0};
  std::atomic<uint64_t> background_run_{0}, background_ns_{0}, run_ns_{0}, wait_ns_{0};
};

// A new Draw at the end of `row` of `rows` (never merged) pointing at the next record of
// `builds` (a new one when all are in use), reset for the job that fills it: the state copied,
// the outputs and flags cleared, the input bytes and alternative state kept.
DeferredBuild& ReserveDeferredIn(Buckets& rows, DeferredBuilds& builds, uint32_t row,
                                 const orve_draw_state& state);

// The process's pool, made with ReadOptions on first use (its workers then start). Waiters on the
// render thread do not help.
BuildPool& Builds();
// Starts the pool when needed; true when it has a worker (else callers build inline).
bool DeferringBuilds();
// A new Draw in `row` (never merged) whose vertices `PostBuildJob` fills; its build record, taken
// from the live frame's list, is reset but keeps its input bytes and alternative state.
DeferredBuild& ReserveDeferred(uint32_t row, const orve_draw_state& state);
// Adds released storage to the frame being built (null is ignored).
void RetireStorage(std::unique_ptr<RetiredStorage> storage);
void PostBuildJob(DeferredBuild& build, BuildJob&& job);
// PostBuildJob with the callable copied into a pooled block.
template <class F>
void PostBuild(DeferredBuild& build, F&& f) {
  PostBuildJob(build, BuildJob::Of(std::forward<F>(f)));
}
void PostBackgroundJob(BuildJob&& job);
// Returns once every posted build job has finished (at once without workers).
void DrainBuilds();
// Stops the process pool's workers once their jobs are done (nothing when no pool was made).
void StopBuilds();
std::string PoolCensusLine(double presents);

namespace testing {
// Benchmarks and tests: 0 makes DeferringBuilds() false (the pool keeps its workers), any other
// value puts the answer back to the pool's.
void SetDeferring(int mode);
// Tests: drains the process's pool and ends it (its workers joined); the next Builds() makes it
// again from the environment of that moment. Nothing may hold the old pool meanwhile.
void EndPool();
}  // namespace testing

}  // namespace qr::gfx
