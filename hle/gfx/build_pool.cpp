// The build pool's queues, workers, waits and census, and the job block pool.
#include "hle/gfx/build_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "engine/platform/platform.h"
#include "hle/diag/prof.h"
#include "hle/gfx/gfx.h"

namespace qr::gfx {
namespace {

// The shared free list of job blocks: each free block's first word links to the next.
std::atomic<void*> g_shared_blocks{nullptr};
// The posting thread's own cache, refilled from the shared list in one exchange.
thread_local void* t_cached_blocks = nullptr;

void*& Next(void* block) { return *static_cast<void**>(block); }

int64_t Now() { return static_cast<int64_t>(orvo::host::MonotonicNowNs()); }

// Compares raw bytes, since fenv_t has no equality operator. Bytes that differ without mattering,
// such as a sticky exception flag where the platform keeps it in fenv_t, cost one extra fesetenv
// and nothing more.
bool SameEnv(const fenv_t& a, const fenv_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint16_t Section(const char* name) { return qr::prof::Register(name); }

}  // namespace

BuildJob& BuildJob::operator=(BuildJob&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  // Leaves the source with a null block, so its destructor's Reset does nothing and the callable
  // is destroyed once.
  block_ = std::exchange(other.block_, nullptr);
  run_ = std::exchange(other.run_, nullptr);
  destroy_ = std::exchange(other.destroy_, nullptr);
  pooled_ = std::exchange(other.pooled_, false);
  return *this;
}

void BuildJob::Reset() {
  if (block_ == nullptr) return;
  // The callable must be destroyed before the block is given back: ReleaseBlock writes its link
  // into the first word, over the callable's own bytes.
  destroy_(block_);
  if (pooled_) {
    ReleaseBlock(block_);
  } else {
    ::operator delete(block_);
  }
  block_ = nullptr;
}

void* BuildJob::AcquireBlock() {
  if (t_cached_blocks == nullptr) {
    // Taking the whole list at once avoids popping single nodes, where the head's link could
    // change between reading it and a compare-exchange (the ABA problem). The acquire pairs with
    // the release in ReleaseBlock, so links written by freeing threads are visible here.
    t_cached_blocks = g_shared_blocks.exchange(nullptr, std::memory_order_acquire);
  }
  if (t_cached_blocks == nullptr) return ::operator new(kBlockBytes);
  void* block = t_cached_blocks;
  t_cached_blocks = Next(block);
  return block;
}

void BuildJob::ReleaseBlock(void* block) {
  void* head = g_shared_blocks.load(std::memory_order_relaxed);
  do {
    // A failed exchange reloads head, so the link is written again on each try; it must be in
    // place before the block becomes reachable.
    Next(block) = head;
  } while (!g_shared_blocks.compare_exchange_weak(head, block, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

int BuildPool::WorkerCount(unsigned hardware_threads, const int64_t* threads) {
  // The pointer separates unset from zero: null falls through to the hardware rule, while a set 0
  // asks for no workers.
  if (threads != nullptr) return static_cast<int>(std::clamp<int64_t>(*threads, 0, 8));
  if (hardware_threads < 3) return 0;
  // 3 hardware threads give 0, raised to 1; 6 give 3; 8 give 5, lowered to 4.
  return std::clamp(static_cast<int>(hardware_threads) - 3, 1, 4);
}

BuildPool::Options BuildPool::ReadOptions(unsigned hardware_threads) {
  Options o;
  int64_t threads = 0;
  const bool set = orvo::env::IsSet("QR_GFX_BUILD_THREADS");
  if (set) threads = orvo::env::Integer("QR_GFX_BUILD_THREADS", 0);
  o.workers = WorkerCount(hardware_threads, set ? &threads : nullptr);
  if (orvo::env::IsSet("QR_GFX_POOL_LEAN")) o.lean = orvo::env::FirstChar("QR_GFX_POOL_LEAN") != '0';
  if (orvo::env::IsSet("QR_GFX_POOL_TARGETED")) {
    o.targeted = orvo::env::FirstChar("QR_GFX_POOL_TARGETED") != '0';
  }
  if (orvo::env::IsSet("QR_GFX_BACKGROUND_WORKERS")) {
    o.background_limit = static_cast<int>(
        std::clamp<int64_t>(orvo::env::Integer("QR_GFX_BACKGROUND_WORKERS", 0), 0, 8));
  }
  return o;
}

BuildPool::BuildPool(Options options)
    : lean_(options.lean),
      targeted_(options.targeted),
      background_limit_(options.background_limit),
      no_help_(std::move(options.no_help)) {
  batch_.reserve(8);
  const int n = std::clamp(options.workers, 0, 8);
  if (n == 0) return;
  // Started in the body, once the other members are initialised: a worker uses the mutex, queues
  // and condition variables at once, and those are declared after threads_.
  for (int i = 0; i < n; ++i) threads_.emplace_back([this, i] { Worker(i); });
  orvo::notice::Printf("[qr.gfx] geometry builds: %d worker thread%s (%s hand-over)\n", n,
                       n == 1 ? "" : "s", options.lean ? "lean" : "per-job");
}

BuildPool::~BuildPool() { JoinWorkers(); }

void BuildPool::JoinWorkers() {
  // Touches the unlocked batches, so it belongs on the posting thread. A second call finds no
  // threads to join, which lets the destructor follow StopWorkers.
  Flush();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that a worker cannot test stop_, miss the change and then sleep
    // through the notify.
    stop_ = true;
  }
  job_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void BuildPool::StopWorkers() {
  // Covers build jobs. Background jobs not started when stop_ is set stay unrun; one already
  // running finishes before its thread is joined.
  Drain();
  JoinWorkers();
}

BuildPool::Job BuildPool::MakeJob(DeferredBuild* owner, BuildJob&& job) {
  Job j;
  j.job = std::move(job);
  // Taken on the posting thread, so the job rounds the same way whichever thread runs it.
  fegetenv(&j.env);
  j.owner = owner;
  return j;
}

void BuildPool::NoteHandOver() { last_handover_ns_.store(Now(), std::memory_order_relaxed); }

void BuildPool::Post(DeferredBuild& build, BuildJob&& job) {
  static const uint16_t section = Section("PostBuild");
  qr::prof::SectionScope mark(section);
  Job j = MakeJob(&build, std::move(job));
  posted_.fetch_add(1, std::memory_order_relaxed);
  if (lean()) {
    // Workers cannot see the job until the eighth post or an earlier Flush moves it to the queue.
    batch_.push_back(std::move(j));
    if (batch_.size() >= 8) Flush();
    return;
  }
  NoteHandOver();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(j));
  }
  job_cv_.notify_one();
}

void BuildPool::PostBackground(BuildJob&& job) {
  background_posted_.fetch_add(1, std::memory_order_relaxed);
  // Without a worker the job would stay queued, since Wait and Drain run build jobs but no
  // background ones.
  if (threads_.empty()) {
    job.Run();
    return;
  }
  background_batch_.push_back(MakeJob(nullptr, std::move(job)));
  if (background_batch_.size() >= 16) FlushBackground();
}

void BuildPool::Flush() {
  FlushBackground();
  if (batch_.empty()) return;
  NoteHandOver();
  const size_t moved = batch_.size();
  int idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Job& j : batch_) queue_.push_back(std::move(j));
    batch_.clear();
    // Read under the lock that publishes the jobs. A worker not counted as idle tests the queues
    // again under the mutex before it sleeps, so an idle count of 0 needs no wake-up.
    idle = idle_;
  }
  // Five moved jobs with three idle workers wake all three; one moved job wakes one.
  if (idle >= 2 && moved >= 2) {
    job_cv_.notify_all();
  } else if (idle >= 1) {
    job_cv_.notify_one();
  }
}

// Leaves the hand-over time alone, so posting background work does not itself hold background work
// back.
void BuildPool::FlushBackground() {
  if (background_batch_.empty()) return;
  int idle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Job& j : background_batch_) background_.push_back(std::move(j));
    background_batch_.clear();
    idle = idle_;
  }
  if (idle >= 2) {
    job_cv_.notify_all();
  } else if (idle == 1) {
    job_cv_.notify_one();
  }
}

