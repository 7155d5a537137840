#pragma once
// Alarms: the console kernel's one-shot alarms. A guest asks for its handler to run after a number
// of ticks of the kernel's timer; whoever drives the tick calls FireDue with the current tick, and
// the due handlers run in the order of their ids, outside the lock (a handler may set or release
// alarms). Ids are handed out from 1 and never wrapped: once 2,147,483,647 has been given,
// SetAlarm refuses with -1 and arms nothing.
//
// Threading: any host thread; one mutex guards the entries and the id counter.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace orvo::ee {

class Alarms {
 public:
  using Handler = std::function<void(int32_t id, uint32_t ticks, uint32_t arg)>;
  struct Entry {
    int32_t id = 0;
    uint64_t due = 0;    // fires at or after this tick
    uint32_t ticks = 0;  // the delay as asked (0 included)
    uint32_t arg = 0;
    Handler handler;  // may be empty
  };
  static constexpr int32_t kNone = -1;

  static Alarms& Instance();  // never destroyed

  // The alarm's id, due at now + ticks (a delay of 0 counts as 1), or -1 past the last id.
  int32_t SetAlarm(uint64_t now, uint32_t ticks, Handler handler, uint32_t arg);
  int32_t ReleaseAlarm(int32_t id);  // 0, or -1 when no alarm with the id is armed
  // Fires every alarm due at `now` (in id order) and returns how many were due.
  int32_t FireDue(uint64_t now);
  size_t ArmedCount();
  void ResetForTest();
  void SetNextIdForTest(int64_t next_id);

 private:
  Alarms() = default;

  std::mutex mutex_;
  std::vector<Entry> entries_;  // in the order set
  int64_t next_id_ = 1;         // wider than an id, so handing out the last one cannot overflow
};

}  // namespace orvo::ee
