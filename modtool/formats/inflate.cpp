// Raw deflate decoder. See inflate.h.
//
// Two decoding paths share one state. The careful path takes one input byte at a time, calls the
// reader when its buffer is used up and turns every shortage of input into the message of the step
// that wanted the bits. The fast path runs while the input buffer holds at least 8 more bytes and
// the output buffer has room for the longest match below the delivery point: it refills the bit
// buffer 64 bits at a time and copies matches without per-byte checks. Both paths give the same
// output, counts and messages; only the careful path can meet the end of the input.
#include "modtool/formats/inflate.h"

#include <cstring>
#include <memory>

namespace qr::modimport {
namespace {

constexpr size_t kInputSize = 65536;
constexpr size_t kDeliverAt = kInflateFirstChunk;  // 1,081,344: deliver once the output holds this
constexpr size_t kOutputReserve = kDeliverAt + 300;
constexpr size_t kMaxMatch = 258;
constexpr int kFastBits = 10;
constexpr int kMaxBits = 15;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One canonical prefix code.
struct Huffman {
  uint16_t counts[kMaxBits + 1];  // codes of each length; counts[0] is always 0
  uint16_t symbols[320];          // symbols with a code, by length, then by value
  uint16_t fast[1 << kFastBits];  // next 10 bits (first bit lowest) -> length | symbol << 4; 0: none
  bool complete;                  // the lengths fill the code space exactly

  // False when the lengths over-subscribe the code space. An incomplete code is built all the
  // same; callers look at `complete`.
  bool Build(const uint8_t* lengths, int count) {
    std::memset(counts, 0, sizeof counts);
    std::memset(fast, 0, sizeof fast);
    for (int s = 0; s < count; ++s) counts[lengths[s]]++;
    counts[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = 2 * left - counts[len];
      if (left < 0) return false;
    }
    complete = left == 0;
    uint16_t offsets[kMaxBits + 2];
    offsets[1] = 0;
    for (int len = 1; len <= kMaxBits; ++len) offsets[len + 1] = offsets[len] + counts[len];
    for (int s = 0; s < count; ++s)
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
    // Canonical codes: lengths in increasing order, the code counting up and doubling at each
    // new length. Codes are stored first bit lowest, so each is bit-reversed into the table.
    unsigned code = 0;
    int index = 0;
    for (int len = 1; len <= kFastBits; ++len) {
      for (int i = 0; i < counts[len]; ++i, ++code, ++index) {
        unsigned reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
        const uint16_t entry = static_cast<uint16_t>(len | (symbols[index] << 4));
        for (unsigned k = reversed; k < (1u << kFastBits); k += 1u << len) fast[k] = entry;
      }
      code <<= 1;
    }
    return true;
  }

  // Decodes bit by bit from `bits` (first bit lowest), of which `available` are valid. Sets
  // `used` to the code's length. Returns -1 when no code matches within the bits available.
  int Walk(uint64_t bits, int available, int* used) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      if (len > available) return -1;
      code |= static_cast<int>(bits & 1);
      bits >>= 1;
      const int n = counts[len];
      if (code - n < first) {
        *used = len;
        return symbols[index + code - first];
      }
      index += n;
      first = (first + n) << 1;
      code <<= 1;
    }
    return -1;
  }
};

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

constexpr uint64_t kFastMask = (1u << kFastBits) - 1;

// The next symbol of `code` from the bit buffer (through its fast table where the code is
// short); `used` gets its length; negative where the bits hold no code.
inline int FastSymbol(const Huffman& code, uint64_t bits, int count, int* used) {
  const uint16_t e = code.fast[bits & kFastMask];
  if (e != 0) {
    *used = e & 15;
    return e >> 4;
  }
  return code.Walk(bits, count, used);
}

// Takes `n` extra bits from the bit buffer.
inline size_t TakeBits(uint64_t& bits, int& count, int n) {
  const size_t v = static_cast<size_t>(bits & ((1u << n) - 1));
  bits >>= n;
  count -= n;
  return v;
}

