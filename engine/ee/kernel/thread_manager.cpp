/*
 * Carries out the guest's thread calls by changing a ThreadInfo record under its own lock, then
 * waking the host thread parked on that record and telling the run token what changed. Calls reach
 * a record through Lookup, whose shared reference outlives the record's removal from the table. A
 * thread that sleeps or is suspended gives up the token with BlockBegin, parks in SleepOnRecord,
 * takes the token back with BlockEnd and tests its terminate flag before going on. WakeupThread,
 * ResumeThread and ReleaseWaitThread first offer the call to the event queue, and Apply makes the
 * call again when the queue hands the event back.
 */
#include "engine/ee/kernel/thread_manager.h"

#include <algorithm>

#include "engine/ee/kernel/event_flags.h"
#include "engine/ee/kernel/run_token.h"
#include "engine/ee/kernel/semaphores.h"

namespace orvo::ee {
namespace {

thread_local int32_t t_current_tid = ThreadManager::kBootTid;
// NextIncarnation counts from 1, so 0 marks a host thread that was never given a start number.
thread_local uint64_t t_incarnation = 0;

EeRunToken& Token() { return EeRunToken::Instance(); }
EeEventQueue& Queue() { return EeEventQueue::Instance(); }

// True means the queue took the call. The caller then returns 0 before looking the thread up, so
// an unknown tid is not reported on that path.
bool Routed(uint8_t kind, int32_t tid) { return Queue().RouteIfForeign({kind, tid, 0}); }

}  // namespace

ThreadManager& ThreadManager::Instance() {
  // The static holds only a pointer, so no destructor runs at exit while workers may still be
  // using the manager.
  static ThreadManager* const manager = new ThreadManager;
  return *manager;
}

ThreadManager::ThreadManager() { InstallEventApplier(); }

ThreadRef ThreadManager::Lookup(int32_t tid) {
  std::lock_guard<std::mutex> lock(table_lock_);
  auto it = threads_.find(tid);
  return it != threads_.end() ? it->second : nullptr;
}

ThreadRef ThreadManager::Current() { return Lookup(t_current_tid); }
int32_t ThreadManager::CurrentTid() { return t_current_tid; }

void ThreadManager::SetCurrentWorker(int32_t tid, uint64_t incarnation) {
  t_current_tid = tid;
  t_incarnation = incarnation;
}
uint64_t ThreadManager::CurrentIncarnation() { return t_incarnation; }
bool ThreadManager::Running() const { return running_.load(std::memory_order_acquire); }

int32_t ThreadManager::PriorityOf(const ThreadRef& record) {
  if (!record) return 64;
  std::lock_guard<std::mutex> lock(record->lock);
  return record->priority;
}

// The caller holds table_lock_. The 254 tries cover each id from 2 to 255 once, so a full table
// ends in kStopped. Ids go round rather than being refilled at once: with next_id_ at 9, a freed 5
// is passed over and 9 is handed out; after 255 comes 2.
int32_t ThreadManager::TakeIdLocked() {
  for (int tries = 0; tries < 254; ++tries) {
    int32_t c = next_id_;
    if (c < 2 || c > 255) c = 2;
    next_id_ = c == 255 ? 2 : c + 1;
    if (threads_.count(c) == 0) return c;
  }
  return kStopped;
}

uint64_t ThreadManager::NextIncarnation() { return next_incarnation_.fetch_add(1); }

int32_t ThreadManager::CreateThread(const ThreadParam& param) {
  auto record = std::make_shared<ThreadInfo>();
  record->entry = param.entry;
  record->stack = param.stack;
  record->stack_size = param.stack_size;
  record->gp = param.gp;
  record->attr = param.attr;
  record->option = param.option;
  // Out-of-range priorities are pulled in rather than refused: 0 becomes 1 and 200 becomes 127.
  record->init_priority = record->priority = std::clamp(param.init_priority, 1, 127);
  std::lock_guard<std::mutex> lock(table_lock_);
  const int32_t tid = TakeIdLocked();
  // With no id left the new record is simply dropped. A stored one is dormant by default, so
  // nothing runs until StartThread.
  if (tid > 0) threads_[tid] = std::move(record);
  return tid;
}

int32_t ThreadManager::DeleteThread(int32_t tid) {
  if (tid == 0 || tid == t_current_tid) return kIllegalThreadId;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status != ThreadInfo::kDormant) return kNotDormant;
  }
  // The record's lock has been released by now: the table lock comes before it in the lock order,
  // so it must not be taken inside it.
  std::lock_guard<std::mutex> lock(table_lock_);
  threads_.erase(tid);
  return 0;
}

