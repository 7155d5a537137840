#pragma once
// orvo::platform::sdl::AudioPullRing: a lock-free ring of 6,400 stereo float frames between the
// thread that mixes (pushes) and the audio device's callback (pulls). One pusher at a time (the
// audio service pushes under its lock) and one puller.
//
// Positions are frame counts since creation: the pusher stores the write position with release
// order; both sides advance the read position by compare-and-swap (the puller consumes, the
// pusher moves it on overrun and trim). The samples themselves are atomics, stored with release
// and loaded with acquire order (plain moves on x86-64 and Arm64), so the two sides never race:
// a puller whose loads saw samples that a later push wrote has seen that push's move of the read
// position too, fails its swap and copies again, so it never delivers a torn frame.
//
// In relatch mode an empty ring replays its newest 800 frames instead of going silent, the next
// push first writes the previous push's last frames again, and a lead above 4,000 frames is
// trimmed back to 2,400.

#include <atomic>
#include <cstdint>

namespace orvo::platform::sdl {

class AudioPullRing {
 public:
  static constexpr uint32_t kFrames = 6400;    // capacity
  static constexpr uint32_t kStep = 800;       // overrun step, tail copy, replay cycle, primed mark
  static constexpr uint32_t kPrimeFrames = 2400;
  static constexpr uint32_t kTrimAbove = 4000;
  static constexpr uint32_t kTrimTo = 2400;

  // Three blocks of 800 silent frames. Before the puller starts.
  void Prime();
  // Pushing side.
  void Push(const float* frames, int count);
  // Push without the relatch, tail and trim steps.
  void PushRaw(const float* frames, int count);
  // Pulling side: exactly `count` frames into `frames`.
  void Pull(float* frames, int count);
  // write - read.
  int32_t Available() const;
  // Moves the read position to the write position, forgets priming, padding and the tail; returns
  // the frames discarded (added to dropped).
  uint64_t DiscardStopped();

  void SetRelatch(bool on) { relatch_.store(on); }
  bool relatch() const { return relatch_.load(); }
  bool primed() const { return primed_.load(); }
  uint64_t read_position() const { return read_.load(std::memory_order_acquire); }
  uint64_t write_position() const { return write_.load(std::memory_order_acquire); }

  uint64_t pushed() const { return pushed_.load(std::memory_order_relaxed); }
  uint64_t pulled() const { return pulled_.load(std::memory_order_relaxed); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
  uint64_t padded() const { return padded_.load(std::memory_order_relaxed); }
  uint64_t relatches() const { return relatches_.load(std::memory_order_relaxed); }
  uint64_t trimmed() const { return trimmed_.load(std::memory_order_relaxed); }

 private:
  // The steps Push and Pull are made of.
  void MakeRoom(uint32_t n);
  void CopyIn(const float* frames, uint32_t n);
  uint32_t CopyOut(float* frames, uint32_t n);
  void PadFromTail(float* frames, uint32_t m);
  void TrimToLead();
  void SaveTail(const float* frames, uint32_t n);
  // Counts the frames pushed and writes the newest 6,400 of them (the rest counted as dropped).
  void PushNewest(const float* frames, uint32_t n);

  // Sample copies into and out of the ring (`count` samples from sample index `at`, no wrap).
  void Store(uint32_t at, const float* from, uint32_t count);
  void Load(uint32_t at, float* to, uint32_t count) const;

  std::atomic<float> frames_[2 * kFrames] = {};
  std::atomic<uint64_t> read_{0};
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> pushed_{0}, pulled_{0}, dropped_{0}, underruns_{0}, overruns_{0};
  std::atomic<bool> relatch_{false}, primed_{false}, padded_since_push_{false};
  std::atomic<uint64_t> padded_{0}, relatches_{0}, trimmed_{0};
  uint64_t pad_cursor_ = 0;  // puller only
  float tail_[2 * kStep] = {};
  uint32_t tail_frames_ = 0;  // pusher only
};

}  // namespace orvo::platform::sdl
