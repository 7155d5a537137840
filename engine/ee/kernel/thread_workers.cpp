// ThreadManager's worker side: one host worker per start, the initial register state, the guest
// body under the run token, incarnations, the capture observer, and stopping, joining and
// restarting the whole guest thread system.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "engine/ee/kernel/event_flags.h"
#include "engine/ee/kernel/ps2_float.h"
#include "engine/ee/kernel/run_token.h"
#include "engine/ee/kernel/semaphores.h"
#include "engine/ee/kernel/thread_manager.h"
#include "engine/ee/tick_profile.h"

namespace orvo::ee {
namespace {

using Clock = std::chrono::steady_clock;

// Negative timeouts clamp to 0, which gives a deadline of now, so a wait polls once. The cap of
// 2^40 ms is about 35 years and still fits the clock's nanosecond count.
Clock::time_point DeadlineAfter(int64_t timeout_ms) {
  // Far beyond any run: a timeout that would overflow the clock is as good as none.
  constexpr int64_t kMaxMs = int64_t(1) << 40;
  return Clock::now() + std::chrono::milliseconds(std::clamp<int64_t>(timeout_ms, 0, kMaxMs));
}

}  // namespace

// RunGuestThread copies the body under this same lock just before running it, so a new body
// reaches only workers that have not yet made their copy.
void ThreadManager::SetGuestBody(GuestBody body) {
  std::lock_guard<std::mutex> lock(body_lock_);
  guest_body_ = std::move(body);
}

void ThreadManager::SetStackBytes(uint64_t bytes) { stack_bytes_.store(bytes); }

// Takes ownership of `args`: it is deleted here when the thread cannot be created, and by
// WorkerMain otherwise. After a successful create the worker may already be running, or done, so
// `args` must not be touched again.
bool ThreadManager::SpawnWorker(WorkerArgs* args, int32_t tid) {
  orvo::host::NativeThread handle = nullptr;
  if (!orvo::host::ThreadCreate(&handle, &WorkerMain, args, size_t(stack_bytes_.load()))) {
    delete args;
    return false;
  }
  std::lock_guard<std::mutex> lock(host_lock_);
  auto it = host_threads_.find(tid);
  if (it != host_threads_.end()) {
    // An earlier worker nobody joined: let it go rather than lose its handle.
    orvo::host::ThreadDetach(it->second);
    it->second = handle;
  } else {
    host_threads_[tid] = handle;
  }
  return true;
}

void ThreadManager::WorkerMain(void* raw) {
  std::unique_ptr<WorkerArgs> args(static_cast<WorkerArgs*>(raw));
  args->manager->RunGuestThread(*args);
}

// Fills a state the caller has already zeroed where needed, with the record's lock held. A record
// without a stack gets the caller's default; otherwise sp is the top of its stack rounded down to
// 16 bytes. With stack 0x100008 and size 0, the sum is 0x100808 and sp becomes 0x100800.
void ThreadManager::FreshState(const ThreadInfo& record, const WorkerArgs& args, EmotionEngineState* state) {
  // On the vector unit vf0 is the constant (0, 0, 0, 1); the caller cleared the other lanes.
  state->vf[0][3] = 1.0f;
  uint32_t sp = args.default_sp;
  if (record.stack != 0) {
    sp = (record.stack + (record.stack_size != 0 ? record.stack_size : 2048)) & ~15u;
  }
  state->SetLow(EmotionEngineState::kSp, sp);
  state->SetLow(EmotionEngineState::kGp, record.gp != 0 ? record.gp : args.default_gp);
  state->SetLow(EmotionEngineState::kA0, record.arg);
  state->SetLow(EmotionEngineState::kRa, 0);
  state->pc = record.entry;
}

// Life of one worker: claim the record, wait for the run token, run the body, then hand both back.
// `state` lives on this host stack while record->context points at it, so FinishCurrentThread has
// to clear the pointer before this frame ends.
void ThreadManager::RunGuestThread(WorkerArgs& args) {
  const int32_t tid = args.tid;
  const ThreadRef& record = args.info;
  SetCurrentWorker(tid, args.incarnation);
  Ps2Float::SetGuestThreadRounding();
  TickProfile::BindGameThread();
  EmotionEngineState state;
  state.vf[0] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t priority = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    // A saved state replaces the whole register set, so FreshState and its stack and gp defaults
    // do not apply to a resumed thread.
    if (args.saved_state) {
      state = *args.saved_state;
    } else {
      FreshState(*record, args, &state);
    }
    // Tested before the record is written to, so a superseded worker leaves no trace. The token
    // has not been requested yet, so there is nothing to give back.
    if (record->incarnation != args.incarnation) return;  // a newer start owns the record
    record->context = &state;
    record->parked = record->parked_in_suspend = false;
    record->generation += 1;
    record->host_thread = std::this_thread::get_id();
    // Copied out so that GuestEnter, which may wait, runs without the record's lock.
    priority = record->priority;
  }
  NotifyCapture(tid, record, false);
  EeRunToken& token = EeRunToken::Instance();
  token.GuestEnter(tid, priority);
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->incarnation != args.incarnation) {
      // Superseded while waiting for the token: give it back instead of keeping it for good.
      token.GuestExit(tid);
      return;
    }
    // Only a ready thread becomes running. A status changed in the meantime, such as a suspension,
    // is kept for WaitWhileSuspended to act on.
    if (record->status == ThreadInfo::kReady) record->status = ThreadInfo::kRun;
  }
  // A body given for this start wins over the shared one. The shared one is copied so that
  // body_lock_ is not held while guest code runs.
  GuestBody body = args.body;
  if (!body) {
    std::lock_guard<std::mutex> lock(body_lock_);
    body = guest_body_;
  }
  // After TerminateAll the body is skipped, but the worker still goes through the finish below,
  // which a timed JoinAll waits for.
  if (body && Running()) {
    try {
      // Both checks sit inside the try so that an exit raised while still suspended ends in the
      // same cleanup as one raised by the body.
      ThrowIfTerminated(record);
      WaitWhileSuspended(record);
      body(tid, state);
    } catch (const ThreadExitUnwind&) {
    }
  }
  // A worker whose incarnation was taken over meanwhile still gives the token back.
  if (!FinishCurrentThread(tid, record, args.incarnation)) token.GuestExit(tid);
}

