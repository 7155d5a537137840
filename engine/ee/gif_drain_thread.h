// `GifDrainThread`: drains a `GifArbiter` in the background. It sleeps on a condition variable
// until notified, runs one drain pass per wake-up and counts completed passes, so that other
// threads can wait for the stream to be fed (`DrainFence`) or tell an idle point
// (`DrainIdleGeneration`). A stop always gets one final pass.
//
// Start, Stop and the destructor belong to the owner's thread (never the drain thread itself);
// Notify and the queries may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/platform/host.h"

namespace orvo::ee {

class GifArbiter;

class GifDrainThread {
 public:
  using StartHook = void (*)(void* argument);

  // `stack_bytes` 0 keeps the system's default stack.
  explicit GifDrainThread(GifArbiter& arbiter, size_t stack_bytes = 0);
  ~GifDrainThread();  // stops the thread
  GifDrainThread(const GifDrainThread&) = delete;
  GifDrainThread& operator=(const GifDrainThread&) = delete;

  // Attaches itself to the arbiter and starts the thread, which runs `hook` (when not null)
  // before its first wait. Nothing when already running. When the thread cannot be started it
  // writes one line, detaches again and stays stopped: drains then run on their callers.
  void Start(StartHook hook, void* argument);
  void Stop();
  void Notify();

  bool Running() const { return running_.load(); }
  bool OnDrainThread() const;
  bool Working() const { return working_.load(); }  // a pass runs now
  uint64_t PassGeneration() const { return generation_.load(); }
  // From another thread: returns after two more passes have completed (or the thread stops).
  // At once when not running or on the drain thread.
  void DrainFence();
  // 1 when not running; 0 while a pass runs or the arbiter holds pending slots or bytes; else
  // the pass generation + 1 (never 0 when idle).
  uint64_t DrainIdleGeneration() const;
  void Loop();

 private:
  static void Entry(void* self);

  GifArbiter& arbiter_;
  size_t stack_bytes_;
  orvo::host::NativeThread thread_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable pass_done_;
  bool notified_ = false;        // under mutex_
  bool stop_requested_ = false;  // under mutex_
  std::atomic<bool> running_{false};
  std::atomic<bool> working_{false};
  std::atomic<uint64_t> generation_{0};
  std::atomic<std::thread::id> thread_id_{};
  StartHook hook_ = nullptr;
  void* hook_argument_ = nullptr;
};

}  // namespace orvo::ee
