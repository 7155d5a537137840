/*
 * Runs the guest's event-flag calls along one path: find the id in the shared table, lock that
 * flag's mutex, then test or change its pattern. Set and Clear first offer the change to
 * EeEventQueue, so a thread that may not touch guest state only queues it and gets 0, even for an
 * unknown id. Wait either takes the pattern at once or joins the flag's waiter list; Set later
 * picks waiters from that list and hands each its pattern through its thread record. The list and
 * wait_count change together under the flag's mutex.
 */
#include "engine/ee/kernel/event_flags.h"

#include <algorithm>
#include <limits>

namespace orvo::ee {

// With pattern 0x6 and bits 0x3, kAny is met by the shared bit 0x2; without kAny the test fails,
// because 0x2 is not the whole of 0x3.
bool EventFlags::Satisfied(uint32_t pattern, uint32_t bits, uint32_t mode) {
  return (mode & kAny) != 0 ? (pattern & bits) != 0 : (pattern & bits) == bits;
}

// kClearAll wins when both clear modes are given. Pattern 0xF released on bits 0x5 leaves 0xA with
// kClearBits, 0 with kClearAll and 0xF with neither.
uint32_t EventFlags::AfterRelease(uint32_t pattern, uint32_t bits, uint32_t mode) {
  if ((mode & kClearAll) != 0) return 0;
  if ((mode & kClearBits) != 0) return pattern & ~bits;
  return pattern;
}

EventFlags& EventFlags::Instance() {
  static EventFlags* const flags = new EventFlags;
  return *flags;
}

EventFlags::Ref EventFlags::Lookup(int32_t id) { return table_.Lookup(id); }

int32_t EventFlags::Create(const EventFlagParam& param) {
  auto flag = std::make_shared<EventFlagInfo>();
  flag->attr = param.attr;
  flag->option = param.option;
  flag->init_pattern = flag->pattern = param.init_pattern;
  return table_.Locked([&](std::map<int32_t, Ref>& table) {
    if (next_id_ > std::numeric_limits<int32_t>::max()) return kNoId;
    const int32_t id = int32_t(next_id_);
    next_id_ += 1;
    table[id] = std::move(flag);
    return id;
  });
}

int32_t EventFlags::Delete(int32_t id) { return table_.Delete(id) ? 0 : kUnknown; }

int32_t EventFlags::Set(int32_t id, uint32_t bits) {
  if (EeEventQueue::Instance().RouteIfForeign({EeEventQueue::kEventFlagSet, id, bits})) return 0;
  Ref flag = Lookup(id);
  if (!flag) return kUnknown;
  if (bits == 0) return 0;
  std::vector<std::pair<int32_t, int32_t>> released;  // (tid, priority) in release order
  {
    std::lock_guard<std::mutex> lock(flag->mutex);
    flag->pattern |= bits;
    // The loop walks a sorted copy because RemoveFirstWaiter edits flag->waiters on the way. The
    // smaller priority number goes first; seq settles ties, and decides alone when attr bit 0 is
    // off.
    std::vector<EventFlagInfo::Waiter> order = flag->waiters;
    const bool by_priority = (flag->attr & 1) != 0;
    std::sort(order.begin(), order.end(), [&](const EventFlagInfo::Waiter& a, const EventFlagInfo::Waiter& b) {
      if (by_priority && a.priority != b.priority) return a.priority < b.priority;
      return a.seq < b.seq;
    });
    for (const EventFlagInfo::Waiter& w : order) {
      // Each release may have changed the pattern for the waiters after it.
      if (!Satisfied(flag->pattern, w.bits, w.mode)) continue;
      if (ThreadRef record = ThreadManager::Instance().Lookup(w.tid)) {
        std::lock_guard<std::mutex> thread(record->lock);
        // Stored before AfterRelease runs, so the waiter receives the pattern that satisfied it.
        // The release store to granted comes second: a thread that reads it as true with acquire
        // order also sees this value.
        record->released_pattern = flag->pattern;
        record->granted.store(true, std::memory_order_release);
      }
      // If two waiters want 0x1 and the first has kClearBits, setting 0x1 on an empty pattern
      // releases the first and leaves the second asleep, with the pattern back at 0.
      flag->pattern = AfterRelease(flag->pattern, w.bits, w.mode);
      released.emplace_back(w.tid, w.priority);
      RemoveFirstWaiter(&flag->waiters, w.tid);
    }
    flag->wait_count -= int32_t(released.size());
  }
  flag->wake.notify_all();
  for (const auto& [tid, priority] : released) EeRunToken::Instance().MakeReady(tid, priority);
  if (!released.empty()) EeRunToken::Instance().PreemptPoint();
  return 0;
}

int32_t EventFlags::Clear(int32_t id, uint32_t bits) {
  if (EeEventQueue::Instance().RouteIfForeign({EeEventQueue::kEventFlagClear, id, bits})) return 0;
  Ref flag = Lookup(id);
  if (!flag) return kUnknown;
  {
    std::lock_guard<std::mutex> lock(flag->mutex);
    // An AND can only turn bits off (0xFF with bits 0xF0 becomes 0xF0), so no waiter has to be
    // tested here.
    flag->pattern &= bits;
  }
  flag->wake.notify_all();
  return 0;
}

// Zero bits are refused because they make no useful wait: Satisfied would be true for every
// pattern without kAny and false for every pattern with it. A bad mode is reported ahead of zero
// bits.
int32_t EventFlags::CheckWait(uint32_t bits, uint32_t mode) {
  if ((mode & ~(kAny | kClearBits | kClearAll)) != 0) return kIllegalMode;
  if (bits == 0) return kZeroBits;
  return 0;
}

int32_t EventFlags::Wait(int32_t id, uint32_t bits, uint32_t mode, uint32_t* out) {
  if (const int32_t bad = CheckWait(bits, mode)) return bad;
  Ref flag = Lookup(id);
  if (!flag) return kUnknown;
  return WaitOnObject(
      *flag, kDeleted, kReleaseWait,
      [&](bool waited, const ThreadRef& record, int32_t tid) {
        if ((flag->attr & 2) == 0 && flag->wait_count >= 1) {
          // After a wait of its own the thread still leaves its object wait.
          return WaitPass{false, kOneWaiterOnly, !waited};
        }
        if (Satisfied(flag->pattern, bits, mode)) {
          if (out != nullptr) *out = flag->pattern;
          flag->pattern = AfterRelease(flag->pattern, bits, mode);
          return WaitPass{};
        }
        ThreadManager::Instance().EnterObjectWait(record, ThreadInfo::kEventFlag, id);
        flag->wait_count += 1;
        flag->waiters.push_back(
            {tid, ThreadManager::PriorityOf(record), EeRunToken::NextSeq(), bits, mode});
        return WaitPass{true};
      },
      [] { return false; },
      [&](int32_t tid) {
        // Set has already removed and uncounted a waiter it released, so the count drops only if
        // the entry was still listed.
        if (RemoveFirstWaiter(&flag->waiters, tid)) flag->wait_count -= 1;
      },
      [&](const ThreadRef& record) {
        if (out != nullptr) {
          std::lock_guard<std::mutex> lock(record->lock);
          *out = record->released_pattern;
        }
        return 0;
      });
}

int32_t EventFlags::Poll(int32_t id, uint32_t bits, uint32_t mode, uint32_t* out) {
  if (const int32_t bad = CheckWait(bits, mode)) return bad;
  // Applies sets and clears queued by host threads before the pattern is tested, so a guest loop
  // that only polls still sees them.
  EeEventQueue::Instance().DrainIfPendingOnHolder();
  Ref flag = Lookup(id);
  if (!flag) return kUnknown;
  std::lock_guard<std::mutex> lock(flag->mutex);
  if ((flag->attr & 2) == 0 && flag->wait_count >= 1) return kOneWaiterOnly;
  if (!Satisfied(flag->pattern, bits, mode)) return kNotMet;
  if (out != nullptr) *out = flag->pattern;
  flag->pattern = AfterRelease(flag->pattern, bits, mode);
  return 0;
}

void EventFlags::RemoveWaiter(int32_t id, int32_t tid) {
  Ref flag = Lookup(id);
  if (!flag) return;
  std::lock_guard<std::mutex> lock(flag->mutex);
  if (RemoveFirstWaiter(&flag->waiters, tid)) flag->wait_count -= 1;
}

void EventFlags::WakeSleepers(int32_t id) { table_.WakeSleepers(id); }
void EventFlags::WakeAll() { table_.WakeAll(); }
EventFlags::Table EventFlags::SnapshotTable() { return table_.Snapshot(); }

void EventFlags::InstallTable(const Table& table) {
  const int64_t largest = table_.Install(table);
  table_.Locked([&](std::map<int32_t, Ref>&) {
    // After an Install result of 2,147,483,647 this becomes 2,147,483,648, which fits in 64 bits
    // and makes Create refuse.
    next_id_ = largest + 1;
    return 0;
  });
}

void EventFlags::ResetForTest() {
  table_.Clear();
  table_.Locked([&](std::map<int32_t, Ref>&) {
    next_id_ = 1;
    return 0;
  });
}

}  // namespace orvo::ee
