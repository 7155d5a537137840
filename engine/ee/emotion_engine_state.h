#pragma once
// The register state of one guest thread of the console's main processor, a plain value copied
// whole: 32 general-purpose registers of 128 bits, the 32 coprocessor-0 words, the program
// counter, the 32 floating-point registers, the VU0 vector registers VF0 to VF31 (VF0 holds
// (0, 0, 0, 1)), the VU0 accumulator and the VU0 clipping-flag word. The title's math classes and
// the guest kernel model (engine/ee/kernel) work on the same record.

#include <array>
#include <cstdint>

namespace orvo::ee {

struct EmotionEngineState {
  // General registers by number.
  enum Gpr : int {
    kV0 = 2,
    kV1 = 3,
    kA0 = 4,
    kA1 = 5,
    kA2 = 6,
    kA3 = 7,
    kT0 = 8,
    kT1 = 9,
    kT2 = 10,
    kGp = 28,
    kSp = 29,
    kRa = 31,
  };
  // Coprocessor-0 registers by number.
  enum Cop0 : int {
    kCompare = 11,
    kStatus = 12,
    kCause = 13,
  };

  // Register r as four 32-bit words, lowest first (a0..a3 = 4..7, t0..t7 = 8..15, sp = 29).
  std::array<std::array<uint32_t, 4>, 32> gpr{};
  std::array<uint32_t, 32> cop0{};
  uint32_t pc = 0;
  std::array<float, 32> fpr{};
  std::array<std::array<float, 4>, 32> vf{};
  std::array<float, 4> acc{};
  uint32_t clip_flags = 0;

  EmotionEngineState() { vf[0] = {0.0f, 0.0f, 0.0f, 1.0f}; }

  uint32_t Low(int r) const { return gpr[r][0]; }
  // Bits 0 to 63 and 64 to 127 of register r.
  uint64_t Lo64(int r) const { return uint64_t(gpr[r][1]) << 32 | gpr[r][0]; }
  uint64_t Hi64(int r) const { return uint64_t(gpr[r][3]) << 32 | gpr[r][2]; }
  // Bits 0 to 31 only; the rest of the register keeps its value.
  void SetLow(int r, uint32_t value) { gpr[r][0] = value; }
  void SetLo64(int r, uint64_t value) {
    gpr[r][0] = uint32_t(value);
    gpr[r][1] = uint32_t(value >> 32);
  }
  void SetHi64(int r, uint64_t value) {
    gpr[r][2] = uint32_t(value);
    gpr[r][3] = uint32_t(value >> 32);
  }
  // A 32-bit result sign-extended into bits 0 to 63 (the kernel's "v0 = x").
  void SetSigned(int r, int32_t value) { SetLo64(r, uint64_t(int64_t(value))); }
};

}  // namespace orvo::ee
