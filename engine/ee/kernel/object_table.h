#pragma once
// What the semaphores and event flags share: a table of shared records by id, the deletion that
// makes the waiters ready and wakes them, the sleep of a waiter outside the run token and the wait
// loop around it.
//
// An `Info` has `deleted`, `waiters` (each with `tid` and `priority`), `mutex` and `wake`.
// Threading: the table lock is never held while a record's mutex is taken.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/ee/kernel/event_queue.h"
#include "engine/ee/kernel/run_token.h"
#include "engine/ee/kernel/thread_manager.h"

namespace orvo::ee {

template <typename Info>
class ObjectTable {
 public:
  using Ref = std::shared_ptr<Info>;
  using Table = std::vector<std::pair<int32_t, Ref>>;

  Ref Lookup(int32_t id) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = map_.find(id);
    return it != map_.end() ? it->second : nullptr;
  }
  // `f` (the map) under the table lock, for handing out ids.
  template <typename F>
  auto Locked(F f) {
    std::lock_guard<std::mutex> lock(lock_);
    return f(map_);
  }
  // Sorted by id; the records are shared, not copied.
  Table Snapshot() {
    std::lock_guard<std::mutex> lock(lock_);
    return Table(map_.begin(), map_.end());
  }
  // Replaces the contents (a later pair with the same id wins); the largest id given, or 0.
  int64_t Install(const Table& table) {
    std::lock_guard<std::mutex> lock(lock_);
    map_.clear();
    int64_t largest = 0;
    for (const auto& [id, info] : table) {
      map_[id] = info;
      largest = std::max<int64_t>(largest, id);
    }
    return largest;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    map_.clear();
  }

  // Takes the record out, marks it deleted, makes its waiters ready in array order and wakes
  // them; false when no record has the id. The waiters are made ready before they wake: a waiter
  // that woke first would make itself ready first, and one that had already run on would get a
  // stale slot from a caller without the token.
  bool Delete(int32_t id) {
    Ref info;
    {
      std::lock_guard<std::mutex> lock(lock_);
      auto it = map_.find(id);
      if (it == map_.end()) return false;
      info = std::move(it->second);
      map_.erase(it);
    }
    decltype(info->waiters) waiters;
    {
      std::lock_guard<std::mutex> lock(info->mutex);
      info->deleted = true;
      waiters = info->waiters;  // the waiters take themselves off when they wake
    }
    for (const auto& w : waiters) EeRunToken::Instance().MakeReady(w.tid, w.priority);
    info->wake.notify_all();
    return true;
  }

  // Wakes a record's sleepers: taking the mutex first means one that has just tested its
  // condition is asleep by now.
  static void Wake(Info& info) {
    { std::lock_guard<std::mutex> lock(info.mutex); }
    info.wake.notify_all();
  }
  void WakeSleepers(int32_t id) {
    if (Ref info = Lookup(id)) Wake(*info);
  }
  void WakeAll() {
    for (auto& [id, info] : Snapshot()) {
      if (info) Wake(*info);
    }
  }

 private:
  std::mutex lock_;
  std::map<int32_t, Ref> map_;
};

// Takes the first waiter entry of `tid` off the list; whether one was there.
template <typename Waiter>
bool RemoveFirstWaiter(std::vector<Waiter>* waiters, int32_t tid) {
  auto it = std::find_if(waiters->begin(), waiters->end(), [&](const Waiter& w) { return w.tid == tid; });
  if (it == waiters->end()) return false;
  waiters->erase(it);
  return true;
}

inline bool ThreadFlag(const ThreadRef& record, std::atomic<bool> ThreadInfo::*flag) {
  return record && (record.get()->*flag).load(std::memory_order_acquire);
}

// How an object wait ended for the thread, after it has the token back.
enum class WaitEnd { kGranted, kReleased, kWoken };

