#pragma once
// EventFlags: the console kernel's event flags, a 32-bit pattern per flag that guest threads set
// and clear and wait on until any or all of chosen bits are on. Same design as the semaphores: a
// table of shared records, a mutex and condition variable per record, waiters that give up the
// run token while they sleep; only a set releases a sleeper (it never tests the pattern itself).
//
// Ids are handed out from 1 and never wrapped: once 2,147,483,647 has been given, Create refuses
// with -1.
//
// Threading: as for the semaphores. A flag's mutex may be held while a thread record's lock is
// taken (a set stores the released pattern under it), never the other way round.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/ee/kernel/object_table.h"

namespace orvo::ee {

struct EventFlagParam {
  uint32_t attr = 0;  // bit 0: release by priority; bit 1: several waiters allowed
  uint32_t option = 0;
  uint32_t init_pattern = 0;
};

struct EventFlagInfo {
  struct Waiter {
    int32_t tid = 0;
    int32_t priority = 0;
    uint64_t seq = 0;
    uint32_t bits = 0;  // waited for
    uint32_t mode = 0;
  };
  uint32_t attr = 0;
  uint32_t option = 0;
  uint32_t init_pattern = 0;
  uint32_t pattern = 0;
  int32_t wait_count = 0;  // threads waiting now (the single-waiter rule)
  bool deleted = false;
  std::vector<Waiter> waiters;  // in the order added
  std::mutex mutex;
  std::condition_variable wake;
};

class EventFlags {
 public:
  // Wait modes.
  static constexpr uint32_t kAny = 0x01;          // set: any of the bits; clear: all of them
  static constexpr uint32_t kClearBits = 0x10;    // on release, the waited bits go off
  static constexpr uint32_t kClearAll = 0x20;     // on release, every bit goes off
  // Results.
  static constexpr int32_t kNoId = -1;
  static constexpr int32_t kIllegalMode = -405;
  static constexpr int32_t kUnknown = -409;
  static constexpr int32_t kReleaseWait = -418;
  static constexpr int32_t kNotMet = -421;
  static constexpr int32_t kOneWaiterOnly = -422;
  static constexpr int32_t kZeroBits = -423;
  static constexpr int32_t kDeleted = -425;

  using Ref = std::shared_ptr<EventFlagInfo>;
  using Table = std::vector<std::pair<int32_t, Ref>>;

  static bool Satisfied(uint32_t pattern, uint32_t bits, uint32_t mode);
  static uint32_t AfterRelease(uint32_t pattern, uint32_t bits, uint32_t mode);

  static EventFlags& Instance();  // never destroyed

  Ref Lookup(int32_t id);
  int32_t Create(const EventFlagParam& param);  // the new id, or -1 past the last id
  int32_t Delete(int32_t id);
  int32_t Set(int32_t id, uint32_t bits);
  int32_t Clear(int32_t id, uint32_t bits);  // `bits` are the ones kept
  // `out`, when given, receives the pattern before the release cleared any bits (on 0 only).
  // Wait may end the calling guest thread by ThreadExitUnwind.
  int32_t Wait(int32_t id, uint32_t bits, uint32_t mode, uint32_t* out);
  int32_t Poll(int32_t id, uint32_t bits, uint32_t mode, uint32_t* out);
  void RemoveWaiter(int32_t id, int32_t tid);
  void WakeSleepers(int32_t id);
  void WakeAll();
  Table SnapshotTable();
  void InstallTable(const Table& table);
  void ResetForTest();

 private:
  EventFlags() = default;
  // Whether the mode and bits may be waited for: 0, or the error code.
  static int32_t CheckWait(uint32_t bits, uint32_t mode);

  ObjectTable<EventFlagInfo> table_;
  int64_t next_id_ = 1;  // under the table's lock; wider than an id, so the last one cannot overflow it
};

}  // namespace orvo::ee
