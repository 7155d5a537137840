#pragma once
// EeEventQueue: changes of guest kernel state asked for by host threads that do not hold the run
// token (signal a semaphore, set or clear an event flag, wake, release or resume a thread, raise
// an interrupt). They are queued in a fixed ring of 256 and applied, in order, on whichever thread
// next holds the token: building the queue makes the token's post-acquire hook drain it. Guest
// threads parked outside the token register their mutex and condition variable, and every enqueue
// pokes them so that one takes the token and drains.
//
// Threading: any host thread. The queue lock is never held while the applier runs (an applier may
// enqueue); the park lock is taken before a parked waiter's own mutex, so a waiter never
// registers, unregisters or enqueues while holding its registered mutex.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace orvo::ee {

class EeEventQueue {
 public:
  static constexpr int kCapacity = 256;
  static constexpr int kParks = 64;

  enum Kind : uint8_t {
    kSemaSignal = 0,      // target: semaphore id
    kEventFlagSet = 1,    // target: event-flag id, value: bits to set
    kEventFlagClear = 2,  // target: event-flag id, value: the bits kept
    kWakeup = 3,          // target: thread id
    kReleaseWait = 4,     // target: thread id
    kResume = 5,          // target: thread id
    kIntcRaise = 6,       // target: interrupt cause
  };

  struct Event {
    uint8_t kind = 0;
    int32_t target = 0;
    uint32_t value = 0;
  };
  using Applier = std::function<void(const Event&)>;

  // Made on first use and never destroyed.
  static EeEventQueue& Instance();

  // Appends (or, with 256 queued, drops and counts) and pokes the parks either way.
  void Enqueue(const Event& event);
  // True, with the event queued, when the caller may not change guest state itself; false when it
  // holds the token or is applying events, and then the caller applies the change directly.
  bool RouteIfForeign(const Event& event);
  static bool CallerMayMutate();
  static bool ApplyingOnThisThread();
  // Applies every queued event on the calling thread, in enqueue order; events an applier queues
  // are drained in the same call. With no applier, drained events are discarded.
  void DrainOnToken();
  // Drains when the caller holds the token and events are pending; a caller without the token
  // only counts the request.
  void DrainIfPendingOnHolder();
  bool Pending() const;  // acquire
  uint64_t NonHolderDrainRequests() const;
  uint64_t Dropped() const;
  int32_t Size();

  // Replaces the applier (the previous one is destroyed first).
  void SetApplier(Applier applier);

  // Index 0..63 of the first free registration, or -1 when all are taken (that waiter is then
  // not poked and wakes only on its own condition).
  int RegisterPark(std::mutex* mutex, std::condition_variable* wake);
  void UnregisterPark(int index);  // indexes outside 0..63 ignored
  void PokeParks();

  // A registration for the scope's life.
  class ParkReg {
   public:
    ParkReg(std::mutex& mutex, std::condition_variable& wake);
    ~ParkReg();
    ParkReg(const ParkReg&) = delete;
    ParkReg& operator=(const ParkReg&) = delete;
    int index() const { return index_; }

   private:
    int index_;
  };

  // Empties the ring and zeroes the counters; the applier and the registrations stay.
  void ResetForTest();

 private:
  EeEventQueue();

  struct Park {
    std::mutex* mutex = nullptr;
    std::condition_variable* wake = nullptr;
    bool used = false;
  };

  std::mutex queue_lock_;
  Event ring_[kCapacity];
  int32_t head_ = 0;
  int32_t count_ = 0;
  std::atomic<bool> pending_{false};
  std::atomic<uint64_t> non_holder_drain_requests_{0};
  std::atomic<uint64_t> dropped_{0};
  std::mutex applier_lock_;
  Applier applier_;
  std::mutex park_lock_;
  Park parks_[kParks];
};

}  // namespace orvo::ee