// How many workers may run background jobs at once. A positive option wins outright. Otherwise,
// within 50 ms of a build hand-over, 4 workers allow 3, while 2 or 1 allow 1; after 50 ms of quiet
// the limit is the full worker count.
int BuildPool::BackgroundLimit() const {
  if (background_limit_ > 0) return background_limit_;
  const int n = workers();
  if (Now() - last_handover_ns_.load(std::memory_order_relaxed) >= 50'000'000) return n;
  return n > 2 ? n - 1 : 1;
}

void BuildPool::Worker(int index) {
  if (!orvo::env::IsSet("QR_NO_QOS")) {
    char name[16];
    std::snprintf(name, sizeof name, "qr-build-%d", index);
    orvo::platform::host::PinCurrentThreadInteractive(name, 3);
  }
  qr::prof::BindThread(index + 2);
  fenv_t current;
  fegetenv(&current);
  std::unique_lock<std::mutex> lock(mutex_);
  // The mutex is held whenever the queues are tested; both run methods release it for the job and
  // take it back. Builds go first, so background work starts when no build is queued.
  while (WaitForWork(lock)) {
    if (!queue_.empty()) {
      RunBuilds(lock, &current);
    } else {
      RunBackground(lock);
    }
  }
}

// Waits until a build job or an allowed background job waits; false once stop is set.
bool BuildPool::WaitForWork(std::unique_lock<std::mutex>& lock) {
  static const uint16_t section = Section("pool idle");
  qr::prof::SectionScope mark(section);
  while (!stop_ && queue_.empty()) {
    // An empty background queue gives limit 0, which the running count is never below, so the
    // worker sleeps.
    const int limit = background_.empty() ? 0 : BackgroundLimit();
    if (background_running_ < limit) break;
    ++idle_;
    if (!background_.empty() && background_limit_ == 0 && background_running_ < workers()) {
      // Held back while builds are handed over: look again when the 50 ms since the last
      // hand-over have passed, even when nothing else wakes this worker.
      const int64_t until = last_handover_ns_.load(std::memory_order_relaxed) + 50'000'000;
      // Waits at least 1 ms, so that a deadline already past does not turn this into a busy loop.
      job_cv_.wait_for(lock, std::chrono::nanoseconds(std::max<int64_t>(until - Now(), 1000000)));
    } else {
      job_cv_.wait(lock);
    }
    --idle_;
  }
  return !stop_;
}