// The calling guest thread sleeps on the object outside the run token, registered with the event
// queue, until it is granted, released or told to end, the object is deleted, events are pending,
// the system stops or `ready` (tested under the object's mutex) holds. `leave` runs under the mutex
// on waking. Then the thread takes the token back, ends if told to (ThreadExitUnwind), and the
// grant or release-wait flag it finds is cleared and reported.
template <typename Info, typename Ready, typename Leave>
WaitEnd SleepOnObject(Info& info, const ThreadRef& record, int32_t tid, Ready ready, Leave leave) {
  ThreadManager& threads = ThreadManager::Instance();
  EeEventQueue& queue = EeEventQueue::Instance();
  threads.NotePark(tid, true);
  EeRunToken::Instance().BlockBegin(tid);
  {
    EeEventQueue::ParkReg reg(info.mutex, info.wake);
    std::unique_lock<std::mutex> lock(info.mutex);
    info.wake.wait(lock, [&] {
      return ThreadFlag(record, &ThreadInfo::granted) || ThreadFlag(record, &ThreadInfo::release_wait) ||
             ThreadFlag(record, &ThreadInfo::terminate) || info.deleted || ready() || queue.Pending() ||
             !threads.Running();
    });
    leave();
  }
  threads.NotePark(tid, false);
  EeRunToken::Instance().BlockEnd(tid);
  ThreadManager::ThrowIfTerminated(record);
  if (record && record->granted.exchange(false, std::memory_order_acq_rel)) return WaitEnd::kGranted;
  if (ThreadFlag(record, &ThreadInfo::release_wait)) {
    record->release_wait.store(false, std::memory_order_release);
    return WaitEnd::kReleased;
  }
  return WaitEnd::kWoken;
}

// One pass of an object wait, decided under the object's mutex: the thread queued as a waiter (it
// then sleeps), or the wait's answer. An answer `at_once` skips the leaving of the object wait,
// which the thread never entered.
struct WaitPass {
  bool queued = false;
  int32_t result = 0;
  bool at_once = false;
};

// The wait of the calling guest thread on `info`, the one loop of the semaphores and event flags.
// Each pass takes the object's mutex and answers `deleted` for a deleted object, else asks
// `attempt(waited)` (whether the thread slept before); a queued thread sleeps (SleepOnObject with
// `ready` and `leave`). A grant answers `granted()`, a release `released`, a deletion found on
// waking `deleted` and a stopped system 0; a plain wake-up starts a new pass, behind the waiters
// that arrived meanwhile. The thread then leaves the object wait and waits while suspended. May
// end the calling guest thread by ThreadExitUnwind.
template <typename Info, typename Attempt, typename Ready, typename Leave, typename Granted>
int32_t WaitOnObject(Info& info, int32_t deleted, int32_t released, Attempt attempt, Ready ready,
                     Leave leave, Granted granted) {
  ThreadManager& threads = ThreadManager::Instance();
  const ThreadRef record = threads.Current();
  ThreadManager::ThrowIfTerminated(record);
  const int32_t tid = ThreadManager::CurrentTid();
  EeEventQueue::Instance().DrainIfPendingOnHolder();
  int32_t result = 0;
  bool waited = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(info.mutex);
      if (info.deleted) {
        result = deleted;
        break;
      }
      const WaitPass pass = attempt(waited, record, tid);
      if (pass.at_once) return pass.result;
      if (!pass.queued) {
        result = pass.result;
        break;
      }
    }
    waited = true;
    const WaitEnd end = SleepOnObject(info, record, tid, ready, [&] { leave(tid); });
    if (end == WaitEnd::kGranted) {
      result = granted(record);
      break;
    }
    if (end == WaitEnd::kReleased) {
      result = released;
      break;
    }
    {
      std::lock_guard<std::mutex> lock(info.mutex);
      if (info.deleted) {
        result = deleted;
        break;
      }
    }
    if (!threads.Running()) {
      result = 0;
      break;
    }
  }
  threads.LeaveObjectWait(record);
  threads.WaitWhileSuspended(record);
  return result;
}

}  // namespace orvo::ee
