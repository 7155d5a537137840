// Little-endian loads and stores at any alignment: the one owner for every reader and writer of
// console data and file formats (GIF packets, GS memory, ELF, ISO, zip, savestates, archive
// indexes). The caller has bounded the range. Both supported hosts are little-endian; the build
// refuses any other.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace orvo::bytes {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");

inline uint16_t Load16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline float LoadF32(const void* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
// Big-endian, as MPEG streams store their lengths and track numbers.
inline uint16_t LoadBe16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] << 8 | b[1]);
}
inline void Store16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }
// Appends the bytes of `v`, low byte first.
inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void Append64(std::vector<uint8_t>& out, uint64_t v) {
  Append32(out, uint32_t(v));
  Append32(out, uint32_t(v >> 32));
}

}  // namespace orvo::bytes
