#pragma once
// CRC-32 of IEEE 802.3 (zip, PNG): reflected polynomial 0xEDB88320. The register is started and
// complemented by the caller (or by Of), so a CRC can run over a whole disc image piece by piece.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo::app {

class Crc32 {
 public:
  // The running register. Update neither starts nor complements it: start it at 0xFFFFFFFF and
  // take ~value at the end for the standard CRC.
  uint32_t value = 0xFFFFFFFFu;

  Crc32() = default;
  explicit Crc32(uint32_t start) : value(start) {}

  // Folds the bytes into the register: 64 bytes a step by carry-less multiplication where the
  // processor has it (PCLMULQDQ, SSE4.1), else eight bytes a step (slice-by-8); the tail byte by
  // byte. Both forms give the same register.
  void Update(const void* data, size_t length);

  // The CRC-32 of the bytes: register started at 0xFFFFFFFF, complemented at the end.
  static uint32_t Of(const void* data, size_t length);

  // The CRC-32 of A followed by B from the CRC-32s of A and B and B's length (zlib's
  // crc32_combine), in about log2(length) steps: no byte is read again.
  static uint32_t Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b);

  // 8 lower-case hexadecimal digits, most significant first.
  static std::string Hex(uint32_t crc);

  // The byte-at-a-time form of Update over the first table; kept for checking the sliced form.
  static uint32_t UpdateBytewise(uint32_t reg, const void* data, size_t length);
};

}  // namespace orvo::app
