#pragma once
// Pieces of the disc reader tests: a volume of computed bytes that records its reads and can hold
// a read at one offset until the test lets it go (a deterministic hand-off with the reader
// thread), and a peer that reaches the reader's private steps.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "hle/disc/reader_thread.h"

namespace qr::io {

struct ReaderPeer {
  static void Prefetch(Reader& reader, const IsoFs* volume, uint64_t offset) {
    std::lock_guard<std::mutex> hold(reader.lock_);
    reader.Prefetch(volume, offset);
  }
};

}  // namespace qr::io

namespace qr::readertest {

inline uint8_t ByteAt(uint64_t offset) { return uint8_t(offset * 7 + (offset >> 11)); }

// Bytes computed from their offset, so large images cost no memory.
class PatternVolume : public orvo::app::IsoFs {
 public:
  explicit PatternVolume(uint64_t size) : size_(size) {}
  uint64_t ImageBytes() const override { return size_; }
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override {
    {
      std::unique_lock<std::mutex> hold(lock_);
      reads_.emplace_back(offset, length);
      if (offset == hold_at_) {
        held_ = true;
        changed_.notify_all();
        // Bounded: a test that forgets to let go fails instead of hanging.
        changed_.wait_for(hold, std::chrono::seconds(5), [&] { return hold_at_ != offset; });
        held_ = false;
      }
    }
    if (offset >= size_ || offset >= cut_at_) return 0;
    const uint64_t n = std::min({length, size_ - offset, cut_at_ - offset});
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t i = 0; i < n; ++i) out[i] = ByteAt(offset + i);
    return n;
  }

  // The next read at `offset` waits until Let() is called.
  void HoldAt(uint64_t offset) {
    std::lock_guard<std::mutex> hold(lock_);
    hold_at_ = offset;
  }
  // Waits (bounded) until a read is held; false when none came.
  bool WaitHeld() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(5), [&] { return held_; });
  }
  void Let() {
    std::lock_guard<std::mutex> hold(lock_);
    hold_at_ = UINT64_MAX;
    changed_.notify_all();
  }
  // Reads return nothing from this offset on.
  void CutAt(uint64_t offset) {
    std::lock_guard<std::mutex> hold(lock_);
    cut_at_ = offset;
  }
  std::vector<std::pair<uint64_t, uint64_t>> Reads() const {
    std::lock_guard<std::mutex> hold(lock_);
    return reads_;
  }
  // Reads that begin inside [begin, end).
  std::vector<std::pair<uint64_t, uint64_t>> ReadsIn(uint64_t begin, uint64_t end) const {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& read : Reads()) {
      if (read.first >= begin && read.first < end) out.push_back(read);
    }
    return out;
  }

 private:
  uint64_t size_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::pair<uint64_t, uint64_t>> reads_;
  uint64_t hold_at_ = UINT64_MAX;
  uint64_t cut_at_ = UINT64_MAX;
  mutable bool held_ = false;
};

inline bool Matches(const std::vector<uint8_t>& bytes, uint64_t offset) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != ByteAt(offset + i)) return false;
  }
  return true;
}

inline io::ReaderSwitches On() {
  io::ReaderSwitches s;
  s.async = true;
  return s;
}

}  // namespace qr::readertest
