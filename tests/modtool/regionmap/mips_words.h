#pragma once
// A small MIPS encoder for hand-assembled test code, and synthetic executables around it made
// with the tests' ELF writer.

#include <cstdint>
#include <vector>

#include "tests/fixtures/elf_writer.h"

namespace orvo::app::mips {

enum Reg : uint32_t { kZero = 0, kV0 = 2, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kT0 = 8, kT1 = 9, kT2 = 10, kS0 = 16, kGp = 28 };

inline uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
inline uint32_t Lui(uint32_t rt, uint32_t imm) { return I(15, 0, rt, imm); }
inline uint32_t Addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(9, rs, rt, imm); }
inline uint32_t Ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(13, rs, rt, imm); }
inline uint32_t Lw(uint32_t rt, uint32_t offset, uint32_t base) { return I(35, base, rt, offset); }
inline uint32_t Sw(uint32_t rt, uint32_t offset, uint32_t base) { return I(43, base, rt, offset); }
inline uint32_t Beq(uint32_t rs, uint32_t rt, uint32_t offset) { return I(4, rs, rt, offset); }
inline uint32_t Jal(uint32_t address) { return 3u << 26 | ((address >> 2) & 0x03FFFFFF); }
inline uint32_t J(uint32_t address) { return 2u << 26 | ((address >> 2) & 0x03FFFFFF); }
inline uint32_t Jr(uint32_t rs) { return rs << 21 | 8; }
inline uint32_t Jalr(uint32_t rd, uint32_t rs) { return rs << 21 | rd << 11 | 9; }
inline uint32_t Or(uint32_t rd, uint32_t rs, uint32_t rt) { return rs << 21 | rt << 16 | rd << 11 | 0x25; }
inline constexpr uint32_t kNop = 0;

// The LUI half and the sign-extended low half that rebuild `address` (LUI hi; ADDIU lo).
inline uint32_t Hi(uint32_t address) { return (address + 0x8000) >> 16; }
inline uint32_t Lo(uint32_t address) { return address & 0xFFFF; }

inline std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (const uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

// .text at 0x00100000, .data at 0x00200000 (64 KiB of zeros unless given), and with `sdata` a
// .sdata of 16 bytes right after it (0x00210000 by default, gp = 0x00217FF0).
inline std::vector<uint8_t> Program(const std::vector<uint32_t>& text, bool sdata = false,
                                    std::vector<uint8_t> data = std::vector<uint8_t>(0x10000, 0)) {
  qr::fixtures::ElfSpec layout;
  const uint32_t sdata_address = 0x00200000 + uint32_t(data.size());
  layout.sections.push_back({".text", 1, 6, 0x00100000, Bytes(text)});
  layout.sections.push_back({".data", 1, 3, 0x00200000, std::move(data)});
  if (sdata) layout.sections.push_back({".sdata", 1, 3, sdata_address, std::vector<uint8_t>(16, 0)});
  return qr::fixtures::WriteMipsElf(layout).bytes;
}

}  // namespace orvo::app::mips