int32_t ThreadManager::StartThread(int32_t tid, uint32_t arg, uint32_t default_sp, uint32_t default_gp) {
  if (tid == 0) return kIllegalThreadId;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  if (!Running()) return kStopped;
  // Both parts must hold, the same pair TerminateThread waits for, so a start that follows a
  // finished termination finds the thread startable.
  auto startable = [&] { return !record->active && record->status == ThreadInfo::kDormant; };
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (!startable()) return kNotDormant;
  }
  // Joining can block and uses the worker map, whose lock comes before a record's lock, so the
  // record is unlocked here. Another caller may start the thread meanwhile, which is why the test
  // is repeated below.
  JoinHostThread(tid);
  uint64_t incarnation = 0;
  int32_t priority = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (!startable()) return kNotDormant;
    record->active = true;
    record->status = ThreadInfo::kReady;
    record->arg = arg;
    // Clears what the last run left behind: a terminate flag still set would end the new run at
    // its first ThrowIfTerminated, and banked wakeups would cut its first sleep short.
    record->terminate.store(false, std::memory_order_release);
    record->release_wait.store(false, std::memory_order_release);
    record->wait_type = record->wait_id = record->wakeup_count = 0;
    // A priority set by ChangeThreadPriority lasts for one run only; each start goes back to the
    // initial one.
    record->priority = priority = record->init_priority;
    record->suspend_count = 0;
    record->incarnation = incarnation = NextIncarnation();
    record->generation += 1;
    // An empty id equals no running thread's id, so NoteCapturePark ignores this record until a
    // host thread is entered.
    record->host_thread = std::thread::id();
    record->parked = record->parked_in_suspend = false;
    record->context = nullptr;
  }
  NotifyCapture(tid, record, false);
  // Ready before the worker exists: made ready after, from a caller without the token, the slot
  // could come back after the new thread had already run and parked, and elect a thread that is
  // not waiting for the token.
  Token().MakeReady(tid, priority);
  auto* args = new WorkerArgs{this, tid, record, default_sp, default_gp, nullptr, nullptr, incarnation};
  if (!SpawnWorker(args, tid)) {
    // Undoes the ready entry and the active mark, so that the thread can be started again later.
    Token().Drop(tid);
    std::lock_guard<std::mutex> lock(record->lock);
    record->active = false;
    record->status = ThreadInfo::kDormant;
    return kStopped;
  }
  Token().PreemptPoint();
  return 0;
}

void ThreadManager::ExitThread() {
  if (ThreadRef record = Current()) {
    {
      // The flags change under the lock the sleeper tests them under. Otherwise the change could
      // fall between its test and its sleep, and the notify would be lost.
      std::lock_guard<std::mutex> lock(record->lock);
      record->terminate.store(true, std::memory_order_release);
      record->release_wait.store(true, std::memory_order_release);
    }
    record->wake.notify_all();
  }
  throw ThreadExitUnwind{};
}

// With the table entry gone, ExitThread finds no record and goes straight to the throw. A worker's
// own reference in WorkerArgs keeps the record alive while it unwinds.
void ThreadManager::ExitDeleteThread() {
  {
    std::lock_guard<std::mutex> lock(table_lock_);
    threads_.erase(t_current_tid);
  }
  ExitThread();
}

