/*
 * Moves audio from a mixing thread to a device callback without locks. A push first makes room by
 * advancing the read position over the oldest frames, then stores its samples and only then
 * publishes the new write position. A pull copies what is there, claims it with a swap on the read
 * position, and fills the remainder with silence or, in relatch mode, with a replay of the newest
 * frames. That replay sets a flag which makes the next push repeat its saved tail first.
 */
#include "engine/platform/sdl/audio_pull_ring.h"

#include <algorithm>
#include <cstring>

namespace orvo::platform::sdl {

void AudioPullRing::Store(uint32_t at, const float* from, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) frames_[at + i].store(from[i], std::memory_order_release);
}

void AudioPullRing::Load(uint32_t at, float* to, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) to[i] = frames_[at + i].load(std::memory_order_acquire);
}

void AudioPullRing::Prime() {
  static const float kSilence[2 * kStep] = {};
  for (int i = 0; i < 3; ++i) Push(kSilence, kStep);
}

void AudioPullRing::MakeRoom(uint32_t n) {
  uint64_t read = read_.load(std::memory_order_acquire);
  const uint64_t write = write_.load(std::memory_order_relaxed);
  // A failed swap reloads read, and the puller may have made the room meanwhile, so the space is
  // tested again. n must not exceed kFrames, or the loop would never end.
  while (read + kFrames - write < n) {
    uint64_t needed = write + n - kFrames;
    // Rounds the new read position up to a multiple of 800, capped at write. With write 7000 and n
    // 800, 1400 becomes 1600; with n 6400, 7000 rounds to 7200 and is cut back to 7000.
    needed = (needed + kStep - 1) / kStep * kStep;
    if (needed > write) needed = write;
    if (read_.compare_exchange_weak(read, needed, std::memory_order_acq_rel)) {
      dropped_.fetch_add(needed - read, std::memory_order_relaxed);
      overruns_.fetch_add(1, std::memory_order_relaxed);
      read = needed;
    }
  }
}

void AudioPullRing::CopyIn(const float* frames, uint32_t n) {
  const uint64_t write = write_.load(std::memory_order_relaxed);
  const uint32_t at = static_cast<uint32_t>(write % kFrames);
  // A push that crosses the end is split: 800 frames at slot 6000 put 400 there and 400 at slot 0.
  const uint32_t first = std::min(n, kFrames - at);
  Store(2 * at, frames, 2 * first);
  Store(0, frames + 2 * first, 2 * (n - first));
  write_.store(write + n, std::memory_order_release);
  if (write + n >= kStep) primed_.store(true);
}

void AudioPullRing::TrimToLead() {
  const uint64_t write = write_.load(std::memory_order_relaxed);
  uint64_t read = read_.load(std::memory_order_acquire);
  // The lead is measured again after a failed swap, since the puller may have shortened it. A lead
  // of 4800 drops 2400 frames.
  while (write - read > kTrimAbove) {
    if (read_.compare_exchange_weak(read, write - kTrimTo, std::memory_order_acq_rel)) {
      trimmed_.fetch_add(write - kTrimTo - read, std::memory_order_relaxed);
      break;
    }
  }
}

void AudioPullRing::SaveTail(const float* frames, uint32_t n) {
  const uint32_t keep = std::min(n, kStep);
  std::memcpy(tail_, frames + 2 * (n - keep), sizeof(float) * 2 * keep);
  tail_frames_ = keep;
}

void AudioPullRing::Push(const float* frames, int count) {
  if (count <= 0) return;
  const uint32_t n = static_cast<uint32_t>(count);
  const bool relatch = relatch_.load();
  if (relatch) {
    // The exchange comes first, so the flag is cleared even when there is no tail. The old tail
    // must go in before SaveTail overwrites it.
    if (padded_since_push_.exchange(false) && tail_frames_ > 0) {
      relatches_.fetch_add(1, std::memory_order_relaxed);
      pushed_.fetch_add(tail_frames_, std::memory_order_relaxed);
      MakeRoom(tail_frames_);
      CopyIn(tail_, tail_frames_);
    }
    SaveTail(frames, n);
  }
  PushNewest(frames, n);
  if (relatch) TrimToLead();
}