// Returns true only if the calling host thread still owns the record under this incarnation; the
// record is then dormant and the token given back. On false nothing has changed and the token is
// still the caller's concern. A second call returns false, because the first cleared host_thread.
bool ThreadManager::FinishCurrentThread(int32_t tid, const ThreadRef& record, uint64_t incarnation) {
  if (!record) return false;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->incarnation != incarnation || record->host_thread == std::thread::id() ||
        record->host_thread != std::this_thread::get_id()) {
      return false;
    }
    record->active = false;
    record->status = ThreadInfo::kDormant;
    // Wait, wakeup and suspend counts are cleared so that a later start does not inherit them.
    record->wait_type = record->wait_id = record->wakeup_count = 0;
    record->suspend_count = 0;
    record->release_wait.store(false, std::memory_order_release);
    record->terminate.store(false, std::memory_order_release);
    record->granted.store(false, std::memory_order_release);
    record->context = nullptr;
    record->host_thread = std::thread::id();
    record->parked = record->parked_in_suspend = false;
    record->generation += 1;
  }
  // Observers are called after the record's lock is dropped, so they do not run with it held.
  NotifyCapture(tid, record, false);
  if (auto* observer = park_observer_.load()) observer(tid, false);
  // Wakes a timed JoinAll, which sleeps on this condition. Its predicate became true under the
  // lock above, so the wakeup cannot be missed.
  record->wake.notify_all();
  // The token goes last: the next guest thread to run already finds this one dormant.
  EeRunToken::Instance().GuestExit(tid);
  // Incarnation 0 means that this host thread owns no record; ReleaseCurrentThread refuses on it.
  SetCurrentWorker(CurrentTid(), 0);
  return true;
}

// Holds host_lock_ until the old worker has returned, so SpawnWorker and both forms of JoinAll
// wait meanwhile.
void ThreadManager::JoinHostThread(int32_t tid) {
  std::lock_guard<std::mutex> lock(host_lock_);
  auto it = host_threads_.find(tid);
  if (it == host_threads_.end()) return;
  orvo::host::ThreadJoin(it->second);
  host_threads_.erase(it);
}

