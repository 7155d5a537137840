// SHA-256 (FIPS 180-4), streaming. Identifies disc images and executables and checks digests
// written in region maps; the hexadecimal form is compared byte for byte, so it is always lower case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hash/block_framing.h"

namespace orvo::hash {

class Sha256 {
 public:
  static constexpr size_t kDigestSize = 32;
  static constexpr size_t kBlockSize = 64;

  Sha256() { Reset(); }

  // Back to the initial state; required before reusing an object after Finish.
  void Reset();
  // Feeds bytes; any length, including 0.
  void Update(const void* data, size_t length);
  // Pads, and writes the 32-byte digest.
  void Finish(uint8_t out[kDigestSize]);
  // One compression step over a 64-byte block.
  void Block(const uint8_t block[kBlockSize]);

  // The block functions: `count` consecutive 64-byte blocks folded into the eight state words.
  // Update takes whole blocks straight from the caller's buffer to the chosen one: the processor's
  // SHA instructions where it has them (chosen at run time, orvo::forms), else the portable
  // form. Both give the same digests.
  using BlockFunction = void (*)(uint32_t state[8], const uint8_t* data, size_t count);
  static void BlocksPortable(uint32_t state[8], const uint8_t* data, size_t count);
  // Null when this processor (or this build's target) has no SHA instructions.
  static BlockFunction BlocksWithShaInstructions();
  static BlockFunction ChosenBlocks();

  // 64 lower-case hexadecimal digits, two per byte, high nibble first.
  static std::string Hex(const uint8_t digest[kDigestSize]);
  // The hexadecimal digest of a whole buffer in one call.
  static std::string HexOf(const void* data, size_t length);

 private:
  uint32_t state_[8];
  BlockFraming<8> framing_;
};

}  // namespace orvo::hash