void AudioPullRing::PushRaw(const float* frames, int count) {
  if (count > 0) PushNewest(frames, static_cast<uint32_t>(count));
}

void AudioPullRing::PushNewest(const float* frames, uint32_t n) {
  pushed_.fetch_add(n, std::memory_order_relaxed);
  if (n > kFrames) {
    dropped_.fetch_add(n - kFrames, std::memory_order_relaxed);
    // A frame is two samples: of 7000 frames the first 600 are skipped, which is 1200 floats.
    frames += 2 * (n - kFrames);
    n = kFrames;
  }
  MakeRoom(n);
  CopyIn(frames, n);
}

uint32_t AudioPullRing::CopyOut(float* frames, uint32_t n) {
  uint64_t read = read_.load(std::memory_order_acquire);
  for (;;) {
    const uint64_t write = write_.load(std::memory_order_acquire);
    // A stale read position can lag by more than the ring holds; the swap then fails.
    const uint32_t take =
        static_cast<uint32_t>(std::min<uint64_t>({write - read, uint64_t{n}, uint64_t{kFrames}}));
    const uint32_t at = static_cast<uint32_t>(read % kFrames);
    const uint32_t first = std::min(take, kFrames - at);
    Load(2 * at, frames, 2 * first);
    Load(0, frames + 2 * first, 2 * (take - first));
    if (read_.compare_exchange_weak(read, read + take, std::memory_order_acq_rel)) return take;
  }
}

void AudioPullRing::PadFromTail(float* frames, uint32_t m) {
  for (;;) {
    const uint64_t write = write_.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < m; ++i) {
      // Cycles through the last 800 frames, continuing across calls by pad_cursor_. With write
      // 8000, cursor 790 and i 15, the offset is 5 and the slot (7200 + 5) % 6400 = 805.
      const uint64_t at = (write - kStep + (pad_cursor_ + i) % kStep) % kFrames;
      Load(uint32_t(2 * at), frames + 2 * i, 2);
    }
    // The newest frames are overwritten only after the ring has moved on by most of its length
    // (the pushes of a boundary or a refill are at most 1,760 frames): copy again if it has.
    if (write_.load(std::memory_order_acquire) - write <= kFrames / 2) break;
  }
  pad_cursor_ += m;
  padded_.fetch_add(m, std::memory_order_relaxed);
  padded_since_push_.store(true);
}

void AudioPullRing::Pull(float* frames, int count) {
  if (count <= 0) return;
  const uint32_t n = static_cast<uint32_t>(count);
  pulled_.fetch_add(n, std::memory_order_relaxed);
  const uint32_t got = CopyOut(frames, n);
  if (got == n) return;
  float* rest = frames + 2 * got;
  const uint32_t m = n - got;
  if (!relatch_.load()) {
    std::memset(rest, 0, sizeof(float) * 2 * m);
    underruns_.fetch_add(1, std::memory_order_relaxed);
  } else if (!primed_.load() || write_.load(std::memory_order_acquire) < kStep) {
    // PadFromTail subtracts kStep from the write position, so it needs at least 800 frames
    // written. This silence is not counted as an underrun.
    std::memset(rest, 0, sizeof(float) * 2 * m);
  } else {
    PadFromTail(rest, m);
  }
}

int32_t AudioPullRing::Available() const {
  return static_cast<int32_t>(write_.load(std::memory_order_acquire) -
                              read_.load(std::memory_order_acquire));
}

uint64_t AudioPullRing::DiscardStopped() {
  const uint64_t write = write_.load(std::memory_order_acquire);
  const uint64_t read = read_.exchange(write, std::memory_order_acq_rel);
  const uint64_t discarded = write > read ? write - read : 0;
  dropped_.fetch_add(discarded, std::memory_order_relaxed);
  primed_.store(false);
  padded_since_push_.store(false);
  // A plain field that Push also uses, so no push may run at the same time.
  tail_frames_ = 0;
  return discarded;
}

}  // namespace orvo::platform::sdl
