#pragma once
// Instruction words for the VU tests, built from their fields.

#include <cstdint>
#include <cstring>

namespace orvo::vu::test {

inline constexpr uint8_t kX = 8, kY = 4, kZ = 2, kW = 1, kXyzw = 15;

// Upper word: opcode (bc in its low bits), fd, fs, ft, field mask, E and I bits.
inline uint32_t Upper(uint32_t op, uint32_t fd, uint32_t fs, uint32_t ft, uint32_t mask, bool e = false,
                      bool i = false) {
  return (i ? 1u << 31 : 0) | (e ? 1u << 30 : 0) | mask << 21 | ft << 16 | fs << 11 | fd << 6 | op;
}
// Upper special form: sub-opcode (the fd field) and bc.
inline uint32_t UpperSpecial(uint32_t sub, uint32_t bc, uint32_t fs, uint32_t ft, uint32_t mask, bool e = false) {
  return Upper(0x3C | bc, sub, fs, ft, mask, e);
}
inline uint32_t UpperNop(bool e = false) { return UpperSpecial(11, 3, 0, 0, 0, e); }

// Lower word: opcode, ft/it, fs/is, field mask, imm11.
inline uint32_t Lower(uint32_t op, uint32_t ft, uint32_t fs, uint32_t mask, int32_t imm11 = 0) {
  return op << 25 | mask << 21 | ft << 16 | fs << 11 | (uint32_t(imm11) & 0x7FF);
}
// Lower group 0x40 with fd field `sub` and k 0..3 (functions 0x3C..0x3F); fsf/ftf in the mask bits.
inline uint32_t LowerSpecial(uint32_t sub, uint32_t k, uint32_t ft, uint32_t fs, uint32_t mask) {
  return 0x40u << 25 | mask << 21 | ft << 16 | fs << 11 | sub << 6 | (0x3C + k);
}
// Lower group 0x40 integer forms (IADD 0x30 ...): id, is, it.
inline uint32_t LowerIalu(uint32_t function, uint32_t id, uint32_t is, uint32_t it) {
  return 0x40u << 25 | it << 16 | is << 11 | id << 6 | function;
}
inline uint32_t LowerNop() { return LowerSpecial(12, 0, 0, 0, 0); }  // MOVE VF00, VF00

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float Float(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace orvo::vu::test
