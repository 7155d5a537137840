#pragma once
// Streaming SHA-1 (FIPS 180-1). Known dumps are published with the SHA-1 of the whole image, so
// --verify-disc runs it over gigabytes: whole blocks go straight from the caller's buffer to the
// block function, which uses the processor's SHA instructions where it has them (chosen once, at
// run time) and an unrolled portable form elsewhere. Both give the same digests. Thread-safe for
// distinct objects.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash/block_framing.h"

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

  // The block functions: `count` consecutive 64-byte blocks folded into the five chaining words.
  using BlockFunction = void (*)(uint32_t h[5], const uint8_t* data, size_t count);
  static void BlocksPortable(uint32_t h[5], const uint8_t* data, size_t count);
  // Null when this processor (or this build's target) has no SHA instructions.
  static BlockFunction BlocksWithShaInstructions();
  // The one Update uses: the SHA instructions where the processor has them and no test has asked
  // for the baseline (orvo::forms), else the portable form.
  static BlockFunction ChosenBlocks();

 private:
  uint32_t h_[5];
  hash::BlockFraming<5> framing_;
};

}  // namespace orvo::app