// Copies a match of `length` bytes from `dist` back. Whole 8-byte steps where the distance
// allows: each reads only bytes written before it; up to 7 bytes past the match may be written,
// inside the buffer's slack, and are overwritten later.
inline void CopyMatch(uint8_t* dst, size_t dist, size_t length) {
  const uint8_t* src = dst - dist;
  if (dist >= 8) {
    for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
  } else if (dist == 1) {
    std::memset(dst, *src, length);
  } else {
    for (size_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

class Decoder {
 public:
  Decoder(const InflateReader& reader, const InflateSink& sink)
      : reader_(reader),
        sink_(sink),
        input_(std::make_unique_for_overwrite<uint8_t[]>(kInputSize)),
        output_(std::make_unique_for_overwrite<uint8_t[]>(kOutputReserve)) {}

  bool Run(const char** fault);
  uint64_t Consumed() const { return input_taken_ - static_cast<uint64_t>(bit_count_ / 8); }
  uint64_t Produced() const { return dropped_ + out_size_; }

 private:
  // Asks the reader for the next input; false when it has none.
  bool Refill() {
    if (!reader_) return false;
    size_t n = reader_(input_.get(), kInputSize);
    if (n > kInputSize) n = kInputSize;  // a reader that claims more than it had room for
    input_pos_ = 0;
    input_end_ = n;
    return n != 0;
  }
  // Moves one input byte into the bit buffer; false at the end of the input.
  bool TakeByte() {
    if (input_pos_ == input_end_ && !Refill()) return false;
    bit_buffer_ |= static_cast<uint64_t>(input_[input_pos_++]) << bit_count_;
    bit_count_ += 8;
    ++input_taken_;
    return true;
  }
  bool Need(int n) {
    while (bit_count_ < n)
      if (!TakeByte()) return false;
    return true;
  }
  // The low n bits (n <= 32, available), then shifted out.
  uint32_t Bits(int n) {
    const uint32_t v = static_cast<uint32_t>(bit_buffer_ & ((uint64_t{1} << n) - 1));
    bit_buffer_ >>= n;
    bit_count_ -= n;
    return v;
  }
  // The next symbol of `code`, or -1 when none can be decoded (careful path).
  int Decode(const Huffman& code) {
    while (bit_count_ < kMaxBits)
      if (!TakeByte()) break;
    if (bit_count_ == 0) return -1;
    const uint16_t e = code.fast[bit_buffer_ & ((1u << kFastBits) - 1)];
    if (e != 0 && (e & 15) <= bit_count_) {
      Bits(e & 15);
      return e >> 4;
    }
    int used = 0;
    const int s = code.Walk(bit_buffer_, bit_count_, &used);
    if (s >= 0) Bits(used);
    return s;
  }
  bool Put(uint8_t byte) {
    output_[out_size_++] = byte;
    if (out_size_ >= kDeliverAt) return Flush(false);
    return true;
  }
  bool Flush(bool final);
  bool Stored(const char** fault);
  bool Dynamic(const char** fault);
  bool ReadCodeLengths(int total, uint8_t* lengths, const char** fault);
  bool BuildCodes(const uint8_t* lengths, int nlit, int ndist, const char** fault);
  bool Codes(const Huffman& literal, const Huffman& distance, const char** fault);
  // Runs symbols while input and output room allow it; returns 1 at the block's end, 0 when the
  // careful path must take over, -1 on a fault.
  int FastCodes(const Huffman& literal, const Huffman& distance, const char** fault);

  const InflateReader& reader_;
  const InflateSink& sink_;
  std::unique_ptr<uint8_t[]> input_;
  size_t input_pos_ = 0;
  size_t input_end_ = 0;
  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;
  uint64_t input_taken_ = 0;
  std::unique_ptr<uint8_t[]> output_;  // history, then bytes not yet delivered
  size_t out_size_ = 0;
  size_t delivered_ = 0;
  uint64_t dropped_ = 0;  // bytes trimmed off the front of output_ so far
  Huffman fixed_literal_;
  Huffman fixed_distance_;
  bool fixed_ready_ = false;
  Huffman literal_;
  Huffman distance_;
  Huffman lengths_code_;
};

bool Decoder::Flush(bool final) {
  if (out_size_ > delivered_) {
    if (sink_ && !sink_(output_.get() + delivered_, out_size_ - delivered_)) return false;
    delivered_ = out_size_;
  }
  if (final) return true;
  if (out_size_ > kInflateHistory) {
    std::memmove(output_.get(), output_.get() + out_size_ - kInflateHistory, kInflateHistory);
    dropped_ += out_size_ - kInflateHistory;
    out_size_ = kInflateHistory;
    delivered_ = kInflateHistory;
  }
  return true;
}

bool Decoder::Run(const char** fault) {
  for (;;) {
    if (!Need(3)) {
      *fault = "the compressed data ends inside a block header";
      return false;
    }
    const uint32_t final = Bits(1);
    const uint32_t type = Bits(2);
    bool ok;
    if (type == 0) {
      ok = Stored(fault);
    } else if (type == 1) {
      if (!fixed_ready_) {
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        fixed_literal_.Build(lengths, 288);
        std::memset(lengths, 5, 30);
        fixed_distance_.Build(lengths, 30);
        fixed_ready_ = true;
      }
      ok = Codes(fixed_literal_, fixed_distance_, fault);
    } else if (type == 2) {
      ok = Dynamic(fault);
    } else {
      *fault = "a block of the reserved type 3";
      ok = false;
    }
    if (!ok) return false;
    if (final) break;
  }
  if (!Flush(true)) {
    *fault = "stopped";
    return false;
  }
  return true;
}

bool Decoder::Stored(const char** fault) {
  Bits(bit_count_ % 8);
  if (!Need(32)) {
    *fault = "the compressed data ends inside a stored block's header";
    return false;
  }
  const uint32_t len = Bits(16);
  const uint32_t nlen = Bits(16);
  if (nlen != (len ^ 0xFFFFu)) {
    *fault = "a stored block whose length check fails";
    return false;
  }
  size_t left = len;
  // Whole bytes still in the bit buffer come first.
  while (left > 0 && bit_count_ >= 8) {
    if (!Put(static_cast<uint8_t>(Bits(8)))) {
      *fault = "stopped";
      return false;
    }
    --left;
  }
  // Then straight from the input buffer (the bit buffer is empty by now).
  while (left > 0) {
    if (input_pos_ == input_end_ && !Refill()) {
      *fault = "the compressed data ends inside a stored block";
      return false;
    }
    size_t run = input_end_ - input_pos_;
    if (run > left) run = left;
    if (run > kDeliverAt - out_size_) run = kDeliverAt - out_size_;
    std::memcpy(output_.get() + out_size_, input_.get() + input_pos_, run);
    out_size_ += run;
    input_pos_ += run;
    input_taken_ += run;
    left -= run;
    if (out_size_ >= kDeliverAt && !Flush(false)) {
      *fault = "stopped";
      return false;
    }
  }
  return true;
}

bool Decoder::Dynamic(const char** fault) {
  if (!Need(14)) {
    *fault = "the compressed data ends inside a block's code lengths";
    return false;
  }
  const int hlit = static_cast<int>(Bits(5));
  const int hdist = static_cast<int>(Bits(5));
  const int hclen = static_cast<int>(Bits(4));
  if (hlit > 29 || hdist > 29) {
    *fault = "a block with too many codes";
    return false;
  }
  uint8_t lengths[320];
  std::memset(lengths, 0, sizeof lengths);
  for (int i = 0; i < hclen + 4; ++i) {
    if (!Need(3)) {
      *fault = "the compressed data ends inside the code lengths";
      return false;
    }
    lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
  }
  if (!lengths_code_.Build(lengths, 19) || !lengths_code_.complete) {
    *fault = "an incomplete code-length code";
    return false;
  }
  std::memset(lengths, 0, sizeof lengths);
  const int nlit = hlit + 257;
  const int total = nlit + hdist + 1;
  if (!ReadCodeLengths(total, lengths, fault)) return false;
  if (lengths[256] == 0) {
    *fault = "a block without an end code";
    return false;
  }
  if (!BuildCodes(lengths, nlit, hdist + 1, fault)) return false;
  return Codes(literal_, distance_, fault);
}

// Reads the `total` literal/length and distance code lengths through the code-length code, with
// its repeats bounded by the count.
bool Decoder::ReadCodeLengths(int total, uint8_t* lengths, const char** fault) {
  for (int at = 0; at < total;) {
    const int s = Decode(lengths_code_);
    if (s < 0) {
      *fault = "the compressed data ends inside the code lengths";
      return false;
    }
    if (s < 16) {
      lengths[at++] = static_cast<uint8_t>(s);
      continue;
    }
    uint8_t value = 0;
    int extra_bits, base;
    if (s == 16) {
      if (at == 0) {
        *fault = "a repeat with no length before it";
        return false;
      }
      value = lengths[at - 1];
      extra_bits = 2;
      base = 3;
    } else if (s == 17) {
      extra_bits = 3;
      base = 3;
    } else {
      extra_bits = 7;
      base = 11;
    }
    if (!Need(extra_bits)) {
      *fault = "the compressed data ends inside the code lengths";
      return false;
    }
    const int repeat = base + static_cast<int>(Bits(extra_bits));
    if (at + repeat > total) {
      *fault = "code lengths past the codes' count";
      return false;
    }
    std::memset(lengths + at, value, static_cast<size_t>(repeat));
    at += repeat;
  }
  return true;
}

// Builds the literal/length and distance codes from their lengths; an incomplete code is
// refused but in its degenerate forms.
bool Decoder::BuildCodes(const uint8_t* lengths, int nlit, int ndist, const char** fault) {
  // An incomplete code is allowed only in its degenerate forms: no code at all, or one code of
  // length 1.
  auto lone_code = [](const uint8_t* l, int n) {
    int sum = 0;
    for (int i = 0; i < n; ++i) {
      if (l[i] > 1) return false;
      sum += l[i];
    }
    return sum <= 1;
  };
  if (!literal_.Build(lengths, nlit)) {
    *fault = "an over-subscribed literal code";
    return false;
  }
  if (!literal_.complete && !lone_code(lengths, nlit)) {
    *fault = "an incomplete literal code";
    return false;
  }
  if (!distance_.Build(lengths + nlit, ndist)) {
    *fault = "an over-subscribed distance code";
    return false;
  }
  if (!distance_.complete && !lone_code(lengths + nlit, ndist)) {
    *fault = "an incomplete distance code";
    return false;
  }
  return true;
}

int Decoder::FastCodes(const Huffman& literal, const Huffman& distance, const char** fault) {
  const uint8_t* in = input_.get();
  uint8_t* out = output_.get();
  size_t pos = input_pos_;
  size_t out_size = out_size_;
  uint64_t bits = bit_buffer_;
  int count = bit_count_;
  uint64_t taken = input_taken_;
  int result = 0;
  // Each round uses at most 48 bits (15 + 5 for a length, 15 + 13 for a distance), and a refill
  // leaves at least 56.
  while (pos + 8 <= input_end_ && out_size + kMaxMatch < kDeliverAt) {
    const size_t step = static_cast<size_t>((63 - count) >> 3);
    bits |= Load64(in + pos) << count;
    pos += step;
    taken += step;
    count |= 56;

    int used;
    const int sym = FastSymbol(literal, bits, count, &used);
    if (sym < 0) {
      *fault = "the compressed data ends inside a block, or holds a bad code";
      result = -1;
      break;
    }
    bits >>= used;
    count -= used;
    if (sym < 256) {
      out[out_size++] = static_cast<uint8_t>(sym);
      // A second literal often fits in the bits already held.
      if (count >= kMaxBits) {
        const uint16_t e = literal.fast[bits & kFastMask];
        if (e != 0 && (e >> 4) < 256) {
          bits >>= e & 15;
          count -= e & 15;
          out[out_size++] = static_cast<uint8_t>(e >> 4);
        }
      }
      continue;
    }
    if (sym == 256) {
      result = 1;
      break;
    }
    if (sym >= 286) {
      *fault = "a length code past 285";
      result = -1;
      break;
    }
    const int li = sym - 257;
    const size_t length = kLengthBase[li] + TakeBits(bits, count, kLengthExtra[li]);
    const int d = FastSymbol(distance, bits, count, &used);
    if (d < 0 || d >= 30) {
      *fault = "a bad distance code";
      result = -1;
      break;
    }
    bits >>= used;
    count -= used;
    const size_t dist = kDistBase[d] + TakeBits(bits, count, kDistExtra[d]);
    if (dist > dropped_ + out_size) {
      *fault = "a distance before the start of the output";
      result = -1;
      break;
    }
    CopyMatch(out + out_size, dist, length);
    out_size += length;
  }
  // Bits above `count` may hold part of the next byte; the careful path expects zeros there.
  bits &= count == 0 ? 0 : (~uint64_t{0} >> (64 - count));
  input_pos_ = pos;
  out_size_ = out_size;
  bit_buffer_ = bits;
  bit_count_ = count;
  input_taken_ = taken;
  return result;
}

bool Decoder::Codes(const Huffman& literal, const Huffman& distance, const char** fault) {
  for (;;) {
    const int fast = FastCodes(literal, distance, fault);
    if (fast > 0) return true;
    if (fast < 0) return false;
    // Careful path: one symbol, then try the fast path again.
    const int s = Decode(literal);
    if (s < 0) {
      *fault = "the compressed data ends inside a block, or holds a bad code";
      return false;
    }
    if (s < 256) {
      if (!Put(static_cast<uint8_t>(s))) {
        *fault = "stopped";
        return false;
      }
      continue;
    }
    if (s == 256) return true;
    if (s >= 286) {
      *fault = "a length code past 285";
      return false;
    }
    const int li = s - 257;
    if (!Need(kLengthExtra[li])) {
      *fault = "the compressed data ends inside a length";
      return false;
    }
    const size_t length = kLengthBase[li] + Bits(kLengthExtra[li]);
    const int d = Decode(distance);
    if (d < 0 || d >= 30) {
      *fault = "a bad distance code";
      return false;
    }
    if (!Need(kDistExtra[d])) {
      *fault = "the compressed data ends inside a distance";
      return false;
    }
    const size_t dist = kDistBase[d] + Bits(kDistExtra[d]);
    if (dist > dropped_ + out_size_ || dist > out_size_) {
      *fault = "a distance before the start of the output";
      return false;
    }
    for (size_t i = 0; i < length; ++i) {
      if (!Put(output_[out_size_ - dist])) {
        *fault = "stopped";
        return false;
      }
    }
  }
}

}  // namespace

bool Inflate(const InflateReader& read, const InflateSink& write, std::string* error,
             uint64_t* consumed, uint64_t* produced) {
  auto decoder = std::make_unique<Decoder>(read, write);
  const char* fault = nullptr;
  const bool ok = decoder->Run(&fault);
  if (!ok && error) *error = fault;
  if (consumed) *consumed = decoder->Consumed();
  if (produced) *produced = decoder->Produced();
  return ok;
}

}  // namespace qr::modimport
