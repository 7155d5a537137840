#pragma once
// title::StateBytes: the field codec of the title's savestate blobs (the audio registry, the game's
// file handles). Every field takes whole 32-bit little-endian words: a u64 is its low word then its
// high word, a float its bit pattern, a u16, u8 or bool value a zero-extended word.
//
// Reading walks a byte array with a position. Every read is bounded by what is left and fails
// without copying when the bytes are not there; the narrow reads also fail on a word that does not
// fit (they move over it all the same). A failed read ends the decoder that made it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace title {

class StateBytes {
 public:
  static void Put(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  static void Put64(std::vector<uint8_t>& out, uint64_t value) {
    Put(out, static_cast<uint32_t>(value));
    Put(out, static_cast<uint32_t>(value >> 32));
  }
  static void PutFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put(out, bits);
  }
  // Raw bytes, after their count where the format has one.
  static void PutBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t count) {
    out.insert(out.end(), bytes, bytes + count);
  }

  explicit StateBytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool Get(uint32_t& value);
  bool Get64(uint64_t& value);
  bool Get16(uint16_t& value);
  bool Get8(uint8_t& value);
  bool GetBool(bool& value);
  bool GetFloat(float& value);
  // `count` bytes into `out` (its contents replaced); false, nothing read, when fewer are left.
  bool GetBytes(size_t count, std::vector<uint8_t>& out);

  size_t position() const { return position_; }
  size_t left() const { return bytes_.size() - position_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

}  // namespace title