void BuildPool::RunBuilds(std::unique_lock<std::mutex>& lock, fenv_t* current) {
  size_t take = 1;
  if (lean()) {
    const size_t waiting = queue_.size();
    // Takes a share and leaves the rest to other workers: 9 waiting give 4, 6 give 3, 3 give 1.
    // The result must not exceed the size of batch.
    take = waiting >= 8 ? 4 : waiting >= 4 ? waiting / 2 : 1;
  }
  Job batch[4];
  for (size_t i = 0; i < take; ++i) {
    batch[i] = std::move(queue_.front());
    queue_.pop_front();
  }
  // Raised before the mutex is released; otherwise Drain could see an empty queue and nothing in
  // flight while these jobs are still to run.
  in_flight_.fetch_add(static_cast<int>(take));
  lock.unlock();
  {
    static const uint16_t section = Section("build job");
    qr::prof::SectionScope mark(section);
    for (size_t i = 0; i < take; ++i) RunBuild(batch[i], current);
  }
  for (size_t i = 0; i < take; ++i) batch[i].job.Reset();
  lock.lock();
}

// Call without the mutex, which Signal may lock. `current` records the environment the calling
// thread has now, so successive jobs posted under the same one need no further fesetenv.
void BuildPool::RunBuild(Job& job, fenv_t* current) {
  DeferredBuild* owner = job.owner;
  // A cancelled build is still marked done and signalled below, so a thread waiting for it is
  // released.
  if (owner != nullptr && owner->cancelled.load(std::memory_order_acquire) != 0) {
    skipped_.fetch_add(1, std::memory_order_relaxed);
  } else {
    if (!SameEnv(job.env, *current)) {
      fesetenv(&job.env);
      *current = job.env;
    }
    const int64_t t0 = Now();
    job.job.Run();
    run_ns_.fetch_add(static_cast<uint64_t>(Now() - t0), std::memory_order_relaxed);
  }
  // The owner is not dereferenced after this store, because its record may be reused once done is
  // seen; Signal compares just the address.
  if (owner != nullptr) owner->done.store(1, std::memory_order_seq_cst);
  in_flight_.fetch_sub(1);
  Signal(owner);
}

