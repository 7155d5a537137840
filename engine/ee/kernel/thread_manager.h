#pragma once
// ThreadManager: the console kernel's threads for a natively recompiled executable. It keeps the
// table of guest threads (ThreadInfo records by thread id, 2 to 255; id 1 is the boot thread,
// adopted rather than created), carries out the kernel's thread calls and keeps the run token
// informed of every thread that becomes ready, blocks, changes priority or ends. Each started
// guest thread runs on a host worker of its own (thread_workers.cpp): the worker builds the
// initial register state, runs the guest body under the run token and finishes the thread.
//
// Results are the kernel's signed codes (0 success, -403 ... -418; -1 stopped, no worker, no id).
// Ids and priorities from guest calls are checked in the order the calls give them. A thread that
// must end unwinds out of guest code by ThreadExitUnwind, caught only by the worker loop.
//
// Threading: any host thread. Calls that change another thread's wake state from a thread that
// neither holds the run token nor applies queued events are queued and applied on the holder.
// Lock order: the worker-map lock, the table lock, a record's lock; no record lock is held across
// a run-token wait or a guest body. Every park registers its (lock, wake) pair with the event
// queue. Per-host-thread state (the current tid, the worker's incarnation) is thread-local.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ee/emotion_engine_state.h"
#include "engine/ee/kernel/event_queue.h"
#include "engine/platform/host.h"

namespace orvo::ee {

// Thrown on a guest thread to end it; caught only by the worker loop.
struct ThreadExitUnwind {};

// The creation request, as seven guest words.
struct ThreadParam {
  uint32_t attr = 0;
  uint32_t entry = 0;       // guest address of the thread function
  uint32_t stack = 0;       // low end of the stack, 0 for none
  uint32_t stack_size = 0;  // bytes
  uint32_t gp = 0;          // 0 for none
  int32_t init_priority = 0;
  uint32_t option = 0;
};

// The status report, as twelve guest words.
struct ThreadStatus {
  int32_t status = 0;
  uint32_t entry = 0;
  uint32_t stack = 0;
  uint32_t stack_size = 0;
  uint32_t gp = 0;
  int32_t init_priority = 0;
  int32_t priority = 0;
  uint32_t attr = 0;
  uint32_t option = 0;
  int32_t wait_type = 0;
  int32_t wait_id = 0;
  int32_t wakeup_count = 0;
};

// One guest thread, shared by the table, its running worker and snapshots.
struct ThreadInfo {
  // Statuses.
  static constexpr int32_t kRun = 1;
  static constexpr int32_t kReady = 2;
  static constexpr int32_t kWait = 4;
  static constexpr int32_t kSuspend = 8;
  static constexpr int32_t kWaitSuspend = 12;
  static constexpr int32_t kDormant = 16;
  // Wait types.
  static constexpr int32_t kNoWait = 0;
  static constexpr int32_t kSleep = 1;
  static constexpr int32_t kSema = 2;
  static constexpr int32_t kEventFlag = 3;

  uint32_t entry = 0;
  uint32_t stack = 0;
  uint32_t stack_size = 0;
  uint32_t gp = 0;
  int32_t init_priority = 0;
  uint32_t attr = 0;
  uint32_t option = 0;
  uint32_t arg = 0;  // the start argument, passed in a0
  bool active = false;  // an incarnation has been started and has not finished
  int32_t status = kDormant;
  int32_t wait_type = kNoWait;
  int32_t wait_id = 0;  // semaphore or event-flag id
  int32_t wakeup_count = 0;
  int32_t priority = 0;  // current
  int32_t suspend_count = 0;
  std::mutex lock;  // guards every field; `wake` signals their changes
  std::condition_variable wake;
  std::atomic<bool> release_wait{false};  // a waiter that sees it ends its wait with -418
  std::atomic<bool> terminate{false};     // the thread must end
  std::atomic<bool> granted{false};       // a semaphore or event flag was handed to this waiter
  uint32_t released_pattern = 0;          // the event-flag pattern a set handed to this waiter
  EmotionEngineState* context = nullptr;  // the running incarnation's live registers
  uint64_t incarnation = 0;               // number of the current start
  uint64_t generation = 0;                // raised on every change a state capture must notice
  std::thread::id host_thread;            // the worker running the incarnation; none otherwise
  bool parked = false;                    // blocked outside the run token
  bool parked_in_suspend = false;
};

using ThreadRef = std::shared_ptr<ThreadInfo>;

class ThreadManager {
 public:
  // Result codes.
  static constexpr int32_t kStopped = -1;
  static constexpr int32_t kIllegalPriority = -403;
  static constexpr int32_t kIllegalThreadId = -406;
  static constexpr int32_t kUnknownThreadId = -407;
  static constexpr int32_t kDormantThread = -413;
  static constexpr int32_t kNotDormant = -414;
  static constexpr int32_t kNotSuspended = -415;
  static constexpr int32_t kNotWaiting = -416;
  static constexpr int32_t kReleaseWait = -418;

