#pragma once
// SHA-1, CRC-32 and Adler-32 of the mod tool, each incremental: feeding data in pieces of any size
// gives the result of one call over the whole. SHA-1 and CRC-32 run on the shared app-host code.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/host/sha1.h"

namespace qr::modimport {

// Streaming SHA-1 (FIPS 180-1). Call Reset before the first Update; Finish leaves the object reset,
// ready for the next digest.
class Sha1 {
 public:
  void Reset();
  void Update(const void* data, size_t length);
  // The compression of one 64-byte block into the chaining words.
  void Block(const uint8_t block[64]);
  // Pads, writes the 20-byte digest, then resets.
  void Finish(uint8_t digest[20]);
  // Finish, as 40 lower-case hex digits.
  std::string HexDigest();

 private:
  orvo::app::Sha1 sha_;
};

// Two lower-case hex digits per byte, high nibble first.
std::string HexBytes(const void* data, size_t length);

// CRC-32 as zip stores it (reflected 0xEDB88320, complemented before and after): takes and returns
// the finished value, so a first call starts from 0 and a split run chains through the result.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

// Adler-32 (RFC 1950), s1 in the low and s2 in the high 16 bits; a first call starts from 1.
uint32_t Adler32Update(uint32_t adler, const void* data, size_t length);

}  // namespace qr::modimport