// Decides whether a finished job needs the lock and a wake-up. A lean pool skips both when nobody
// waits, or when no target slot names this build and there is no untargeted waiter. The
// sequentially consistent order matters: the job stores done and then reads the waiters, a waiter
// registers and then reads done, so at least one of them sees the other.
void BuildPool::Signal(const DeferredBuild* owner) {
  if (lean()) {
    if (waiters_.load() == 0) return;
    if (targeted_ && untargeted_.load() == 0) {
      bool named = false;
      for (const auto& t : targets_) named = named || (owner != nullptr && t.load() == owner);
      if (!named) return;
    }
  }
  signalled_.fetch_add(1, std::memory_order_relaxed);
  // A waiter holds the mutex from its last check until it sleeps, so locking here keeps the notify
  // from falling in between.
  std::lock_guard<std::mutex> lock(mutex_);
  done_cv_.notify_all();
}

void BuildPool::RunBackground(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(background_.front());
  background_.pop_front();
  ++background_running_;
  lock.unlock();
  {
    static const uint16_t section = Section("background job (ahead of its use)");
    qr::prof::SectionScope mark(section);
    fenv_t saved;
    fegetenv(&saved);
    const bool switched = !SameEnv(saved, job.env);
    if (switched) fesetenv(&job.env);
    const int64_t t0 = Now();
    job.job.Run();
    background_ns_.fetch_add(static_cast<uint64_t>(Now() - t0), std::memory_order_relaxed);
    // Restores the worker's environment, because the `current` that RunBuild relies on is not told
    // of this switch.
    if (switched) fesetenv(&saved);
    background_run_.fetch_add(1, std::memory_order_relaxed);
  }
  lock.lock();
  --background_running_;
  job.job.Reset();
}

// Needs the lock held and a non-empty queue. The oldest job is taken, which may fill another build
// than the one the caller waits for.
void BuildPool::HelpOne(std::unique_lock<std::mutex>& lock) {
  Job job = std::move(queue_.front());
  queue_.pop_front();
  in_flight_.fetch_add(1);
  run_by_waiter_.fetch_add(1, std::memory_order_relaxed);
  lock.unlock();
  fenv_t saved, current;
  fegetenv(&saved);
  current = saved;
  RunBuild(job, &current);
  if (!SameEnv(saved, current)) fesetenv(&saved);
  job.job.Reset();
  lock.lock();
}

