#pragma once
// EeRunToken: the one run token of the guest kernel model. Each guest thread runs on a host
// thread of its own, but only the host thread that holds the token runs guest code or changes
// guest kernel state. Guest threads wait for it, give it up when they block, and hand it over at
// preemption points to a strictly more urgent ready thread; a host thread that is no guest thread
// takes it ahead of every guest thread through HostGate.
//
// Thread ids: a positive tid is a guest thread, -1 is no guest thread, -2 a host gate. A lower
// priority number is more urgent (guest threads 0..127, a gate -1).
//
// Threading: any host thread may call anything. One state lock guards the table; the condition
// variable is always notified with notify-all after the lock is released; the gate lock is taken
// before the state lock and held for a gate's whole life. Per-host-thread state is thread-local.
// No operation allocates.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace orvo::ee {

class EeRunToken {
 public:
  static constexpr int32_t kNoThread = -1;
  static constexpr int32_t kGateTid = -2;
  static constexpr int32_t kGatePriority = -1;
  static constexpr int kSlots = 64;
  static constexpr int kRetiredTids = 256;

  struct ReadySlot {
    int32_t tid = -1;
    int32_t priority = 0;
    uint64_t seq = 0;  // readiness sequence number; 0: not numbered yet
    bool used = false;
  };

  // The process's token, made on first use and never destroyed (threads may still wait on it at
  // exit). Safe from any thread, also during static construction.
  static EeRunToken& Instance();
  // The next readiness sequence number (process-wide, from 1). Semaphore and event-flag waiters
  // draw theirs from the same counter.
  static uint64_t NextSeq();

  // The hook runs after each acquisition by GuestEnter, BlockEnd, PreemptPoint and Rotate.
  void SetPostAcquireHook(void (*hook)());
  void RunPostAcquire();

  // Tids outside 0..255 read as not retired and are ignored on write.
  bool IsRetired(int32_t tid);
  void SetRetired(int32_t tid, bool retired);

  // Waits until tid is the elected owner (or the token is shut down) and marks it running. No hook.
  void AcquireSlow(int32_t tid);
  // Attaches the calling host thread as guest thread tid; returns holding the token.
  void GuestEnter(int32_t tid, int32_t priority);
  // Detaches for good (the tid is retired); nothing unless the caller runs tid.
  void GuestExit(int32_t tid);
  // Gives the token up and leaves the ready table; BlockEnd comes back with the last priority.
  void BlockBegin(int32_t tid);
  void BlockEnd(int32_t tid);
  // Puts a thread into the ready table. A thread with a slot keeps its priority and place; a
  // retired tid is refused and counted; a full table adds nothing. Never displaces the owner.
  void MakeReady(int32_t tid, int32_t priority);
  // Nestable block brackets of the calling guest thread: only the outermost gives up and takes
  // back the token. Nothing on a host thread with no guest tid.
  void ParkBegin();
  void ParkEnd();
  // Yields when a strictly more urgent thread is ready.
  void PreemptPoint();
  // With the caller's own priority: the caller moves behind its peers and yields to one of them.
  // With another priority: the first thread of that level moves to the back; no yield.
  void Rotate(int32_t priority);
  // A ready or running thread's new priority, with a fresh place; no election, no yield.
  void SetPriority(int32_t tid, int32_t priority);
  // Takes tid out of the ready table without touching its host thread.
  void Drop(int32_t tid);
  // Hold elections (and detach the calling guest thread) around a relaunch of guest execution.
  void BeginRelaunch();
  void EndRelaunch();
  // Ends every wait for the token, now and later, until RestartAfterJoin.
  void Shutdown();
  // Back to the initial state after Shutdown, once no host thread is attached and no gate lives.
  // On refusal false, `error` (when given) set, nothing changed.
  [[nodiscard]] bool RestartAfterJoin(std::string* error);

  static bool CurrentThreadHoldsToken();
  static int32_t CurrentTid();
  bool ElectionHeld();
  int32_t OwnerForTest();
  uint64_t RetiredReadyNoops();
  bool AnyReadyBesides(int32_t tid);
  // Whether the calling guest thread runs as the token's owner, unparked, with elections live:
  // the moment a savestate writer may capture its state.
  bool CanCaptureCurrentThread();

  // Everything, the caller's thread-local state included, back to the initial values. The hook
  // and the sequence counter are kept.
  void ResetForTest();

  // Takes the token for a host thread that is no guest thread, ahead of every guest thread;
  // gates never overlap.
  class HostGate {
   public:
    HostGate();
    ~HostGate();
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;
  };

  // ParkBegin for its life; inactive (nothing at all) on a thread with tid -1 or -2.
  class ParkScope {
   public:
    ParkScope();
    ~ParkScope();
    ParkScope(const ParkScope&) = delete;
    ParkScope& operator=(const ParkScope&) = delete;

   private:
    bool active_;
  };

 private:
  EeRunToken() = default;

  ReadySlot* FindReady(int32_t tid);
  ReadySlot* SlotFor(int32_t tid);
  void FreeSlot(int32_t tid);
  void ElectLocked();
  void ReleaseLocked(int32_t tid);
  bool RetiredLocked(int32_t tid) const;
  void MakeReadyLocked(int32_t tid, int32_t priority, bool* notify);
  // Waits as tid and marks the caller as holder.
  void WaitForToken(int32_t tid);
  int32_t CallerPriorityLocked() const;

  std::mutex state_lock_;
  std::condition_variable changed_;
  ReadySlot ready_[kSlots];
  bool retired_[kRetiredTids] = {};
  uint64_t retired_ready_noops_ = 0;
  int32_t owner_ = kNoThread;
  bool owner_running_ = false;
  bool shutdown_ = false;
  bool election_held_ = false;
  int32_t attached_ = 0;
  int32_t gates_ = 0;
  std::mutex gate_lock_;
  void (*post_acquire_hook_)() = nullptr;
};

}  // namespace orvo::ee