// Returns to the caller only once the target is dormant and inactive, or the system stops.
int32_t ThreadManager::TerminateThread(int32_t tid) {
  if (tid == 0) tid = t_current_tid;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  int32_t wait_type = 0;
  int32_t wait_id = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status == ThreadInfo::kDormant) return kDormantThread;
    record->terminate.store(true, std::memory_order_release);
    record->release_wait.store(true, std::memory_order_release);
    wait_type = record->wait_type;
    wait_id = record->wait_id;
  }
  record->wake.notify_all();
  // A thread ending itself must unwind here, since waiting below for its own end would never
  // finish.
  if (tid == t_current_tid) throw ThreadExitUnwind{};
  // A target asleep on a semaphore or event flag sleeps on that object: wake it there too, or it
  // would never see its terminate flag.
  WakeObject(wait_type, wait_id);
  const int32_t caller = t_current_tid;
  Token().MakeReady(tid, PriorityOf(record));
  // The target needs the run token to come out of its wait and unwind. If the caller kept it while
  // waiting, neither could go on.
  Token().BlockBegin(caller);
  SleepOnRecord(record, [&] { return !record->active && record->status == ThreadInfo::kDormant; });
  Token().BlockEnd(caller);
  return 0;
}

int32_t ThreadManager::ReferThreadStatus(int32_t tid, ThreadStatus* out) {
  if (tid == 0) tid = t_current_tid;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  std::lock_guard<std::mutex> lock(record->lock);
  // A null out still reports whether the tid exists. The values below are matched to ThreadStatus
  // by position, so swapping two fields of the same type there would compile and mix up the
  // report.
  if (out != nullptr) {
    *out = ThreadStatus{record->status,   record->entry,         record->stack,
                        record->stack_size, record->gp,          record->init_priority,
                        record->priority, record->attr,          record->option,
                        record->wait_type, record->wait_id,      record->wakeup_count};
  }
  return tid;
}

// `done` runs with the record's lock held, so it must not take that lock again. The registration
// is made before the first test and, being declared first, is removed only after the lock is
// released.
void ThreadManager::SleepOnRecord(const ThreadRef& record, const std::function<bool()>& done) {
  EeEventQueue::ParkReg reg(record->lock, record->wake);
  std::unique_lock<std::mutex> lock(record->lock);
  record->wake.wait(lock, [&] { return done() || !Running(); });
}

int32_t ThreadManager::SleepThread() {
  const int32_t tid = t_current_tid;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  ThrowIfTerminated(record);
  // Applies queued wakeups first, so that they count as banked in the test below.
  Queue().DrainIfPendingOnHolder();
  int32_t result = 0;
  std::unique_lock<std::mutex> lock(record->lock);
  for (;;) {
    // A banked wakeup is used up without parking: a count of 2 becomes 1 and the call returns 0.
    if (record->wakeup_count > 0) {
      record->wakeup_count -= 1;
      record->status = ThreadInfo::kRun;
      break;
    }
    record->status = ThreadInfo::kWait;
    record->wait_type = ThreadInfo::kSleep;
    // A release left over from an earlier wait would end this one at once.
    record->release_wait.store(false, std::memory_order_release);
    // NotePark locks the record itself, and a std::mutex cannot be locked twice by one thread.
    lock.unlock();
    NotePark(tid, true);
    Token().BlockBegin(tid);
    SleepOnRecord(record, [&] {
      return record->wakeup_count > 0 || record->release_wait.load(std::memory_order_acquire) ||
             record->terminate.load(std::memory_order_acquire) || Queue().Pending();
    });
    NotePark(tid, false);
    Token().BlockEnd(tid);
    // Tested after BlockEnd, so the unwinding starts with the token held again.
    ThrowIfTerminated(record);
    lock.lock();
    // The lock stays held from here until the next park, so other threads do not see this passing
    // kRun when the loop goes round.
    record->status = ThreadInfo::kRun;
    record->wait_type = ThreadInfo::kNoWait;
    // A release wins over a wakeup: if both came, the result is -418 and the wakeup stays banked.
    if (record->release_wait.load(std::memory_order_acquire)) {
      record->release_wait.store(false, std::memory_order_release);
      result = kReleaseWait;
      break;
    }
    if (record->wakeup_count > 0) {
      record->wakeup_count -= 1;
      break;
    }
    if (!Running()) break;
    // Woken for queued events (now applied) or spuriously: sleep again.
  }
  lock.unlock();
  // The thread may have been suspended while it slept, so a finished sleep can still lead into a
  // suspension.
  WaitWhileSuspended(record);
  return result;
}

