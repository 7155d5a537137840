#pragma once
// Streaming SHA-1 (FIPS 180-1). Known dumps are published with the SHA-1 of the whole image.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo::app {

class Sha1 {
 public:
  Sha1() { Reset(); }

  // Back to the initial state (standard initial words, nothing buffered, length 0).
  void Reset();
  // One compression of a 64-byte block into the chaining words.
  void Block(const uint8_t block[64]);
  // Tops up a partly filled buffer, compresses whole blocks straight from the input, keeps the rest.
  void Update(const void* data, size_t length);
  // Pads (0x80, zeros, 64-bit big-endian bit length) and writes the 20-byte digest.
  void Finish(uint8_t digest[20]);

  // 40 lower-case hexadecimal digits of a digest.
  static std::string Hex(const uint8_t digest[20]);
  // The SHA-1 of the bytes as 40 lower-case hexadecimal digits.
  static std::string HexOf(const void* data, size_t length);

 private:
  uint32_t h_[5];
  uint8_t buffer_[64];
  uint64_t buffered_;  // bytes waiting in buffer_
  uint64_t total_;     // message length in bytes
};

}  // namespace orvo::app