void BuildPool::Wait(const DeferredBuild& build) {
  if (build.done.load(std::memory_order_acquire) != 0) return;
  const int64_t t0 = Now();
  const bool help = !(no_help_ && no_help_());
  // A no-help thread must not flush, as the posting thread fills batch_ without the mutex. A build
  // still batched then has to wait for the posting thread to flush it.
  if (help) Flush();
  std::unique_lock<std::mutex> lock(mutex_);
  waiters_.fetch_add(1);
  bool woke = false;
  while (build.done.load(std::memory_order_seq_cst) == 0) {
    // Claims a slot so that Signal can match this build by address. With targeting off or the
    // slots full, the waiter counts as untargeted, which makes finishing jobs signal whatever
    // their owner.
    int slot = -1;
    for (int i = 0; targeted_ && slot < 0 && i < kTargets; ++i) {
      const DeferredBuild* empty = nullptr;
      if (targets_[i].compare_exchange_strong(empty, &build)) slot = i;
    }
    if (slot < 0) untargeted_.fetch_add(1);
    const auto release = [&] {
      if (slot >= 0) {
        targets_[slot].store(nullptr);
      } else {
        untargeted_.fetch_sub(1);
      }
    };
    // Tested again after registering: a job that finished just before saw no waiter and sent no
    // signal, so sleeping now could last forever.
    if (build.done.load(std::memory_order_seq_cst) != 0) {
      release();
      break;
    }
    if (help && !queue_.empty()) {
      // While helping, this thread is not asleep and needs no signal; the next round registers
      // again.
      release();
      HelpOne(lock);
      continue;
    }
    waits_slept_.fetch_add(1, std::memory_order_relaxed);
    if (woke) woken_not_done_.fetch_add(1, std::memory_order_relaxed);
    done_cv_.wait(lock);
    woke = true;
    release();
  }
  waiters_.fetch_sub(1);
  wait_ns_.fetch_add(static_cast<uint64_t>(Now() - t0), std::memory_order_relaxed);
}

void BuildPool::Drain() {
  if (threads_.empty()) return;
  const bool help = !(no_help_ && no_help_());
  if (help) Flush();
  std::unique_lock<std::mutex> lock(mutex_);
  // Counted as an untargeted waiter, so that every finished job signals.
  waiters_.fetch_add(1);
  untargeted_.fetch_add(1);
  // Jobs taken by a worker have left the queue but still count in in_flight_, so both must be
  // tested.
  while (!queue_.empty() || in_flight_.load() != 0) {
    if (help && !queue_.empty()) {
      HelpOne(lock);
      continue;
    }
    waits_slept_.fetch_add(1, std::memory_order_relaxed);
    done_cv_.wait(lock);
  }
  untargeted_.fetch_sub(1);
  waiters_.fetch_sub(1);
}

BuildPool::Census BuildPool::ReadCensus(bool reset) {
  const auto take = [reset](std::atomic<uint64_t>& c) {
    // The exchange reads and zeroes in one step, so an increment made meanwhile lands in this
    // reading or the next.
    return reset ? c.exchange(0, std::memory_order_relaxed) : c.load(std::memory_order_relaxed);
  };
  Census c;
  c.posted = take(posted_);
  c.run_by_waiter = take(run_by_waiter_);
  c.skipped = take(skipped_);
  c.signalled = take(signalled_);
  c.waits_slept = take(waits_slept_);
  c.woken_not_done = take(woken_not_done_);
  c.background_posted = take(background_posted_);
  c.background_run = take(background_run_);
  c.background_ns = take(background_ns_);
  return c;
}

// 30 jobs over 12 presents print as 2.5, and 6,000,000 ns over 2 presents as 3.00 ms. With 0
// presents or fewer the counters are not reset.
std::string BuildPool::CensusLine(double presents) {
  if (presents <= 0) return {};
  const Census c = ReadCensus(true);
  const double x = presents;
  char line[512];
  std::snprintf(line, sizeof line,
                "[qr.gfx.lusk] build pool per present: jobs posted %.1f (run by a waiting thread "
                "%.1f, skipped: their picture replaced %.1f); jobs that signalled the finished "
                "condition %.1f; waits slept %.1f (woken to a build still not done %.1f); "
                "background jobs (ahead of their use) posted %.2f, run %.2f (%.2f ms)\n",
                c.posted / x, c.run_by_waiter / x, c.skipped / x, c.signalled / x,
                c.waits_slept / x, c.woken_not_done / x, c.background_posted / x,
                c.background_run / x, c.background_ns / 1e6 / x);
  return line;
}

int BuildPool::targets_in_use() const {
  int n = 0;
  for (const auto& t : targets_) n += t.load() != nullptr;
  return n;
}

