#include "engine/app/host/crc32.h"

#include <cstring>

namespace orvo::app {
namespace {

struct Tables {
  // t[0] is the classic byte table; t[k] gives the effect of a byte followed by k zero bytes.
  uint32_t t[8][256];
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  }
};

const Tables& CrcTables() {
  static const Tables tables;  // built once, thread-safe initialisation
  return tables;
}

}  // namespace

uint32_t Crc32::UpdateBytewise(uint32_t reg, const void* data, size_t length) {
  const auto& t = CrcTables().t;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) reg = (reg >> 8) ^ t[0][(reg ^ p[i]) & 0xFFu];
  return reg;
}

void Crc32::Update(const void* data, size_t length) {
  const auto& t = CrcTables().t;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t reg = value;
  while (length >= 8) {
    const uint32_t lo = reg ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                               uint32_t(p[3]) << 24);
    reg = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  value = UpdateBytewise(reg, p, length);
}

uint32_t Crc32::Of(const void* data, size_t length) {
  Crc32 crc(0xFFFFFFFFu);
  crc.Update(data, length);
  return ~crc.value;
}

namespace {

// The product of the 32 x 32 matrix over GF(2) `matrix` (one column a word) and the vector `v`.
uint32_t Times(const uint32_t* matrix, uint32_t v) {
  uint32_t sum = 0;
  for (int i = 0; v != 0; v >>= 1, ++i)
    if (v & 1) sum ^= matrix[i];
  return sum;
}

void Square(uint32_t* square, const uint32_t* matrix) {
  for (int i = 0; i < 32; ++i) square[i] = Times(matrix, matrix[i]);
}

}  // namespace

uint32_t Crc32::Combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  if (length_b == 0) return crc_a;
  // The operator of one zero bit, squared into those of 2, 4, 8 ... zero bytes as the length's
  // bits are taken: A's CRC is moved past B's length of zeros, then B's CRC is added.
  uint32_t even[32], odd[32];
  odd[0] = 0xEDB88320u;
  for (int i = 1; i < 32; ++i) odd[i] = 1u << (i - 1);
  Square(even, odd);  // two zero bits
  Square(odd, even);  // four
  do {
    Square(even, odd);
    if (length_b & 1) crc_a = Times(even, crc_a);
    length_b >>= 1;
    if (length_b == 0) break;
    Square(odd, even);
    if (length_b & 1) crc_a = Times(odd, crc_a);
    length_b >>= 1;
  } while (length_b != 0);
  return crc_a ^ crc_b;
}

std::string Crc32::Hex(uint32_t crc) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i) {
    out[size_t(i)] = kDigits[crc & 0xFu];
    crc >>= 4;
  }
  return out;
}

}  // namespace orvo::app