int32_t ThreadManager::WakeupThread(int32_t tid) {
  if (tid == 0) return kIllegalThreadId;
  if (Routed(EeEventQueue::kWakeup, tid)) return 0;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  std::unique_lock<std::mutex> lock(record->lock);
  if (record->status == ThreadInfo::kWait && record->wait_type == ThreadInfo::kSleep) {
    // Leaving kWait here sends a second wakeup to the banking path: the count goes from 0 to 1 to
    // 2, the sleeper takes one back, and one is left for its next sleep.
    record->status = record->suspend_count > 0 ? ThreadInfo::kSuspend : ThreadInfo::kReady;
    record->wait_type = ThreadInfo::kNoWait;
    record->wakeup_count += 1;  // the sleeper takes it back
    record->wake.notify_one();
    // Copied so that the lock can be released before the token calls.
    const int32_t priority = record->priority;
    lock.unlock();
    Token().MakeReady(tid, priority);
    Token().PreemptPoint();
    return 0;
  }
  if (record->status == ThreadInfo::kDormant) return kDormantThread;
  record->wakeup_count += 1;  // banked for the next sleep
  return 0;
}

int32_t ThreadManager::CancelWakeupThread(int32_t tid) {
  if (tid == 0) tid = t_current_tid;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  std::lock_guard<std::mutex> lock(record->lock);
  const int32_t banked = record->wakeup_count;
  record->wakeup_count = 0;
  return banked;
}

// Suspensions nest, and each needs its own resume. Another thread is only marked here; it parks
// when it next reaches WaitWhileSuspended, as at the end of SleepThread.
int32_t ThreadManager::SuspendThread(int32_t tid) {
  if (tid == 0) tid = t_current_tid;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status == ThreadInfo::kDormant) return kDormantThread;
    record->suspend_count += 1;
    // A thread asleep goes from 4 to 12, which keeps the fact that its wait is still open.
    record->status = record->wait_type != ThreadInfo::kNoWait ? ThreadInfo::kWaitSuspend : ThreadInfo::kSuspend;
  }
  record->wake.notify_all();
  if (tid == t_current_tid) WaitWhileSuspended(record);
  return 0;
}

int32_t ThreadManager::ResumeThread(int32_t tid) {
  if (tid == 0) tid = t_current_tid;
  // Tid 0 has been replaced by now, because the event may be applied on another thread, where 0
  // would name the wrong caller.
  if (Routed(EeEventQueue::kResume, tid)) return 0;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  bool ready = false;
  int32_t priority = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status == ThreadInfo::kDormant) return kDormantThread;
    if (record->suspend_count <= 0) return kNotSuspended;
    record->suspend_count -= 1;
    // From a count of 2 the first resume leaves 1 and the thread stays suspended. At 0 a thread
    // still in a wait returns to kWait and is not made ready.
    if (record->suspend_count == 0) {
      if (record->wait_type != ThreadInfo::kNoWait) {
        record->status = ThreadInfo::kWait;
      } else if (tid == t_current_tid) {
        record->status = ThreadInfo::kRun;
      } else {
        record->status = ThreadInfo::kReady;
        ready = true;
      }
      priority = record->priority;
    }
  }
  record->wake.notify_all();
  if (ready) {
    Token().MakeReady(tid, priority);
    Token().PreemptPoint();
  }
  return 0;
}

