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
