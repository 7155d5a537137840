#pragma once
// title::SampleLanding: lets a voice play sample bytes that are still arriving. The producer (music
// streaming) makes a byte vector at its final length, publishes it in one of eight process-wide
// slots with how many leading bytes are valid, and raises that count as whole blocks land; a voice
// that needs a block beyond it waits.
//
// Threads: one producer thread per slot (the game thread or the disc reader thread) and the mixing
// thread. Addresses and landed counts are release-stored and acquire-loaded; the producer writes a
// block's bytes before it publishes a count covering them and never changes them afterwards. No
// lock; the waiting thread sleeps 200 microseconds between checks.
//
// A wait gives up after the wait limit (5 s by default) so that a stalled disc read cannot hang
// the mixing thread, which holds the audio service's lock meanwhile: `Await` then answers false and
// the caller treats the block as its data end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace title {

class SampleLanding {
 public:
  static constexpr int kSlots = 8;
  static constexpr std::chrono::nanoseconds kDefaultWaitLimit = std::chrono::seconds(5);

  using Bytes = std::vector<uint8_t>;

  // Claims the first free slot for `data` with `landed` valid bytes and returns it; -1 for a null
  // address or when all eight are taken.
  static int Begin(const Bytes* data, uint32_t landed);
  // Publishes a new landed count; slots outside 0..7 (-1 from a failed Begin) are ignored.
  static void Advance(int slot, uint32_t landed);
  // Frees the slot; slots outside 0..7 are ignored.
  static void End(int slot);
  // Whether any slot is published: voices call `Await` only then.
  static bool Active() { return active_.load(std::memory_order_acquire) != 0; }
  // Waits until the first `end` bytes of `data` have landed or its slot is freed (true), or the
  // wait limit has passed (false, `Timeouts` + 1). Without a slot for `data`: true at once.
  static bool Await(const Bytes* data, uint32_t end);

  static uint64_t Waits() { return waits_.load(std::memory_order_relaxed); }
  static double WaitedMs() { return waited_us_.load(std::memory_order_relaxed) / 1000.0; }
  static uint64_t Timeouts() { return timeouts_.load(std::memory_order_relaxed); }
  // How many `Await` calls are waiting now (a voice on the mixing thread, or a test).
  static uint32_t Waiting() { return waiting_.load(std::memory_order_acquire); }

  // The longest single wait; tests set a few milliseconds.
  static void SetWaitLimit(std::chrono::nanoseconds limit);
  static std::chrono::nanoseconds WaitLimit();

 private:
  struct Slot {
    std::atomic<const Bytes*> data{nullptr};
    std::atomic<uint32_t> landed{0};
  };

  static Slot slots_[kSlots];
  static std::atomic<uint32_t> active_;
  static std::atomic<uint64_t> waits_;
  static std::atomic<uint64_t> waited_us_;
  static std::atomic<uint64_t> timeouts_;
  static std::atomic<uint32_t> waiting_;
  static std::atomic<int64_t> wait_limit_ns_;
};

}  // namespace title