void ThreadManager::WaitWhileSuspended(const ThreadRef& record) {
  if (!record) return;
  const int32_t tid = t_current_tid;
  std::unique_lock<std::mutex> lock(record->lock);
  // Waking for queued events does not end the suspension: the count is tested again and the thread
  // parks once more.
  while (record->suspend_count > 0) {
    record->status = ThreadInfo::kSuspend;
    record->wait_type = record->wait_id = 0;
    lock.unlock();
    // Reports to the capture side alone, marked as a suspension; the park observer is called only
    // through NotePark.
    NoteCapturePark(tid, true, true);
    Token().BlockBegin(tid);
    SleepOnRecord(record, [&] {
      return record->suspend_count <= 0 || record->terminate.load(std::memory_order_acquire) ||
             Queue().Pending();
    });
    NoteCapturePark(tid, false, true);
    Token().BlockEnd(tid);
    ThrowIfTerminated(record);
    if (!Running()) return;
    lock.lock();
    if (record->suspend_count <= 0) record->status = ThreadInfo::kRun;
  }
}

int32_t ThreadManager::ReleaseWaitThread(int32_t tid) {
  if (tid == 0 || tid == t_current_tid) return kIllegalThreadId;
  if (Routed(EeEventQueue::kReleaseWait, tid)) return 0;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  int32_t wait_type = 0;
  int32_t wait_id = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status != ThreadInfo::kWait && record->status != ThreadInfo::kWaitSuspend) {
      return kNotWaiting;
    }
    // Kept before the fields are cleared below, because the object has to be told after the lock
    // is released.
    wait_type = record->wait_type;
    wait_id = record->wait_id;
    record->release_wait.store(true, std::memory_order_release);
    record->wait_type = record->wait_id = 0;
    // The status leaves the waiting states at once, so a second release gets kNotWaiting unless a
    // new wait has begun.
    record->status = record->suspend_count > 0 ? ThreadInfo::kSuspend : ThreadInfo::kReady;
  }
  record->wake.notify_all();
  // Taken off the waiter list before the sleepers are woken, so a later signal is not handed to a
  // thread that has given up its wait.
  if (wait_type == ThreadInfo::kSema) Semaphores::Instance().RemoveWaiter(wait_id, tid);
  if (wait_type == ThreadInfo::kEventFlag) EventFlags::Instance().RemoveWaiter(wait_id, tid);
  WakeObject(wait_type, wait_id);
  Token().MakeReady(tid, PriorityOf(record));
  Token().PreemptPoint();
  return 0;
}

void ThreadManager::WakeObject(int32_t wait_type, int32_t wait_id) {
  if (wait_type == ThreadInfo::kSema) Semaphores::Instance().WakeSleepers(wait_id);
  if (wait_type == ThreadInfo::kEventFlag) EventFlags::Instance().WakeSleepers(wait_id);
}

int32_t ThreadManager::ChangeThreadPriority(int32_t tid, int32_t priority) {
  if (tid == 0) tid = t_current_tid;
  // The unsigned cast also refuses negatives: -1 becomes 4294967295. Unlike CreateThread, 0 is
  // accepted here.
  if (uint32_t(priority) > 127) return kIllegalPriority;
  ThreadRef record = Lookup(tid);
  if (!record) return kUnknownThreadId;
  int32_t old = 0;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    if (record->status == ThreadInfo::kDormant) return kDormantThread;
    old = record->priority;
    record->priority = priority;
  }
  Token().SetPriority(tid, priority);
  Token().PreemptPoint();
  return old;
}

int32_t ThreadManager::RotateThreadReadyQueue(int32_t priority) {
  if (uint32_t(priority) > 127) return kIllegalPriority;
  // Queued events can make threads ready, so they are applied before the ready order is turned.
  Queue().DrainIfPendingOnHolder();
  Token().Rotate(priority);
  return 0;
}

void ThreadManager::EnterObjectWait(const ThreadRef& record, int32_t wait_type, int32_t wait_id) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(record->lock);
  record->status = record->suspend_count > 0 ? ThreadInfo::kWaitSuspend : ThreadInfo::kWait;
  record->wait_type = wait_type;
  record->wait_id = wait_id;
  // Both flags are results of a wait, so they are cleared before the new one begins. Under this
  // lock a release either comes too early and finds no wait, or sets its flag after the clearing.
  record->release_wait.store(false, std::memory_order_release);
  record->granted.store(false, std::memory_order_release);
}

