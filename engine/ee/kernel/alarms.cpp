/*
 * Keeps the armed alarms in a list and runs those whose tick has come. SetAlarm stores an absolute
 * due tick, ReleaseAlarm removes an entry by id, and FireDue moves the due entries out under the
 * mutex, then calls their handlers without it. As an entry leaves the list before its handler
 * runs, it fires once, and an alarm set by a handler waits for a later FireDue.
 */
#include "engine/ee/kernel/alarms.h"

#include <algorithm>
#include <limits>

namespace orvo::ee {

Alarms& Alarms::Instance() {
  static Alarms* const alarms = new Alarms;
  return *alarms;
}

int32_t Alarms::SetAlarm(uint64_t now, uint32_t ticks, Handler handler, uint32_t arg) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (next_id_ > std::numeric_limits<int32_t>::max()) return kNone;
  const int32_t id = int32_t(next_id_);
  next_id_ += 1;
  const uint64_t delay = ticks != 0 ? ticks : 1;  // never due at the tick it was set
  // Saturates instead of wrapping: at two ticks below the maximum, a delay of 5 would otherwise be
  // due at tick 2.
  const uint64_t due = now > std::numeric_limits<uint64_t>::max() - delay ? std::numeric_limits<uint64_t>::max()
                                                                          : now + delay;
  entries_.push_back(Entry{id, due, ticks, arg, std::move(handler)});
  return id;
}

int32_t Alarms::ReleaseAlarm(int32_t id) {
  Handler gone;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
  if (it == entries_.end()) return kNone;
  gone = std::move(it->handler);
  entries_.erase(it);
  return 0;
}

int32_t Alarms::FireDue(uint64_t now) {
  std::vector<Entry> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto keep = std::stable_partition(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.due > now; });
    due.assign(std::make_move_iterator(keep), std::make_move_iterator(entries_.end()));
    entries_.erase(keep, entries_.end());
  }
  std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  // These entries are no longer armed, so releasing one from an earlier handler returns -1 and its
  // own handler still runs.
  for (Entry& entry : due) {
    if (entry.handler) entry.handler(entry.id, entry.ticks, entry.arg);
  }
  return int32_t(due.size());
}

size_t Alarms::ArmedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void Alarms::ResetForTest() {
  // Declared ahead of the lock, so the handlers are destroyed after the mutex is released.
  std::vector<Entry> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(entries_);
  next_id_ = 1;
}

void Alarms::SetNextIdForTest(int64_t next_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  next_id_ = next_id;
}

}  // namespace orvo::ee
