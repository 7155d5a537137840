#pragma once
// Little-endian integers as the formats the mod tool reads store them (zip records, ELF headers,
// the archive index, PPF and BPS fields). The caller has bounded the range: these read exactly the
// bytes at `p` and never check a length.

#include <cstdint>
#include <vector>

namespace qr::modimport {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline uint64_t Le64(const uint8_t* p) { return uint64_t{Le32(p)} | uint64_t{Le32(p + 4)} << 32; }

// Appends the four bytes of v, low byte first.
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace qr::modimport