int BuildPool::background_running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_running_;
}

void BuildPool::SetLastHandOverForTesting(int64_t ns) {
  last_handover_ns_.store(ns);
  std::lock_guard<std::mutex> lock(mutex_);
  job_cv_.notify_all();
}

std::vector<TrimmedLists> TrimListsOf(DeferredBuilds& builds) {
  std::vector<TrimmedLists> lists;
  lists.reserve(builds.list.size());
  for (const std::unique_ptr<DeferredBuild>& b : builds.list) {
    lists.push_back({&b->vertices, &b->runs, &b->input});
  }
  return lists;
}

DeferredBuild& ReserveDeferredIn(Buckets& rows, DeferredBuilds& builds, uint32_t row,
                                 const orve_draw_state& state) {
  Draw& draw = rows.NewDraw(row, state);
  if (builds.used >= builds.list.size()) builds.list.push_back(std::make_unique<DeferredBuild>());
  // The unique_ptr keeps the record's address valid for the Draw and the job when the list grows.
  // No earlier job may still be using the record, as it is cleared without a lock.
  DeferredBuild& b = *builds.list[builds.used++];
  b.state = state;
  b.particle = 0;
  b.done.store(0, std::memory_order_relaxed);
  b.cancelled.store(0, std::memory_order_relaxed);
  b.vertices.clear();
  b.runs.clear();
  b.run_alt.clear();
  b.meshes.clear();
  draw.deferred = &b;
  return b;
}

BuildPool& Builds() {
  Gfx& gfx = State();
  // The acquire pairs with the release store below, so a pointer seen here leads to a fully
  // constructed pool without taking the mutex.
  if (BuildPool* pool = gfx.pool_made.load(std::memory_order_acquire)) return *pool;
  std::lock_guard<std::mutex> lock(gfx.pool_mutex);
  if (!gfx.pool) {
    BuildPool::Options options = BuildPool::ReadOptions(std::thread::hardware_concurrency());
    options.no_help = [] { return State().OnRenderThread(); };
    gfx.pool = std::make_unique<BuildPool>(std::move(options));
    gfx.pool_made.store(gfx.pool.get(), std::memory_order_release);
  }
  return *gfx.pool;
}

namespace {
std::atomic<int> g_deferring_mode{-1};
}  // namespace

bool DeferringBuilds() {
  // Mode 0 ends the test early, so Builds() is not called and starts no pool.
  return g_deferring_mode.load(std::memory_order_relaxed) != 0 && Builds().workers() > 0;
}

namespace testing {
void SetDeferring(int mode) { g_deferring_mode.store(mode == 0 ? 0 : -1); }

void EndPool() {
  Gfx& gfx = State();
  std::lock_guard<std::mutex> lock(gfx.pool_mutex);
  if (!gfx.pool) return;
  gfx.pool->Drain();
  // Withdrawn before the pool is destroyed, so that the lock-free path in Builds() stops handing
  // it out.
  gfx.pool_made.store(nullptr, std::memory_order_release);
  gfx.pool.reset();
}
}  // namespace testing

DeferredBuild& ReserveDeferred(uint32_t row, const orve_draw_state& state) {
  Gfx& gfx = State();
  return ReserveDeferredIn(gfx.rows, gfx.deferred, row, state);
}

void RetireStorage(std::unique_ptr<RetiredStorage> storage) {
  if (storage) State().retired.push_back(std::move(storage));
}

void PostBuildJob(DeferredBuild& build, BuildJob&& job) { Builds().Post(build, std::move(job)); }
void PostBackgroundJob(BuildJob&& job) { Builds().PostBackground(std::move(job)); }
void DrainBuilds() { Builds().Drain(); }
void StopBuilds() {
  // Reads the pointer because Builds() would start a pool merely to stop it.
  if (BuildPool* pool = State().pool_made.load(std::memory_order_acquire)) pool->StopWorkers();
}
std::string PoolCensusLine(double presents) { return Builds().CensusLine(presents); }

}  // namespace qr::gfx
