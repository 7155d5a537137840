#pragma once
// XgKick: the VU1 XGKICK instruction. It walks GIF tags in the unit's data memory from the kicked
// quadword and hands the packet bytes to the GIF arbiter on path 1, paced at one quadword per two
// cycles (or at once when asked). The walk never leaves the 16 KiB data memory, and a packet
// walk of 16 KiB or more, or a buffer past 256 KiB, ends the transfer.
//
// Threading: used by the thread running its unit; the arbiter takes its own locks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::ee {
class GifArbiter;
}

namespace orvo::vu {

class XgKick {
 public:
  static constexpr uint32_t kMemBytes = 16384;
  static constexpr uint32_t kEopBit = 0x80000000u;
  static constexpr size_t kMaxBuffer = 256 * 1024;
  static constexpr uint64_t kPaceCycles = 33;

  XgKick(ee::GifArbiter& arbiter, bool deferred);

  void Reset();
  // The size in bytes of the packet (whole: up to the tag with EOP; else one tag) at the quadword
  // address, with kEopBit set when its last tag had EOP; 0 when the walk reaches 16 KiB.
  static uint32_t PacketSize(const uint8_t* data, uint32_t address, bool whole);
  // The instruction: completes an active transfer, then starts one at quadword vi.
  void Arm(const uint8_t* data, uint32_t vi, uint64_t& now);
  // Once per bundle: moves what the elapsed cycles allow.
  void Pace(const uint8_t* data, uint64_t& now);
  // Completes an active transfer at once (charging its cycles to now when asked).
  void Flush(const uint8_t* data, uint64_t& now, bool charge);
  void Transfer(const uint8_t* data, uint64_t& now, int64_t cycles, bool whole, bool charge);

  bool active() const { return active_; }

 private:
  ee::GifArbiter* arbiter_;
  bool deferred_;
  bool active_ = false;
  uint32_t position_ = 0;  // byte address in data memory
  uint32_t left_ = 0;      // bytes left of the current packet
  bool eop_ = false;
  uint64_t credit_ = 0;  // cycles
  uint64_t last_ = 0;
  uint64_t next_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace orvo::vu
