/*
 * Tracks how much of a sample still being produced is valid, through a fixed table of atomic slots
 * shared by the process. A producer claims a slot, raises its landed count as bytes arrive and
 * finally frees it; a reader finds the slot by the vector's address and polls until the count
 * covers what it needs. Counters beside the table record waits and timeouts.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/sample_landing.h"

#include <thread>

namespace title {
namespace {

// Holds a claimed slot until its real address is published, keeping other claimants and waiters
// off it. Never dereferenced.
const SampleLanding::Bytes kClaimed;

using Clock = std::chrono::steady_clock;

}  // namespace

SampleLanding::Slot SampleLanding::slots_[kSlots];
std::atomic<uint32_t> SampleLanding::active_{0};
std::atomic<uint64_t> SampleLanding::waits_{0};
std::atomic<uint32_t> SampleLanding::waiting_{0};
std::atomic<uint64_t> SampleLanding::waited_us_{0};
std::atomic<uint64_t> SampleLanding::timeouts_{0};
std::atomic<int64_t> SampleLanding::wait_limit_ns_{
    std::chrono::nanoseconds(kDefaultWaitLimit).count()};

int SampleLanding::Begin(const Bytes* data, uint32_t landed) {
  if (data == nullptr) return -1;
  for (int i = 0; i < kSlots; ++i) {
    const Bytes* empty = nullptr;
    // The placeholder takes the slot without showing the real address, so the count can be set
    // first; a waiter that matches the new address then cannot see the count left by the slot's
    // previous use.
    if (!slots_[i].data.compare_exchange_strong(empty, &kClaimed, std::memory_order_acq_rel)) {
      continue;
    }
    slots_[i].landed.store(landed, std::memory_order_release);
    slots_[i].data.store(data, std::memory_order_release);
    active_.fetch_add(1, std::memory_order_acq_rel);
    return i;
  }
  return -1;
}

void SampleLanding::Advance(int slot, uint32_t landed) {
  if (slot < 0 || slot >= kSlots) return;
  slots_[slot].landed.store(landed, std::memory_order_release);
}

void SampleLanding::End(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // The exchange tells whether the slot was still held, so ending it twice lowers the active count
  // only once.
  if (slots_[slot].data.exchange(nullptr, std::memory_order_acq_rel) != nullptr) {
    active_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

bool SampleLanding::Await(const Bytes* data, uint32_t end) {
  Slot* slot = nullptr;
  for (Slot& s : slots_) {
    if (s.data.load(std::memory_order_acquire) == data) {
      slot = &s;
      break;
    }
  }
  if (slot == nullptr || slot->landed.load(std::memory_order_acquire) >= end) return true;
  const Clock::time_point start = Clock::now();
  const Clock::duration limit = std::chrono::nanoseconds(wait_limit_ns_.load());
  bool landed = true;
  waiting_.fetch_add(1, std::memory_order_acq_rel);
  // Rechecking the address ends the wait when the producer frees the slot, and that counts as
  // success even if the count stayed below the end.
  while (slot->data.load(std::memory_order_acquire) == data &&
         slot->landed.load(std::memory_order_acquire) < end) {
    if (Clock::now() - start >= limit) {
      landed = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  waiting_.fetch_sub(1, std::memory_order_acq_rel);
  const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  // Calls answered by the early return above are not counted here.
  waits_.fetch_add(1, std::memory_order_relaxed);
  waited_us_.fetch_add(static_cast<uint64_t>(waited.count()), std::memory_order_relaxed);
  if (!landed) timeouts_.fetch_add(1, std::memory_order_relaxed);
  return landed;
}

void SampleLanding::SetWaitLimit(std::chrono::nanoseconds limit) {
  wait_limit_ns_.store(limit.count());
}

std::chrono::nanoseconds SampleLanding::WaitLimit() {
  return std::chrono::nanoseconds(wait_limit_ns_.load());
}

}  // namespace title
