/*
 * Runs the arbiter's drain passes on a thread of its own. Notifiers raise a flag under the mutex
 * and wake the loop, which clears the flag, runs one pass and raises the generation that
 * `DrainFence` waits on. The running flag and the attachment to the arbiter together decide where
 * submissions go, so start and stop change them in a fixed order.
 */
#include "engine/ee/gif_drain_thread.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/base/notice.h"
#include "engine/ee/gif_arbiter.h"

namespace orvo::ee {

GifDrainThread::GifDrainThread(GifArbiter& arbiter, size_t stack_bytes)
    : arbiter_(arbiter), stack_bytes_(stack_bytes) {}

GifDrainThread::~GifDrainThread() { Stop(); }

void GifDrainThread::Entry(void* self) {
  auto* thread = static_cast<GifDrainThread*>(self);
  // Stored before the hook and the loop, so `OnDrainThread` already answers true inside them.
  thread->thread_id_.store(std::this_thread::get_id());
  orvo::host::SetCurrentThreadName("qr-gifdrain");
  if (thread->hook_ != nullptr) thread->hook_(thread->hook_argument_);
  thread->Loop();
}

void GifDrainThread::Start(StartHook hook, void* argument) {
  if (running_.load()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = false;
    stop_requested_ = false;
  }
  hook_ = hook;
  hook_argument_ = argument;
  arbiter_.AttachDrainThread(this);
  // Running before the thread exists, so a packet submitted meanwhile already waits in the inbox.
  running_.store(true);
  if (!orvo::host::ThreadCreate(&thread_, &GifDrainThread::Entry, this, stack_bytes_)) {
    // Saved before later calls can overwrite it.
    int error = errno;
    running_.store(false);
    arbiter_.AttachDrainThread(nullptr);
    notice::Diag("orvo.gif", "drain thread not started (%s); drains run on their callers",
                 std::strerror(error));
  }
}

void GifDrainThread::Loop() {
  for (;;) {
    bool stop;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return notified_ || stop_requested_; });
      stop = stop_requested_;
      // Cleared before the pass, so a notification that arrives during it causes another pass
      // instead of being lost.
      notified_ = false;
    }
    working_.store(true);
    arbiter_.DrainPass();
    working_.store(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Raised under the mutex so a fence between its test and its wait cannot miss the change.
      generation_.fetch_add(1);
    }
    pass_done_.notify_all();
    if (stop) return;
  }
}

void GifDrainThread::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = true;
  }
  wake_.notify_one();
}

void GifDrainThread::Stop() {
  if (thread_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = true;
    stop_requested_ = true;
  }
  wake_.notify_one();
  // The thread stays attached and running until joined, because its final pass still uses the
  // arbiter.
  orvo::host::ThreadJoin(thread_);
  thread_ = nullptr;
  running_.store(false);
  thread_id_.store(std::thread::id());
  arbiter_.AttachDrainThread(nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = false;
    stop_requested_ = false;
  }
  pass_done_.notify_all();
}

bool GifDrainThread::OnDrainThread() const {
  return running_.load() && thread_id_.load() == std::this_thread::get_id();
}

void GifDrainThread::DrainFence() {
  if (!running_.load() || OnDrainThread()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Two, because a pass already under way may have collected before the caller's packet arrived:
  // at generation 7 with a pass running, 8 proves nothing and 9 does.
  const uint64_t target = generation_.load() + 2;
  while (generation_.load() < target && !stop_requested_ && running_.load()) {
    // Raised again each round, since the loop sleeps between passes unless notified.
    notified_ = true;
    wake_.notify_one();
    pass_done_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

uint64_t GifDrainThread::DrainIdleGeneration() const {
  if (!running_.load()) return 1;
  if (working_.load() || arbiter_.PendingSlots() != 0 || arbiter_.PendingBytes() != 0) return 0;
  return generation_.load() + 1;
}

}  // namespace orvo::ee
