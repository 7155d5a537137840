/*
 * Copies GIF packets out of data memory and submits them to the arbiter. Arm, Pace and Flush
 * differ only in what they ask of Transfer, which does the copying. Transfer sizes a packet
 * whenever none is in progress, collects quadwords in the buffer, and submits what it gathered
 * before returning.
 */
#include "engine/vu/xg_kick.h"

#include <algorithm>

#include "engine/base/bytes.h"
#include "engine/ee/gif_arbiter.h"

namespace orvo::vu {

XgKick::XgKick(ee::GifArbiter& arbiter, bool deferred) : arbiter_(&arbiter), deferred_(deferred) {}

void XgKick::Reset() {
  active_ = false;
  credit_ = last_ = next_ = 0;
  left_ = 0;
  eop_ = false;
  buffer_.clear();
}

uint32_t XgKick::PacketSize(const uint8_t* data, uint32_t address, bool whole) {
  uint32_t total = 0;
  for (;;) {
    const uint64_t tag = orvo::bytes::Load64(data + (address & 0x3FF0));
    const uint64_t nloop = tag & 0x7FFF;
    const uint64_t nreg = (tag >> 60) == 0 ? 16 : tag >> 60;
    const uint32_t flg = uint32_t(tag >> 58) & 3;
    uint64_t bytes = 0;
    if (flg == 0) bytes = nloop * nreg * 16;                   // PACKED
    else if (flg == 1) bytes = (nloop * nreg * 8 + 8) & 0xFFFFF0;  // REGLIST
    else bytes = nloop * 16;                                   // IMAGE and FLG 3
    const uint64_t sum = uint64_t(total) + bytes + 16;
    // Every tag adds at least 16 bytes, so this limit also ends a walk that never meets EOP.
    if (sum >= kMemBytes) return 0;
    total = uint32_t(sum);
    const bool eop = (tag >> 15) & 1;
    if (eop || !whole) return total | (eop ? kEopBit : 0);
    address = (address + uint32_t(bytes) + 16) & 0x3FFF;
  }
}

void XgKick::Arm(const uint8_t* data, uint32_t vi, uint64_t& now) {
  if (active_) Transfer(data, now, 0, true, true);
  active_ = true;
  position_ = (vi & 0x3FF) * 16;
  left_ = 0;
  eop_ = false;
  last_ = now;
  next_ = now + kPaceCycles;
  // This one cycle offsets the one Pace subtracts. At 33 elapsed cycles the credit is 1 + 32 = 33,
  // which moves 16 quadwords and leaves 1.
  credit_ = 1;
  buffer_.clear();
  buffer_.reserve(kMemBytes);
  if (!deferred_) Transfer(data, now, 0, true, false);
}

void XgKick::Pace(const uint8_t* data, uint64_t& now) {
  if (active_ && now >= next_) Transfer(data, now, int64_t(now - last_) - 1, false, false);
}

void XgKick::Flush(const uint8_t* data, uint64_t& now, bool charge) { Transfer(data, now, 0, true, charge); }

void XgKick::Transfer(const uint8_t* data, uint64_t& now, int64_t cycles, bool whole, bool charge) {
  if (!active_) return;
  const uint64_t gained = uint64_t(std::max<int64_t>(cycles, 0));
  credit_ += gained;
  last_ += gained;
  next_ = last_ + kPaceCycles;
  while (active_) {
    if (!whole && credit_ < 2) break;
    if (left_ == 0) {
      const uint32_t size = PacketSize(data, position_, whole);
      eop_ = (size & kEopBit) != 0;
      left_ = size & ~kEopBit;
      if (left_ == 0 || left_ >= kMemBytes) {
        active_ = false;
        left_ = 0;
        break;
      }
    }
    if (buffer_.size() > kMaxBuffer) {
      active_ = false;
      buffer_.clear();
      break;
    }
    uint32_t q = whole ? left_ / 16 : uint32_t(std::min<uint64_t>(credit_ / 2, left_ / 16));
    // A packet that crosses the end is copied in two passes, the second starting at address 0.
    q = std::min(q, (kMemBytes - position_) / 16);  // never past the end of data memory
    if (q == 0) break;
    buffer_.insert(buffer_.end(), data + position_, data + position_ + 16 * q);
    if (whole && charge) now += 2 * uint64_t(q);
    credit_ = credit_ > 2 * uint64_t(q) ? credit_ - 2 * uint64_t(q) : 0;
    position_ = (position_ + 16 * q) & 0x3FFF;
    left_ -= 16 * q;
    if (left_ == 0 && eop_) active_ = false;
  }
  if (buffer_.empty()) return;
  // The replacement buffer is fetched first because the current one is given away by the move.
  std::vector<uint8_t> fresh = arbiter_->acquireBuffer();
  arbiter_->submitOwned(ee::kGifPath1, std::move(buffer_), false);
  buffer_ = std::move(fresh);
  buffer_.clear();
}

}  // namespace orvo::vu
