#pragma once
// Semaphores: the console kernel's counting semaphores. A waiting guest thread gives up the run
// token, sleeps on the semaphore's condition variable and takes the token back before it returns;
// a signal with waiters hands the unit to one of them directly (priority or arrival order, by
// attr bit 0). Signals from host threads without the token are queued and applied on the holder.
//
// Threading: any host thread. The table lock is never held while a semaphore's mutex is taken; a
// semaphore's mutex may be held while the thread manager looks a thread up or takes a thread
// record's lock, never the other way round. The run token is called with no semaphore lock held.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <map>

#include "engine/ee/kernel/object_table.h"

namespace orvo::ee {

struct SemaParam {
  uint32_t attr = 0;  // bit 0: waiters served by priority
  int32_t max_count = 0;
  int32_t init_count = 0;
  uint32_t option = 0;
};

struct SemaStatus {
  int32_t count = 0;
  int32_t max_count = 0;
  int32_t init_count = 0;
  int32_t wait_threads = 0;
  uint32_t attr = 0;
  uint32_t option = 0;
};

struct SemaInfo {
  struct Waiter {
    int32_t tid = 0;
    int32_t priority = 0;  // when the wait started; lower is served first
    uint64_t seq = 0;      // arrival, from EeRunToken::NextSeq
  };
  int32_t count = 0;
  int32_t max_count = 1;
  int32_t init_count = 0;
  uint32_t attr = 0;
  uint32_t option = 0;
  bool deleted = false;
  std::vector<Waiter> waiters;  // in the order added
  std::mutex mutex;
  std::condition_variable wake;
};

class Semaphores {
 public:
  static constexpr int32_t kUnknown = -408;
  static constexpr int32_t kReleaseWait = -418;
  static constexpr int32_t kNoUnit = -419;
  static constexpr int32_t kAtMaximum = -420;
  static constexpr int32_t kDeleted = -425;
  static constexpr int32_t kNoId = -1;

  using Ref = std::shared_ptr<SemaInfo>;
  using Table = std::vector<std::pair<int32_t, Ref>>;

  static Semaphores& Instance();  // never destroyed

  Ref Lookup(int32_t id);
  // The new id (1 or more), or -1 when 32,767 successive candidates are in use.
  int32_t Create(const SemaParam& param);
  int32_t Delete(int32_t id);
  int32_t Signal(int32_t id);
  // May end the calling guest thread by ThreadExitUnwind.
  int32_t Wait(int32_t id);
  int32_t Poll(int32_t id);
  int32_t ReferStatus(int32_t id, SemaStatus* out);  // out untouched on -408
  // Takes that thread's first waiter entry off the semaphore.
  void RemoveWaiter(int32_t id, int32_t tid);
  // Wakes the semaphore's sleepers (they test their own conditions).
  void WakeSleepers(int32_t id);
  void WakeAll();
  Table SnapshotTable();  // sorted by id; the records are shared
  void InstallTable(const Table& table);
  void ResetForTest();

 private:
  Semaphores() = default;
  int32_t TakeId(std::map<int32_t, Ref>& table);
  static size_t ChooseWaiter(const SemaInfo& sema);

  ObjectTable<SemaInfo> table_;
  int32_t next_id_ = 1;  // under the table's lock
};

}  // namespace orvo::ee