// Starts a worker that continues from `state` instead of from the record's entry point. The state
// is copied to the heap, so the caller's may go away at once. It needs a known tid, a body and a
// running system.
bool ThreadManager::StartResumed(int32_t tid, const EmotionEngineState& state, GuestBody body) {
  ThreadRef record = Lookup(tid);
  if (!record || !body || !Running()) return false;
  // Joined before the record is changed, so the old worker can finish under its own incarnation
  // and SpawnWorker finds no handle to detach.
  JoinHostThread(tid);
  auto* args = new WorkerArgs{this, tid, record, 0, 0, std::make_unique<EmotionEngineState>(state),
                              std::move(body), 0};
  {
    std::lock_guard<std::mutex> lock(record->lock);
    // The same new number goes into the record and the arguments before the thread exists. The new
    // worker therefore passes the checks in RunGuestThread, while one holding an older number
    // fails them.
    record->incarnation = args->incarnation = NextIncarnation();
    record->generation += 1;
    record->host_thread = std::thread::id();
    record->parked = record->parked_in_suspend = false;
    record->context = nullptr;
  }
  NotifyCapture(tid, record, false);
  return SpawnWorker(args, tid);
}

// Lets a worker give up its record and token before its host thread ends. When RunGuestThread
// later reaches its own finish, it no longer matches the record's owner and leaves the record
// alone.
bool ThreadManager::ReleaseCurrentThread(std::string* error) {
  const uint64_t incarnation = CurrentIncarnation();
  if (incarnation != 0 && FinishCurrentThread(CurrentTid(), Current(), incarnation)) {
    if (error) error->clear();
    return true;
  }
  if (error) *error = "This host thread does not own the current worker incarnation.";
  return false;
}

// One observer at a time: a second attach fails until the first key detaches. A null key is
// refused because null marks the slot as free.
bool ThreadManager::AttachCaptureObserver(const void* key, CaptureObserver observer) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  if (key == nullptr || !observer || capture_key_ != nullptr) return false;
  capture_key_ = key;
  capture_observer_ = std::move(observer);
  return true;
}

// A key that is not the attached one is ignored. NotifyCapture calls the observer under this lock,
// so once this returns no call is still in progress.
void ThreadManager::DetachCaptureObserver(const void* key) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  if (key != capture_key_) return;
  capture_observer_ = nullptr;
  capture_key_ = nullptr;
}

// The observer runs with capture_lock_ held and must not attach or detach from inside the call, as
// the mutex is not recursive.
void ThreadManager::NotifyCapture(int32_t tid, const ThreadRef& record, bool parked) {
  std::lock_guard<std::mutex> lock(capture_lock_);
  if (capture_observer_) capture_observer_(tid, record, parked);
}

// Signals the stop without waiting for it; a join comes afterwards. running_ drops first, so a
// worker that gets the token from here on skips its body.
void ThreadManager::TerminateAll() {
  running_.store(false, std::memory_order_release);
  EeRunToken::Instance().Shutdown();
  {
    std::lock_guard<std::mutex> table(table_lock_);
    for (auto& [tid, record] : threads_) {
      if (!record) continue;
      {
        // Setting the flags under the record's lock keeps a waiter from testing them, missing the
        // change and then sleeping through the notify. The order is table lock, then record lock,
        // as in RestartAfterJoin.
        std::lock_guard<std::mutex> lock(record->lock);
        record->terminate.store(true, std::memory_order_release);
        record->release_wait.store(true, std::memory_order_release);
      }
      record->wake.notify_all();
    }
  }
  // Semaphore and event-flag waiters sleep on their objects: wake them there as well, or a
  // stopped system could never be joined.
  Semaphores::Instance().WakeAll();
  EventFlags::Instance().WakeAll();
}

void ThreadManager::JoinAll() {
  // Taken out of the map first: a worker still starting another thread may need the map's lock.
  std::map<int32_t, orvo::host::NativeThread> workers;
  {
    std::lock_guard<std::mutex> lock(host_lock_);
    workers.swap(host_threads_);
  }
  for (auto& [tid, handle] : workers) orvo::host::ThreadJoin(handle);
}

// Appends one entry, comma-separated, for example "5:entry=0x100000:status=2:wait=1". The longest
// possible entry is 64 characters, so the buffer does not cut it. The caller holds the record's
// lock.
void ThreadManager::Describe(int32_t tid, const ThreadInfo& record, std::string* error) {
  if (error == nullptr) return;
  char line[96];
  std::snprintf(line, sizeof line, "%" PRId32 ":entry=0x%" PRIx32 ":status=%" PRId32 ":wait=%" PRId32, tid,
                record.entry, record.status, record.wait_type);
  if (!error->empty()) *error += ",";
  *error += line;
}

