#pragma once
// The packet frame shared by the mesh and shadow packet readers: the DMA ret tag with its MARK and
// NOP, strip blocks (each opened by the GIF-tag unpack and closed by MSCAL and STCYCL), a NOP and
// zero fill, at most 36 zero bytes behind the declared size. Every read is bounded by the declared
// size; the strip body that differs per packet kind is the caller's.
// Included by the geometry sources only.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::packet_walk {

inline constexpr uint32_t kMinStrip = 3, kMaxStrip = 38;
inline constexpr size_t kMaxPacketBytes = 0x400000;  // 4 MiB
inline constexpr size_t kMaxTrailingBytes = 36;      // zero bytes allowed past the declared size

inline constexpr uint32_t kStripStart = 0x6C018000;  // UNPACK V4-32, 1 qword, to 0 (the GIF tag)
inline constexpr uint32_t kGifTagHigh = 0x30024000;  // PRE 1, PRIM 4, PACKED, NREG 3
inline constexpr uint32_t kGifRegs = 0x00000512;     // ST, RGBAQ, XYZ2
inline constexpr uint32_t kCycle1 = 0x01000101;      // STCYCL 1, 1
inline constexpr uint32_t kUnpackV2 = 0x64018001;    // UNPACK V2-32, 1 qword, to 1
inline constexpr uint32_t kCycle4 = 0x01000104;      // STCYCL 4, 1
inline constexpr uint32_t kPositions = 0x68008003;   // + n << 16: UNPACK V3-32 to 3
inline constexpr uint32_t kAttributes = 0x6C008004;  // + n << 16: UNPACK V4-32 to 4
inline constexpr uint32_t kAddress5 = 0x68008005;    // + n << 16: UNPACK V3-32 to 5
inline constexpr uint32_t kMscal = 0x14000000;
inline constexpr uint32_t kMark = 0x070000FA;

// Word reads bounded by the packet's declared size.
class Reader {
 public:
  Reader(const uint8_t* data, size_t end) : data_(data), end_(end) {}
  size_t pos() const { return pos_; }
  bool Word(uint32_t* out) {
    if (end_ - pos_ < 4) return false;
    *out = orvo::bytes::Load32(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Expect(uint32_t value) {
    uint32_t w;
    return Word(&w) && w == value;
  }
  bool Float(float* out) {
    uint32_t w;
    if (!Word(&w)) return false;
    *out = BitsFloat(w);
    return true;
  }
  bool Skip(size_t bytes) {
    if (end_ - pos_ < bytes) return false;
    pos_ += bytes;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t end_;
  size_t pos_ = 16;
};

inline bool AllZero(const uint8_t* data, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

// The tag, its size and the zero tail: the declared size in bytes, or 0 when refused.
inline size_t Frame(const uint8_t* data, size_t len) {
  if (data == nullptr || len < 16 || len > kMaxPacketBytes) return 0;
  if (data[2] != 0 || data[3] != 0x60 || orvo::bytes::Load32(data + 4) != 0 ||
      orvo::bytes::Load32(data + 8) != kMark || orvo::bytes::Load32(data + 12) != 0) {
    return 0;
  }
  const size_t declared = (size_t(orvo::bytes::Load16(data)) + 1) * 16;
  if (len < declared || len - declared > kMaxTrailingBytes || !AllZero(data, declared, len)) {
    return 0;
  }
  return declared;
}

// A strip block after its start word, through the positions unpack code: the strip's vertex count
// (3..38, at most `budget`), or 0 when refused.
inline uint32_t StripHead(Reader& r, uint32_t budget) {
  uint32_t low;
  if (!r.Word(&low) || low < 0x8000 + kMinStrip || low > 0x8000 + kMaxStrip) return 0;
  const uint32_t n = low - 0x8000;
  if (n > budget) return 0;
  const uint32_t fixed[] = {kGifTagHigh, kGifRegs, 0, kCycle1, kUnpackV2, n * 4, n + 0x8000,
                            kCycle4, kPositions + (n << 16)};
  for (uint32_t w : fixed) {
    if (!r.Expect(w)) return 0;
  }
  return n;
}

// Walks the strip blocks of a framed packet: `body(reader, n, strip)` reads one block after its
// head into `strip` (false refuses the packet). The strips must total exactly `vertices`. On
// success the strips replace `out`; otherwise `out` is untouched.
template <typename Strip, typename Body>
bool Strips(const uint8_t* data, size_t declared, uint32_t vertices, std::vector<Strip>& out,
            Body body) {
  Reader r(data, declared);
  std::vector<Strip> strips;
  uint32_t total = 0;
  while (r.pos() < declared) {
    uint32_t w;
    if (!r.Word(&w)) return false;
    if (w == 0) {
      if (!AllZero(data, r.pos(), declared)) return false;
      break;
    }
    if (w != kStripStart) return false;
    const uint32_t n = StripHead(r, vertices - total);
    if (n == 0) return false;
    Strip strip;
    if (!body(r, n, strip)) return false;
    total += n;
    strips.push_back(std::move(strip));
  }
  if (total != vertices) return false;
  out = std::move(strips);
  return true;
}

}  // namespace title::packet_walk