  static constexpr int32_t kBootTid = 1;
  static constexpr uint64_t kDefaultStackBytes = 0x40000000;  // reserved, not committed

  using GuestBody = std::function<void(int32_t tid, EmotionEngineState& state)>;
  using CaptureObserver = std::function<void(int32_t tid, const ThreadRef& record, bool parked)>;
  using Table = std::vector<std::pair<int32_t, ThreadRef>>;

  // Made on first use (installing the event applier) and never destroyed.
  static ThreadManager& Instance();

  ThreadRef Lookup(int32_t tid);
  ThreadRef Current();
  // The calling host thread's guest tid (1 on a host thread that is no worker) and incarnation.
  static int32_t CurrentTid();
  static uint64_t CurrentIncarnation();
  static int32_t PriorityOf(const ThreadRef& record);  // 64 for none
  bool Running() const;

  // The thread calls. Where tid 0 means the caller, the call says so.
  int32_t CreateThread(const ThreadParam& param);  // the new tid, or -1
  int32_t DeleteThread(int32_t tid);
  // `default_sp` and `default_gp` are the caller's, used when the thread has no stack or gp.
  int32_t StartThread(int32_t tid, uint32_t arg, uint32_t default_sp, uint32_t default_gp);
  [[noreturn]] void ExitThread();
  [[noreturn]] void ExitDeleteThread();
  int32_t TerminateThread(int32_t tid);  // tid 0: the caller (which then unwinds)
  int32_t ReferThreadStatus(int32_t tid, ThreadStatus* out);  // tid 0: the caller; the tid
  int32_t SleepThread();
  int32_t WakeupThread(int32_t tid);
  int32_t CancelWakeupThread(int32_t tid);  // tid 0: the caller; the banked count
  int32_t SuspendThread(int32_t tid);       // tid 0: the caller
  int32_t ResumeThread(int32_t tid);        // tid 0: the caller
  int32_t ReleaseWaitThread(int32_t tid);
  int32_t ChangeThreadPriority(int32_t tid, int32_t priority);  // tid 0: the caller; the old one
  int32_t RotateThreadReadyQueue(int32_t priority);
  int32_t DisableDispatchThread() { return 1; }
  int32_t EnableDispatchThread() { return 0; }

  // Object waits of the semaphores and event flags; nothing for an empty reference.
  void EnterObjectWait(const ThreadRef& record, int32_t wait_type, int32_t wait_id);
  void LeaveObjectWait(const ThreadRef& record);
  // Parks the calling guest thread while its suspend count is above 0.
  void WaitWhileSuspended(const ThreadRef& record);
  static void ThrowIfTerminated(const ThreadRef& record);
  // The calling guest thread parks or unparks (only its own running incarnation counts).
  void NotePark(int32_t tid, bool parked);
  void NoteCapturePark(int32_t tid, bool parked, bool in_suspend);
  // Makes the calling host thread guest thread tid (priority not held to 1..127); it does not
  // enter the run token.
  ThreadRef AdoptCurrentThread(int32_t tid, int32_t priority);
  void SetParkObserver(void (*observer)(int32_t tid, bool parked));
  void SetIntcRaise(void (*raise)(int32_t cause));
  void InstallEventApplier();