// Returns how many workers were detached because they missed the deadline, and describes those in
// `error`. The deadline is shared: three stuck workers with a 500 ms timeout cost about 500 ms,
// not 1500.
int32_t ThreadManager::JoinAll(int64_t timeout_ms, std::string* error) {
  const Clock::time_point deadline = DeadlineAfter(timeout_ms);
  std::map<int32_t, orvo::host::NativeThread> workers;
  {
    std::lock_guard<std::mutex> lock(host_lock_);
    workers.swap(host_threads_);
  }
  int32_t detached = 0;
  for (auto& [tid, handle] : workers) {
    ThreadRef record = Lookup(tid);
    // Without a record there is no condition to wait on, so this join has no time limit.
    if (!record) {
      orvo::host::ThreadJoin(handle);
      continue;
    }
    std::unique_lock<std::mutex> lock(record->lock);
    // The predicate is tested even when the deadline has passed, so workers that finished earlier
    // are joined and not counted as stuck.
    const bool finished = record->wake.wait_until(lock, deadline, [&] {
      return !record->active && record->context == nullptr;
    });
    if (finished) {
      // The worker may still be on its way out after clearing the record, so it is joined without
      // the lock.
      lock.unlock();
      orvo::host::ThreadJoin(handle);
    } else {
      Describe(tid, *record, error);
      lock.unlock();
      orvo::host::ThreadDetach(handle);
      detached += 1;
    }
  }
  return detached;
}

// Checks come before changes: a refusal up to the token's restart leaves the table and running_ as
// they were. host_lock_ is held throughout, so no new worker handle can be added meanwhile.
bool ThreadManager::RestartAfterJoin(std::string* error) {
  auto refuse = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  std::lock_guard<std::mutex> host(host_lock_);
  if (Running()) return refuse("Thread execution has not been stopped.");
  if (!host_threads_.empty()) return refuse("Old worker threads must be joined before restart.");
  {
    std::lock_guard<std::mutex> table(table_lock_);
    for (auto& [tid, record] : threads_) {
      if (!record) return refuse("Invalid old thread record.");
      std::lock_guard<std::mutex> lock(record->lock);
      // An empty handle map is not enough: a timed JoinAll also empties it by detaching stuck
      // workers. Those still show here as the owner of a record.
      if (record->context != nullptr || record->active || record->host_thread != std::thread::id()) {
        return refuse("An old context owner has not completed its exit.");
      }
    }
  }
  if (EeEventQueue::Instance().Pending()) {
    return refuse("Old event deliveries must be drained on their owner before restart.");
  }
  if (!EeRunToken::Instance().RestartAfterJoin(error)) return false;
  {
    std::lock_guard<std::mutex> table(table_lock_);
    threads_.clear();
    next_id_ = 2;
  }
  // Running is published only after the old table is gone. The calling host thread then takes the
  // boot tid, with no incarnation.
  running_.store(true, std::memory_order_release);
  SetCurrentWorker(kBootTid, 0);
  if (error) error->clear();
  return true;
}

ThreadManager::Table ThreadManager::SnapshotTable() {
  std::lock_guard<std::mutex> lock(table_lock_);
  return Table(threads_.begin(), threads_.end());  // the map keeps them sorted by tid
}

// Replaces the whole table. Tids 1, 5 and 9 make the next id 10; an empty table gives 2, since
// `largest` starts at 1.
void ThreadManager::InstallTable(const Table& table) {
  std::lock_guard<std::mutex> lock(table_lock_);
  threads_.clear();
  int64_t largest = 1;
  for (const auto& [tid, record] : table) {
    threads_[tid] = record;
    largest = std::max<int64_t>(largest, tid);
  }
  // One more than the largest tid; past the signed range it is a candidate the id rule turns
  // into 2 anyway.
  next_id_ = largest < std::numeric_limits<int32_t>::max() ? int32_t(largest + 1) : 2;
}

// Joins without asking the workers to stop, so they must be able to end by themselves or after an
// earlier TerminateAll.
void ThreadManager::ResetForTest() {
  JoinAll();
  {
    std::lock_guard<std::mutex> lock(table_lock_);
    threads_.clear();
    next_id_ = 2;
  }
  running_.store(true, std::memory_order_release);
  SetCurrentWorker(kBootTid, 0);
}

}  // namespace orvo::ee
