/*
 * Hands out semaphore ids and moves units between signalling and waiting guest threads. Calls on
 * one semaphore fetch its record as a shared pointer and then lock that record's own mutex, so a
 * record deleted meanwhile stays allocated until the call ends. Signal raises the count only when
 * the waiter list is empty, otherwise the unit goes to the waiter ChooseWaiter picks. The id
 * counter belongs to the table lock, so code that moves it runs inside table_.Locked.
 */
#include "engine/ee/kernel/semaphores.h"

#include <algorithm>

namespace orvo::ee {

Semaphores& Semaphores::Instance() {
  static Semaphores* const semaphores = new Semaphores;
  return *semaphores;
}

Semaphores::Ref Semaphores::Lookup(int32_t id) { return table_.Lookup(id); }

// The counter moves on past every candidate tried, so a deleted id is not handed out again at
// once. With next_id_ 5 and ids 5 and 6 in use, the result is 7 and next_id_ becomes 8. Call it
// with the table lock held.
int32_t Semaphores::TakeId(std::map<int32_t, Ref>& table) {
  for (int collisions = 0;;) {
    const int32_t candidate = next_id_ <= 0 ? 1 : next_id_;
    // Past 2,147,483,647 the counter wraps negative, which the rule above turns into 1.
    next_id_ = int32_t(uint32_t(candidate) + 1u);
    if (table.count(candidate) == 0) return candidate;
    if (++collisions >= 32767) return kNoId;
  }
}

int32_t Semaphores::Create(const SemaParam& param) {
  auto sema = std::make_shared<SemaInfo>();
  sema->max_count = param.max_count > 1 ? param.max_count : 1;
  // Relies on max_count being at least 1 by now: a request of maximum 0 and initial 5 gives 1 and
  // 1, and a negative initial count gives 0.
  sema->init_count = std::min(param.init_count > 0 ? param.init_count : 0, sema->max_count);
  sema->count = sema->init_count;
  sema->attr = param.attr;
  sema->option = param.option;
  return table_.Locked([&](std::map<int32_t, Ref>& table) {
    const int32_t id = TakeId(table);
    if (id > 0) table[id] = std::move(sema);
    return id;
  });
}

int32_t Semaphores::Delete(int32_t id) { return table_.Delete(id) ? 0 : kUnknown; }

// The list must not be empty, since index 0 is the starting choice. For (priority, seq) entries
// (5,10), (3,12), (3,11), priority order picks index 2 and arrival order picks index 0.
size_t Semaphores::ChooseWaiter(const SemaInfo& sema) {
  const bool by_priority = (sema.attr & 1) != 0;
  size_t best = 0;
  for (size_t i = 1; i < sema.waiters.size(); ++i) {
    const SemaInfo::Waiter& w = sema.waiters[i];
    const SemaInfo::Waiter& b = sema.waiters[best];
    const bool before = by_priority ? (w.priority < b.priority || (w.priority == b.priority && w.seq < b.seq))
                                    : w.seq < b.seq;
    if (before) best = i;
  }
  return best;
}

int32_t Semaphores::Signal(int32_t id) {
  // A routed signal returns 0 before the id is looked up, so its caller does not learn of an
  // unknown id or a full count.
  if (EeEventQueue::Instance().RouteIfForeign({EeEventQueue::kSemaSignal, id, 0})) return 0;
  Ref sema = Lookup(id);
  if (!sema) return kUnknown;
  SemaInfo::Waiter chosen;
  {
    std::lock_guard<std::mutex> lock(sema->mutex);
    if (sema->waiters.empty()) {
      if (sema->count >= sema->max_count) return kAtMaximum;
      sema->count += 1;
      sema->wake.notify_one();
      return 0;
    }
    const size_t index = ChooseWaiter(*sema);
    chosen = sema->waiters[index];
    sema->waiters.erase(sema->waiters.begin() + ptrdiff_t(index));
    // The unit goes to that thread directly: the count does not change.
    if (ThreadRef record = ThreadManager::Instance().Lookup(chosen.tid)) {
      record->granted.store(true, std::memory_order_release);
    }
    // All sleepers share one condition variable, so notify_one could wake a thread other than the
    // chosen one. The grant is stored first, for the woken thread to find.
    sema->wake.notify_all();
  }
  // Runs after the mutex is released, as the run token requires. The thread is made ready before
  // the preempt point so that it can be considered there.
  if (chosen.tid != 0) {
    EeRunToken::Instance().MakeReady(chosen.tid, chosen.priority);
    EeRunToken::Instance().PreemptPoint();
  }
  return 0;
}

int32_t Semaphores::Wait(int32_t id) {
  Ref sema = Lookup(id);
  if (!sema) return kUnknown;
  return WaitOnObject(
      *sema, kDeleted, kReleaseWait,
      [&](bool, const ThreadRef& record, int32_t tid) {
        if (sema->count >= 1) {
          sema->count -= 1;
          return WaitPass{};
        }
        ThreadManager::Instance().EnterObjectWait(record, ThreadInfo::kSema, id);
        // The priority is read once here, so ChooseWaiter ranks this wait by its value at the
        // start.
        sema->waiters.push_back({tid, ThreadManager::PriorityOf(record), EeRunToken::NextSeq()});
        return WaitPass{true};
      },
      [&] { return sema->count > 0; }, [&](int32_t tid) { RemoveFirstWaiter(&sema->waiters, tid); },
      [](const ThreadRef&) { return 0; });
}

int32_t Semaphores::Poll(int32_t id) {
  // Applies queued host signals first, so that their units count in the test below.
  EeEventQueue::Instance().DrainIfPendingOnHolder();
  Ref sema = Lookup(id);
  if (!sema) return kUnknown;
  std::lock_guard<std::mutex> lock(sema->mutex);
  if (sema->count < 1) return kNoUnit;
  sema->count -= 1;
  return 0;
}

int32_t Semaphores::ReferStatus(int32_t id, SemaStatus* out) {
  Ref sema = Lookup(id);
  if (!sema) return kUnknown;
  std::lock_guard<std::mutex> lock(sema->mutex);
  // A null out still tells the caller whether the id exists.
  if (out != nullptr) {
    *out = SemaStatus{sema->count, sema->max_count, sema->init_count, int32_t(sema->waiters.size()),
                      sema->attr, sema->option};
  }
  return 0;
}

void Semaphores::RemoveWaiter(int32_t id, int32_t tid) {
  Ref sema = Lookup(id);
  if (!sema) return;
  std::lock_guard<std::mutex> lock(sema->mutex);
  RemoveFirstWaiter(&sema->waiters, tid);
}

void Semaphores::WakeSleepers(int32_t id) { table_.WakeSleepers(id); }
void Semaphores::WakeAll() { table_.WakeAll(); }
Semaphores::Table Semaphores::SnapshotTable() { return table_.Snapshot(); }

void Semaphores::InstallTable(const Table& table) {
  const int64_t largest = table_.Install(table);
  table_.Locked([&](std::map<int32_t, Ref>&) {
    next_id_ = int32_t(uint32_t(largest) + 1u);  // past the signed range: the rule's 1
    return 0;
  });
}

void Semaphores::ResetForTest() {
  table_.Clear();
  table_.Locked([&](std::map<int32_t, Ref>&) {
    next_id_ = 1;
    return 0;
  });
}

}  // namespace orvo::ee
