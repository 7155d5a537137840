/*
 * Moves kernel changes from host threads without the run token to a thread that holds it. A change
 * goes from RouteIfForeign through Enqueue into the ring, sets pending_ and pokes the parked
 * threads; the token's post-acquire hook, or a holder's call to DrainIfPendingOnHolder, then
 * passes each event to the applier. While that runs, t_applying marks the thread, so kernel calls
 * made by the applier act directly instead of being queued again.
 */
#include "engine/ee/kernel/event_queue.h"

#include "engine/ee/kernel/run_token.h"

namespace orvo::ee {
namespace {

thread_local bool t_applying = false;  // this host thread is applying queued events

void DrainAfterAcquire() { EeEventQueue::Instance().DrainIfPendingOnHolder(); }

}  // namespace

EeEventQueue& EeEventQueue::Instance() {
  static EeEventQueue* const queue = new EeEventQueue;
  return *queue;
}

EeEventQueue::EeEventQueue() { EeRunToken::Instance().SetPostAcquireHook(&DrainAfterAcquire); }

void EeEventQueue::Enqueue(const Event& event) {
  {
    std::lock_guard<std::mutex> lock(queue_lock_);
    if (count_ >= kCapacity) {
      dropped_.fetch_add(1);
    } else {
      // The free slot lies count_ places after the oldest event, wrapping at the end: head_ 250
      // with 10 queued gives 260 % 256 = slot 4.
      ring_[(head_ + count_) % kCapacity] = event;
      count_ += 1;
    }
    // Set after a drop as well, since a full ring still needs draining.
    pending_.store(true, std::memory_order_release);
  }
  PokeParks();
}

bool EeEventQueue::RouteIfForeign(const Event& event) {
  if (CallerMayMutate()) return false;
  Enqueue(event);
  return true;
}

bool EeEventQueue::CallerMayMutate() {
  return EeRunToken::CurrentThreadHoldsToken() || t_applying;
}

bool EeEventQueue::ApplyingOnThisThread() { return t_applying; }

void EeEventQueue::DrainOnToken() {
  // Saved and restored so that a drain nested inside an applier does not unmark the thread while
  // the outer drain is still running.
  const bool saved = t_applying;
  t_applying = true;
  std::unique_lock<std::mutex> lock(queue_lock_);
  while (count_ != 0) {
    // Copied out because the slot may be reused by Enqueue as soon as the lock is let go.
    const Event event = ring_[head_];
    head_ = (head_ + 1) % kCapacity;
    count_ -= 1;
    lock.unlock();
    Applier applier;
    {
      std::lock_guard<std::mutex> guard(applier_lock_);
      applier = applier_;
    }
    if (applier) applier(event);
    lock.lock();
  }
  // Cleared under the same hold of queue_lock_ that found the ring empty; otherwise an event
  // queued in between could lose its pending mark.
  pending_.store(false, std::memory_order_release);
  lock.unlock();
  t_applying = saved;
}

void EeEventQueue::DrainIfPendingOnHolder() {
  if (!EeRunToken::CurrentThreadHoldsToken()) {
    non_holder_drain_requests_.fetch_add(1);
    return;
  }
  if (pending_.load(std::memory_order_acquire)) DrainOnToken();
}

bool EeEventQueue::Pending() const { return pending_.load(std::memory_order_acquire); }

uint64_t EeEventQueue::NonHolderDrainRequests() const { return non_holder_drain_requests_.load(); }

uint64_t EeEventQueue::Dropped() const { return dropped_.load(); }

int32_t EeEventQueue::Size() {
  std::lock_guard<std::mutex> lock(queue_lock_);
  return count_;
}

void EeEventQueue::SetApplier(Applier applier) {
  std::lock_guard<std::mutex> lock(applier_lock_);
  applier_ = nullptr;
  applier_ = std::move(applier);
}

int EeEventQueue::RegisterPark(std::mutex* mutex, std::condition_variable* wake) {
  std::lock_guard<std::mutex> lock(park_lock_);
  for (int i = 0; i < kParks; ++i) {
    if (!parks_[i].used) {
      parks_[i] = Park{mutex, wake, true};
      return i;
    }
  }
  return -1;
}

// Waits on park_lock_ while a poke is in progress, so the mutex and condition variable stay alive
// until PokeParks has finished with them.
void EeEventQueue::UnregisterPark(int index) {
  if (index < 0 || index >= kParks) return;
  std::lock_guard<std::mutex> lock(park_lock_);
  parks_[index] = Park{};
}

void EeEventQueue::PokeParks() {
  std::lock_guard<std::mutex> lock(park_lock_);
  for (Park& park : parks_) {
    if (!park.used) continue;
    // Taking the waiter's mutex first means a waiter that has just tested its condition is
    // already asleep when the notify comes.
    park.mutex->lock();
    park.mutex->unlock();
    park.wake->notify_all();
  }
}

EeEventQueue::ParkReg::ParkReg(std::mutex& mutex, std::condition_variable& wake)
    : index_(Instance().RegisterPark(&mutex, &wake)) {}

EeEventQueue::ParkReg::~ParkReg() {
  if (index_ >= 0 && index_ < kParks) Instance().UnregisterPark(index_);
}

void EeEventQueue::ResetForTest() {
  {
    std::lock_guard<std::mutex> lock(queue_lock_);
    head_ = 0;
    count_ = 0;
    pending_.store(false, std::memory_order_release);
  }
  non_holder_drain_requests_.store(0);
  dropped_.store(0);
}

}  // namespace orvo::ee
