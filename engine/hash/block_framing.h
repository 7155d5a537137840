// The 64-byte block framing the SHA family shares (SHA-1 and SHA-256): input gathered into blocks
// for a block function, whole blocks handed over straight from the caller's buffer, and the end's
// padding (0x80, zeros, the 64-bit big-endian bit length) with the state words written out
// big-endian. The block function is the hash's form for this processor (ChooseBlocks).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/processor_forms.h"

namespace orvo::hash {

// The SHA instructions' block function where the processor has it and no test asked for the
// baseline (orvo::forms), else the portable one.
template <class BlockFunction>
BlockFunction ChooseBlocks(BlockFunction instructions, BlockFunction portable) {
  return orvo::forms::Wide(instructions != nullptr) ? instructions : portable;
}

template <size_t kWords>
class BlockFraming {
 public:
  static constexpr size_t kBlockSize = 64;
  using BlockFunction = void (*)(uint32_t state[kWords], const uint8_t* data, size_t count);

  void Reset() {
    std::memset(buffer_, 0, sizeof buffer_);
    buffered_ = 0;
    total_ = 0;
  }

  // Tops up a partly filled buffer, folds whole blocks straight from the input, keeps the rest.
  void Update(BlockFunction blocks, uint32_t state[kWords], const void* data, size_t length) {
    if (length == 0) return;
    const auto* p = static_cast<const uint8_t*>(data);
    total_ += length;
    if (buffered_ > 0) {
      const size_t take = std::min(length, kBlockSize - buffered_);
      std::memcpy(buffer_ + buffered_, p, take);
      buffered_ += take;
      p += take;
      length -= take;
      if (buffered_ < kBlockSize) return;
      blocks(state, buffer_, 1);
      buffered_ = 0;
    }
    if (length >= kBlockSize) {
      blocks(state, p, length / kBlockSize);
      p += length / kBlockSize * kBlockSize;
      length %= kBlockSize;
    }
    if (length > 0) {
      std::memcpy(buffer_, p, length);
      buffered_ = length;
    }
  }

  // Pads, folds the last block(s) and writes the kWords state words big-endian into `digest`.
  void Finish(BlockFunction blocks, uint32_t state[kWords], uint8_t digest[4 * kWords]) {
    const uint64_t bits = total_ * 8u;
    buffer_[buffered_++] = 0x80;
    if (buffered_ > 56) {
      std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
      blocks(state, buffer_, 1);
      buffered_ = 0;
    }
    std::memset(buffer_ + buffered_, 0, 56 - buffered_);
    for (int i = 0; i < 8; ++i) buffer_[56 + i] = uint8_t(bits >> (56 - 8 * i));
    blocks(state, buffer_, 1);
    buffered_ = 0;
    for (size_t i = 0; i < kWords; ++i) {
      digest[4 * i] = uint8_t(state[i] >> 24);
      digest[4 * i + 1] = uint8_t(state[i] >> 16);
      digest[4 * i + 2] = uint8_t(state[i] >> 8);
      digest[4 * i + 3] = uint8_t(state[i]);
    }
  }

 private:
  uint8_t buffer_[kBlockSize];
  size_t buffered_ = 0;  // 0..63
  uint64_t total_ = 0;   // bytes fed
};

// Lower-case hexadecimal digits of a digest, two per byte, high nibble first.
inline std::string HexDigits(const uint8_t* digest, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * length, '0');
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}

}  // namespace orvo::hash
