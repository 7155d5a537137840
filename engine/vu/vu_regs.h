#pragma once
// The register file of one vector unit and the small float operations every user of it shares:
// VuChopRoundGuard (rounding toward zero for a scope) and VuFloat (clamping lanes under a write
// mask, MAC flag packing, the divider's status bits, the units' maximum and minimum on raw bit
// patterns). The float rules themselves (VuNormalize and the bit-pattern order) are the title
// maths' (engine/games/.../math/ps2_float.h, header only), which this header uses.
//
// Field masks are the instruction's dest field: bit 3 = x, 2 = y, 1 = z, 0 = w. Lane i (0 = x)
// is in mask m when m & (8 >> i).

#include <cstddef>
#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace orvo::vu {

// One vector register: x, y, z, w as 32-bit patterns (floats, or integers after a conversion).
struct VR_reg {
  uint32_t u[4];
};

// The register file, 608 bytes: the layout of a case record's register block and of a VU1
// program's final registers.
struct VUregs {
  VR_reg VF[32];
  uint16_t VI[16];
  VR_reg ACC;
  float Q;
  float P;
  uint32_t I;
  uint32_t R;
  uint16_t status;  // 0 Z, 1 S, 2 U, 3 O, 4 I, 5 D, 6..11 the sticky copies ZS SS US OS IS DS
  uint16_t mac;     // zero flags w..x in bits 0..3, sign 4..7, underflow 8..11, overflow 12..15
  uint32_t clip;    // 24 bits used
  uint32_t tpc;     // where the last run stopped or continues
  uint8_t reserved[20];
};
static_assert(sizeof(VUregs) == 608, "the register block of case records");
static_assert(offsetof(VUregs, VI) == 512 && offsetof(VUregs, ACC) == 544 && offsetof(VUregs, Q) == 560 &&
                  offsetof(VUregs, status) == 576 && offsetof(VUregs, tpc) == 584,
              "member offsets of the register block");

// Status word bits.
inline constexpr uint16_t kStatusZ = 0x001, kStatusS = 0x002, kStatusU = 0x004, kStatusO = 0x008;
inline constexpr uint16_t kStatusI = 0x010, kStatusD = 0x020, kStatusIS = 0x400, kStatusDS = 0x800;

// Puts the calling thread into rounding toward zero for its scope. When the thread already rounds
// that way no library call is made, on entry or exit (so a mode changed inside then stays).
class VuChopRoundGuard {
 public:
  VuChopRoundGuard();
  ~VuChopRoundGuard();
  VuChopRoundGuard(const VuChopRoundGuard&) = delete;
  VuChopRoundGuard& operator=(const VuChopRoundGuard&) = delete;

 private:
  int32_t saved_;
};

struct VuFloat {
  // Entry m: the four lane masks of field mask m (all ones for a lane in the mask).
  static const uint32_t kLaneMask[16][4];

  static bool InMask(uint8_t mask, int lane) { return (mask & (8 >> lane)) != 0; }
  // The mask bit of broadcast lane bc (0 x .. 3 w).
  static uint8_t LaneBit(int lane) { return uint8_t(8 >> lane); }

  // VuNormalize on a bit pattern (inline: every operand of every instruction goes through it).
  static uint32_t Normalize(uint32_t bits) { return title::FloatBits(title::VuNormalize(title::BitsFloat(bits))); }
  // Inline like Normalize: the interpreter's every bundle runs them.
  static void ClampStoreACC(VR_reg& acc) {
    for (uint32_t& lane : acc.u) lane = Normalize(lane);
  }
  // dst lanes in the mask = VuNormalize(src lane); the others keep their value.
  static void WriteMaskClamp(VR_reg& dst, const uint32_t* src, uint8_t mask) {
    if (mask == 15) {  // the common whole-vector write, without a test per lane
      for (int i = 0; i < 4; ++i) dst.u[i] = Normalize(src[i]);
      return;
    }
    for (int i = 0; i < 4; ++i) {
      if (InMask(mask, i)) dst.u[i] = Normalize(src[i]);
    }
  }
  // The MAC word of the raw result lanes in the mask.
  static uint16_t PackMacBits(const uint32_t* v, uint8_t mask) {
    uint16_t mac = 0;
    for (int i = 0; i < 4; ++i) {
      if (!InMask(mask, i)) continue;
      const int bit = 3 - i;  // x owns bits 3, 7, 11, 15
      const uint32_t exponent = (v[i] >> 23) & 0xFF;
      if (v[i] & 0x80000000u) mac |= uint16_t(1u << (4 + bit));
      if (exponent == 255) mac |= uint16_t(1u << (12 + bit));
      if (exponent == 0) {
        mac |= uint16_t(1u << bit);
        if (v[i] & 0x007FFFFFu) mac |= uint16_t(1u << (8 + bit));
      }
    }
    return mac;
  }
  // status = (bits & 0x0C30) | (status & 0x0FCF): I, D, IS, DS from bits.
  static void CommitQStatus(VUregs& regs, uint16_t bits);
  // Unless skip: op(s lane, t lane) on raw patterns for all four lanes, the mask's lanes stored.
  static void ApplyMinMaxRaw(VR_reg& dst, const VR_reg& s, const uint32_t* t, uint8_t mask, bool skip,
                             uint32_t (*op)(uint32_t, uint32_t));
  // The units' maximum and minimum on patterns read as signed integers (both negative: reversed);
  // ties give b.
  static uint32_t FpMax(uint32_t a, uint32_t b);
  static uint32_t FpMin(uint32_t a, uint32_t b);
};

}  // namespace orvo::vu