// Leaves release_wait and granted as they are, so the caller can still read how the wait ended. A
// suspended thread is marked kSuspend, but the parking itself is done by WaitWhileSuspended.
void ThreadManager::LeaveObjectWait(const ThreadRef& record) {
  if (!record) return;
  std::lock_guard<std::mutex> lock(record->lock);
  record->wait_type = record->wait_id = 0;
  record->status = record->suspend_count >= 1 ? ThreadInfo::kSuspend : ThreadInfo::kRun;
}

void ThreadManager::ThrowIfTerminated(const ThreadRef& record) {
  if (record && record->terminate.load(std::memory_order_acquire)) throw ThreadExitUnwind{};
}

void ThreadManager::NoteCapturePark(int32_t tid, bool parked, bool in_suspend) {
  if (tid != t_current_tid) return;
  ThreadRef record = Lookup(tid);
  if (!record) return;
  {
    std::lock_guard<std::mutex> lock(record->lock);
    // Both must match, so a host thread left from an earlier start cannot change the record of a
    // newer run under the same tid.
    if (record->incarnation != t_incarnation || record->host_thread != std::this_thread::get_id()) return;
    record->parked = parked;
    record->parked_in_suspend = in_suspend;
    record->generation += 1;
  }
  // Called with the record unlocked, which leaves an observer free to lock it.
  NotifyCapture(tid, record, parked);
}

void ThreadManager::NotePark(int32_t tid, bool parked) {
  NoteCapturePark(tid, parked, false);
  // Loaded once, so the pointer cannot turn null between the test and the call.
  if (auto* observer = park_observer_.load()) observer(tid, parked);
}

ThreadRef ThreadManager::AdoptCurrentThread(int32_t tid, int32_t priority) {
  t_current_tid = tid;
  t_incarnation = NextIncarnation();
  ThreadRef record;
  {
    std::lock_guard<std::mutex> table(table_lock_);
    auto it = threads_.find(tid);
    // An existing record is reused, keeping its entry and stack values and any references others
    // hold to it.
    record = it != threads_.end() && it->second ? it->second : std::make_shared<ThreadInfo>();
    std::lock_guard<std::mutex> lock(record->lock);
    record->active = true;
    record->status = ThreadInfo::kRun;
    record->wait_type = record->wait_id = 0;
    record->init_priority = record->priority = priority;
    // With the host thread id set below, this makes NoteCapturePark accept parks from the adopted
    // thread.
    record->incarnation = t_incarnation;
    record->generation += 1;
    record->host_thread = std::this_thread::get_id();
    record->parked = record->parked_in_suspend = false;
    record->context = nullptr;
    threads_[tid] = record;
  }
  NotifyCapture(tid, record, false);
  return record;
}

void ThreadManager::SetParkObserver(void (*observer)(int32_t, bool)) { park_observer_.store(observer); }
void ThreadManager::SetIntcRaise(void (*raise)(int32_t)) { intc_raise_.store(raise); }

void ThreadManager::InstallEventApplier() {
  Queue().SetApplier([this](const EeEventQueue::Event& event) { Apply(event); });
}

// Runs where the calls are no longer routed, so they do their work instead of queueing again.
// Their result codes are dropped, since the caller that queued the event has already been given
// its 0.
void ThreadManager::Apply(const EeEventQueue::Event& event) {
  switch (event.kind) {
    case EeEventQueue::kSemaSignal: Semaphores::Instance().Signal(event.target); break;
    case EeEventQueue::kEventFlagSet: EventFlags::Instance().Set(event.target, event.value); break;
    case EeEventQueue::kEventFlagClear: EventFlags::Instance().Clear(event.target, event.value); break;
    case EeEventQueue::kWakeup: WakeupThread(event.target); break;
    case EeEventQueue::kReleaseWait: ReleaseWaitThread(event.target); break;
    case EeEventQueue::kResume: ResumeThread(event.target); break;
    case EeEventQueue::kIntcRaise:
      // Without a hook installed the cause is dropped.
      if (auto* raise = intc_raise_.load()) raise(event.target);
      break;
    default: break;
  }
}

}  // namespace orvo::ee