  // Workers (thread_workers.cpp).
  void SetGuestBody(GuestBody body);
  void SetStackBytes(uint64_t bytes);
  // Starts a worker that continues from a saved register state; false unless the record exists,
  // the body is set and the manager runs.
  bool StartResumed(int32_t tid, const EmotionEngineState& state, GuestBody body);
  // Finishes the calling worker's incarnation early.
  [[nodiscard]] bool ReleaseCurrentThread(std::string* error);
  // One observer of thread changes (savestates); refused when one is attached.
  bool AttachCaptureObserver(const void* key, CaptureObserver observer);
  void DetachCaptureObserver(const void* key);
  void NotifyCapture(int32_t tid, const ThreadRef& record, bool parked);
  // Stops everything: nothing new starts, every wait ends, every thread unwinds.
  void TerminateAll();
  void JoinAll();
  // Joins the workers that finish by the deadline; detaches and describes the others in `error`
  // ("tid:entry=0x...:status=n:wait=n", comma-separated). The count of detached workers.
  int32_t JoinAll(int64_t timeout_ms, std::string* error);
  // Runnable again after TerminateAll and a JoinAll; on refusal false with the reason.
  [[nodiscard]] bool RestartAfterJoin(std::string* error);
  Table SnapshotTable();  // sorted by tid; the records are shared
  void InstallTable(const Table& table);
  // Joins every worker, empties the table, runs again.
  void ResetForTest();

 private:
  struct WorkerArgs {
    ThreadManager* manager = nullptr;
    int32_t tid = 0;
    ThreadRef info;
    uint32_t default_sp = 0;
    uint32_t default_gp = 0;
    std::unique_ptr<EmotionEngineState> saved_state;
    GuestBody body;  // empty: the manager's body
    uint64_t incarnation = 0;
  };

  ThreadManager();
  // The calling host thread's guest tid and incarnation (thread-local).
  static void SetCurrentWorker(int32_t tid, uint64_t incarnation);
  int32_t TakeIdLocked();
  uint64_t NextIncarnation();
  void Apply(const EeEventQueue::Event& event);
  // Wakes the sleepers of the object a thread waits on (semaphore or event flag).
  static void WakeObject(int32_t wait_type, int32_t wait_id);
  // Sleeps on the record's wake, registered with the event queue, until `done` holds (tested
  // under the record's lock) or the system stops.
  void SleepOnRecord(const ThreadRef& record, const std::function<bool()>& done);

  bool SpawnWorker(WorkerArgs* args, int32_t tid);
  static void WorkerMain(void* args);
  void RunGuestThread(WorkerArgs& args);
  static void FreshState(const ThreadInfo& record, const WorkerArgs& args, EmotionEngineState* state);
  bool FinishCurrentThread(int32_t tid, const ThreadRef& record, uint64_t incarnation);
  void JoinHostThread(int32_t tid);
  static void Describe(int32_t tid, const ThreadInfo& record, std::string* error);

  std::mutex table_lock_;
  std::map<int32_t, ThreadRef> threads_;
  int32_t next_id_ = 2;
  std::atomic<bool> running_{true};
  std::atomic<void (*)(int32_t, bool)> park_observer_{nullptr};
  std::atomic<void (*)(int32_t)> intc_raise_{nullptr};

  std::mutex host_lock_;
  std::map<int32_t, orvo::host::NativeThread> host_threads_;  // by tid: joins run in tid order
  std::mutex body_lock_;
  GuestBody guest_body_;
  std::atomic<uint64_t> stack_bytes_{kDefaultStackBytes};
  std::atomic<uint64_t> next_incarnation_{1};
  std::mutex capture_lock_;
  const void* capture_key_ = nullptr;
  CaptureObserver capture_observer_;
};

}  // namespace orvo::ee
